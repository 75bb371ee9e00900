// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELACREDENTIAL_H
#define VELACREDENTIAL_H

#include <QString>

#include <memory>

/**
 * The password digest one user signs in with on one server. Every connection
 * of the same user on the same server holds the same credential, so a
 * password that one of them changes is at once the one all of them send.
 */
class VelaCredential
{
public:
    /// Who signs in, and where.
    struct Account {
        QString host;
        quint16 port = 0;
        QString user;

        bool operator==(const Account &other) const
        {
            return host == other.host && port == other.port && user == other.user;
        }
    };

    /// The credential that the connections signed in as account share; while none
    /// holds one, a new one that starts with digest.
    static std::shared_ptr<VelaCredential> shared(const Account &account, const QString &digest);

    const Account &account() const
    {
        return m_account;
    }
    /// MD5 digest of the password in the form the server expects; never the password itself.
    const QString &digest() const
    {
        return m_digest;
    }
    /// Every connection of the account signs in with digest from now on.
    void setDigest(const QString &digest)
    {
        m_digest = digest;
    }

private:
    VelaCredential(const Account &account, const QString &digest);

    Account m_account;
    QString m_digest;
};

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAPASSWORD_H
#define VELAPASSWORD_H

#include <QDialog>

class QLineEdit;

/**
 * The password dialog: in mode 0 the user confirms a password typed in the
 * preferences by typing it again; in mode 1 the user changes the password
 * on the server. It works with digests only and never shows one.
 */
class VelaPassword : public QDialog
{
    Q_OBJECT
public:
    VelaPassword(QWidget *parent, int mode, const char *name = nullptr);

    /// Confirm mode: the digest to match and the length of the typed password.
    void setPass(const QString &digest, int length);
    /// Change mode: the stored digest the old password must match.
    void setOldPass(const QString &digest);
    /// Change mode, after OK: the digest of the new password.
    QString getNewPass() const
    {
        return m_newPass;
    }

    QLineEdit *oldEdit() const
    {
        return m_oldEdit;
    }
    QLineEdit *newEdit() const
    {
        return m_newEdit;
    }
    QLineEdit *confirmEdit() const
    {
        return m_confirmEdit;
    }

public Q_SLOTS:
    void slotOk();

private:
    QLineEdit *m_oldEdit = nullptr;
    QLineEdit *m_newEdit = nullptr;
    QLineEdit *m_confirmEdit = nullptr;
    QString m_pass;
    QString m_newPass;
    int m_mode;
};

#endif

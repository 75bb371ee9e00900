// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAACCOUNT_H
#define VELAACCOUNT_H

#include <QByteArray>
#include <QList>
#include <QString>

class QDataStream;

/**
 * One person or resource known to the server: a member of the user list, or,
 * with its role and answer, an attendee of an entry.
 */
class VelaAccount
{
public:
    VelaAccount(const QString &name, const QString &email, quint32 id);
    explicit VelaAccount(const VelaAccount *source);

    /// "Accepted", "Accepted tentatively", "Declined" or "Unanswered".
    QString getStatusStr() const;
    /// Name of the small picture of the answer ("yes", "tentative", "no"), or empty.
    QString getStatusPixName() const;
    /// Name of the small picture of the kind ("person", "resource"), or empty.
    QString getTypePixName() const;
    /// Group heading of the role: "Attendees", "Optional attendees" or "Resources".
    QString getAttendeeStr() const;

    bool operator==(const VelaAccount &other) const;

    static QByteArray asByteArray(const VelaAccount &account);
    /// A new account owned by the caller, or null when the bytes hold no valid record.
    static VelaAccount *fromByteArray(const QByteArray &bytes);

    quint32 id;
    QString name;
    QString email;
    int type = 0; ///< VelaWire::AccountType
    int status = 0; ///< 4 accepted, 3 tentative, 2 declined, else unanswered
    int attendee = 0; ///< VelaWire::AttendeeRole
};

QDataStream &operator<<(QDataStream &stream, const VelaAccount &account);
QDataStream &operator>>(QDataStream &stream, VelaAccount &account);

/**
 * Pointer list of accounts. It never deletes its elements; whoever declares
 * one says who owns them.
 */
class VelaAccountList : public QList<VelaAccount *>
{
public:
    using QList<VelaAccount *>::QList;

    /// Sorts by name (plain character order); see compare().
    void sort();
    /// The first account with that id, or null.
    VelaAccount *get(quint32 id) const;

    /// Negative, zero or positive; equal when name, id and email are equal.
    static int compare(const VelaAccount *a, const VelaAccount *b);
    /// One account record.
    static void writeItem(QDataStream &stream, const VelaAccount *account);
    /// A new account filled from one record, or null on a broken record.
    static VelaAccount *readItem(QDataStream &stream);
};

#endif

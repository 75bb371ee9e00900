// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/velaaccount.h"

#include <KLocalizedString>
#include <QDataStream>

#include "model/velastream.h"
#include "model/velawire.h"

// Holds the account's value semantics: construction, mapping of its numeric codes to display texts
// and picture names, comparison, and a binary record. The record is defined by the two stream
// operators, which must keep the same field order and widths. The byte-array functions wrap them
// for a single account, with reading going through VelaAccountList::readItem().
VelaAccount::VelaAccount(const QString &name, const QString &email, quint32 id)
    : id(id)
    , name(name)
    , email(email)
{
}

// Copies all six fields, role and answer included; source is dereferenced unchecked, so it must
// not be null.
VelaAccount::VelaAccount(const VelaAccount *source)
    : id(source->id)
    , name(source->name)
    , email(source->email)
    , type(source->type)
    , status(source->status)
    , attendee(source->attendee)
{
}

QString VelaAccount::getStatusStr() const
{
    // Codes 0 and 1, like unknown values, count as unanswered; getStatusPixName() gives those no
    // picture.
    switch (status) {
    case 4:
        return i18nc("@item answer to an invitation", "Accepted");
    case 3:
        return i18nc("@item answer to an invitation", "Accepted tentatively");
    case 2:
        return i18nc("@item answer to an invitation", "Declined");
    default:
        return i18nc("@item answer to an invitation", "Unanswered");
    }
}

QString VelaAccount::getStatusPixName() const
{
    switch (status) {
    case 4:
        return QStringLiteral("yes");
    case 3:
        return QStringLiteral("tentative");
    case 2:
        return QStringLiteral("no");
    default:
        return QString();
    }
}

QString VelaAccount::getTypePixName() const
{
    switch (type) {
    case VelaWire::Person:
        return QStringLiteral("person");
    case VelaWire::Resource:
        return QStringLiteral("resource");
    default:
        return QString();
    }
}

QString VelaAccount::getAttendeeStr() const
{
    switch (attendee) {
    case VelaWire::RequiredAttendee:
        return i18n("Attendees");
    case VelaWire::OptionalAttendee:
        return i18n("Optional attendees");
    case VelaWire::ResourceAttendee:
        return i18n("Resources");
    default:
        return QString();
    }
}

bool VelaAccount::operator==(const VelaAccount &other) const
{
    // Role, answer and type are left out, so the same person invited as required and as optional
    // compares equal.
    return id == other.id && name == other.name && email == other.email;
}

QByteArray VelaAccount::asByteArray(const VelaAccount &account)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    VelaStream::prepare(stream);
    stream << account;
    return bytes;
}

VelaAccount *VelaAccount::fromByteArray(const QByteArray &bytes)
{
    // No bytes means no account, decided before a stream is opened.
    if (bytes.isEmpty())
        return nullptr;
    QDataStream stream(bytes);
    VelaStream::prepare(stream);
    return VelaAccountList::readItem(stream);
}

QDataStream &operator<<(QDataStream &stream, const VelaAccount &account)
{
    stream << quint32(account.id);
    VelaStream::writeString(stream, account.name);
    VelaStream::writeString(stream, account.email);
    // Fixed 32-bit casts keep the record's layout independent of the size of int.
    stream << qint32(account.type) << qint32(account.status) << qint32(account.attendee);
    return stream;
}

QDataStream &operator>>(QDataStream &stream, VelaAccount &account)
{
    // Fields are read into locals first, so a record that breaks off midway leaves account
    // unchanged.
    quint32 id = 0;
    QString name;
    QString email;
    qint32 type = 0;
    qint32 status = 0;
    qint32 attendee = 0;
    stream >> id;
    // The short-circuit stops at the first failure, so nothing more is read from a broken stream.
    if (!VelaStream::isOk(stream) || !VelaStream::readString(stream, name) || !VelaStream::readString(stream, email))
        return stream;
    stream >> type >> status >> attendee;
    if (!VelaStream::isOk(stream))
        return stream;
    account.id = id;
    account.name = name;
    account.email = email;
    account.type = type;
    account.status = status;
    account.attendee = attendee;
    return stream;
}

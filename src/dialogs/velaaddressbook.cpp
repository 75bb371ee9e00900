// SPDX-License-Identifier: GPL-2.0-or-later
#include "dialogs/velaaddressbook.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <KContacts/VCardConverter>

#include <algorithm>

// Keeps contacts as vCard files in one folder below the user's data location. load() reads them
// all, contains() searches a fresh load(), and insert() adds one file. Nothing is cached, so each
// call sees the folder as it is at that moment.
QString VelaAddressBook::folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/contacts");
}

KContacts::Addressee::List VelaAddressBook::load()
{
    KContacts::Addressee::List result;
    const QDir dir(folder());
    if (!dir.exists())
        return result;
    const QStringList files = dir.entryList({QStringLiteral("*.vcf"), QStringLiteral("*.vcard")}, QDir::Files | QDir::Readable, QDir::Name);
    KContacts::VCardConverter converter;
    for (const QString &name : files) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        result += converter.parseVCards(file.readAll());
    }
    return result;
}

bool VelaAddressBook::contains(const KContacts::Addressee &addressee)
{
    const KContacts::Addressee::List known = load();
    return std::any_of(known.cbegin(), known.cend(), [&addressee](const KContacts::Addressee &other) {
        // Both must match: the same name with another address is another contact, while two of the
        // same name without any address are equal.
        return other.realName() == addressee.realName() && other.preferredEmail() == addressee.preferredEmail();
    });
}

bool VelaAddressBook::insert(KContacts::Addressee &addressee)
{
    // The uid becomes the file name: anything that could leave the folder or
    // hide the file is replaced by a fresh one.
    static const QRegularExpression safeUid(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_-]{0,127}$"));
    const QDir dir(folder());
    if (!dir.exists() && !QDir().mkpath(dir.path()))
        return false;
    // A uid such as "a/b" or ".x" fails the pattern, and one whose file exists is taken. Either
    // way the caller's addressee gets the new uid too.
    if (!safeUid.match(addressee.uid()).hasMatch() || QFile::exists(dir.filePath(addressee.uid() + QStringLiteral(".vcf"))))
        addressee.setUid(QUuid::createUuid().toString(QUuid::WithoutBraces));

    const QString path = dir.filePath(addressee.uid() + QStringLiteral(".vcf"));
    if (QFile::exists(path))
        return false;
    // QSaveFile writes to a temporary file and renames it in commit(), so the early returns below
    // leave no half-written contact for load() to find.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    KContacts::VCardConverter converter;
    const QByteArray data = converter.createVCard(addressee, KContacts::VCardConverter::v3_0);
    if (data.isEmpty() || file.write(data) != data.size())
        return false;
    return file.commit();
}

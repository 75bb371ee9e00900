// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef APPTESTENV_H
#define APPTESTENV_H

#include <KLocalizedString>
#include <KSharedConfig>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>

/// What every window test runs in: test paths, the program's catalogue, an
/// English locale with a Monday week start, and the program's configuration.
inline KSharedConfig::Ptr initAppTestEnvironment()
{
    QStandardPaths::setTestModeEnabled(true);
    KLocalizedString::setApplicationDomain("orvia");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    return KSharedConfig::openConfig();
}

/// A new folder for the test's calendars, owned by the caller. It lies in the test's data folder: the
/// recent files leave out the system's temporary folder.
inline QTemporaryDir *newCalendarFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(base);
    return new QTemporaryDir(base + QStringLiteral("/calendars-XXXXXX"));
}

/// The whole file, or nothing when it cannot be read.
inline QByteArray readFile(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

#endif

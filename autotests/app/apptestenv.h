// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef APPTESTENV_H
#define APPTESTENV_H

#include <KLocalizedString>
#include <KSharedConfig>

#include <QByteArray>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>

/// What every window test runs in: test paths, the program's catalogue, an
/// English locale with a Monday week start, and the program's configuration.
inline KSharedConfig::Ptr initAppTestEnvironment()
{
    QStandardPaths::setTestModeEnabled(true);
    KLocalizedString::setApplicationDomain("orvia");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    return KSharedConfig::openConfig();
}

/// The whole file, or nothing when it cannot be read.
inline QByteArray readFile(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

#endif

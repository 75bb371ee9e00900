// SPDX-License-Identifier: GPL-2.0-or-later
#include "velasqlitestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

VelaSqliteStore::VelaSqliteStore(const QString &path)
    : m_path(path)
{
}

QString VelaSqliteStore::describe() const
{
    return QStringLiteral("sqlite:%1").arg(m_path);
}

bool VelaSqliteStore::configure(QSqlDatabase &db)
{
    const QFileInfo info(m_path);
    if (!info.exists()) {
        // The file holds password hashes: create it for its owner alone; SQLite
        // gives the -wal and -shm files the same permissions.
        if (!QDir().mkpath(info.absolutePath()))
            return fail(QStringLiteral("cannot create the folder %1").arg(info.absolutePath()));
        QFile file(m_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return fail(QStringLiteral("cannot create %1: %2").arg(m_path, file.errorString()));
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.close();
    }
    db.setDatabaseName(m_path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000"));
    return true;
}

bool VelaSqliteStore::afterOpen()
{
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.next() || q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("cannot switch %1 to WAL mode").arg(m_path));
    q.finish();
    // FULL: a commit survives a power failure, not only a crash of the server.
    return execDirect(QStringLiteral("PRAGMA synchronous=FULL")) && execDirect(QStringLiteral("PRAGMA foreign_keys=ON"));
}

bool VelaSqliteStore::beginWriteTransaction()
{
    // Taking the lock up front avoids the deadlock of two readers that both
    // want to become the writer.
    return execControl(QStringLiteral("BEGIN IMMEDIATE"));
}

bool VelaSqliteStore::backupTo(const QString &path)
{
    if (QFileInfo::exists(path))
        return fail(QStringLiteral("%1 exists already").arg(path));
    // VACUUM INTO reads one snapshot, so the copy is consistent while servers write.
    QSqlQuery q(database());
    if (!q.prepare(QStringLiteral("VACUUM INTO ?")))
        return fail(q.lastError().text());
    q.addBindValue(path);
    if (!q.exec())
        return fail(q.lastError().text());
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

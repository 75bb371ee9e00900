// SPDX-License-Identifier: GPL-2.0-or-later
#include "velasqlitestore.h"

#include <KLocalizedString>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

namespace
{
// The current row of a statement, with values as QtSql's driver reads them:
// integers as 64 bits, text as UTF-16, NULL as a null string.
class StatementRow : public VelaStore::Row
{
public:
    explicit StatementRow(sqlite3_stmt *stmt)
        : m_stmt(stmt)
    {
    }
    bool isNull(int i) const override
    {
        return sqlite3_column_type(m_stmt, i) == SQLITE_NULL;
    }
    qint64 integer(int i) const override
    {
        return sqlite3_column_int64(m_stmt, i);
    }
    QString text(int i) const override
    {
        const void *data = sqlite3_column_text16(m_stmt, i);
        if (!data)
            return QString();
        return QString(static_cast<const QChar *>(data), sqlite3_column_bytes16(m_stmt, i) / int(sizeof(QChar)));
    }

private:
    sqlite3_stmt *m_stmt;
};
}

VelaSqliteStore::VelaSqliteStore(const QString &path)
    : m_path(path)
{
    // SQLite counts its memory in use under one mutex of the process, taken by
    // every allocation of every connection: the writer and the workers queued
    // on it. Nothing here reads the counts. Only possible before SQLite is
    // first used, which is the first store's opening; later it is refused and harmless.
    static const bool noMemoryStatus = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    Q_UNUSED(noMemoryStatus)
}

VelaSqliteStore::~VelaSqliteStore()
{
    // ~VelaStore closes the connection, which our statements would keep open.
    dropStatements();
}

QString VelaSqliteStore::describe() const
{
    return QStringLiteral("sqlite:%1").arg(m_path);
}

VelaStore::Traits VelaSqliteStore::traits() const
{
    // AUTOINCREMENT never hands out an id twice.
    return {QStringLiteral("QSQLITE"), QStringLiteral("SQLite"), QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"), QStringLiteral("INTEGER")};
}

bool VelaSqliteStore::configure(QSqlDatabase &db)
{
    const QFileInfo info(m_path);
    if (!info.exists()) {
        // The file holds password hashes: create it for its owner alone; SQLite
        // gives the -wal and -shm files the same permissions.
        if (!QDir().mkpath(info.absolutePath()))
            return fail(i18n("cannot create the folder %1", info.absolutePath()));
        QFile file(m_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return fail(i18n("cannot create %1: %2", m_path, file.errorString()));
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
    const bool switched =
        q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) && q.next() && q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    const QSqlError error = q.lastError();
    q.finish();
    if (error.nativeErrorCode() == QString::number(SQLITE_NOTADB))
        return fail(i18n("%1 is not an SQLite database", m_path));
    // SQLite opens a file it may not write read-only, without a word.
    if (sqlite3_db_readonly(handle(), "main") == 1)
        return fail(i18n("%1 is read-only: the server writes the file and, beside it, its log", m_path));
    if (!switched)
        return fail(i18n("cannot switch %1 to WAL mode: %2", m_path, error.text()));
    // FULL: a commit survives a power failure, not only a crash of the server.
    return execDirect(QStringLiteral("PRAGMA synchronous=FULL")) && execDirect(QStringLiteral("PRAGMA foreign_keys=ON"));
}

bool VelaSqliteStore::beginWriteTransaction()
{
    // Taking the lock up front avoids the deadlock of two readers that both
    // want to become the writer.
    return execControl(QStringLiteral("BEGIN IMMEDIATE"));
}

bool VelaSqliteStore::execControl(const QString &sql)
{
    QSqlQuery &q = query(sql);
    if (!exec(q))
        return false;
    q.finish();
    return true;
}

bool VelaSqliteStore::backupTo(const QString &path)
{
    if (QFileInfo::exists(path))
        return fail(i18n("%1 exists already", path));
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

void VelaSqliteStore::dropStatements()
{
    for (sqlite3_stmt *stmt : qAsConst(m_statements))
        sqlite3_finalize(stmt);
    m_statements.clear();
    m_handle = nullptr;
}

sqlite3 *VelaSqliteStore::handle()
{
    if (!m_handle) {
        const QSqlDatabase db = database();
        const QVariant v = db.isOpen() && db.driver() ? db.driver()->handle() : QVariant();
        if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
            m_handle = *static_cast<sqlite3 *const *>(v.constData());
    }
    return m_handle;
}

sqlite3_stmt *VelaSqliteStore::statement(const QString &sql)
{
    auto it = m_statements.constFind(sql);
    if (it != m_statements.constEnd())
        return it.value();
    sqlite3 *db = handle();
    if (!db) {
        fail(i18n("the database is not open"));
        return nullptr;
    }
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), text.size() + 1, &stmt, nullptr) != SQLITE_OK || !stmt) {
        fail(i18n("cannot prepare: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
        sqlite3_finalize(stmt);
        return nullptr;
    }
    m_statements.insert(sql, stmt);
    return stmt;
}

sqlite3_stmt *VelaSqliteStore::bound(const QString &sql, const std::vector<QVariant> &values)
{
    sqlite3_stmt *stmt = statement(sql);
    if (!stmt)
        return nullptr;
    // NULL for a null value, integers as integers, anything else as its text.
    int index = 0;
    for (const QVariant &v : values) {
        ++index;
        if (v.isNull()) {
            sqlite3_bind_null(stmt, index);
            continue;
        }
        switch (v.userType()) {
        case QMetaType::Int:
        case QMetaType::Bool:
        case QMetaType::UInt:
        case QMetaType::LongLong:
            sqlite3_bind_int64(stmt, index, v.toLongLong());
            break;
        case QMetaType::QString: {
            const QString &text = *static_cast<const QString *>(v.constData());
            sqlite3_bind_text16(stmt, index, text.utf16(), text.size() * int(sizeof(QChar)), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QString text = v.toString();
            sqlite3_bind_text16(stmt, index, text.utf16(), text.size() * int(sizeof(QChar)), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    return stmt;
}

bool VelaSqliteStore::execValues(const QString &sql, const std::vector<QVariant> &values, qint64 *first, bool *hadRow, int *changed)
{
    if (!m_directStatements)
        return VelaStore::execValues(sql, values, first, hadRow, changed);
    sqlite3_stmt *stmt = bound(sql, values);
    if (!stmt)
        return false;
    const int rc = sqlite3_step(stmt);
    const bool ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
    if (!ok) {
        fail(QString::fromUtf8(sqlite3_errmsg(m_handle)));
    } else {
        if (hadRow)
            *hadRow = rc == SQLITE_ROW;
        if (first && rc == SQLITE_ROW)
            *first = sqlite3_column_int64(stmt, 0);
        if (changed)
            *changed = sqlite3_changes(m_handle);
    }
    sqlite3_reset(stmt);
    return ok;
}

bool VelaSqliteStore::selectRows(const QString &sql, const std::vector<QVariant> &values, const std::function<void(const Row &)> &row)
{
    if (!m_directStatements)
        return VelaStore::selectRows(sql, values, row);
    sqlite3_stmt *stmt = bound(sql, values);
    if (!stmt)
        return false;
    const StatementRow current(stmt);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        row(current);
    if (rc != SQLITE_DONE)
        fail(QString::fromUtf8(sqlite3_errmsg(m_handle)));
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE;
}

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELASQLITESTORE_H
#define VELASQLITESTORE_H

#include <QHash>

#include "velastore.h"

struct sqlite3;
struct sqlite3_stmt;

/**
 * The embedded store: one SQLite file in WAL mode, readable by its owner only.
 * Writers take the database lock when their transaction begins.
 */
class VelaSqliteStore : public VelaStore
{
public:
    explicit VelaSqliteStore(const QString &path);
    ~VelaSqliteStore() override;

    QString describe() const override;
    bool backupTo(const QString &path) override;
    QString path() const
    {
        return m_path;
    }
    /// Off: the statements of a synchronisation run through QtSql, as on other databases (tests compare the two).
    void setDirectStatements(bool on)
    {
        m_directStatements = on;
    }

protected:
    Traits traits() const override;
    /// Prepared once.
    bool execControl(const QString &sql) override;
    bool configure(QSqlDatabase &db) override;
    bool afterOpen() override;
    bool beginWriteTransaction() override;
    void dropStatements() override;
    /// Straight from SQLite's statement: QtSql builds a record of every column's
    /// name, table and type on each execution and a QVariant per value.
    bool execValues(const QString &sql, const std::vector<QVariant> &values, qint64 *first, bool *hadRow, int *changed) override;
    bool selectRows(const QString &sql, const std::vector<QVariant> &values, const std::function<void(const Row &)> &row) override;

private:
    /// The connection QtSql opened, null when it has none.
    sqlite3 *handle();
    /// A statement of our own on it, prepared once; null with lastError() set on failure.
    sqlite3_stmt *statement(const QString &sql);
    /// The statement prepared and its parameters bound as QtSql's driver binds them.
    sqlite3_stmt *bound(const QString &sql, const std::vector<QVariant> &values);

    QString m_path;
    sqlite3 *m_handle = nullptr;
    QHash<QString, sqlite3_stmt *> m_statements;
    bool m_directStatements = true;
};

#endif

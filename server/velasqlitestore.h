// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELASQLITESTORE_H
#define VELASQLITESTORE_H

#include "velastore.h"

/**
 * The embedded store: one SQLite file in WAL mode, readable by its owner only.
 * Writers take the database lock when their transaction begins.
 */
class VelaSqliteStore : public VelaStore
{
public:
    explicit VelaSqliteStore(const QString &path);

    QString describe() const override;
    bool backupTo(const QString &path) override;
    QString path() const
    {
        return m_path;
    }

protected:
    Dialect dialect() const override
    {
        return Dialect::Sqlite;
    }
    bool configure(QSqlDatabase &db) override;
    bool afterOpen() override;
    bool beginWriteTransaction() override;

private:
    QString m_path;
};

#endif

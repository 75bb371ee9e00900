// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAPGSTORE_H
#define VELAPGSTORE_H

#include "velastore.h"

/**
 * The store for larger organisations: a PostgreSQL database, which several
 * server processes may share.
 */
class VelaPgStore : public VelaStore
{
public:
    VelaPgStore();

    /// postgresql://[user[:password]@][host][:port]/database[?host=/socket/dir&sslmode=...]
    bool parseUrl(const QString &url, QString *error);
    QString describe() const override;

protected:
    Dialect dialect() const override
    {
        return Dialect::PostgreSql;
    }
    bool configure(QSqlDatabase &db) override;
    bool afterOpen() override;
    bool lockSchema() override;
    bool afterCopy() override;

private:
    QString m_host;
    int m_port = -1;
    QString m_database;
    QString m_user;
    QString m_password;
    QStringList m_options;
};

#endif

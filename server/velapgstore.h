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
    Traits traits() const override;
    /// Any failure: one we cannot classify is not trusted.
    bool breaksConnection(const QSqlError &error) const override;
    /// The usual case, one calendar, in one round trip.
    bool writeCalendars(quint32 globalid, const QSet<quint32> &active, qint64 seq) override;
    bool pipelinesBatches() const override;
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

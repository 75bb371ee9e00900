// SPDX-License-Identifier: GPL-2.0-or-later
#include "velapgstore.h"

#include <KLocalizedString>

#include <QRegularExpression>

#include <QUrl>
#include <QUrlQuery>
#include <algorithm>

VelaPgStore::VelaPgStore() = default;

bool VelaPgStore::parseUrl(const QString &text, QString *error)
{
    const QUrl url(text, QUrl::StrictMode);
    auto bad = [&](const QString &why) {
        if (error)
            *error = i18n("%1: %2", redactUrl(text), why);
        return false;
    };
    if (!url.isValid())
        return bad(i18n("not a valid URL"));
    m_host = url.host();
    m_port = url.port(-1);
    m_user = url.userName(QUrl::FullyDecoded);
    m_password = url.password(QUrl::FullyDecoded);
    m_database = url.path(QUrl::FullyDecoded);
    if (m_database.startsWith(QLatin1Char('/')))
        m_database = m_database.mid(1);
    if (m_database.isEmpty() || m_database.contains(QLatin1Char('/')))
        return bad(i18n("the URL must name one database, as in postgresql://host/orvia"));

    // Only plain keyword values reach libpq's connection string, so nothing
    // from the URL can add keywords of its own.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:+-]*$"));
    static const QStringList allowed = {QStringLiteral("sslmode"),
                                        QStringLiteral("sslrootcert"),
                                        QStringLiteral("sslcert"),
                                        QStringLiteral("sslkey"),
                                        QStringLiteral("sslcrl"),
                                        QStringLiteral("connect_timeout"),
                                        QStringLiteral("application_name"),
                                        QStringLiteral("target_session_attrs"),
                                        QStringLiteral("keepalives"),
                                        QStringLiteral("keepalives_idle"),
                                        QStringLiteral("service")};
    bool haveTimeout = false;
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    for (const auto &item : items) {
        if (item.first == QLatin1String("host")) {
            m_host = item.second;
        } else if (item.first == QLatin1String("port")) {
            bool ok = false;
            m_port = item.second.toInt(&ok);
            if (!ok || m_port <= 0 || m_port > 65535)
                return bad(i18n("bad port"));
        } else if (item.first == QLatin1String("user")) {
            m_user = item.second;
        } else if (item.first == QLatin1String("password")) {
            m_password = item.second;
        } else if (allowed.contains(item.first)) {
            if (!plain.match(item.second).hasMatch())
                return bad(i18n("the value of %1 has characters that are not accepted", item.first));
            m_options << item.first + QLatin1Char('=') + item.second;
            haveTimeout = haveTimeout || item.first == QLatin1String("connect_timeout");
        } else {
            return bad(i18n("unknown parameter %1", item.first));
        }
    }
    if (!haveTimeout)
        m_options << QStringLiteral("connect_timeout=10");
    if (!m_options.contains(QStringLiteral("application_name=orvia-server")) && !std::any_of(m_options.cbegin(), m_options.cend(), [](const QString &o) {
            return o.startsWith(QLatin1String("application_name="));
        }))
        m_options << QStringLiteral("application_name=orvia-server");
    return true;
}

QString VelaPgStore::describe() const
{
    QString where = m_host.isEmpty() ? QStringLiteral("local socket") : m_host;
    if (m_port > 0)
        where += QLatin1Char(':') + QString::number(m_port);
    return QStringLiteral("PostgreSQL database %1 on %2").arg(m_database, where);
}

bool VelaPgStore::configure(QSqlDatabase &db)
{
    if (!m_host.isEmpty())
        db.setHostName(m_host);
    if (m_port > 0)
        db.setPort(m_port);
    db.setDatabaseName(m_database);
    if (!m_user.isEmpty())
        db.setUserName(m_user);
    if (!m_password.isEmpty())
        db.setPassword(m_password);
    db.setConnectOptions(m_options.join(QLatin1Char(';')));
    return true;
}

bool VelaPgStore::afterOpen()
{
    // Short statements only; a stuck lock must not hang a request for ever.
    return execDirect(QStringLiteral("SET lock_timeout = '20s'")) && execDirect(QStringLiteral("SET statement_timeout = '60s'"))
        && execDirect(QStringLiteral("SET client_min_messages = warning"));
}

bool VelaPgStore::lockSchema()
{
    // Several servers may start at once on one database.
    return execDirect(QStringLiteral("SELECT pg_advisory_xact_lock(7061726)"));
}

bool VelaPgStore::afterCopy()
{
    // Rows came with their ids; the identity columns go on after the highest.
    for (const char *table : {"accounts", "entries"}) {
        const QString sql =
            QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'id'), COALESCE((SELECT MAX(id) FROM %1), 0) + 1, false)").arg(QLatin1String(table));
        if (!execDirect(sql))
            return false;
    }
    return true;
}

VelaStore::Traits VelaPgStore::traits() const
{
    return {QStringLiteral("QPSQL"),
            QStringLiteral("PostgreSQL"),
            QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"),
            QStringLiteral("BIGINT")};
}

bool VelaPgStore::breaksConnection(const QSqlError &) const
{
    return true;
}

bool VelaPgStore::writeCalendars(quint32 globalid, const QSet<quint32> &active, qint64 seq)
{
    if (active.size() != 1)
        return VelaStore::writeCalendars(globalid, active, seq);
    // The usual case in one round trip: the two parts touch different rows.
    const quint32 calendar = *active.cbegin();
    QSqlQuery &q =
        query(QStringLiteral("WITH off AS (UPDATE calendar_entries SET active = 0, seq = ? WHERE entry_id = ? AND calendar_id <> ?) "
                             "INSERT INTO calendar_entries (calendar_id, entry_id, active, seq) VALUES (?, ?, 1, ?) "
                             "ON CONFLICT (calendar_id, entry_id) DO UPDATE SET active = 1, seq = excluded.seq"));
    q.addBindValue(seq);
    q.addBindValue(qint64(globalid));
    q.addBindValue(qint64(calendar));
    q.addBindValue(qint64(calendar));
    q.addBindValue(qint64(globalid));
    q.addBindValue(seq);
    if (!exec(q))
        return false;
    q.finish();
    return true;
}

bool VelaPgStore::pipelinesBatches() const
{
    return true;
}

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef PGTESTCLUSTER_H
#define PGTESTCLUSTER_H

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

/**
 * A throwaway PostgreSQL cluster for one test process: initdb in a private
 * temporary folder, the server listening on a Unix socket in that folder
 * only (no TCP port), stopped by the destructor and, should the test die,
 * by the parent-death signal. Run as the "postgres" user when the test runs
 * as root, since PostgreSQL refuses to run as root.
 */
class PgTestCluster
{
public:
    PgTestCluster();
    ~PgTestCluster();

    bool start(QString *error);
    void stop();
    /// Stops the server and starts it again on the same data, as after a crash or an upgrade.
    bool restart(QString *error);
    /// Creates an empty database; false with *error set on failure.
    bool createDatabase(const QString &name, QString *error);
    /// The URL orvia-server takes for a database of this cluster.
    QString url(const QString &database) const;

    /// Under CI a cluster that cannot start fails the test instead of skipping it.
    static bool mustRun();

private:
    bool runTool(const QString &tool, const QStringList &arguments, QString *error);
    /// Starts the server on the data folder and waits until it accepts connections.
    bool launch(QString *error);
    /// Stops the server, keeping its data.
    void halt();
    QStringList wrap(const QString &program, const QStringList &arguments) const;

    QString m_binDir;
    std::unique_ptr<QTemporaryDir> m_dir;
    QProcess m_server;
    bool m_asPostgres = false;
    int m_port = 5432;
};

#endif

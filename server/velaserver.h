// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELASERVER_H
#define VELASERVER_H

#include <QTcpServer>

#include <atomic>
#include <memory>
#include <vector>

#include "velaserverconfig.h"

class QThread;
class VelaAuth;
class VelaServerWorker;
class VelaSyncWriter;

/**
 * The listening socket. Accepts connections up to the configured maximum and
 * hands each to the least busy worker thread. The workers share one writer.
 */
class VelaServer : public QTcpServer
{
    Q_OBJECT
public:
    VelaServer(const VelaServerConfig &config, VelaAuth *auth, QObject *parent = nullptr);
    ~VelaServer() override;

    /// Starts the workers and listens; false with *error set on failure.
    bool start(QString *error);
    /// Stops listening, closes every connection and the workers.
    void stop();
    int connectionCount() const
    {
        return m_connections.load();
    }
    /// The connections each worker thread holds or is being handed, in worker order.
    std::vector<int> workerLoads() const;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    VelaServerConfig m_config;
    VelaAuth *m_auth;
    std::atomic<int> m_connections{0};
    /// Applies the synchronisations of every worker, so that they share commits.
    std::unique_ptr<VelaSyncWriter> m_writer;
    std::vector<QThread *> m_threads;
    std::vector<VelaServerWorker *> m_workers;
    bool m_warnedFull = false;
};

#endif

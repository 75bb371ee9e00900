// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELASERVERWORKER_H
#define VELASERVERWORKER_H

#include <QObject>
#include <QSet>

#include <atomic>
#include <memory>

#include "velaserverconfig.h"

class VelaAuth;
class VelaRequestHandler;
class VelaServerConnection;
class VelaStore;
class VelaSyncWriter;

/**
 * One worker thread's share of the server: its own database connection and
 * request handler, and the connections given to it. A slow request holds up
 * only the connections of its own worker.
 */
class VelaServerWorker : public QObject
{
    Q_OBJECT
public:
    /// Synchronisations that write go to writer when there is one.
    VelaServerWorker(const VelaServerConfig &config, VelaAuth *auth, std::atomic<int> *connections, VelaSyncWriter *writer = nullptr);
    ~VelaServerWorker() override;

    int load() const
    {
        return m_load.load();
    }
    /// Counts a connection about to be handed over with addConnection(), in the
    /// thread that chooses the worker: connections that arrive together would
    /// otherwise all find the same worker least loaded, before it counted any.
    void reserve()
    {
        ++m_load;
    }

public Q_SLOTS:
    /// Opens the database; runs in the worker's thread.
    bool initialise();
    QString lastError() const;
    void addConnection(qintptr descriptor);
    /// Closes every connection and the database; runs in the worker's thread.
    void shutdown();

private:
    VelaServerConfig m_config;
    VelaAuth *m_auth;
    std::atomic<int> *m_connections;
    VelaSyncWriter *m_writer;
    std::atomic<int> m_load{0};
    std::unique_ptr<VelaStore> m_store;
    std::unique_ptr<VelaRequestHandler> m_handler;
    QSet<VelaServerConnection *> m_open;
    QString m_error;
};

#endif

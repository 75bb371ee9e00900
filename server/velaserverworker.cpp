// SPDX-License-Identifier: GPL-2.0-or-later
#include "velaserverworker.h"

#include <unistd.h>

#include "velarequesthandler.h"
#include "velaserverconnection.h"
#include "velaserverlog.h"
#include "velastore.h"

// Serves the connections handed to one worker with a single store and request handler.
// initialise() must succeed before addConnection(), which expects reserve() to have counted the
// connection; the end of a connection lowers both this worker's load and the shared total.
VelaServerWorker::VelaServerWorker(const VelaServerConfig &config, VelaAuth *auth, std::atomic<int> *connections, VelaSyncWriter *writer)
    : m_config(config)
    , m_auth(auth)
    , m_connections(connections)
    , m_writer(writer)
{
}

VelaServerWorker::~VelaServerWorker() = default;

bool VelaServerWorker::initialise()
{
    m_store = VelaStore::create(m_config.database, &m_error);
    if (!m_store)
        return false;
    if (!m_store->open()) {
        m_error = m_store->lastError();
        return false;
    }
    VelaRequestHandler::Options options;
    options.maintenance = m_config.maintenance;
    options.maxRequestSize = m_config.maxRequestSize;
    options.verbose = m_config.verbose;
    // The handler holds a plain pointer to the store, so shutdown() destroys the handler first.
    m_handler = std::make_unique<VelaRequestHandler>(m_store.get(), m_auth, options);
    m_handler->setWriter(m_writer);
    return true;
}

QString VelaServerWorker::lastError() const
{
    return m_error;
}

void VelaServerWorker::addConnection(qintptr descriptor)
{
    VelaServerConnection::Settings settings;
    settings.maxRequestSize = m_config.maxRequestSize;
    // Seconds to milliseconds: 300 becomes 300000, and even 86400 gives 86400000, which fits an
    // int.
    settings.idleTimeoutMs = m_config.idleTimeout * 1000;
    settings.requestTimeoutMs = m_config.requestTimeout * 1000;
    // Counted by reserve() already.
    auto *connection = new VelaServerConnection(m_handler.get(), settings, this);
    m_open.insert(connection);
    connect(connection, &VelaServerConnection::finished, this, [this, connection]() {
        m_open.remove(connection);
        --m_load;
        --*m_connections;
    });
    // A failed start() emits no finished(), so the bookkeeping is undone here.
    if (!connection->start(descriptor)) {
        ::close(int(descriptor));
        m_open.remove(connection);
        --m_load;
        --*m_connections;
        delete connection;
    }
}

void VelaServerWorker::shutdown()
{
    // abort() can lead to finished(), which removes the connection from m_open; the loop therefore
    // runs over a copy.
    const QSet<VelaServerConnection *> open = m_open;
    for (VelaServerConnection *c : open)
        c->abort();
    qDeleteAll(m_open);
    m_open.clear();
    m_handler.reset();
    m_store.reset();
}

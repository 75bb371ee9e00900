// SPDX-License-Identifier: GPL-2.0-or-later
#include "velaserver.h"

#include <KLocalizedString>

#include <QThread>

#include <unistd.h>

#include "velaserverlog.h"
#include "velaserverworker.h"
#include "velasyncwriter.h"

// Accepts TCP connections and spreads them over worker threads that share one writer and one
// connection counter. start() brings up the hashing, the writer, the workers and last the
// listening socket, so that workers are ready before the first client arrives; stop() undoes this
// in an order that lets pending replies out. incomingConnection() passes an accepted descriptor to
// a worker by a queued call.
VelaServer::VelaServer(const VelaServerConfig &config, VelaAuth *auth, QObject *parent)
    : QTcpServer(parent)
    , m_config(config)
    , m_auth(auth)
{
    // The descriptor travels in a queued call made by name, which needs its type registered.
    qRegisterMetaType<qintptr>("qintptr");
}

VelaServer::~VelaServer()
{
    stop();
}

bool VelaServer::start(QString *error)
{
    m_auth->startHashing();
    VelaRequestHandler::Options options;
    options.maintenance = m_config.maintenance;
    options.maxRequestSize = m_config.maxRequestSize;
    options.verbose = m_config.verbose;
    m_writer = std::make_unique<VelaSyncWriter>(m_config.database, options);
    if (!m_writer->start(error)) {
        m_writer.reset();
        return false;
    }
    for (int i = 0; i < m_config.threads; ++i) {
        auto *thread = new QThread();
        thread->setObjectName(QStringLiteral("orvia-worker-%1").arg(i));
        auto *worker = new VelaServerWorker(m_config, m_auth, &m_connections, m_writer.get());
        worker->moveToThread(thread);
        thread->start();
        // Stored before initialise() runs, so that stop() also clears a worker that failed to
        // start.
        m_threads.push_back(thread);
        m_workers.push_back(worker);
        bool ok = false;
        // Blocks until the worker's own thread has run it, so ok is set when it is read.
        QMetaObject::invokeMethod(worker, &VelaServerWorker::initialise, Qt::BlockingQueuedConnection, &ok);
        if (!ok) {
            *error = worker->lastError();
            stop();
            return false;
        }
    }
    if (!listen(m_config.address, m_config.port)) {
        *error = i18n("cannot listen on %1: %2", m_config.listenText(), errorString());
        stop();
        return false;
    }
    return true;
}

void VelaServer::stop()
{
    close();
    // Replies of the writer's last transaction reach the workers before they close.
    if (m_writer)
        m_writer->stop();
    // Nothing is handed to a worker's handler after this, so that they may go.
    m_auth->stopHashing();
    for (size_t i = 0; i < m_workers.size(); ++i) {
        QMetaObject::invokeMethod(m_workers[i], &VelaServerWorker::shutdown, Qt::BlockingQueuedConnection);
        m_threads[i]->quit();
        m_threads[i]->wait();
        delete m_workers[i];
        delete m_threads[i];
    }
    m_workers.clear();
    m_threads.clear();
    // Last, because the workers held a raw pointer to the writer.
    m_writer.reset();
}

std::vector<int> VelaServer::workerLoads() const
{
    std::vector<int> loads;
    for (const VelaServerWorker *w : m_workers)
        loads.push_back(w->load());
    return loads;
}

void VelaServer::incomingConnection(qintptr descriptor)
{
    if (m_connections.load() >= m_config.maxConnections || m_workers.empty()) {
        // One warning for each full spell; the next accepted connection rearms it.
        if (!m_warnedFull)
            qCWarning(lcServer) << "connection limit of" << m_config.maxConnections << "reached; refusing new connections";
        m_warnedFull = true;
        ::close(int(descriptor));
        return;
    }
    m_warnedFull = false;
    ++m_connections;
    VelaServerWorker *target = m_workers.front();
    for (VelaServerWorker *w : m_workers) {
        // Strictly less, so a tie keeps the earlier worker: loads 3, 1, 1 pick the second.
        if (w->load() < target->load())
            target = w;
    }
    // Reserved before the queued call runs, so that the next choice already counts this
    // connection.
    target->reserve();
    QMetaObject::invokeMethod(target, "addConnection", Qt::QueuedConnection, Q_ARG(qintptr, descriptor));
}

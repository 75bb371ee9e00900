// SPDX-License-Identifier: GPL-2.0-or-later
#include "velasyncwriter.h"

#include <algorithm>

#include "model/velawire.h"
#include "velaserverlog.h"
#include "velastore.h"

class VelaSyncWriter::Thread : public QThread
{
public:
    explicit Thread(VelaSyncWriter *writer)
        : m_writer(writer)
    {
        setObjectName(QStringLiteral("orvia-writer"));
    }

protected:
    void run() override
    {
        m_writer->run();
    }

private:
    VelaSyncWriter *m_writer;
};

VelaSyncWriter::Job::~Job() = default;

void VelaSyncWriter::Job::addKeys(VelaStore::BatchKeys *) const
{
}

bool VelaSyncWriter::Job::changeQuery(VelaStore::ChangeQuery *)
{
    return false;
}

bool VelaSyncWriter::Job::cancelled() const
{
    return false;
}

VelaSyncWriter::VelaSyncWriter(const QString &databaseUrl, const VelaRequestHandler::Options &options)
    : m_url(databaseUrl)
    , m_options(options)
{
}

VelaSyncWriter::~VelaSyncWriter()
{
    stop();
}

bool VelaSyncWriter::start(QString *error)
{
    m_thread = std::make_unique<Thread>(this);
    m_thread->start();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait(lock, [this] {
        return m_openDone;
    });
    if (m_opened)
        return true;
    if (error)
        *error = m_openError;
    lock.unlock();
    m_thread->wait();
    m_thread.reset();
    return false;
}

void VelaSyncWriter::stop()
{
    if (!m_thread)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread->wait();
    m_thread.reset();
}

void VelaSyncWriter::submit(std::shared_ptr<Job> job)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_stopping && m_thread) {
            if (++m_arrivals == m_answered)
                m_turnaround = std::chrono::steady_clock::now() - m_lastEnd;
            m_queue.push_back(std::move(job));
            job.reset();
        }
    }
    if (job) {
        // Shutting down: nothing will run it.
        job->finish(VelaWire::ServerError);
        return;
    }
    m_wake.notify_one();
}

VelaSyncWriter::Duration VelaSyncWriter::gatherWait(size_t queued, size_t expected, Duration turnaround, Duration lastCommit)
{
    // Started without the clients the last batch answered, a batch would hold
    // only those that waited during the last commit, and the two groups would
    // take turns, each waiting for the other's commit.
    const Duration wait = lastCommit / 2;
    return queued < expected && turnaround < wait ? wait : Duration::zero();
}

bool VelaSyncWriter::runIfIdle(const std::shared_ptr<Job> &job, VelaStore *store, VelaRequestHandler *handler)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // After a batch of several, others are on their way: the writer's thread gathers them.
        if (m_stopping || !m_thread || m_held || m_writing || !m_queue.empty() || m_lastBatchSize > 1)
            return false;
        m_writing = true;
    }
    std::vector<std::shared_ptr<Job>> batch{job};
    runBatch(batch, *store, *handler);
    return true;
}

void VelaSyncWriter::setHeld(bool held)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held = held;
    }
    m_wake.notify_all();
}

void VelaSyncWriter::run()
{
    QString error;
    m_store = VelaStore::create(m_url, &error);
    const bool opened = m_store && m_store->open();
    if (m_store && !opened)
        error = m_store->lastError();
    if (opened)
        m_handler = std::make_unique<VelaRequestHandler>(m_store.get(), nullptr, m_options);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_opened = opened;
        m_openError = error;
        m_openDone = true;
    }
    m_wake.notify_all();
    if (!opened) {
        m_store.reset();
        return;
    }

    std::vector<std::shared_ptr<Job>> batch;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] {
                return m_stopping || (!m_held && !m_writing && !m_queue.empty());
            });
            if (m_stopping)
                break;
            const Duration gather = gatherWait(m_queue.size(), m_expected, m_turnaround, m_lastCommit);
            if (gather > Duration::zero()) {
                m_wake.wait_until(lock, m_lastEnd + gather, [this] {
                    return m_stopping || m_queue.size() >= m_expected;
                });
                if (m_stopping)
                    break;
                if (m_held)
                    continue;
            }
            m_writing = true;
            while (!m_queue.empty() && int(batch.size()) < MaxBatch) {
                // The connection closed while it waited: its writes are not made.
                if (m_queue.front()->cancelled())
                    ++m_dropped;
                else
                    batch.push_back(std::move(m_queue.front()));
                m_queue.pop_front();
            }
        }
        if (!batch.empty()) {
            runBatch(batch, *m_store, *m_handler);
            batch.clear();
        } else {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_writing = false;
        }
    }

    std::deque<std::shared_ptr<Job>> left;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        left.swap(m_queue);
    }
    for (const std::shared_ptr<Job> &job : left)
        job->finish(VelaWire::ServerError);
    m_handler.reset();
    m_store.reset();
}

void VelaSyncWriter::runBatch(std::vector<std::shared_ptr<Job>> &batch, VelaStore &store, VelaRequestHandler &handler)
{
    const auto started = std::chrono::steady_clock::now();
    std::vector<int> codes(batch.size(), VelaWire::ServerError);
    VelaStore::BatchKeys keys;
    // A request alone takes the batched path too: on PostgreSQL it costs two
    // round trips there, and one per statement otherwise.
    const bool batched = m_batchedWrites.load();
    if (batched) {
        for (const std::shared_ptr<Job> &job : batch)
            job->addKeys(&keys);
        for (std::vector<quint32> *ids : {&keys.accounts, &keys.entries}) {
            std::sort(ids->begin(), ids->end());
            ids->erase(std::unique(ids->begin(), ids->end()), ids->end());
        }
    }
    // Requests rarely fail: a batch first runs without a savepoint per request,
    // which would cost PostgreSQL two round trips each, with its rows read and
    // its writes sent together, and only when one fails does it run again
    // request by request, each in its savepoint.
    if (!attempt(batch, codes, false, batched ? &keys : nullptr, store, handler))
        attempt(batch, codes, true, nullptr, store, handler);
    ++m_batches;
    // Free again before the replies go out, so that the requests they prompt find it so.
    bool queued = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_writing = false;
        m_lastBatchSize = batch.size();
        queued = !m_queue.empty();
        const auto now = std::chrono::steady_clock::now();
        // Not all of them came back: at least that long.
        if (m_arrivals < m_answered)
            m_turnaround = now - m_lastEnd;
        m_expected = batch.size() + m_queue.size();
        m_answered = batch.size();
        m_arrivals = 0;
        m_lastEnd = now;
        m_lastCommit = now - started;
    }
    // After a batch written by runIfIdle(): what was submitted meanwhile. A
    // wake-up for nothing would cost the writer's thread a turn.
    if (queued)
        m_wake.notify_one();
    for (size_t i = 0; i < batch.size(); ++i)
        batch[i]->finish(codes[i]);
}

bool VelaSyncWriter::attempt(std::vector<std::shared_ptr<Job>> &batch,
                             std::vector<int> &codes,
                             bool savepoints,
                             const VelaStore::BatchKeys *keys,
                             VelaStore &store,
                             VelaRequestHandler &handler)
{
    auto failAll = [&](const char *what) {
        qCWarning(lcServer).noquote() << "database failure while" << what << ":" << store.lastError();
        store.rollback();
        std::fill(codes.begin(), codes.end(), int(VelaWire::ServerError));
        return true;
    };
    if (!store.reopenIfBroken() || !(keys ? store.beginBatch(*keys) : store.beginWrite())) {
        if (!keys)
            return failAll("starting a write");
        // Maybe only the batched reads failed: request by request may still work.
        qCInfo(lcServer).noquote() << "batched reads of" << batch.size() << "synchronisations failed, reading them one by one:" << store.lastError();
        store.rollback();
        ++m_fallbacks;
        return false;
    }
    for (size_t i = 0; i < batch.size(); ++i) {
        if (savepoints && !store.savepoint())
            return failAll("starting a savepoint");
        codes[i] = batch[i]->run(handler);
        if (!savepoints) {
            if (codes[i] == VelaWire::ServerError) {
                // Its writes may be half done: the others start over, each in a savepoint.
                store.rollback();
                ++m_fallbacks;
                return false;
            }
            continue;
        }
        // A request that failed takes back its own writes and nothing else.
        const bool ended = codes[i] == VelaWire::NoError ? store.releaseSavepoint() : store.rollbackToSavepoint();
        if (!ended)
            return failAll("ending a savepoint");
    }
    bool committed = false;
    if (keys) {
        std::vector<VelaStore::ChangeQuery> queries;
        for (size_t i = 0; i < batch.size(); ++i) {
            VelaStore::ChangeQuery query;
            if (codes[i] == VelaWire::NoError && batch[i]->changeQuery(&query))
                queries.push_back(query);
        }
        const VelaStore::BatchEnd end = store.commitBatch(queries);
        if (end == VelaStore::BatchEnd::WritesFailed) {
            // Which request's rows the database refused is not known: each runs again on its own.
            qCInfo(lcServer).noquote() << "batched writes of" << batch.size() << "synchronisations failed, writing them one by one:" << store.lastError();
            store.rollback();
            ++m_fallbacks;
            return false;
        }
        committed = end == VelaStore::BatchEnd::Committed;
    } else {
        committed = store.commit();
    }
    if (!committed) {
        qCWarning(lcServer).noquote() << "database failure while committing" << batch.size() << "synchronisations:" << store.lastError();
        // Nothing of the transaction was kept: no request may hear of success.
        for (int &code : codes) {
            if (code == VelaWire::NoError)
                code = VelaWire::ServerError;
        }
    }
    return true;
}

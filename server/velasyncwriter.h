// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELASYNCWRITER_H
#define VELASYNCWRITER_H

#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "velarequesthandler.h"
#include "velastore.h"

/**
 * The one writer of a server process: a thread with its own database
 * connection that applies the synchronisations of every worker. What has
 * queued up while a transaction was being committed goes into the next one,
 * each request in a savepoint of its own, so that concurrent clients share
 * one commit and one flush of the log. A request is told its result only
 * after the commit covering it returned. When nothing is queued or being
 * written and the last batch was a request alone, a request runs in its
 * worker's own thread on the worker's connection instead (runIfIdle()), and
 * later ones queue behind it. After a commit that took longer than its
 * clients take to come back, the next batch waits a little for them
 * (gatherWait()), so that they do not take turns with those that waited.
 */
class VelaSyncWriter
{
public:
    /// One queued request.
    class Job
    {
    public:
        virtual ~Job();
        /// In the writer's thread, inside the shared transaction, on the writer's
        /// handler. Anything but NoError undoes this job's writes alone. May run
        /// a second time, when another request of the batch failed.
        virtual int run(VelaRequestHandler &handler) = 0;
        /// In the writer's thread after the transaction ended: run()'s code, or
        /// ServerError when the commit failed. Must not block.
        virtual void finish(int code) = 0;
        /// Adds the accounts and entries run() will read, so that a batch reads them together.
        virtual void addKeys(VelaStore::BatchKeys *keys) const;
        /// After run() succeeded in a batch: what the reply needs read at the end of
        /// the transaction; false when nothing. The store may answer it with the commit.
        virtual bool changeQuery(VelaStore::ChangeQuery *query);
        /// Nobody waits for the result any more: the job is dropped before it runs, without finish().
        virtual bool cancelled() const;
    };

    /// At most this many requests share one transaction.
    static const int MaxBatch = 256;

    using Duration = std::chrono::steady_clock::duration;
    /// How long after the last batch ended the next one waits for the clients
    /// that batch answered, when fewer than expected (those and the ones that
    /// waited during it) are queued: half the last commit, if the clients came
    /// back within that the last time; zero otherwise.
    static Duration gatherWait(size_t queued, size_t expected, Duration turnaround, Duration lastCommit);

    VelaSyncWriter(const QString &databaseUrl, const VelaRequestHandler::Options &options);
    ~VelaSyncWriter();

    /// Starts the thread and opens its connection; false with *error set on failure.
    bool start(QString *error);
    /// Ends the thread after the transaction in progress; queued requests
    /// that did not start get ServerError.
    void stop();

    void submit(std::shared_ptr<Job> job);
    /// Runs job at once on the caller's own store and handler, in the caller's
    /// thread, when nothing is queued or being written and the last batch was
    /// a request alone: a client alone then costs no hand-over to the writer's
    /// thread and back. Its finish() is called before this returns true;
    /// false: nothing was done, submit() it.
    bool runIfIdle(const std::shared_ptr<Job> &job, VelaStore *store, VelaRequestHandler *handler);

    /// While held, requests queue up without being started (tests make a batch of known content with it).
    void setHeld(bool held);
    /// Transactions committed or rolled back so far.
    quint64 batchCount() const
    {
        return m_batches.load();
    }
    /// Off: every batch runs its requests' statements one by one, as when a batched write failed.
    void setBatchedWrites(bool on)
    {
        m_batchedWrites = on;
    }
    /// Batches that ran again request by request, after a request or a batched write failed.
    quint64 fallbackCount() const
    {
        return m_fallbacks.load();
    }
    /// Jobs dropped because they were cancelled before they ran.
    quint64 droppedCount() const
    {
        return m_dropped.load();
    }

private:
    class Thread;
    void run();
    /// Writes the batch on store, marks the writer free and then tells each job its result.
    void runBatch(std::vector<std::shared_ptr<Job>> &batch, VelaStore &store, VelaRequestHandler &handler);
    /// One transaction over the batch; false: a request failed without savepoints, so nothing was kept.
    bool attempt(std::vector<std::shared_ptr<Job>> &batch,
                 std::vector<int> &codes,
                 bool savepoints,
                 const VelaStore::BatchKeys *keys,
                 VelaStore &store,
                 VelaRequestHandler &handler);

    QString m_url;
    VelaRequestHandler::Options m_options;
    std::unique_ptr<Thread> m_thread;
    std::unique_ptr<VelaStore> m_store;
    std::unique_ptr<VelaRequestHandler> m_handler;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Job>> m_queue;
    bool m_held = false;
    /// A batch is being written, by the writer's thread or by runIfIdle().
    bool m_writing = false;
    /// Requests of the batch written last.
    size_t m_lastBatchSize = 0;
    /// Requests the next batch may wait for: those the last one answered and those that waited meanwhile.
    size_t m_expected = 0;
    /// Requests the last batch answered, and those submitted since it ended.
    size_t m_answered = 0;
    size_t m_arrivals = 0;
    std::chrono::steady_clock::time_point m_lastEnd;
    /// How long the last batch took to write.
    Duration m_lastCommit{0};
    /// How long the clients of a batch took to come back, as far as known.
    Duration m_turnaround = Duration::max();
    bool m_stopping = false;
    bool m_opened = false;
    bool m_openDone = false;
    QString m_openError;
    std::atomic<quint64> m_batches{0};
    std::atomic<quint64> m_fallbacks{0};
    std::atomic<quint64> m_dropped{0};
    std::atomic<bool> m_batchedWrites{true};
};

#endif

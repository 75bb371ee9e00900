// SPDX-License-Identifier: GPL-2.0-or-later
#include "document/velaparallel.h"

#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include <sched.h>

namespace
{
// Shared with the pool's threads: one that starts after the last task was
// taken finds nothing left and ends, whatever became of the caller.
class Tasks
{
public:
    Tasks(int count, const std::function<void(int)> &task)
        : m_count(count)
        , m_task(task)
    {
    }

    // On a thread of the pool.
    void runSome()
    {
        for (int i = m_next++; i < m_count; i = m_next++) {
            m_task(i);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished.push_back(i);
            m_taskFinished.notify_one();
        }
    }

    // On the calling thread: runs tasks too, until all are done.
    void runAll(const std::function<void(int)> &done)
    {
        for (int handled = 0; handled < m_count; ++handled) {
            int i = takeFinished();
            if (i < 0) {
                i = m_next++;
                if (i < m_count) {
                    m_task(i);
                } else {
                    std::unique_lock<std::mutex> lock(m_mutex);
                    m_taskFinished.wait(lock, [this]() {
                        return !m_finished.empty();
                    });
                    lock.unlock();
                    i = takeFinished();
                }
            }
            if (done)
                done(i);
        }
    }

private:
    // A task another thread has finished, or -1.
    int takeFinished()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_finished.empty())
            return -1;
        const int i = m_finished.back();
        m_finished.pop_back();
        return i;
    }

    const int m_count;
    const std::function<void(int)> m_task;
    std::atomic<int> m_next{0};
    std::mutex m_mutex;
    std::condition_variable m_taskFinished;
    // Finished on other threads, not handed to done yet.
    std::vector<int> m_finished;
};
}

int VelaParallel::cores()
{
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof(cores), &cores) == 0)
        return CPU_COUNT(&cores);
    return QThread::idealThreadCount();
}

void VelaParallel::run(int count, const std::function<void(int)> &task, const std::function<void(int)> &done)
{
    auto tasks = std::make_shared<Tasks>(count, task);
    for (int i = 1; i < count; ++i) {
        QThreadPool::globalInstance()->start([tasks]() {
            tasks->runSome();
        });
    }
    tasks->runAll(done);
}

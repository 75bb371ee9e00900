// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAPARALLEL_H
#define VELAPARALLEL_H

#include <functional>

/// Work on a calendar file's bytes spread over the cores.
namespace VelaParallel
{
/// The cores this process may run on (QThread::idealThreadCount() counts the machine's, whatever the process is bound to).
int cores();

/**
 * Runs task(0) to task(count - 1) on the global thread pool and the calling
 * thread, and returns when all are done. The calling thread takes tasks
 * too, so none waits for a busy pool. With done, the calling thread calls
 * done(i) for each task as soon as it has finished (in any order), while the
 * others run: for the part of the work only that thread may do.
 */
void run(int count, const std::function<void(int)> &task, const std::function<void(int)> &done = nullptr);
}

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef PENDINGEVENTS_H
#define PENDINGEVENTS_H

#include <QCoreApplication>
#include <QEvent>

/**
 * Runs what the event loop has pending now, without waiting for anything:
 * posted events (queued calls), timers already due (QTimer::singleShot(0))
 * and deferred deletions. For checks that something does not happen in
 * answer to an event: what would make it happen is run, then the state is
 * checked, instead of a wait of some milliseconds.
 */
inline void runPendingEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELANETSTATE_H
#define VELANETSTATE_H

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "net/velareplycollector.h"
#include "net/velasyncledger.h"

class QAbstractSocket;

/**
 * The state of one window's conversation with the server beyond its task
 * queue: the reply being collected, what the last request sent, the timers
 * that end a request without answer and an idle connection, and how the
 * last synchronisation ended. A child of the window.
 */
class VelaNetState : public QObject
{
    Q_OBJECT
public:
    explicit VelaNetState(QObject *parent);
    /// Cuts the socket off from the window: a socket destroyed with its window still signals.
    ~VelaNetState() override;

    /// The window's connection; created after this object, so destroyed after it.
    void setSocket(QAbstractSocket *socket);

    /// How long a request may wait for its reply, in seconds.
    static const int DefaultTimeout = 120;
    /// An idle connection is closed by the client after this many seconds,
    /// before the server would close it under a request being written.
    static const int IdleSeconds = 60;

    VelaReplyCollector collector;
    VelaSyncLedger ledger;
    /// Runs while a task waits for its connection or its reply.
    QTimer timeout;
    QTimer idle;
    int timeoutSeconds = DefaultTimeout;

    /// The request of the task in progress has been written to the connection.
    bool requestWritten = false;
    /// A reply is being processed; windows it opens run the event loop.
    bool inReply = false;
    /// The client itself is dropping the connection; its signals are not failures.
    bool dropping = false;
    /// The connection failed or closed while a reply was processed: -1 none,
    /// -2 closed, otherwise the error code.
    int pendingFailure = -1;

    /// When the last synchronisation was confirmed; invalid before the first.
    QDateTime lastSuccess;
    /// Why the last request failed; empty after a success.
    QString lastError;

private:
    QPointer<QAbstractSocket> m_socket;
};

#endif

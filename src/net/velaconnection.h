// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELACONNECTION_H
#define VELACONNECTION_H

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

#include "document/veladoc.h"
#include "net/velacredential.h"
#include "net/velareplycollector.h"
#include "net/velarequest.h"
#include "net/velasyncledger.h"

class QIODevice;
class QTcpSocket;

/**
 * What a VelaConnection needs from the one it works for (a calendar window):
 * the calendar a request is about, the end of a task as its owner sees it, the
 * words and boxes of failures, and where a changed password is kept.
 */
class VelaConnectionHost
{
public:
    /// Why a task ended without a usable reply.
    enum Failure {
        CannotConnect, ///< the connection was refused
        HostNotFound,
        ReadError, ///< reading or writing the connection failed
        OtherError, ///< any other failure of the connection
        Closed, ///< the server closed the connection
        TimedOut, ///< no reply within the time-out
        TooLarge, ///< the reply exceeded the limit
        Unreadable, ///< the reply is no well-formed document
    };

    /// Where a TCP connection goes.
    struct Server {
        QString host;
        quint16 port = 0;
    };

    virtual ~VelaConnectionHost() = default;

    /// The server a TCP connection is opened to; read when one is opened.
    virtual Server server() const = 0;

    /// The calendar of the request about to be written (user id, synchronisation stamp);
    /// the connection adds its credential.
    virtual VelaRequest::Header requestHeader() const = 0;
    /// How long a task may wait for its reply, in seconds; read when a task starts.
    virtual int requestTimeout() const = 0;
    /// The parts of a complete, well-formed reply to the task in progress. The host acts
    /// on them and ends the task with VelaConnection::finishReply() (or refuse() first).
    virtual void replyReceived(std::vector<VelaDoc::Part> &parts) = 0;
    /// The task in progress ends: the host does what that means to it, then calls VelaConnection::endTask().
    virtual void finishTask() = 0;
    /// The text of a failure: why the task ended (box false) or the box to show (box true, empty for none).
    virtual QString failureText(Failure failure, bool box) const = 0;
    /// Shows the error box of a failed task.
    virtual void showFailure(const QString &box) = 0;
    /// 0 not connected, 1 connecting, 2 connected.
    virtual void statusChanged(int status) = 0;
    /// The credential's digest was changed through this connection: it is kept at once where
    /// the program reads it when it signs in again (a window opened later).
    virtual void keepDigest(const QString &digest) = 0;
};

/**
 * One calendar window's conversation with the server: the queue of tasks,
 * one request in progress at a time, the connection it goes over, the
 * time-out and the rules by which every task ends, whatever the server does:
 * with its reply, an error reply, a failed or closed connection, or the
 * time-out. By default it talks over a TCP connection to the host's server,
 * opened when a task starts; any pair of devices may stand in for it (a
 * local socket, buffers). It signs in with the credential that every
 * connection of the same user on the same server shares.
 */
class VelaConnection : public QObject
{
    Q_OBJECT
public:
    VelaConnection(VelaConnectionHost *host, VelaDoc *doc, QObject *parent);
    /// Cuts the connection off from its host: a socket destroyed with its window still signals.
    ~VelaConnection() override;

    /// How long a request may wait for its reply unless the host says otherwise, in seconds.
    static const int DefaultTimeout = 120;
    /// An idle connection is closed by the client after this many seconds,
    /// before the server would close it under a request being written.
    static const int IdleSeconds = 60;

    /// Requests are written to output and replies read from input instead; both are
    /// connected while open. Neither is owned; either may be the same device.
    void setDevices(QIODevice *input, QIODevice *output);

    /// Signs in as account from now on, with the credential the connections of that account
    /// share; while none holds one, with a new one that starts with digest.
    void signIn(const VelaCredential::Account &account, const QString &digest);
    const VelaCredential &credential() const
    {
        return *m_credential;
    }
    /// Every connection of the account signs in with digest from now on; the host keeps it.
    void setDigest(const QString &digest);
    /// The digest of a new password, sent to the server and waiting for its consent; never stored.
    void setNewDigest(const QString &digest)
    {
        m_newDigest = digest;
    }
    const QString &newDigest() const
    {
        return m_newDigest;
    }
    /// The server took the new password: its digest becomes the credential's (setDigest()).
    void newDigestAccepted();

    /// Queues a request; quiet tasks show no error boxes. An account list asked for while
    /// one is on its way is not asked again.
    void request(int type, const QString &data, bool quiet);
    /// Whether a request of that type is in progress or queued.
    bool isAsked(int type) const;
    /// No task in progress and none queued.
    bool isIdle() const;
    int currentTask() const
    {
        return m_currentTask;
    }
    const QString &currentData() const
    {
        return m_currentData;
    }
    bool isQuiet() const
    {
        return m_currentQuiet;
    }

    /// Starts a task now (the queue's next one, or one asked for while idle).
    void startTask(int type, const QString &data, bool quiet);
    /// The connection's part of a task's end: the next task starts, or the idle time-out runs.
    void endTask();
    /// Ends the task in progress as failed: the connection is dropped and the box shown unless quiet.
    void failTask(VelaConnectionHost::Failure failure, bool evenQuiet);
    /// Closes the connection from this side.
    void dropConnection();
    /// The server refused the request (an error reply), for reason: the queue is emptied, the
    /// connection dropped, and a new password waiting for consent is forgotten.
    void refuse(const QString &reason);
    /// A reply is being acted on; failures of the connection meanwhile wait for finishReply().
    void setInReply(bool inReply)
    {
        m_inReply = inReply;
    }
    bool isInReply() const
    {
        return m_inReply;
    }
    /// The host is done with the reply: the task ends, then a failure seen meanwhile takes effect.
    void finishReply();

    // The events of the connection.
    /// The connection is established: the request goes.
    void connected();
    /// Writes the request of the task in progress, unless it was written.
    void sendRequest();
    /// Collects what arrived; a complete reply goes to the host.
    void readReply();
    /// The connection failed: 0 refused, 1 host not found, 2 read error, other codes any other failure.
    void connectionFailed(int code);
    /// The server closed the connection.
    void connectionClosed();
    /// The time-out of the task in progress ran out.
    void timedOut();
    /// The idle time-out ran out.
    void idleTimedOut();

    VelaReplyCollector collector;
    VelaSyncLedger ledger;
    /// Runs while a task waits for its connection or its reply.
    QTimer timeout;
    QTimer idle;
    int timeoutSeconds = DefaultTimeout;

    /// When the last synchronisation was confirmed; invalid before the first.
    QDateTime lastSuccess;
    /// Why the last request failed; empty after a success.
    QString lastError;

private:
    struct Task {
        int type;
        QString data;
        bool quiet;
    };

    bool isConnected() const;
    void watchDevice(QIODevice *device);

    VelaConnectionHost *m_host;
    VelaDoc *m_doc;
    std::shared_ptr<VelaCredential> m_credential;
    QString m_newDigest;
    QTcpSocket *m_socket = nullptr; // child; the default transport
    QPointer<QIODevice> m_input;
    QPointer<QIODevice> m_output;

    QList<Task> m_queue;
    int m_currentTask = 0;
    QString m_currentData;
    bool m_currentQuiet = false;
    /// The request of the task in progress has been written to the connection.
    bool m_requestWritten = false;
    /// A reply is being acted on; windows it opens run the event loop.
    bool m_inReply = false;
    /// The client itself is dropping the connection; its signals are not failures.
    bool m_dropping = false;
    /// The connection failed or closed while a reply was acted on: -1 none, -2 closed, else the error code.
    int m_pendingFailure = -1;
};

#endif

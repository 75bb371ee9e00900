// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELASERVERCONNECTION_H
#define VELASERVERCONNECTION_H

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QTcpSocket;
class VelaProtocol;
class VelaRequestHandler;

/**
 * One client connection: its socket, the protocol on it and its timers. An
 * idle connection is closed after the idle time-out, a request that does not
 * arrive completely within the request time-out closes it too. Deletes
 * itself when the socket is gone.
 */
class VelaServerConnection : public QObject
{
    Q_OBJECT
public:
    struct Settings {
        qint64 maxRequestSize = 16 * 1024 * 1024;
        int idleTimeoutMs = 300000;
        int requestTimeoutMs = 120000;
    };

    VelaServerConnection(VelaRequestHandler *handler, const Settings &settings, QObject *parent = nullptr);
    ~VelaServerConnection() override;

    bool start(qintptr descriptor);
    /// Closes at once (server shutdown).
    void abort();

Q_SIGNALS:
    void finished();

private:
    void slotReadyRead();
    void slotBytesWritten();
    void slotDisconnected();
    void slotIdleTimeout();
    void slotRequestTimeout();
    void updateTimers();

    VelaRequestHandler *m_handler;
    Settings m_settings;
    QTcpSocket *m_socket = nullptr;
    VelaProtocol *m_protocol = nullptr;
    QTimer m_idleTimer;
    QTimer m_requestTimer;
    QElapsedTimer m_age;
    QString m_peer;
    bool m_done = false;
};

#endif

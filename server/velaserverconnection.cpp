// SPDX-License-Identifier: GPL-2.0-or-later
#include "velaserverconnection.h"

#include <QHostAddress>
#include <QTcpSocket>

#include "velaprotocol.h"
#include "velaserverlog.h"

namespace
{
// Qt reads no more than this from the system before we have taken it.
const qint64 SocketReadBuffer = 256 * 1024;
}

// Only prepares the timers. There is no socket or protocol until start() has succeeded, and the
// slots rely on both.
VelaServerConnection::VelaServerConnection(VelaRequestHandler *handler, const Settings &settings, QObject *parent)
    : QObject(parent)
    , m_handler(handler)
    , m_settings(settings)
{
    m_idleTimer.setSingleShot(true);
    m_requestTimer.setSingleShot(true);
    connect(&m_idleTimer, &QTimer::timeout, this, &VelaServerConnection::slotIdleTimeout);
    connect(&m_requestTimer, &QTimer::timeout, this, &VelaServerConnection::slotRequestTimeout);
}

VelaServerConnection::~VelaServerConnection() = default;

// On failure the caller keeps the responsibility for the descriptor and for this object:
// finished() is not emitted and nothing deletes it.
bool VelaServerConnection::start(qintptr descriptor)
{
    m_socket = new QTcpSocket(this);
    if (!m_socket->setSocketDescriptor(descriptor)) {
        qCWarning(lcServer).noquote() << "cannot take over a connection:" << m_socket->errorString();
        return false;
    }
    m_socket->setReadBufferSize(SocketReadBuffer);
    // Kept as text because the socket forgets its peer once disconnected, and slotDisconnected()
    // still logs it.
    m_peer = QStringLiteral("%1:%2").arg(m_socket->peerAddress().toString()).arg(m_socket->peerPort());
    VelaProtocol::Limits limits;
    limits.maxRequestSize = m_settings.maxRequestSize;
    m_protocol = new VelaProtocol(m_socket, m_socket, m_handler, limits, this);
    m_protocol->setPeer(m_peer);
    connect(m_socket, &QTcpSocket::readyRead, this, &VelaServerConnection::slotReadyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &VelaServerConnection::slotBytesWritten);
    connect(m_socket, &QTcpSocket::disconnected, this, &VelaServerConnection::slotDisconnected);
    connect(m_protocol, &VelaProtocol::stateChanged, this, &VelaServerConnection::updateTimers);
    // disconnectFromHost() sends what is still buffered before it closes, unlike the abort() used
    // by the time-outs, which drops it.
    connect(m_protocol, &VelaProtocol::closeRequested, m_socket, &QTcpSocket::disconnectFromHost);
    m_age.start();
    qCInfo(lcServer).noquote() << "connection from" << m_peer;
    m_idleTimer.start(m_settings.idleTimeoutMs);
    // Bytes that came with the connection do not announce themselves again.
    if (m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &VelaServerConnection::slotReadyRead, Qt::QueuedConnection);
    return true;
}

// May be called before start(), when there is no socket yet.
void VelaServerConnection::abort()
{
    if (m_socket)
        m_socket->abort();
}

void VelaServerConnection::slotReadyRead()
{
    m_idleTimer.start(m_settings.idleTimeoutMs);
    m_protocol->processInput();
}

// Progress in sending counts as activity too, so a client that slowly takes a long reply is not
// idle.
void VelaServerConnection::slotBytesWritten()
{
    m_idleTimer.start(m_settings.idleTimeoutMs);
    // Requests held back while replies were waiting to be sent.
    if (m_socket->bytesToWrite() == 0 || m_socket->bytesAvailable() > 0)
        m_protocol->processInput();
}

// The running timer is not restarted when more of the request arrives. A client sending one byte
// every 10 seconds keeps renewing a 300 second idle time-out, but is still cut off after a request
// time-out of 120 seconds.
void VelaServerConnection::updateTimers()
{
    if (m_protocol->hasPartialRequest()) {
        if (!m_requestTimer.isActive())
            m_requestTimer.start(m_settings.requestTimeoutMs);
    } else {
        m_requestTimer.stop();
    }
}

void VelaServerConnection::slotIdleTimeout()
{
    qCInfo(lcServer).noquote() << "closing idle connection from" << m_peer;
    // The socket then emits disconnected(), so the cleanup happens in slotDisconnected(), as for
    // any other end.
    m_socket->abort();
}

void VelaServerConnection::slotRequestTimeout()
{
    qCWarning(lcServer).noquote() << "request from" << m_peer << "not complete after" << m_settings.requestTimeoutMs / 1000 << "s; closing the connection";
    m_socket->abort();
}

void VelaServerConnection::slotDisconnected()
{
    // The worker lowers its counts on finished(), so it must be emitted only once.
    if (m_done)
        return;
    m_done = true;
    m_idleTimer.stop();
    m_requestTimer.stop();
    qCInfo(lcServer).noquote() << "connection from" << m_peer << "closed after" << m_protocol->requestCount() << "requests," << m_age.elapsed() / 1000 << "s";
    Q_EMIT finished();
    // This runs inside a signal of the socket, which is our child; deleting at once would destroy
    // the socket while it is still emitting.
    deleteLater();
}

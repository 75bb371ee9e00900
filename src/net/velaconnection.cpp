// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/velaconnection.h"

#include <QLocalSocket>
#include <QTcpSocket>

#include <algorithm>

#include "document/veladoc.h"
#include "document/velaxml.h"
#include "model/velawire.h"

VelaConnection::VelaConnection(VelaConnectionHost *host, VelaDoc *doc, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_doc(doc)
    , m_credential(VelaCredential::shared(VelaCredential::Account(), QString()))
{
    setObjectName(QStringLiteral("netState"));
    timeout.setSingleShot(true);
    idle.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, this, &VelaConnection::timedOut);
    connect(&idle, &QTimer::timeout, this, &VelaConnection::idleTimedOut);

    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, &VelaConnection::connected);
    connect(m_socket, &QTcpSocket::readyRead, this, &VelaConnection::readReply);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            connectionFailed(0);
            break;
        case QAbstractSocket::HostNotFoundError:
            connectionFailed(1);
            break;
        case QAbstractSocket::RemoteHostClosedError:
            // An orderly close by the server; disconnected() follows.
            break;
        default:
            connectionFailed(2);
            break;
        }
    });
    connect(m_socket, &QTcpSocket::disconnected, this, &VelaConnection::connectionClosed);
    setDevices(m_socket, m_socket);
}

VelaConnection::~VelaConnection()
{
    // The host is going; nothing the devices say reaches it any more.
    for (QIODevice *device : {m_input.data(), m_output.data(), static_cast<QIODevice *>(m_socket)}) {
        if (device)
            device->disconnect(this);
    }
}

void VelaConnection::setDevices(QIODevice *input, QIODevice *output)
{
    for (QIODevice *device : {m_input.data(), m_output.data()}) {
        if (device && device != m_socket)
            device->disconnect(this);
    }
    m_input = input;
    m_output = output;
    if (input != m_socket)
        watchDevice(input);
}

void VelaConnection::watchDevice(QIODevice *device)
{
    connect(device, &QIODevice::readyRead, this, &VelaConnection::readReply);
    if (auto *local = qobject_cast<QLocalSocket *>(device)) {
        connect(local, &QLocalSocket::disconnected, this, &VelaConnection::connectionClosed);
        connect(local, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError error) {
            // The peer closing is disconnected(), not a failure.
            if (error != QLocalSocket::PeerClosedError)
                connectionFailed(2);
        });
    } else {
        connect(device, &QIODevice::aboutToClose, this, &VelaConnection::connectionClosed);
    }
}

void VelaConnection::signIn(const VelaCredential::Account &account, const QString &digest)
{
    m_credential = VelaCredential::shared(account, digest);
}

void VelaConnection::setDigest(const QString &digest)
{
    m_credential->setDigest(digest);
    m_host->keepDigest(digest);
}

void VelaConnection::newDigestAccepted()
{
    if (!m_newDigest.isEmpty())
        setDigest(m_newDigest);
    m_newDigest.clear();
}

bool VelaConnection::isConnected() const
{
    if (m_input == m_socket)
        return m_socket->state() == QAbstractSocket::ConnectedState;
    return m_input && m_output && m_input->isOpen() && m_output->isOpen();
}

void VelaConnection::request(int type, const QString &data, bool quiet)
{
    // One account list is enough: later callers wait for the one on its way.
    if (type == VelaWire::UserList && isAsked(VelaWire::UserList))
        return;
    if (!isIdle())
        m_queue.append({type, data, quiet});
    else
        startTask(type, data, quiet);
}

bool VelaConnection::isAsked(int type) const
{
    if (m_currentTask == type)
        return true;
    return std::any_of(m_queue.cbegin(), m_queue.cend(), [type](const Task &task) {
        return task.type == type;
    });
}

bool VelaConnection::isIdle() const
{
    return m_currentTask == 0 && m_queue.isEmpty();
}

void VelaConnection::startTask(int type, const QString &data, bool quiet)
{
    m_currentTask = type;
    m_currentData = data;
    m_currentQuiet = quiet;
    collector.clear();
    m_requestWritten = false;
    idle.stop();
    timeoutSeconds = qMax(1, m_host->requestTimeout());
    timeout.start(timeoutSeconds * 1000);

    if (isConnected()) {
        sendRequest();
        return;
    }
    if (m_input != m_socket) {
        // Devices given from outside are open or not; nothing connects them here.
        connectionFailed(0);
        return;
    }
    switch (m_socket->state()) {
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
        // connected() sends it; writing now as well would send it twice.
        return;
    default:
        break;
    }
    const VelaConnectionHost::Server server = m_host->server();
    m_socket->connectToHost(server.host, server.port);
    m_host->statusChanged(1);
}

void VelaConnection::endTask()
{
    timeout.stop();
    collector.clear();
    m_requestWritten = false;
    m_currentTask = 0;
    m_currentQuiet = false;
    if (!m_queue.isEmpty()) {
        const Task task = m_queue.takeFirst();
        startTask(task.type, task.data, task.quiet);
    } else if (isConnected()) {
        idle.start(IdleSeconds * 1000);
    }
}

void VelaConnection::connected()
{
    if (m_currentTask != 0 && !m_requestWritten)
        sendRequest();
    m_host->statusChanged(2);
}

void VelaConnection::sendRequest()
{
    if (m_currentTask == 0 || m_requestWritten)
        return;
    VelaRequest::Header header = m_host->requestHeader();
    header.user = m_credential->account().user;
    header.pass = m_credential->digest();
    VelaEntryList sent;
    bool more = false;
    QString data = m_currentData;
    if (m_currentTask == VelaWire::Sync) {
        sent = ledger.entriesToSend(m_doc, &more);
        data = VelaRequest::entriesData(sent);
    }
    if (!VelaRequest::write(m_output, m_currentTask, header, data)) {
        connectionFailed(2);
        return;
    }
    m_requestWritten = true;
    if (m_currentTask == VelaWire::Sync)
        ledger.recordSent(sent, more);
}

void VelaConnection::readReply()
{
    // One reply at a time: while one is acted on its windows run the event
    // loop, and the next bytes wait in the device.
    if (m_inReply || !m_input)
        return;
    if (m_currentTask == 0) {
        // Nobody asked; bytes without a request cannot be attributed.
        m_input->readAll();
        return;
    }
    const VelaReplyCollector::Status status = collector.read(m_input);
    if (status == VelaReplyCollector::Incomplete)
        return;
    timeout.stop();
    if (status == VelaReplyCollector::TooLarge) {
        qWarning("The server's reply exceeds %lld bytes; the request is abandoned.", collector.limit());
        failTask(VelaConnectionHost::TooLarge, true);
        return;
    }
    std::vector<VelaDoc::Part> parts;
    QString error;
    VelaXmlLimits limits;
    limits.maxBytes = collector.limit();
    if (!VelaDoc::readParts(collector.takeReply(), &parts, &error, limits)) {
        qDebug("XML error %s", qPrintable(error));
        failTask(VelaConnectionHost::Unreadable, true);
        return;
    }
    m_host->replyReceived(parts);
}

void VelaConnection::refuse(const QString &reason)
{
    ledger.requestRefused();
    m_newDigest.clear();
    lastError = reason;
    m_queue.clear();
    dropConnection();
}

void VelaConnection::finishReply()
{
    const int failure = m_pendingFailure;
    m_pendingFailure = -1;
    m_host->finishTask();
    if (failure == -2)
        connectionClosed();
    else if (failure >= 0)
        connectionFailed(failure);
}

void VelaConnection::failTask(VelaConnectionHost::Failure failure, bool evenQuiet)
{
    if (m_currentTask == VelaWire::Sync && m_requestWritten)
        ledger.requestFailed();
    if (m_currentTask != 0)
        lastError = m_host->failureText(failure, false);
    const QString box = m_host->failureText(failure, true);
    const bool show = !box.isEmpty() && m_currentTask != 0 && (evenQuiet || !m_currentQuiet);
    dropConnection();
    if (show)
        m_host->showFailure(box);
    m_host->finishTask();
}

void VelaConnection::dropConnection()
{
    // Closing may emit disconnected(); that is not the server closing.
    m_dropping = true;
    if (m_input == m_socket) {
        m_socket->abort();
    } else {
        // Devices given from outside are not connected again: a late reply must not pass for the next one's.
        for (QIODevice *device : {m_input.data(), m_output.data()}) {
            if (auto *local = qobject_cast<QLocalSocket *>(device))
                local->abort();
            else if (device)
                device->close();
        }
    }
    m_dropping = false;
    idle.stop();
    m_host->statusChanged(0);
}

void VelaConnection::connectionFailed(int code)
{
    if (m_dropping)
        return;
    if (m_inReply) {
        m_pendingFailure = code;
        return;
    }
    switch (code) {
    case 0:
        failTask(VelaConnectionHost::CannotConnect, false);
        break;
    case 1:
        failTask(VelaConnectionHost::HostNotFound, false);
        break;
    case 2:
        failTask(VelaConnectionHost::ReadError, false);
        break;
    default:
        failTask(VelaConnectionHost::OtherError, false);
        break;
    }
}

void VelaConnection::connectionClosed()
{
    if (m_dropping)
        return;
    if (m_inReply) {
        m_pendingFailure = -2;
        return;
    }
    if (m_currentTask == VelaWire::Sync && m_requestWritten)
        ledger.requestFailed();
    if (m_currentTask != 0)
        lastError = m_host->failureText(VelaConnectionHost::Closed, false);
    dropConnection();
    m_host->finishTask();
}

void VelaConnection::timedOut()
{
    if (m_inReply || m_currentTask == 0)
        return;
    // Ends like a read error; a quiet task ends without a word.
    qWarning("No reply from the server within %d seconds; the request is abandoned.", timeoutSeconds);
    failTask(VelaConnectionHost::TimedOut, false);
}

void VelaConnection::idleTimedOut()
{
    if (isIdle())
        dropConnection();
}

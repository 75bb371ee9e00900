// SPDX-License-Identifier: GPL-2.0-or-later
#include "velaprotocol.h"

#include <QAbstractSocket>
#include <QIODevice>

#include "model/velawire.h"
#include "velarequesthandler.h"
#include "velaserverlog.h"

namespace
{
const qint64 ReadChunk = 256 * 1024;

bool onlyWhitespace(const char *data, int size)
{
    for (int i = 0; i < size; ++i) {
        const char c = data[i];
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
            return false;
    }
    return true;
}
}

VelaProtocol::VelaProtocol(QIODevice *input, QIODevice *output, VelaRequestHandler *handler, const Limits &limits, QObject *parent)
    : QObject(parent)
    , m_input(input)
    , m_output(output)
    , m_handler(handler)
    , m_limits(limits)
{
}

VelaProtocol::~VelaProtocol()
{
    m_cancelled->store(true);
}

bool VelaProtocol::peerGone()
{
    if (m_output->isOpen())
        return false;
    m_cancelled->store(true);
    m_buffer.clear();
    m_scanned = 0;
    return true;
}

bool VelaProtocol::hasPartialRequest() const
{
    return !onlyWhitespace(m_buffer.constData(), m_buffer.size());
}

void VelaProtocol::processInput()
{
    // A reply written below may flush and call back in through bytesWritten.
    if (m_processing)
        return;
    m_processing = true;
    // A failed write closes a socket whose peer has gone: the requests it left are not worked on.
    while (!m_closing && !m_waiting && !peerGone()) {
        const int end = m_buffer.indexOf(VelaWire::Terminator, m_scanned);
        if (end >= 0) {
            if (m_output->bytesToWrite() > m_limits.maxPendingOutput)
                break;
            QByteArray request;
            if (end + 1 == m_buffer.size()) {
                // The buffer holds this request alone: handed on, not copied. Between
                // requests a connection holds no buffer.
                request.swap(m_buffer);
                request.truncate(end);
            } else {
                request = m_buffer.left(end);
                m_buffer.remove(0, end + 1);
            }
            m_scanned = 0;
            if (!onlyWhitespace(request.constData(), request.size()))
                answer(request);
            continue;
        }
        m_scanned = m_buffer.size();
        if (m_buffer.size() > m_limits.maxRequestSize) {
            qCWarning(lcServer).noquote() << "request from" << m_peer << "larger than" << m_limits.maxRequestSize << "bytes; closing the connection";
            m_output->write(VelaRequestHandler::tooLargeReply(m_limits.maxRequestSize));
            m_output->write(&VelaWire::Terminator, 1);
            m_closing = true;
            m_buffer.clear();
            m_scanned = 0;
            Q_EMIT closeRequested();
            break;
        }
        // Never more than one byte past the limit is held, however much is sent.
        const qint64 room = m_limits.maxRequestSize + 1 - m_buffer.size();
        // read(n) allocates n bytes whatever has arrived: ask only for what is there.
        const QByteArray chunk = m_input->read(qMin(room, qBound(qint64(1), m_input->bytesAvailable(), ReadChunk)));
        if (chunk.isEmpty())
            break;
        m_buffer += chunk;
    }
    if (m_closing && m_input->bytesAvailable() > 0)
        m_input->skip(m_input->bytesAvailable());
    m_processing = false;
    Q_EMIT stateChanged();
}

void VelaProtocol::answer(const QByteArray &request)
{
    ++m_requests;
    QByteArray reply;
    if (!m_handler->handle(
            request,
            m_peer,
            &reply,
            this,
            [this](const QByteArray &later) {
                deliver(later);
            },
            m_cancelled)) {
        m_waiting = true;
        return;
    }
    send(reply);
}

void VelaProtocol::deliver(const QByteArray &reply)
{
    m_waiting = false;
    send(reply);
    // Requests that arrived in the meantime.
    processInput();
}

void VelaProtocol::send(const QByteArray &reply)
{
    if (peerGone())
        return;
    m_output->write(reply);
    m_output->write(&VelaWire::Terminator, 1);
    // Out now rather than on the event loop's next turn, which would wait for
    // the socket to be writable first: the client is waiting for it.
    if (auto *socket = qobject_cast<QAbstractSocket *>(m_output))
        socket->flush();
}

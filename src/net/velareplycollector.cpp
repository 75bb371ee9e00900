// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/velareplycollector.h"

#include <QIODevice>

#include <cstring>

#include "model/velawire.h"
#include "net/velarequest.h"

namespace
{
// Gathers bytes in one growing buffer until the terminator is found, then hands out the reply
// before it. Both read and takeReply call append with no bytes just to run the search. The valid
// bytes are the first m_count, whatever the buffer's size; m_scanned is where the next search
// starts or, once complete, the terminator's position.
const qint64 ChunkSize = 64 * 1024;
}

VelaReplyCollector::VelaReplyCollector(qint64 limit)
    : m_limit(limit)
{
}

VelaReplyCollector::Status VelaReplyCollector::read(QIODevice *device)
{
    if (!device)
        return m_tooLarge ? TooLarge : (m_complete ? Complete : Incomplete);
    while (!m_complete && !m_tooLarge) {
        const qint64 available = device->bytesAvailable();
        if (available <= 0)
            break;
        // Never more than one byte past the limit: that byte is enough to refuse.
        const qint64 wanted = qMin(qMin(available, ChunkSize), m_limit + 1 - m_count);
        // Happens when more than the limit is already held, for example after setLimit has lowered
        // it.
        if (wanted <= 0) {
            m_tooLarge = true;
            break;
        }
        // Doubling keeps the number of reallocations low; the cap is the one byte past the limit.
        if (m_buffer.size() < m_count + wanted)
            m_buffer.resize(int(qMin<qint64>(qMax<qint64>(m_count + wanted, 2 * m_buffer.size()), m_limit + 1)));
        const qint64 got = device->read(m_buffer.data() + m_count, wanted);
        if (got <= 0)
            break;
        m_count += got;
        append(QByteArray());
    }
    return m_tooLarge ? TooLarge : (m_complete ? Complete : Incomplete);
}

VelaReplyCollector::Status VelaReplyCollector::append(const QByteArray &bytes)
{
    if (!bytes.isEmpty() && !m_tooLarge) {
        if (m_buffer.size() < m_count + bytes.size())
            m_buffer.resize(int(qMax<qint64>(m_count + bytes.size(), 2 * m_buffer.size())));
        memcpy(m_buffer.data() + m_count, bytes.constData(), size_t(bytes.size()));
        m_count += bytes.size();
    }
    if (!m_complete && !m_tooLarge) {
        // Only the bytes not looked at yet: the buffer holds room beyond them, and a
        // search through it at every read made a large reply cost its square.
        const char *from = m_buffer.constData() + m_scanned;
        const auto *end = static_cast<const char *>(memchr(from, VelaWire::Terminator, size_t(m_count - m_scanned)));
        if (end) {
            m_complete = true;
            m_scanned = end - m_buffer.constData();
        } else {
            m_scanned = m_count;
        }
        // The limit counts the reply, not its terminator.
        if (!m_complete && m_count > m_limit)
            m_tooLarge = true;
    }
    return m_tooLarge ? TooLarge : (m_complete ? Complete : Incomplete);
}

QByteArray VelaReplyCollector::takeReply()
{
    if (!m_complete)
        return QByteArray();
    // With "ab", the terminator and "cd" held, m_count is 5 and m_scanned 2: the reply is "ab" and
    // two bytes move to the front.
    const QByteArray reply(m_buffer.constData(), int(m_scanned));
    // Bytes after the terminator begin the next message.
    const qint64 rest = m_count - m_scanned - 1;
    if (rest > 0)
        memmove(m_buffer.data(), m_buffer.constData() + m_scanned + 1, size_t(rest));
    m_count = qMax<qint64>(rest, 0);
    m_scanned = 0;
    m_complete = false;
    // The remaining bytes may already hold a whole reply, so the collector can be complete again
    // on return.
    append(QByteArray());
    return reply;
}

void VelaReplyCollector::clear()
{
    m_count = 0;
    m_scanned = 0;
    m_complete = false;
    // Only this lifts the too-large state; until then append ignores new bytes.
    m_tooLarge = false;
}

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAREPLYCOLLECTOR_H
#define VELAREPLYCOLLECTOR_H

#include <QByteArray>

class QIODevice;

/**
 * Collects one reply of the server from a stream until its terminator byte
 * has arrived, refusing replies larger than a limit.
 */
class VelaReplyCollector
{
public:
    enum Status { Incomplete, Complete, TooLarge };

    static const qint64 DefaultLimit = 64 * 1024 * 1024;

    explicit VelaReplyCollector(qint64 limit = DefaultLimit);

    /// Reads what device has. Complete once the terminator is in; bytes after it stay unread.
    Status read(QIODevice *device);
    /// Adds bytes as if read; the same results as read().
    Status append(const QByteArray &bytes);

    /// The reply without its terminator; the collector is empty again.
    QByteArray takeReply();
    /// Forgets what was collected (the capacity stays).
    void clear();

    qint64 size() const
    {
        return m_count;
    }
    bool isEmpty() const
    {
        return m_count == 0;
    }
    qint64 limit() const
    {
        return m_limit;
    }
    void setLimit(qint64 limit)
    {
        m_limit = limit;
    }

private:
    QByteArray m_buffer;
    qint64 m_count = 0;
    /// Bytes already searched for the terminator.
    qint64 m_scanned = 0;
    qint64 m_limit;
    bool m_complete = false;
    bool m_tooLarge = false;
};

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAPREFETCH_H
#define VELAPREFETCH_H

#include <QByteArray>
#include <QString>

#include <memory>
#include <thread>
#include <vector>

#include "document/velafastreader.h"

/// A calendar file read and parsed ahead, as VelaDoc::adoptPrefetched() takes it.
struct VelaPrefetched {
    /// From this size on, reading keeps a table of the local date-times it builds (see VelaClock::LocalTimes).
    static constexpr qint64 LargeBytes = 2 * 1024 * 1024;
    QString path;
    qint64 size = 0;
    std::vector<VelaFastReader::Part> parts;
    /// Whether the recurrences of the entries that have a local id are expanded already.
    bool expanded = false;
};

/**
 * Reads and parses the start calendar on a thread of its own while the
 * window is being built. Only the one-pass reader runs there: anything it
 * cannot read, and any file that changed since, is left to the ordinary
 * open, which then reports what it always reports.
 */
class VelaPrefetch
{
public:
    /// Starts reading localPath at once; with expand, the recurrences are expanded there too.
    explicit VelaPrefetch(const QString &localPath, bool expand = true);
    /// The same for a file name as the system has it, which needs no codec: for use before the QApplication.
    explicit VelaPrefetch(const QByteArray &encodedPath, bool expand = true);
    /// Waits for the thread; whatever was not taken is freed.
    ~VelaPrefetch();
    VelaPrefetch(const VelaPrefetch &) = delete;
    VelaPrefetch &operator=(const VelaPrefetch &) = delete;

    QByteArray encodedPath() const
    {
        return m_name;
    }

    /**
     * Waits for the thread and hands over what it read, once: null when
     * localPath is another file (or the same file by another name), the read or parse failed, or the file is
     * no longer the one that was read (size, modification or change time,
     * device, inode).
     */
    std::unique_ptr<VelaPrefetched> take(const QString &localPath);

    /// The read-ahead the start window may take, or null; not owned.
    static VelaPrefetch *pending();
    static void setPending(VelaPrefetch *prefetch);

    /// What identifies the contents of a file without reading it.
    struct Stamp {
        bool valid = false;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 mtimeNs = 0;
        qint64 ctimeNs = 0;
        bool operator==(const Stamp &other) const;
    };
    static Stamp stampOf(const QString &localPath);

private:
    void run(bool expand);

    const QByteArray m_name;
    std::unique_ptr<VelaPrefetched> m_result;
    Stamp m_stamp;
    std::thread m_thread;
    bool m_taken = false;
};

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#include "document/velaprefetch.h"

#include <QFile>

#include "document/velaparallel.h"
#include "model/velaclock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>

namespace
{
VelaPrefetch *s_pending = nullptr;

VelaPrefetch::Stamp stampOfStat(const struct stat &st)
{
    VelaPrefetch::Stamp stamp;
    stamp.valid = true;
    stamp.device = quint64(st.st_dev);
    stamp.inode = quint64(st.st_ino);
    stamp.size = qint64(st.st_size);
    stamp.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.ctimeNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return stamp;
}

// Below this many bytes a piece of a file is not worth a thread.
constexpr qint64 ReadPieceBytes = 4 * 1024 * 1024;

// The whole regular file, or false; only system calls and plain values, as on a worker thread.
// A large one in pieces at once: copying it from the system's cache, and
// touching the pages it goes to, take several cores.
bool readWhole(int fd, qint64 maxBytes, QByteArray *bytes, VelaPrefetch::Stamp *stamp)
{
    struct stat before;
    if (::fstat(fd, &before) != 0 || !S_ISREG(before.st_mode) || before.st_size > maxBytes)
        return false;
    const qint64 size = before.st_size;
    bytes->resize(int(size));
    char *const data = bytes->data();
    const int pieces = int(std::clamp<qint64>(size / ReadPieceBytes, 1, VelaParallel::cores()));
    std::atomic<bool> complete{true};
    VelaParallel::run(pieces, [&](int i) {
        qint64 done = size * i / pieces;
        const qint64 end = size * (i + 1) / pieces;
        while (done < end) {
            const ssize_t n = ::pread(fd, data + done, size_t(end - done), off_t(done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                complete = false;
                return;
            }
            done += n;
        }
    });
    if (!complete)
        return false;
    // A file that grew or was written to meanwhile is not the one that was read.
    char extra;
    if (::pread(fd, &extra, 1, off_t(size)) != 0)
        return false;
    struct stat after;
    if (::fstat(fd, &after) != 0)
        return false;
    *stamp = stampOfStat(before);
    return *stamp == stampOfStat(after);
}
}

bool VelaPrefetch::Stamp::operator==(const Stamp &other) const
{
    return valid && other.valid && device == other.device && inode == other.inode && size == other.size && mtimeNs == other.mtimeNs && ctimeNs == other.ctimeNs;
}

VelaPrefetch::Stamp VelaPrefetch::stampOf(const QString &localPath)
{
    struct stat st;
    if (::stat(QFile::encodeName(localPath).constData(), &st) != 0)
        return Stamp();
    return stampOfStat(st);
}

VelaPrefetch::VelaPrefetch(const QString &localPath, bool expand)
    : VelaPrefetch(QFile::encodeName(localPath), expand)
{
}

VelaPrefetch::VelaPrefetch(const QByteArray &encodedPath, bool expand)
    : m_name(encodedPath)
{
    m_thread = std::thread([this, expand]() {
        run(expand);
    });
}

VelaPrefetch::~VelaPrefetch()
{
    if (s_pending == this)
        s_pending = nullptr;
    if (m_thread.joinable())
        m_thread.join();
}

void VelaPrefetch::run(bool expand)
{
    // Not blocking: a pipe or device named by mistake must not hold the thread (only regular files are read).
    const int fd = ::open(m_name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    const VelaXmlLimits limits = VelaXmlLimits::calendarFile();
    QByteArray bytes;
    Stamp stamp;
    const bool read = readWhole(fd, limits.maxBytes, &bytes, &stamp);
    ::close(fd);
    if (!read)
        return;
    auto result = std::make_unique<VelaPrefetched>();
    result->size = bytes.size();
    // As VelaDoc::openLocalCopy() does for a large calendar; this thread's own table.
    std::optional<VelaClock::LocalTimes> localTimes;
    if (bytes.size() > VelaPrefetched::LargeBytes)
        localTimes.emplace();
    if (!VelaFastReader::read(bytes, &result->parts, limits))
        return;
    bytes = QByteArray();
    if (expand) {
        // An entry without a local id gets one when it is added, and only then its instances.
        for (VelaFastReader::Part &part : result->parts) {
            if (part.entry && part.entry->localid != 0)
                part.entry->updRecurrence();
        }
        result->expanded = true;
    }
    m_stamp = stamp;
    m_result = std::move(result);
}

std::unique_ptr<VelaPrefetched> VelaPrefetch::take(const QString &localPath)
{
    if (m_thread.joinable())
        m_thread.join();
    if (m_taken || !m_result || localPath.isEmpty() || QFile::encodeName(localPath) != m_name)
        return nullptr;
    m_taken = true;
    std::unique_ptr<VelaPrefetched> result = std::move(m_result);
    if (!(stampOf(localPath) == m_stamp))
        return nullptr;
    result->path = localPath;
    return result;
}

VelaPrefetch *VelaPrefetch::pending()
{
    return s_pending;
}

void VelaPrefetch::setPending(VelaPrefetch *prefetch)
{
    s_pending = prefetch;
}

// SPDX-License-Identifier: GPL-2.0-or-later
#include "testsupport/residentmemory.h"

#include <QByteArrayList>
#include <QFile>

#include <unistd.h>

// Multiplies the second field of /proc/self/statm, the resident pages, by the page size: 1200
// pages of 4096 bytes give 4915200.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QByteArrayList fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

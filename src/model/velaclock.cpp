// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/velaclock.h"

#include <ctime>

namespace
{
QDateTime &pinnedNow()
{
    static QDateTime pinned;
    return pinned;
}
}

QDate VelaClock::today()
{
    return now().date();
}

QDateTime VelaClock::now()
{
    const QDateTime &pinned = pinnedNow();
    return pinned.isValid() ? pinned : QDateTime::currentDateTime();
}

void VelaClock::setNowForTesting(const QDateTime &now)
{
    pinnedNow() = now;
}

void VelaClock::keepTimeZone()
{
    // Without TZ, glibc looks at /etc/localtime again in every mktime(), which
    // Qt calls for each local QDateTime it builds: a stat() per date-time. With
    // the same zone named explicitly it keeps what it has read.
    if (!qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", ":/etc/localtime");
        tzset();
    }
}

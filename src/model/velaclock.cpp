// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/velaclock.h"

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

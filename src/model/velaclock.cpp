// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/velaclock.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include <unistd.h>

namespace
{
QDateTime &pinnedNow()
{
    static QDateTime pinned;
    return pinned;
}

// The server reads entries in several threads; each has its own.
thread_local VelaClock::LocalTimes *t_localTimes = nullptr;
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
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
    // It still looks TZ up in the environment each time, from the start of the
    // list, and setenv() puts it at the end: first, it is found at once.
    for (char **variable = environ; *variable; ++variable) {
        if (std::strncmp(*variable, "TZ=", 3) == 0) {
            std::rotate(environ, variable, variable + 1);
            break;
        }
    }
    tzset();
}

QDateTime VelaClock::localDateTime(const QDate &date, const QTime &time)
{
    LocalTimes *times = t_localTimes;
    QDateTime dt = times ? times->dateTime(date, time) : QDateTime(date, time);
    if (Q_UNLIKELY(!dt.isValid()) && date.isValid() && time.isValid()) {
        // In the gap of a change to summer time: the offset of the day before (at noon, far from any change).
        const QDateTime before(date.addDays(-1), QTime(12, 0));
        if (before.isValid())
            dt = QDateTime(date, time, Qt::UTC).addSecs(-before.offsetFromUtc()).toLocalTime();
    }
    return dt;
}

namespace
{
// The first slot to look at: the top bits of a multiplicative hash.
size_t firstSlot(qint64 key, int bits)
{
    return size_t((quint64(key) * 0x9E3779B97F4A7C15ULL) >> (64 - bits));
}

// At most 16,384 runs (8 MiB); beyond them date-times are built each time.
constexpr size_t MaxRuns = 16384;

constexpr qint64 SecsPerDay = 86400;
// The Julian day of 1970-01-01.
constexpr qint64 UnixEpochDay = 2440588;
// Qt converts local times with mktime() from 1970-01-02 to 2037; outside
// those years it takes other ways, which are left to it (1970-01-03 and
// 2037-12-30, as julian days).
constexpr qint64 MkTimeFirstDay = UnixEpochDay + 2;
constexpr qint64 MkTimeLastDay = 2465423;
}

VelaClock::LocalTimes::LocalTimes()
    : m_outer(t_localTimes)
{
    grow();
    t_localTimes = this;
}

VelaClock::LocalTimes::~LocalTimes()
{
    t_localTimes = m_outer;
}

QDateTime VelaClock::LocalTimes::dateTime(const QDate &date, const QTime &time)
{
    const qint64 day = date.toJulianDay();
    if (!date.isValid() || !time.isValid() || day < MkTimeFirstDay || day > MkTimeLastDay)
        return buildAnew(date, time);

    Run *run = this->run(qint64(time.msecsSinceStartOfDay()) << 20 | (day >> 6));
    const quint64 bit = quint64(1) << (day & 63);
    if (run && (run->built & bit)) {
        m_last = run->days[day & 63];
        m_lastFromTable = true;
        return m_last;
    }
    if (!isPlainDay(day))
        return buildAnew(date, time);
    // A wall-clock time of a plain day has one answer, however mktime() guesses.
    m_last = QDateTime(date, time);
    m_lastFromTable = false;
    if (run) {
        run->days[day & 63] = m_last;
        run->built |= bit;
    }
    return m_last;
}

VelaClock::LocalTimes::Run *VelaClock::LocalTimes::run(qint64 key)
{
    size_t i = find(key);
    if (m_slots[i].key == key)
        return m_slots[i].run;
    if (m_runs.size() >= MaxRuns)
        return nullptr;
    // Half full at most, so that runs of taken slots stay short.
    if (2 * (m_runs.size() + 1) > m_slots.size()) {
        grow();
        i = find(key);
    }
    m_runs.emplace_back(new Run);
    m_runs.back()->key = key;
    m_slots[i] = Slot{key, m_runs.back().get()};
    return m_slots[i].run;
}

size_t VelaClock::LocalTimes::find(qint64 key) const
{
    const size_t mask = m_slots.size() - 1;
    size_t i = firstSlot(key, m_bits);
    while (m_slots[i].key >= 0 && m_slots[i].key != key)
        i = (i + 1) & mask;
    return i;
}

void VelaClock::LocalTimes::grow()
{
    m_bits = m_bits == 0 ? 10 : m_bits + 1;
    m_slots.assign(size_t(1) << m_bits, Slot());
    for (const std::unique_ptr<Run> &r : m_runs)
        m_slots[find(r->key)] = Slot{r->key, r.get()};
}

QDateTime VelaClock::LocalTimes::buildAnew(const QDate &date, const QTime &time)
{
    // A wall-clock time that exists twice is resolved by mktime() to the
    // offset of the time it converted last: without the table, the date-time
    // asked for before. Converting that one again makes the same choice.
    if (m_lastFromTable)
        m_last.toMSecsSinceEpoch();
    m_last = QDateTime(date, time);
    m_lastFromTable = false;
    return m_last;
}

bool VelaClock::LocalTimes::isPlainDay(qint64 julianDay)
{
    PlainDays &days = m_plainDays[julianDay >> 6];
    const quint64 bit = quint64(1) << (julianDay & 63);
    if (!(days.known & bit)) {
        days.known |= bit;
        if (VelaClock::isPlainDay(julianDay))
            days.plain |= bit;
    }
    return days.plain & bit;
}

bool VelaClock::isPlainDay(qint64 julianDay)
{
    if (julianDay < MkTimeFirstDay || julianDay > MkTimeLastDay)
        return false;
    // From before the day's first wall-clock time (UTC+14) to after its last
    // (UTC-12), with two hours to spare; no zone changes its offset twice
    // within two days.
    const qint64 midnight = (julianDay - UnixEpochDay) * SecsPerDay;
    const time_t from = time_t(midnight - 16 * 3600);
    const time_t to = time_t(midnight + SecsPerDay + 14 * 3600);
    tm a;
    tm b;
    return localtime_r(&from, &a) && localtime_r(&to, &b) && a.tm_gmtoff == b.tm_gmtoff && a.tm_isdst == b.tm_isdst;
}

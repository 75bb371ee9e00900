// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELACLOCK_H
#define VELACLOCK_H

#include <QDateTime>
#include <QHash>

#include <memory>
#include <vector>

/**
 * The current date and time as the model sees them. Tests pin them to a fixed
 * moment so that results that depend on "today" are reproducible.
 */
class VelaClock
{
public:
    static QDate today();
    static QDateTime now();
    /// Pins now() and today(); an invalid date-time goes back to the system clock.
    static void setNowForTesting(const QDateTime &now);
    /// Lets the C library keep the system time zone it has read. Programs call
    /// it first thing in main(), before any thread starts.
    static void keepTimeZone();

    /**
     * QDateTime(date, time) in local time. Building one costs the C library's
     * mktime(), the larger part of opening a calendar; while a LocalTimes
     * lives on the calling thread, each date and time is built once and
     * copied after that.
     *
     * A wall-clock time that does not exist here, skipped by the change to
     * summer time, is read with the offset in force before the change, as
     * mktime() and iCalendar do (02:30 becomes 03:30): QDateTime makes it
     * invalid, and an entry without a valid start is dropped by the readers,
     * so such an entry written in another zone (or a recurrence instance on
     * the day of the change) would be lost.
     */
    static QDateTime localDateTime(const QDate &date, const QTime &time);
    /**
     * Whether every wall-clock time of the day (a julian day) exists once
     * here, so that localDateTime() gives that day and time unchanged: the
     * same offset from UTC and daylight-saving state from before its first
     * moment anywhere to after its last. False outside the years 1970 to
     * 2037, where Qt does not use the C library's conversions.
     */
    static bool isPlainDay(qint64 julianDay);

    /**
     * Remembers the local date-times localDateTime() builds on this thread
     * while it lives, giving the same answers as building each anew. For bulk
     * work such as reading a calendar, during which the time zone cannot
     * change; the innermost one alive is the one used.
     */
    class LocalTimes
    {
    public:
        LocalTimes();
        ~LocalTimes();
        LocalTimes(const LocalTimes &) = delete;
        LocalTimes &operator=(const LocalTimes &) = delete;

    private:
        friend class VelaClock;
        QDateTime dateTime(const QDate &date, const QTime &time);
        QDateTime buildAnew(const QDate &date, const QTime &time);
        bool isPlainDay(qint64 julianDay);
        struct Run;
        /// The run for key, made when missing; null when no more may be made.
        Run *run(qint64 key);
        /// The slot holding key, or the free one where it belongs.
        size_t find(qint64 key) const;
        void grow();

        // The date-times built on plain days, in runs of 64 days at one time
        // of day: a recurrence's next instances are found close by.
        struct Run {
            qint64 key;
            quint64 built = 0; // a bit a day
            QDateTime days[64];
        };
        // An open-addressing table of the runs by key (time of day and day / 64; -1 for none).
        struct Slot {
            qint64 key = -1;
            Run *run = nullptr;
        };
        std::vector<Slot> m_slots;
        int m_bits = 0;
        std::vector<std::unique_ptr<Run>> m_runs;
        // By day / 64: the days looked at, and which of them are plain.
        struct PlainDays {
            quint64 known = 0;
            quint64 plain = 0;
        };
        QHash<qint64, PlainDays> m_plainDays;
        // The date-time handed out last, and whether it came from the table.
        QDateTime m_last;
        bool m_lastFromTable = false;
        LocalTimes *m_outer;
    };
};

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELACLOCK_H
#define VELACLOCK_H

#include <QDateTime>
#include <QHash>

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
     */
    static QDateTime localDateTime(const QDate &date, const QTime &time);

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
        /// The slot holding key, or the free one where it belongs.
        size_t find(qint64 key) const;
        bool grow();

        // An open-addressing table of the date-times built on plain days, by
        // key: milliseconds of the wall-clock time from an epoch, -1 for none.
        struct Slot {
            qint64 key = -1;
            QDateTime value;
        };
        std::vector<Slot> m_slots;
        int m_bits = 0;
        size_t m_used = 0;
        QHash<qint64, bool> m_plainDays;
        // The date-time handed out last, and whether it came from the table.
        QDateTime m_last;
        bool m_lastFromTable = false;
        LocalTimes *m_outer;
    };
};

#endif

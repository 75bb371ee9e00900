// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAFORMAT_H
#define VELAFORMAT_H

#include <QDateTime>
#include <QList>
#include <QString>

/**
 * The shared formatting of hours, times, dates and weekday lists, in the
 * default locale (QLocale()), so that every view shows them the same way.
 */
class VelaFormat
{
public:
    /// Label of an hour (0 to 23) for rulers: "9:00" on a 24-hour clock, "9 AM" on a 12-hour one.
    static QString getHour(int hour);
    /// The time in the locale's short time format (no seconds).
    static QString getTime(const QTime &time);
    /// The date in the locale's short date format.
    static QString getDay(const QDate &date);
    /// Full name of the date's weekday.
    static QString getWeekDay(const QDate &date);
    /// Full name of a weekday, 1 (Monday) to 7 (Sunday); empty for other values.
    static QString getWeekDay(int day);
    /// Name of the date's month, short or full.
    static QString getMonth(const QDate &date, bool shortName);
    /// The date-time with the short date and the time without seconds.
    static QString getDateTime(const QDateTime &dateTime);
    /// Week number; ISO weeks with a Monday week start, see the comment in the source for the other days.
    static int weekOfYear(const QDate &date);

    /// True when the locale's time format shows AM/PM.
    static bool uses12HourClock();
    /// True when the locale's week starts on Sunday.
    static bool weekStartsOnSunday();
    /**
     * Weekdays (1 Monday to 7 Sunday) in week display order: values outside
     * 1 to 7 and repeats dropped, Sunday first when the week starts on Sunday,
     * else last.
     */
    static QList<int> weekdaysInDisplayOrder(const QList<int> &days);
};

#endif

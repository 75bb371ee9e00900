// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/velaformat.h"

#include <QLocale>

#include <algorithm>

namespace
{
// True when a date/time format holds the pattern letter outside quoted literal text.
bool hasPatternLetter(const QString &format, QChar letter)
{
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && c.toLower() == letter)
            return true;
    }
    return false;
}

// Removes the seconds field and the separator before it from a time format
// outside quoted text. Short formats of most locales have no seconds, but some
// (the C locale among them) do, and rulers and boxes never show seconds.
QString withoutSeconds(const QString &format)
{
    QString result;
    bool quoted = false;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
        } else if (!quoted && c == QLatin1Char('s')) {
            while (i + 1 < format.size() && format.at(i + 1) == QLatin1Char('s'))
                ++i;
            // The separator before the seconds goes with them ("HH:mm:ss" -> "HH:mm").
            if (!result.isEmpty() && !result.back().isLetter() && result.back() != QLatin1Char('\''))
                result.chop(1);
            continue;
        }
        result.append(c);
    }
    return result;
}

QString shortTimeFormat()
{
    return withoutSeconds(QLocale().timeFormat(QLocale::ShortFormat));
}
}

QString VelaFormat::getHour(int hour)
{
    QString s = getTime(QTime(hour, 0));
    if (uses12HourClock()) {
        const int colon = s.indexOf(QLatin1Char(':'));
        const int space = s.indexOf(QLatin1Char(' '));
        if (colon > 0 && space > 0)
            s = s.left(colon) + s.mid(s.lastIndexOf(QLatin1Char(' ')));
    }
    if (s.length() > 2 && s.at(0) == QLatin1Char('0') && s.at(1) != QLatin1Char(':'))
        s.remove(0, 1);
    return s;
}

QString VelaFormat::getTime(const QTime &time)
{
    return QLocale().toString(time, shortTimeFormat());
}

QString VelaFormat::getDay(const QDate &date)
{
    return QLocale().toString(date, QLocale::ShortFormat);
}

QString VelaFormat::getWeekDay(const QDate &date)
{
    return getWeekDay(date.dayOfWeek());
}

QString VelaFormat::getWeekDay(int day)
{
    if (day < 1 || day > 7)
        return QString();
    return QLocale().dayName(day, QLocale::LongFormat);
}

QString VelaFormat::getMonth(const QDate &date, bool shortName)
{
    if (!date.isValid())
        return QString();
    return QLocale().monthName(date.month(), shortName ? QLocale::ShortFormat : QLocale::LongFormat);
}

QString VelaFormat::getDateTime(const QDateTime &dateTime)
{
    return QLocale().toString(dateTime, withoutSeconds(QLocale().dateTimeFormat(QLocale::ShortFormat)));
}

// Counts weeks from the Monday on or before 4 January, so with a Monday week
// start the days from the first Monday on get ISO numbers; the days before it
// get 1, a Sunday among them 0. With another week start a Sunday belongs to
// the week that follows it.
int VelaFormat::weekOfYear(const QDate &date)
{
    if (!date.isValid())
        return 0;
    const int doy = date.dayOfYear();
    const int dow = date.dayOfWeek();
    const int j = QDate(date.year(), 1, 1).dayOfWeek();
    const int offset = j > 4 ? j - 8 : j - 1;
    const int w = (offset + doy) / 7;
    int week = w + 1;
    if (dow == 7 && QLocale().firstDayOfWeek() == Qt::Monday)
        week = w;
    if (week == 53 && QDate(date.year(), 12, 31).dayOfWeek() < 4)
        week = 1;
    return week;
}

bool VelaFormat::uses12HourClock()
{
    return hasPatternLetter(QLocale().timeFormat(QLocale::ShortFormat), QLatin1Char('a'));
}

bool VelaFormat::weekStartsOnSunday()
{
    return QLocale().firstDayOfWeek() == Qt::Sunday;
}

QList<int> VelaFormat::weekdaysInDisplayOrder(const QList<int> &days)
{
    QList<int> result;
    for (int d : days) {
        if (d >= 1 && d <= 7 && !result.contains(d))
            result.append(d);
    }
    std::sort(result.begin(), result.end());
    if (weekStartsOnSunday() && result.contains(7)) {
        result.removeAll(7);
        result.prepend(7);
    }
    return result;
}

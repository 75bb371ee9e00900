// SPDX-License-Identifier: GPL-2.0-or-later
// Recurrence of VelaEntry: expanding the rule into instances, and the sentence
// that describes the rule.
#include "model/velaentry.h"

#include <QCoreApplication>

#include <algorithm>

#include "model/velaclock.h"
#include "model/velaformat.h"

namespace
{
constexpr int MaxInstances = 999999;
constexpr int HorizonDays = 750;

QDate nextMonthlyOnDay(const QDate &cur, int every, int day)
{
    // addMonths already clamps to the month's last day; go back to the wanted day where the month has it.
    QDate next = cur.addMonths(every);
    if (next.isValid() && next.day() != day && day >= 1 && day <= next.daysInMonth())
        next.setDate(next.year(), next.month(), day);
    return next;
}

QDate nextMonthlyOnWeekday(const QDate &cur, int every, int weekday, int number)
{
    const QDate target = cur.addMonths(every);
    if (!target.isValid())
        return QDate();
    const int month = target.month();
    QDate date(target.year(), month, 1);
    const int w = date.dayOfWeek();
    date = date.addDays(w <= weekday ? weekday - w : weekday + 7 - w);
    for (int k = 1; (k < number || number < 0) && date.month() == month; ++k)
        date = date.addDays(7);
    if (date.month() != month)
        date = date.addDays(-7);
    return date;
}

// QDateTime::setDate(); a local time through VelaClock, which while a
// calendar is read has mostly built the same one for another entry already.
void moveToDay(QDateTime &dt, const QDate &day)
{
    if (dt.timeSpec() == Qt::LocalTime && dt.time().isValid())
        dt = VelaClock::localDateTime(day, dt.time());
    else
        dt.setDate(day);
}

// Weekly rules step through the listed weekdays in calendar order, whatever the display order they were stored in.
QList<int> weekdaysMondayFirst(const QList<int> &days)
{
    QList<int> result;
    for (int d : days) {
        if (d >= 1 && d <= 7 && !result.contains(d))
            result.append(d);
    }
    std::sort(result.begin(), result.end());
    return result;
}
}

void VelaEntry::updRecurrence()
{
    touchDates();
    deleteInstances();
    if (recurringtype <= 0 || isInstance())
        return;

    const QDate first = start.date();
    // A rule that cannot advance, or has no weekday or day to use, yields the entry alone.
    if (occurevery < 1 || !first.isValid())
        return;
    QList<int> weekdays;
    int pos = 0;
    switch (recurringtype) {
    case 1:
    case 4:
        break;
    case 2: {
        weekdays = weekdaysMondayFirst(occurdays);
        if (weekdays.isEmpty())
            return;
        const auto after = std::find_if(weekdays.cbegin(), weekdays.cend(), [&first](int d) {
            return d > first.dayOfWeek();
        });
        pos = after == weekdays.cend() ? 0 : int(after - weekdays.cbegin());
        break;
    }
    case 3:
        if (occurdays.isEmpty())
            return;
        if (occurdaynumber != 0 && (occurdays.first() < 1 || occurdays.first() > 7))
            return;
        break;
    default:
        return;
    }

    int maxInstances = MaxInstances;
    QDate horizon = VelaClock::today().addDays(HorizonDays);
    if (occurendcount > 0)
        maxInstances = occurendcount - 1;
    if (occurenddate.isValid())
        horizon = occurenddate;
    const qint64 span = end.date().isValid() ? first.daysTo(end.date()) : 0;

    QDate cur = first;
    int count = 0;
    while (count < maxInstances && cur < horizon) {
        QDate next;
        switch (recurringtype) {
        case 1:
            next = cur.addDays(occurevery);
            break;
        case 2: {
            const int d = weekdays.at(pos);
            const int w = cur.dayOfWeek();
            next = w < d ? cur.addDays(d - w) : cur.addDays(7 * qint64(occurevery) - w + d);
            pos = (pos + 1) % weekdays.size();
            break;
        }
        case 3:
            next = occurdaynumber == 0 ? nextMonthlyOnDay(cur, occurevery, occurdays.first())
                                       : nextMonthlyOnWeekday(cur, occurevery, occurdays.first(), occurdaynumber);
            break;
        case 4:
            next = cur.addYears(occurevery);
            break;
        }
        // Past the supported date range the step no longer advances.
        if (!next.isValid() || next <= cur)
            break;
        cur = next;
        if (next < horizon) {
            ++count;
            auto *instance = new VelaEntry(this, false);
            instance->instances.clear();
            instance->localid = quint32(count);
            instance->parentId = localid;
            instance->dirty = 0;
            // An instance changed later through its setters gets a revision of its own.
            instance->m_datesRevision = m_datesRevision;
            moveToDay(instance->start, next);
            if (end.date().isValid())
                moveToDay(instance->end, next.addDays(span));
            instances.append(instance);
        }
    }
}

QString VelaEntry::getRecurrenceText() const
{
    if (recurringtype < 1)
        return QString();

    QString text;
    const QString every = QString::number(occurevery);
    switch (recurringtype) {
    case 1:
        text = QCoreApplication::translate("VelaEntry", "Event will reoccur every %1 day(s).").arg(every);
        break;
    case 2: {
        QStringList names;
        for (int d : occurdays)
            names.append(VelaFormat::getWeekDay(d));
        text = QCoreApplication::translate("VelaEntry", "Event will reoccur every %1 week(s) on following day(s) %2.").arg(every, names.join(QLatin1Char(',')));
        break;
    }
    case 3:
        if (occurdays.isEmpty())
            break;
        if (occurdaynumber == 0) {
            text = QCoreApplication::translate("VelaEntry", "Event will reoccur every %1 month(s) on %2 day of the month.")
                       .arg(every, QString::number(occurdays.first()));
        } else {
            QString which;
            switch (occurdaynumber) {
            case 1:
                which = QCoreApplication::translate("VelaEntry", "first");
                break;
            case 2:
                which = QCoreApplication::translate("VelaEntry", "second");
                break;
            case 3:
                which = QCoreApplication::translate("VelaEntry", "third");
                break;
            case 4:
                which = QCoreApplication::translate("VelaEntry", "fourth");
                break;
            default:
                which = QCoreApplication::translate("VelaEntry", "last");
                break;
            }
            text = QCoreApplication::translate("VelaEntry", "Event will reoccur every %1 month(s) on %2 %3.")
                       .arg(every, which, VelaFormat::getWeekDay(occurdays.first()));
        }
        break;
    case 4:
        text = QCoreApplication::translate("VelaEntry", "Event will reoccur every %1 year(s) on %2 %3.")
                   .arg(every, QString::number(start.date().day()), VelaFormat::getMonth(start.date(), false));
        break;
    default:
        break;
    }
    if (occurendcount > 0)
        text += QLatin1Char(' ') + QCoreApplication::translate("VelaEntry", "Recurrence will end after %1 occurrences.").arg(occurendcount);
    if (occurenddate.isValid())
        text += QLatin1Char(' ') + QCoreApplication::translate("VelaEntry", "Recurrence will end on %1.").arg(VelaFormat::getDay(occurenddate));
    return text;
}

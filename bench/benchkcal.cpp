// SPDX-License-Identifier: GPL-2.0-or-later
#include "benchkcal.h"

#include <QTimeZone>

#include <KCalendarCore/Event>
#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/OccurrenceIterator>
#include <KCalendarCore/Recurrence>
#include <KCalendarCore/RecurrenceRule>

namespace BenchCalendars
{
// Runs the benchmark's work through KCalendarCore: load() fills one MemoryCalendar, set to the
// system time zone, and the other methods read it. listGrid() counts occurrences for each day of
// the month grid, expand() those of recurring events over the whole span. Rules keep what they
// have expanded, so forgetExpansions() has to run before each expand() that is to be timed cold.
KCalCalendar::KCalCalendar(const Span &span)
    : m_span(span)
    , m_calendar(new KCalendarCore::MemoryCalendar(QTimeZone::systemTimeZone()))
{
}

bool KCalCalendar::load(const QString &path)
{
    KCalendarCore::ICalFormat format;
    return format.load(m_calendar, path);
}

bool KCalCalendar::save(const QString &path)
{
    KCalendarCore::ICalFormat format;
    return format.save(m_calendar, path);
}

QVector<int> KCalCalendar::listGrid() const
{
    // The peer's own range query: every occurrence touching the 42 days, each counted on the days it covers.
    QVector<int> counts(42);
    const QDate last = m_span.gridStart.addDays(41);
    KCalendarCore::OccurrenceIterator it(*m_calendar, QDateTime(m_span.gridStart, QTime(0, 0)), QDateTime(last, QTime(23, 59, 59)));
    while (it.hasNext()) {
        it.next();
        const QDateTime start = it.occurrenceStartDate();
        const QDateTime end = it.occurrenceEndDate();
        // An all-day event ends on its last day; a timed one just before its end.
        QDate to = end.date();
        // Midnight already belongs to the next day, so an event from 22:00 to 00:00 counts on its
        // start day only. The end > start test lets a zero-length event at midnight keep its one
        // day.
        if (!it.incidence()->allDay() && end > start && end.time() == QTime(0, 0))
            to = to.addDays(-1);
        // Both ends are cut to the grid, so the index stays within 0 to 41: an event begun two
        // days before gridStart first counts at 0.
        for (QDate d = qMax(start.date(), m_span.gridStart); d <= qMin(to, last); d = d.addDays(1))
            ++counts[int(m_span.gridStart.daysTo(d))];
    }
    return counts;
}

void KCalCalendar::forgetExpansions()
{
    const KCalendarCore::Event::List events = m_calendar->rawEvents();
    for (const KCalendarCore::Event::Ptr &e : events) {
        if (!e->recurs())
            continue;
        const auto rules = e->recurrence()->rRules();
        for (KCalendarCore::RecurrenceRule *rule : rules)
            rule->setDirty();
    }
}

qint64 KCalCalendar::expand() const
{
    const QDateTime from(m_span.first, QTime(0, 0));
    // The interval includes its end, so it stops a second before span.end to match a half-open
    // range of days.
    const QDateTime to(m_span.end.addDays(-1), QTime(23, 59, 59));
    qint64 total = 0;
    const KCalendarCore::Event::List events = m_calendar->rawEvents();
    for (const KCalendarCore::Event::Ptr &e : events) {
        if (e->recurs())
            total += e->recurrence()->timesInInterval(from, to).size();
    }
    return total;
}

int KCalCalendar::count() const
{
    return m_calendar->rawEvents().size();
}
}

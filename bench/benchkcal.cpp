// SPDX-License-Identifier: GPL-2.0-or-later
#include "benchkcal.h"

#include <QTimeZone>

#include <KCalendarCore/Event>
#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/Recurrence>
#include <KCalendarCore/RecurrenceRule>

namespace BenchCalendars
{
// Does the peer's half of the benchmark on one in-memory calendar that load() fills and the other
// methods read. The calendar uses the system time zone, as do the interval bounds in expand().
// forgetExpansions() goes before expand() when a cold run is wanted.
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

// An event that spans several days is counted on each of them, so the sum can exceed count().
QVector<int> KCalCalendar::listGrid() const
{
    QVector<int> counts(42);
    for (int i = 0; i < 42; ++i)
        counts[i] = m_calendar->events(m_span.gridStart.addDays(i)).size();
    return counts;
}

void KCalCalendar::forgetExpansions()
{
    const KCalendarCore::Event::List events = m_calendar->rawEvents();
    for (const KCalendarCore::Event::Ptr &e : events) {
        if (!e->recurs())
            continue;
        const auto rules = e->recurrence()->rRules();
        // The rules belong to the event's recurrence; the list only borrows the pointers, so
        // nothing is deleted here.
        for (KCalendarCore::RecurrenceRule *rule : rules)
            rule->setDirty();
    }
}

qint64 KCalCalendar::expand() const
{
    const QDateTime from(m_span.first, QTime(0, 0));
    const QDateTime to(m_span.end.addDays(-1), QTime(23, 59, 59));
    qint64 total = 0;
    const KCalendarCore::Event::List events = m_calendar->rawEvents();
    for (const KCalendarCore::Event::Ptr &e : events) {
        if (e->recurs())
            total += e->recurrence()->timesInInterval(from, to).size();
    }
    return total;
}

// A recurring event counts once here, however many occurrences expand() finds.
int KCalCalendar::count() const
{
    return m_calendar->rawEvents().size();
}
}

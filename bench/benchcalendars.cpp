// SPDX-License-Identifier: GPL-2.0-or-later
#include "benchcalendars.h"

#include <QTimeZone>
#include <QUrl>

#include <KCalendarCore/Event>
#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/Recurrence>
#include <KCalendarCore/RecurrenceRule>

#include "document/veladoc.h"
#include "document/velaquiethost.h"
#include "model/velaclock.h"

namespace BenchCalendars
{
// Runs the same calendar work through two libraries so that their times and counts can be
// compared. A Span fixes the three years and the 42-day grid; both calendar classes keep a copy of
// it, load a file and then answer listGrid(), expand() and count() from what they hold. pinToday()
// moves the model's clock, so it has to run before OrviaCalendar expands open-ended rules.
Span span(const QDate &first)
{
    Span s;
    s.first = first;
    s.end = first.addYears(3);
    // The month in the middle of the three years, shown as a grid of six weeks from Monday.
    const QDate middle = first.addDays(first.daysTo(s.end) / 2);
    const QDate monthStart(middle.year(), middle.month(), 1);
    // dayOfWeek() is 1 for Monday, so this goes back 0 to 6 days. For first = 2026-01-01 the span
    // has 1096 days, its middle is 2027-07-03, that month starts on a Thursday (4), and the grid
    // starts on 2027-06-28.
    s.gridStart = monthStart.addDays(1 - monthStart.dayOfWeek());
    return s;
}

qint64 total(const QVector<int> &counts)
{
    qint64 sum = 0;
    for (int c : counts)
        sum += c;
    return sum;
}

// With a span ending on 2029-01-01, today becomes 2026-12-13.
void pinToday(const Span &span)
{
    // Open-ended rules run to today plus 750 days.
    VelaClock::setNowForTesting(QDateTime(span.end.addDays(-750), QTime(12, 0)));
}

// The host is declared before the document, so it exists when the document gets its raw pointer
// and is destroyed after it.
OrviaCalendar::OrviaCalendar(const Span &span)
    : m_span(span)
    , m_host(new VelaQuietHost)
    , m_doc(new VelaDoc(m_host.get()))
{
}

OrviaCalendar::~OrviaCalendar() = default;

bool OrviaCalendar::load(const QString &path)
{
    return m_doc->openDocument(QUrl::fromLocalFile(path));
}

bool OrviaCalendar::save(const QString &path)
{
    QUrl url = QUrl::fromLocalFile(path);
    return m_doc->saveDocument(url, true);
}

QVector<int> OrviaCalendar::listGrid() const
{
    QVector<int> counts(42);
    for (int i = 0; i < 42; ++i)
        counts[i] = m_doc->getEntries(m_span.gridStart.addDays(i), 0, true).size();
    return counts;
}

qint64 OrviaCalendar::expand()
{
    qint64 total = 0;
    const VelaEntryList all = m_doc->getEntries();
    for (VelaEntry *e : all) {
        if (e->recurringtype <= 0)
            continue;
        e->updRecurrence();
        const QDate d = e->start.date();
        // Adds 1 or 0; the end day itself is outside. An entry on 2028-12-31 counts, an instance
        // on 2029-01-01 does not.
        total += d >= m_span.first && d < m_span.end;
        for (const VelaEntry *i : std::as_const(e->instances)) {
            const QDate id = i->start.date();
            total += id >= m_span.first && id < m_span.end;
        }
    }
    return total;
}

int OrviaCalendar::count() const
{
    return m_doc->count();
}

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
    QVector<int> counts(42);
    for (int i = 0; i < 42; ++i)
        counts[i] = m_calendar->events(m_span.gridStart.addDays(i)).size();
    return counts;
}

// Call it before each timed expand(); otherwise a second run could be answered from the
// occurrences the rules have cached.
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
    // timesInInterval() includes both ends, so the last second of the last day stands in for the
    // exclusive end.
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

// SPDX-License-Identifier: GPL-2.0-or-later
#include "benchorvia.h"

#include <QUrl>

#include "document/veladoc.h"
#include "document/velaquiethost.h"
#include "model/velaclock.h"

namespace BenchCalendars
{
// Does the benchmark's work on a VelaDoc. pinToday() sets the clock the model reads, not a member
// of one calendar, so it has to come before the expansions it should bound: for a span ending on
// 2029-01-01, today becomes 2026-12-13.
void pinToday(const Span &span)
{
    // Open-ended rules run to today plus 750 days.
    VelaClock::setNowForTesting(QDateTime(span.end.addDays(-750), QTime(12, 0)));
}

OrviaCalendar::OrviaCalendar(const Span &span)
    : m_span(span)
    , m_host(new VelaQuietHost)
    , m_doc(new VelaDoc(m_host.get()))
{
}

// Defined here because unique_ptr needs the complete types to delete them, and the header only
// declares them. The document goes before the host it points to.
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
        // The entry's own start is tested apart from its instances; each test adds 0 or 1.
        total += d >= m_span.first && d < m_span.end;
        for (const VelaEntry *i : e->instances()) {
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

}

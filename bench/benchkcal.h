// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef BENCHKCAL_H
#define BENCHKCAL_H

#include <QString>

#include <KCalendarCore/MemoryCalendar>

#include "benchspan.h"

/**
 * The peer's side of the core benchmarks (it needs only KCalendarCore): the
 * same work as benchorvia.h on the iCalendar copy of the calendar.
 */
namespace BenchCalendars
{
/// The peer: KCalendarCore's MemoryCalendar read and written by ICalFormat.
class KCalCalendar
{
public:
    explicit KCalCalendar(const Span &span);
    bool load(const QString &path);
    bool save(const QString &path);
    QVector<int> listGrid() const;
    /// Drops the cached occurrences of every rule, so the next expansion starts cold as Orvia's does.
    void forgetExpansions();
    qint64 expand() const;
    int count() const;

private:
    Span m_span;
    KCalendarCore::MemoryCalendar::Ptr m_calendar;
};
}

#endif

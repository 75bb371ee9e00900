// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef BENCHORVIA_H
#define BENCHORVIA_H

#include <QString>

#include <memory>

#include "benchspan.h"

class VelaDoc;
class VelaQuietHost;

/**
 * Orvia's side of the core benchmarks (it needs only orviacore): load a
 * calendar file, save it, list the 42 days of a month grid, expand the
 * recurrences. benchkcal.h does the same with KCalendarCore.
 */
namespace BenchCalendars
{
/// Orvia's side: a document with a host that shows nothing.
class OrviaCalendar
{
public:
    explicit OrviaCalendar(const Span &span);
    ~OrviaCalendar();
    bool load(const QString &path);
    bool save(const QString &path);
    /// Entries and recurrence instances touching each day of the grid, one count a day.
    QVector<int> listGrid() const;
    /// Expands every recurring entry anew; the occurrences (the entry itself included) in the three years.
    qint64 expand();
    int count() const;

private:
    Span m_span;
    std::unique_ptr<VelaQuietHost> m_host;
    std::unique_ptr<VelaDoc> m_doc;
};

/// Pins the model's "today" so that rules without end run to the end of the three years, as the peer's expansion does.
void pinToday(const Span &span);
}

#endif

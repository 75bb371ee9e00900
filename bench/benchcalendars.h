// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef BENCHCALENDARS_H
#define BENCHCALENDARS_H

#include <QDate>
#include <QString>
#include <QVector>

#include <KCalendarCore/MemoryCalendar>

#include <memory>

class VelaDoc;
class VelaQuietHost;

/**
 * The work both sides of the core benchmarks do, written once so that the
 * benchmark and the memory probe cannot drift apart: load a calendar file,
 * save it, list the 42 days of a month grid, expand the recurrences of the
 * three years the generator filled.
 */
namespace BenchCalendars
{
/// The three years of the generated calendar and the month grid in their middle.
struct Span {
    QDate first; ///< first day of the three years
    QDate end; ///< first day after them
    QDate gridStart; ///< Monday that starts the 42-day grid
};
/// first is the generator's --first (2026-01-01 by default).
Span span(const QDate &first);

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

/// The grid's counts added up.
qint64 total(const QVector<int> &counts);

/// Pins the model's "today" so that rules without end run to the end of the three years, as the peer's expansion does.
void pinToday(const Span &span);
}

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef BENCHSPAN_H
#define BENCHSPAN_H

#include <QDate>
#include <QVector>

/**
 * The part of the core benchmarks' work that belongs to neither side: the
 * three years the generator filled and the month grid in their middle.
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

/// The grid's counts added up.
qint64 total(const QVector<int> &counts);
}

#endif

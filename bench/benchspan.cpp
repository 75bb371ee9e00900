// SPDX-License-Identifier: GPL-2.0-or-later
#include "benchspan.h"

namespace BenchCalendars
{
Span span(const QDate &first)
{
    Span s;
    s.first = first;
    s.end = first.addYears(3);
    // The month in the middle of the three years, shown as a grid of six weeks from Monday.
    const QDate middle = first.addDays(first.daysTo(s.end) / 2);
    const QDate monthStart(middle.year(), middle.month(), 1);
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
}

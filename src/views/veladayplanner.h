// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELADAYPLANNER_H
#define VELADAYPLANNER_H

#include "model/velaentry.h"

class QDate;
class VelaDay;
class VelaDayLayout;

/**
 * What a day view in planner mode asks of its controller, the meeting
 * planner: the busy entries of a day and the layout of a column.
 */
class VelaDayPlanner
{
public:
    virtual ~VelaDayPlanner() = default;
    /// Busy entries of one day; the list owns nothing.
    virtual VelaEntryList getEntries(const QDate &date) = 0;
    /// The layout for a planner column, owned by the column; null for the calendar's own.
    virtual VelaDayLayout *createLayout(VelaDay *column) = 0;
};

#endif

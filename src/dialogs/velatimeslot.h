// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELATIMESLOT_H
#define VELATIMESLOT_H

#include <QTime>

/// A window of time within one day, from start to end: a free time the meeting planner found, or a busy one.
struct VelaTimeSlot {
    QTime start;
    QTime end;

    /// Seconds from start to end; negative when end comes first.
    int length() const
    {
        return start.secsTo(end);
    }
    bool operator==(const VelaTimeSlot &other) const
    {
        return start == other.start && end == other.end;
    }
};

#endif

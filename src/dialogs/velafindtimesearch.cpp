// SPDX-License-Identifier: GPL-2.0-or-later
#include "dialogs/velafindtimesearch.h"

int VelaFindTimeSearch::wantedLength(const Query &query)
{
    if (query.unit == Days)
        return query.earliest.isValid() && query.latest.isValid() ? query.earliest.secsTo(query.latest) : 0;
    return query.number * 3600;
}

QList<VelaTimeSlot> VelaFindTimeSearch::freeSlots(const QList<VelaTimeSlot> &busy, const QTime &from, const QTime &latest, int length)
{
    QList<VelaTimeSlot> slots;
    const VelaTimeSlot first{from, latest};
    if (first.length() >= length)
        slots.append(first);
    for (const VelaTimeSlot &b : busy) {
        const QTime &es = b.start;
        const QTime &ee = b.end;
        // A slot split by this busy time appends its later part, which is then visited too.
        for (int i = 0; i < slots.size();) {
            VelaTimeSlot &slot = slots[i];
            if (es > slot.start && ee < slot.end) {
                const VelaTimeSlot after{ee, slot.end};
                slot.end = es;
                if (after.length() >= length)
                    slots.append(after);
            } else if (es > slot.start && es < slot.end) {
                slot.end = es;
            } else if (ee > slot.start && ee < slot.end) {
                slot.start = ee;
            }
            // slots may have grown: index again rather than keep the reference.
            const VelaTimeSlot &now = slots.at(i);
            if (now.length() < length || (es <= now.start && ee >= now.end))
                slots.removeAt(i);
            else
                ++i;
        }
    }
    return slots;
}

VelaFindTimeSearch::Result VelaFindTimeSearch::search(const Query &query, QDate date, const QTime &time, int &dayCount, const Calendar &calendar)
{
    Result result;
    const int length = wantedLength(query);
    // A window that cannot hold the length would be looked for in vain on every day up to the horizon.
    if (!date.isValid() || length <= 0 || !query.earliest.isValid() || !query.latest.isValid() || query.earliest.secsTo(query.latest) < length)
        return result;
    const int number = qMax(1, query.number);

    for (;; date = date.addDays(1)) {
        // Before the working-day test, so that a week without working days ends too.
        if (!query.today.isValid() || query.today.daysTo(date) > query.horizon)
            return result;
        if (query.workDaysOnly && calendar.isWorkingDay && !calendar.isWorkingDay(date)) {
            // Days of a multi-day proposal follow one another: a day off ends the run.
            dayCount = 0;
            continue;
        }
        QList<VelaTimeSlot> busy;
        const DayState state = calendar.busyTimes ? calendar.busyTimes(date, &busy) : Ready;
        if (state == Waiting) {
            result.status = Paused;
            result.continueDate = date;
            result.continueTime = date == query.searchFrom ? time : QTime();
            return result;
        }
        if (state == Unavailable) {
            result.status = Failed;
            return result;
        }
        if (calendar.visit)
            calendar.visit(date);

        QTime from = query.earliest;
        // Continuing after the proposal on its own day; never before the earliest beginning.
        if (date == query.searchFrom && date == query.proposalDate && time.isValid() && time > from)
            from = time;
        const QList<VelaTimeSlot> slots = freeSlots(busy, from, query.latest, length);
        if (slots.isEmpty()) {
            dayCount = 0;
            continue;
        }
        ++dayCount;
        // The busy times need not come in order of start, so the first slot kept is not always the earliest.
        VelaTimeSlot first = slots.first();
        for (const VelaTimeSlot &slot : slots) {
            if (slot.start < first.start)
                first = slot;
        }
        if (query.unit == Days) {
            if (dayCount < number)
                continue;
            result.status = Found;
            result.start = QDateTime(date.addDays(1 - number), first.start);
            result.end = QDateTime(date, first.end);
            return result;
        }
        if (first.start.secsTo(query.latest) >= length) {
            result.status = Found;
            result.start = QDateTime(date, first.start);
            result.end = QDateTime(date, first.start.addSecs(length));
            return result;
        }
    }
}

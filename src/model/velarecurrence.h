// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELARECURRENCE_H
#define VELARECURRENCE_H

#include <QDate>
#include <QDateTime>
#include <QList>

#include <map>

#include "model/velaentry.h"

/**
 * The recurrence rule of an entry as it stood when it was expanded: the dates
 * of its occurrences, computed for the range that is asked for. Whole periods
 * of the rule (a day, a week, 400 years of months or years) are skipped in one
 * step, so finding the occurrences of any range costs about the same whatever
 * the rule's start, end or count.
 */
class VelaRecurrence
{
public:
    /// The most instances a rule without a count gives.
    static constexpr int MaxInstances = 999999;

    /// A rule without an instance; valid() is false.
    VelaRecurrence() = default;
    /// The rule of e with the limits of today's expansion (the horizon after today when no end is set).
    explicit VelaRecurrence(const VelaEntry &e);

    /// Whether the rule gives at least one instance.
    bool valid() const
    {
        return m_valid;
    }
    /// The entry's start date when expanded: every occurrence comes after it.
    QDate first() const
    {
        return m_first.cur;
    }
    /// Days from the entry's start date to its end date (0 without an end).
    qint64 span() const
    {
        return m_span;
    }
    /// The start and end of the instance on date: the entry's times when it was expanded, moved there.
    QDateTime startOn(const QDate &date) const;
    QDateTime endOn(const QDate &date) const;

    /// One generated occurrence: its sequence number (1 for the first after the entry) and date.
    struct Occurrence {
        int number = 0;
        QDate date;
    };
    /**
     * The occurrences dated from..to (either end may be null for no limit), in
     * order; at most limit of them. Not to be called from two threads at once
     * (it remembers where the last range began).
     */
    QList<Occurrence> between(const QDate &from, const QDate &to, int limit) const;
    /// The last occurrence (number 0 when the rule gives none).
    Occurrence last() const;

private:
    struct State {
        QDate cur;
        int pos = 0; // weekly: the position in m_weekdays of the next weekday
        int count = 0;
    };
    /// One step of the expansion; false when the expansion ends before giving another instance.
    bool step(State &s) const;
    /// Moves s over whole periods of the rule whose instances all come before `before`.
    void skip(State &s, const QDate &before) const;

    bool m_valid = false;
    int m_type = 0;
    int m_every = 0;
    QList<int> m_weekdays;
    int m_day = 0;
    int m_dayNumber = 0;
    int m_maxInstances = 0;
    QDate m_horizon;
    QDateTime m_start;
    QDateTime m_end;
    qint64 m_span = 0;
    State m_first;
    // The last state before the range asked for last (invalid before any).
    mutable State m_cursor;
    // One period: so many steps move every date by so many days.
    int m_periodSteps = 0;
    qint64 m_periodDays = 0;
};

/// What VelaEntry keeps of its expansion: the rule and the instances made so far, by number (owned).
struct VelaEntry::Expansion {
    VelaRecurrence rule;
    std::map<int, VelaEntry *> made;
};

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAFINDTIMESEARCH_H
#define VELAFINDTIMESEARCH_H

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QTime>

#include <functional>

#include "dialogs/velatimeslot.h"

/**
 * The meeting planner's free-time search: day by day from a date, the first
 * window of the wanted length between the earliest beginning and the latest
 * end that no busy time touches. It knows neither widgets nor the server:
 * the busy times of a day come from a callback, which may answer "not yet".
 */
class VelaFindTimeSearch
{
public:
    enum Unit { Hours = 0, Days = 1 };

    /// What the planner's controls say.
    struct Query {
        /// The length in hours, or the number of whole free days.
        int number = 1;
        Unit unit = Hours;
        QTime earliest;
        QTime latest;
        /// "Start search from".
        QDate searchFrom;
        /// The date on which the current proposal starts.
        QDate proposalDate;
        bool workDaysOnly = true;
        QDate today;
        /// Days more than this many days after today are not searched.
        int horizon = 365;
    };

    enum DayState { Ready, Waiting, Unavailable };

    /// Where the search gets its days from.
    struct Calendar {
        /// Whether a date is a working day; every day is when this is empty.
        std::function<bool(const QDate &)> isWorkingDay;
        /// The busy times of a date; Waiting while they are being fetched, Unavailable when they cannot be had.
        std::function<DayState(const QDate &, QList<VelaTimeSlot> *)> busyTimes;
        /// Told of every day whose busy times the search looks at; may be empty.
        std::function<void(const QDate &)> visit;
    };

    enum Status {
        /// start and end hold the proposal.
        Found,
        /// The busy times of continueDate are on their way; search again from there once they are in.
        Paused,
        /// Nothing free before the horizon, or the window cannot hold the length.
        NotFound,
        /// The busy times of a day cannot be had.
        Failed,
    };

    struct Result {
        Status status = NotFound;
        QDateTime start;
        QDateTime end;
        QDate continueDate;
        QTime continueTime;
    };

    /// The length of the wanted window in seconds: the hours, or with days the whole window of a day.
    static int wantedLength(const Query &query);

    /**
     * The windows of at least length seconds between from and latest that none
     * of the busy times touches, in the order the search keeps them: a busy time
     * that splits a window leaves the part before it in place and appends the
     * part after it.
     */
    static QList<VelaTimeSlot> freeSlots(const QList<VelaTimeSlot> &busy, const QTime &from, const QTime &latest, int length);

    /**
     * Searches from date on. time, when valid, is where a search continues on the
     * day that is both the "Start search from" day and the proposal's day.
     * dayCount is the run of free days found so far in a days search; it is
     * carried across a pause and starts at 0.
     */
    static Result search(const Query &query, QDate date, const QTime &time, int &dayCount, const Calendar &calendar);
};

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#include "document/velaincidence.h"

#include <KCalendarCore/Alarm>
#include <KCalendarCore/Attendee>
#include <KCalendarCore/Event>
#include <KCalendarCore/Recurrence>
#include <KCalendarCore/RecurrenceRule>
#include <KCalendarCore/Todo>
#include <KLocalizedString>

#include <QTimeZone>

#include <limits>

#include "model/velaentry.h"
#include "model/velawire.h"

using namespace KCalendarCore;

namespace
{
using Changes = VelaImportReport::Changes;
using Rule = RecurrenceRule;

// Entry times are local wall-clock times; written with the local zone, other programs place them right.
QDateTime zoned(const QDateTime &local)
{
    // Without a valid system zone the time stays a floating one, which toLocal() reads back as
    // written.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    return zone.isValid() ? local.toTimeZone(zone) : local;
}

// A floating time is read as written; a zoned one as the local time of the same instant.
QDateTime toLocal(const QDateTime &dt)
{
    return dt.timeSpec() == Qt::LocalTime ? dt : dt.toLocalTime();
}

QDateTime midnight(const QDate &date)
{
    return QDateTime(date, QTime(0, 0));
}

// The inverse of status() for the three real answers; any other value is written as not yet
// answered.
Attendee::PartStat partStat(int status)
{
    switch (status) {
    case VelaWire::Accepted:
        return Attendee::Accepted;
    case VelaWire::Tentative:
        return Attendee::Tentative;
    case VelaWire::Declined:
        return Attendee::Declined;
    default:
        return Attendee::NeedsAction;
    }
}

// Several iCalendar states fold into one here, so a round trip can lose detail: Delegated is read
// as Accepted and would be written back as Accepted.
int status(Attendee::PartStat partStat)
{
    switch (partStat) {
    case Attendee::Accepted:
    case Attendee::Delegated:
    case Attendee::Completed:
        return VelaWire::Accepted;
    case Attendee::Tentative:
        return VelaWire::Tentative;
    case Attendee::Declined:
        return VelaWire::Declined;
    default:
        return VelaWire::Unanswered;
    }
}

// The kind of attendee is tested before the role, because a room or resource also carries a role
// and would otherwise be read as a required or optional person. A chair counts as required.
int role(const Attendee &a)
{
    if (a.cuType() == Attendee::Resource || a.cuType() == Attendee::Room)
        return VelaWire::ResourceAttendee;
    return a.role() == Attendee::OptParticipant || a.role() == Attendee::NonParticipant ? VelaWire::OptionalAttendee : VelaWire::RequiredAttendee;
}

void writeTimes(const VelaEntry &e, Incidence &incidence)
{
    if (!e.notime) {
        incidence.setDtStart(zoned(e.start));
        if (auto *event = dynamic_cast<Event *>(&incidence))
            event->setDtEnd(zoned(e.end));
        else
            static_cast<Todo &>(incidence).setDtDue(zoned(e.end));
        return;
    }
    incidence.setDtStart(midnight(e.start.date()));
    incidence.setAllDay(true);
    if (auto *event = dynamic_cast<Event *>(&incidence)) {
        // An all-day event's end is its last day; an end at midnight ends the day before.
        QDate last = e.end.date();
        // From 3 May to 5 May 00:00 the last day is 4 May. With start and end both on 3 May the
        // day is kept, and the qMax() below keeps an end before the start from giving a negative
        // span.
        if (last > e.start.date() && e.end.time() == QTime(0, 0))
            last = last.addDays(-1);
        event->setDtEnd(midnight(qMax(last, e.start.date())));
    } else {
        // A task's due date is taken as it is, without the step back from midnight:
        // fromIncidence() stores an all-day due time as 00:00 of the due day itself.
        static_cast<Todo &>(incidence).setDtDue(midnight(e.end.date()));
    }
}

// Turns the entry's repeat fields into one RRULE. Types 1, 2 and 3 are daily, weekly and monthly,
// anything else is yearly. readRule() is the way back, so a form changed here has to be recognised
// there too.
void writeRule(const VelaEntry &e, Incidence &incidence)
{
    if (!e.hasValidRule())
        return;
    auto *rule = new Rule;
    rule->setStartDt(incidence.dtStart());
    rule->setAllDay(incidence.allDay());
    rule->setFrequency(e.occurevery);
    // For a monthly rule the first of occurdays is a weekday when occurdaynumber is set, and a day
    // of the month when it is 0.
    const int day = e.occurdays.isEmpty() ? 0 : e.occurdays.first();
    switch (e.recurringtype) {
    case 1:
        rule->setRecurrenceType(Rule::rDaily);
        break;
    case 2: {
        rule->setRecurrenceType(Rule::rWeekly);
        QList<Rule::WDayPos> days;
        for (int d : e.occurdays) {
            // Weekdays run from 1 (Monday) to 7 (Sunday); other values are left out. Position 0
            // means every such weekday, not a numbered one.
            if (d >= 1 && d <= 7)
                days << Rule::WDayPos(0, short(d));
        }
        rule->setByDays(days);
        break;
    }
    case 3:
        rule->setRecurrenceType(Rule::rMonthly);
        if (e.occurdaynumber != 0) {
            // Any position past the fourth, and any negative one, is the last.
            const int pos = e.occurdaynumber >= 1 && e.occurdaynumber <= 4 ? e.occurdaynumber : -1;
            // Position 2 with day 3 is the second Wednesday of the month; position 5 becomes -1,
            // the last Wednesday.
            rule->setByDays({Rule::WDayPos(pos, short(day))});
        } else if (day >= 31) {
            // The 31st, or the last day of a shorter month, is simply the last day of every month.
            rule->setByMonthDays({-1});
        } else if (day >= 29) {
            // A day that a month lacks falls on that month's last day.
            QList<int> days;
            // For the 30th this lists 28, 29 and 30, and the set position -1 picks the last of
            // them the month has: 30 April, but 28 February, or 29 in a leap year. A plain 30
            // would leave February out.
            for (int d = 28; d <= day; ++d)
                days << d;
            rule->setByMonthDays(days);
            rule->setBySetPos({-1});
        } else {
            rule->setByMonthDays({day});
        }
        break;
    default:
        // Needs no day or month parts: the rule repeats on the date of its start.
        rule->setRecurrenceType(Rule::rYearly);
        break;
    }
    // The recurrence dialog sets a count or an end date; a count set wins.
    if (e.occurendcount > 0) {
        rule->setDuration(e.occurendcount);
    } else if (e.occurenddate.isValid()) {
        // The rule ends with the last start it allows; the entry's end date is the first it does not.
        const QDate last = e.occurenddate.addDays(-1);
        // An end date of 10 May gives a last start on 9 May, at the entry's start time, so that
        // the occurrence of that day is still included.
        rule->setEndDt(incidence.allDay() ? midnight(last) : zoned(QDateTime(last, e.start.time())));
    }
    // The recurrence takes ownership of the rule, so it is not deleted here.
    incidence.recurrence()->addRRule(rule);
}

void writeAttendees(const VelaEntry &e, Incidence &incidence)
{
    for (const VelaAccount *a : e.accounts) {
        if (!a)
            continue;
        // The third argument is the request for a reply, which is not set.
        Attendee attendee(a->name,
                          a->email,
                          false,
                          partStat(a->status),
                          a->attendee == VelaWire::OptionalAttendee ? Attendee::OptParticipant : Attendee::ReqParticipant);
        // Resources get the required role above; this type is what lets role() tell them from
        // people when the text is read again.
        if (a->attendee == VelaWire::ResourceAttendee)
            attendee.setCuType(Attendee::Resource);
        incidence.addAttendee(attendee, false);
    }
}

// The position and weekday of a rule on one weekday of the month; false when it says more than that.
bool readPosition(const Rule::WDayPos &byDay, const QList<int> &setPos, const QDate &first, int *pos, int *day)
{
    *day = byDay.day();
    *pos = byDay.pos();
    // Stays true while position and weekday say exactly what the rule says; callers report
    // RuleSimplified when it ends up false.
    bool exact = true;
    // A weekday without a position plus one set position is the same as a numbered weekday:
    // Tuesday with set position 2 is the second Tuesday.
    if (*pos == 0 && setPos.size() == 1)
        *pos = setPos.first();
    else if (!setPos.isEmpty())
        exact = false;
    // A start on the 17th gives (17 - 1) / 7 + 1 = 3, the third such weekday. A start on the 29th
    // or later gives 5, which the next check turns into the last.
    if (*pos == 0) {
        // Every such weekday of the month: the one the entry starts on.
        *pos = (first.day() - 1) / 7 + 1;
        exact = false;
    }
    // The positions kept are -1 and 1 to 4. Others, such as -2 (the last but one) or 5, become the
    // last, which is near but not the same.
    if (*pos < -1 || *pos > 4) {
        *pos = -1;
        exact = false;
    }
    return exact;
}

// Tries the forms an entry can hold from the simplest on, and falls back to the start's day of the
// month with RuleSimplified. Sets occurdaynumber to 0 first, so that occurdays means days of the
// month unless a weekday form is found.
Changes readMonthly(const Rule &r, const QDate &first, VelaEntry *e)
{
    const QList<Rule::WDayPos> byDays = r.byDays();
    const QList<int> monthDays = r.byMonthDays();
    const QList<int> setPos = r.bySetPos();
    e->recurringtype = 3;
    e->occurdaynumber = 0;
    // An entry has no list of months, so a rule limited to some months is reported as simplified
    // whichever form matches below.
    Changes changes = r.byMonths().isEmpty() ? Changes() : VelaImportReport::RuleSimplified;
    if (byDays.size() == 1 && monthDays.isEmpty()) {
        int pos = 0;
        int day = 0;
        if (!readPosition(byDays.first(), setPos, first, &pos, &day))
            changes |= VelaImportReport::RuleSimplified;
        e->occurdaynumber = pos;
        e->occurdays = {day};
        return changes;
    }
    if (byDays.isEmpty() && monthDays.isEmpty() && setPos.isEmpty()) {
        e->occurdays = {first.day()};
        return changes;
    }
    if (byDays.isEmpty() && monthDays.size() == 1 && setPos.isEmpty()) {
        const int d = monthDays.first();
        // Day 31 stands for the last day of every month, the counterpart of what writeRule()
        // writes for it.
        if (d == -1) {
            e->occurdays = {31};
            return changes;
        }
        // Days counted from the end other than -1 do not fit and fall through to the fallback.
        if (d >= 1 && d <= 31) {
            e->occurdays = {d};
            // Here the 29th to 31st fall on the last day of a shorter month instead of leaving it out.
            return d <= 28 ? changes : changes | VelaImportReport::RuleSimplified;
        }
    }
    // "The last of the 28th to the nth": the nth, or the last day of a shorter month.
    const int last = monthDays.isEmpty() ? 0 : monthDays.last();
    // Recognises what writeRule() writes for the 29th and 30th. For the 30th the list is 28, 29,
    // 30: first 28, last 30, and 30 - 27 = 3 entries. The list has to be in rising order to match.
    if (byDays.isEmpty() && setPos == QList<int>{-1} && last >= 29 && last <= 31 && monthDays.first() == 28 && monthDays.size() == last - 27) {
        e->occurdays = {last};
        return changes;
    }
    e->occurdays = {first.day()};
    return changes | VelaImportReport::RuleSimplified;
}

// Expects occurevery to be set already, since one branch multiplies it. What is neither a single
// weekday in the start's month nor the start's own date is reduced to a yearly repeat on that
// date.
Changes readYearly(const Rule &r, const QDate &first, VelaEntry *e)
{
    const QList<Rule::WDayPos> byDays = r.byDays();
    const QList<int> months = r.byMonths();
    const QList<int> monthDays = r.byMonthDays();
    // True as well when the rule names no month, because a yearly rule then follows its start.
    const bool startMonth = months.isEmpty() || months == QList<int>{first.month()};
    if (!months.isEmpty() && startMonth && byDays.size() == 1 && monthDays.isEmpty()) {
        // One weekday of the start's month every n years is that weekday every 12n months.
        int pos = 0;
        int day = 0;
        const bool exact = readPosition(byDays.first(), r.bySetPos(), first, &pos, &day);
        e->recurringtype = 3;
        // The second Sunday of May every 2 years becomes the second Sunday every 24 months,
        // counted from a start in May.
        e->occurevery *= 12;
        e->occurdaynumber = pos;
        e->occurdays = {day};
        return exact ? Changes() : VelaImportReport::RuleSimplified;
    }
    e->recurringtype = 4;
    const bool onStart = startMonth && byDays.isEmpty() && r.bySetPos().isEmpty() && (monthDays.isEmpty() || monthDays == QList<int>{first.day()});
    return onStart ? Changes() : VelaImportReport::RuleSimplified;
}

// Drops the positions, which daily and weekly rules have no use for.
QList<int> weekdays(const QList<Rule::WDayPos> &byDays)
{
    QList<int> days;
    for (const Rule::WDayPos &p : byDays)
        days << p.day();
    return days;
}

// Reads the first start from e, so e must already have its final local times. Returns what was
// lost on the way; reasons add up, and one rule may yield several.
Changes readRule(const Rule &r, VelaEntry *e)
{
    const Rule::PeriodType period = r.recurrenceType();
    // Returns before any repeat field of e is touched, so the entry goes in as a single one.
    if (period == Rule::rSecondly || period == Rule::rMinutely || period == Rule::rHourly)
        return VelaImportReport::RuleDropped;
    if (period == Rule::rNone)
        return {};
    Changes changes;
    e->occurevery = int(r.frequency());
    // Has to come before the switch: readYearly() multiplies the interval by 12, and a 0 would
    // stay 0.
    if (e->occurevery < 1) {
        e->occurevery = 1;
        changes |= VelaImportReport::NoInterval;
    }
    // None of the branches below reads these parts, so their presence alone means a loss.
    if (!r.byHours().isEmpty() || !r.byMinutes().isEmpty() || !r.bySeconds().isEmpty() || !r.byWeekNumbers().isEmpty() || !r.byYearDays().isEmpty())
        changes |= VelaImportReport::RuleSimplified;
    const QDate first = e->start.date();
    const QList<Rule::WDayPos> byDays = r.byDays();
    // Used for daily and weekly rules, which cannot hold these parts; readMonthly() and
    // readYearly() judge them themselves.
    const bool dayParts = !r.byMonthDays().isEmpty() || !r.byMonths().isEmpty() || !r.bySetPos().isEmpty();
    switch (period) {
    case Rule::rDaily:
        // Daily on some weekdays (the working days) is weekly on them.
        if (!byDays.isEmpty() && e->occurevery == 1) {
            // Daily on Monday to Friday becomes weekly on days 1 to 5. With an interval of 2 the
            // two are not the same, so the weekdays are dropped instead and the loss is reported.
            e->recurringtype = 2;
            e->occurdays = weekdays(byDays);
        } else {
            e->recurringtype = 1;
            if (!byDays.isEmpty())
                changes |= VelaImportReport::RuleSimplified;
        }
        if (dayParts)
            changes |= VelaImportReport::RuleSimplified;
        break;
    case Rule::rWeekly:
        e->recurringtype = 2;
        // A weekly rule without weekdays repeats on the weekday of its start.
        e->occurdays = byDays.isEmpty() ? QList<int>{first.dayOfWeek()} : weekdays(byDays);
        if (dayParts)
            changes |= VelaImportReport::RuleSimplified;
        break;
    case Rule::rMonthly:
        changes |= readMonthly(r, first, e);
        break;
    default:
        changes |= readYearly(r, first, e);
        break;
    }

    // A positive duration is a count and 0 means an end date. A rule without end has -1 and leaves
    // both fields of e alone.
    if (r.duration() > 0) {
        e->occurendcount = r.duration();
    } else if (r.duration() == 0) {
        // The rule ends with the last start it allows; the entry's end date is the first date it does not.
        QDateTime until = toLocal(r.endDt());
        // Days are compared at midnight, like the start of an all-day entry, so that the last day
        // itself is still included below.
        if (r.allDay())
            until = midnight(until.date());
        // With a start at 09:00, an end of 10 May 09:00 still allows that day and gives 11 May; an
        // end of 10 May 08:00 does not, and gives 10 May.
        if (until.isValid())
            e->occurenddate = QDateTime(until.date(), e->start.time()) <= until ? until.date().addDays(1) : until.date();
    }
    return changes;
}

// Each occurrence here keeps the local time of the first. They stay where
// the file has them while its zone and the local one change their offsets
// together (through a year from start; the rules of both repeat yearly).
bool keepsLocalTime(const QDateTime &start)
{
    // A floating start has no zone of its own that could drift from the local one.
    if (start.timeSpec() == Qt::LocalTime)
        return true;
    const QTimeZone zone = start.timeZone();
    const QTimeZone local = QTimeZone::systemTimeZone();
    // The gap between the two zones at the start, which must stay the same at every change of
    // offset in either. A New York entry read in Berlin starts at -6 hours in winter; in March New
    // York changes its clocks first and the gap is -5, so the result is false.
    const int difference = zone.offsetFromUtc(start) - local.offsetFromUtc(start);
    const QDateTime end = start.addYears(1);
    const QTimeZone::OffsetDataList transitions = zone.transitions(start, end) + local.transitions(start, end);
    for (const QTimeZone::OffsetData &transition : transitions) {
        if (zone.offsetFromUtc(transition.atUtc) - local.offsetFromUtc(transition.atUtc) != difference)
            return false;
    }
    return true;
}

// Needs the start of e in local time. Dates added or left out are reported even when there is no
// rule; an entry with nothing but extra dates is then imported once.
Changes readRecurrence(const Incidence &incidence, VelaEntry *e)
{
    if (!incidence.recurs())
        return {};
    const Recurrence *recurrence = incidence.recurrence();
    Changes changes;
    if (!recurrence->rDateTimes().isEmpty() || !recurrence->rDates().isEmpty())
        changes |= VelaImportReport::ExtraDates;
    if (!recurrence->exDateTimes().isEmpty() || !recurrence->exDates().isEmpty() || !recurrence->exRules().isEmpty())
        changes |= VelaImportReport::ExceptionDates;
    const Rule::List rules = recurrence->rRules();
    if (rules.isEmpty())
        return changes;
    // An entry holds one rule, so the first is read and the others are lost.
    if (rules.size() > 1)
        changes |= VelaImportReport::RuleSimplified;
    changes |= readRule(*rules.first(), e);
    // Comes after readRule(), which sets recurringtype: a dropped rule leaves no later occurrences
    // to shift. All-day entries have no clock time that a zone could move.
    if (e->recurringtype > 0 && !incidence.allDay() && !keepsLocalTime(incidence.dtStart()))
        changes |= VelaImportReport::OtherTimeZone;
    return changes;
}

// Brings the three ways to place an alarm (a fixed time, an offset from the end, an offset from
// the start) to one number, the seconds before the start. Needs the final local start and end of
// e.
Changes readAlarm(const Incidence &incidence, VelaEntry *e)
{
    const Alarm::List alarms = incidence.alarms();
    if (alarms.isEmpty())
        return {};
    Changes changes = alarms.size() > 1 ? VelaImportReport::ExtraAlarms : Changes();
    const Alarm::Ptr &alarm = alarms.first();
    // Seconds from the alarm to the start.
    qint64 lead = 0;
    if (alarm->hasTime())
        lead = toLocal(alarm->time()).secsTo(e->start);
    else if (alarm->hasEndOffset())
        lead = -(e->start.secsTo(e->end) + alarm->endOffset().asSeconds());
    else
        lead = -qint64(alarm->startOffset().asSeconds());
    // Seconds are rounded down to whole minutes, so 90 seconds become a reminder of 1 minute. Very
    // long leads are capped at what the field can hold.
    if (lead >= 60) {
        e->reminder = quint32(qMin<qint64>(lead / 60, std::numeric_limits<quint32>::max()));
        return changes;
    }
    // A reminder is a time before the start.
    if (lead >= 0)
        e->reminder = 1;
    // Reached with less than a minute of lead: 0 to 59 seconds give a reminder of 1 minute, an
    // alarm after the start gives none. Both are reported.
    return changes | VelaImportReport::AlarmMoved;
}

bool sameAddress(const QString &a, const QString &b)
{
    // Two missing addresses are no match; otherwise attendees without an address could be taken
    // for one another.
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// Attendees come first, so that an organiser who is also listed as one is found and not added
// twice.
void readAttendees(const Incidence &incidence, const QString &ownEmail, VelaEntry *e)
{
    const Attendee::List attendees = incidence.attendees();
    for (const Attendee &a : attendees) {
        auto *account = new VelaAccount(a.name(), a.email(), 0);
        account->status = status(a.status());
        account->attendee = role(a);
        e->accounts << account;
    }
    // The entries imported are the calendar user's own; someone else who organised one takes part in it.
    const Person organizer = incidence.organizer();
    // The user's own entries, and those that name no organiser, get no extra participant.
    if (organizer.email().isEmpty() || sameAddress(organizer.email(), ownEmail))
        return;
    for (const VelaAccount *a : qAsConst(e->accounts)) {
        if (sameAddress(a->email, organizer.email()))
            return;
    }
    // Whoever organised the entry is taken to attend it, hence the accepted status.
    auto *account = new VelaAccount(organizer.name(), organizer.email(), 0);
    account->status = VelaWire::Accepted;
    e->accounts << account;
}
}

// Returns null for an entry that is neither event nor task. The times are written first because
// the rule depends on them; organizer may be null and is then left out.
Incidence::Ptr VelaIncidence::toIncidence(const VelaEntry &e, const VelaAccount *organizer)
{
    Incidence::Ptr incidence;
    if (e.type == VelaWire::Event) {
        Event::Ptr event(new Event);
        // Display 2 is written as free time. Display 3 is written as busy here and marked as
        // tentative further down, and fromIncidence() reads both back.
        event->setTransparency(e.display == 2 ? Event::Transparent : Event::Opaque);
        incidence = event;
    } else if (e.type == VelaWire::Todo) {
        Todo::Ptr todo(new Todo);
        incidence = todo;
    } else {
        return {};
    }
    writeTimes(e, *incidence);
    incidence->setSummary(e.title);
    incidence->setDescription(e.description);
    incidence->setSecrecy(e.access == 2 ? Incidence::SecrecyPrivate : Incidence::SecrecyPublic);
    // iCalendar priorities run from 0 (undefined) to 9, so others are moved to the nearer end.
    incidence->setPriority(qBound(0, e.priority, 9));
    if (e.type == VelaWire::Event && e.display == 3)
        incidence->setStatus(Incidence::StatusTentative);
    // The time of completion written is the entry's end.
    if (e.type == VelaWire::Todo && e.complete)
        static_cast<Todo &>(*incidence).setCompleted(zoned(e.end));
    if (e.reminder != 0) {
        Alarm::Ptr alarm = incidence->newAlarm();
        alarm->setDisplayAlarm(e.title);
        // A reminder of 15 minutes becomes an offset of -900 seconds. The product is computed in
        // 64 bits and capped, because a large reminder would overflow an int.
        alarm->setStartOffset(Duration(int(-qMin<qint64>(60 * qint64(e.reminder), std::numeric_limits<int>::max()))));
        alarm->setEnabled(true);
    }
    if (organizer)
        incidence->setOrganizer(Person(organizer->name, organizer->email));
    writeAttendees(e, *incidence);
    writeRule(e, *incidence);
    return incidence;
}

// The caller owns the entry returned. On null, skip holds the reason; otherwise skip is not
// written. changes is reset on every call and collects the reasons of all the readers below.
VelaEntry *
VelaIncidence::fromIncidence(const Incidence::Ptr &incidence, const QString &ownEmail, VelaImportReport::Changes *changes, VelaImportReport::Skip *skip)
{
    *changes = {};
    if (incidence->type() == IncidenceBase::TypeJournal) {
        *skip = VelaImportReport::Journal;
        return nullptr;
    }
    if (incidence->status() == Incidence::StatusCanceled) {
        *skip = VelaImportReport::Cancelled;
        return nullptr;
    }
    const Event::Ptr event = incidence.dynamicCast<Event>();
    const Todo::Ptr todo = incidence.dynamicCast<Todo>();
    QDateTime start;
    QDateTime end;
    if (event) {
        start = event->dtStart();
        end = event->dtEnd();
    } else if (todo) {
        // A task has a start and a due time here; one of the two stands for both.
        end = todo->hasDueDate() ? todo->dtDue(true) : QDateTime();
        // A task with just a due time starts when it is due, and one with just a start is due at
        // its start. The argument true asks for the times of the first occurrence, not of the
        // current one of a repeating task.
        start = todo->hasStartDate() ? todo->dtStart(true) : end;
        if (!end.isValid())
            end = start;
    }
    if (!start.isValid()) {
        *skip = VelaImportReport::NoValidTimes;
        return nullptr;
    }
    // A missing end, or one before the start, gives an entry without length instead of a skipped
    // one.
    if (!end.isValid() || end < start)
        end = start;
    const bool allDay = incidence->allDay();
    if (allDay) {
        // All-day dates are taken as written, without toLocal(): converting a midnight of another
        // zone could move them to a neighbouring day.
        start = midnight(start.date());
        // An event ends at 23:59 of its last day, so that writeTimes() does not take the end for a
        // midnight and drop a day.
        end = QDateTime(end.date(), event ? QTime(23, 59) : QTime(0, 0));
    } else {
        start = toLocal(start);
        end = toLocal(end);
    }

    // Created with the final local times, since the readers of alarm and rule below compute from
    // start and end of the entry.
    auto *e = new VelaEntry(0, event ? VelaWire::Event : VelaWire::Todo, start, end);
    e->notime = allDay;
    e->title = incidence->summary();
    e->description = incidence->description();
    if (!incidence->location().isEmpty()) {
        const QString location = i18n("Location: %1", incidence->location());
        e->description = e->description.isEmpty() ? location : e->description + QStringLiteral("\n\n") + location;
        *changes |= VelaImportReport::LocationInDescription;
    }
    const Incidence::Secrecy secrecy = incidence->secrecy();
    // There are two levels here, so confidential is read as private and would be written back as
    // private.
    e->access = secrecy == Incidence::SecrecyPrivate || secrecy == Incidence::SecrecyConfidential ? 2 : 1;
    e->priority = qBound(0, incidence->priority(), 9);
    // An event has one display value, so free time wins over tentative when the file says both.
    if (event)
        e->display = event->transparency() == Event::Transparent ? 2 : incidence->status() == Incidence::StatusTentative ? 3 : 1;
    else
        e->complete = todo->isCompleted();
    *changes |= readAlarm(*incidence, e);
    readAttendees(*incidence, ownEmail, e);
    *changes |= readRecurrence(*incidence, e);
    // The changed occurrence keeps no link to its series here, which is why it is reported.
    if (incidence->hasRecurrenceId())
        *changes |= VelaImportReport::SeparateOccurrence;
    e->uDirty(1);
    return e;
}

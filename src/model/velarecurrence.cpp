// SPDX-License-Identifier: GPL-2.0-or-later
// Recurrence of VelaEntry: the rule's occurrences for a range of dates, the
// instances made for them, and the sentence that describes the rule.
#include "model/velarecurrence.h"

#include <KLocalizedString>

#include <algorithm>
#include <numeric>

#include "model/velaassert.h"
#include "model/velaclock.h"
#include "model/velaentry.h"
#include "model/velaformat.h"

namespace
{
constexpr int HorizonDays = 750;
// The Gregorian calendar repeats every 400 years, which have this many days.
constexpr qint64 DaysIn400Years = 146097;

QDate nextMonthlyOnDay(const QDate &cur, int every, int day)
{
    // addMonths already clamps to the month's last day; go back to the wanted day where the month has it.
    QDate next = cur.addMonths(every);
    // Example with day 31: 31 January gives 28 February in a common year, and the following step,
    // 28 March, is moved on to the 31st.
    if (next.isValid() && next.day() != day && day >= 1 && day <= next.daysInMonth())
        next.setDate(next.year(), next.month(), day);
    return next;
}

// Finds the first such weekday of the target month, then adds weeks. In a month that starts on a
// Wednesday (3), Monday (1) lies 1 + 7 - 3 = 5 days on, the 6th, and number 2 gives the 13th. A
// negative number runs on into the next month and is then taken back a week, which leaves the last
// such weekday.
QDate nextMonthlyOnWeekday(const QDate &cur, int every, int weekday, int number)
{
    const QDate target = cur.addMonths(every);
    if (!target.isValid())
        return QDate();
    const int month = target.month();
    QDate date(target.year(), month, 1);
    const int w = date.dayOfWeek();
    date = date.addDays(w <= weekday ? weekday - w : weekday + 7 - w);
    for (int k = 1; (k < number || number < 0) && date.month() == month; ++k)
        date = date.addDays(7);
    if (date.month() != month)
        date = date.addDays(-7);
    return date;
}

// QDateTime::setDate(); a local time through VelaClock, which while a
// calendar is read has mostly built the same one for another entry already.
QDateTime movedToDay(const QDateTime &dt, const QDate &day)
{
    if (dt.timeSpec() == Qt::LocalTime && dt.time().isValid())
        return VelaClock::localDateTime(day, dt.time());
    QDateTime moved = dt;
    moved.setDate(day);
    return moved;
}

// Weekly rules step through the listed weekdays in calendar order, whatever the display order they were stored in.
QList<int> weekdaysMondayFirst(const QList<int> &days)
{
    QList<int> result;
    for (int d : days) {
        if (d >= 1 && d <= 7 && !result.contains(d))
            result.append(d);
    }
    std::sort(result.begin(), result.end());
    return result;
}
}

VelaRecurrence::VelaRecurrence(const VelaEntry &e)
{
    // A rule that cannot advance, or has no weekday or day to use, yields the entry alone.
    if (e.isInstance() || !e.hasValidRule())
        return;
    const QDate first = e.start.date();
    m_first.cur = first;
    switch (e.recurringtype) {
    case 1:
        m_periodSteps = 1;
        m_periodDays = e.occurevery;
        break;
    case 2: {
        m_weekdays = weekdaysMondayFirst(e.occurdays);
        const auto after = std::find_if(m_weekdays.cbegin(), m_weekdays.cend(), [&first](int d) {
            return d > first.dayOfWeek();
        });
        m_first.pos = after == m_weekdays.cend() ? 0 : int(after - m_weekdays.cbegin());
        m_periodSteps = m_weekdays.size();
        m_periodDays = 7 * qint64(e.occurevery);
        break;
    }
    case 3: {
        m_day = e.occurdays.first();
        m_dayNumber = e.occurdaynumber;
        const qint64 steps = 4800 / std::gcd(qint64(e.occurevery), qint64(4800));
        m_periodSteps = int(steps);
        m_periodDays = DaysIn400Years * (steps * e.occurevery / 4800);
        break;
    }
    default: {
        const qint64 steps = 400 / std::gcd(qint64(e.occurevery), qint64(400));
        m_periodSteps = int(steps);
        m_periodDays = DaysIn400Years * (steps * e.occurevery / 400);
        break;
    }
    }
    m_type = e.recurringtype;
    m_every = e.occurevery;
    m_maxInstances = e.occurendcount > 0 ? e.occurendcount - 1 : MaxInstances;
    m_horizon = e.occurenddate.isValid() ? e.occurenddate : VelaClock::today().addDays(HorizonDays);
    m_start = e.start;
    m_end = e.end;
    m_span = e.end.date().isValid() ? first.daysTo(e.end.date()) : 0;
    m_valid = m_maxInstances > 0 && m_horizon.isValid();
}

QDateTime VelaRecurrence::startOn(const QDate &date) const
{
    return movedToDay(m_start, date);
}

QDateTime VelaRecurrence::endOn(const QDate &date) const
{
    return m_end.date().isValid() ? movedToDay(m_end, date.addDays(m_span)) : m_end;
}

bool VelaRecurrence::step(State &s) const
{
    if (s.count >= m_maxInstances || s.cur >= m_horizon)
        return false;
    QDate next;
    switch (m_type) {
    case 1:
        next = s.cur.addDays(m_every);
        break;
    case 2: {
        const int d = m_weekdays.at(s.pos);
        const int w = s.cur.dayOfWeek();
        next = w < d ? s.cur.addDays(d - w) : s.cur.addDays(7 * qint64(m_every) - w + d);
        s.pos = (s.pos + 1) % m_weekdays.size();
        break;
    }
    case 3:
        next = m_dayNumber == 0 ? nextMonthlyOnDay(s.cur, m_every, m_day) : nextMonthlyOnWeekday(s.cur, m_every, m_day, m_dayNumber);
        break;
    case 4:
        next = s.cur.addYears(m_every);
        break;
    }
    // Past the supported date range the step no longer advances.
    if (!next.isValid() || next <= s.cur)
        return false;
    s.cur = next;
    if (next >= m_horizon)
        return false;
    ++s.count;
    return true;
}

void VelaRecurrence::skip(State &s, const QDate &before) const
{
    const QDate target = before.isValid() ? std::min(before, m_horizon) : m_horizon;
    // A period is proven by stepping through one and finding the same state moved
    // by its days (after a clamped day of the month this can take a second one);
    // the steps commute with that move, so every later period repeats it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (s.cur.daysTo(target) <= 3 * m_periodDays)
            return;
        State next = s;
        for (int i = 0; i < m_periodSteps; ++i) {
            if (!step(next))
                return;
        }
        if (s.cur.daysTo(next.cur) == m_periodDays && next.pos == s.pos) {
            // Whole periods, each of m_periodSteps instances, all before target and within the count.
            const qint64 periods = std::min((s.cur.daysTo(target) - 1) / m_periodDays, qint64(m_maxInstances - s.count) / m_periodSteps);
            s.cur = s.cur.addDays(periods * m_periodDays);
            s.count += int(periods * m_periodSteps);
            return;
        }
        s = next;
    }
}

QList<VelaRecurrence::Occurrence> VelaRecurrence::between(const QDate &from, const QDate &to, int limit) const
{
    QList<Occurrence> result;
    if (!m_valid || limit <= 0)
        return result;
    State s = m_first;
    if (from.isValid()) {
        // Views ask for ranges near the one asked for before.
        if (m_cursor.cur.isValid() && m_cursor.cur < from)
            s = m_cursor;
        skip(s, from);
    }
    State before = s;
    while (step(s)) {
        if (from.isValid() && s.cur < from) {
            before = s;
            continue;
        }
        if (to.isValid() && s.cur > to)
            break;
        result.append(Occurrence{s.count, s.cur});
        if (result.size() >= limit)
            break;
    }
    if (from.isValid())
        m_cursor = before;
    return result;
}

VelaRecurrence::Occurrence VelaRecurrence::last() const
{
    if (!m_valid)
        return Occurrence();
    State s = m_first;
    skip(s, QDate());
    Occurrence o{s.count, s.cur};
    while (step(s))
        o = Occurrence{s.count, s.cur};
    return o.number > 0 ? o : Occurrence();
}

VelaEntryList VelaEntry::instances(const QDate &from, const QDate &to, int limit) const
{
    VelaEntryList result;
    if (!m_expansion)
        return result;
    const VelaRecurrence &rule = m_expansion->rule;
    // Occurrences that can touch the range start up to the entry's length before it.
    QDate first;
    QDate last;
    if (from.isValid()) {
        first = from.addDays(-std::max<qint64>(0, rule.span()));
        last = to.isNull() ? from : to;
    }
    for (const VelaRecurrence::Occurrence &o : rule.between(first, last, limit)) {
        VelaEntry *i = instance(o.number, o.date);
        if (i->touches(from, to))
            result.append(i);
    }
    return result;
}

VelaEntry *VelaEntry::instance(int number, const QDate &date) const
{
    VELA_ASSERT(m_expansion);
    std::map<int, VelaEntry *> &made = m_expansion->made;
    auto it = made.lower_bound(number);
    if (it != made.end() && it->first == number)
        return it->second;
    const VelaRecurrence &rule = m_expansion->rule;
    auto *i = new VelaEntry(this, false);
    i->localid = quint32(number);
    i->parentId = localid;
    i->dirty = 0;
    // An instance changed later through its setters gets a revision of its own.
    i->m_datesRevision = m_datesRevision;
    i->start = rule.startOn(date);
    i->end = rule.endOn(date);
    made.emplace_hint(it, number, i);
    return i;
}

const VelaRecurrence *VelaEntry::recurrence() const
{
    return m_expansion ? &m_expansion->rule : nullptr;
}

void VelaEntry::updRecurrence()
{
    touchDates();
    deleteInstances();
    VelaRecurrence rule(*this);
    if (rule.valid())
        m_expansion.reset(new Expansion{std::move(rule), {}});
}
QString VelaEntry::getRecurrenceText() const
{
    if (recurringtype < 1)
        return QString();

    QString text;
    switch (recurringtype) {
    case 1:
        text = i18np("Event will reoccur every %1 day(s).", "Event will reoccur every %1 day(s).", occurevery);
        break;
    case 2: {
        QStringList names;
        for (int d : occurdays)
            names.append(VelaFormat::getWeekDay(d));
        text = i18np("Event will reoccur every %1 week(s) on following day(s) %2.",
                     "Event will reoccur every %1 week(s) on following day(s) %2.",
                     occurevery,
                     names.join(QLatin1Char(',')));
        break;
    }
    case 3:
        if (occurdays.isEmpty())
            break;
        if (occurdaynumber == 0) {
            text = i18np("Event will reoccur every %1 month(s) on %2 day of the month.",
                         "Event will reoccur every %1 month(s) on %2 day of the month.",
                         occurevery,
                         occurdays.first());
        } else {
            QString which;
            switch (occurdaynumber) {
            case 1:
                which = i18nc("@item the first weekday of a month", "first");
                break;
            case 2:
                which = i18nc("@item the second weekday of a month", "second");
                break;
            case 3:
                which = i18nc("@item the third weekday of a month", "third");
                break;
            case 4:
                which = i18nc("@item the fourth weekday of a month", "fourth");
                break;
            default:
                which = i18nc("@item the last weekday of a month", "last");
                break;
            }
            text = i18np("Event will reoccur every %1 month(s) on %2 %3.",
                         "Event will reoccur every %1 month(s) on %2 %3.",
                         occurevery,
                         which,
                         VelaFormat::getWeekDay(occurdays.first()));
        }
        break;
    case 4:
        text = i18np("Event will reoccur every %1 year(s) on %2 %3.",
                     "Event will reoccur every %1 year(s) on %2 %3.",
                     occurevery,
                     start.date().day(),
                     VelaFormat::getMonth(start.date(), false));
        break;
    default:
        break;
    }
    if (occurendcount > 0)
        text += QLatin1Char(' ') + i18np("Recurrence will end after %1 occurrences.", "Recurrence will end after %1 occurrences.", occurendcount);
    if (occurenddate.isValid())
        text += QLatin1Char(' ') + i18n("Recurrence will end on %1.", VelaFormat::getDay(occurenddate));
    return text;
}

bool VelaEntry::hasValidRule() const
{
    if (occurevery < 1 || !start.date().isValid())
        return false;
    switch (recurringtype) {
    case 1:
    case 4:
        return true;
    case 2:
        return !weekdaysMondayFirst(occurdays).isEmpty();
    case 3:
        return !occurdays.isEmpty() && (occurdaynumber == 0 || (occurdays.first() >= 1 && occurdays.first() <= 7));
    default:
        return false;
    }
}

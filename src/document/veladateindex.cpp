// SPDX-License-Identifier: GPL-2.0-or-later
#include "document/veladateindex.h"

#include "model/velaclock.h"
#include "model/velarecurrence.h"
#include "model/velawire.h"

#include <algorithm>
#include <array>
#include <limits>

namespace
{
// Longer spans would be filed on too many days; they are checked on every query instead.
constexpr qint64 MaxFiledSpan = 92;
// Blocks of instances kept at most; more are made anew.
constexpr int MaxBlocks = 16;
// An occurrence on more days of a block is looked at by every query of the block instead.
constexpr qint64 MaxOccurrenceDaysFiled = 7;
// No slot.
constexpr quint32 NoSlot = std::numeric_limits<quint32>::max();

// How many entries (or rules) ahead the memory of one is asked for, where they are read in turn.
constexpr quint32 Ahead = 16;

void prefetchDates(const VelaEntry *e)
{
    __builtin_prefetch(&e->localid);
    __builtin_prefetch(&e->start);
    __builtin_prefetch(&e->end);
}

// Null dates give the smallest julian day, before every valid one, as QDate compares them.
qint64 day(const QDateTime &dt)
{
    return dt.date().toJulianDay();
}
}

void VelaDateIndex::clear()
{
    m_slots.clear();
    m_freeSlots.clear();
    m_slotOf.clear();
    m_slotOfMade = true;
    m_days.clear();
    m_unbounded.clear();
    m_recurring.clear();
    m_blocks.clear();
    // Nothing filed can be stale.
    m_checkedAt = VelaEntry::lastDatesRevision();
    m_suspect = false;
}

void VelaDateIndex::fileAll(const std::vector<VelaEntry *> &entries)
{
    clear();
    m_slots.resize(entries.size());
    m_slotOfMade = false;
    qint64 first = std::numeric_limits<qint64>::max();
    qint64 last = std::numeric_limits<qint64>::min();
    for (quint32 i = 0; i < m_slots.size(); ++i) {
        // The entries are read in the order they lie in memory, but too far apart for the processor to see it.
        if (i + Ahead < m_slots.size())
            prefetchDates(entries[i + Ahead]);
        Slot &s = m_slots[i];
        s.entry = entries[i];
        read(s);
        if (s.rule)
            m_recurring.push_back(i);
        if (s.unbounded)
            m_unbounded.append(Ref{i, 0});
        if (s.firstDay <= s.lastDay) {
            first = std::min(first, s.firstDay);
            last = std::max(last, s.lastDay);
        }
    }
    if (first > last)
        return;
    const auto fileEach = [this](const auto &dayFilings) {
        for (quint32 i = 0; i < m_slots.size(); ++i)
            fileDays(i, dayFilings);
    };
    // Dates spread over many more days than there are entries: each day as it comes.
    if (quint64(last - first) > 16 * quint64(m_slots.size()) + 4096) {
        fileEach([this](qint64 d) -> QVector<Ref> & {
            return m_days[d];
        });
        return;
    }
    // Counted first, so that each day's filings are allocated once.
    std::vector<quint32> counts(size_t(last - first + 1));
    int daysUsed = 0;
    for (const Slot &s : m_slots) {
        for (qint64 d = s.firstDay; d <= s.lastDay; ++d)
            daysUsed += counts[size_t(d - first)]++ == 0;
    }
    m_days.reserve(daysUsed);
    std::vector<QVector<Ref> *> days(counts.size(), nullptr);
    for (size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] == 0)
            continue;
        QVector<Ref> &filings = m_days[first + qint64(i)];
        filings.reserve(int(counts[i]));
        days[i] = &filings;
    }
    fileEach([&days, first](qint64 d) -> QVector<Ref> & {
        return *days[size_t(d - first)];
    });
}

quint32 VelaDateIndex::slotOf(const VelaEntry *e)
{
    if (!m_slotOfMade) {
        m_slotOf.reserve(int(m_slots.size()));
        for (quint32 i = 0; i < m_slots.size(); ++i) {
            if (m_slots[i].entry)
                m_slotOf.insert(m_slots[i].entry, i);
        }
        m_slotOfMade = true;
    }
    return m_slotOf.value(e, NoSlot);
}

void VelaDateIndex::insert(VelaEntry *e)
{
    if (!e)
        return;
    m_blocks.clear();
    if (m_slots.size() == m_freeSlots.size())
        clear();
    const quint32 filed = slotOf(e);
    if (filed != NoSlot) {
        unfile(filed);
        file(filed);
        return;
    }
    quint32 slot;
    if (!m_freeSlots.empty()) {
        slot = m_freeSlots.back();
        m_freeSlots.pop_back();
    } else {
        slot = quint32(m_slots.size());
        m_slots.emplace_back();
    }
    m_slots[slot].entry = e;
    m_slotOf.insert(e, slot);
    file(slot);
}

void VelaDateIndex::remove(const VelaEntry *e)
{
    const quint32 slot = slotOf(e);
    if (slot == NoSlot)
        return;
    m_slotOf.remove(e);
    m_blocks.clear();
    unfile(slot);
    m_slots[slot] = Slot();
    m_freeSlots.push_back(slot);
}

void VelaDateIndex::read(Slot &s)
{
    const VelaEntry *e = s.entry;
    const QDate start = e->start.date();
    const QDate end = e->end.date();
    s.start = start.toJulianDay();
    s.end = end.toJulianDay();
    s.localid = e->localid;
    s.revision = e->datesRevision();
    s.rule = e->recurrence();
    s.firstDay = 1;
    s.lastDay = 0;
    // Without a start it touches every range up to its end, and without an end nothing.
    s.unbounded = !start.isValid() && end.isValid();
    if (!start.isValid())
        return;
    // Ending before it starts (or without an end), it is listed by ranges that hold its start only.
    const qint64 last = std::max(s.start, s.end);
    if (last - s.start > MaxFiledSpan) {
        s.unbounded = true;
        return;
    }
    s.firstDay = s.start;
    s.lastDay = last;
}

template<typename DayFilings>
void VelaDateIndex::fileDays(quint32 slot, const DayFilings &dayFilings)
{
    const Slot &s = m_slots[slot];
    const quint32 flags = s.end >= s.start ? CoversDay : 0;
    for (qint64 d = s.firstDay; d <= s.lastDay; ++d)
        dayFilings(d).append(Ref{slot, flags | (d == s.start ? FirstDay : 0)});
}

void VelaDateIndex::file(quint32 slot)
{
    Slot &s = m_slots[slot];
    read(s);
    if (s.rule)
        m_recurring.push_back(slot);
    if (s.unbounded)
        m_unbounded.append(Ref{slot, 0});
    fileDays(slot, [this](qint64 d) -> QVector<Ref> & {
        return m_days[d];
    });
}

void VelaDateIndex::unfile(quint32 slot)
{
    Slot &s = m_slots[slot];
    const auto notThis = [slot](const Ref &r) {
        return r.slot == slot;
    };
    for (qint64 d = s.firstDay; d <= s.lastDay; ++d) {
        const auto it = m_days.find(d);
        if (it == m_days.end())
            continue;
        it->erase(std::remove_if(it->begin(), it->end(), notThis), it->end());
        if (it->isEmpty())
            m_days.erase(it);
    }
    if (s.unbounded)
        m_unbounded.erase(std::remove_if(m_unbounded.begin(), m_unbounded.end(), notThis), m_unbounded.end());
    if (s.rule)
        m_recurring.erase(std::remove(m_recurring.begin(), m_recurring.end(), slot), m_recurring.end());
    s.firstDay = 1;
    s.lastDay = 0;
    s.unbounded = false;
    s.rule = nullptr;
}

bool VelaDateIndex::isCurrent(const Slot &s) const
{
    const VelaEntry *e = s.entry;
    if (e->datesRevision() != s.revision || e->localid != s.localid || e->recurrence() != s.rule)
        return false;
    // Dates written straight into the fields, then announced to the document.
    return day(e->start) == s.start && day(e->end) == s.end;
}

void VelaDateIndex::check()
{
    const quint64 now = VelaEntry::lastDatesRevision();
    if (!m_suspect && now == m_checkedAt)
        return;
    // Some entry's dates or rule may have changed, and with a rule its instances were made anew.
    m_blocks.clear();
    for (quint32 i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i].entry && !isCurrent(m_slots[i])) {
            unfile(i);
            file(i);
        }
    }
    m_checkedAt = now;
    m_suspect = false;
}

VelaEntryList VelaDateIndex::find(const QDate &from, const QDate &to, int type, bool withInstances)
{
    VelaEntryList result;
    if (!from.isValid())
        return result;
    check();
    // Sorted by local id, then position (0 for the entry, its number for an
    // instance): each entry comes before its instances.
    std::vector<std::pair<quint64, VelaEntry *>> found;
    const auto take = [&](const Slot &s) {
        if (type == VelaWire::AnyType || s.entry->type == type)
            found.emplace_back(quint64(s.localid) << 32, s.entry);
    };

    const qint64 f = from.toJulianDay();
    const qint64 t = to.isNull() ? f : to.toJulianDay();
    if (to.isNull()) {
        const auto it = m_days.constFind(f);
        if (it != m_days.constEnd()) {
            for (const Ref &r : *it) {
                if (r.flags & CoversDay)
                    take(m_slots[r.slot]);
            }
        }
    } else if (to >= from) {
        // A filing spanning several days of the range counts on the first of them only.
        const auto takeDay = [&](qint64 d, const QVector<Ref> &refs) {
            for (const Ref &r : refs) {
                if (d == f || (r.flags & FirstDay))
                    take(m_slots[r.slot]);
            }
        };
        if (t - f < qint64(m_days.size())) {
            for (qint64 d = f; d <= t; ++d) {
                const auto it = m_days.constFind(d);
                if (it != m_days.constEnd())
                    takeDay(d, *it);
            }
        } else {
            for (auto it = m_days.constBegin(); it != m_days.constEnd(); ++it) {
                if (it.key() >= f && it.key() <= t)
                    takeDay(it.key(), *it);
            }
        }
    } else {
        // A range ending before it begins lists what covers both ends: look at everything.
        for (const Slot &s : m_slots) {
            if (s.entry && s.entry->touches(from, to))
                take(s);
        }
    }
    if (to.isNull() || to >= from) {
        for (const Ref &r : std::as_const(m_unbounded)) {
            const Slot &s = m_slots[r.slot];
            if (s.entry->touches(from, to))
                take(s);
        }
    }
    if (withInstances && !(t >= f && t - f < BlockDays && blockInstances(from, to, f, t, type, found))) {
        int budget = VelaEntry::MaxInstancesListed;
        // Every occurrence comes after the rule's start.
        const QDate last = to.isNull() ? from : to;
        for (quint32 slot : m_recurring) {
            const Slot &s = m_slots[slot];
            if (budget <= 0 || (type != 0 && s.entry->type != type) || s.rule->first() > last)
                continue;
            const VelaEntryList instances = s.entry->instances(from, to, budget);
            budget -= instances.size();
            for (VelaEntry *i : instances)
                found.emplace_back((quint64(s.localid) << 32) | i->localid, i);
        }
    }

    std::sort(found.begin(), found.end(), [](const std::pair<quint64, VelaEntry *> &a, const std::pair<quint64, VelaEntry *> &b) {
        return a.first < b.first;
    });
    result.reserve(int(found.size()));
    for (const auto &p : found)
        result.append(p.second);
    return result;
}

VelaDateIndex::Block *VelaDateIndex::block(qint64 key)
{
    const auto it = m_blocks.find(key);
    if (it != m_blocks.end())
        return it->second.get();
    if (m_blocks.size() >= MaxBlocks)
        m_blocks.clear();
    const qint64 first = key * BlockDays;
    const qint64 last = first + BlockDays - 1;
    // Whether each day from the one before the block to its last is plain (VelaClock::isPlainDay()), asked when needed.
    std::array<qint8, BlockDays + 1> plain;
    plain.fill(-1);
    const auto isPlain = [&plain, first, last](qint64 d) {
        if (d < first - 1 || d > last)
            return true; // a day later it would still be before the block, or after it
        qint8 &p = plain[size_t(d - first + 1)];
        if (p < 0)
            p = VelaClock::isPlainDay(d);
        return p != 0;
    };
    auto b = std::make_unique<Block>();
    std::vector<std::pair<quint32, quint32>> filings; // day of the block, index in found
    int budget = VelaEntry::MaxInstancesListed;
    for (size_t k = 0; k < m_recurring.size(); ++k) {
        if (k + Ahead < m_recurring.size()) {
            const Slot &ahead = m_slots[m_recurring[k + Ahead]];
            __builtin_prefetch(ahead.rule);
            __builtin_prefetch(&ahead.entry->type);
        }
        const Slot &s = m_slots[m_recurring[k]];
        const qint64 length = std::max<qint64>(0, s.rule->span());
        // A day more for an occurrence that can move a day later (see below).
        const QList<VelaRecurrence::Occurrence> occurrences = s.rule->between(QDate::fromJulianDay(first - 1 - length), QDate::fromJulianDay(last), budget);
        budget -= occurrences.size();
        // At the limit the instances listed would depend on the block: the query asks each rule itself.
        if (budget <= 0)
            return nullptr;
        const int type = s.entry->type;
        for (const VelaRecurrence::Occurrence &o : occurrences) {
            const qint64 start = o.date.toJulianDay();
            qint64 end = start + length;
            // A local time the clock skips is moved later, which can take a start or an end to the next day.
            if (!isPlain(start) || !isPlain(end))
                ++end;
            const qint64 firstDay = std::max(start, first);
            const qint64 lastDay = std::min(end, last);
            if (firstDay > lastDay)
                continue;
            const auto index = quint32(b->found.size());
            b->found.push_back(
                Found{(quint64(s.localid) << 32) | quint32(o.number), s.entry, nullptr, QDate(), QDate(), firstDay, lastDay, o.date, o.number, type});
            if (lastDay - firstDay >= MaxOccurrenceDaysFiled) {
                b->spanning.push_back(index);
                continue;
            }
            for (qint64 d = firstDay; d <= lastDay; ++d)
                filings.emplace_back(quint32(d - first), index);
        }
    }
    // By day, counted first.
    std::fill(std::begin(b->dayStart), std::end(b->dayStart), 0);
    for (const auto &f : filings)
        ++b->dayStart[f.first + 1];
    for (qint64 d = 0; d < BlockDays; ++d)
        b->dayStart[d + 1] += b->dayStart[d];
    b->dayRefs.resize(filings.size());
    std::array<quint32, BlockDays> next;
    std::copy(std::begin(b->dayStart), std::begin(b->dayStart) + BlockDays, next.begin());
    for (const auto &f : filings)
        b->dayRefs[next[f.first]++] = f.second;
    return m_blocks.emplace(key, std::move(b)).first->second.get();
}

bool VelaDateIndex::blockInstances(const QDate &from, const QDate &to, qint64 f, qint64 t, int type, std::vector<std::pair<quint64, VelaEntry *>> &found)
{
    std::vector<std::pair<quint64, VelaEntry *>> instances;
    const auto look = [&](Found &o) {
        if (type != VelaWire::AnyType && o.type != type)
            return;
        if (!o.instance) {
            o.instance = o.entry->instance(o.number, o.date);
            o.start = o.instance->start.date();
            o.end = o.instance->end.date();
        }
        if (VelaEntry::touches(o.start, o.end, from, to))
            instances.emplace_back(o.key, o.instance);
    };
    // Julian days are positive for every date of a calendar: division rounds down.
    for (qint64 key = f / BlockDays; key <= t / BlockDays; ++key) {
        Block *b = block(key);
        if (!b)
            return false;
        const qint64 first = key * BlockDays;
        const qint64 a = std::max(f, first) - first;
        const qint64 z = std::min(t, first + BlockDays - 1) - first;
        for (quint32 i = b->dayStart[a]; i < b->dayStart[z + 1]; ++i)
            look(b->found[b->dayRefs[i]]);
        for (quint32 i : b->spanning) {
            Found &o = b->found[i];
            if (o.firstDay <= first + z && o.lastDay >= first + a)
                look(o);
        }
    }
    // An instance covering several days of the range was found on each.
    std::sort(instances.begin(), instances.end());
    instances.erase(std::unique(instances.begin(), instances.end()), instances.end());
    found.insert(found.end(), instances.begin(), instances.end());
    return true;
}

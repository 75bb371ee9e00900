// SPDX-License-Identifier: GPL-2.0-or-later
#include "document/veladateindex.h"

#include "model/velarecurrence.h"
#include "model/velawire.h"

#include <algorithm>

namespace
{
// Longer spans would be filed on too many days; they are checked on every query instead.
constexpr qint64 MaxFiledSpan = 92;
// Blocks of instances kept at most; more are made anew.
constexpr int MaxBlocks = 16;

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
    m_days.clear();
    m_unbounded.clear();
    m_recurring.clear();
    m_blocks.clear();
    // Nothing filed can be stale.
    m_checkedAt = VelaEntry::lastDatesRevision();
    m_suspect = false;
}

void VelaDateIndex::insert(VelaEntry *e)
{
    if (!e)
        return;
    m_blocks.clear();
    if (m_slotOf.isEmpty())
        clear();
    const auto it = m_slotOf.constFind(e);
    if (it != m_slotOf.constEnd()) {
        unfile(*it);
        file(*it);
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
    const auto it = m_slotOf.find(e);
    if (it == m_slotOf.end())
        return;
    const quint32 slot = *it;
    m_slotOf.erase(it);
    m_blocks.clear();
    unfile(slot);
    m_slots[slot] = Slot();
    m_freeSlots.push_back(slot);
}

void VelaDateIndex::file(quint32 slot)
{
    Slot &s = m_slots[slot];
    const VelaEntry *e = s.entry;
    s.start = day(e->start);
    s.end = day(e->end);
    s.localid = e->localid;
    s.revision = e->datesRevision();
    s.rule = e->recurrence();
    s.firstDay = 1;
    s.lastDay = 0;
    s.unbounded = false;
    if (s.rule)
        m_recurring.push_back(slot);
    if (!e->start.date().isValid()) {
        // Without a start it touches every range up to its end, and without an end nothing.
        if (e->end.date().isValid()) {
            m_unbounded.append(Ref{slot, 0});
            s.unbounded = true;
        }
        return;
    }
    // Ending before it starts (or without an end), it is listed by ranges that hold its start only.
    const qint64 last = std::max(s.start, s.end);
    if (last - s.start > MaxFiledSpan) {
        m_unbounded.append(Ref{slot, 0});
        s.unbounded = true;
        return;
    }
    const quint32 flags = s.end >= s.start ? CoversDay : 0;
    for (qint64 d = s.start; d <= last; ++d)
        m_days[d].append(Ref{slot, flags | (d == s.start ? FirstDay : 0)});
    s.firstDay = s.start;
    s.lastDay = last;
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

const VelaDateIndex::Block *VelaDateIndex::block(qint64 key)
{
    const auto it = m_blocks.constFind(key);
    if (it != m_blocks.constEnd())
        return &*it;
    if (m_blocks.size() >= MaxBlocks)
        m_blocks.clear();
    const qint64 first = key * BlockDays;
    const qint64 last = first + BlockDays - 1;
    Block b;
    int budget = VelaEntry::MaxInstancesListed;
    for (quint32 slot : m_recurring) {
        const Slot &s = m_slots[slot];
        const VelaEntryList instances = s.entry->instances(QDate::fromJulianDay(first), QDate::fromJulianDay(last), budget);
        budget -= instances.size();
        // At the limit the instances listed would depend on the block: the query asks each rule itself.
        if (budget <= 0)
            return nullptr;
        for (VelaEntry *i : instances) {
            const Found found{(quint64(s.localid) << 32) | i->localid, i, s.entry->type};
            const qint64 start = day(i->start);
            // Ending before it starts, it is found on its start day.
            for (qint64 d = std::max(start, first); d <= std::min(std::max(start, day(i->end)), last); ++d)
                b.days[d].push_back(found);
        }
    }
    return &*m_blocks.insert(key, std::move(b));
}

bool VelaDateIndex::blockInstances(const QDate &from, const QDate &to, qint64 f, qint64 t, int type, std::vector<std::pair<quint64, VelaEntry *>> &found)
{
    // Julian days are positive for every date of a calendar: division rounds down.
    std::vector<std::pair<quint64, VelaEntry *>> instances;
    for (qint64 key = f / BlockDays; key <= t / BlockDays; ++key) {
        const Block *b = block(key);
        if (!b)
            return false;
        for (qint64 d = std::max(f, key * BlockDays); d <= std::min(t, key * BlockDays + BlockDays - 1); ++d) {
            const auto it = b->days.constFind(d);
            if (it == b->days.constEnd())
                continue;
            for (const Found &i : *it) {
                if ((type == VelaWire::AnyType || i.type == type) && i.instance->touches(from, to))
                    instances.emplace_back(i.key, i.instance);
            }
        }
    }
    // An instance covering several days of the range was found on each.
    std::sort(instances.begin(), instances.end());
    instances.erase(std::unique(instances.begin(), instances.end()), instances.end());
    found.insert(found.end(), instances.begin(), instances.end());
    return true;
}

// SPDX-License-Identifier: GPL-2.0-or-later
#include "document/veladateindex.h"

#include <algorithm>

namespace
{
// Longer spans would be filed on too many days; they are checked on every query instead.
constexpr qint64 MaxFiledSpan = 92;

// Null dates give the smallest julian day, before every valid one, as QDate compares them.
qint64 day(const QDateTime &dt)
{
    return dt.date().toJulianDay();
}
}

bool VelaDateIndex::touches(const VelaEntry *e, const QDate &from, const QDate &to)
{
    // A null from lets everything pass here, whereas find() returns an empty list for it.
    if (from.isNull())
        return true;
    const QDate s = e->start.date();
    const QDate end = e->end.date();
    // The test on the start keeps an entry whose end is null or lies before its start. One
    // starting on the 10th without an end passes for the 8th to the 12th, though its end fails the
    // comparison.
    if (!to.isNull())
        return (s >= from || end >= from) && s <= to;
    return s <= from && from <= end;
}

void VelaDateIndex::clear()
{
    m_slots.clear();
    m_freeSlots.clear();
    m_slotOf.clear();
    m_days.clear();
    m_unbounded.clear();
    // Nothing filed can be stale.
    m_checkedAt = VelaEntry::lastDatesRevision();
    m_instancesCheckedAt = VelaEntry::lastInstanceDatesRevision();
    m_suspect = false;
}

void VelaDateIndex::insert(VelaEntry *e)
{
    if (!e)
        return;
    // With nothing filed, starting over takes a new baseline from the revision counters and drops
    // the freed slots, so numbering begins at 0 again.
    if (m_slotOf.isEmpty())
        clear();
    const auto it = m_slotOf.constFind(e);
    if (it != m_slotOf.constEnd()) {
        // The old filings must go first: file() resets the recorded day range, and without it
        // unfile() could no longer find them.
        unfile(*it);
        file(*it);
        return;
    }
    quint32 slot;
    if (!m_freeSlots.empty()) {
        // Refs hold slot numbers, so slots are never moved or compacted; a freed one is handed out
        // again instead.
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

// Here e serves only as a key, and unfile() compares slot numbers without following the item
// pointers. An entry must still be removed before it is deleted, because check() reads every entry
// that is filed.
void VelaDateIndex::remove(const VelaEntry *e)
{
    const auto it = m_slotOf.find(e);
    if (it == m_slotOf.end())
        return;
    const quint32 slot = *it;
    m_slotOf.erase(it);
    unfile(slot);
    // The null entry marks the slot as free, and check() and find() skip it.
    m_slots[slot] = Slot();
    m_freeSlots.push_back(slot);
}

// Records the state that isCurrent() compares later, then files the entry as ordinal 0 and its
// instances from 1 up. Expects a slot without filings.
void VelaDateIndex::file(quint32 slot)
{
    Slot &s = m_slots[slot];
    VelaEntry *e = s.entry;
    s.start = day(e->start);
    s.end = day(e->end);
    s.localid = e->localid;
    s.revision = e->datesRevision();
    s.instanceCount = e->instances.size();
    s.instanceRevision = 0;
    s.firstDay = 1;
    s.lastDay = 0;
    s.unbounded = false;
    fileItem(slot, e, 0);
    quint32 ordinal = 0;
    for (VelaEntry *i : std::as_const(e->instances)) {
        s.instanceRevision = std::max(s.instanceRevision, i->datesRevision());
        fileItem(slot, i, ++ordinal);
    }
}

// Puts one item either on each day it touches or once in the unbounded list, never in both, so
// find() can go through the two without listing it twice.
void VelaDateIndex::fileItem(quint32 slot, VelaEntry *item, quint32 ordinal)
{
    Slot &s = m_slots[slot];
    const qint64 first = day(item->start);
    const qint64 end = day(item->end);
    if (!item->start.date().isValid()) {
        // Without a start it touches every range up to its end, and without an end nothing.
        if (item->end.date().isValid()) {
            m_unbounded.append(Ref{item, slot, ordinal});
            s.unbounded = true;
        }
        return;
    }
    // Ending before it starts (or without an end), it is listed by ranges that hold its start only.
    const qint64 last = std::max(first, end);
    if (last - first > MaxFiledSpan) {
        m_unbounded.append(Ref{item, slot, ordinal});
        s.unbounded = true;
        return;
    }
    // An item from day 100 to 102 gets three filings, all with CoversDay, and FirstDay only on day
    // 100. One starting on day 100 without an end gets a single filing with FirstDay alone.
    const quint32 flags = ordinal | (end >= first ? CoversDay : 0);
    for (qint64 d = first; d <= last; ++d)
        m_days[d].append(Ref{item, slot, flags | (d == first ? FirstDay : 0)});
    // The slot keeps one range around the days of the entry and all its instances, so days inside
    // it may hold no filing of this slot.
    if (s.firstDay > s.lastDay) {
        s.firstDay = first;
        s.lastDay = last;
    } else {
        s.firstDay = std::min(s.firstDay, first);
        s.lastDay = std::max(s.lastDay, last);
    }
}

void VelaDateIndex::unfile(quint32 slot)
{
    Slot &s = m_slots[slot];
    // Drops the slot's filings from one day and the day itself once it is empty, so m_days.size()
    // counts only days in use. Returns the next position for the sweep below.
    const auto clean = [this, slot](QHash<qint64, QVector<Ref>>::iterator it) {
        QVector<Ref> &refs = *it;
        refs.erase(std::remove_if(refs.begin(),
                                  refs.end(),
                                  [slot](const Ref &r) {
                                      return r.slot == slot;
                                  }),
                   refs.end());
        return refs.isEmpty() ? m_days.erase(it) : ++it;
    };
    if (s.firstDay <= s.lastDay) {
        // Day by day, unless the days filed on are fewer than the span (a long recurrence).
        if (s.lastDay - s.firstDay < qint64(m_days.size())) {
            for (qint64 d = s.firstDay; d <= s.lastDay; ++d) {
                const auto it = m_days.find(d);
                if (it != m_days.end())
                    clean(it);
            }
        } else {
            for (auto it = m_days.begin(); it != m_days.end();) {
                if (it.key() >= s.firstDay && it.key() <= s.lastDay)
                    it = clean(it);
                else
                    ++it;
            }
        }
    }
    if (s.unbounded) {
        m_unbounded.erase(std::remove_if(m_unbounded.begin(),
                                         m_unbounded.end(),
                                         [slot](const Ref &r) {
                                             return r.slot == slot;
                                         }),
                          m_unbounded.end());
    }
    // Back to the empty range, so unfiling the slot again does nothing.
    s.firstDay = 1;
    s.lastDay = 0;
    s.unbounded = false;
}

bool VelaDateIndex::isCurrent(const Slot &s, bool withInstances) const
{
    const VelaEntry *e = s.entry;
    // The local id is compared too, since find() sorts by the filed copy of it.
    if (e->datesRevision() != s.revision || e->localid != s.localid || e->instances.size() != s.instanceCount)
        return false;
    // Dates written straight into the fields, then announced to the document.
    if (day(e->start) != s.start || day(e->end) != s.end)
        return false;
    if (!withInstances)
        return true;
    // The same maximum that file() stored.
    quint32 revision = 0;
    for (const VelaEntry *i : e->instances)
        revision = std::max(revision, i->datesRevision());
    return revision == s.instanceRevision;
}

void VelaDateIndex::check()
{
    const quint64 now = VelaEntry::lastDatesRevision();
    // The usual case: no counter moved and nobody called invalidate(), so the query costs no pass
    // over the slots.
    if (!m_suspect && now == m_checkedAt)
        return;
    // Instances change only with their entry's expansion, unless their own setters were used.
    const quint64 instancesNow = VelaEntry::lastInstanceDatesRevision();
    const bool withInstances = instancesNow != m_instancesCheckedAt;
    for (quint32 i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i].entry && !isCurrent(m_slots[i], withInstances)) {
            unfile(i);
            file(i);
        }
    }
    m_checkedAt = now;
    m_instancesCheckedAt = instancesNow;
    m_suspect = false;
}

VelaEntryList VelaDateIndex::find(const QDate &from, const QDate &to, int type, bool withInstances)
{
    VelaEntryList result;
    if (!from.isValid())
        return result;
    // Must come before any filing is read, as the filed pointers and days may be out of date until
    // then.
    check();
    // Sorted by local id, then position: each entry comes before its instances.
    std::vector<std::pair<quint64, VelaEntry *>> found;
    const auto take = [&](const Ref &r) {
        const quint32 ordinal = r.ordinal & OrdinalMask;
        if (ordinal != 0 && !withInstances)
            return;
        const Slot &s = m_slots[r.slot];
        // The type is read from the entry at query time, so changing it needs no new filing.
        // Instances are judged by the type of their entry.
        if (type != 0 && s.entry->type != type)
            return;
        // For local id 7 the entry gets the key 7 << 32 and its second instance the same plus 2,
        // so the entry sorts first and its instances follow in order.
        found.emplace_back((quint64(s.localid) << 32) | ordinal, r.item);
    };

    const qint64 f = from.toJulianDay();
    if (to.isNull()) {
        const auto it = m_days.constFind(f);
        if (it != m_days.constEnd()) {
            // An item is filed at most once per day, so a single day needs no check for
            // duplicates. Without CoversDay it ends before its start or has no end, which
            // touches() rejects here.
            for (const Ref &r : *it) {
                if (r.ordinal & CoversDay)
                    take(r);
            }
        }
    } else if (to >= from) {
        const qint64 t = to.toJulianDay();
        // A filing spanning several days of the range counts on the first of them only.
        const auto takeDay = [&](qint64 d, const QVector<Ref> &refs) {
            for (const Ref &r : refs) {
                // An item filed on days 100 to 102 is taken on day 101 for the range 101 to 105,
                // and skipped on 102 as that is neither the first day of the range nor its own.
                if (d == f || (r.ordinal & FirstDay))
                    take(r);
            }
        };
        // Walks whichever is smaller: the days asked for or the days in use. A range of 365 days
        // over 50 used days goes through the 50.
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
        for (quint32 i = 0; i < m_slots.size(); ++i) {
            const Slot &s = m_slots[i];
            if (!s.entry)
                continue;
            // With from on the 12th and to on the 10th, an entry from the 8th to the 14th passes,
            // and one from the 11th to the 14th does not.
            if (touches(s.entry, from, to))
                take(Ref{s.entry, i, 0});
            quint32 ordinal = 0;
            for (VelaEntry *inst : std::as_const(s.entry->instances)) {
                ++ordinal;
                if (touches(inst, from, to))
                    take(Ref{inst, i, ordinal});
            }
        }
    }
    // The reversed range has already looked at the unbounded items through their slots; going
    // through them again would list them twice.
    if (to.isNull() || to >= from) {
        for (const Ref &r : std::as_const(m_unbounded)) {
            if (touches(r.item, from, to))
                take(r);
        }
    }

    // The hash yields days in no fixed order, so the order of the result comes from this sort
    // alone.
    std::sort(found.begin(), found.end(), [](const std::pair<quint64, VelaEntry *> &a, const std::pair<quint64, VelaEntry *> &b) {
        return a.first < b.first;
    });
    result.reserve(int(found.size()));
    for (const auto &p : found)
        result.append(p.second);
    return result;
}

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELADATEINDEX_H
#define VELADATEINDEX_H

#include <QDate>
#include <QHash>
#include <QVector>

#include "model/velaentry.h"

#include <memory>
#include <unordered_map>
#include <vector>

/**
 * The stored entries of a document filed by the days they touch, so that a
 * query by date looks only at what can touch it; the recurring ones are asked
 * for their instances in the range queried (VelaEntry::instances()).
 *
 * The document tells it about entries added and removed. Entries are also
 * changed in place by code that does not tell the document, so before a query
 * the index compares what it filed with the entries (their dates, their date
 * revision, their rule) whenever any entry's dates may have changed since
 * the last comparison: VelaEntry::lastDatesRevision() moved, or the document
 * said so with invalidate().
 */
class VelaDateIndex
{
public:
    VelaDateIndex() = default;
    VelaDateIndex(const VelaDateIndex &) = delete;
    VelaDateIndex &operator=(const VelaDateIndex &) = delete;

    void clear();
    /// Files these entries and nothing else (a document just opened).
    void fileAll(const std::vector<VelaEntry *> &entries);
    /// Files e and its instances; an entry filed already is filed anew.
    void insert(VelaEntry *e);
    void remove(const VelaEntry *e);
    /// An entry may have been changed in place without its setters.
    void invalidate()
    {
        m_suspect = true;
    }

    /**
     * What VelaDoc::getEntries() lists for a valid from: the entries (of that
     * type, any for 0) passing VelaEntry::touches() and, with instances, their
     * instances passing it (VelaEntry::MaxInstancesListed at most), each entry
     * before its instances, entries in local id order.
     */
    VelaEntryList find(const QDate &from, const QDate &to, int type, bool withInstances);

private:
    /// One filing of an entry on one day (or in the unbounded list).
    struct Ref {
        quint32 slot;
        quint32 flags;
    };
    static constexpr quint32 FirstDay = 1u << 31; ///< filed on its start day
    static constexpr quint32 CoversDay = 1u << 30; ///< lists on every day it is filed on

    /// What was filed for one stored entry, to find its filings and to notice a change.
    struct Slot {
        VelaEntry *entry = nullptr; // null: free
        qint64 start = 0; // julian days as filed
        qint64 end = 0;
        qint64 firstDay = 1; // the days filed on, empty when firstDay > lastDay
        qint64 lastDay = 0;
        quint32 localid = 0;
        quint32 revision = 0;
        const VelaRecurrence *rule = nullptr; // as filed; listed in m_recurring when set
        bool unbounded = false; // has a filing in m_unbounded
    };

    /**
     * An occurrence of a recurring entry that may touch a block, found by the
     * rule's dates: its instance is made when a query first looks at it.
     */
    struct Found {
        quint64 key; // local id, then occurrence number: the order listed
        VelaEntry *entry;
        VelaEntry *instance; // null until made
        QDate start; // the instance's dates once made: a query reads no instance
        QDate end;
        qint64 firstDay; // the days of the block it is looked at on
        qint64 lastDay;
        QDate date;
        int number;
        int type;
    };
    /**
     * The occurrences of every recurring entry touching one block of
     * BlockDays days: those of a few days each filed by day, longer ones
     * looked at by every query of the block.
     */
    static constexpr qint64 BlockDays = 64;
    struct Block {
        std::vector<Found> found;
        /// Day i of the block files dayRefs[dayStart[i]] up to dayRefs[dayStart[i + 1]] (indexes into found).
        quint32 dayStart[BlockDays + 1];
        std::vector<quint32> dayRefs;
        std::vector<quint32> spanning;
    };

    void check();
    bool isCurrent(const Slot &s) const;
    /// Takes the dates and rule of its entry into s, and the days it is to be filed on.
    void read(Slot &s);
    void file(quint32 slot);
    void unfile(quint32 slot);
    /// The slot of a filed entry, or NoSlot.
    quint32 slotOf(const VelaEntry *e);
    /// Appends the filings of a slot read already to dayFilings(day), a day's list.
    template<typename DayFilings>
    void fileDays(quint32 slot, const DayFilings &dayFilings);
    /// The block of days [key * BlockDays, ...], made when missing; null when it would list too many instances.
    Block *block(qint64 key);
    /// The instances touching from..to through the blocks (f..t in julian days, a few blocks at most); false when a block could not be made.
    bool blockInstances(const QDate &from, const QDate &to, qint64 f, qint64 t, int type, std::vector<std::pair<quint64, VelaEntry *>> &found);

    std::vector<Slot> m_slots;
    std::vector<quint32> m_freeSlots;
    /// Made when an entry is first looked up after fileAll(), which needs none.
    QHash<const VelaEntry *, quint32> m_slotOf;
    bool m_slotOfMade = true;
    /// Day (julian) to the filings touching it.
    QHash<qint64, QVector<Ref>> m_days;
    /// Filings too long to file by day, or without a start: checked on every query.
    QVector<Ref> m_unbounded;
    /// The slots of entries with a rule: asked for their instances by a query with instances.
    std::vector<quint32> m_recurring;
    /// The occurrences of the blocks asked for since the last change, by block (julian day / BlockDays):
    /// the days of a month are asked for one by one, each rule is asked once for them all.
    std::unordered_map<qint64, std::unique_ptr<Block>> m_blocks;
    quint64 m_checkedAt = 0;
    bool m_suspect = false;
};

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELADATEINDEX_H
#define VELADATEINDEX_H

#include <QDate>
#include <QHash>
#include <QVector>

#include "model/velaentry.h"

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

    void check();
    bool isCurrent(const Slot &s) const;
    void file(quint32 slot);
    void unfile(quint32 slot);

    std::vector<Slot> m_slots;
    std::vector<quint32> m_freeSlots;
    QHash<const VelaEntry *, quint32> m_slotOf;
    /// Day (julian) to the filings touching it.
    QHash<qint64, QVector<Ref>> m_days;
    /// Filings too long to file by day, or without a start: checked on every query.
    QVector<Ref> m_unbounded;
    /// The slots of entries with a rule: asked for their instances on every query with instances.
    std::vector<quint32> m_recurring;
    quint64 m_checkedAt = 0;
    bool m_suspect = false;
};

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELADATEINDEX_H
#define VELADATEINDEX_H

#include <QDate>
#include <QHash>
#include <QVector>

#include "model/velaentry.h"

#include <vector>

/**
 * The stored entries of a document and their recurrence instances filed by the
 * days they touch, so that a query by date looks only at what can touch it.
 *
 * The document tells it about entries added and removed. Entries are also
 * changed in place by code that does not tell the document, so before a query
 * the index compares what it filed with the entries (their dates, their date
 * revision, their instances) whenever any entry's dates may have changed since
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
     * type, any for 0) passing touches() and, with instances, their instances
     * passing it, each entry before its instances, entries in local id order.
     */
    VelaEntryList find(const QDate &from, const QDate &to, int type, bool withInstances);

    /// The date filter of VelaDoc::getEntries(): with a null to, whether e covers
    /// from; else whether it starts by to and does not end before from.
    static bool touches(const VelaEntry *e, const QDate &from, const QDate &to);

private:
    /// One filing of an entry or instance on one day (or in the unbounded list).
    struct Ref {
        VelaEntry *item;
        quint32 slot;
        /// The position (0 for the entry, 1 + index for an instance) and the flags below.
        quint32 ordinal;
    };
    static constexpr quint32 FirstDay = 1u << 31; ///< filed on its start day
    static constexpr quint32 CoversDay = 1u << 30; ///< lists on every day it is filed on
    static constexpr quint32 OrdinalMask = CoversDay - 1;

    /// What was filed for one stored entry, to find its filings and to notice a change.
    struct Slot {
        VelaEntry *entry = nullptr; // null: free
        qint64 start = 0; // julian days as filed
        qint64 end = 0;
        qint64 firstDay = 1; // the days filed on, empty when firstDay > lastDay
        qint64 lastDay = 0;
        quint32 localid = 0;
        quint32 revision = 0;
        quint32 instanceRevision = 0; // the largest of the instances
        int instanceCount = 0;
        bool unbounded = false; // has filings in m_unbounded
    };

    void check();
    bool isCurrent(const Slot &s, bool withInstances) const;
    void file(quint32 slot);
    void fileItem(quint32 slot, VelaEntry *item, quint32 ordinal);
    void unfile(quint32 slot);

    std::vector<Slot> m_slots;
    std::vector<quint32> m_freeSlots;
    QHash<const VelaEntry *, quint32> m_slotOf;
    /// Day (julian) to the filings touching it.
    QHash<qint64, QVector<Ref>> m_days;
    /// Filings too long to file by day, or without a start: checked on every query.
    QVector<Ref> m_unbounded;
    quint64 m_checkedAt = 0;
    quint64 m_instancesCheckedAt = 0;
    bool m_suspect = false;
};

#endif

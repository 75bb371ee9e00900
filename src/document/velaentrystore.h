// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAENTRYSTORE_H
#define VELAENTRYSTORE_H

#include <QtGlobal>

#include <cstddef>
#include <iterator>
#include <map>
#include <vector>

class VelaEntry;

/**
 * The stored entries of a document by local id, gone through in local id
 * order. Local ids are handed out one after another, and a calendar file
 * holds its entries in their order, so that is also the order the entries
 * were made in: going through them reads memory in order, where a hash
 * would jump between its nodes and the entries for each one. Ids up to
 * about twice the number of entries are kept in a table by id, any larger
 * (as a hand-made file may have) in a map. It owns nothing.
 */
class VelaEntryStore
{
public:
    VelaEntry *value(quint32 localid) const
    {
        if (localid < m_table.size())
            return m_table[localid];
        const auto it = m_far.find(localid);
        return it == m_far.end() ? nullptr : it->second;
    }
    /// Stores e under localid, in place of any entry stored there.
    void insert(quint32 localid, VelaEntry *e);
    void remove(quint32 localid);
    void clear();
    void reserve(int count);
    int size() const
    {
        return m_count;
    }
    bool isEmpty() const
    {
        return m_count == 0;
    }

    /// In local id order.
    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = VelaEntry *;
        using difference_type = std::ptrdiff_t;
        using pointer = VelaEntry *const *;
        using reference = VelaEntry *const &;

        reference operator*() const
        {
            return m_index < m_store->m_table.size() ? m_store->m_table[m_index] : m_far->second;
        }
        const_iterator &operator++();
        bool operator==(const const_iterator &other) const
        {
            return m_index == other.m_index && m_far == other.m_far;
        }
        bool operator!=(const const_iterator &other) const
        {
            return !(*this == other);
        }

    private:
        friend class VelaEntryStore;
        const_iterator(const VelaEntryStore *store, size_t index, std::map<quint32, VelaEntry *>::const_iterator far);
        void skipEmpty();
        const VelaEntryStore *m_store;
        size_t m_index; // in the table, then its size for the map
        std::map<quint32, VelaEntry *>::const_iterator m_far;
    };
    const_iterator begin() const;
    const_iterator end() const;
    const_iterator cbegin() const
    {
        return begin();
    }
    const_iterator cend() const
    {
        return end();
    }

private:
    /// Ids below its size, empty slots null; every id of the map is larger.
    std::vector<VelaEntry *> m_table;
    std::map<quint32, VelaEntry *> m_far;
    int m_count = 0;
};

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#include "document/velaentrystore.h"

#include <algorithm>

namespace
{
// How many slots ahead of a walk the memory of an entry is asked for.
constexpr size_t Ahead = 16;

// The table grows to an id when it stays within about twice the entries stored.
size_t tableLimit(int count)
{
    return 2 * size_t(count) + 1024;
}
}

void VelaEntryStore::insert(quint32 localid, VelaEntry *e)
{
    if (localid >= m_table.size() && localid < tableLimit(m_count + 1)) {
        // The map's ids the table now reaches move into it.
        m_table.resize(std::max(size_t(localid) + 1, std::min(2 * m_table.size(), tableLimit(m_count + 1))), nullptr);
        for (auto it = m_far.begin(); it != m_far.end() && it->first < m_table.size(); it = m_far.erase(it))
            m_table[it->first] = it->second;
    }
    if (localid < m_table.size()) {
        m_count += m_table[localid] == nullptr;
        m_table[localid] = e;
        return;
    }
    const auto [it, added] = m_far.insert_or_assign(localid, e);
    Q_UNUSED(it)
    m_count += added;
}

void VelaEntryStore::remove(quint32 localid)
{
    if (localid < m_table.size()) {
        m_count -= m_table[localid] != nullptr;
        m_table[localid] = nullptr;
        return;
    }
    m_count -= int(m_far.erase(localid));
}

void VelaEntryStore::clear()
{
    m_table.clear();
    m_far.clear();
    m_count = 0;
}

void VelaEntryStore::reserve(int count)
{
    m_table.reserve(tableLimit(count));
}

VelaEntryStore::const_iterator::const_iterator(const VelaEntryStore *store, size_t index, std::map<quint32, VelaEntry *>::const_iterator far)
    : m_store(store)
    , m_index(index)
    , m_far(far)
{
    skipEmpty();
}

void VelaEntryStore::const_iterator::skipEmpty()
{
    const std::vector<VelaEntry *> &table = m_store->m_table;
    while (m_index < table.size() && !table[m_index])
        ++m_index;
}

VelaEntryStore::const_iterator &VelaEntryStore::const_iterator::operator++()
{
    const std::vector<VelaEntry *> &table = m_store->m_table;
    if (m_index < table.size()) {
        ++m_index;
        skipEmpty();
        // The entries lie in memory in this order, but too far apart for the
        // processor to see it: their first two lines (the ids, kind, reminder
        // and dates) are asked for some way ahead.
        if (m_index + Ahead < table.size() && table[m_index + Ahead]) {
            const char *ahead = reinterpret_cast<const char *>(table[m_index + Ahead]);
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
        }
    } else {
        ++m_far;
    }
    return *this;
}

VelaEntryStore::const_iterator VelaEntryStore::begin() const
{
    return const_iterator(this, 0, m_far.begin());
}

VelaEntryStore::const_iterator VelaEntryStore::end() const
{
    return const_iterator(this, m_table.size(), m_far.end());
}

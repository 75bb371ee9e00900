// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/velaentry.h"

#include <QDataStream>

#include <algorithm>

#include "model/velastream.h"

// Orders and searches pointer lists of entries and turns a single entry into a stream record and
// back; sort() takes its order from compare(), which looks at the start alone.
void VelaEntryList::sort()
{
    std::sort(begin(), end(), [](const VelaEntry *a, const VelaEntry *b) {
        return compare(a, b) < 0;
    });
}

VelaEntry *VelaEntryList::getByGlobalId(quint32 id) const
{
    for (VelaEntry *entry : *this) {
        if (entry->globalid == id)
            return entry;
    }
    return nullptr;
}

int VelaEntryList::compare(const VelaEntry *a, const VelaEntry *b)
{
    if (a->start < b->start)
        return -1;
    if (b->start < a->start)
        return 1;
    return 0;
}

void VelaEntryList::writeItem(QDataStream &stream, const VelaEntry *entry)
{
    stream << *entry;
}

VelaEntry *VelaEntryList::readItem(QDataStream &stream)
{
    auto *entry = new VelaEntry;
    stream >> *entry;
    // No list holds the new entry yet, so a failed read has to delete it here.
    if (!VelaStream::isOk(stream)) {
        delete entry;
        return nullptr;
    }
    return entry;
}

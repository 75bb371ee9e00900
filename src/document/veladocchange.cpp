// SPDX-License-Identifier: GPL-2.0-or-later
#include "document/veladocchange.h"

#include <algorithm>
#include <memory>

#include "document/veladoc.h"
#include "model/velaentry.h"
#include "model/velawire.h"

VelaDocChange::VelaDocChange(const VelaDoc *doc, const QString &text, const QList<quint32> &changed, const QList<quint32> &created)
    : m_text(text)
    , m_firstNewId(doc->nextLocalId())
{
    add(doc, changed, created);
}

void VelaDocChange::add(const VelaDoc *doc, const QList<quint32> &changed, const QList<quint32> &created)
{
    for (quint32 id : created) {
        if (id != 0 && !recorded(id))
            m_records.push_back({id, QByteArray(), QByteArray()});
    }
    for (quint32 id : changed) {
        if (id != 0 && !recorded(id))
            m_records.push_back({id, content(doc, id), QByteArray()});
    }
}

void VelaDocChange::finish(const VelaDoc *doc)
{
    for (quint32 id = m_firstNewId; id < doc->nextLocalId(); ++id) {
        if (doc->getEntry(id) && !recorded(id))
            m_records.push_back({id, QByteArray(), QByteArray()});
    }
    for (Record &record : m_records)
        record.after = content(doc, record.localid);
}

bool VelaDocChange::isEmpty() const
{
    return std::all_of(m_records.cbegin(), m_records.cend(), [](const Record &record) {
        return record.before == record.after;
    });
}

int VelaDocChange::needs(bool undo) const
{
    int needs = 0;
    for (const Record &record : m_records) {
        const QByteArray &from = undo ? record.after : record.before;
        const QByteArray &to = undo ? record.before : record.after;
        if (from == to)
            continue;
        needs |= to.isEmpty() ? Deletes : Writes;
    }
    return needs;
}

bool VelaDocChange::applies(const VelaDoc *doc, bool undo) const
{
    return std::all_of(m_records.cbegin(), m_records.cend(), [doc, undo](const Record &record) {
        return content(doc, record.localid) == (undo ? record.after : record.before);
    });
}

bool VelaDocChange::apply(VelaDoc *doc, bool undo) const
{
    if (!applies(doc, undo))
        return false;
    for (const Record &record : m_records) {
        const QByteArray &to = undo ? record.before : record.after;
        if (to == (undo ? record.after : record.before))
            continue;
        VelaEntry *current = doc->getEntry(record.localid);
        if (to.isEmpty()) {
            // As the user's own deletion: a tombstone where the server knows the entry.
            doc->deleteEntry(current, false);
            continue;
        }
        std::unique_ptr<VelaEntry> entry(VelaEntry::fromByteArray(to));
        if (!entry)
            continue;
        entry->localid = record.localid;
        // Where the server still knows the entry (a tombstone not sent yet included), it is changed
        // there; an entry it no longer knows goes to it as a new one.
        entry->globalid = current ? current->globalid : 0;
        // A reminder the user was shown is not given again.
        if (current)
            entry->reminderfired = current->reminderfired;
        entry->uDirty(1);
        doc->addEntry(entry.release());
    }
    doc->updateAlarm();
    doc->slotUpdateAllViews(nullptr);
    return true;
}

QByteArray VelaDocChange::content(const VelaDoc *doc, quint32 localid)
{
    const VelaEntry *stored = doc->getEntry(localid);
    if (!stored || stored->type == VelaWire::Tombstone)
        return QByteArray();
    VelaEntry copy(stored, false);
    copy.globalid = 0;
    copy.dirty = 0;
    copy.reminderfired = false;
    // Until the first synchronisation the user's own entries name no owner; the server names the user.
    if (copy.user == doc->getUserId())
        copy.user = 0;
    // The server gives back an empty text as an empty string, not a null one.
    if (copy.title.isEmpty())
        copy.title = QString();
    if (copy.description.isEmpty())
        copy.description = QString();
    return VelaEntry::asByteArray(copy);
}

bool VelaDocChange::recorded(quint32 localid) const
{
    return std::any_of(m_records.cbegin(), m_records.cend(), [localid](const Record &record) {
        return record.localid == localid;
    });
}

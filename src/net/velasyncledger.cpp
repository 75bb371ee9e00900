// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/velasyncledger.h"

#include <QTextStream>

#include <algorithm>

#include "document/veladoc.h"
#include "document/velaxml.h"

// Tracks the entries of sync requests until a reply settles them. entriesToSend() picks a batch,
// and recordSent() must then get that same list and more flag, because it notes a snapshot and a
// content key of each entry and where the next batch starts. Afterwards requestFailed() moves the
// new entries into doubt, requestRefused() forgets the request, and replyMerged() drops the doubts
// as well. changedSinceSent() and takeNewMatch() read these records, so a merge has to use them
// before it calls replyMerged().
VelaEntryList VelaSyncLedger::entriesToSend(const VelaDoc *doc, bool *more) const
{
    VelaEntryList list;
    if (more)
        *more = false;
    if (!doc)
        return list;
    const VelaEntryList all = doc->getEntries();
    for (VelaEntry *e : all) {
        // After a complete request m_after is 0 and holds nothing back. An entry in doubt is
        // skipped only while it has no global id.
        if (e->dirty && !e->isInstance() && e->localid > m_after && !(e->globalid == 0 && m_doubt.contains(e->localid)))
            list << e;
    }
    // Local id order, so that the same calendar always makes the same request.
    std::sort(list.begin(), list.end(), [](const VelaEntry *a, const VelaEntry *b) {
        return a->localid < b->localid;
    });
    qint64 chars = 0;
    for (int i = 0; i < list.size(); ++i) {
        chars += snapshot(list.at(i)).size();
        // The first entry is kept whatever its size, or an oversized one would block the queue.
        // With snapshots of 600000, 400000 and 100000 characters the sums are 600000, 1000000 and
        // 1100000; the last exceeds 1048576, so two entries go and *more becomes true.
        if (i > 0 && chars > MaxRequestChars) {
            list.erase(list.begin() + i, list.end());
            if (more)
                *more = true;
            break;
        }
    }
    return list;
}

void VelaSyncLedger::recordSent(const VelaEntryList &entries, bool more)
{
    m_sent.clear();
    m_matched.clear();
    // Has to come before m_after is overwritten: the old value still tells whether the previous
    // request left entries out.
    m_continues = m_after != 0;
    m_after = more && !entries.isEmpty() ? entries.last()->localid : 0;
    for (const VelaEntry *e : entries) {
        if (!e)
            continue;
        Sent sent;
        sent.snapshot = snapshot(e);
        sent.key = contentKey(e);
        sent.isNew = e->globalid == 0;
        m_sent.insert(e->localid, sent);
    }
}

void VelaSyncLedger::requestFailed()
{
    for (auto it = m_sent.cbegin(); it != m_sent.cend(); ++it) {
        // An entry with a global id can be recognised by it when sent again, so only new ones
        // become doubtful. Doubts from earlier failures stay in the table.
        if (it.value().isNew)
            m_doubt.insert(it.key(), it.value());
    }
    m_sent.clear();
    m_matched.clear();
    m_after = 0;
}

void VelaSyncLedger::requestRefused()
{
    m_sent.clear();
    m_matched.clear();
    m_after = 0;
}

void VelaSyncLedger::replyMerged()
{
    // m_after is kept, so that after a partial request the next batch goes on behind its last
    // entry.
    m_sent.clear();
    m_doubt.clear();
    m_matched.clear();
}

void VelaSyncLedger::clear()
{
    replyMerged();
    m_after = 0;
}

bool VelaSyncLedger::changedSinceSent(const VelaEntry *stored) const
{
    if (!stored)
        return false;
    const auto sent = m_sent.constFind(stored->localid);
    if (sent != m_sent.cend())
        return sent.value().snapshot != snapshot(stored);
    const auto doubt = m_doubt.constFind(stored->localid);
    if (doubt != m_doubt.cend())
        return doubt.value().snapshot != snapshot(stored);
    // In neither table, so the dirty flag decides: a dirty entry left out of a partial request
    // counts as changed.
    return stored->dirty != 0;
}

quint32 VelaSyncLedger::takeNewMatch(const VelaDoc *doc, const VelaEntry *received)
{
    if (!doc || !received)
        return 0;
    const QString key = contentKey(received);
    QList<quint32> candidates;
    for (auto it = m_sent.cbegin(); it != m_sent.cend(); ++it) {
        if (it.value().isNew && it.value().key == key)
            candidates << it.key();
    }
    for (auto it = m_doubt.cbegin(); it != m_doubt.cend(); ++it) {
        if (it.value().key == key)
            candidates << it.key();
    }
    // A hash has no fixed order. Sorted, equal entries are paired lowest id first: of two
    // identical new entries 4 and 7, the first one received gets 4, the second 7, and a third gets
    // 0.
    std::sort(candidates.begin(), candidates.end());
    for (quint32 id : qAsConst(candidates)) {
        const VelaEntry *stored = doc->getEntry(id);
        if (m_matched.contains(id) || !stored || stored->globalid != 0)
            continue;
        m_matched.insert(id);
        return id;
    }
    return 0;
}

QString VelaSyncLedger::contentKey(const VelaEntry *e)
{
    QStringList parts;
    parts << VelaXml::encode(e->title) << VelaXml::encode(e->description);
    parts << VelaXml::toString(e->start) << VelaXml::toString(e->end);
    parts << QString::number(e->access) << QString::number(e->display) << QString::number(e->priority);
    parts << QString::number(e->notime) << QString::number(e->complete);
    parts << QString::number(e->reminder) << QString::number(e->reminderfired);
    parts << QString::number(e->recurringtype) << QString::number(e->occurevery);
    QStringList days;
    for (int d : e->occurdays)
        days << QString::number(d);
    parts << days.join(QLatin1Char(',')) << QString::number(e->occurdaynumber);
    parts << (e->occurenddate.isValid() ? VelaXml::toStringDate(e->occurenddate) : QString()) << QString::number(e->occurendcount);
    // The server fills in its own names of its users and drops repeated ones.
    QStringList attendees;
    for (const VelaAccount *a : e->accounts) {
        if (!a)
            continue;
        // The "@" keeps addresses apart from ids: account 12 with attendee value 1 gives "12:1",
        // an account without id gives "@" and its encoded address.
        const QString who = a->id != 0 ? QString::number(a->id) : QStringLiteral("@") + VelaXml::encode(a->email);
        const QString item = who + QLatin1Char(':') + QString::number(a->attendee);
        if (!attendees.contains(item))
            attendees << item;
    }
    // Sorted, so that a different order of attendees does not prevent a match.
    std::sort(attendees.begin(), attendees.end());
    parts << attendees.join(QLatin1Char(','));
    return parts.join(QLatin1Char('|'));
}

QString VelaSyncLedger::snapshot(const VelaEntry *e)
{
    QString text;
    QTextStream out(&text);
    VelaXml::writeEntry(out, *e);
    out.flush();
    return text;
}

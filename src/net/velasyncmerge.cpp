// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/velasyncmerge.h"

#include <KLocalizedString>
#include <QDomDocument>

#include "document/veladoc.h"
#include "model/velaentry.h"
#include "model/velawire.h"
#include "net/velasyncledger.h"

VelaSyncMerge::VelaSyncMerge(VelaDoc *doc, VelaSyncLedger *ledger, VelaMergeHost *host)
    : m_doc(doc)
    , m_ledger(ledger)
    , m_host(host)
{
}

bool VelaSyncMerge::isTotal(const std::vector<VelaDoc::Part> &reply)
{
    for (const VelaDoc::Part &part : reply) {
        if (part.kind != VelaDoc::Part::Header)
            continue;
        for (const QPair<QString, QString> &h : part.header) {
            if (h.first == QLatin1String("totalsync"))
                return true;
        }
    }
    return false;
}

int VelaSyncMerge::apply(const QDomDocument &reply)
{
    std::vector<VelaDoc::Part> parts = VelaDoc::readParts(reply);
    return apply(parts);
}

int VelaSyncMerge::apply(std::vector<VelaDoc::Part> &reply)
{
    m_touched.clear();
    m_aborted = false;
    m_heldBack = false;
    m_refused = 0;
    m_total = isTotal(reply);

    // The document's reader would empty the calendar on "totalsync", dirty
    // entries included; the merge keeps those and takes away only what the
    // server no longer lists (sweep()).
    VelaEntryList received;
    const int r = m_doc->applyXml(reply, &received, true);
    if (r < 0) {
        qDeleteAll(received);
        return r;
    }
    for (int i = 0; i < received.size(); ++i) {
        if (!mergeEntry(received.at(i))) {
            m_aborted = true;
            // The entry whose answer was aborted, and those not merged yet, belong to nobody.
            for (int j = i; j < received.size(); ++j)
                delete received.at(j);
            return r;
        }
    }
    if (m_total)
        sweep();
    const QList<quint32> doubt = m_ledger->doubtIds();
    for (quint32 id : doubt) {
        const VelaEntry *e = m_doc->getEntry(id);
        if (e && e->globalid == 0 && e->dirty)
            m_heldBack = true;
    }
    m_ledger->replyMerged();
    return r;
}

bool VelaSyncMerge::mergeEntry(VelaEntry *e)
{
    quint32 id = e->localid;
    if (id != 0) {
        const VelaEntry *stored = m_doc->getEntry(id);
        // A local id names the stored entry only when the global ids agree,
        // and a missing one matters only when this client sent it.
        if (stored && stored->globalid != 0 && e->globalid != 0 && stored->globalid != e->globalid)
            id = 0;
        else if (!stored && !m_ledger->wasSent(id))
            id = 0;
    }
    if (id == 0 && e->globalid != 0)
        id = m_doc->getLocalId(e->globalid);
    if (id == 0 && e->globalid != 0 && m_doc->isOwner(e))
        id = m_ledger->takeNewMatch(m_doc, e);
    e->localid = 0;
    if (id != 0)
        m_touched.insert(id);
    if (m_doc->isOwner(e)) {
        mergeOwn(e, id);
        return true;
    }
    return mergeInvitation(e, id);
}

void VelaSyncMerge::mergeOwn(VelaEntry *e, quint32 id)
{
    VelaEntry *stored = id != 0 ? m_doc->getEntry(id) : nullptr;
    if (stored && stored->globalid == 0 && stored->type != VelaWire::Tombstone && e->type == VelaWire::Tombstone)
        ++m_refused;
    if (stored && stored->dirty && m_ledger->changedSinceSent(stored)) {
        // Changed here after the request left: the local change waits for
        // the next synchronisation. Only a deletion on the server wins, as
        // the server would refuse the change anyway.
        if (e->type == VelaWire::Tombstone) {
            remove(e, id);
            return;
        }
        if (stored->globalid == 0 && e->globalid != 0) {
            stored->globalid = e->globalid;
            m_doc->addEntry(stored);
        }
        delete e;
        return;
    }
    if (!stored && id != 0) {
        // Sent as new and removed here meanwhile: the server has to forget it too.
        if (e->type == VelaWire::Tombstone || e->globalid == 0) {
            delete e;
            return;
        }
        e->type = VelaWire::Tombstone;
        e->uDirty(1);
        store(e, id);
        return;
    }
    if (e->type == VelaWire::Tombstone) {
        remove(e, id);
        return;
    }
    e->uDirty(0);
    store(e, id);
}

bool VelaSyncMerge::mergeInvitation(VelaEntry *e, quint32 id)
{
    if (e->globalid == 0) {
        // Nothing an answer could refer to.
        delete e;
        return true;
    }
    VelaEntry *stored = id != 0 ? m_doc->getEntry(id) : nullptr;
    if (stored && stored->dirty && m_ledger->changedSinceSent(stored)) {
        // Answered here after the request left; the answer goes next time.
        delete e;
        return true;
    }
    // Invitations are answered, and notices shown, only on a calendar the
    // user may answer for; on somebody else's calendar they are just shown.
    const bool interactive = VelaWire::mayDelete(m_doc->getOrigRight());
    auto ask = [&](int mode, const QString &text) {
        return interactive ? m_host->showEntryInfo(e, mode, text) : 0;
    };

    const VelaAccount *own = e->accounts.get(m_doc->getUserId());
    if (!own) {
        if (id == 0) {
            delete e;
            return true;
        }
        if (ask(2, i18n("Appointment organizer has removed you from the attendees.")) < 0)
            return false;
        remove(e, id);
        return true;
    }
    const int status = own->status;
    if (e->type == VelaWire::Tombstone) {
        if (id == 0) {
            delete e;
            return true;
        }
        if (status != VelaWire::Unanswered && ask(2, i18n("Appointment has been cancelled by the organizer.")) < 0)
            return false;
        remove(e, id);
        return true;
    }
    if (status == VelaWire::Declined) {
        if (id != 0)
            remove(e, id);
        else
            delete e;
        return true;
    }

    e->uDirty(0);
    int choice = 0;
    if (status == VelaWire::Unanswered)
        choice = ask(1, i18n("Request for new appointment"));
    else if (stored && (stored->start != e->start || stored->end != e->end))
        choice = ask(1, i18n("Appointment has changed"));
    if (choice < 0)
        return false;
    if (choice == 2) {
        // The answer reaches the organiser with the next synchronisation as a tombstone.
        e->type = VelaWire::Tombstone;
        e->uDirty(1);
    }
    // Without an answer the invitation stays in the calendar as it is on the
    // server, so that it can still be answered from the entry's window.
    store(e, id);
    return true;
}

void VelaSyncMerge::store(VelaEntry *e, quint32 id)
{
    e->localid = id;
    if (id == 0)
        m_doc->newEntry(e);
    m_touched.insert(e->localid);
    m_doc->addEntry(e);
}

void VelaSyncMerge::remove(VelaEntry *e, quint32 id)
{
    if (id == 0) {
        delete e;
        return;
    }
    e->localid = id;
    m_doc->deleteEntry(e, true);
}

void VelaSyncMerge::sweep()
{
    const VelaEntryList all = m_doc->getEntries();
    for (VelaEntry *stored : all) {
        if (m_touched.contains(stored->localid))
            continue;
        // The server no longer lists it. A pending local change stays: the
        // server takes an own entry it does not know as a new one. An entry
        // without global id is not the server's: one the reply does not answer
        // for waits to be sent again.
        if (stored->globalid != 0 && (!stored->dirty || stored->type == VelaWire::Tombstone))
            m_doc->deleteEntry(stored, true);
    }
}

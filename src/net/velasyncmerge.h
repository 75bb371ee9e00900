// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELASYNCMERGE_H
#define VELASYNCMERGE_H

#include <QSet>
#include <QString>

#include <vector>

#include "document/veladoc.h"

class QDomDocument;
class VelaEntry;
class VelaSyncLedger;

/// What a merge asks of the window whose calendar it changes.
class VelaMergeHost
{
public:
    virtual ~VelaMergeHost() = default;
    /**
     * Shows e in the entry information window (1 invitation, 2 notice) and
     * returns the answer applied to it: 0 none, 2 declined, 3 tentative,
     * 4 accepted. A negative result means the window is going away: the
     * merge stops at once and touches nothing more.
     */
    virtual int showEntryInfo(VelaEntry *e, int mode, const QString &text) = 0;
};

/**
 * Merges the reply to a synchronisation into a calendar: the own entries
 * the server confirmed or changed, and the invitations, changes and
 * cancellations of other users, which the user answers in the entry
 * information window. No entry that the user changed after it was sent is
 * overwritten by an older copy from the server, and a new entry the server
 * stored without the client hearing of it is recognised, not added twice.
 */
class VelaSyncMerge
{
public:
    VelaSyncMerge(VelaDoc *doc, VelaSyncLedger *ledger, VelaMergeHost *host);

    /**
     * Reads the reply into the document (header values, accounts, entries)
     * and merges its entries. Returns what the document's reader returns:
     * the number of accounts and entries read, or minus the server's error
     * code; nothing is merged after an error.
     */
    int apply(std::vector<VelaDoc::Part> &reply);
    /// The same for a parsed reply.
    int apply(const QDomDocument &reply);

    /// The host went away during apply(): the document must not be touched.
    bool wasAborted() const
    {
        return m_aborted;
    }
    /// The reply replaced the whole calendar.
    bool wasTotal() const
    {
        return m_total;
    }
    /// New entries that were held back from the request and still wait to be sent.
    bool hasHeldBack() const
    {
        return m_heldBack;
    }
    /// New entries the server did not take, which the reply removed from the calendar.
    int refusedCount() const
    {
        return m_refused;
    }

    static bool isTotal(const std::vector<VelaDoc::Part> &reply);

private:
    /// Returns false when the merge has to stop.
    bool mergeEntry(VelaEntry *e);
    void mergeOwn(VelaEntry *e, quint32 id);
    bool mergeInvitation(VelaEntry *e, quint32 id);
    /// Stores e under id, or under a new local id when id is 0.
    void store(VelaEntry *e, quint32 id);
    /// Removes the stored entry id and drops e.
    void remove(VelaEntry *e, quint32 id);
    /// After a total reply: an entry of the server's that the reply no longer lists is gone from the server.
    void sweep();

    VelaDoc *m_doc;
    VelaSyncLedger *m_ledger;
    VelaMergeHost *m_host;
    QSet<quint32> m_touched;
    bool m_total = false;
    bool m_aborted = false;
    bool m_heldBack = false;
    int m_refused = 0;
};

#endif

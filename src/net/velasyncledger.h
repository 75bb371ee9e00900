// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELASYNCLEDGER_H
#define VELASYNCLEDGER_H

#include <QHash>
#include <QSet>
#include <QString>

#include "model/velaentry.h"

class VelaDoc;

/**
 * What one calendar window has sent to the server and not yet seen
 * confirmed. It tells a merge which stored entries the user changed after
 * they were sent, and it remembers new entries whose request got no reply:
 * the server may have stored them, so they are matched against what the
 * next reply brings instead of being sent, and perhaps stored, twice.
 */
class VelaSyncLedger
{
public:
    /// A sync request carries entries of at most this many characters (at least
    /// one entry), well under the 16 MiB a server takes by default; the rest
    /// waits for the next request.
    static const int MaxRequestChars = 1 << 20;

    /**
     * The entries the next sync request should carry: the dirty entries, less
     * the new ones in doubt and, after a request that left some out, those up
     * to its last, in local id order, as many as MaxRequestChars holds. *more
     * tells whether dirty entries were left out.
     */
    VelaEntryList entriesToSend(const VelaDoc *doc, bool *more = nullptr) const;
    /// Notes the entries of a request just written; more: entriesToSend() left some out.
    void recordSent(const VelaEntryList &entries, bool more = false);
    /// The last request left entries out: the next one, with the entries after
    /// its last, is to follow once its reply is merged.
    bool hasMoreToSend() const
    {
        return m_after != 0;
    }
    /// The last request carried entries that one before it left out.
    bool continuesRequest() const
    {
        return m_continues;
    }
    /// The request's reply will never come: its new entries may or may not be on the server.
    void requestFailed();
    /// The server refused the whole request (an error reply): it stored nothing of it.
    void requestRefused();
    /// A reply was merged: nothing sent before is in doubt any more.
    void replyMerged();
    /// Forgets everything, as for another calendar.
    void clear();

    bool wasSent(quint32 localid) const
    {
        return m_sent.contains(localid);
    }
    /// The user changed the stored entry since it was sent, or it was not sent at all.
    bool changedSinceSent(const VelaEntry *stored) const;
    bool isInDoubt(quint32 localid) const
    {
        return m_doubt.contains(localid);
    }
    int doubtCount() const
    {
        return m_doubt.size();
    }
    QList<quint32> doubtIds() const
    {
        return m_doubt.keys();
    }
    /**
     * A stored entry without global id that was sent as a new entry, or is in
     * doubt, with the same contents as received; each is found only once.
     * Returns its local id, or 0.
     */
    quint32 takeNewMatch(const VelaDoc *doc, const VelaEntry *received);

    /// The fields the server keeps when it stores a new entry, as one text.
    static QString contentKey(const VelaEntry *entry);
    /// The entry as the request wrote it.
    static QString snapshot(const VelaEntry *entry);

private:
    struct Sent {
        QString snapshot;
        QString key;
        bool isNew = false;
    };
    QHash<quint32, Sent> m_sent;
    /// New entries of requests without reply, by local id.
    QHash<quint32, Sent> m_doubt;
    QSet<quint32> m_matched;
    /// The last local id of a request that left entries out; 0 after one that did not.
    quint32 m_after = 0;
    bool m_continues = false;
};

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELADOCCHANGE_H
#define VELADOCCHANGE_H

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

class VelaDoc;

/**
 * One change the user made to the entries of a calendar, kept as the records
 * of the entries it touched before and after it, keyed by local id. Undoing
 * writes the "before" records back and redoing the "after" ones, each as a
 * new change of the user's: the entries become dirty and reach the server
 * with the next synchronisation (an entry the server knows is taken away as
 * a tombstone). A change applies only while every entry it touched is as it
 * left it; what a synchronisation records (server id, dirty flag, owner)
 * and a reminder shown do not count as a change of the entry.
 */
class VelaDocChange
{
public:
    /// Records the entries of changed (and, as absent, those of created, already stored but new) as they are now.
    VelaDocChange(const VelaDoc *doc, const QString &text, const QList<quint32> &changed, const QList<quint32> &created = {});

    /// Records more entries as they are now; those recorded already keep their first record.
    void add(const VelaDoc *doc, const QList<quint32> &changed, const QList<quint32> &created = {});
    /// Records the entries as the change left them: those recorded, and those made since the change began.
    void finish(const VelaDoc *doc);

    /// What the user did, with the entry's title ("Move 'Team meeting'").
    QString text() const
    {
        return m_text;
    }
    /// True when no entry differs from what it was.
    bool isEmpty() const;

    enum Need { Writes = 1, Deletes = 2 };
    /// What undoing (or redoing) asks of the rights: Writes to make or change an entry, Deletes to take one away.
    int needs(bool undo) const;
    /// Whether every entry is as the change left it (as undoing left it, for a redo).
    bool applies(const VelaDoc *doc, bool undo) const;
    /// Puts the entries back as they were before (after, for a redo), then refreshes the views and the reminder.
    /// Changes nothing and gives false when the change no longer applies.
    bool apply(VelaDoc *doc, bool undo) const;

private:
    struct Record {
        quint32 localid;
        QByteArray before; // empty: no entry, or a tombstone
        QByteArray after;
    };
    /// The entry as the user sees it: null for none and for a tombstone, without what a synchronisation sets.
    static QByteArray content(const VelaDoc *doc, quint32 localid);
    bool recorded(quint32 localid) const;

    QString m_text;
    quint32 m_firstNewId;
    std::vector<Record> m_records;
};

#endif

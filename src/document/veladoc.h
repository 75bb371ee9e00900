// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELADOC_H
#define VELADOC_H

#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include "document/velaentrystore.h"
#include "document/velafastreader.h"
#include "document/velaxml.h"
#include "model/velaentry.h"

#include <limits>
#include <memory>
#include <vector>

class QDomDocument;
class QDomElement;
class QIODevice;
class QTextStream;
class VelaDateIndex;
class VelaDocChange;
class VelaDocHost;
struct VelaPrefetched;

/// What the document asks of a view that shows it.
class VelaDocView
{
public:
    virtual ~VelaDocView() = default;
    /// Rebuild from the document; entry pointers held before are stale.
    virtual void updateView() = 0;
    /// entry, a stored one, is about to be deleted, and its instances with it; nothing may keep pointing at them.
    virtual void entryRemoved(const VelaEntry *entry)
    {
        Q_UNUSED(entry)
    }
};

/**
 * One open calendar: every entry keyed by local id, the index from global
 * ids, the values known from the server, the views that show it and the
 * file flows. Message boxes and window state go through its VelaDocHost.
 */
class VelaDoc : public QObject
{
    Q_OBJECT
public:
    /// The host must outlive the document; it is usually the parent window.
    explicit VelaDoc(VelaDocHost *host, QObject *parent = nullptr);
    ~VelaDoc() override;

    VelaDocHost *host() const
    {
        return m_host;
    }

    // Entry store
    VelaEntry *newEntry(int type, const QDateTime &start, const QDateTime &end);
    void newEntry(VelaEntry *e);
    void addEntry(VelaEntry *e);
    /**
     * Takes over entries read from another program's file as new local
     * entries (dirty, no global id, no owner); then, when there were any,
     * tells the views and re-arms the alarm.
     */
    void importEntries(const VelaEntryList &entries);
    void removeEntry(quint32 localid);
    /// A synchronised entry becomes a tombstone unless forced; otherwise the stored entry
    /// with e's local id and e itself are deleted. Instances are refused.
    void deleteEntry(VelaEntry *e, bool force);
    VelaEntry *getEntry(quint32 localid) const;
    quint32 getLocalId(quint32 globalid) const;
    /**
     * Entries touching from..to (or covering from when to is null); the list owns nothing.
     * Entries come in local id order; with a date each is followed by its
     * instances, without one by all of them. The instances are made for what is
     * asked (VelaEntry::instances()), VelaEntry::MaxInstancesListed at most.
     */
    VelaEntryList getEntries(const QDate &from = QDate(), int type = 0, bool withInstances = false, const QDate &to = QDate()) const;
    /// Every event and task (no tombstones, no generated occurrences) in local id order, as the exports write them.
    VelaEntryList getExportEntries() const;
    bool isOwner(const VelaEntry *e) const;
    bool isOwner(const VelaAccount *a) const;
    /// The local id the next new entry gets.
    quint32 nextLocalId() const
    {
        return m_nextId;
    }

    // The user's changes, one at a time, for undo and redo
    /**
     * Records the entries of changed as they are, for one change the user
     * makes now (created: stored entries that are new with it); entries made
     * until endChange() are recorded as new by themselves. A change begun
     * while another is open becomes part of it.
     */
    void beginChange(const QString &text, const QList<quint32> &changed, const QList<quint32> &created = {});
    /// Ends the change begun last; the outermost goes to recordChange().
    void endChange();
    /// Finishes a change made now (one begun over several events, such as a resize with the mouse) and hands it
    /// to the host (VelaDocHost::changeMade()) unless nothing changed.
    void recordChange(std::unique_ptr<VelaDocChange> change);
    /// beginChange() and endChange() for the life of a scope.
    class ChangeScope
    {
    public:
        ChangeScope(VelaDoc *doc, const QString &text, const QList<quint32> &changed, const QList<quint32> &created = {});
        ~ChangeScope();
        ChangeScope(const ChangeScope &) = delete;
        ChangeScope &operator=(const ChangeScope &) = delete;

    private:
        VelaDoc *m_doc;
    };
    int count() const
    {
        return m_entries.size();
    }

    // Views and notification
    void addView(VelaDocView *view);
    void removeView(VelaDocView *view);
    void setModified(bool m);
    bool isModified() const
    {
        return m_modified;
    }
    void setModsSynced(bool synced)
    {
        m_modsSynced = synced;
    }
    bool isModsSynced() const
    {
        return m_modsSynced;
    }

    // Calendar values
    quint32 getUserId() const
    {
        return m_userId;
    }
    void setUserId(quint32 id)
    {
        m_userId = id;
    }
    int getOrigRight() const
    {
        return m_origRight;
    }
    QString getSynctime() const
    {
        return m_synctime;
    }
    void setSynctime(const QString &synctime)
    {
        m_synctime = synctime;
    }
    QMap<quint32, int> getRights() const
    {
        return m_rights;
    }
    QUrl URL() const
    {
        return m_url;
    }
    bool isUntitled() const;
    /// True when url names the calendar newDocument() makes, which has no file.
    static bool isUntitledUrl(const QUrl &url);

    // File flows
    bool newDocument();
    /// Opens local files only; for another URL the window fetches a local copy
    /// and calls openLocalCopy() with it.
    bool openDocument(const QUrl &url, const char *format = nullptr);
    /// Reads the calendar from localPath and takes url as its location.
    bool openLocalCopy(const QString &localPath, const QUrl &url);
    /// What openLocalCopy() does once the file has been parsed, with a calendar read ahead
    /// by VelaPrefetch (which checked that it is still the file's contents); takes its parts.
    bool adoptPrefetched(VelaPrefetched &prefetched, const QUrl &url);
    bool saveDocument(QUrl &url, bool overwrite, const char *format = nullptr);
    /// True when the caller may go on; false on Cancel and when the save that was asked for failed.
    bool saveModified();
    void closeDocument();
    void deleteContents();

    // XML (the element writers and parsers live in VelaXml and are shared with the server)
    /// One child of a calendar document's root, read but not yet applied.
    using Part = VelaFastReader::Part;
    /**
     * The parts of a calendar document or server reply: by the one-pass
     * reader where the bytes have its shape, else element by element through
     * the hardened parser, so that memory is that of the parts rather than
     * of a whole DOM. False, with parts emptied, on malformed bytes.
     */
    static bool readParts(const QByteArray &bytes, std::vector<Part> *parts, QString *error, const VelaXmlLimits &limits);
    /// The parts of a parsed document.
    static std::vector<Part> readParts(const QDomDocument &document);
    /**
     * Applies the parts in order (the effects of readXml()); takes what it
     * keeps. A "totalsync" header empties the calendar, unless the caller
     * keeps it (a synchronisation's merge decides what goes).
     */
    int applyXml(std::vector<Part> &parts, VelaEntryList *entries, bool keepOnTotal = false);
    int readXml(const QDomDocument &document, VelaEntryList *entries);
    /**
     * Reads a calendar document from bytes as readXml() reads a parsed one,
     * one top-level element at a time, so memory is that of the entries built
     * rather than of a whole DOM. Malformed bytes change nothing and give
     * false; otherwise *result is what readXml() returns. With emptyFirst the
     * calendar is emptied (deleteContents()) once the bytes proved well-formed.
     */
    bool readXml(const QByteArray &bytes,
                 VelaEntryList *entries,
                 int *result,
                 QString *error = nullptr,
                 const VelaXmlLimits &limits = VelaXmlLimits(),
                 bool emptyFirst = false);
    /// The message of a server error code carried by an `error` element.
    static QString serverErrorText(int code);
    /// The whole calendar file: declaration, meta, the accounts given, every entry in local id order.
    void writeXml(QTextStream &stream, const VelaAccountList *accounts) const;
    /**
     * The same as the bytes of the file (ISO-8859-15); false when the device
     * refused a write, or when the file would be longer than maxBytes (then
     * *tooLarge is set, and what would go beyond is not handed over).
     */
    bool writeXml(QIODevice *device, const VelaAccountList *accounts, qint64 maxBytes = std::numeric_limits<qint64>::max(), bool *tooLarge = nullptr) const;
    /// The largest calendar file opened and saved (VelaXmlLimits::calendarFile()).
    qint64 maxFileBytes() const
    {
        return m_maxFileBytes;
    }
    void setMaxFileBytes(qint64 maxBytes)
    {
        m_maxFileBytes = maxBytes;
    }

    // Reminders
    /// Arms the timer for the first reminder due that was not handed to the host yet.
    void updateAlarm();
    /**
     * Marks the reminders of these entries as given (sent to the server with
     * the next synchronisation), once the host has shown them. Until then a
     * reminder handed to the host is not handed out again.
     */
    void setRemindersShown(const QList<quint32> &localids);
    /// The stored entry whose reminder the timer waits for, or null.
    VelaEntry *getAlarmEntry() const
    {
        return m_alarmEntry;
    }
    /// When the reminder of e is due: its start (an event) or due time (a task) less the lead time.
    static QDateTime alarmTime(const VelaEntry *e);

public Q_SLOTS:
    void slotUpdateAllViews(VelaDocView *sender);
    /// Hands every reminder due now to the host at once, earliest first, and arms the timer for the next.
    void slotAlarm();

private:
    /// Adds what element holds to parts, unless it holds nothing that is read.
    static void readPart(const QDomElement &element, std::vector<Part> &parts);
    void forgetEntry(VelaEntry *e);
    /// addEntry(), which expands the recurrence only when asked.
    void storeEntry(VelaEntry *e, bool expand);
    /// The entries an open read, stored; expanded: those with a local id have their instances already.
    void storeOpened(const VelaEntryList &list, bool expanded);
    /// The end of an open: location, views, modified flag, reminder, edit lock.
    void finishOpen(const QUrl &url);
    /// One pass over the store: the reminders due now into due (when given), the timer armed for the next.
    void scanAlarms(VelaEntryList *due);

    VelaDocHost *m_host;
    QList<VelaDocView *> m_views; // not owned
    bool m_modified = false;
    bool m_modsSynced = true;
    QUrl m_url;
    VelaEntryStore m_entries; // owned
    std::unique_ptr<VelaDateIndex> m_dateIndex; // the stored entries by the days they touch
    // An opened calendar is filed by date at its first date query, not while
    // it is read: until then the index is empty and left alone.
    mutable bool m_dateIndexPending = false;
    QMap<quint32, quint32> m_globalIds;
    quint32 m_userId = 0;
    quint32 m_nextId = 1;
    int m_origRight = 4;
    QString m_synctime = QStringLiteral("0");
    QMap<quint32, int> m_rights;
    qint64 m_maxFileBytes = VelaXmlLimits::calendarFile().maxBytes;
    QTimer m_alarmTimer;
    VelaEntry *m_alarmEntry = nullptr; // not owned; always stored or null
    QSet<quint32> m_reminding; // local ids of reminders handed to the host and not shown yet
    std::unique_ptr<VelaDocChange> m_change; // the change the user is making, while one is open
    int m_changeDepth = 0;
};

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAENTRY_H
#define VELAENTRY_H

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include "model/velaaccount.h"

#include <memory>

class QDataStream;
class QPainter;
class QPrinter;
class QTextStream;
class QWidget;
class VelaDoc;
class VelaEntry;
class VelaRecurrence;

/**
 * Pointer list of entries, sorted by start. It never deletes its elements;
 * whoever declares one says who owns them.
 */
class VelaEntryList : public QList<VelaEntry *>
{
public:
    using QList<VelaEntry *>::QList;

    /// Sorts by start, earliest first; equal starts keep no defined order.
    void sort();
    /// The first entry with that global id, or null.
    VelaEntry *getByGlobalId(quint32 id) const;

    static int compare(const VelaEntry *a, const VelaEntry *b);
    /// One entry record.
    static void writeItem(QDataStream &stream, const VelaEntry *entry);
    /// A new entry filled from one record, or null on a broken record.
    static VelaEntry *readItem(QDataStream &stream);
};

/**
 * One calendar entry: an event (type 1), a to-do task (type 2) or a deletion
 * tombstone (type -1), with its attendees, its recurrence rule and the
 * occurrences generated from that rule.
 *
 * The fields are public: the editing code sets most of them directly and
 * marks the entry dirty itself.
 */
class VelaEntry
{
public:
    VelaEntry();
    VelaEntry(quint32 localid, int type, const QDateTime &start, const QDateTime &end);
    /// Copy for recurrence instances (shallow) and archiving (deep).
    VelaEntry(const VelaEntry *source, bool deep);
    /// Memberwise copy: the lists hold the same pointers and own none of them.
    VelaEntry(const VelaEntry &other);
    VelaEntry &operator=(const VelaEntry &) = delete;
    ~VelaEntry();

    void init();

    void setTitle(const QString &title);
    void setDescription(const QString &description);
    /// Change the dates of a stored entry through these (or tell its document,
    /// VelaDoc::setModified()), so that its index by date sees the change.
    void setStart(const QDateTime &start);
    void setEnd(const QDateTime &end);
    /// Sets dirty unless this is a generated instance.
    void uDirty(int d);

    /// The names of the access levels (1 public, 2 private) and show-time-as values (1 busy, 2 free, 3 tentative).
    static QString accessName(int access);
    static QString displayName(int display);
    QString getAccessStr() const;
    QString getDisplayStr() const;
    bool isTentative() const;
    QString getStartStr() const;
    QString getEndStr() const;
    QTime getStartTime(const QDate &day) const;
    QTime getEndTime(const QDate &day) const;
    bool overlap(const VelaEntry *other) const;
    bool isValid() const;
    bool spanDays() const;
    bool isInstance() const
    {
        return parentId != 0;
    }

    int getAccountStatus(quint32 userId = 0) const;
    QString getAccountStatusStr(quint32 userId = 0) const;
    void clearAccountStatuses();
    /// For an instance the stored entry it came from (may be null); else this.
    VelaEntry *getOriginalEntry(const VelaDoc *doc);

    // Recurrence
    void clearRecurring();
    /// Whether the rule can repeat at all: a known kind, an interval of 1 or more, and the weekday or day it needs.
    bool hasValidRule() const;
    /// Takes the rule as it stands now, with today's horizon, and forgets the instances made before.
    void updRecurrence();
    QString getRecurrenceText() const;
    /// The rule as last expanded, or null when it gives no instance.
    const VelaRecurrence *recurrence() const;
    /**
     * The generated occurrences touching from..to (as touches() filters, all of
     * them for a null from), in order, at most limit of them. Each is made
     * when first asked for and lives, owned by this entry, until the rule is
     * expanded again or the entry is destroyed.
     */
    VelaEntryList instances(const QDate &from = QDate(), const QDate &to = QDate(), int limit = MaxInstancesListed) const;
    /// The instance of the occurrence numbered number, dated date (as VelaRecurrence::between() gives them), made when first asked for. Only with a rule.
    VelaEntry *instance(int number, const QDate &date) const;
    /// The most instances one call of instances() gives by default.
    static constexpr int MaxInstancesListed = 100000;

    /// The date filter of VelaDoc::getEntries(): true for a null from; with a
    /// null to, whether this covers from; else whether it starts by to and
    /// does not end before from.
    bool touches(const QDate &from, const QDate &to) const
    {
        return touches(start.date(), end.date(), from, to);
    }
    /// The same filter for an entry of those dates.
    static bool touches(const QDate &start, const QDate &end, const QDate &from, const QDate &to);

    /// Changes whenever start, end or the instances change through the functions
    /// of this class; a new value is larger than any given before (until it wraps).
    quint32 datesRevision() const
    {
        return m_datesRevision;
    }
    /// The latest revision given to any entry: unchanged means no entry's dates
    /// have been changed through these functions since it was read.
    static quint64 lastDatesRevision();

    // Transfer records
    static QByteArray asByteArray(const VelaEntry &entry);
    /// A new entry owned by the caller, or null when the bytes hold no valid record.
    static VelaEntry *fromByteArray(const QByteArray &bytes);

    // vCalendar (implemented with the codec in document/)
    QString asvCalendar(const VelaDoc *doc, long zone, bool header) const;
    static VelaEntry *fromvCalendar(QTextStream &stream, long zone1, long zone2);
    static QString toISO8601(const QDateTime &dt, long zone);
    static QDateTime fromISO8601(const QString &text, long zone1, long zone2);
    static QString encode(const QString &text);
    static QString decode(QTextStream &stream, const QStringList &parameters, const QString &value);
    static QString getDayString(int day);
    static int getDayNumber(const QString &code);
    static QString pad(int value, unsigned int width);

    // Printing as a card (implemented with the views in views/, as it paints)
    /// Shows the print dialog over parent (may be null) and prints the card when accepted.
    void print(QWidget *parent) const;
    /// The card on one page: title band, times, attendees of an event, description, footer.
    void print(QPainter &p, QPrinter &printer) const;
    /// One column of the card's attendee box: the accounts of list with that attendee kind, from below row.
    void printAccount(const VelaAccountList &list, int kind, int lineHeight, int row, int x, QPrinter &printer, QPainter &p) const;

    quint32 localid = 0;
    quint32 globalid = 0;
    quint32 user = 0;
    int dirty = 0;
    int type = 0;
    int access = 0;
    int display = 0;
    int priority = 0;
    bool notime = false;
    bool complete = false;
    quint32 reminder = 0;
    bool reminderfired = false;
    /// Attendees; owned when ownsAccounts is set.
    VelaAccountList accounts;
    int recurringtype = 0;
    /// For a generated instance the localid of its parent; 0 for real entries.
    quint32 parentId = 0;
    int occurevery = 0;
    QList<int> occurdays;
    int occurdaynumber = 0;
    QDate occurenddate;
    int occurendcount = 0;
    QString title;
    QString description;
    QDateTime start;
    QDateTime end;

    bool ownsAccounts = true;

private:
    struct Expansion;
    void touchDates();
    void deleteOwned();
    /// Forgets the rule and deletes the instances made from it.
    void deleteInstances();

    std::unique_ptr<Expansion> m_expansion;

    // Kept last, where it fills the padding after the flags.
    quint32 m_datesRevision = 0;
};

QDataStream &operator<<(QDataStream &stream, const VelaEntry &entry);
QDataStream &operator>>(QDataStream &stream, VelaEntry &entry);

#endif

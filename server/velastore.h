// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELASTORE_H
#define VELASTORE_H

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "model/velawire.h"

class QSqlError;
class VelaEntry;

/// One account row: a person or a resource.
struct VelaStoredAccount {
    quint32 id = 0;
    QString name;
    QString email;
    int type = VelaWire::Person; ///< VelaWire::AccountType
    QByteArray passHash; ///< Argon2id string of the password digest; empty: cannot log in
    int defaultRight = VelaWire::NoAccess; ///< VelaWire::Level other users get on this calendar without a grant
};

using VelaEntryPtr = std::unique_ptr<VelaEntry>;
using VelaEntryVector = std::vector<VelaEntryPtr>;

/**
 * The server's database, reached through QtSql: accounts, access rights,
 * entries with their attendees, and which calendars each entry appears in.
 * SQLite and PostgreSQL subclasses supply the connection, the schema and
 * the way writers are serialised; the statements are shared.
 *
 * Every change is stamped with a change number from one counter. Allocating
 * a number serialises writers, so when a reader sees counter value N every
 * change numbered N or lower is committed: "changed after N" is exact.
 *
 * Each object owns one database connection and must be used from the thread
 * that opened it. Every function returns false on a database failure and
 * leaves the reason in lastError().
 */
class VelaStore
{
public:
    virtual ~VelaStore();

    /// A store for "sqlite:PATH" or a "postgresql://" URL; null and *error set otherwise.
    static std::unique_ptr<VelaStore> create(const QString &url, QString *error);
    /// The URL with any password replaced, for log lines.
    static QString redactUrl(const QString &url);

    /// Connects and creates or upgrades the schema.
    bool open();
    void close();
    bool isOpen() const;
    /// Reconnects after a failure that may have broken the connection.
    bool reopenIfBroken();
    /// A failure may have broken the connection: the next reopenIfBroken() reconnects.
    bool isBroken() const
    {
        return m_broken;
    }
    /// Statements that succeeded on this store so far: a request that failed
    /// with this unchanged did nothing on the database.
    quint64 statementsDone() const
    {
        return m_statementsDone;
    }
    QString lastError() const;
    virtual QString describe() const = 0;

    virtual bool beginRead();
    /// Starts a transaction that will write; on SQLite it takes the write lock at once.
    virtual bool beginWrite();
    virtual bool commit();
    virtual void rollback();
    /// A savepoint inside the write transaction, for one request of several
    /// that share it; savepoints do not nest.
    bool savepoint();
    bool releaseSavepoint();
    /// Undoes what was written since savepoint() and keeps the transaction.
    bool rollbackToSavepoint();
    bool inTransaction() const
    {
        return m_inTransaction;
    }

    /// One row of a result as selectRows() hands it over: NULL, an integer, or text (null for NULL).
    class Row
    {
    public:
        virtual ~Row() = default;
        virtual bool isNull(int i) const = 0;
        virtual qint64 integer(int i) const = 0;
        virtual QString text(int i) const = 0;
    };

    /// Rows the requests of a writer's batch will read, gathered before it starts.
    struct BatchKeys {
        std::vector<quint32> accounts;
        std::vector<quint32> entries;
    };
    /// The write transaction of a batch of synchronisations. On PostgreSQL it
    /// locks the change counter at once and reads the rows named in keys
    /// together; change numbers are then counted by the store, and entry writes
    /// wait until something reads them or the batch ends, when each kind of write
    /// for the whole batch goes as one statement (VelaPgStore). Elsewhere the
    /// same as beginWrite().
    virtual bool beginBatch(const BatchKeys &keys);
    /// The changes a synchronisation of the batch sends back, as calendarEntries() reads them.
    struct ChangeQuery {
        quint32 calendar = 0;
        bool total = false;
        qint64 after = 0;
        qint64 upto = 0;
        VelaEntryVector *entries = nullptr;
        /// Set when *entries holds the rows as the batch left them; left alone when the caller must read them itself.
        bool *read = nullptr;
    };
    enum class BatchEnd {
        Committed,
        /// Nothing was kept and the transaction must be rolled back.
        WritesFailed,
        /// The commit failed: nothing was kept.
        CommitFailed,
    };
    /// Ends the transaction of beginBatch(): the pending writes, the queries of
    /// changes since a stamp and the commit, on PostgreSQL in one round trip.
    /// Full calendars, and elsewhere every query, stay unread.
    virtual BatchEnd commitBatch(std::vector<ChangeQuery> &queries);

    // Database-wide values
    bool databaseId(QString *id);
    bool maintenance(bool *on);
    bool setMaintenance(bool on);
    bool metaValue(const QString &key, QString *value, bool *found);
    bool setMetaValue(const QString &key, const QString &value);
    /// The highest change number committed so far.
    virtual bool currentSeq(qint64 *seq);
    /// Allocates the next change number; holds writers off until commit or rollback.
    virtual bool nextSeq(qint64 *seq);
    /// nextSeq() when the account owner exists; *ownerExists false and no number taken otherwise.
    virtual bool nextSeqFor(quint32 owner, qint64 *seq, bool *ownerExists);
    /// Change numbers at or below this may have lost their tombstones.
    bool purgeSeq(qint64 *seq);

    // Accounts
    bool findAccount(const QString &name, VelaStoredAccount *account, bool *found);
    /// The maintenance flag and the account of that name together, as every
    /// request reads them first; *found false when there is no such account.
    bool requestState(const QString &name, bool *maintenance, VelaStoredAccount *account, bool *found);
    virtual bool account(quint32 id, VelaStoredAccount *account, bool *found);
    /// All accounts, by name.
    bool accounts(QList<VelaStoredAccount> *list);
    bool accountCount(int *count);
    /// Inserts and sets account->id. A taken name (any case) fails with *taken set.
    bool addAccount(VelaStoredAccount *account, bool *taken = nullptr);
    /// Removes the account, its grants and its calendar; its own entries become
    /// tombstones numbered seq so that attendees learn of the cancellation.
    bool removeAccount(quint32 id, qint64 seq);
    bool setPassHash(quint32 id, const QByteArray &hash);
    bool setDefaultRight(quint32 id, int level);
    bool setEmail(quint32 id, const QString &email);

    // Rights on the calendar of owner
    /// The level granted to grantee, 0 when there is no individual grant.
    bool grantedRight(quint32 owner, quint32 grantee, int *level);
    bool grants(quint32 owner, QMap<quint32, int> *levels);
    bool replaceGrants(quint32 owner, const QMap<quint32, int> &levels);

    // Entries; VelaEntry::user carries the owner and globalid the row id.
    /// The entry with its attendees, or a null pointer when there is none.
    virtual bool loadEntry(quint32 globalid, VelaEntryPtr *entry);
    /// Inserts with change number seq and sets entry->globalid.
    virtual bool insertEntry(VelaEntry *entry, qint64 seq);
    /// Replaces every field and the attendee list; hadAttendees false: the stored
    /// entry is known to have none, so there are none to remove.
    virtual bool updateEntry(const VelaEntry &entry, qint64 seq, bool hadAttendees = true);
    /// The entry appears in exactly the calendars in active; calendars that had it
    /// keep an inactive row so that their next synchronisation hears of the removal.
    virtual bool setCalendars(quint32 globalid, const QSet<quint32> &active, qint64 seq);
    /// Entries of a calendar: with total, every live one it shows whose row was last
    /// changed at or before upto; otherwise every one whose row changed in
    /// (after, upto], tombstones and removals included. Rows changed after upto are
    /// left to the synchronisation that starts from upto.
    virtual bool calendarEntries(quint32 calendar, bool total, qint64 after, qint64 upto, VelaEntryVector *entries);
    /// Events of the calendar that may be busy time in [from, to): not free, not
    /// declined, overlapping the range or recurring from before its end. No attendees.
    bool busyCandidates(quint32 calendar, const QDateTime &from, const QDateTime &to, VelaEntryVector *entries);
    /// Active calendars the entry appears in.
    virtual bool entryCalendars(quint32 globalid, QSet<quint32> *calendars);
    bool entryCount(quint32 owner, int *count);
    /// The highest change number of an entry last changed before the moment; 0 when none.
    bool lastSeqBefore(const QDateTime &utc, qint64 *seq);
    /// Deletes tombstones and removal rows numbered at or below seq.
    bool purge(qint64 seq, int *removed);

    /// Copies every row into an empty store, ids, hashes and change numbers
    /// included, so that clients go on as before (moving to PostgreSQL).
    bool copyTo(VelaStore *target, QString *error);
    /// A consistent copy of the database in a new file, taken while it is in use (SQLite only).
    virtual bool backupTo(const QString &path);

    /// Zero-padded "yyyy-MM-dd HH:mm", which sorts like the time it stands for.
    static QString sortableDateTime(const QDateTime &dt);
    static QString sortableDate(const QDate &date);
    static QDateTime parseSortableDateTime(const QString &text);
    static QDate parseSortableDate(const QString &text);

protected:
    VelaStore();

    /// What the shared code takes from the database it runs on.
    struct Traits {
        QString driver; ///< the Qt SQL driver
        QString product; ///< the database's name in messages
        QString idColumn; ///< schema type of a row id that is never handed out twice
        QString bigIntColumn; ///< schema type of a 64-bit integer
    };
    virtual Traits traits() const = 0;
    /// Whether the connection is rebuilt before the next request after this failure.
    virtual bool breaksConnection(const QSqlError &error) const;
    /// Sets driver, database name and connection options on a fresh connection.
    virtual bool configure(QSqlDatabase &db) = 0;
    /// Statements run once per connection after opening (pragmas).
    virtual bool afterOpen();
    /// Before the connection closes: statements a subclass prepared itself must be finalised.
    virtual void dropStatements();
    /// Runs a query with these parameters and hands each row of its result to row.
    virtual bool selectRows(const QString &sql, const std::vector<QVariant> &values, const std::function<void(const Row &)> &row);
    /// Entries with their attendees from a query of the entry and attendee
    /// columns, ordered by entry, whose parameters are the integers given.
    bool selectEntries(const QString &sql, std::initializer_list<qint64> values, VelaEntryVector *entries);
    /// Runs a statement with these parameters (a null value binds NULL); optionally the
    /// first column of its first row (*hadRow whether there was one) and the rows it changed.
    virtual bool execValues(const QString &sql, const std::vector<QVariant> &values, qint64 *first = nullptr, bool *hadRow = nullptr, int *changed = nullptr);
    virtual QStringList schemaStatements() const;
    /// Serialises concurrent schema set-ups of several processes.
    virtual bool lockSchema();
    virtual bool beginWriteTransaction();
    /// After rows were inserted with explicit ids.
    virtual bool afterCopy();

    QSqlDatabase database() const;
    /// A prepared statement, cached per connection.
    QSqlQuery &query(const QString &sql);
    bool exec(QSqlQuery &q);
    bool execDirect(const QString &sql);
    /// Transaction control, run directly; a database that can prepares it once.
    virtual bool execControl(const QString &sql);
    /// The transaction is about to begin or end: what a subclass kept for it goes.
    virtual void transactionEnds();
    bool fail(const QString &what);
    static void accountFromRow(const Row &row, VelaStoredAccount *account, int first = 0);
    /// The text for a NOT NULL column: a null QString would bind NULL.
    static QString text(const QString &s);
    /// The time of a change as the changed_at column keeps it.
    static QString nowText();
    static QString joinInts(const QList<int> &list);

    QString m_connectionName;
    QString m_lastError;
    /// Meta values read in the current transaction; a null string: no such row.
    QHash<QString, QString> m_meta;
    bool m_inTransaction = false;
    bool m_broken = false;
    quint64 m_statementsDone = 0;

private:
    bool createSchema();
    bool readEntries(QSqlQuery &q, VelaEntryVector *entries, bool withAttendees);
    /// One row of an entry query; *last is the entry the previous row belonged to.
    void readEntryRow(QSqlQuery &q, VelaEntryVector *entries, bool withAttendees, VelaEntry **last);
    bool writeAttendees(const VelaEntry &entry);
    /// The values of the entry columns after the id, then seq and the time of the change.
    static std::vector<QVariant> entryValues(const VelaEntry &entry, qint64 seq);
    bool accountFromQuery(QSqlQuery &q, VelaStoredAccount *account, int first = 0);

    QHash<QString, QSqlQuery> m_queries;
};

#endif

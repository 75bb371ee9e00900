// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAPGSTORE_H
#define VELAPGSTORE_H

#include <map>
#include <optional>
#include <vector>

#include "velapgpipeline.h"
#include "velastore.h"

/**
 * The store for larger organisations: a PostgreSQL database, which several
 * server processes may share.
 * A writer's batch of synchronisations is one unit of work here: its rows read
 * together, its change numbers counted and its entry writes sent together.
 */
class VelaPgStore : public VelaStore
{
public:
    VelaPgStore();

    /// postgresql://[user[:password]@][host][:port]/database[?host=/socket/dir&sslmode=...]
    bool parseUrl(const QString &url, QString *error);
    QString describe() const override;

    /// Within a batch: the change counter as the batch counts it, the rows
    /// beginBatch() read, and entry writes kept for the batch's statements.
    bool commit() override;
    bool beginBatch(const BatchKeys &keys) override;
    BatchEnd commitBatch(std::vector<ChangeQuery> &queries) override;
    bool currentSeq(qint64 *seq) override;
    bool nextSeq(qint64 *seq) override;
    bool nextSeqFor(quint32 owner, qint64 *seq, bool *ownerExists) override;
    bool account(quint32 id, VelaStoredAccount *account, bool *found) override;
    bool loadEntry(quint32 globalid, VelaEntryPtr *entry) override;
    bool insertEntry(VelaEntry *entry, qint64 seq) override;
    bool updateEntry(const VelaEntry &entry, qint64 seq, bool hadAttendees = true) override;
    /// Outside a batch the usual case, one calendar, in one round trip.
    bool setCalendars(quint32 globalid, const QSet<quint32> &active, qint64 seq) override;
    bool entryCalendars(quint32 globalid, QSet<quint32> *calendars) override;
    bool calendarEntries(quint32 calendar, bool total, qint64 after, qint64 upto, VelaEntryVector *entries) override;

protected:
    Traits traits() const override;
    /// Any failure: one we cannot classify is not trusted.
    bool breaksConnection(const QSqlError &error) const override;
    void dropStatements() override;
    void transactionEnds() override;
    bool configure(QSqlDatabase &db) override;
    bool afterOpen() override;
    bool lockSchema() override;
    bool afterCopy() override;

private:
    struct PendingEntry {
        VelaEntryPtr entry;
        bool isNew = false;
        bool hadAttendees = true;
        bool calendarsSet = false;
        qint64 seq = 0;
        QString changedAt;
        QList<quint32> calendars;
    };
    void addPending(const VelaEntry &entry, bool isNew, bool hadAttendees, qint64 seq);
    bool pendingEntry(quint32 globalid) const;
    /// Writes what the batch left pending; false: the transaction must be rolled back.
    bool flushBatch();
    /// The pending writes as statements of p; *updated: entries the update must find.
    bool addPendingWrites(VelaPgPipeline &p, int *updated);
    void pendingWritten();
    /// Runs p and takes what it says about the connection; false when a statement failed.
    bool runPipeline(VelaPgPipeline &p);

    QString m_host;
    int m_port = -1;
    QString m_database;
    QString m_user;
    QString m_password;
    QStringList m_options;

    VelaPgPipeline::Prepared m_prepared;
    bool m_batch = false;
    /// The counter's value as far as this batch has counted; the row is locked.
    qint64 m_batchSeq = 0;
    bool m_batchSeqTaken = false;
    QHash<quint32, std::optional<VelaStoredAccount>> m_batchAccounts;
    /// Entries as they were when the batch started; null: no such row.
    std::map<quint32, VelaEntryPtr> m_batchEntries;
    std::vector<PendingEntry> m_pending;
};

#endif

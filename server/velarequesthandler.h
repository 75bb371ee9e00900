// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAREQUESTHANDLER_H
#define VELAREQUESTHANDLER_H

#include <QByteArray>
#include <QDomElement>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "velaauth.h"
#include "velastore.h"

class QObject;
class QTextStream;
class VelaEntry;
class VelaSyncWriter;

/**
 * Answers one request of the calendar protocol: parses the XML document,
 * checks version, maintenance and credential, runs the request in one
 * transaction and writes the reply document. Framing is VelaProtocol's.
 * One handler per thread; it keeps nothing between requests. With a
 * writer, synchronisations that write are applied by the writer's thread,
 * together with those of other threads, and answered when it is done.
 */
class VelaRequestHandler
{
public:
    struct Options {
        /// Set by the configuration: every request answers error 3.
        bool maintenance = false;
        qint64 maxRequestSize = 16 * 1024 * 1024;
        /// A log line for every request, not only for failures.
        bool verbose = false;
        /// Off: every request is parsed into a DOM, also those VelaFastReader reads (tests compare the two).
        bool directRequests = true;
    };

    using ReplyFunction = std::function<void(const QByteArray &reply)>;
    /// A queued synchronisation: what it asks for and, once run, what it found.
    struct SyncJob;

    VelaRequestHandler(VelaStore *store, VelaAuth *auth, const Options &options);
    ~VelaRequestHandler();

    /// Hands synchronisations that write to the writer (null: done here).
    void setWriter(VelaSyncWriter *writer)
    {
        m_writer = writer;
    }

    /// The reply to one request (its bytes without the terminator), worked out in this thread.
    QByteArray handle(const QByteArray &request, const QString &peer = QString());
    /// Answers at once (true, *reply set) or later (false): a synchronisation
    /// that goes to the writer, a credential or a new password that is hashed
    /// on a hashing thread. done is then called with the reply in this
    /// handler's thread, unless context was deleted before. Once cancelled is
    /// set, work for the request that has not started is dropped.
    bool handle(const QByteArray &request,
                const QString &peer,
                QByteArray *reply,
                QObject *context,
                const ReplyFunction &done,
                const VelaAuth::Cancelled &cancelled = VelaAuth::Cancelled());

    /// The database part of a synchronisation inside a transaction the caller
    /// opened and ends (the writer's, or this handler's own).
    int runSync(SyncJob &job);
    /// A reply carrying only an error code.
    static QByteArray errorReply(int code, const QString &type = QString());
    /// The error reply to a request longer than limit bytes: error 4, and before
    /// it the limit, by which a client tells the cause.
    static QByteArray tooLargeReply(qint64 limit);

    static QString makeStamp(const QString &databaseId, quint32 calendar, int level, qint64 seq);

private:
    struct Request;
    struct Reply;
    struct SyncState;
    class QueuedSync;

    /// dispatch() handed the request to the writer.
    static const int Queued = -1;

    struct Pending;

    /// Sets the members that describe the request being handled.
    void startRequest(const QString &peer, QObject *context, const ReplyFunction *done, const VelaAuth::Cancelled &cancelled);
    QByteArray handleNow(const QByteArray &request, const QString &peer, QObject *context, const ReplyFunction &done, const VelaAuth::Cancelled &cancelled);
    /// After the credential was checked: counts the verdict and, when the request is still wanted, runs it.
    QByteArray verified(const QByteArray &bytes, Request &request, const VelaAuth::Verdict &verdict, bool wanted = true);
    /// After the credential held: reads the rest of the request and runs it.
    QByteArray signedIn(const QByteArray &bytes, Request &request);
    /// The reply for dispatch()'s code; nothing, with m_queued set, for Queued.
    QByteArray finishRequest(const QString &type, const QString &user, int code, const Reply &reply);
    bool readBody(const QByteArray &bytes, Request *request, QString *error) const;
    /// The peer's address without its port.
    QString peerAddress() const;
    /// Every request but a synchronisation.
    int dispatch(const Request &request, Reply *reply);
    void writeSyncReply(SyncJob &job, Reply *reply);
    QByteArray finishQueuedSync(SyncJob &job, int code);
    int handleSync(Request &request, Reply *reply);
    int handleUserList(const Request &request, Reply *reply);
    int handleUserBusy(const Request &request, Reply *reply);
    int handleGetRights(const Request &request, Reply *reply);
    int handleSetRights(const Request &request, Reply *reply);
    int handleChangePass(const Request &request, Reply *reply);
    int storePassHash(const VelaStoredAccount &requester, const QByteArray &hash);
    int handleGetEntries(const Request &request, Reply *reply);

    bool applyEntry(SyncState &state, VelaEntry *incoming);
    bool createEntry(SyncState &state, VelaEntry *incoming);
    bool writeOwned(SyncState &state, VelaEntry *incoming, VelaEntryPtr stored);
    bool answerInvitation(SyncState &state, VelaEntry *incoming, VelaEntryPtr stored);
    void echoStored(SyncState &state, quint32 localid, VelaEntryPtr stored);
    void echoRemoval(SyncState &state, const VelaEntry *incoming);
    bool saveEntry(SyncState &state, VelaEntry *entry, bool isNew, bool hadAttendees = true);

    /// The level the requester has on the calendar of owner (4 on the own one).
    bool levelOn(quint32 requester, quint32 owner, int *level, bool *ownerExists = nullptr);
    /// The account, looked up once per request; nullopt when there is none.
    bool lookupAccount(quint32 id, std::optional<VelaStoredAccount> *account);
    /// Attendees as the organiser sent them, with server accounts' names and
    /// with answers only their attendees may give.
    void normaliseAttendees(VelaEntry *entry, const VelaEntry *stored, quint32 owner);
    bool calendarsOf(const VelaEntry &entry, QSet<quint32> *calendars);
    static void stripPrivate(VelaEntry *entry);
    static std::unique_ptr<VelaEntry> bareCopy(const VelaEntry &entry, quint32 user);

    int storeFailure(const char *what);
    /// Runs work (a request's database part, giving its code) and, when it failed
    /// on a connection that broke before it did anything, once more on a new one.
    int onLiveConnection(const std::function<int()> &work);

    VelaStore *m_store;
    VelaAuth *m_auth;
    Options m_options;
    QString m_peer;
    QHash<quint32, std::optional<VelaStoredAccount>> m_accountCache;
    VelaSyncWriter *m_writer = nullptr;
    /// Receives the writer's results in this handler's thread.
    std::unique_ptr<QObject> m_receiver;
    /// Of the request being handled, when it may be answered later.
    QObject *m_context = nullptr;
    const ReplyFunction *m_done = nullptr;
    VelaAuth::Cancelled m_cancelled;
    bool m_queued = false;
};

#endif

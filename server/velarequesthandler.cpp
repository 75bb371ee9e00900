// SPDX-License-Identifier: GPL-2.0-or-later
#include "velarequesthandler.h"

#include <QDomDocument>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QXmlStreamReader>

#include <algorithm>
#include <limits>
#include <map>

#include "document/velafastreader.h"
#include "document/velaxml.h"
#include "model/velaaccount.h"
#include "model/velaentry.h"
#include "model/velawire.h"
#include "velaauth.h"
#include "velaserverlog.h"
#include "velasyncwriter.h"

namespace
{
const int MaxIdsPerRequest = 1000;
const int MaxBusyDays = 366;
/// The action, which holds the credential, is read before anything else and is never longer.
const int MaxActionBytes = 64 * 1024;
/// Children of the root a request may have beside its action and its entries (ids, rights).
const int MaxItems = 100000;

bool failRead(QString *error, const QString &text)
{
    *error = text;
    return false;
}

/**
 * Reads the root's first child, the action: its type and the text of each of
 * its children. Takes the bytes in small pieces and stops at the action's end,
 * so that what the request holds beyond costs nothing before the credential is checked.
 */
bool readAction(const QByteArray &bytes, VelaFastReader::Request *action, QString *error)
{
    QXmlStreamReader reader;
    reader.setNamespaceProcessing(false);
    const int limit = qMin(bytes.size(), MaxActionBytes);
    const int chunk = 4096;
    int fed = 0;
    int depth = 0;
    QString tag;
    QString text;
    for (;;) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError && fed < limit) {
            const int n = qMin(chunk, limit - fed);
            reader.addData(bytes.mid(fed, n));
            fed += n;
            continue;
        }
        if (reader.hasError()) {
            if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError && fed < bytes.size())
                return failRead(error, QStringLiteral("the action is longer than %1 bytes").arg(MaxActionBytes));
            return failRead(error, QStringLiteral("%1 (line %2, column %3)").arg(reader.errorString()).arg(reader.lineNumber()).arg(reader.columnNumber()));
        }
        switch (token) {
        case QXmlStreamReader::DTD:
            return failRead(error, QStringLiteral("document type declarations are not accepted"));
        case QXmlStreamReader::EntityReference:
            return failRead(error, QStringLiteral("entity references are not accepted"));
        case QXmlStreamReader::StartElement:
            if (++depth > 8)
                return failRead(error, QStringLiteral("elements nested deeper than 8 in the action"));
            if (depth == 2) {
                if (reader.name() != QLatin1String("action"))
                    return failRead(error, QStringLiteral("the request does not begin with its action"));
                action->type = reader.attributes().value(QLatin1String("type")).toString();
            } else if (depth == 3) {
                tag = reader.name().toString();
                text = QLatin1String("");
            }
            break;
        case QXmlStreamReader::Characters:
            // As QDomElement::text(): the text of the element and all it holds.
            if (depth >= 3)
                text += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            if (depth == 3)
                action->values.append({tag, text});
            if (depth == 2)
                return true;
            if (--depth == 0)
                return failRead(error, QStringLiteral("request without action"));
            break;
        default:
            break;
        }
    }
}

// The body is already ISO-8859-15: the entry and account writers turn what it
// lacks into character references.
QByteArray encodeDocument(const QString &type, const QString &header, const QByteArray &body)
{
    QByteArray bytes;
    bytes.reserve(int(sizeof(VelaWire::Declaration)) + 64 + header.size() + body.size());
    bytes += VelaWire::Declaration;
    bytes += "\n<calendar>\n<action type=\"";
    VelaXml::appendLatin9(bytes, type);
    bytes += "\">\n";
    VelaXml::appendLatin9(bytes, header);
    bytes += "</action>\n";
    bytes += body;
    bytes += "</calendar>\n";
    return bytes;
}

QString leaf(const char *tag, const QString &value)
{
    // The value is not escaped, so callers may pass only text without markup characters, such as
    // numbers and stamps.
    return QStringLiteral(" <%1>%2</%1>\n").arg(QLatin1String(tag), value);
}

bool plausibleYear(const QDateTime &dt)
{
    // An invalid date has the year 0 and fails here too, so applyEntry() needs no separate test
    // for missing dates.
    return dt.date().year() >= 1 && dt.date().year() <= 9999;
}

/// What the store holds: events, to-dos and deletions dated within the years 1 to 9999.
bool storable(const VelaEntry &entry)
{
    return (entry.type == VelaWire::Event || entry.type == VelaWire::Todo || entry.type == VelaWire::Tombstone) && plausibleYear(entry.start)
        && plausibleYear(entry.end);
}

/// Whether entry may be stored at level. Level 3 adds and changes entries, but
/// not private ones: those it could not read back.
bool mayWrite(int level, const VelaEntry &entry)
{
    return storable(entry) && (VelaWire::mayDelete(level) || (VelaWire::mayWrite(level) && entry.access != 2));
}

int answerStatus(int status)
{
    return (status == VelaWire::Declined || status == VelaWire::Tentative || status == VelaWire::Accepted) ? status : VelaWire::Unanswered;
}
}

struct VelaRequestHandler::Request {
    /// The action's type and children, read before the credential is checked.
    VelaFastReader::Request action;
    QString type;
    // 0 when the client named no calendar; handleSync() then takes the requester's own.
    quint32 userid = 0;
    QString synctime;
    VelaStoredAccount requester;

    /// Read once the credential holds: a synchronisation's entries (taken by
    /// handleSync()) and the other children of the root, in order.
    VelaEntryVector entries;
    struct Item {
        QString tag;
        QString text;
        QXmlStreamAttributes attributes;
    };
    std::vector<Item> items;

    /// The text of the first item with that tag; a null string when there is none.
    QString item(const char *tag) const
    {
        for (const Item &i : items) {
            if (i.tag == QLatin1String(tag))
                return i.text;
        }
        return QString();
    }
};

/// A request waiting for its credential to be checked, and then to be answered.
struct VelaRequestHandler::Pending {
    QByteArray bytes;
    Request request;
    QString peer;
    QPointer<QObject> context;
    ReplyFunction done;
    VelaAuth::Cancelled cancelled;
};

// The header goes inside the action element and the body after it. What a handler has written here
// is dropped when it returns an error code.
struct VelaRequestHandler::Reply {
    QString header;
    /// ISO-8859-15 bytes.
    QByteArray body;
};

struct VelaRequestHandler::SyncState {
    quint32 requester = 0;
    quint32 calendar = 0;
    // 1 gives no access, 2 reading, 3 also adding and editing, and 4 also deleting, private
    // details and answering invitations.
    int level = 1;
    // The change number shared by all entries of this request; 0 until one has been drawn.
    qint64 seq = 0;
    struct Echo {
        quint32 localid = 0;
        VelaEntryPtr entry;
    };
    /// Entries of this calendar the client sent, by global id: the client's local id, and the server's version.
    std::map<quint32, Echo> echoes;
    /// Removals built from the client's own data, for entries it may not see.
    std::vector<Echo> removals;
};

// Holds all that a synchronisation needs after its request is gone: first the input, then what
// runSync() works out, then the changes for the reply.
struct VelaRequestHandler::SyncJob {
    VelaStoredAccount requester;
    quint32 calendar = 0;
    QString synctime;
    QString peer;
    VelaEntryVector incoming;

    /// The changes are read after the commit, on the origin's connection, not in the writer's transaction.
    bool readLater = false;
    /// Unless the writer's store read them with its commit.
    bool changesRead = false;

    SyncState state;
    VelaEntryVector changed;
    bool total = false;
    // The change number the client already has, or -1 when it needs the whole calendar.
    qint64 since = -1;
    // The change number the reply reaches up to; it goes into the new stamp.
    qint64 now = 0;
    QString databaseId;
};

/// A synchronisation on its way through the writer and back to the connection that sent it.
class VelaRequestHandler::QueuedSync : public VelaSyncWriter::Job, public std::enable_shared_from_this<QueuedSync>
{
public:
    QueuedSync(std::unique_ptr<SyncJob> job, VelaRequestHandler *origin, QObject *context, const ReplyFunction &done, const VelaAuth::Cancelled &cancelled)
        : m_job(std::move(job))
        , m_origin(origin)
        , m_receiver(origin->m_receiver.get())
        , m_context(context)
        , m_done(done)
        , m_cancelled(cancelled)
    {
    }

    bool cancelled() const override
    {
        return m_cancelled && m_cancelled->load();
    }

    int run(VelaRequestHandler &handler) override
    {
        // The handler passed in belongs to the writer, so the store, the cache and the peer used
        // here are not the origin's.
        return handler.runSync(*m_job);
    }

    void addKeys(VelaStore::BatchKeys *keys) const override
    {
        // These are the ids that runSync() is about to look up: requester and calendar for the
        // rights, global ids in applyEntry(), and attendees in normaliseAttendees() and
        // calendarsOf(). An id of 0 names nothing stored and is left out; repeated ids are not
        // filtered.
        keys->accounts.push_back(m_job->requester.id);
        keys->accounts.push_back(m_job->calendar);
        for (const VelaEntryPtr &entry : m_job->incoming) {
            if (entry->globalid != 0)
                keys->entries.push_back(entry->globalid);
            for (const VelaAccount *a : entry->accounts) {
                if (a && a->id != 0)
                    keys->accounts.push_back(a->id);
            }
        }
    }

    bool changeQuery(VelaStore::ChangeQuery *query) override
    {
        // Calendar, range and total are set by runSync(), so this is meaningful only after a
        // successful run. The pointers lead into the job, which must stay alive until the query is
        // done; the read flag tells finishQueuedSync() to skip its own read.
        query->calendar = m_job->state.calendar;
        query->total = m_job->total;
        query->after = m_job->since;
        query->upto = m_job->now;
        query->entries = &m_job->changed;
        query->read = &m_job->changesRead;
        return true;
    }

    void finish(int code) override
    {
        // Back to the origin's thread; the connection may be gone by then.
        std::shared_ptr<QueuedSync> self = shared_from_this();
        QMetaObject::invokeMethod(
            m_receiver,
            [self, code]() {
                // Tested in the origin's thread, when the call arrives. If the connection has
                // gone, the reply is dropped, but committed changes stay.
                if (self->m_context)
                    self->m_done(self->m_origin->finishQueuedSync(*self->m_job, code));
            },
            Qt::QueuedConnection);
    }

private:
    std::unique_ptr<SyncJob> m_job;
    VelaRequestHandler *m_origin;
    QObject *m_receiver;
    QPointer<QObject> m_context;
    ReplyFunction m_done;
    VelaAuth::Cancelled m_cancelled;
};

VelaRequestHandler::VelaRequestHandler(VelaStore *store, VelaAuth *auth, const Options &options)
    : m_store(store)
    , m_auth(auth)
    , m_options(options)
    , m_receiver(std::make_unique<QObject>())
{
}

VelaRequestHandler::~VelaRequestHandler() = default;

QByteArray VelaRequestHandler::errorReply(int code, const QString &type)
{
    return encodeDocument(VelaWire::requestType(type) != VelaWire::NoRequest ? type : QString(), leaf("error", QString::number(code)), QByteArray());
}

QByteArray VelaRequestHandler::tooLargeReply(qint64 limit)
{
    // Readers stop at the error element; one that does not know the limit passes over it.
    return encodeDocument(QString(), leaf("maxrequestsize", QString::number(limit)) + leaf("error", QString::number(VelaWire::ServerError)), QByteArray());
}

QString VelaRequestHandler::makeStamp(const QString &databaseId, quint32 calendar, int level, qint64 seq)
{
    // Gives for example "ab12-7-4-153" for calendar 7, level 4 and change 153. runSync() splits it
    // at the hyphens and expects four parts, so the database id must not contain one.
    return QStringLiteral("%1-%2-%3-%4").arg(databaseId).arg(calendar).arg(level).arg(seq);
}

int VelaRequestHandler::storeFailure(const char *what)
{
    // The caller ends the transaction: the whole of it, or in the writer only this request's savepoint.
    qCWarning(lcServer).noquote() << "database failure while" << what << "for" << m_peer << ":" << m_store->lastError();
    return VelaWire::ServerError;
}

QByteArray VelaRequestHandler::handle(const QByteArray &bytes, const QString &peer)
{
    QByteArray reply;
    // Without a reply function m_context stays null, so handleSync() does not queue and the reply
    // is complete on return.
    handle(bytes, peer, &reply, nullptr, ReplyFunction());
    return reply;
}

bool VelaRequestHandler::handle(const QByteArray &bytes,
                                const QString &peer,
                                QByteArray *out,
                                QObject *context,
                                const ReplyFunction &done,
                                const VelaAuth::Cancelled &cancelled)
{
    *out = handleNow(bytes, peer, context, done, cancelled);
    return !m_queued;
}

void VelaRequestHandler::startRequest(const QString &peer, QObject *context, const ReplyFunction *done, const VelaAuth::Cancelled &cancelled)
{
    m_queued = false;
    m_context = *done ? context : nullptr;
    m_done = done;
    m_cancelled = cancelled;
    m_peer = peer.isEmpty() ? QStringLiteral("local") : peer;
    m_accountCache.clear();
}

QByteArray
VelaRequestHandler::handleNow(const QByteArray &bytes, const QString &peer, QObject *context, const ReplyFunction &done, const VelaAuth::Cancelled &cancelled)
{
    startRequest(peer, context, &done, cancelled);
    auto pending = std::make_shared<Pending>();
    Request &request = pending->request;
    // Nothing but the action is read before the credential holds.
    QString error;
    if (!readAction(bytes, &request.action, &error)) {
        qCWarning(lcServer).noquote() << "malformed request from" << m_peer << ":" << error;
        return errorReply(VelaWire::ServerError);
    }
    request.type = request.action.type;
    const QString version = request.action.value("version").trimmed();
    if (version != QLatin1String("1.0")) {
        qCInfo(lcServer).noquote() << "client version" << version.left(20) << "refused from" << m_peer;
        return errorReply(VelaWire::BadVersion, request.type);
    }
    if (VelaWire::requestType(request.type) == VelaWire::NoRequest) {
        qCInfo(lcServer).noquote() << "unknown request type" << request.type.left(40) << "from" << m_peer;
        return errorReply(VelaWire::BadVersion);
    }
    if (m_options.maintenance)
        return errorReply(VelaWire::Maintenance, request.type);
    if (!m_store->reopenIfBroken()) {
        qCWarning(lcServer).noquote() << "database unavailable:" << m_store->lastError();
        return errorReply(VelaWire::ServerError, request.type);
    }
    const QString user = request.action.value("user");
    const QString digest = request.action.value("pass").trimmed();
    bool maintenance = false;
    bool found = false;
    const int state = onLiveConnection([&]() {
        return m_store->requestState(user, &maintenance, &request.requester, &found) ? int(VelaWire::NoError)
                                                                                     : storeFailure("reading the maintenance flag and the user");
    });
    if (state != VelaWire::NoError)
        return errorReply(state, request.type);
    if (maintenance)
        return errorReply(VelaWire::Maintenance, request.type);
    const QByteArray stored = found ? request.requester.passHash : QByteArray();
    // Remembered credentials neither hash nor wait.
    if (m_auth->remembered(digest, stored))
        return signedIn(bytes, request);
    const int wait = m_auth->throttle().delayFor(peerAddress(), user);
    if (wait < 0)
        return errorReply(VelaWire::BadCredential, request.type);
    if (!m_context || !m_auth->hashesInBackground() || !VelaAuth::isDigest(digest))
        return verified(bytes, request, m_auth->verifyNow(digest, stored));

    // On a hashing thread: this connection's next requests wait for the
    // answer, the other connections of this thread do not.
    pending->bytes = bytes;
    pending->peer = m_peer;
    pending->context = m_context;
    pending->done = done;
    pending->cancelled = cancelled;
    const auto verify = [this, pending, digest, stored]() {
        m_auth->verifyLater(digest, stored, m_receiver.get(), pending->cancelled, [this, pending](const VelaAuth::Verdict &verdict) {
            startRequest(pending->peer, pending->context, &pending->done, pending->cancelled);
            // Its connection may have closed meanwhile: the verdict counts, the request is not run.
            const QByteArray reply = verified(pending->bytes, pending->request, verdict, !pending->context.isNull());
            if (!m_queued && pending->context)
                pending->done(reply);
        });
    };
    if (wait > 0)
        QTimer::singleShot(wait, m_receiver.get(), verify);
    else
        verify();
    m_queued = true;
    return QByteArray();
}

QString VelaRequestHandler::peerAddress() const
{
    // "address:port"; the port changes with every connection.
    const int colon = m_peer.lastIndexOf(QLatin1Char(':'));
    return colon > 0 ? m_peer.left(colon) : m_peer;
}

QByteArray VelaRequestHandler::verified(const QByteArray &bytes, Request &request, const VelaAuth::Verdict &verdict, bool wanted)
{
    const QString user = request.action.value("user");
    if (!verdict.ok) {
        m_auth->throttle().failed(peerAddress(), user);
        qCWarning(lcServer).noquote() << "authentication failed for user" << user.left(64) << "from" << m_peer;
        return errorReply(VelaWire::BadCredential, request.type);
    }
    m_auth->throttle().succeeded(user);
    if (!verdict.rehashed.isEmpty() && m_store->beginWrite()) {
        if (!m_store->setPassHash(request.requester.id, verdict.rehashed) || !m_store->commit())
            m_store->rollback();
    }
    return wanted ? signedIn(bytes, request) : QByteArray();
}

QByteArray VelaRequestHandler::signedIn(const QByteArray &bytes, Request &request)
{
    bool idOk = true;
    const QString userid = request.action.value("userid").trimmed();
    request.userid = userid.isEmpty() ? 0 : userid.toUInt(&idOk);
    if (!idOk) {
        qCWarning(lcServer).noquote() << "unreadable userid from" << m_peer;
        return errorReply(VelaWire::ServerError, request.type);
    }
    request.synctime = request.action.value("synctime").trimmed();
    QString error;
    if (!readBody(bytes, &request, &error)) {
        qCWarning(lcServer).noquote() << "malformed request from" << m_peer << ":" << error;
        return errorReply(VelaWire::ServerError, request.type);
    }

    Reply reply;
    // A synchronisation hands its entries on to its job, which runs again itself.
    const int code = VelaWire::requestType(request.type) == VelaWire::Sync ? handleSync(request, &reply) : onLiveConnection([&]() {
        reply = Reply();
        return dispatch(request, &reply);
    });
    return finishRequest(request.type, request.requester.name, code, reply);
}

int VelaRequestHandler::onLiveConnection(const std::function<int()> &work)
{
    const quint64 before = m_store->statementsDone();
    const int code = work();
    // A database server that restarted leaves every connection to it stale,
    // which only its first statement finds out: nothing of the request was done.
    if (code != VelaWire::ServerError || !m_store->isBroken() || m_store->statementsDone() != before)
        return code;
    if (m_store->inTransaction())
        m_store->rollback();
    if (!m_store->reopenIfBroken())
        return code;
    qCInfo(lcServer).noquote() << "reconnected to the database; running the request from" << m_peer << "again";
    m_accountCache.clear();
    return work();
}

QByteArray VelaRequestHandler::finishRequest(const QString &type, const QString &user, int code, const Reply &reply)
{
    if (m_store->inTransaction())
        m_store->rollback();
    if (code == Queued) {
        m_queued = true;
        return QByteArray();
    }
    if (code != VelaWire::NoError)
        return errorReply(code, type);
    if (m_options.verbose)
        qCInfo(lcServer).noquote() << type << "for" << user << "from" << m_peer << "done";
    return encodeDocument(type, reply.header, reply.body);
}

bool VelaRequestHandler::readBody(const QByteArray &bytes, Request *request, QString *error) const
{
    const bool sync = VelaWire::requestType(request->type) == VelaWire::Sync;
    VelaXmlLimits limits;
    limits.maxBytes = m_options.maxRequestSize;
    limits.maxDepth = 8;
    // Read one child of the root at a time, each bounded by maxElementNodes:
    // what a request holds is bounded by its size, not by a count of its elements.
    limits.maxNodes = std::numeric_limits<qint64>::max();
    // A synchronisation in the shape clients send is read in one pass over its
    // bytes; anything else, and whatever that pass does not know, element by element.
    if (sync && m_options.directRequests) {
        VelaFastReader::Request direct;
        if (VelaFastReader::readRequest(bytes, &direct, limits)) {
            request->entries = std::move(direct.entries);
            return true;
        }
    }
    bool tooMany = false;
    const bool ok = VelaXml::parseElements(
        bytes,
        [&](const QDomElement &e) {
            const QString tag = e.tagName();
            // The action was read first; a second one, as entries outside a synchronisation, carries nothing read.
            if (tag == QLatin1String("action"))
                return;
            if (tag == QLatin1String("entry")) {
                VelaEntry *entry = sync ? VelaXml::readEntry(e) : nullptr;
                if (entry)
                    request->entries.emplace_back(entry);
                return;
            }
            if (int(request->items.size()) >= MaxItems) {
                tooMany = true;
                return;
            }
            Request::Item item{tag, e.text(), {}};
            const QDomNamedNodeMap attributes = e.attributes();
            for (int i = 0; i < attributes.count(); ++i)
                item.attributes.append(attributes.item(i).nodeName(), attributes.item(i).nodeValue());
            request->items.push_back(std::move(item));
        },
        error,
        limits);
    if (ok && tooMany)
        return failRead(error, QStringLiteral("more than %1 elements beside the action and the entries").arg(MaxItems));
    return ok;
}

int VelaRequestHandler::dispatch(const Request &request, Reply *reply)
{
    switch (VelaWire::requestType(request.type)) {
    case VelaWire::UserList:
        return handleUserList(request, reply);
    case VelaWire::UserBusy:
        return handleUserBusy(request, reply);
    case VelaWire::GetUserRights:
        return handleGetRights(request, reply);
    case VelaWire::SetUserRights:
        return handleSetRights(request, reply);
    case VelaWire::ChangePass:
        return handleChangePass(request, reply);
    case VelaWire::GetEntries:
        return handleGetEntries(request, reply);
    case VelaWire::Sync: // signedIn() runs it
    case VelaWire::NoRequest:
        break;
    }
    return VelaWire::BadVersion;
}

bool VelaRequestHandler::lookupAccount(quint32 id, std::optional<VelaStoredAccount> *account)
{
    auto it = m_accountCache.constFind(id);
    // An empty optional is a valid hit: it records that the account doesn't exist and saves asking
    // again.
    if (it != m_accountCache.constEnd()) {
        *account = it.value();
        return true;
    }
    VelaStoredAccount a;
    bool found = false;
    // False means a database failure and is not cached; a missing account returns true with an
    // empty optional.
    if (!m_store->account(id, &a, &found))
        return false;
    if (found)
        *account = a;
    else
        account->reset();
    m_accountCache.insert(id, *account);
    return true;
}

bool VelaRequestHandler::levelOn(quint32 requester, quint32 owner, int *level, bool *ownerExists)
{
    std::optional<VelaStoredAccount> account;
    if (!lookupAccount(owner, &account))
        return false;
    if (ownerExists)
        *ownerExists = account.has_value();
    if (!account) {
        *level = 1;
        return true;
    }
    if (requester == owner) {
        *level = VelaWire::FullAccess;
        return true;
    }
    int granted = 0;
    if (!m_store->grantedRight(owner, requester, &granted))
        return false;
    *level = qBound(int(VelaWire::NoAccess), granted > 0 ? granted : account->defaultRight, int(VelaWire::FullAccess));
    return true;
}

void VelaRequestHandler::stripPrivate(VelaEntry *entry)
{
    // Times and type stay, so the client can still show that the time is taken.
    entry->title.clear();
    entry->description.clear();
    // The list holds plain pointers, so clearing it alone would leak the accounts that the entry
    // owns.
    if (entry->ownsAccounts)
        qDeleteAll(entry->accounts);
    entry->accounts.clear();
}

std::unique_ptr<VelaEntry> VelaRequestHandler::bareCopy(const VelaEntry &entry, quint32 user)
{
    // Built up from an empty entry and not by removing fields, so a field added to VelaEntry later
    // does not slip out through here.
    auto bare = std::make_unique<VelaEntry>();
    bare->globalid = entry.globalid;
    bare->user = user;
    bare->type = entry.type;
    bare->start = entry.start;
    bare->end = entry.end;
    return bare;
}

bool VelaRequestHandler::calendarsOf(const VelaEntry &entry, QSet<quint32> *calendars)
{
    calendars->clear();
    // The owner's calendar is included without a lookup. For owner 5 and attendees 5, 8, 0 and an
    // account 9 that no longer exists, the result is 5 and 8.
    calendars->insert(entry.user);
    for (const VelaAccount *a : entry.accounts) {
        if (!a || a->id == 0 || a->id == entry.user)
            continue;
        std::optional<VelaStoredAccount> account;
        if (!lookupAccount(a->id, &account))
            return false;
        if (account)
            calendars->insert(a->id);
    }
    return true;
}

void VelaRequestHandler::normaliseAttendees(VelaEntry *entry, const VelaEntry *stored, quint32 owner)
{
    // The list is rebuilt and not edited, because the loop below is walking over the old one.
    VelaAccountList kept;
    QSet<quint32> seen;
    for (VelaAccount *a : qAsConst(entry->accounts)) {
        if (!a)
            continue;
        // Attendees without an account have the id 0. They are kept as the client sent them and
        // may appear more than once.
        if (a->id != 0) {
            if (seen.contains(a->id)) {
                // The first of several with the same id wins. A dropped one is no longer in the
                // list that frees its members, so it must be deleted here if the entry owns it.
                if (entry->ownsAccounts)
                    delete a;
                continue;
            }
            seen.insert(a->id);
            std::optional<VelaStoredAccount> account;
            if (lookupAccount(a->id, &account) && account) {
                // Name, address and type come from the account, so a client can't store others
                // under that id.
                a->name = account->name;
                a->email = account->email;
                a->type = account->type;
            }
            // Only an attendee answers for itself; the organiser's copy of
            // the others' answers may be out of date.
            if (a->id != owner) {
                const VelaAccount *before = stored ? stored->accounts.get(a->id) : nullptr;
                // If the store has status 2 for an attendee and the organiser sends 3, the stored
                // 2 is kept; a newly invited one starts with 0. The owner's own status is taken as
                // sent.
                a->status = before ? before->status : 0;
            }
        }
        kept << a;
    }
    entry->accounts = kept;
}

bool VelaRequestHandler::saveEntry(SyncState &state, VelaEntry *entry, bool isNew, bool hadAttendees)
{
    // The local id and the dirty mark belong to the client's copy and mean nothing in the
    // database.
    entry->localid = 0;
    entry->dirty = 0;
    QSet<quint32> calendars;
    // Worked out before anything is written, so a failed lookup leaves this entry untouched.
    if (!calendarsOf(*entry, &calendars))
        return false;
    if (isNew ? !m_store->insertEntry(entry, state.seq) : !m_store->updateEntry(*entry, state.seq, hadAttendees))
        return false;
    // Must follow the insert, which gives a new entry the global id used here.
    return m_store->setCalendars(entry->globalid, calendars, state.seq);
}

void VelaRequestHandler::echoStored(SyncState &state, quint32 localid, VelaEntryPtr stored)
{
    const quint32 id = stored->globalid;
    // If the client sent the same entry twice, the later version and its local id replace the
    // earlier.
    state.echoes[id] = SyncState::Echo{localid, std::move(stored)};
}

void VelaRequestHandler::echoRemoval(SyncState &state, const VelaEntry *incoming)
{
    // Built from what the client sent, so it reveals nothing the client did not know.
    auto removal = std::make_unique<VelaEntry>(incoming, true);
    removal->type = VelaWire::Tombstone;
    removal->dirty = 0;
    state.removals.push_back(SyncState::Echo{incoming->localid, std::move(removal)});
}

bool VelaRequestHandler::createEntry(SyncState &state, VelaEntry *incoming)
{
    if (incoming->type == VelaWire::Tombstone || !mayWrite(state.level, *incoming)) {
        // Nothing to delete, or no right to add: the client drops its copy.
        echoRemoval(state, incoming);
        return true;
    }
    const quint32 localid = incoming->localid;
    auto entry = std::make_unique<VelaEntry>(incoming, true);
    entry->globalid = 0;
    entry->user = state.calendar;
    normaliseAttendees(entry.get(), nullptr, state.calendar);
    if (!saveEntry(state, entry.get(), true))
        return false;
    echoStored(state, localid, std::move(entry));
    return true;
}

bool VelaRequestHandler::writeOwned(SyncState &state, VelaEntry *incoming, VelaEntryPtr stored)
{
    const quint32 localid = incoming->localid;
    // A deletion from elsewhere wins over a later edit.
    if (stored->type == VelaWire::Tombstone) {
        echoStored(state, localid, std::move(stored));
        return true;
    }
    if (incoming->type == VelaWire::Tombstone) {
        if (!VelaWire::mayDelete(state.level)) {
            echoStored(state, localid, std::move(stored));
            return true;
        }
        stored->type = VelaWire::Tombstone;
        if (!saveEntry(state, stored.get(), false))
            return false;
        echoStored(state, localid, std::move(stored));
        return true;
    }
    // A private entry reached this client without its details; saving that
    // copy would wipe them.
    if (!mayWrite(state.level, *stored) || !mayWrite(state.level, *incoming)) {
        echoStored(state, localid, std::move(stored));
        return true;
    }
    auto entry = std::make_unique<VelaEntry>(incoming, true);
    entry->globalid = stored->globalid;
    entry->user = stored->user;
    normaliseAttendees(entry.get(), stored.get(), stored->user);
    if (!saveEntry(state, entry.get(), false, !stored->accounts.isEmpty()))
        return false;
    echoStored(state, localid, std::move(entry));
    return true;
}

bool VelaRequestHandler::answerInvitation(SyncState &state, VelaEntry *incoming, VelaEntryPtr stored)
{
    const quint32 localid = incoming->localid;
    VelaAccount *mine = stored->accounts.get(state.calendar);
    if (!VelaWire::mayDelete(state.level) || stored->type == VelaWire::Tombstone || !mine) {
        echoStored(state, localid, std::move(stored));
        return true;
    }
    int status = VelaWire::Unanswered;
    if (incoming->type == VelaWire::Tombstone) {
        // The client turns a declined invitation into a tombstone.
        status = VelaWire::Declined;
    } else {
        const VelaAccount *theirs = incoming->accounts.get(state.calendar);
        if (!theirs) {
            echoStored(state, localid, std::move(stored));
            return true;
        }
        status = answerStatus(theirs->status);
    }
    if (mine->status != status) {
        mine->status = status;
        if (!saveEntry(state, stored.get(), false))
            return false;
    }
    echoStored(state, localid, std::move(stored));
    return true;
}

bool VelaRequestHandler::applyEntry(SyncState &state, VelaEntry *incoming)
{
    // Not stored, as a change without the right to make it (mayWrite()): the
    // reply holds the stored version, or takes a new entry away from the client.
    if (!storable(*incoming))
        qCInfo(lcServer).noquote() << "an entry with type" << incoming->type << "dated" << incoming->start.date().year() << "to" << incoming->end.date().year()
                                   << "from" << m_peer << "cannot be stored";
    if (incoming->globalid == 0)
        return createEntry(state, incoming);

    VelaEntryPtr stored;
    if (!m_store->loadEntry(incoming->globalid, &stored))
        return false;
    if (!stored) {
        // Unknown here (an older database, or purged): an own entry is kept as a
        // new one, anything else is taken away from the client.
        if (incoming->type == VelaWire::Tombstone || (incoming->user != 0 && incoming->user != state.calendar)) {
            echoRemoval(state, incoming);
            return true;
        }
        incoming->globalid = 0;
        return createEntry(state, incoming);
    }
    if (stored->user == state.calendar)
        return writeOwned(state, incoming, std::move(stored));
    if (stored->accounts.get(state.calendar))
        return answerInvitation(state, incoming, std::move(stored));
    echoRemoval(state, incoming);
    return true;
}

int VelaRequestHandler::handleSync(Request &request, Reply *reply)
{
    auto job = std::make_unique<SyncJob>();
    job->requester = request.requester;
    job->calendar = request.userid != 0 ? request.userid : request.requester.id;
    job->synctime = request.synctime;
    job->peer = m_peer;
    job->incoming = std::move(request.entries);

    if (!job->incoming.empty() && m_writer && m_context) {
        job->readLater = true;
        auto queued = std::make_shared<QueuedSync>(std::move(job), this, m_context, *m_done, m_cancelled);
        if (!m_writer->runIfIdle(queued, m_store, this))
            m_writer->submit(std::move(queued));
        return Queued;
    }
    const int code = onLiveConnection([&]() {
        if (!(job->incoming.empty() ? m_store->beginRead() : m_store->beginWrite()))
            return storeFailure("starting a synchronisation");
        const int ran = runSync(*job);
        if (ran != VelaWire::NoError)
            return ran;
        return m_store->commit() ? int(VelaWire::NoError) : storeFailure("committing a synchronisation");
    });
    if (code == VelaWire::NoError)
        writeSyncReply(*job, reply);
    return code;
}

QByteArray VelaRequestHandler::finishQueuedSync(SyncJob &job, int code)
{
    if (code != VelaWire::NoError)
        return errorReply(code, QStringLiteral("sync"));
    // What changed up to the request's own number. Read after the commit, the
    // rows give the state of then or, for an entry changed again since, that
    // later change, which is numbered higher and comes with the next synchronisation.
    m_peer = job.peer;
    const int read = job.changesRead ? int(VelaWire::NoError) : onLiveConnection([&]() {
        job.changed.clear();
        return m_store->reopenIfBroken() && m_store->calendarEntries(job.state.calendar, job.total, job.since, job.now, &job.changed)
            ? int(VelaWire::NoError)
            : storeFailure("reading a calendar");
    });
    if (read != VelaWire::NoError)
        return errorReply(read, QStringLiteral("sync"));
    Reply reply;
    writeSyncReply(job, &reply);
    if (m_options.verbose)
        qCInfo(lcServer).noquote() << "sync of calendar" << job.state.calendar << "by" << job.requester.name << ":" << job.incoming.size() << "in,"
                                   << job.changed.size() << (job.total ? "out (total)," : "out,") << "from" << job.peer << "done";
    return encodeDocument(QStringLiteral("sync"), reply.header, reply.body);
}

int VelaRequestHandler::runSync(SyncJob &job)
{
    m_peer = job.peer;
    m_accountCache.clear();
    // A batch that failed may run a request again from the start.
    job.state = SyncState();
    job.changed.clear();
    job.changesRead = false;
    SyncState &state = job.state;
    state.requester = job.requester.id;
    state.calendar = job.calendar;

    bool exists = false;
    if (state.calendar == state.requester && !job.incoming.empty()) {
        // The own calendar is always level 4, as long as the account exists.
        if (!m_store->nextSeqFor(state.calendar, &state.seq, &exists))
            return storeFailure("numbering a change");
        state.level = 4;
    } else if (!levelOn(state.requester, state.calendar, &state.level, &exists)) {
        return storeFailure("reading access rights");
    }
    if (!exists || !VelaWire::mayRead(state.level)) {
        qCInfo(lcServer).noquote() << "access denied:" << job.requester.name << "to calendar" << state.calendar << "from" << m_peer;
        return VelaWire::AccessDenied;
    }
    if (!job.incoming.empty()) {
        if (state.seq == 0 && !m_store->nextSeq(&state.seq))
            return storeFailure("numbering a change");
        for (const VelaEntryPtr &entry : job.incoming) {
            if (!applyEntry(state, entry.get()))
                return storeFailure("storing an entry");
        }
    }

    qint64 now = state.seq;
    qint64 purged = 0;
    if ((now == 0 && !m_store->currentSeq(&now)) || !m_store->purgeSeq(&purged) || !m_store->databaseId(&job.databaseId))
        return storeFailure("reading the change counter");
    job.now = now;

    // The stamp names database, calendar and level, so that a stamp from
    // another database, calendar or level of access asks for everything again.
    qint64 since = -1;
    const QStringList parts = job.synctime.split(QLatin1Char('-'));
    if (parts.size() == 4 && parts.at(0) == job.databaseId && parts.at(1) == QString::number(state.calendar) && parts.at(2) == QString::number(state.level)) {
        bool ok = false;
        const qint64 seq = parts.at(3).toLongLong(&ok);
        if (ok && seq >= purged && seq <= now)
            since = seq;
    }
    job.total = since < 0;
    job.since = since;

    job.changed.clear();
    if (!job.readLater && !m_store->calendarEntries(state.calendar, job.total, since, now, &job.changed))
        return storeFailure("reading a calendar");
    if (m_options.verbose && !job.readLater)
        qCInfo(lcServer).noquote() << "sync of calendar" << state.calendar << "by" << job.requester.name << ":" << job.incoming.size() << "in,"
                                   << job.changed.size() << (job.total ? "out (total)" : "out");
    return VelaWire::NoError;
}

void VelaRequestHandler::writeSyncReply(SyncJob &job, Reply *reply)
{
    SyncState &state = job.state;
    const bool total = job.total;
    auto emitEntry = [&](VelaEntry *entry, quint32 localid) {
        entry->localid = localid;
        entry->dirty = 0;
        if (!VelaWire::mayDelete(state.level) && entry->access == 2)
            stripPrivate(entry);
        VelaXml::writeEntry(reply->body, *entry);
    };
    QSet<quint32> written;
    for (const VelaEntryPtr &entry : job.changed) {
        written.insert(entry->globalid);
        quint32 localid = 0;
        auto it = state.echoes.find(entry->globalid);
        if (it != state.echoes.end()) {
            localid = it->second.localid;
            state.echoes.erase(it);
        }
        // After totalsync the client holds nothing, so its old local ids mean nothing.
        emitEntry(entry.get(), total ? 0 : localid);
    }
    // What was sent and not stored is answered in every reply, totalsync
    // included: the client keeps an entry until the server has said what became of it.
    for (auto &echo : state.echoes)
        emitEntry(echo.second.entry.get(), echo.second.localid);
    // An entry the calendar has just lost already went out above; telling
    // the client twice would show it two notices.
    for (auto &removal : state.removals) {
        if (removal.entry->globalid == 0 || !written.contains(removal.entry->globalid))
            emitEntry(removal.entry.get(), removal.localid);
    }

    // totalsync first: the client's reader resets the header values it has read when it meets it.
    if (total)
        reply->header += QLatin1String(" <totalsync></totalsync>\n");
    reply->header += leaf("userid", QString::number(state.calendar));
    reply->header += leaf("origuserid", QString::number(state.requester));
    reply->header += leaf("origright", QString::number(state.level));
    reply->header += leaf("synctime", makeStamp(job.databaseId, state.calendar, state.level, job.now));
}

int VelaRequestHandler::handleUserList(const Request &, Reply *reply)
{
    QList<VelaStoredAccount> accounts;
    if (!m_store->accounts(&accounts))
        return storeFailure("listing users");
    for (const VelaStoredAccount &a : qAsConst(accounts)) {
        VelaAccount account(a.name, a.email, a.id);
        account.type = a.type;
        VelaXml::writeAccount(reply->body, account);
    }
    return VelaWire::NoError;
}

int VelaRequestHandler::handleUserBusy(const Request &request, Reply *reply)
{
    QList<quint32> ids;
    for (const Request::Item &e : request.items) {
        if (e.tag != QLatin1String("id"))
            continue;
        bool ok = false;
        const quint32 id = e.text.trimmed().toUInt(&ok);
        if (ok && id != 0 && !ids.contains(id))
            ids << id;
        if (ids.size() > MaxIdsPerRequest)
            return VelaWire::ServerError;
    }
    const QDate from = VelaXml::parseDate(request.item("start").trimmed());
    const QDate to = VelaXml::parseDate(request.item("end").trimmed());
    if (!from.isValid() || !to.isValid() || to <= from || from.daysTo(to) > MaxBusyDays) {
        qCInfo(lcServer).noquote() << "userbusy with an unusable week from" << m_peer;
        return VelaWire::ServerError;
    }
    const QDateTime rangeStart(from, QTime(0, 0));
    const QDateTime rangeEnd(to, QTime(0, 0));

    if (!m_store->beginRead())
        return storeFailure("starting a busy-time query");
    // Sent in order of start, whoever's and whichever entry's (an occurrence of a series comes where it falls).
    struct Busy {
        QDateTime start;
        QDateTime end;
        quint32 globalid;
        quint32 user;
    };
    std::vector<Busy> busy;
    for (quint32 id : qAsConst(ids)) {
        std::optional<VelaStoredAccount> account;
        if (!lookupAccount(id, &account))
            return storeFailure("looking up an account");
        if (!account)
            continue;
        VelaEntryVector candidates;
        if (!m_store->busyCandidates(id, rangeStart, rangeEnd, &candidates))
            return storeFailure("reading busy times");
        for (const VelaEntryPtr &c : candidates) {
            VelaEntryList occurrences{c.get()};
            if (c->recurringtype > 0) {
                c->localid = 1;
                c->updRecurrence();
                // Only the occurrences of the days asked about are made.
                occurrences << c->instances(from, to);
            }
            for (const VelaEntry *o : qAsConst(occurrences)) {
                QDateTime start = o->start;
                QDateTime end = o->end;
                // An all-day event takes its whole days.
                if (o->notime) {
                    start = QDateTime(start.date(), QTime(0, 0));
                    end = QDateTime(end.date(), QTime(23, 59));
                }
                if (!(start < rangeEnd && end > rangeStart))
                    continue;
                busy.push_back({start, end, c->globalid, id});
            }
        }
    }
    if (!m_store->commit())
        return storeFailure("ending a busy-time query");
    std::stable_sort(busy.begin(), busy.end(), [](const Busy &a, const Busy &b) {
        return a.start < b.start;
    });
    for (const Busy &b : busy) {
        VelaEntry bare;
        bare.globalid = b.globalid;
        bare.user = b.user;
        bare.type = VelaWire::Event;
        bare.start = b.start;
        bare.end = b.end;
        VelaXml::writeEntry(reply->body, bare);
    }
    return VelaWire::NoError;
}

int VelaRequestHandler::handleGetRights(const Request &request, Reply *reply)
{
    // Always the requester's own calendar: setuserrights carries no calendar,
    // so reading another one here would let a save overwrite the own rights with it.
    QMap<quint32, int> levels;
    if (!m_store->beginRead())
        return storeFailure("starting a rights query");
    VelaStoredAccount self;
    bool found = false;
    if (!m_store->account(request.requester.id, &self, &found) || !m_store->grants(request.requester.id, &levels))
        return storeFailure("reading rights");
    if (!m_store->commit())
        return storeFailure("ending a rights query");
    if (!found)
        return VelaWire::AccessDenied;
    reply->body +=
        QStringLiteral("<right id=\"0\" right=\"%1\"/>\n").arg(qBound(int(VelaWire::NoAccess), self.defaultRight, int(VelaWire::FullAccess))).toLatin1();
    for (auto it = levels.cbegin(); it != levels.cend(); ++it)
        reply->body += QStringLiteral("<right id=\"%1\" right=\"%2\"/>\n").arg(it.key()).arg(it.value()).toLatin1();
    return VelaWire::NoError;
}

int VelaRequestHandler::handleSetRights(const Request &request, Reply *)
{
    int defaultLevel = 0;
    QMap<quint32, int> levels;
    for (const Request::Item &e : request.items) {
        if (e.tag != QLatin1String("right"))
            continue;
        bool idOk = false;
        bool levelOk = false;
        const quint32 id = e.attributes.value(QLatin1String("id")).trimmed().toUInt(&idOk);
        const int level = e.attributes.value(QLatin1String("right")).trimmed().toInt(&levelOk);
        if (!idOk || !levelOk || level < (id == 0 ? VelaWire::NoAccess : VelaWire::DefaultLevel) || level > VelaWire::FullAccess) {
            qCInfo(lcServer).noquote() << "setuserrights with an unusable right from" << m_peer;
            return VelaWire::ServerError;
        }
        if (id == 0)
            defaultLevel = level;
        else if (id != request.requester.id)
            levels.insert(id, level);
    }
    if (!m_store->beginWrite())
        return storeFailure("starting a rights change");
    QMap<quint32, int> known;
    for (auto it = levels.cbegin(); it != levels.cend(); ++it) {
        std::optional<VelaStoredAccount> account;
        if (!lookupAccount(it.key(), &account))
            return storeFailure("looking up an account");
        if (account)
            known.insert(it.key(), it.value());
    }
    if ((defaultLevel != VelaWire::DefaultLevel && !m_store->setDefaultRight(request.requester.id, defaultLevel))
        || !m_store->replaceGrants(request.requester.id, known))
        return storeFailure("storing rights");
    if (!m_store->commit())
        return storeFailure("committing a rights change");
    qCInfo(lcServer).noquote() << "access rights of" << request.requester.name << "changed from" << m_peer;
    return VelaWire::NoError;
}

int VelaRequestHandler::handleChangePass(const Request &request, Reply *)
{
    const QString digest = request.item("newpass").trimmed();
    if (!VelaAuth::isDigest(digest)) {
        qCInfo(lcServer).noquote() << "changepass without a usable digest from" << m_peer;
        return VelaWire::ServerError;
    }
    // Hashing is slow: done before the write lock is taken, on a hashing thread when there are some.
    if (!m_context || !m_auth->hashesInBackground())
        return storePassHash(request.requester, m_auth->hashDigest(digest));
    const VelaStoredAccount requester = request.requester;
    const QString peer = m_peer;
    const QPointer<QObject> context = m_context;
    const ReplyFunction done = *m_done;
    const VelaAuth::Cancelled cancelled = m_cancelled;
    m_auth->hashLater(digest, m_receiver.get(), cancelled, [this, requester, peer, context, done, cancelled](const QByteArray &hash) {
        startRequest(peer, context, &done, cancelled);
        const int code = onLiveConnection([&]() {
            return storePassHash(requester, hash);
        });
        const QByteArray reply = finishRequest(QStringLiteral("changepass"), requester.name, code, Reply());
        if (context)
            done(reply);
    });
    return Queued;
}

int VelaRequestHandler::storePassHash(const VelaStoredAccount &requester, const QByteArray &hash)
{
    if (hash.isEmpty()) {
        qCWarning(lcServer) << "cannot hash a password: out of memory?";
        return VelaWire::ServerError;
    }
    if (!m_store->beginWrite() || !m_store->setPassHash(requester.id, hash) || !m_store->commit())
        return storeFailure("changing a password");
    qCInfo(lcServer).noquote() << "password of" << requester.name << "changed from" << m_peer;
    return VelaWire::NoError;
}

int VelaRequestHandler::handleGetEntries(const Request &request, Reply *reply)
{
    QList<quint32> ids;
    for (const Request::Item &e : request.items) {
        if (e.tag != QLatin1String("globalid"))
            continue;
        bool ok = false;
        const quint32 id = e.text.trimmed().toUInt(&ok);
        if (ok && id != 0 && !ids.contains(id))
            ids << id;
        if (ids.size() > MaxIdsPerRequest)
            return VelaWire::ServerError;
    }
    if (!m_store->beginRead())
        return storeFailure("starting an entry query");
    const quint32 requester = request.requester.id;
    for (quint32 id : qAsConst(ids)) {
        VelaEntryPtr entry;
        if (!m_store->loadEntry(id, &entry))
            return storeFailure("reading an entry");
        if (!entry || entry->type == VelaWire::Tombstone)
            continue;
        QSet<quint32> calendars;
        if (!m_store->entryCalendars(id, &calendars))
            return storeFailure("reading an entry's calendars");
        calendars.insert(entry->user);
        // Whoever may read a calendar the entry appears in may read the entry there.
        int level = calendars.contains(requester) ? VelaWire::FullAccess : VelaWire::NoAccess;
        for (quint32 calendar : qAsConst(calendars)) {
            if (VelaWire::mayDelete(level))
                break;
            int l = VelaWire::NoAccess;
            if (!levelOn(requester, calendar, &l))
                return storeFailure("reading access rights");
            level = qMax(level, l);
        }
        entry->localid = 0;
        entry->dirty = 0;
        if (!VelaWire::mayRead(level)) {
            VelaXml::writeEntry(reply->body, *bareCopy(*entry, entry->user));
            continue;
        }
        if (!VelaWire::mayDelete(level) && entry->access == 2)
            stripPrivate(entry.get());
        VelaXml::writeEntry(reply->body, *entry);
    }
    if (!m_store->commit())
        return storeFailure("ending an entry query");
    return VelaWire::NoError;
}

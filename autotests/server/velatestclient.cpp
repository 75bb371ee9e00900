// SPDX-License-Identifier: GPL-2.0-or-later
#include "velatestclient.h"

#include <QDeadlineTimer>
#include <QDomDocument>
#include <QHostAddress>
#include <QTextCodec>
#include <QTextStream>

#include "document/velaxml.h"
#include "net/uxsecurity.h"

namespace
{
// Byte 26 frames messages in both directions: request() appends it, exchange() waits for it as the
// last byte and strips it, and parse() gets the bytes without it.
const char Terminator = 26;

// Must agree with the encoding declared in the request's XML header; characters that ISO-8859-15
// lacks do not survive the conversion.
QByteArray latin9(const QString &text)
{
    return QTextCodec::codecForName("ISO-8859-15")->fromUnicode(text);
}
}

// The pointer belongs to the reply and is valid only as long as the reply keeps its entries; null
// means the id was not in it.
const VelaEntry *VelaTestReply::entry(quint32 globalid) const
{
    for (const TestEntryPtr &e : entries) {
        if (e->globalid == globalid)
            return e.get();
    }
    return nullptr;
}

// data is inserted as it stands, so it must already be markup. An empty optional leaves its
// element out, whereas a value of 0 is still sent as <userid>0</userid>.
QByteArray VelaTestClient::request(const QString &type,
                                   const QString &user,
                                   const QString &digest,
                                   const QString &data,
                                   std::optional<quint32> userid,
                                   std::optional<QString> synctime)
{
    QString text;
    text += QLatin1String("<?xml version = '1.0' encoding = 'ISO-8859-15' ?>\n");
    text += QLatin1String("<calendar>\n");
    text += QStringLiteral("<action type=\"%1\">\n").arg(type);
    text += QLatin1String(" <version>1.0</version>\n");
    text += QStringLiteral(" <user>%1</user>\n").arg(user);
    text += QStringLiteral(" <pass>%1</pass>\n").arg(digest);
    if (userid)
        text += QStringLiteral(" <userid>%1</userid>\n").arg(*userid);
    if (synctime)
        text += QStringLiteral(" <synctime>%1</synctime>\n").arg(*synctime);
    text += QLatin1String("</action>\n");
    text += data;
    text += QLatin1String("</calendar>\n");
    return latin9(text) + Terminator;
}

QString VelaTestClient::entriesData(const QList<const VelaEntry *> &entries)
{
    QString data;
    QTextStream stream(&data);
    for (const VelaEntry *e : entries)
        VelaXml::writeEntry(stream, *e);
    // The stream may still buffer text, so data is complete only after the flush.
    stream.flush();
    return data;
}

VelaTestReply VelaTestClient::parse(const QByteArray &bytes)
{
    VelaTestReply reply;
    reply.raw = bytes;
    // Set before the XML is checked, so a malformed reply (received, not wellFormed) can be told
    // from no reply at all.
    reply.received = true;
    QDomDocument document;
    if (!VelaXml::parse(bytes, &document))
        return reply;
    reply.wellFormed = true;
    for (QDomElement child = document.documentElement().firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        if (tag == QLatin1String("meta") || tag == QLatin1String("action")) {
            for (QDomElement h = child.firstChildElement(); !h.isNull(); h = h.nextSiblingElement()) {
                const QString name = h.tagName();
                const QString value = h.text();
                if (name == QLatin1String("synctime")) {
                    reply.synctime = value;
                    reply.hasSynctime = true;
                } else if (name == QLatin1String("userid")) {
                    reply.userid = value.toUInt();
                } else if (name == QLatin1String("origright")) {
                    reply.origright = value.toInt();
                } else if (name == QLatin1String("origuserid")) {
                    reply.origuserid = value.toUInt();
                } else if (name == QLatin1String("error")) {
                    reply.error = value.toInt();
                    // An error ends the reading: elements after it are ignored, while what was
                    // read before it stays in the reply.
                    return reply;
                } else if (name == QLatin1String("totalsync")) {
                    // The reader empties the calendar and with it these values.
                    reply.totalsync = true;
                    // Order matters here: a synctime of 500 before totalsync is reset to "0",
                    // while one after it is kept and sets hasSynctime again. The values are the
                    // ones a new VelaTestCalendar starts with.
                    reply.userid = 0;
                    reply.origright = 4;
                    reply.synctime = QStringLiteral("0");
                    reply.hasSynctime = false;
                }
            }
        } else if (tag == QLatin1String("account")) {
            if (VelaAccount *a = VelaXml::readAccount(child))
                reply.accounts.emplace_back(a);
        } else if (tag == QLatin1String("right")) {
            reply.hasRights = true;
            // When an id occurs twice, the later level replaces the earlier one.
            reply.rights.insert(child.attribute(QStringLiteral("id")).toUInt(), child.attribute(QStringLiteral("right")).toInt());
        } else if (tag == QLatin1String("entry")) {
            if (VelaEntry *e = VelaXml::readEntry(child))
                reply.entries.emplace_back(e);
        }
    }
    return reply;
}

VelaTestClient::VelaTestClient(const QString &user, const QString &password)
{
    setUser(user, password);
}

// An open connection is kept, so the next request on it simply carries the new name and digest.
void VelaTestClient::setUser(const QString &user, const QString &password)
{
    m_user = user;
    m_digest = UxSecurity::md5(password);
}

void VelaTestClient::useServer(quint16 port)
{
    m_port = port;
    // exchange() prefers the function over the socket, so it must be cleared for the port to be
    // used. Dropping the connection makes the next request connect to the new port.
    m_function = nullptr;
    disconnect();
}

void VelaTestClient::useFunction(std::function<QByteArray(const QByteArray &)> exchange)
{
    m_function = std::move(exchange);
    disconnect();
}

bool VelaTestClient::connected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

// abort() closes at once and discards unsent data. Afterwards socket() returns null until the next
// exchange over TCP.
void VelaTestClient::disconnect()
{
    if (m_socket)
        m_socket->abort();
    m_socket.reset();
}

bool VelaTestClient::ensureConnected()
{
    if (connected())
        return true;
    // Replaces a socket that has lost its connection, so a pointer taken earlier from socket() is
    // no longer valid.
    m_socket = std::make_unique<QTcpSocket>();
    m_socket->connectToHost(QHostAddress::LocalHost, m_port);
    return m_socket->waitForConnected(10000);
}

QByteArray VelaTestClient::exchange(const QByteArray &bytes, int timeoutMs)
{
    if (m_function) {
        QByteArray reply = m_function(bytes);
        // The function may return its reply with or without the terminator; both end up the same.
        if (reply.endsWith(Terminator))
            reply.chop(1);
        return reply;
    }
    if (!ensureConnected())
        return QByteArray();
    m_socket->write(bytes);
    QByteArray buffer;
    QDeadlineTimer deadline(timeoutMs);
    // As the client does: a reply is complete when the last byte received is 26.
    while (!buffer.endsWith(Terminator)) {
        // waitForReadyRead() waits for new data, so bytes already buffered are checked first. The
        // minimum of 1 ms keeps the wait bounded once the deadline is reached.
        if (m_socket->bytesAvailable() == 0 && !m_socket->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        buffer += m_socket->readAll();
        if (deadline.hasExpired())
            break;
    }
    // A partial reply, after a timeout or a closed connection, is dropped rather than passed on.
    if (!buffer.endsWith(Terminator))
        return QByteArray();
    buffer.chop(1);
    return buffer;
}

VelaTestReply VelaTestClient::send(const QString &type, const QString &data, std::optional<quint32> userid, std::optional<QString> synctime)
{
    const QByteArray reply = exchange(request(type, m_user, m_digest, data, userid, synctime));
    // A reply made of the terminator alone is also empty here and counts as not received.
    if (reply.isEmpty())
        return VelaTestReply();
    return parse(reply);
}

VelaTestReply VelaTestClient::userList()
{
    return send(QStringLiteral("userlist"));
}

VelaTestReply VelaTestClient::userBusy(const QList<quint32> &ids, const QDate &monday)
{
    QString data;
    for (quint32 id : ids)
        data += QStringLiteral("<id>%1</id>\n").arg(id);
    data += QStringLiteral("<start>%1</start>\n").arg(VelaXml::toStringDate(monday));
    // The end is seven days on, the following Monday: a week starting on the 3rd is sent with the
    // 10th as its end.
    data += QStringLiteral("<end>%1</end>\n").arg(VelaXml::toStringDate(monday.addDays(7)));
    return send(QStringLiteral("userbusy"), data);
}

VelaTestReply VelaTestClient::getRights()
{
    // The explicit 0 makes request() write a userid element, which the default argument would
    // leave out.
    return send(QStringLiteral("getuserrights"), QString(), 0u);
}

VelaTestReply VelaTestClient::setRights(int defaultLevel, const QMap<quint32, int> &levels)
{
    // Id 0 carries the default level. With default 1 and {7: 2}, the data holds id 0 with right 1,
    // then id 7 with right 2.
    QString data = QStringLiteral("<right id=\"0\" right=\"%1\"/>\n").arg(defaultLevel);
    for (auto it = levels.cbegin(); it != levels.cend(); ++it)
        data += QStringLiteral("<right id=\"%1\" right=\"%2\"/>\n").arg(it.key()).arg(it.value());
    return send(QStringLiteral("setuserrights"), data);
}

VelaTestReply VelaTestClient::changePass(const QString &newPassword)
{
    // Only the digest of the new password is sent. m_digest stays as it was, so call setUser()
    // before sending requests under the new password.
    return send(QStringLiteral("changepass"), QStringLiteral("<newpass>%1</newpass>").arg(UxSecurity::md5(newPassword)));
}

VelaTestReply VelaTestClient::getEntries(quint32 globalid)
{
    return send(QStringLiteral("getentries"), QStringLiteral("<globalid>%1</globalid>").arg(globalid));
}

VelaTestCalendar::VelaTestCalendar(VelaTestClient *client, quint32 userId)
    : userId(userId)
    , m_client(client)
{
}

VelaEntry *VelaTestCalendar::addEvent(const QString &title, const QDateTime &start, const QDateTime &end)
{
    auto e = std::make_unique<VelaEntry>(m_nextId++, 1, start, end);
    e->title = title;
    // Taken before the move empties e. The calendar owns the entry, so the pointer dies when the
    // entry is removed, replaced by a sync, or cleared by totalsync.
    VelaEntry *raw = e.get();
    store(std::move(e));
    return raw;
}

void VelaTestCalendar::addAttendee(VelaEntry *entry, quint32 id, const QString &name, int role, int status)
{
    auto *a = new VelaAccount(name, QString(), id);
    a->attendee = role;
    a->status = status;
    entry->accounts.append(a);
    // Marks the entry for the next sync(), which sends dirty entries only.
    entry->dirty = 1;
}

void VelaTestCalendar::removeAttendee(VelaEntry *entry, quint32 id)
{
    for (int i = 0; i < entry->accounts.size(); ++i) {
        if (entry->accounts.at(i)->id == id) {
            // takeAt() only detaches the account, so it is deleted here. Only the first match
            // goes, and the entry becomes dirty even when there was none.
            delete entry->accounts.takeAt(i);
            break;
        }
    }
    entry->dirty = 1;
}

void VelaTestCalendar::deleteEntry(VelaEntry *entry)
{
    // A tombstone stays in m_entries, still counted and findable, until a sync reply returns it
    // with type -1. An entry without a global id is freed at once, so the caller's pointer is then
    // invalid.
    if (entry->globalid != 0) {
        entry->type = -1;
        entry->dirty = 1;
    } else {
        removeStored(entry->localid);
    }
}

void VelaTestCalendar::answerStored(VelaEntry *entry, int choice)
{
    if (VelaAccount *own = entry->accounts.get(userId)) {
        own->status = choice;
        entry->dirty = 1;
        // Choice 2 also deletes the entry, so do not use the pointer afterwards unless it has a
        // global id.
        if (choice == 2)
            deleteEntry(entry);
    }
}

int VelaTestCalendar::dirtyCount() const
{
    int n = 0;
    for (const auto &e : m_entries)
        n += e.second->dirty ? 1 : 0;
    return n;
}

VelaEntry *VelaTestCalendar::byTitle(const QString &title) const
{
    // The map is ordered by local id, so among equal titles the lowest local id wins.
    for (const auto &e : m_entries) {
        if (e.second->title == title)
            return e.second.get();
    }
    return nullptr;
}

VelaEntry *VelaTestCalendar::byGlobalId(quint32 globalid) const
{
    // An unknown global id gives 0, which matches no entry because local ids start at 1.
    const quint32 local = m_globalIds.value(globalid);
    auto it = m_entries.find(local);
    return it == m_entries.end() ? nullptr : it->second.get();
}

void VelaTestCalendar::store(TestEntryPtr entry)
{
    if (entry->globalid != 0)
        m_globalIds.insert(entry->globalid, entry->localid);
    // An entry already stored under this local id is freed and replaced. std::move is only a cast,
    // so the key is read before the pointer is taken over.
    m_entries[entry->localid] = std::move(entry);
}

void VelaTestCalendar::removeStored(quint32 localid)
{
    m_entries.erase(localid);
    // Clears the index too, or byGlobalId() and sync() would map the global id to a local id that
    // is gone.
    for (auto it = m_globalIds.begin(); it != m_globalIds.end();) {
        if (it.value() == localid)
            it = m_globalIds.erase(it);
        else
            ++it;
    }
}

int VelaTestCalendar::showEntryInfo(VelaEntry *entry, const QString &text)
{
    shown << text;
    // Without an answer function the window counts as closed unanswered, and the entry is left
    // untouched.
    const int choice = answer ? answer(entry, text) : 0;
    VelaAccount *own = entry->accounts.get(userId);
    if (!own || choice == 0)
        return 0;
    own->status = choice;
    // The answer reaches the server with the next sync(), provided the caller stores this entry.
    entry->dirty = 1;
    if (choice == 2 && entry->globalid != 0) {
        entry->type = -1;
        entry->dirty = 1;
    }
    return choice;
}

VelaTestReply VelaTestCalendar::sync()
{
    QList<const VelaEntry *> dirty;
    for (const auto &e : m_entries) {
        if (e.second->dirty)
            dirty << e.second.get();
    }
    VelaTestReply reply = m_client->send(QStringLiteral("sync"), VelaTestClient::entriesData(dirty), userId, synctime);
    // Returns before any state changes, so dirty entries stay dirty and the next sync() sends them
    // again.
    if (!reply.received || !reply.wellFormed || reply.error != 0)
        return reply;
    if (reply.totalsync) {
        // Drops every local entry, unsent changes included, before the reply's entries are merged.
        // Pointers held by the test become invalid.
        m_entries.clear();
        m_globalIds.clear();
        m_nextId = 1;
    }
    // Must precede the merge, because isOwner() and the attendee lookup below compare against
    // userId.
    userId = reply.userid;
    origRight = reply.origright;
    synctime = reply.synctime;

    // The merge of a sync reply, entry by entry in reply order.
    for (const TestEntryPtr &received : reply.entries) {
        // Works on a copy, so the reply returned to the caller keeps its own entries.
        auto e = std::make_unique<VelaEntry>(received.get(), true);
        // An entry without a local id is matched through its global id. If id is still 0, this
        // calendar has no copy of it.
        if (e->localid == 0)
            e->localid = m_globalIds.value(e->globalid);
        const quint32 id = e->localid;
        if (isOwner(e.get())) {
            if (e->type == -1) {
                removeStored(id);
            } else {
                // The server's version replaces the local one and counts as synchronised, so it is
                // not sent back next time.
                e->dirty = 0;
                if (id == 0)
                    e->localid = m_nextId++;
                store(std::move(e));
            }
            continue;
        }
        const VelaAccount *own = e->accounts.get(userId);
        const int s = own ? own->status : 0;
        int c = 0;
        if (!own) {
            // The message appears only if a copy was stored; otherwise there is nothing to
            // withdraw.
            if (id != 0) {
                shown << QStringLiteral("Appointment organizer has removed you from the attendees.");
                removeStored(id);
            }
            continue;
        }
        if (e->type == -1) {
            if (id != 0) {
                // A cancelled invitation that was never answered (status 0) disappears without a
                // message.
                if (s != 0)
                    shown << QStringLiteral("Appointment has been cancelled by the organizer.");
                removeStored(id);
            }
            continue;
        }
        if (s == 0) {
            c = showEntryInfo(e.get(), QStringLiteral("Request for new appointment"));
        } else if (s == 2) {
            if (id != 0)
                removeStored(id);
            c = 0;
        } else {
            auto stored = m_entries.find(id);
            // Only a new time asks again: a stored 10:00 start received as 11:00 does, a changed
            // title alone does not. That case, or one with no stored copy, is taken over silently
            // as 4 and left clean.
            if (stored != m_entries.end() && (stored->second->start != e->start || stored->second->end != e->end)) {
                c = showEntryInfo(e.get(), QStringLiteral("Appointment has changed"));
            } else {
                c = 4;
                e->dirty = 0;
            }
        }
        // Other outcomes do not store the received entry: an unanswered new request is dropped,
        // and an unanswered change leaves the stored copy as it was. An entry kept through an
        // answer is still dirty, so the next sync() reports it.
        if (c == 3 || c == 4) {
            if (id == 0)
                e->localid = m_nextId++;
            store(std::move(e));
        }
    }
    return reply;
}

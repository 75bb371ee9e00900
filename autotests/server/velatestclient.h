// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELATESTCLIENT_H
#define VELATESTCLIENT_H

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QTcpSocket>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "model/velaaccount.h"
#include "model/velaentry.h"

using TestEntryPtr = std::unique_ptr<VelaEntry>;

/// What a reply carried, read the way the client's reader reads it.
struct VelaTestReply {
    bool received = false; ///< a terminated reply arrived
    bool wellFormed = false;
    int error = 0;
    bool totalsync = false;
    bool hasSynctime = false;
    QString synctime;
    quint32 userid = 0;
    quint32 origuserid = 0;
    int origright = 0;
    std::vector<TestEntryPtr> entries;
    std::vector<std::unique_ptr<VelaAccount>> accounts;
    QMap<quint32, int> rights;
    bool hasRights = false;
    QByteArray raw;

    const VelaEntry *entry(quint32 globalid) const;
};

/**
 * A small client written from the protocol: builds requests line by line as
 * the calendar window does, frames them with byte 26, and reads a reply when
 * its last byte is 26. Talks to a real server over loopback, or hands the
 * bytes to a function (unit tests over a buffer).
 */
class VelaTestClient
{
public:
    /// The request of the given type, terminator included, in ISO-8859-15.
    static QByteArray request(const QString &type,
                              const QString &user,
                              const QString &digest,
                              const QString &data,
                              std::optional<quint32> userid = {},
                              std::optional<QString> synctime = {});
    /// Reads a reply (its bytes without the terminator).
    static VelaTestReply parse(const QByteArray &reply);
    /// The entry elements the sync request carries.
    static QString entriesData(const QList<const VelaEntry *> &entries);

    VelaTestClient(const QString &user, const QString &password);

    void setUser(const QString &user, const QString &password);
    void setDigest(const QString &digest)
    {
        m_digest = digest;
    }
    QString user() const
    {
        return m_user;
    }
    QString digest() const
    {
        return m_digest;
    }

    /// Uses a TCP connection to the port, opened when needed.
    void useServer(quint16 port);
    /// Hands every request to the function instead (the function returns the reply bytes).
    void useFunction(std::function<QByteArray(const QByteArray &)> exchange);

    /// Sends raw bytes and waits for one terminated reply; empty when the connection closed first.
    QByteArray exchange(const QByteArray &bytes, int timeoutMs = 20000);
    VelaTestReply send(const QString &type, const QString &data = QString(), std::optional<quint32> userid = {}, std::optional<QString> synctime = {});

    VelaTestReply userList();
    VelaTestReply userBusy(const QList<quint32> &ids, const QDate &monday);
    VelaTestReply getRights();
    VelaTestReply setRights(int defaultLevel, const QMap<quint32, int> &levels);
    VelaTestReply changePass(const QString &newPassword);
    VelaTestReply getEntries(quint32 globalid);

    QTcpSocket *socket()
    {
        return m_socket.get();
    }
    bool connected() const;
    void disconnect();

private:
    bool ensureConnected();

    QString m_user;
    QString m_digest;
    quint16 m_port = 0;
    std::unique_ptr<QTcpSocket> m_socket;
    std::function<QByteArray(const QByteArray &)> m_function;
};

/**
 * One calendar window's document as far as synchronisation goes: the
 * stored entries, the global-id index, userId, origRight and synctime, and
 * the merge of sync replies exactly as the client makes it. The answer
 * function stands in for the entry information window.
 */
class VelaTestCalendar
{
public:
    /// (entry, text shown) -> the answer chosen: 0 none, 2, 3 or 4.
    using Answer = std::function<int(VelaEntry *, const QString &)>;

    explicit VelaTestCalendar(VelaTestClient *client, quint32 userId = 0);

    /// A new dirty event in the calendar; attendees as (id, name, role, status).
    VelaEntry *addEvent(const QString &title, const QDateTime &start, const QDateTime &end);
    void addAttendee(VelaEntry *entry, quint32 id, const QString &name, int role = 0, int status = 0);
    void removeAttendee(VelaEntry *entry, quint32 id);
    /// deleteEntry(e, false): a tombstone when the server knows the entry, else gone.
    void deleteEntry(VelaEntry *entry);
    /// The View Event answer on a stored invitation.
    void answerStored(VelaEntry *entry, int choice);
    void touch(VelaEntry *entry)
    {
        entry->dirty = 1;
    }

    VelaTestReply sync();

    VelaEntry *byTitle(const QString &title) const;
    VelaEntry *byGlobalId(quint32 globalid) const;
    int count() const
    {
        return int(m_entries.size());
    }
    int dirtyCount() const;
    bool isOwner(const VelaEntry *entry) const
    {
        return entry->user == 0 || entry->user == userId;
    }

    quint32 userId = 0;
    int origRight = 4;
    QString synctime = QStringLiteral("0");
    Answer answer;
    /// Every text the entry information window showed, in order.
    QStringList shown;

private:
    void store(TestEntryPtr entry);
    void removeStored(quint32 localid);
    int showEntryInfo(VelaEntry *entry, const QString &text);

    VelaTestClient *m_client;
    std::map<quint32, TestEntryPtr> m_entries;
    QMap<quint32, quint32> m_globalIds;
    quint32 m_nextId = 1;
};

#endif

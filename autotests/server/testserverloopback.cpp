// SPDX-License-Identifier: GPL-2.0-or-later
// The real orvia-server over loopback, driven by a client written from the
// protocol. Runs on SQLite, and on a throwaway PostgreSQL with
// ORVIA_TEST_BACKEND=postgresql.

#include <QHostAddress>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "model/velawire.h"
#include "net/uxsecurity.h"
#include "pgtestcluster.h"
#include "testsupport/testmain.h"
#include "testsupport/velaserverprocess.h"
#include "velatestclient.h"

namespace
{
const char Terminator = 26;

QString password(const QString &name)
{
    return QStringLiteral("pw-") + name;
}

// Dates are taken from the coming weeks: recurrences are expanded up to a
// horizon counted from today, so fixed dates would expire.
QDate comingMonday(int weeks = 1)
{
    const QDate today = QDate::currentDate();
    return today.addDays(1 - today.dayOfWeek() + 7 * weeks);
}

QDateTime at(const QDate &day, int hour, int minute = 0)
{
    return QDateTime(day, QTime(hour, minute));
}
}

class TestServerLoopback : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void userListHasPersonsAndResources();
    void firstSyncStoresAndReturnsEverything();
    void entriesTheStoreCannotHoldAreAnswered_data();
    void entriesTheStoreCannotHoldAreAnswered();
    void laterSyncsCarryLocalIdsAndOnlyChanges();
    void foreignOrStaleStampsGetTotalSync();
    void invitationRoundTrip();
    void organiserCannotOverwriteAnswers();
    void removedWhileAnswering();
    void accessLevels_data();
    void accessLevels();
    void privateEntries();
    void busyTimes();
    void busyTimesOfFarReachingRules();
    void rightsRoundTrip();
    void changePassword();
    void getEntriesOnlyWhatExists();
    void errorCodes();
    void maintenanceFromTheCommandLine();
    void oversizedRequestClosesTheConnection();
    void connectionLimit();
    void idleAndSlowConnectionsAreClosed();
    void twoServersShareOneDatabase();
    void concurrentWritersOfOneCalendar_data();
    void concurrentWritersOfOneCalendar();
    void requestsAfterTheDatabaseRestarted();

private:
    std::unique_ptr<VelaTestClient> client(const QString &name, quint16 port = 0);
    quint32 user(const QString &name, bool resource = false);

    bool m_pg = false;
    PgTestCluster m_cluster;
    QTemporaryDir m_dir;
    QString m_db;
    VelaServerProcess m_server;
    QMap<QString, quint32> m_ids;
};

void TestServerLoopback::initTestCase()
{
    m_pg = qgetenv("ORVIA_TEST_BACKEND") == "postgresql";
    if (m_pg) {
        QString error;
        if (!m_cluster.start(&error) || !m_cluster.createDatabase(QStringLiteral("loopback"), &error)) {
            if (PgTestCluster::mustRun())
                QFAIL(qPrintable(error));
            QSKIP(qPrintable(error));
        }
        m_db = m_cluster.url(QStringLiteral("loopback"));
    } else {
        m_db = QStringLiteral("sqlite:%1/server.db").arg(m_dir.path());
    }
    for (const char *name : {"anna", "ben", "clara", "david", "olga", "rita"})
        QVERIFY(user(QString::fromLatin1(name)) != 0);
    QVERIFY(user(QStringLiteral("Room 1"), true) != 0);
    QVERIFY(m_server.start(m_db));
}

void TestServerLoopback::cleanupTestCase()
{
    if (m_server.process().state() == QProcess::NotRunning)
        return;
    QCOMPARE(m_server.stop(), 0);
    const QByteArray log = m_server.log();
    QVERIFY(log.contains("started on 127.0.0.1:"));
    QVERIFY(log.contains("connection from 127.0.0.1:"));
    QVERIFY(log.contains("stopped"));
    // No password and no digest ever reaches the log.
    for (auto it = m_ids.cbegin(); it != m_ids.cend(); ++it) {
        QVERIFY(!log.contains(password(it.key()).toUtf8()));
        QVERIFY(!log.contains(UxSecurity::md5(password(it.key())).toLatin1()));
    }
}

quint32 TestServerLoopback::user(const QString &name, bool resource)
{
    if (!m_ids.contains(name))
        m_ids.insert(name, VelaServerProcess::addUser(m_db, name, resource ? QString() : password(name), resource));
    return m_ids.value(name);
}

std::unique_ptr<VelaTestClient> TestServerLoopback::client(const QString &name, quint16 port)
{
    auto c = std::make_unique<VelaTestClient>(name, password(name));
    c->useServer(port ? port : m_server.port());
    return c;
}

void TestServerLoopback::userListHasPersonsAndResources()
{
    auto anna = client(QStringLiteral("anna"));
    const VelaTestReply reply = anna->userList();
    QVERIFY(reply.wellFormed);
    QCOMPARE(reply.error, 0);
    QMap<QString, const VelaAccount *> byName;
    for (const auto &a : reply.accounts)
        byName.insert(a->name, a.get());
    QVERIFY(byName.size() >= 7);
    QCOMPARE(byName.value(QStringLiteral("anna"))->id, m_ids.value(QStringLiteral("anna")));
    QCOMPARE(byName.value(QStringLiteral("anna"))->type, 1);
    QCOMPARE(byName.value(QStringLiteral("Room 1"))->type, 2);
    // The user list carries no calendar values: they would change the window's calendar.
    QVERIFY(!reply.raw.contains("<userid>"));
    QVERIFY(!reply.raw.contains("<synctime>"));
}

void TestServerLoopback::firstSyncStoresAndReturnsEverything()
{
    auto david = client(QStringLiteral("david"));
    VelaTestCalendar calendar(david.get());
    const QDate day = comingMonday(3);
    calendar.addEvent(QStringLiteral("one"), at(day, 9), at(day, 10));
    calendar.addEvent(QStringLiteral("two"), at(day, 11), at(day, 12));
    const VelaTestReply reply = calendar.sync();
    QCOMPARE(reply.error, 0);
    QVERIFY(reply.totalsync);
    QCOMPARE(reply.userid, m_ids.value(QStringLiteral("david")));
    QCOMPARE(reply.origuserid, m_ids.value(QStringLiteral("david")));
    QCOMPARE(reply.origright, 4);
    QCOMPARE(calendar.count(), 2);
    QCOMPARE(calendar.dirtyCount(), 0);
    QVERIFY(calendar.byTitle(QStringLiteral("one"))->globalid != 0);
    QVERIFY(calendar.byTitle(QStringLiteral("two"))->globalid != calendar.byTitle(QStringLiteral("one"))->globalid);
    QCOMPARE(calendar.byTitle(QStringLiteral("one"))->user, calendar.userId);
}

void TestServerLoopback::entriesTheStoreCannotHoldAreAnswered_data()
{
    QTest::addColumn<bool>("total");
    QTest::addColumn<bool>("known");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("type");
    QTest::newRow("new, year 10000, whole calendar") << true << false << 10000 << int(VelaWire::Event);
    QTest::newRow("new, year 10000, changes") << false << false << 10000 << int(VelaWire::Event);
    QTest::newRow("new to-do, year 10000, whole calendar") << true << false << 10000 << int(VelaWire::Todo);
    QTest::newRow("known, moved to year 10000, changes") << false << true << 10000 << int(VelaWire::Event);
    QTest::newRow("known, moved to year 10000, whole calendar") << true << true << 10000 << int(VelaWire::Event);
}

// What the store cannot hold is not dropped without a word: a new entry is
// taken away from the client by a removal carrying its local id, a known one
// comes back as stored, in a reply of changes and in a whole calendar alike.
void TestServerLoopback::entriesTheStoreCannotHoldAreAnswered()
{
    QFETCH(bool, total);
    QFETCH(bool, known);
    QFETCH(int, year);
    QFETCH(int, type);
    auto rita = client(QStringLiteral("rita"));
    const QString title = QString::fromLatin1(QTest::currentDataTag());
    const QDateTime usual(QDate(2030, 6, 3), QTime(9, 0));
    VelaEntry entry(type, 1, usual, usual.addSecs(3600));
    entry.title = title;
    entry.localid = 41;
    entry.dirty = 1;
    VelaTestReply reply = rita->send(QStringLiteral("sync"), QString(), 0, QStringLiteral("0"));
    QCOMPARE(reply.error, 0);
    if (known) {
        reply = rita->send(QStringLiteral("sync"), VelaTestClient::entriesData({&entry}), 0, reply.synctime);
        QCOMPARE(reply.error, 0);
        QCOMPARE(int(reply.entries.size()), 1);
        entry.globalid = reply.entries.front()->globalid;
        QVERIFY(entry.globalid != 0);
    }
    entry.start = QDateTime(QDate(year, 6, 3), QTime(9, 0));
    entry.end = entry.start.addSecs(3600);
    reply = rita->send(QStringLiteral("sync"), VelaTestClient::entriesData({&entry}), 0, total ? QStringLiteral("0") : reply.synctime);
    QCOMPARE(reply.error, 0);
    QCOMPARE(reply.totalsync, total);
    const VelaEntry *answer = nullptr;
    for (const TestEntryPtr &e : reply.entries) {
        if (e->title == title)
            answer = e.get();
    }
    QVERIFY2(answer, "the reply says nothing of the entry sent");
    if (known) {
        // As stored; a whole calendar carries no local ids.
        QCOMPARE(answer->globalid, entry.globalid);
        QCOMPARE(answer->localid, total ? 0u : 41u);
        QCOMPARE(answer->type, type);
        QCOMPARE(answer->start, usual);
    } else {
        QCOMPARE(answer->globalid, 0u);
        QCOMPARE(answer->localid, 41u);
        QCOMPARE(answer->type, int(VelaWire::Tombstone));
    }

    // Nothing of it was stored.
    reply = rita->send(QStringLiteral("sync"), QString(), 0, QStringLiteral("0"));
    QCOMPARE(reply.error, 0);
    int stored = 0;
    for (const TestEntryPtr &e : reply.entries) {
        if (e->title == title) {
            ++stored;
            QCOMPARE(e->start, usual);
        }
    }
    QCOMPARE(stored, known ? 1 : 0);
}

void TestServerLoopback::laterSyncsCarryLocalIdsAndOnlyChanges()
{
    auto clara = client(QStringLiteral("clara"));
    VelaTestCalendar desk(clara.get());
    QCOMPARE(desk.sync().error, 0);
    const QDate day = comingMonday(4);
    VelaEntry *added = desk.addEvent(QStringLiteral("added"), at(day, 8), at(day, 9));
    const quint32 localid = added->localid;
    VelaTestReply reply = desk.sync();
    QCOMPARE(reply.error, 0);
    QVERIFY(!reply.totalsync);
    QCOMPARE(int(reply.entries.size()), 1);
    QCOMPARE(reply.entries.front()->localid, localid);
    QVERIFY(reply.entries.front()->globalid != 0);
    QCOMPARE(desk.count(), 1);
    QCOMPARE(desk.byTitle(QStringLiteral("added"))->localid, localid);
    QCOMPARE(desk.dirtyCount(), 0);

    // Nothing changed: nothing comes.
    reply = desk.sync();
    QCOMPARE(reply.error, 0);
    QVERIFY(reply.entries.empty());

    // A second computer of the same user edits; the first hears of exactly that.
    auto laptopClient = client(QStringLiteral("clara"));
    VelaTestCalendar laptop(laptopClient.get());
    QCOMPARE(laptop.sync().error, 0);
    VelaEntry *there = laptop.byTitle(QStringLiteral("added"));
    QVERIFY(there);
    there->title = QStringLiteral("renamed");
    laptop.touch(there);
    laptop.addEvent(QStringLiteral("from the laptop"), at(day, 14), at(day, 15));
    QCOMPARE(laptop.sync().error, 0);

    reply = desk.sync();
    QCOMPARE(reply.error, 0);
    QCOMPARE(int(reply.entries.size()), 2);
    for (const auto &e : reply.entries)
        QCOMPARE(e->localid, 0u);
    QCOMPARE(desk.count(), 2);
    QCOMPARE(desk.byTitle(QStringLiteral("renamed"))->localid, localid);
    QVERIFY(desk.byTitle(QStringLiteral("from the laptop")));

    // A deletion on the laptop reaches the desk as a tombstone.
    laptop.deleteEntry(laptop.byTitle(QStringLiteral("renamed")));
    QCOMPARE(laptop.sync().error, 0);
    QCOMPARE(laptop.count(), 1);
    QCOMPARE(desk.sync().error, 0);
    QCOMPARE(desk.count(), 1);
    QVERIFY(!desk.byTitle(QStringLiteral("renamed")));
}

void TestServerLoopback::foreignOrStaleStampsGetTotalSync()
{
    auto clara = client(QStringLiteral("clara"));
    VelaTestCalendar calendar(clara.get());
    QVERIFY(calendar.sync().totalsync);
    const QString stamp = calendar.synctime;
    QVERIFY(!calendar.sync().totalsync);

    for (const QString &bad : {QStringLiteral("garbage"), QStringLiteral("0"), QString(), QStringLiteral("0000000000000000-1-4-1")}) {
        calendar.synctime = bad;
        QVERIFY2(calendar.sync().totalsync, qPrintable(bad));
    }
    // A stamp one change number ahead of the database (restored backup) is no good either.
    QStringList parts = stamp.split(QLatin1Char('-'));
    parts[3] = QString::number(parts.at(3).toLongLong() + 1000000);
    calendar.synctime = parts.join(QLatin1Char('-'));
    QVERIFY(calendar.sync().totalsync);
    // Nor is one of another calendar.
    parts = calendar.synctime.split(QLatin1Char('-'));
    parts[1] = QString::number(m_ids.value(QStringLiteral("anna")));
    calendar.synctime = parts.join(QLatin1Char('-'));
    QVERIFY(calendar.sync().totalsync);
    QCOMPARE(calendar.count(), 1);
}

void TestServerLoopback::invitationRoundTrip()
{
    const quint32 annaId = m_ids.value(QStringLiteral("anna"));
    const quint32 benId = m_ids.value(QStringLiteral("ben"));
    const quint32 claraId = m_ids.value(QStringLiteral("clara"));
    const quint32 roomId = m_ids.value(QStringLiteral("Room 1"));
    auto annaClient = client(QStringLiteral("anna"));
    auto benClient = client(QStringLiteral("ben"));
    auto claraClient = client(QStringLiteral("clara"));
    VelaTestCalendar anna(annaClient.get());
    VelaTestCalendar ben(benClient.get());
    VelaTestCalendar clara(claraClient.get());
    QCOMPARE(anna.sync().error, 0);
    QCOMPARE(ben.sync().error, 0);
    QCOMPARE(clara.sync().error, 0);
    const int benBefore = ben.count();

    // Invite.
    const QDate day = comingMonday(2);
    VelaEntry *meeting = anna.addEvent(QStringLiteral("Planning"), at(day, 10), at(day, 11));
    anna.addAttendee(meeting, annaId, QStringLiteral("anna"), 0, 4);
    anna.addAttendee(meeting, benId, QStringLiteral("ben"));
    anna.addAttendee(meeting, claraId, QStringLiteral("clara"));
    anna.addAttendee(meeting, roomId, QStringLiteral("Room 1"), 2);
    anna.addAttendee(meeting, 0, QStringLiteral("outsider@example.com"));
    QCOMPARE(anna.sync().error, 0);
    const quint32 gid = anna.byTitle(QStringLiteral("Planning"))->globalid;
    QVERIFY(gid != 0);

    // Accept.
    ben.answer = [](VelaEntry *, const QString &) {
        return 4;
    };
    QCOMPARE(ben.sync().error, 0);
    QCOMPARE(ben.shown, QStringList{QStringLiteral("Request for new appointment")});
    QCOMPARE(ben.count(), benBefore + 1);
    VelaEntry *invited = ben.byGlobalId(gid);
    QVERIFY(invited);
    QCOMPARE(invited->user, annaId);
    QCOMPARE(invited->accounts.get(benId)->status, 4);
    QCOMPARE(invited->dirty, 1);
    QCOMPARE(ben.sync().error, 0);
    QCOMPARE(ben.byGlobalId(gid)->dirty, 0);

    clara.answer = [](VelaEntry *, const QString &) {
        return 3;
    };
    QCOMPARE(clara.sync().error, 0);
    QCOMPARE(clara.sync().error, 0);

    // The organiser sees both answers; the resource keeps its booking.
    QCOMPARE(anna.sync().error, 0);
    meeting = anna.byGlobalId(gid);
    QCOMPARE(meeting->accounts.get(benId)->status, 4);
    QCOMPARE(meeting->accounts.get(claraId)->status, 3);
    QCOMPARE(meeting->accounts.get(annaId)->status, 4);
    QCOMPARE(meeting->accounts.get(roomId)->type, 2);
    QCOMPARE(meeting->accounts.size(), 5);
    const VelaTestReply busy = annaClient->userBusy({roomId}, day);
    QCOMPARE(int(busy.entries.size()), 1);
    QCOMPARE(busy.entries.front()->globalid, gid);
    // Every attendee's copy follows the answers of the others.
    QCOMPARE(ben.sync().error, 0);
    QCOMPARE(ben.byGlobalId(gid)->accounts.get(claraId)->status, 3);

    // Change.
    meeting->start = at(day, 12);
    meeting->end = at(day, 13);
    anna.touch(meeting);
    QCOMPARE(anna.sync().error, 0);
    ben.shown.clear();
    ben.answer = [](VelaEntry *, const QString &) {
        return 4;
    };
    QCOMPARE(ben.sync().error, 0);
    QCOMPARE(ben.shown, QStringList{QStringLiteral("Appointment has changed")});
    QCOMPARE(ben.byGlobalId(gid)->start, at(day, 12));
    QCOMPARE(ben.sync().error, 0);

    // Remove an attendee.
    anna.removeAttendee(anna.byGlobalId(gid), claraId);
    QCOMPARE(anna.sync().error, 0);
    clara.shown.clear();
    QCOMPARE(clara.sync().error, 0);
    QCOMPARE(clara.shown, QStringList{QStringLiteral("Appointment organizer has removed you from the attendees.")});
    QVERIFY(!clara.byGlobalId(gid));
    QVERIFY(clara.sync().entries.empty());

    // Decline a stored invitation (View Event, Decline): a tombstone goes to the server.
    ben.answerStored(ben.byGlobalId(gid), 2);
    QCOMPARE(ben.sync().error, 0);
    QVERIFY(!ben.byGlobalId(gid));
    QCOMPARE(anna.sync().error, 0);
    QCOMPARE(anna.byGlobalId(gid)->accounts.get(benId)->status, 2);
    QCOMPARE(anna.byGlobalId(gid)->type, 1);
    QCOMPARE(ben.sync().error, 0);
    QVERIFY(!ben.byGlobalId(gid));
    ben.synctime = QStringLiteral("0");
    QVERIFY(ben.sync().totalsync);
    QVERIFY2(!ben.byGlobalId(gid), "a declined invitation came back with the whole calendar");
    QCOMPARE(annaClient->userBusy({benId}, day).entries.size(), size_t(0));

    // Invite again and cancel: an attendee who had answered is told.
    anna.addAttendee(anna.byGlobalId(gid), claraId, QStringLiteral("clara"));
    QCOMPARE(anna.sync().error, 0);
    clara.shown.clear();
    clara.answer = [](VelaEntry *, const QString &) {
        return 4;
    };
    QCOMPARE(clara.sync().error, 0);
    QCOMPARE(clara.shown, QStringList{QStringLiteral("Request for new appointment")});
    QCOMPARE(clara.sync().error, 0);
    anna.deleteEntry(anna.byGlobalId(gid));
    QCOMPARE(anna.sync().error, 0);
    QVERIFY(!anna.byGlobalId(gid));
    clara.shown.clear();
    QCOMPARE(clara.sync().error, 0);
    QCOMPARE(clara.shown, QStringList{QStringLiteral("Appointment has been cancelled by the organizer.")});
    QVERIFY(!clara.byGlobalId(gid));
    QVERIFY(annaClient->userBusy({roomId}, day).entries.empty());
}

void TestServerLoopback::organiserCannotOverwriteAnswers()
{
    const quint32 annaId = m_ids.value(QStringLiteral("anna"));
    const quint32 benId = m_ids.value(QStringLiteral("ben"));
    auto annaClient = client(QStringLiteral("anna"));
    auto benClient = client(QStringLiteral("ben"));
    VelaTestCalendar anna(annaClient.get());
    VelaTestCalendar ben(benClient.get());
    QCOMPARE(anna.sync().error, 0);
    QCOMPARE(ben.sync().error, 0);
    const QDate day = comingMonday(5);
    VelaEntry *e = anna.addEvent(QStringLiteral("Retro"), at(day, 15), at(day, 16));
    anna.addAttendee(e, annaId, QStringLiteral("anna"), 0, 4);
    // An organiser's copy claiming an answer for somebody else does not count.
    anna.addAttendee(e, benId, QStringLiteral("ben"), 0, 4);
    QCOMPARE(anna.sync().error, 0);
    const quint32 gid = anna.byTitle(QStringLiteral("Retro"))->globalid;
    QCOMPARE(anna.byGlobalId(gid)->accounts.get(benId)->status, 0);

    ben.answer = [](VelaEntry *, const QString &) {
        return 3;
    };
    QCOMPARE(ben.sync().error, 0);
    QCOMPARE(ben.sync().error, 0);

    // The organiser edits with a stale copy (ben still unanswered there).
    e = anna.byGlobalId(gid);
    e->title = QStringLiteral("Retrospective");
    anna.touch(e);
    QCOMPARE(anna.sync().error, 0);
    QCOMPARE(anna.byGlobalId(gid)->accounts.get(benId)->status, 3);
    QCOMPARE(anna.byGlobalId(gid)->title, QStringLiteral("Retrospective"));
}

void TestServerLoopback::removedWhileAnswering()
{
    const quint32 annaId = m_ids.value(QStringLiteral("anna"));
    const quint32 claraId = m_ids.value(QStringLiteral("clara"));
    auto annaClient = client(QStringLiteral("anna"));
    auto claraClient = client(QStringLiteral("clara"));
    VelaTestCalendar anna(annaClient.get());
    VelaTestCalendar clara(claraClient.get());
    QCOMPARE(anna.sync().error, 0);
    QCOMPARE(clara.sync().error, 0);
    const QDate day = comingMonday(11);
    VelaEntry *e = anna.addEvent(QStringLiteral("Short-lived"), at(day, 9), at(day, 10));
    anna.addAttendee(e, annaId, QStringLiteral("anna"), 0, 4);
    anna.addAttendee(e, claraId, QStringLiteral("clara"));
    QCOMPARE(anna.sync().error, 0);
    const quint32 gid = anna.byTitle(QStringLiteral("Short-lived"))->globalid;
    clara.answer = [](VelaEntry *, const QString &) {
        return 4;
    };
    QCOMPARE(clara.sync().error, 0);
    QCOMPARE(clara.sync().error, 0);

    // The organiser removes clara while clara changes her answer.
    anna.removeAttendee(anna.byGlobalId(gid), claraId);
    QCOMPARE(anna.sync().error, 0);
    VelaEntry *mine = clara.byGlobalId(gid);
    mine->accounts.get(claraId)->status = 3;
    clara.touch(mine);
    clara.shown.clear();
    QCOMPARE(clara.sync().error, 0);
    QCOMPARE(clara.shown, QStringList{QStringLiteral("Appointment organizer has removed you from the attendees.")});
    QVERIFY(!clara.byGlobalId(gid));
    QCOMPARE(anna.sync().error, 0);
    QVERIFY(!anna.byGlobalId(gid)->accounts.get(claraId));
}

void TestServerLoopback::accessLevels_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("viaDefault");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("allowed");

    const QStringList operations = {QStringLiteral("read"),
                                    QStringLiteral("create"),
                                    QStringLiteral("modify"),
                                    QStringLiteral("delete"),
                                    QStringLiteral("answer"),
                                    QStringLiteral("create private"),
                                    QStringLiteral("make private")};
    for (int level = 1; level <= 4; ++level) {
        for (const QString &op : operations) {
            bool allowed = false;
            if (op == QLatin1String("read"))
                allowed = level >= 2;
            else if (op == QLatin1String("create") || op == QLatin1String("modify"))
                allowed = level >= 3;
            else // deleting, answering and private entries
                allowed = level == 4;
            QTest::addRow("level %d %s", level, qPrintable(op)) << level << false << op << allowed;
        }
        QTest::addRow("default %d modify", level) << level << true << QStringLiteral("modify") << (level >= 3);
    }
}

void TestServerLoopback::accessLevels()
{
    QFETCH(int, level);
    QFETCH(bool, viaDefault);
    QFETCH(QString, operation);
    QFETCH(bool, allowed);

    // Fresh accounts for every row.
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
    const QString ownerName = QStringLiteral("owner_") + tag;
    const QString guestName = QStringLiteral("guest_") + tag;
    const quint32 ownerId = user(ownerName);
    const quint32 guestId = user(guestName);
    QVERIFY(ownerId && guestId);
    const quint32 annaId = m_ids.value(QStringLiteral("anna"));

    auto ownerClient = client(ownerName);
    VelaTestCalendar owner(ownerClient.get());
    QCOMPARE(owner.sync().error, 0);
    const QDate day = comingMonday(6);
    owner.addEvent(QStringLiteral("mine"), at(day, 9), at(day, 10));
    QCOMPARE(owner.sync().error, 0);
    const quint32 mine = owner.byTitle(QStringLiteral("mine"))->globalid;
    QCOMPARE(ownerClient->setRights(viaDefault ? level : 1, viaDefault ? QMap<quint32, int>{{guestId, 0}} : QMap<quint32, int>{{guestId, level}}).error, 0);

    // An invitation in the owner's calendar, for the answer row.
    auto annaClient = client(QStringLiteral("anna"));
    VelaTestCalendar anna(annaClient.get());
    QCOMPARE(anna.sync().error, 0);
    VelaEntry *invitation = anna.addEvent(QStringLiteral("invitation ") + tag, at(day, 11), at(day, 12));
    anna.addAttendee(invitation, annaId, QStringLiteral("anna"), 0, 4);
    anna.addAttendee(invitation, ownerId, ownerName);
    QCOMPARE(anna.sync().error, 0);
    const quint32 invited = anna.byTitle(QStringLiteral("invitation ") + tag)->globalid;

    auto guestClient = client(guestName);
    VelaTestCalendar remote(guestClient.get(), ownerId);
    if (operation == QLatin1String("answer")) {
        remote.answer = [](VelaEntry *, const QString &) {
            return 4;
        };
    }
    const VelaTestReply opened = remote.sync();
    if (level == 1) {
        QCOMPARE(opened.error, 2);
        return;
    }
    QCOMPARE(opened.error, 0);
    QCOMPARE(opened.userid, ownerId);
    QCOMPARE(opened.origuserid, guestId);
    QCOMPARE(opened.origright, level);
    QVERIFY(remote.byGlobalId(mine));
    if (operation == QLatin1String("read"))
        return;

    if (operation.startsWith(QLatin1String("create"))) {
        VelaEntry *e = remote.addEvent(QStringLiteral("from the guest"), at(day, 14), at(day, 15));
        if (operation == QLatin1String("create private"))
            e->access = 2;
    } else if (operation == QLatin1String("modify")) {
        VelaEntry *e = remote.byGlobalId(mine);
        e->title = QStringLiteral("changed by the guest");
        remote.touch(e);
    } else if (operation == QLatin1String("make private")) {
        VelaEntry *e = remote.byGlobalId(mine);
        e->access = 2;
        remote.touch(e);
    } else if (operation == QLatin1String("delete")) {
        remote.deleteEntry(remote.byGlobalId(mine));
    }
    // "answer": the remote window was asked during the first sync and said yes.
    remote.answer = nullptr;
    QCOMPARE(remote.sync().error, 0);
    // A refused change comes back as the server has it, so the window is in step again.
    if (operation != QLatin1String("answer"))
        QCOMPARE(remote.dirtyCount(), 0);

    QCOMPARE(owner.sync().error, 0);
    QCOMPARE(anna.sync().error, 0);
    if (operation.startsWith(QLatin1String("create"))) {
        QCOMPARE(bool(owner.byTitle(QStringLiteral("from the guest"))), allowed);
        QCOMPARE(bool(remote.byTitle(QStringLiteral("from the guest"))), allowed);
        if (allowed)
            QCOMPARE(owner.byTitle(QStringLiteral("from the guest"))->user, ownerId);
    } else if (operation == QLatin1String("modify")) {
        QCOMPARE(owner.byGlobalId(mine)->title, allowed ? QStringLiteral("changed by the guest") : QStringLiteral("mine"));
        // A refused change is undone in the guest's window too.
        QCOMPARE(remote.byGlobalId(mine)->title, owner.byGlobalId(mine)->title);
    } else if (operation == QLatin1String("make private")) {
        QCOMPARE(owner.byGlobalId(mine)->access, allowed ? 2 : 0);
        QCOMPARE(remote.byGlobalId(mine)->access, owner.byGlobalId(mine)->access);
    } else if (operation == QLatin1String("delete")) {
        QCOMPARE(!owner.byGlobalId(mine), allowed);
        QCOMPARE(!remote.byGlobalId(mine), allowed);
        if (!allowed)
            QCOMPARE(remote.byGlobalId(mine)->type, 1);
    } else if (operation == QLatin1String("answer")) {
        QCOMPARE(anna.byGlobalId(invited)->accounts.get(ownerId)->status, allowed ? 4 : 0);
    }
}

void TestServerLoopback::privateEntries()
{
    const quint32 olgaId = m_ids.value(QStringLiteral("olga"));
    const quint32 ritaId = m_ids.value(QStringLiteral("rita"));
    const quint32 annaId = m_ids.value(QStringLiteral("anna"));
    auto olgaClient = client(QStringLiteral("olga"));
    VelaTestCalendar olga(olgaClient.get());
    QCOMPARE(olga.sync().error, 0);
    const QDate day = comingMonday(7);
    VelaEntry *secret = olga.addEvent(QStringLiteral("Secret"), at(day, 9), at(day, 10));
    secret->description = QStringLiteral("nobody may know");
    secret->access = 2;
    olga.addAttendee(secret, olgaId, QStringLiteral("olga"), 0, 4);
    olga.addAttendee(secret, annaId, QStringLiteral("anna"));
    VelaEntry *open = olga.addEvent(QStringLiteral("Open"), at(day, 11), at(day, 12));
    open->access = 1;
    QCOMPARE(olga.sync().error, 0);
    const quint32 gid = olga.byTitle(QStringLiteral("Secret"))->globalid;
    const quint32 openId = olga.byTitle(QStringLiteral("Open"))->globalid;

    auto ritaClient = client(QStringLiteral("rita"));
    for (int level : {3, 4}) {
        QCOMPARE(olgaClient->setRights(1, {{ritaId, level}}).error, 0);
        VelaTestCalendar remote(ritaClient.get(), olgaId);
        QCOMPARE(remote.sync().error, 0);
        const VelaEntry *seen = remote.byGlobalId(gid);
        QVERIFY(seen);
        QCOMPARE(seen->start, at(day, 9));
        QCOMPARE(seen->access, 2);
        QCOMPARE(seen->title, level == 4 ? QStringLiteral("Secret") : QString());
        QCOMPARE(seen->description, level == 4 ? QStringLiteral("nobody may know") : QString());
        QCOMPARE(seen->accounts.size(), level == 4 ? 2 : 0);
        QCOMPARE(remote.byGlobalId(openId)->title, QStringLiteral("Open"));
    }

    // Below full access the stripped copy cannot be written back over the real one.
    QCOMPARE(olgaClient->setRights(1, {{ritaId, 3}}).error, 0);
    VelaTestCalendar remote(ritaClient.get(), olgaId);
    QCOMPARE(remote.sync().error, 0);
    VelaEntry *copy = remote.byGlobalId(gid);
    copy->start = at(day, 8);
    remote.touch(copy);
    QCOMPARE(remote.sync().error, 0);
    QCOMPARE(remote.byGlobalId(gid)->start, at(day, 9));
    QCOMPARE(olga.sync().error, 0);
    QCOMPARE(olga.byGlobalId(gid)->title, QStringLiteral("Secret"));
    QCOMPARE(olga.byGlobalId(gid)->accounts.size(), 2);

    // Details through getentries: the attendee sees all, a reader not the private
    // details, somebody without access only the time.
    QCOMPARE(olgaClient->setRights(1, {{ritaId, 2}}).error, 0);
    auto annaClient = client(QStringLiteral("anna"));
    auto davidClient = client(QStringLiteral("david"));
    VelaTestReply reply = annaClient->getEntries(gid);
    QCOMPARE(int(reply.entries.size()), 1);
    QCOMPARE(reply.entries.front()->title, QStringLiteral("Secret"));
    reply = ritaClient->getEntries(gid);
    QCOMPARE(int(reply.entries.size()), 1);
    QCOMPARE(reply.entries.front()->title, QString());
    QCOMPARE(reply.entries.front()->accounts.size(), 0);
    QCOMPARE(reply.entries.front()->start, at(day, 9));
    reply = ritaClient->getEntries(openId);
    QCOMPARE(reply.entries.front()->title, QStringLiteral("Open"));
    reply = davidClient->getEntries(openId);
    QCOMPARE(int(reply.entries.size()), 1);
    QCOMPARE(reply.entries.front()->title, QString());
    QCOMPARE(reply.entries.front()->access, 0);
    QCOMPARE(reply.entries.front()->display, 0);
    QCOMPARE(reply.entries.front()->user, olgaId);
    QCOMPARE(reply.entries.front()->end, at(day, 12));
}

void TestServerLoopback::busyTimes()
{
    const quint32 benId = m_ids.value(QStringLiteral("ben"));
    const quint32 annaId = m_ids.value(QStringLiteral("anna"));
    const quint32 roomId = m_ids.value(QStringLiteral("Room 1"));
    auto benClient = client(QStringLiteral("ben"));
    VelaTestCalendar ben(benClient.get());
    QCOMPARE(ben.sync().error, 0);
    const QDate monday = comingMonday(8);
    auto add = [&](const QString &title, const QDateTime &s, const QDateTime &e) {
        return ben.addEvent(title, s, e);
    };
    add(QStringLiteral("busy"), at(monday, 9), at(monday, 10))->display = 1;
    add(QStringLiteral("free"), at(monday, 11), at(monday, 12))->display = 2;
    add(QStringLiteral("tentative"), at(monday.addDays(1), 9), at(monday.addDays(1), 10))->display = 3;
    VelaEntry *allDay = add(QStringLiteral("all day"), at(monday.addDays(2), 0), at(monday.addDays(2), 0));
    allDay->notime = true;
    VelaEntry *weekly = add(QStringLiteral("weekly"), at(monday.addDays(-21 + 3), 16), at(monday.addDays(-21 + 3), 17));
    weekly->recurringtype = 2;
    weekly->occurevery = 1;
    weekly->occurdays = {4};
    add(QStringLiteral("next week"), at(monday.addDays(7), 9), at(monday.addDays(7), 10));
    add(QStringLiteral("deleted"), at(monday, 13), at(monday, 14));
    VelaEntry *todo = add(QStringLiteral("todo"), at(monday, 15), at(monday, 16));
    todo->type = 2;
    todo->notime = true;
    QCOMPARE(ben.sync().error, 0);
    ben.deleteEntry(ben.byTitle(QStringLiteral("deleted")));
    QCOMPARE(ben.sync().error, 0);
    QVERIFY(!ben.byTitle(QStringLiteral("deleted")));

    // Invitations: accepted counts for ben, declined does not.
    auto annaClient = client(QStringLiteral("anna"));
    VelaTestCalendar anna(annaClient.get());
    QCOMPARE(anna.sync().error, 0);
    const QList<QPair<QString, int>> invitations = {{QStringLiteral("accepted"), 8}, {QStringLiteral("declined"), 13}};
    for (const auto &invitation : invitations) {
        VelaEntry *e = anna.addEvent(invitation.first, at(monday.addDays(4), invitation.second), at(monday.addDays(4), invitation.second + 1));
        anna.addAttendee(e, annaId, QStringLiteral("anna"), 0, 4);
        anna.addAttendee(e, benId, QStringLiteral("ben"));
        anna.addAttendee(e, roomId, QStringLiteral("Room 1"), 2);
    }
    QCOMPARE(anna.sync().error, 0);
    ben.answer = [](VelaEntry *, const QString &) {
        return 4;
    };
    QCOMPARE(ben.sync().error, 0);
    ben.answerStored(ben.byTitle(QStringLiteral("declined")), 2);
    QCOMPARE(ben.sync().error, 0);
    QCOMPARE(ben.dirtyCount(), 0);

    const VelaTestReply reply = annaClient->userBusy({benId, roomId, 999999}, monday);
    QCOMPARE(reply.error, 0);
    QMultiMap<QString, const VelaEntry *> byTime;
    int benCount = 0;
    int roomCount = 0;
    QDateTime previous;
    for (const auto &e : reply.entries) {
        // In order of start across both calendars, the weekly occurrence (of a series that began weeks ago) included.
        QVERIFY2(!previous.isValid() || previous <= e->start, qPrintable(e->start.toString(Qt::ISODate)));
        previous = e->start;
        QVERIFY(e->user == benId || e->user == roomId);
        QCOMPARE(e->title, QString());
        QCOMPARE(e->display, 0);
        QCOMPARE(e->access, 0);
        QCOMPARE(e->accounts.size(), 0);
        QVERIFY(e->globalid != 0);
        (e->user == benId ? benCount : roomCount)++;
        if (e->user == benId)
            byTime.insert(e->start.toString(Qt::ISODate), e.get());
    }
    QCOMPARE(roomCount, 2);
    // busy, tentative, all day, one weekly occurrence, the accepted invitation.
    QCOMPARE(benCount, 5);
    QVERIFY(byTime.contains(at(monday, 9).toString(Qt::ISODate)));
    QVERIFY(!byTime.contains(at(monday, 11).toString(Qt::ISODate)));
    const VelaEntry *day = byTime.value(at(monday.addDays(2), 0).toString(Qt::ISODate));
    QVERIFY(day);
    QCOMPARE(day->end, at(monday.addDays(2), 23, 59));
    const VelaEntry *occurrence = byTime.value(at(monday.addDays(3), 16).toString(Qt::ISODate));
    QVERIFY(occurrence);
    QCOMPARE(occurrence->end, at(monday.addDays(3), 17));
    QCOMPARE(occurrence->globalid, ben.byTitle(QStringLiteral("weekly"))->globalid);
    QVERIFY(byTime.contains(at(monday.addDays(4), 8).toString(Qt::ISODate)));
    QVERIFY(!byTime.contains(at(monday.addDays(4), 13).toString(Qt::ISODate)));
}

// Rules over thousands of years (one with a count of two thousand million)
// cost the server the week asked about, and give its occurrences exactly.
void TestServerLoopback::busyTimesOfFarReachingRules()
{
    const quint32 benId = m_ids.value(QStringLiteral("ben"));
    auto benClient = client(QStringLiteral("ben"));
    VelaTestCalendar ben(benClient.get());
    QCOMPARE(ben.sync().error, 0);
    const auto daily = [&](const QString &title, const QDate &from, const QDate &until, int count) {
        VelaEntry *e = ben.addEvent(title, at(from, 6), at(from, 7));
        e->recurringtype = 1;
        e->occurevery = 1;
        e->occurenddate = until;
        e->occurendcount = count;
    };
    QStringList titles;
    for (int i = 0; i < 10; ++i)
        titles << QStringLiteral("long %1").arg(i);
    for (const QString &title : std::as_const(titles))
        daily(title, QDate(1000, 1, 1), QDate(9999, 12, 31), 0);
    titles << QStringLiteral("counted");
    daily(titles.last(), QDate(2000, 1, 1), QDate(100000, 1, 1), 2000000000);
    QCOMPARE(ben.sync().error, 0);
    QSet<quint32> ids;
    for (const QString &title : std::as_const(titles))
        ids << ben.byTitle(title)->globalid;

    auto annaClient = client(QStringLiteral("anna"));
    const QDate monday = comingMonday(8);
    const VelaTestReply reply = annaClient->userBusy({benId}, monday);
    QCOMPARE(reply.error, 0);
    QMap<QDate, int> perDay;
    for (const auto &e : reply.entries) {
        QCOMPARE(e->user, benId);
        // Ben's entries of the other tests.
        if (!ids.contains(e->globalid))
            continue;
        QCOMPARE(e->start.time(), QTime(6, 0));
        QCOMPARE(e->end, e->start.addSecs(3600));
        ++perDay[e->start.date()];
    }
    QMap<QDate, int> expected;
    for (int d = 0; d < 7; ++d)
        expected.insert(monday.addDays(d), 11);
    QCOMPARE(perDay, expected);
}

void TestServerLoopback::rightsRoundTrip()
{
    const quint32 benId = m_ids.value(QStringLiteral("ben"));
    const quint32 claraId = m_ids.value(QStringLiteral("clara"));
    const quint32 davidId = m_ids.value(QStringLiteral("david"));
    auto david = client(QStringLiteral("david"));
    VelaTestReply reply = david->getRights();
    QCOMPARE(reply.error, 0);
    QVERIFY(reply.hasRights);
    QCOMPARE(reply.rights, (QMap<quint32, int>{{0, 1}}));

    QCOMPARE(david->setRights(2, {{benId, 3}, {claraId, 0}, {davidId, 4}, {999999, 4}}).error, 0);
    reply = david->getRights();
    QCOMPARE(reply.rights, (QMap<quint32, int>{{0, 2}, {benId, 3}}));
    // The rights are those of the requester's calendar, whatever userid says.
    reply = david->send(QStringLiteral("getuserrights"), QString(), benId);
    QCOMPARE(reply.rights, (QMap<quint32, int>{{0, 2}, {benId, 3}}));
    // The default lets clara read.
    auto claraClient = client(QStringLiteral("clara"));
    VelaTestCalendar remote(claraClient.get(), davidId);
    QCOMPARE(remote.sync().origright, 2);
    QCOMPARE(david->setRights(1, {}).error, 0);
    QCOMPARE(david->getRights().rights, (QMap<quint32, int>{{0, 1}}));
}

void TestServerLoopback::changePassword()
{
    auto david = client(QStringLiteral("david"));
    QCOMPARE(david->changePass(QStringLiteral("new secret")).error, 0);
    QCOMPARE(david->userList().error, 1);
    david->setUser(QStringLiteral("david"), QStringLiteral("new secret"));
    QCOMPARE(david->userList().error, 0);
    QCOMPARE(david->changePass(password(QStringLiteral("david"))).error, 0);
    david->setUser(QStringLiteral("david"), password(QStringLiteral("david")));
    QCOMPARE(david->userList().error, 0);
}

void TestServerLoopback::getEntriesOnlyWhatExists()
{
    auto clara = client(QStringLiteral("clara"));
    VelaTestCalendar calendar(clara.get());
    QCOMPARE(calendar.sync().error, 0);
    const QDate day = comingMonday(9);
    calendar.addEvent(QStringLiteral("look me up"), at(day, 7), at(day, 8));
    QCOMPARE(calendar.sync().error, 0);
    const quint32 gid = calendar.byTitle(QStringLiteral("look me up"))->globalid;
    VelaTestReply reply = clara->getEntries(gid);
    QCOMPARE(int(reply.entries.size()), 1);
    QCOMPARE(reply.entries.front()->title, QStringLiteral("look me up"));
    QCOMPARE(reply.entries.front()->globalid, gid);
    QCOMPARE(reply.entries.front()->localid, 0u);
    reply = clara->getEntries(4000000000u);
    QCOMPARE(reply.error, 0);
    QVERIFY(reply.entries.empty());
    calendar.deleteEntry(calendar.byGlobalId(gid));
    QCOMPARE(calendar.sync().error, 0);
    QVERIFY(clara->getEntries(gid).entries.empty());
}

void TestServerLoopback::errorCodes()
{
    auto anna = client(QStringLiteral("anna"));
    QCOMPARE(anna->userList().error, 0);

    anna->setDigest(UxSecurity::md5(QStringLiteral("wrong")));
    QCOMPARE(anna->userList().error, 1);
    QTRY_VERIFY(m_server.log().contains("authentication failed for user anna from 127.0.0.1:"));
    anna->setUser(QStringLiteral("anna"), password(QStringLiteral("anna")));

    // olga's default is no access.
    VelaTestCalendar remote(anna.get(), m_ids.value(QStringLiteral("olga")));
    QCOMPARE(remote.sync().error, 2);
    VelaTestCalendar nobody(anna.get(), 999999);
    QCOMPARE(nobody.sync().error, 2);

    // Malformed: error 4, and the connection goes on.
    QByteArray reply = anna->exchange(QByteArray("<calendar><action type=\"sync\">") + Terminator);
    QCOMPARE(VelaTestClient::parse(reply).error, 4);
    QVERIFY(anna->connected());
    QCOMPARE(anna->userList().error, 0);

    QByteArray old = VelaTestClient::request(QStringLiteral("userlist"), anna->user(), anna->digest(), QString());
    old.replace("<version>1.0</version>", "<version>0.8</version>");
    QCOMPARE(VelaTestClient::parse(anna->exchange(old)).error, 5);
    QCOMPARE(anna->userList().error, 0);
}

void TestServerLoopback::maintenanceFromTheCommandLine()
{
    auto anna = client(QStringLiteral("anna"));
    QCOMPARE(anna->userList().error, 0);
    QCOMPARE(VelaServerProcess::run({QStringLiteral("--db"), m_db, QStringLiteral("maintenance"), QStringLiteral("on")}), 0);
    QCOMPARE(anna->userList().error, 3);
    VelaTestCalendar calendar(anna.get());
    QCOMPARE(calendar.sync().error, 3);
    QCOMPARE(VelaServerProcess::run({QStringLiteral("--db"), m_db, QStringLiteral("maintenance"), QStringLiteral("off")}), 0);
    QCOMPARE(anna->userList().error, 0);
}

void TestServerLoopback::oversizedRequestClosesTheConnection()
{
    VelaServerProcess small;
    QVERIFY(small.start(m_db, {QStringLiteral("--max-request-size"), QStringLiteral("64K")}));
    auto anna = client(QStringLiteral("anna"), small.port());
    QCOMPARE(anna->userList().error, 0);
    QByteArray big = VelaTestClient::request(QStringLiteral("userlist"), anna->user(), anna->digest(), QString(100000, QLatin1Char(' ')));
    const QByteArray reply = anna->exchange(big);
    // Error 4 for readers that know no more, and the limit before it for those that name the cause.
    QCOMPARE(VelaTestClient::parse(reply).error, 4);
    QVERIFY2(reply.contains("<maxrequestsize>65536</maxrequestsize>\n <error>4</error>"), reply.constData());
    QTcpSocket *socket = anna->socket();
    QVERIFY(socket->state() == QAbstractSocket::UnconnectedState || socket->waitForDisconnected(10000));
    // A request just under the limit is fine on a new connection.
    QCOMPARE(anna->send(QStringLiteral("userlist"), QString(60000, QLatin1Char(' '))).error, 0);
    QCOMPARE(small.stop(), 0);
    QVERIFY(small.log().contains("larger than 65536 bytes"));
}

void TestServerLoopback::connectionLimit()
{
    VelaServerProcess limited;
    QVERIFY(limited.start(m_db, {QStringLiteral("--max-connections"), QStringLiteral("2")}));
    auto first = client(QStringLiteral("anna"), limited.port());
    auto second = client(QStringLiteral("ben"), limited.port());
    QCOMPARE(first->userList().error, 0);
    QCOMPARE(second->userList().error, 0);

    QTcpSocket third;
    third.connectToHost(QHostAddress::LocalHost, limited.port());
    QVERIFY(third.waitForConnected(10000));
    QVERIFY(third.state() == QAbstractSocket::UnconnectedState || third.waitForDisconnected(10000));

    // The two admitted ones go on, and a freed place is taken again.
    QCOMPARE(first->userList().error, 0);
    second->disconnect();
    auto fourth = client(QStringLiteral("clara"), limited.port());
    QTRY_COMPARE_WITH_TIMEOUT(fourth->userList().error == 0 && fourth->connected(), true, 10000);
    QCOMPARE(limited.stop(), 0);
    QVERIFY(limited.log().contains("connection limit of 2 reached"));
}

void TestServerLoopback::idleAndSlowConnectionsAreClosed()
{
    VelaServerProcess strict;
    QVERIFY(strict.start(m_db, {QStringLiteral("--idle-timeout"), QStringLiteral("1"), QStringLiteral("--request-timeout"), QStringLiteral("2")}));

    auto idle = client(QStringLiteral("anna"), strict.port());
    QCOMPARE(idle->userList().error, 0);
    QVERIFY(idle->socket()->waitForDisconnected(10000));

    // A client that trickles a request in, never finishing it, is closed
    // after the request time-out, and holds up nobody else meanwhile.
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, strict.port());
    QVERIFY(slow.waitForConnected(10000));
    const QByteArray request =
        VelaTestClient::request(QStringLiteral("userlist"), QStringLiteral("anna"), UxSecurity::md5(password(QStringLiteral("anna"))), QString());
    int sent = 0;
    QTimer trickle;
    connect(&trickle, &QTimer::timeout, &slow, [&]() {
        if (sent < request.size() - 1)
            slow.write(request.mid(sent++, 1));
    });
    trickle.start(200);
    auto other = client(QStringLiteral("ben"), strict.port());
    QCOMPARE(other->userList().error, 0);
    QSignalSpy closed(&slow, &QTcpSocket::disconnected);
    QVERIFY(closed.wait(15000));
    QVERIFY(sent >= 5);
    QCOMPARE(strict.stop(), 0);
    const QByteArray log = strict.log();
    QVERIFY(log.contains("closing idle connection"));
    QVERIFY(log.contains("not complete after 2 s"));
}

void TestServerLoopback::twoServersShareOneDatabase()
{
    VelaServerProcess second;
    QVERIFY(second.start(m_db));
    const quint32 annaId = m_ids.value(QStringLiteral("anna"));
    const quint32 davidId = m_ids.value(QStringLiteral("david"));
    auto annaClient = client(QStringLiteral("anna"));
    auto davidClient = client(QStringLiteral("david"), second.port());
    VelaTestCalendar anna(annaClient.get());
    VelaTestCalendar david(davidClient.get());
    QCOMPARE(anna.sync().error, 0);
    QCOMPARE(david.sync().error, 0);

    const QDate day = comingMonday(10);
    VelaEntry *e = anna.addEvent(QStringLiteral("across servers"), at(day, 10), at(day, 11));
    anna.addAttendee(e, annaId, QStringLiteral("anna"), 0, 4);
    anna.addAttendee(e, davidId, QStringLiteral("david"));
    QCOMPARE(anna.sync().error, 0);
    const quint32 gid = anna.byTitle(QStringLiteral("across servers"))->globalid;
    david.answer = [](VelaEntry *, const QString &) {
        return 4;
    };
    QCOMPARE(david.sync().error, 0);
    QVERIFY(david.byGlobalId(gid));
    QCOMPARE(david.sync().error, 0);
    QCOMPARE(anna.sync().error, 0);
    QCOMPARE(anna.byGlobalId(gid)->accounts.get(davidId)->status, 4);
    QCOMPARE(second.stop(), 0);
}

void TestServerLoopback::concurrentWritersOfOneCalendar_data()
{
    QTest::addColumn<int>("servers");
    QTest::newRow("one server") << 1;
    // Half of the writers on a second process: the two number their changes
    // through the database and answer from it alone.
    QTest::newRow("two servers") << 2;
}

void TestServerLoopback::concurrentWritersOfOneCalendar()
{
    // Eight persons write one calendar at once, each on a connection of its
    // own: every synchronisation gets a number of its own, and every client
    // ends up with every entry, so nothing numbered below a stamp was missing
    // when the stamp was handed out.
    QFETCH(int, servers);
    VelaServerProcess second;
    if (servers > 1)
        QVERIFY(second.start(m_db));
    const int writers = 8;
    const int rounds = 6;
    const QString owner = QStringLiteral("team%1").arg(servers);
    const quint32 ownerId = user(owner);
    QMap<quint32, int> levels;
    QStringList names;
    for (int i = 0; i < writers; ++i) {
        names << QStringLiteral("writer%1-%2").arg(servers).arg(i);
        levels.insert(user(names.last()), 3);
    }
    QCOMPARE(client(owner)->setRights(1, levels).error, 0);

    struct Writer {
        std::unique_ptr<QTcpSocket> socket;
        QString digest;
        QString stamp = QStringLiteral("0");
        QList<qint64> numbers;
        QSet<QString> seen;
    };
    std::vector<Writer> clients(writers);
    auto request = [&](int i, const QString &data) {
        return VelaTestClient::request(QStringLiteral("sync"), names.at(i), clients[size_t(i)].digest, data, ownerId, clients[size_t(i)].stamp);
    };
    auto readReply = [&](int i) {
        Writer &w = clients[size_t(i)];
        QByteArray bytes;
        while (!bytes.endsWith(Terminator)) {
            if (!w.socket->bytesAvailable() && !w.socket->waitForReadyRead(20000))
                return VelaTestReply();
            bytes += w.socket->readAll();
        }
        VelaTestReply reply = VelaTestClient::parse(bytes.chopped(1));
        w.stamp = reply.synctime;
        for (const TestEntryPtr &e : reply.entries)
            w.seen.insert(e->title);
        return reply;
    };
    for (int i = 0; i < writers; ++i) {
        Writer &w = clients[size_t(i)];
        w.digest = UxSecurity::md5(password(names.at(i)));
        w.socket = std::make_unique<QTcpSocket>();
        w.socket->connectToHost(QHostAddress::LocalHost, servers > 1 && i % 2 ? second.port() : m_server.port());
        QVERIFY(w.socket->waitForConnected(10000));
        w.socket->write(request(i, QString()));
        QCOMPARE(readReply(i).error, 0);
    }

    QSet<qint64> allNumbers;
    QSet<QString> allTitles;
    for (int round = 0; round < rounds; ++round) {
        // All requests out before any reply is read.
        for (int i = 0; i < writers; ++i) {
            const QString title = QStringLiteral("%1 round %2").arg(names.at(i)).arg(round);
            allTitles.insert(title);
            VelaEntry entry(1, 1, at(comingMonday(12), 8 + i), at(comingMonday(12), 9 + i));
            entry.title = title;
            entry.localid = quint32(round + 1);
            entry.dirty = 1;
            clients[size_t(i)].socket->write(request(i, VelaTestClient::entriesData({&entry})));
            clients[size_t(i)].socket->flush();
        }
        for (int i = 0; i < writers; ++i) {
            const VelaTestReply reply = readReply(i);
            QVERIFY(reply.received);
            QCOMPARE(reply.error, 0);
            QVERIFY(!reply.totalsync);
            const qint64 number = reply.synctime.section(QLatin1Char('-'), 3).toLongLong();
            QVERIFY2(!allNumbers.contains(number), qPrintable(QStringLiteral("change number %1 handed out twice").arg(number)));
            allNumbers.insert(number);
            QVERIFY(clients[size_t(i)].numbers.isEmpty() || number > clients[size_t(i)].numbers.last());
            clients[size_t(i)].numbers << number;
            // The own entry comes back with the client's local id.
            const auto own = std::find_if(reply.entries.cbegin(), reply.entries.cend(), [&](const TestEntryPtr &e) {
                return e->title == QStringLiteral("%1 round %2").arg(names.at(i)).arg(round);
            });
            QVERIFY(own != reply.entries.cend());
            QCOMPARE((*own)->localid, quint32(round + 1));
            QCOMPARE((*own)->user, ownerId);
        }
    }
    QCOMPARE(allNumbers.size(), writers * rounds);
    for (int i = 0; i < writers; ++i) {
        clients[size_t(i)].socket->write(request(i, QString()));
        QCOMPARE(readReply(i).error, 0);
        QCOMPARE(clients[size_t(i)].seen, allTitles);
    }
    if (servers > 1)
        QCOMPARE(second.stop(), 0);
}

void TestServerLoopback::requestsAfterTheDatabaseRestarted()
{
    if (!m_pg)
        QSKIP("SQLite has no database server that could restart");
    // As many connections as it takes for every worker thread, each with its
    // own database connection, to have used it before the restart.
    std::vector<std::unique_ptr<VelaTestClient>> clients;
    for (int i = 0; i < 8; ++i) {
        clients.push_back(client(QStringLiteral("olga")));
        QCOMPARE(clients.back()->userList().error, 0);
    }
    auto ritaClient = client(QStringLiteral("rita"));
    VelaTestCalendar rita(ritaClient.get());
    QCOMPARE(rita.sync().error, 0);

    QString error;
    QVERIFY2(m_cluster.restart(&error), qPrintable(error));

    // The first request on each stale connection is run again on a new one.
    for (const auto &c : clients)
        QCOMPARE(c->userList().error, 0);
    rita.addEvent(QStringLiteral("after the restart"), at(comingMonday(3), 9), at(comingMonday(3), 10));
    QCOMPARE(rita.sync().error, 0);
    QVERIFY(rita.byTitle(QStringLiteral("after the restart"))->globalid != 0);
    QVERIFY(m_server.log().contains("reconnected to the database"));
}

ORVIA_TEST_GUILESS_MAIN(TestServerLoopback)
#include "testserverloopback.moc"

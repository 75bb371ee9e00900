// SPDX-License-Identifier: GPL-2.0-or-later
// Clients that attack the real server: floods of wrong sign-ins, requests
// sent and abandoned, hostile and oversized requests. Every attack goes to
// 127.0.0.1 only, from loopback addresses of its own, bounded in count and time.

#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

#include <unistd.h>

#include "model/velaaccount.h"
#include "model/velaentry.h"
#include "testsupport/testmain.h"
#include "testsupport/velaserverprocess.h"
#include "velaauth.h"
#include "velatestclient.h"

namespace
{
const char Terminator = 26;

QString password(const QString &user)
{
    return user + QStringLiteral(" has a password");
}

/// A connection to the server from a loopback address of its own (127.0.0.0/8 is all loopback).
std::unique_ptr<QTcpSocket> connectFrom(const QString &address, quint16 port)
{
    auto socket = std::make_unique<QTcpSocket>();
    if (!socket->bind(QHostAddress(address), 0))
        return nullptr;
    socket->connectToHost(QHostAddress::LocalHost, port);
    if (!socket->waitForConnected(10000))
        return nullptr;
    return socket;
}

/// Waits for one whole reply on the socket; empty when none came within the time.
QByteArray readReply(QTcpSocket *socket, QByteArray *pending, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        *pending += socket->readAll();
        const int end = pending->indexOf(Terminator);
        if (end >= 0) {
            const QByteArray reply = pending->left(end);
            pending->remove(0, end + 1);
            return reply;
        }
        if (timer.elapsed() > timeoutMs || socket->state() != QAbstractSocket::ConnectedState)
            return QByteArray();
        socket->waitForReadyRead(int(qMax<qint64>(1, timeoutMs - timer.elapsed())));
    }
}

/// One request and its reply; *ms the time it took.
VelaTestReply exchange(QTcpSocket *socket, const QByteArray &request, qint64 *ms = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    socket->write(request);
    QByteArray pending;
    const QByteArray reply = readReply(socket, &pending);
    if (ms)
        *ms = timer.elapsed();
    return VelaTestClient::parse(reply);
}

QByteArray userList(const QString &user, const QString &digest)
{
    return VelaTestClient::request(QStringLiteral("userlist"), user, digest, QString());
}

QByteArray signIn(const QString &user)
{
    return userList(user, VelaAuth::digestOfPassword(password(user)));
}

QByteArray procFile(qint64 pid, const char *name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Kibibytes of a "Vm..." line of /proc/PID/status.
qint64 statusKb(qint64 pid, const char *field)
{
    for (const QByteArray &line : procFile(pid, "status").split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

/// Sets the peak of the resident memory back to what is resident now.
bool resetPeak(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    return file.open(QIODevice::WriteOnly) && file.write("5") == 1;
}

/// Processor time the process used so far, in milliseconds.
qint64 cpuMs(qint64 pid)
{
    const QByteArray stat = procFile(pid, "stat");
    // The fields after the command name, which is in parentheses and may hold blanks.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields.at(11).toLongLong() + fields.at(12).toLongLong()) * 1000 / sysconf(_SC_CLK_TCK);
}

qint64 percentile(std::vector<qint64> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.at(std::min(values.size() - 1, size_t(p * double(values.size()))));
}
}

class TestServerHostile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void signInFloodLeavesRememberedUsersAlone();
    void repeatedFailuresWaitThenAreRefused();
    void abandonedRequestsAreDropped();
    void hostileRequestsStayWithinTheMemoryBound();

private:
    bool startServer(VelaServerProcess *server, const QByteArray &configuration, const QStringList &extra = QStringList());
    qint64 pid(VelaServerProcess &server)
    {
        return server.process().processId();
    }

    QTemporaryDir m_dir;
    QString m_db;
    int m_configs = 0;
};

void TestServerHostile::initTestCase()
{
    QVERIFY(VelaAuth::initialise());
    m_db = QStringLiteral("sqlite:%1/hostile.db").arg(m_dir.path());
    for (const char *name : {"anna", "ben", "clara", "david"}) {
        const QString user = QString::fromLatin1(name);
        QVERIFY(VelaServerProcess::addUser(m_db, user, password(user)) != 0);
    }
}

bool TestServerHostile::startServer(VelaServerProcess *server, const QByteArray &configuration, const QStringList &extra)
{
    QFile conf(m_dir.filePath(QStringLiteral("orvia-server-%1.conf").arg(++m_configs)));
    if (!conf.open(QIODevice::WriteOnly) || conf.write(configuration) != configuration.size())
        return false;
    conf.close();
    return server->start(m_db, QStringList{QStringLiteral("--config"), conf.fileName()} + extra);
}

void TestServerHostile::signInFloodLeavesRememberedUsersAlone()
{
    // A hash that costs enough to tell waiting for one from not waiting at all;
    // dearer than the one the users were given, so that each is made again at its first sign-in.
    const QByteArray cost = "[security]\nhash-opslimit = 3\nhash-memlimit = 32M\nhash-concurrency = 1\n";
    VelaAuth::Params params;
    params.opsLimit = 3;
    params.memLimit = 32 * 1024 * 1024;
    VelaAuth auth(params);
    QElapsedTimer hashTimer;
    hashTimer.start();
    QVERIFY(!auth.hashDigest(VelaAuth::digestOfPassword(QStringLiteral("x"))).isEmpty());
    const qint64 hashMs = qMax<qint64>(hashTimer.elapsed(), 1);

    VelaServerProcess server;
    QVERIFY(startServer(&server, "[server]\nthreads = 4\n" + cost));
    auto anna = connectFrom(QStringLiteral("127.0.0.1"), server.port());
    QVERIFY(anna);
    QCOMPARE(exchange(anna.get(), signIn(QStringLiteral("anna"))).error, 0);

    // Eight connections, from eight addresses, each with 100 guesses in a row:
    // names nobody has, wrong digests.
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int c = 0; c < 8; ++c) {
        flood.push_back(connectFrom(QStringLiteral("127.0.0.%1").arg(c + 2), server.port()));
        QVERIFY(flood.back());
        QByteArray guesses;
        for (int i = 0; i < 100; ++i)
            guesses += userList(QStringLiteral("guess%1-%2").arg(c).arg(i), VelaAuth::digestOfPassword(QStringLiteral("%1").arg(i)));
        flood.back()->write(guesses);
        QVERIFY(flood.back()->waitForBytesWritten(10000));
    }
    // The guesses are being hashed.
    QTRY_VERIFY_WITH_TIMEOUT(server.log().count("authentication failed") >= 4, 20000);

    // Requests, one after the other, for as long as it takes the server to hash 24 more guesses.
    std::vector<qint64> latencies;
    int hashed = 0;
    QElapsedTimer during;
    during.start();
    while (hashed < 28 && during.elapsed() < 30000) {
        qint64 ms = 0;
        const VelaTestReply reply = exchange(anna.get(), signIn(QStringLiteral("anna")), &ms);
        QVERIFY2(reply.received && reply.error == 0, reply.raw.constData());
        latencies.push_back(ms);
        if (latencies.size() % 20 == 0)
            hashed = server.log().count("authentication failed");
    }
    const qint64 p90 = percentile(latencies, 0.9);
    qInfo("remembered user, %d requests during %d hashed guesses: median %lld ms, p90 %lld ms, max %lld ms; one hash %lld ms",
          int(latencies.size()),
          hashed,
          percentile(latencies, 0.5),
          p90,
          percentile(latencies, 1.0),
          hashMs);
    QVERIFY2(hashed >= 28, "the guesses were not hashed while the remembered user was served");
    // Waiting behind the guesses would take several hashes; not waiting takes a small part of one.
    QVERIFY2(p90 < qMax<qint64>(hashMs / 2, 10), qPrintable(QStringLiteral("p90 %1 ms against a hash of %2 ms").arg(p90).arg(hashMs)));
    QVERIFY2(percentile(latencies, 1.0) < qMax<qint64>(2 * hashMs, 250),
             qPrintable(QStringLiteral("%1 ms against a hash of %2 ms").arg(percentile(latencies, 1.0)).arg(hashMs)));
    for (const auto &socket : flood)
        socket->abort();
    QCOMPARE(server.stop(), 0);
}

void TestServerHostile::repeatedFailuresWaitThenAreRefused()
{
    VelaServerProcess server;
    QVERIFY(startServer(&server, "[security]\nhash-opslimit = 1\nhash-memlimit = 1M\n"));
    auto guesser = connectFrom(QStringLiteral("127.0.0.3"), server.port());
    QVERIFY(guesser);
    const QByteArray wrong = userList(QStringLiteral("ben"), VelaAuth::digestOfPassword(QStringLiteral("guess")));

    // Five failures cost nothing; each further one makes the next wait twice as long, from 100 ms.
    std::vector<qint64> times;
    for (int i = 0; i < 10; ++i) {
        qint64 ms = 0;
        QCOMPARE(exchange(guesser.get(), wrong, &ms).error, 1);
        times.push_back(ms);
    }
    QVERIFY2(times.at(4) < 100, qPrintable(QString::number(times.at(4))));
    QVERIFY2(times.at(9) >= 1600, qPrintable(QString::number(times.at(9))));

    // Another user, from another address, is not made to wait; nor is the
    // same name with the right password while it is only slowed down.
    auto clara = connectFrom(QStringLiteral("127.0.0.1"), server.port());
    QVERIFY(clara);
    qint64 claraMs = 0;
    QCOMPARE(exchange(clara.get(), signIn(QStringLiteral("clara")), &claraMs).error, 0);
    QVERIFY2(claraMs < 1000, qPrintable(QString::number(claraMs)));

    // After ten failures the name is refused for a while, at once and without a hash.
    for (int i = 0; i < 5; ++i) {
        qint64 ms = 0;
        QCOMPARE(exchange(guesser.get(), wrong, &ms).error, 1);
        QVERIFY2(ms < 1000, qPrintable(QString::number(ms)));
    }
    auto ben = connectFrom(QStringLiteral("127.0.0.1"), server.port());
    QVERIFY(ben);
    QCOMPARE(exchange(ben.get(), signIn(QStringLiteral("ben"))).error, 1);
    // A remembered user is never refused.
    QCOMPARE(exchange(clara.get(), signIn(QStringLiteral("clara"))).error, 0);

    const QByteArray log = server.log();
    QCOMPARE(log.count("authentication failed for user ben"), 10);
    QCOMPARE(log.count("failed sign-ins for user ben"), 1);
    QCOMPARE(server.stop(), 0);
}

void TestServerHostile::abandonedRequestsAreDropped()
{
    VelaServerProcess server;
    QVERIFY(startServer(&server, "[server]\nthreads = 2\nverbose = true\n"));
    // A calendar whose whole reply takes some work.
    VelaTestClient client(QStringLiteral("anna"), password(QStringLiteral("anna")));
    client.useServer(server.port());
    VelaTestCalendar calendar(&client);
    for (int i = 0; i < 300; ++i)
        calendar.addEvent(QStringLiteral("entry %1").arg(i), QDateTime(QDate(2031, 1, 6), QTime(9, 0)), QDateTime(QDate(2031, 1, 6), QTime(10, 0)));
    QCOMPARE(calendar.sync().error, 0);

    // Ten connections, each 2,000 whole-calendar synchronisations in a row, gone at once.
    const QByteArray sync = VelaTestClient::request(QStringLiteral("sync"),
                                                    QStringLiteral("anna"),
                                                    VelaAuth::digestOfPassword(password(QStringLiteral("anna"))),
                                                    QString(),
                                                    0u,
                                                    QStringLiteral("0"));
    const int connections = 10;
    const int requests = 2000;
    const int before = server.log().count("sync for anna");
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int c = 0; c < connections; ++c) {
        clients.push_back(connectFrom(QStringLiteral("127.0.0.%1").arg(c + 2), server.port()));
        QVERIFY(clients.back());
        clients.back()->write(sync.repeated(requests));
    }
    for (const auto &socket : clients) {
        QVERIFY(socket->waitForBytesWritten(10000) || socket->bytesToWrite() == 0);
        socket->disconnectFromHost();
        QVERIFY(socket->state() == QAbstractSocket::UnconnectedState || socket->waitForDisconnected(10000));
    }
    const qint64 cpuAtClose = cpuMs(pid(server));

    // Somebody else is answered at once.
    auto ben = connectFrom(QStringLiteral("127.0.0.1"), server.port());
    QVERIFY(ben);
    qint64 benMs = 0;
    QCOMPARE(exchange(ben.get(), signIn(QStringLiteral("ben")), &benMs).error, 0);

    // Every abandoned connection is closed, and nothing more is worked on.
    QTRY_COMPARE_WITH_TIMEOUT(server.log().count("closed after"), connections, 60000);
    const int served = server.log().count("sync for anna") - before;
    const qint64 cpuAfter = cpuMs(pid(server)) - cpuAtClose;
    qInfo("after %d x %d synchronisations sent and abandoned: %d answered, %lld ms of processor after the close; another user waited %lld ms",
          connections,
          requests,
          served,
          cpuAfter,
          benMs);
    QVERIFY2(served < connections * 20, qPrintable(QString::number(served)));
    QVERIFY2(benMs < 2000, qPrintable(QString::number(benMs)));
    QVERIFY2(!server.log().contains("device not open"), "replies were written to closed connections");
    QCOMPARE(server.stop(), 0);
}

void TestServerHostile::hostileRequestsStayWithinTheMemoryBound()
{
    VelaServerProcess server;
    QVERIFY(startServer(&server, "[limits]\nmax-request-size = 16M\n"));
    const qint64 limit = 16 * 1024 * 1024;
    const auto document = [](const QString &user, const QByteArray &body) -> QByteArray {
        return VelaTestClient::request(QStringLiteral("sync"), user, VelaAuth::digestOfPassword(password(user)), QString(), 0u, QStringLiteral("0"))
                   .chopped(1)
                   .replace("</calendar>", body + "</calendar>")
            + Terminator;
    };

    // Four at once, each of the greatest size, of the smallest elements there
    // are, from a user nobody has.
    QByteArray hostile = document(QStringLiteral("nobody"), QByteArray());
    hostile = document(QStringLiteral("nobody"), QByteArray("<a/>").repeated(int(limit - hostile.size()) / 4));
    QVERIFY(hostile.size() <= limit + 1);
    QVERIFY(resetPeak(pid(server)));
    const qint64 base = statusKb(pid(server), "VmHWM:");
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int c = 0; c < 4; ++c) {
        sockets.push_back(connectFrom(QStringLiteral("127.0.0.%1").arg(c + 2), server.port()));
        QVERIFY(sockets.back());
        sockets.back()->write(hostile);
    }
    for (const auto &socket : sockets) {
        QByteArray pending;
        QCOMPARE(VelaTestClient::parse(readReply(socket.get(), &pending, 60000)).error, 1);
    }
    const qint64 hostilePeak = statusKb(pid(server), "VmHWM:") - base;

    // A genuine synchronisation of about that size: entries with two attendees
    // each, some 1.5 million nodes, which a count of the whole request's nodes refused.
    QString entries;
    int count = 0;
    const QString description = QString(100, QLatin1Char('d'));
    while (entries.size() < limit - 4096 - 700) {
        VelaEntry e;
        e.localid = quint32(++count);
        e.type = 1;
        e.title = QStringLiteral("Meeting %1").arg(count);
        e.description = description;
        e.start = QDateTime(QDate(2031, 1, 6), QTime(9, 0));
        e.end = e.start.addSecs(3600);
        e.dirty = 1;
        for (const char *name : {"anna", "ben"}) {
            auto *a = new VelaAccount(QString::fromLatin1(name), QStringLiteral("%1@example.org").arg(QLatin1String(name)), 0);
            a->attendee = 1;
            e.accounts << a;
        }
        entries += VelaTestClient::entriesData({&e});
    }
    const QByteArray genuine = VelaTestClient::request(QStringLiteral("sync"),
                                                       QStringLiteral("david"),
                                                       VelaAuth::digestOfPassword(password(QStringLiteral("david"))),
                                                       entries,
                                                       0u,
                                                       QStringLiteral("0"));
    QVERIFY(genuine.size() <= limit);
    QVERIFY(resetPeak(pid(server)));
    const qint64 genuineBase = statusKb(pid(server), "VmHWM:");
    QByteArray pending;
    sockets.front()->write(genuine);
    const VelaTestReply stored = VelaTestClient::parse(readReply(sockets.front().get(), &pending, 120000));
    QVERIFY2(stored.wellFormed && stored.error == 0, stored.raw.left(300).constData());
    QVERIFY2(int(stored.entries.size()) == count, server.log().right(1500).constData());
    const qint64 genuinePeak = statusKb(pid(server), "VmHWM:") - genuineBase;

    qInfo("peak memory: four hostile requests of %lld bytes %lld KiB; a synchronisation of %d bytes (%d entries) %lld KiB",
          qint64(hostile.size()),
          hostilePeak,
          int(genuine.size()),
          count,
          genuinePeak);
    // Requests that do not sign in cost what they are while they arrive, and no more.
    // (Under AddressSanitizer freed memory waits in its quarantine: the peak says nothing there.)
#ifndef __SANITIZE_ADDRESS__
    QVERIFY2(hostilePeak < 4 * limit / 1024 * 5 / 4 + 16 * 1024, qPrintable(QString::number(hostilePeak)));
#endif

    // An entry past the limit of an element is refused with its name in the log.
    const QByteArray wide =
        document(QStringLiteral("david"), "<entry>" + QByteArray("<a>x</a>").repeated(40000) + "<start>2031-1-6 9:0</start><end>2031-1-6 10:0</end></entry>\n");
    sockets.front()->write(wide);
    QCOMPARE(VelaTestClient::parse(readReply(sockets.front().get(), &pending)).error, 4);
    QVERIFY2(server.log().contains("the <entry> element of line"), server.log().right(400).constData());
    QCOMPARE(server.stop(), 0);
}

ORVIA_TEST_GUILESS_MAIN(TestServerHostile)
#include "testserverhostile.moc"

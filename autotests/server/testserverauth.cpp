// SPDX-License-Identifier: GPL-2.0-or-later
// Credentials: the Argon2id hash of the wire digest, its verification and
// the cache of verified pairs.

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

#include "model/velaentry.h"
#include "net/uxsecurity.h"
#include "testsupport/testmain.h"
#include "testsupport/velaserverprocess.h"
#include "velaauth.h"
#include "velarequesthandler.h"
#include "velaserverconfig.h"
#include "velasigninthrottle.h"
#include "velasqlitestore.h"
#include "velatestclient.h"

namespace
{
/// A store in a folder of its own holding one account, anna, whose password is "secret".
struct AnnaStore {
    // Members are built in the order of their declaration, so dir must stay declared before store,
    // whose path comes from it. On destruction the order is reversed: the store goes first and its
    // folder after it.
    explicit AnnaStore(const VelaAuth &auth)
        : store(dir.filePath(QStringLiteral("anna.db")))
    {
        anna.name = QStringLiteral("anna");
        // The hash carries the cost parameters of the VelaAuth passed in, which
        // loginRehashesAfterCostChange() uses to get an account with an outdated hash.
        anna.passHash = auth.hashDigest(UxSecurity::md5(QStringLiteral("secret")));
        // A constructor cannot end the test function, so the outcome is kept in ok and each test
        // checks it before using the store.
        ok = store.open() && store.addAccount(&anna);
    }
    QTemporaryDir dir;
    VelaSqliteStore store;
    VelaStoredAccount anna;
    bool ok = false;
};
}

class TestServerAuth : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void digestIsTheClientsMd5_data();
    void digestIsTheClientsMd5();
    void hashIsSaltedArgon2id();
    void verify_data();
    void verify();
    void cacheNeverAcceptsAnotherPair();
    void parameterLimits_data();
    void parameterLimits();
    void loginRehashesAfterCostChange();
    void hashesWaitTheirTurn_data();
    void hashesWaitTheirTurn();
    void concurrencySetting_data();
    void concurrencySetting();
    void concurrentSignInsOnTheServer();
    void throttle_data();
    void throttle();
    void hashedSignInOfAClosedConnectionIsNotRun();

private:
    // One pass over 1 MiB keeps the many hashes in these tests quick. The other parameters keep
    // their defaults, so tests change single fields of this copy.
    VelaAuth::Params cheap() const
    {
        VelaAuth::Params p;
        p.opsLimit = 1;
        p.memLimit = 1024 * 1024;
        return p;
    }
};

void TestServerAuth::initTestCase()
{
    // A failure here makes Qt Test skip the other test functions.
    QVERIFY(VelaAuth::initialise());
}

void TestServerAuth::digestIsTheClientsMd5_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("digest");
    // RFC 1321's test suite, and a Latin-1 character hashed as its one byte.
    QTest::newRow("empty") << QString() << QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
    QTest::newRow("a") << QStringLiteral("a") << QStringLiteral("0cc175b9c0f1b6a831c399e269772661");
    QTest::newRow("abc") << QStringLiteral("abc") << QStringLiteral("900150983cd24fb0d6963f7d28e17f72");
    QTest::newRow("message digest") << QStringLiteral("message digest") << QStringLiteral("f96b697d7cb7938d525a2f31aaf161d0");
    // In UTF-8 this character would be two bytes, C3 A4, with a different digest, so the row fixes
    // the encoding used for passwords.
    QTest::newRow("latin-1") << QStringLiteral("\u00e4") << QStringLiteral("c15bcc5577f9fade4b4a3256190a59b0");
}

void TestServerAuth::digestIsTheClientsMd5()
{
    QFETCH(QString, password);
    QFETCH(QString, digest);
    // The first comparison ties the function to published values, the second to the client's own
    // function, so the two sides cannot drift apart.
    QCOMPARE(VelaAuth::digestOfPassword(password), digest);
    QCOMPARE(VelaAuth::digestOfPassword(password), UxSecurity::md5(password));
    QVERIFY(VelaAuth::isDigest(digest));
}

void TestServerAuth::hashIsSaltedArgon2id()
{
    VelaAuth auth(cheap());
    const QString digest = UxSecurity::md5(QStringLiteral("secret"));
    const QByteArray a = auth.hashDigest(digest);
    const QByteArray b = auth.hashDigest(digest);
    // Argon2 states memory in KiB: the 1048576 bytes of cheap() appear as m=1024, and its single
    // pass as t=1.
    QVERIFY(a.startsWith("$argon2id$v=19$m=1024,t=1,p=1$"));
    // The same digest hashed twice differs because each hash has its own random salt. The salt is
    // part of the string, which is why both still verify below.
    QVERIFY(a != b);
    QVERIFY(!a.contains(digest.toLatin1()));
    QVERIFY(!a.contains("secret"));
    QVERIFY(auth.verify(digest, a));
    QVERIFY(auth.verify(digest, b));
}

void TestServerAuth::verify_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("accepted");
    const QString digest = UxSecurity::md5(QStringLiteral("secret"));
    QTest::newRow("right") << digest << true << true;
    // Hex digits in upper case stand for the same digest and must be accepted.
    QTest::newRow("upper case") << digest.toUpper() << true << true;
    QTest::newRow("wrong") << UxSecurity::md5(QStringLiteral("Secret")) << true << false;
    // What is verified is the digest sent over the wire, so the plain password must fail even
    // though it is the right one.
    QTest::newRow("the password itself") << QStringLiteral("secret") << true << false;
    QTest::newRow("too short") << digest.left(31) << true << false;
    QTest::newRow("empty") << QString() << true << false;
    // With stored false, verify() passes an empty hash: the right digest must not match an account
    // that has none.
    QTest::newRow("no stored hash") << digest << false << false;
}

void TestServerAuth::verify()
{
    QFETCH(QString, given);
    QFETCH(bool, stored);
    QFETCH(bool, accepted);
    VelaAuth auth(cheap());
    const QByteArray hash = stored ? auth.hashDigest(UxSecurity::md5(QStringLiteral("secret"))) : QByteArray();
    QCOMPARE(auth.verify(given, hash), accepted);
    // Answered the same way from the cache.
    QCOMPARE(auth.verify(given, hash), accepted);
}

// Each refused pair shares one half with a pair that has already succeeded, so a cache keyed on
// the digest alone or on the stored hash alone would fail here.
void TestServerAuth::cacheNeverAcceptsAnotherPair()
{
    VelaAuth auth(cheap());
    const QString right = UxSecurity::md5(QStringLiteral("old"));
    const QString other = UxSecurity::md5(QStringLiteral("new"));
    const QByteArray oldHash = auth.hashDigest(right);
    const QByteArray newHash = auth.hashDigest(other);
    QVERIFY(auth.verify(right, oldHash));
    // The success just before may have been remembered, and this call has the same stored hash
    // with another digest. Swapping the two lines would leave the cache untested.
    QVERIFY(!auth.verify(other, oldHash));
    // After a password change the stored hash is another one: the remembered
    // success of the old digest does not carry over.
    QVERIFY(!auth.verify(right, newHash));
    QVERIFY(auth.verify(other, newHash));

    VelaAuth::Params none = cheap();
    none.cacheSeconds = 0;
    VelaAuth uncached(none);
    // This object never made oldHash, yet can verify it, since the salt and costs are read from
    // the string. With cacheSeconds at 0 the repeated call must succeed without a remembered
    // result.
    QVERIFY(uncached.verify(right, oldHash));
    QVERIFY(uncached.verify(right, oldHash));
    QVERIFY(!uncached.verify(other, oldHash));
}

void TestServerAuth::parameterLimits_data()
{
    QTest::addColumn<quint64>("ops");
    QTest::addColumn<quint64>("mem");
    QTest::addColumn<bool>("valid");
    QTest::newRow("defaults") << quint64(2) << quint64(16 * 1024 * 1024) << true;
    // Argon2 needs at least 8 KiB of memory per lane, so with one lane 8192 bytes is the lowest
    // value and the 1024 bytes further down are too few.
    QTest::newRow("cheapest") << quint64(1) << quint64(8192) << true;
    QTest::newRow("no passes") << quint64(0) << quint64(16 * 1024 * 1024) << false;
    QTest::newRow("too little memory") << quint64(2) << quint64(1024) << false;
}

void TestServerAuth::parameterLimits()
{
    QFETCH(quint64, ops);
    QFETCH(quint64, mem);
    QFETCH(bool, valid);
    VelaAuth::Params p;
    p.opsLimit = ops;
    p.memLimit = mem;
    QString error;
    QCOMPARE(VelaAuth::validParams(p, &error), valid);
    // The error text must be set exactly when the parameters are refused.
    QCOMPARE(error.isEmpty(), valid);
}

// A sign-in is the moment when the server holds a verified digest, so an outdated hash can be
// replaced then. The account is stored with t=1, the handler works with t=2, and one successful
// request must leave a t=2 hash in the store.
void TestServerAuth::loginRehashesAfterCostChange()
{
    VelaAuth before(cheap());
    AnnaStore fixture(before);
    QVERIFY(fixture.ok);
    VelaSqliteStore &store = fixture.store;
    const VelaStoredAccount &anna = fixture.anna;

    VelaAuth::Params dearer = cheap();
    dearer.opsLimit = 2;
    VelaAuth after(dearer);
    QVERIFY(after.needsRehash(anna.passHash));
    VelaRequestHandler handler(&store, &after, VelaRequestHandler::Options());
    // The request is built as it goes over the wire. The handler gets it without its last byte,
    // while the socket test further down sends it whole.
    const QByteArray request =
        VelaTestClient::request(QStringLiteral("userlist"), QStringLiteral("anna"), UxSecurity::md5(QStringLiteral("secret")), QString());
    QCOMPARE(VelaTestClient::parse(handler.handle(request.chopped(1))).error, 0);

    VelaStoredAccount now;
    bool found = false;
    // The account is read again from the store, as fixture.anna still holds the hash from its
    // creation.
    QVERIFY(store.account(anna.id, &now, &found));
    QVERIFY(now.passHash != anna.passHash);
    QVERIFY(now.passHash.contains("t=2"));
    QVERIFY(!after.needsRehash(now.passHash));
    // The second sign-in shows that the replaced hash still belongs to the same password.
    QCOMPARE(VelaTestClient::parse(handler.handle(request.chopped(1))).error, 0);
}

void TestServerAuth::hashesWaitTheirTurn_data()
{
    QTest::addColumn<int>("limit");
    QTest::newRow("one at a time") << 1;
    QTest::newRow("two at a time") << 2;
    QTest::newRow("three at a time") << 3;
}

// Takes all turns itself, starts one thread per check and waits until each of them is queued,
// which proves that none hashes without a turn. Then it lets go and compares the answers. With
// limit 2, two turns are held, eight threads wait, and the peak must end at 2.
void TestServerAuth::hashesWaitTheirTurn()
{
    QFETCH(int, limit);
    VelaAuth::Params p = cheap();
    p.concurrentHashes = limit;
    // Nothing is remembered, so that every verification hashes.
    p.cacheSeconds = 0;
    VelaAuth auth(p);

    // (digest given, stored hash, expected answer), each pair its own, so that
    // no thread can be answered by another's work.
    struct Check {
        QString digest;
        QByteArray stored;
        bool expected;
        // -1 means not answered yet, 0 refused and 1 accepted. It is atomic because a worker
        // thread writes it while the test reads it.
        std::atomic<int> answer{-1};
    };
    // The checks are held by pointer because an atomic member cannot be moved, and because the
    // threads keep the address of their check.
    std::vector<std::unique_ptr<Check>> checks;
    auto add = [&checks](const QString &digest, const QByteArray &stored, bool expected) {
        auto c = std::make_unique<Check>();
        c->digest = digest;
        c->stored = stored;
        c->expected = expected;
        checks.push_back(std::move(c));
    };
    for (int i = 0; i < 3; ++i) {
        const QString right = UxSecurity::md5(QStringLiteral("right%1").arg(i));
        const QByteArray hash = auth.hashDigest(right);
        QVERIFY(!hash.isEmpty());
        add(right, hash, true);
        add(UxSecurity::md5(QStringLiteral("wrong%1").arg(i)), hash, false);
    }
    // These two have nothing valid to compare with, but they are counted among the waiting ones
    // below: a missing or unreadable hash must queue for a turn like a real one. Together with the
    // three right and three wrong digests that makes eight checks.
    add(UxSecurity::md5(QStringLiteral("nobody")), QByteArray(), false);
    add(UxSecurity::md5(QStringLiteral("garbled")), QByteArrayLiteral("$argon2id$v=19$m=1024,t=1,p=1$broken"), false);
    const int n = int(checks.size());
    QCOMPARE(auth.hashesRunning(), 0);

    // Joined before the checks and the VelaAuth they use go away, also when a check fails early.
    struct Threads {
        std::vector<std::unique_ptr<QThread>> list;
        ~Threads()
        {
            // A thread still blocked after this ends the test with QThread's fatal error.
            for (const auto &t : list)
                t->wait(30000);
        }
    } threads;
    {
        // The test holds every turn: nobody may hash until it lets go.
        std::vector<std::unique_ptr<VelaAuth::HashTurn>> held;
        for (int i = 0; i < limit; ++i)
            held.push_back(std::make_unique<VelaAuth::HashTurn>(&auth));
        QCOMPARE(auth.hashesRunning(), limit);
        for (const auto &c : checks) {
            // The thread gets the plain pointer by value, since the loop variable is gone before
            // the thread ends.
            Check *check = c.get();
            threads.list.emplace_back(QThread::create([&auth, check]() {
                check->answer = auth.verify(check->digest, check->stored) ? 1 : 0;
            }));
            threads.list.back()->start();
        }
        // Threads start at their own pace, so the test polls until all of them are queued. Only
        // then does it mean something that no answer has been given.
        QTRY_COMPARE_WITH_TIMEOUT(auth.hashesWaiting(), n, 20000);
        for (const auto &c : checks)
            QCOMPARE(c->answer.load(), -1);
        QCOMPARE(auth.hashesRunning(), limit);
    }
    // The turns went back at the end of the block above, so the queue can now drain, at most limit
    // hashes at a time.
    for (const auto &t : threads.list)
        QVERIFY2(t->wait(30000), "a waiting verification was never answered");
    for (int i = 0; i < n; ++i) {
        QVERIFY2(checks[size_t(i)]->answer.load() == (checks[size_t(i)]->expected ? 1 : 0), qPrintable(QStringLiteral("check %1").arg(i)));
    }
    // The held turns already brought the peak up to limit, so equality here means the waiting
    // threads never went beyond it.
    QCOMPARE(auth.peakHashesRunning(), limit);
    QCOMPARE(auth.hashesRunning(), 0);
    QCOMPARE(auth.hashesWaiting(), 0);
    // Every turn was given back: a new hash does not wait.
    QVERIFY(auth.verify(checks[0]->digest, checks[0]->stored));
}

void TestServerAuth::concurrencySetting_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("expected");
    QTest::newRow("one") << QByteArray("1") << true << 1;
    QTest::newRow("four") << QByteArray("4") << true << 4;
    // This row and the next fix the upper bound: 64 is the last value accepted.
    QTest::newRow("most") << QByteArray("64") << true << 64;
    QTest::newRow("too many") << QByteArray("65") << false << 0;
    QTest::newRow("none") << QByteArray("0") << false << 0;
    QTest::newRow("negative") << QByteArray("-2") << false << 0;
}

void TestServerAuth::concurrencySetting()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, valid);
    QFETCH(int, expected);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("orvia-server.conf")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[security]\nhash-concurrency = " + value + "\n");
    // Closing writes out the buffered text, which must be in the file before loadFile() reads it.
    file.close();
    VelaServerConfig config;
    QString error;
    // A bad value may be refused while loading or while validating. validate() runs only after a
    // successful load, so it cannot overwrite a load error.
    QCOMPARE(config.loadFile(file.fileName(), &error) && config.validate(&error), valid);
    QCOMPARE(error.contains(QLatin1String("hash-concurrency")), !valid);
    if (valid)
        QCOMPARE(config.hash.concurrentHashes, expected);
    VelaAuth::Params p = cheap();
    // In the refused rows expected is 0, so here VelaAuth is asked about 0 whatever the text in
    // the file was.
    p.concurrentHashes = expected;
    QCOMPARE(VelaAuth::validParams(p, &error), valid);
}

// Eighteen connections sign in at once to a server with four threads but one hash at a time. Each
// must get the answer for its own name and password, however the requests are interleaved.
void TestServerAuth::concurrentSignInsOnTheServer()
{
    QTemporaryDir dir;
    const QString db = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("signin.db"));
    const int users = 6;
    // The accounts are written to the database before the server is started on it.
    for (int i = 1; i <= users; ++i)
        QVERIFY(VelaServerProcess::addUser(db, QStringLiteral("user%1").arg(i), QStringLiteral("pw%1").arg(i)) > 0);
    QFile conf(dir.filePath(QStringLiteral("orvia-server.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("[server]\nthreads = 4\n[security]\nhash-concurrency = 1\n");
    conf.close();
    VelaServerProcess server;
    QVERIFY(server.start(db, {QStringLiteral("--config"), conf.fileName()}));

    // Every user with the right password, with a wrong one, and names nobody has,
    // each on its own connection, all sent before any answer is read.
    struct SignIn {
        QString user;
        QString password;
        int expectedError;
        std::unique_ptr<QTcpSocket> socket;
        QByteArray reply;
    };
    std::vector<SignIn> signIns;
    for (int i = 1; i <= users; ++i) {
        signIns.push_back({QStringLiteral("user%1").arg(i), QStringLiteral("pw%1").arg(i), 0, nullptr, QByteArray()});
        signIns.push_back({QStringLiteral("user%1").arg(i), QStringLiteral("pw%1x").arg(i), 1, nullptr, QByteArray()});
        // An unknown name must give the same error code as a wrong password.
        signIns.push_back({QStringLiteral("stranger%1").arg(i), QStringLiteral("pw%1").arg(i), 1, nullptr, QByteArray()});
    }
    // The second round repeats the same sign-ins over the open connections, when earlier successes
    // may be remembered. The answers must not change.
    for (int round = 0; round < 2; ++round) {
        for (SignIn &s : signIns) {
            // Without this the end mark of the first round's reply would make allAnswered() true
            // before the new answer arrives.
            s.reply.clear();
            if (!s.socket) {
                s.socket = std::make_unique<QTcpSocket>();
                s.socket->connectToHost(QHostAddress::LocalHost, server.port());
                QVERIFY(s.socket->waitForConnected(10000));
            }
            s.socket->write(VelaTestClient::request(QStringLiteral("userlist"), s.user, VelaAuth::digestOfPassword(s.password), QString()));
        }
        // Called repeatedly while events are processed. Each call adds what has arrived, and a
        // reply is complete once it ends with the byte 0x1a. Sockets after the first incomplete
        // one are read in a later call.
        auto allAnswered = [&signIns]() {
            for (SignIn &s : signIns) {
                s.reply += s.socket->readAll();
                if (!s.reply.endsWith('\x1a'))
                    return false;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(allAnswered(), 60000);
        for (const SignIn &s : signIns) {
            const VelaTestReply reply = VelaTestClient::parse(s.reply.chopped(1));
            QVERIFY2(reply.wellFormed, s.reply.constData());
            QVERIFY2(reply.error == s.expectedError,
                     qPrintable(QStringLiteral("round %1, %2 with %3: error %4").arg(round).arg(s.user, s.password).arg(reply.error)));
            if (s.expectedError == 0)
                QCOMPARE(int(reply.accounts.size()), users);
        }
    }
    // Each round has one wrong password and one unknown name per user, 12 refusals for 6 users;
    // two rounds make 24, which is 4 * 6.
    QCOMPARE(server.log().count("authentication failed"), 4 * users);
    QCOMPARE(server.stop(), 0);
}

// The expected waits follow from the limits set in throttle(): a name waits from 2 failures and is
// refused from 8, an address waits from 6 and is refused from 12. The wait starts at 10 ms,
// doubles with each further failure and stops at 50 ms.
void TestServerAuth::throttle_data()
{
    // Failures as (address, user) in order, then the wait of a sign-in from the
    // given address as the given user: -1 refused.
    QTest::addColumn<QStringList>("failures");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("wait");
    const auto times = [](int n, const QString &address, const QString &user) {
        QStringList list;
        for (int i = 0; i < n; ++i)
            list << address + QLatin1Char(' ') + user;
        return list;
    };
    const QString a = QStringLiteral("192.0.2.1");
    const QString b = QStringLiteral("192.0.2.2");
    QTest::newRow("none") << QStringList() << a << QStringLiteral("anna") << 0;
    QTest::newRow("free failures") << times(1, a, QStringLiteral("anna")) << a << QStringLiteral("anna") << 0;
    QTest::newRow("first wait") << times(2, a, QStringLiteral("anna")) << a << QStringLiteral("anna") << 10;
    // The second failure gives 10, the third 20 and the fourth 40.
    QTest::newRow("doubled") << times(4, a, QStringLiteral("anna")) << a << QStringLiteral("anna") << 40;
    // Seven failures would double up to 320, so the maximum of 50 applies.
    QTest::newRow("at most") << times(7, a, QStringLiteral("anna")) << a << QStringLiteral("anna") << 50;
    QTest::newRow("refused") << times(8, a, QStringLiteral("anna")) << a << QStringLiteral("anna") << -1;
    QTest::newRow("the name from anywhere") << times(8, a, QStringLiteral("anna")) << b << QStringLiteral("anna") << -1;
    QTest::newRow("the name in another case") << times(8, a, QStringLiteral("anna")) << b << QStringLiteral("ANNA") << -1;
    // ben has no failures, but the address has eight: the sixth gives 10, the seventh 20 and the
    // eighth 40.
    QTest::newRow("another name, same address") << times(8, a, QStringLiteral("anna")) << a << QStringLiteral("ben") << 40;
    QTest::newRow("another name, another address") << times(8, a, QStringLiteral("anna")) << b << QStringLiteral("ben") << 0;
    QStringList names;
    for (int i = 0; i < 12; ++i)
        names << a + QStringLiteral(" user%1").arg(i);
    // No name has more than one failure here; the twelve together reach the limit of the address,
    // so even a new name is refused.
    QTest::newRow("many names from one address") << names << a << QStringLiteral("zoe") << -1;
    // Asked from the other address, so that the failures counted for the first one play no part in
    // the result.
    QTest::newRow("success forgets the name") << times(8, a, QStringLiteral("anna")) + QStringList{QStringLiteral("success anna")} << b
                                              << QStringLiteral("anna") << 0;
}

void TestServerAuth::throttle()
{
    QFETCH(QStringList, failures);
    QFETCH(QString, address);
    QFETCH(QString, user);
    QFETCH(int, wait);
    VelaSignInThrottle::Params p;
    p.perUser = {2, 8};
    p.perAddress = {6, 12};
    p.baseDelayMs = 10;
    p.maxDelayMs = 50;
    VelaSignInThrottle throttle(p);
    for (const QString &f : qAsConst(failures)) {
        // An entry is "address user", or "success user" for a sign-in that worked. The split is at
        // spaces, so names in the table must not contain any.
        const QStringList parts = f.split(QLatin1Char(' '));
        if (parts.first() == QLatin1String("success"))
            throttle.succeeded(parts.at(1));
        else
            throttle.failed(parts.at(0), parts.at(1));
    }
    QCOMPARE(throttle.delayFor(address, user), wait);
}

// Sends a sync that would store one entry and destroys the connection object while the sign-in is
// still being decided. The right password must then have no effect: no answer is given and nothing
// is written.
void TestServerAuth::hashedSignInOfAClosedConnectionIsNotRun()
{
    VelaAuth auth(cheap());
    AnnaStore fixture(auth);
    QVERIFY(fixture.ok);
    VelaSqliteStore &store = fixture.store;
    const VelaStoredAccount &anna = fixture.anna;
    auth.startHashing();
    VelaRequestHandler handler(&store, &auth, VelaRequestHandler::Options());

    VelaEntry entry(1, 1, QDateTime(QDate(2030, 5, 6), QTime(9, 0)), QDateTime(QDate(2030, 5, 6), QTime(10, 0)));
    entry.title = QStringLiteral("sent, then the connection closed");
    entry.localid = 1;
    entry.dirty = 1;
    const QByteArray request = VelaTestClient::request(QStringLiteral("sync"),
                                                       QStringLiteral("anna"),
                                                       UxSecurity::md5(QStringLiteral("secret")),
                                                       VelaTestClient::entriesData({&entry}),
                                                       std::nullopt,
                                                       QStringLiteral("0"));
    auto connection = std::make_unique<QObject>();
    bool answered = false;
    QByteArray now;
    // False means the answer is not there yet and would come through the callback, which is tied
    // to the connection object.
    QVERIFY(!handler.handle(request.chopped(1), QStringLiteral("192.0.2.7:4000"), &now, connection.get(), [&answered](const QByteArray &) {
        answered = true;
    }));
    // No events have been processed since the call, so the verdict cannot have reached this thread
    // before the connection goes away.
    connection.reset();
    // The hash is done and its verdict handed back; nothing else is to come.
    auth.stopHashing();
    // Delivers whatever the hashing queued for this thread. Without it the checks below would pass
    // simply because nothing had been delivered.
    QCoreApplication::processEvents();
    QVERIFY(!answered);
    // Starts at -1 so that a count which was never filled in cannot pass for the expected 0.
    int count = -1;
    QVERIFY(store.entryCount(anna.id, &count));
    QCOMPARE(count, 0);
}

ORVIA_TEST_GUILESS_MAIN(TestServerAuth)
#include "testserverauth.moc"

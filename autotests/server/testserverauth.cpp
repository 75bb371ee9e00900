// SPDX-License-Identifier: GPL-2.0-or-later
// Credentials: the Argon2id hash of the wire digest, its verification and
// the cache of verified pairs.

#include <QTemporaryDir>
#include <QTest>

#include "net/uxsecurity.h"
#include "velaauth.h"
#include "velarequesthandler.h"
#include "velasqlitestore.h"
#include "velatestclient.h"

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

private:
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
    QTest::newRow("latin-1") << QStringLiteral("\u00e4") << QStringLiteral("c15bcc5577f9fade4b4a3256190a59b0");
}

void TestServerAuth::digestIsTheClientsMd5()
{
    QFETCH(QString, password);
    QFETCH(QString, digest);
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
    QVERIFY(a.startsWith("$argon2id$v=19$m=1024,t=1,p=1$"));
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
    QTest::newRow("upper case") << digest.toUpper() << true << true;
    QTest::newRow("wrong") << UxSecurity::md5(QStringLiteral("Secret")) << true << false;
    QTest::newRow("the password itself") << QStringLiteral("secret") << true << false;
    QTest::newRow("too short") << digest.left(31) << true << false;
    QTest::newRow("empty") << QString() << true << false;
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

void TestServerAuth::cacheNeverAcceptsAnotherPair()
{
    VelaAuth auth(cheap());
    const QString right = UxSecurity::md5(QStringLiteral("old"));
    const QString other = UxSecurity::md5(QStringLiteral("new"));
    const QByteArray oldHash = auth.hashDigest(right);
    const QByteArray newHash = auth.hashDigest(other);
    QVERIFY(auth.verify(right, oldHash));
    QVERIFY(!auth.verify(other, oldHash));
    // After a password change the stored hash is another one: the remembered
    // success of the old digest does not carry over.
    QVERIFY(!auth.verify(right, newHash));
    QVERIFY(auth.verify(other, newHash));

    VelaAuth::Params none = cheap();
    none.cacheSeconds = 0;
    VelaAuth uncached(none);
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
    QCOMPARE(error.isEmpty(), valid);
}

void TestServerAuth::loginRehashesAfterCostChange()
{
    QTemporaryDir dir;
    VelaSqliteStore store(dir.filePath(QStringLiteral("rehash.db")));
    QVERIFY(store.open());
    VelaAuth before(cheap());
    VelaStoredAccount anna;
    anna.name = QStringLiteral("anna");
    anna.passHash = before.hashDigest(UxSecurity::md5(QStringLiteral("secret")));
    QVERIFY(store.addAccount(&anna));

    VelaAuth::Params dearer = cheap();
    dearer.opsLimit = 2;
    VelaAuth after(dearer);
    QVERIFY(after.needsRehash(anna.passHash));
    VelaRequestHandler handler(&store, &after, VelaRequestHandler::Options());
    const QByteArray request =
        VelaTestClient::request(QStringLiteral("userlist"), QStringLiteral("anna"), UxSecurity::md5(QStringLiteral("secret")), QString());
    QCOMPARE(VelaTestClient::parse(handler.handle(request.chopped(1))).error, 0);

    VelaStoredAccount now;
    bool found = false;
    QVERIFY(store.account(anna.id, &now, &found));
    QVERIFY(now.passHash != anna.passHash);
    QVERIFY(now.passHash.contains("t=2"));
    QVERIFY(!after.needsRehash(now.passHash));
    QCOMPARE(VelaTestClient::parse(handler.handle(request.chopped(1))).error, 0);
}

QTEST_GUILESS_MAIN(TestServerAuth)
#include "testserverauth.moc"

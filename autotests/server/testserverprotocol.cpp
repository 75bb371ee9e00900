// SPDX-License-Identifier: GPL-2.0-or-later
// Framing and request handling without sockets: the protocol over in-memory
// devices, the handler on a temporary SQLite database.

#include <QBuffer>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

#include "document/velafastreader.h"
#include "model/velaassert.h"
#include "net/uxsecurity.h"
#include "testsupport/testmain.h"
#include "velaauth.h"
#include "velaprotocol.h"
#include "velarequesthandler.h"
#include "velasqlitestore.h"
#include "velastore.h"
#include "velatestclient.h"

namespace
{
/// A sequential input the test feeds piece by piece.
class FeedDevice : public QIODevice
{
public:
    // Opened here so that a test can hand the device to VelaProtocol at once.
    FeedDevice()
    {
        open(QIODevice::ReadOnly);
    }
    // Appends without emitting readyRead, so a test has to call processInput() itself after
    // feeding. That leaves it in control of how many bytes each call sees.
    void feed(const QByteArray &bytes)
    {
        m_data += bytes;
    }
    bool isSequential() const override
    {
        return true;
    }
    // QIODevice may already have pulled bytes out of readData() into its own read buffer. They
    // have left m_data by then, so the base class count is added to keep them visible.
    qint64 bytesAvailable() const override
    {
        return m_data.size() + QIODevice::bytesAvailable();
    }

protected:
    // Hands over the oldest bytes first. With nothing fed it returns 0, which for a sequential
    // device means no data now, while -1 would report the end of the input.
    qint64 readData(char *data, qint64 max) override
    {
        const qint64 n = qMin<qint64>(max, m_data.size());
        // An empty buffer's data may be null, which memcpy must not be given even for nothing.
        if (n > 0)
            memcpy(data, m_data.constData(), size_t(n));
        // What has been handed over is dropped, since a sequential device cannot be read twice.
        m_data.remove(0, int(n));
        return n;
    }
    // QIODevice declares this pure virtual, so it must exist. Replies go to a separate output
    // device, and a write to this one fails.
    qint64 writeData(const char *, qint64) override
    {
        return -1;
    }

private:
    QByteArray m_data;
};

/// An output that claims to still hold bytes for the peer, as a slow socket does.
class SlowOutput : public QBuffer
{
public:
    // Returns the number the test has set and nothing else. The QBuffer underneath still stores
    // each write immediately, so replies can be read from data() even while the output claims to
    // be stuck.
    qint64 bytesToWrite() const override
    {
        return pending;
    }
    qint64 pending = 0;
};

// Ends each request and each reply on the wire. It is the byte written as \x1a in the blank frames
// below.
const char Terminator = 26;

// Splits the output into replies without their terminators. "A", terminator, "B", terminator
// splits into "A", "B" and an empty rest, which is removed to leave two. Empty output splits into
// one empty part and so gives an empty list.
QList<QByteArray> replies(const QByteArray &output)
{
    QList<QByteArray> list = output.split(Terminator);
    // A rest that is not empty would be a reply without its terminator, and removing it would hide
    // that from the test.
    VELA_ASSERT(list.last().isEmpty());
    list.removeLast();
    return list;
}
}

// Qt Test runs initTestCase() once, and init() and cleanup() around each test function and each of
// its data rows. The password hasher is therefore shared, while the database, the account and the
// handler are new for each row, so entry ids start afresh and no row sees what another stored.
class TestServerProtocol : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void requestInSmallPiecesIsAnsweredOnce();
    void pipelinedRequestsAreAnsweredInOrder();
    void blankFramesAreNotRequests();
    void requestAtTheLimitIsServed_data();
    void requestAtTheLimitIsServed();
    void oversizedRequestIsRefusedAndCloses();
    void pendingOutputHoldsFurtherRequests();
    void closedOutputEndsTheWork();

    void errorCodes_data();
    void errorCodes();
    void maintenanceFromConfiguration();
    void databaseFailureRollsBack();
    void replyIsIso885915WithReferences();
    void totalsyncPrecedesTheHeaderValues();
    void directRequestsAnswerAsTheDom_data();
    void directRequestsAnswerAsTheDom();

private:
    QByteArray userlistRequest() const;

    // Declared before the store because members are destroyed in reverse order: the database is
    // closed before its directory is removed.
    QTemporaryDir m_dir;
    std::unique_ptr<VelaStore> m_store;
    std::unique_ptr<VelaAuth> m_auth;
    // Works on raw pointers to the store and the hasher, so it is declared after both and is
    // destroyed before them.
    std::unique_ptr<VelaRequestHandler> m_handler;
    // The account as init() added it. Tests take its id from here and compare the stored hash with
    // passHash to see that a refused request changed nothing.
    VelaStoredAccount m_anna;
    QString m_path;
    // Numbers the database files, so each init() opens a file that did not exist before.
    int m_counter = 0;
};

void TestServerProtocol::initTestCase()
{
    // Must succeed before the hasher is constructed, and the hasher must exist before the first
    // init(), which uses it for the account.
    QVERIFY(VelaAuth::initialise());
    VelaAuth::Params params;
    params.memLimit = 1024 * 1024;
    params.opsLimit = 1;
    m_auth = std::make_unique<VelaAuth>(params);
}

void TestServerProtocol::init()
{
    m_path = QStringLiteral("%1/protocol-%2.db").arg(m_dir.path()).arg(++m_counter);
    m_store = std::make_unique<VelaSqliteStore>(m_path);
    QVERIFY2(m_store->open(), qPrintable(m_store->lastError()));
    // Clears what the previous test left, above all an id that belongs to another database.
    m_anna = VelaStoredAccount();
    m_anna.name = QStringLiteral("anna");
    // Clients send the MD5 digest of the password, not the password. The stored hash is therefore
    // made from that digest, and a request must carry the same digest to pass.
    m_anna.passHash = m_auth->hashDigest(UxSecurity::md5(QStringLiteral("anna's password")));
    QVERIFY(m_store->addAccount(&m_anna));
    m_handler = std::make_unique<VelaRequestHandler>(m_store.get(), m_auth.get(), VelaRequestHandler::Options());
}

// The handler goes first because it points into the store. The hasher stays for the next test.
void TestServerProtocol::cleanup()
{
    m_handler.reset();
    m_store.reset();
}

// The request comes back with its terminator, ready for VelaProtocol. Code that calls the handler
// directly has to cut off that last byte.
QByteArray TestServerProtocol::userlistRequest() const
{
    return VelaTestClient::request(QStringLiteral("userlist"), QStringLiteral("anna"), UxSecurity::md5(QStringLiteral("anna's password")), QString());
}

void TestServerProtocol::requestInSmallPiecesIsAnsweredOnce()
{
    FeedDevice in;
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    VelaProtocol protocol(&in, &out, m_handler.get(), VelaProtocol::Limits());
    const QByteArray request = userlistRequest();
    for (int i = 0; i < request.size(); ++i) {
        // Checked before each byte is fed, the last one included, so an answer that came even one
        // byte early would be caught.
        QVERIFY2(out.data().isEmpty(), "answered before the terminator arrived");
        in.feed(request.mid(i, 1));
        protocol.processInput();
        // For a request of n bytes this expects true after bytes 1 to n-1 and false after byte n,
        // the terminator. A single byte already counts as a partial request.
        QCOMPARE(protocol.hasPartialRequest(), i + 1 < request.size());
    }
    const QList<QByteArray> list = replies(out.data());
    QCOMPARE(list.size(), 1);
    const VelaTestReply reply = VelaTestClient::parse(list.first());
    QVERIFY(reply.wellFormed);
    QCOMPARE(reply.error, 0);
    QCOMPARE(int(reply.accounts.size()), 1);
    QCOMPARE(reply.accounts.front()->name, QStringLiteral("anna"));
    QCOMPARE(protocol.requestCount(), 1);
}

void TestServerProtocol::pipelinedRequestsAreAnsweredInOrder()
{
    FeedDevice in;
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    VelaProtocol protocol(&in, &out, m_handler.get(), VelaProtocol::Limits());
    const QString digest = UxSecurity::md5(QStringLiteral("anna's password"));
    // Three requests in one block, which a single processInput() has to answer in full. Their
    // answers differ (one account, rights, error 1), so a swapped order would show. The last has a
    // wrong digest although the same user was accepted just before: each request is checked on its
    // own credentials.
    in.feed(userlistRequest() + VelaTestClient::request(QStringLiteral("getuserrights"), QStringLiteral("anna"), digest, QString(), 0u)
            + VelaTestClient::request(QStringLiteral("userlist"), QStringLiteral("anna"), QStringLiteral("wrong"), QString()));
    protocol.processInput();
    const QList<QByteArray> list = replies(out.data());
    QCOMPARE(list.size(), 3);
    QCOMPARE(int(VelaTestClient::parse(list.at(0)).accounts.size()), 1);
    QVERIFY(VelaTestClient::parse(list.at(1)).hasRights);
    QCOMPARE(VelaTestClient::parse(list.at(2)).error, 1);
    QVERIFY(!protocol.hasPartialRequest());
}

void TestServerProtocol::blankFramesAreNotRequests()
{
    FeedDevice in;
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    VelaProtocol protocol(&in, &out, m_handler.get(), VelaProtocol::Limits());
    // Two frames of nothing but white space, "\n" and " \r\n", stand before the real request. They
    // get no reply, not even an error, and do not count as requests.
    in.feed(QByteArray("\n\x1a \r\n\x1a") + userlistRequest());
    protocol.processInput();
    QCOMPARE(replies(out.data()).size(), 1);
    QCOMPARE(protocol.requestCount(), 1);
}

// The two rows give documents of 4096 and 4097 bytes. The terminator is added afterwards and does
// not count towards the limit.
void TestServerProtocol::requestAtTheLimitIsServed_data()
{
    QTest::addColumn<int>("extra");
    QTest::addColumn<bool>("served");
    QTest::newRow("exactly the limit") << 0 << true;
    QTest::newRow("one byte more") << 1 << false;
}

void TestServerProtocol::requestAtTheLimitIsServed()
{
    QFETCH(int, extra);
    QFETCH(bool, served);
    const int limit = 4096;
    QByteArray request = userlistRequest();
    // Without the terminator, size() is the length of the document alone, which is what the limit
    // applies to.
    request.chop(1);
    // Padding inside the document keeps it well-formed.
    request.replace("</calendar>", QByteArray(limit + extra - request.size(), ' ') + "</calendar>");
    // The padding was computed from the size before the insertion: a request of 400 bytes gets
    // 3696 + extra blanks. This guards the arithmetic, as the rows mean nothing if the length is
    // off.
    QCOMPARE(request.size(), limit + extra);

    FeedDevice in;
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    VelaProtocol::Limits limits;
    limits.maxRequestSize = limit;
    VelaRequestHandler::Options options;
    // The handler has a size limit of its own. It gets the same value, so the protocol and the
    // handler agree on where the border lies.
    options.maxRequestSize = limit;
    VelaRequestHandler handler(m_store.get(), m_auth.get(), options);
    VelaProtocol protocol(&in, &out, &handler, limits);
    QSignalSpy closing(&protocol, &VelaProtocol::closeRequested);
    in.feed(request + Terminator);
    protocol.processInput();
    const QList<QByteArray> list = replies(out.data());
    QCOMPARE(list.size(), 1);
    const VelaTestReply reply = VelaTestClient::parse(list.first());
    QCOMPARE(reply.error, served ? 0 : 4);
    // One byte too many costs the connection as well as the request, whereas a document of exactly
    // the limit leaves it open.
    QCOMPARE(closing.count(), served ? 0 : 1);
}

void TestServerProtocol::oversizedRequestIsRefusedAndCloses()
{
    FeedDevice in;
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    VelaProtocol::Limits limits;
    limits.maxRequestSize = 1024;
    VelaProtocol protocol(&in, &out, m_handler.get(), limits);
    QSignalSpy closing(&protocol, &VelaProtocol::closeRequested);
    // Arrives in pieces and never ends: refused as soon as it passes the limit.
    for (int i = 0; i < 10; ++i) {
        // The pieces add up to 300, 600, 900 and then 1200 bytes, so the fourth passes the limit
        // of 1024. The other six arrive after the refusal and must not cause a second reply or a
        // second signal.
        in.feed(QByteArray(300, 'x'));
        protocol.processInput();
    }
    QCOMPARE(closing.count(), 1);
    QVERIFY(protocol.isClosing());
    QList<QByteArray> list = replies(out.data());
    QCOMPARE(list.size(), 1);
    QCOMPARE(VelaTestClient::parse(list.first()).error, 4);
    // Nothing more is answered on this connection.
    in.feed(userlistRequest());
    protocol.processInput();
    QCOMPARE(replies(out.data()).size(), 1);
    // Input that arrives while closing is still read and thrown away. Left in the device, it would
    // pile up for as long as the peer kept sending.
    QCOMPARE(in.bytesAvailable(), 0);
}

// Checks the brake on a peer that sends requests but does not collect its replies: above
// maxPendingOutput the protocol stops answering and leaves the requests waiting.
void TestServerProtocol::pendingOutputHoldsFurtherRequests()
{
    FeedDevice in;
    SlowOutput out;
    out.open(QIODevice::WriteOnly);
    VelaProtocol::Limits limits;
    limits.maxPendingOutput = 100;
    VelaProtocol protocol(&in, &out, m_handler.get(), limits);
    in.feed(userlistRequest() + userlistRequest());
    protocol.processInput();
    QCOMPARE(replies(out.data()).size(), 2);

    // 1000 bytes are pending against a limit of 100, so the next two requests must wait although
    // both are complete.
    out.pending = 1000;
    in.feed(userlistRequest() + userlistRequest());
    protocol.processInput();
    QCOMPARE(replies(out.data()).size(), 2);
    // Requests held back in this way count as partial too, so a false result here means that
    // nothing is waiting.
    QVERIFY(protocol.hasPartialRequest());
    out.pending = 0;
    // No new input is fed. The held requests are taken up only because processInput() is called
    // again, so whoever drives the protocol must call it once the output has drained.
    protocol.processInput();
    QCOMPARE(replies(out.data()).size(), 4);
}

void TestServerProtocol::closedOutputEndsTheWork()
{
    FeedDevice in;
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    VelaProtocol protocol(&in, &out, m_handler.get(), VelaProtocol::Limits());
    in.feed(userlistRequest());
    protocol.processInput();
    QCOMPARE(replies(out.data()).size(), 1);
    // The peer is gone (a socket closes itself when a write fails): what it sent is not worked on.
    in.feed(userlistRequest().repeated(50));
    // Closed after the feed, so that 50 complete requests are waiting when the output goes away.
    out.close();
    protocol.processInput();
    QCOMPARE(protocol.requestCount(), 1);
    // The abandoned requests are not reported as waiting either, so nothing keeps expecting them
    // to be finished.
    QVERIFY(!protocol.hasPartialRequest());
}

// The rows go straight to the handler, without framing. Code 1 stands for refused credentials, 5
// for a version or request type that is not supported, and 4 for a document or value that cannot
// be used.
void TestServerProtocol::errorCodes_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("code");
    const QString user = QStringLiteral("anna");
    const QString digest = UxSecurity::md5(QStringLiteral("anna's password"));
    const QString list = QStringLiteral("userlist");
    // Builds a request without a body and cuts off the terminator, because the handler expects the
    // bare document.
    auto with = [&](const QString &type, const QString &u, const QString &d) {
        return VelaTestClient::request(type, u, d, QString()).chopped(1);
    };
    QTest::newRow("good") << with(list, user, digest) << 0;
    // Hex digits may come in either case, and so may the user name in the next row.
    QTest::newRow("upper-case digest") << with(list, user, digest.toUpper()) << 0;
    QTest::newRow("user name in other case") << with(list, QStringLiteral("ANNA"), digest) << 0;
    QTest::newRow("wrong password") << with(list, user, UxSecurity::md5(QStringLiteral("guess"))) << 1;
    QTest::newRow("unknown user") << with(list, QStringLiteral("nobody"), digest) << 1;
    QTest::newRow("empty digest") << with(list, user, QString()) << 1;
    QTest::newRow("digest not hex") << with(list, user, QString(32, QLatin1Char('z'))) << 1;
    QTest::newRow("version 2.0") << with(list, user, digest).replace("<version>1.0</version>", "<version>2.0</version>") << 5;
    QTest::newRow("no version") << with(list, user, digest).replace(" <version>1.0</version>\n", "") << 5;
    // Both the version and the digest are wrong here. Code 5 rather than 1 shows that the version
    // is checked before the credentials.
    QTest::newRow("bad version beats bad password") << with(list, user, QStringLiteral("x")).replace("<version>1.0", "<version>0.9") << 5;
    QTest::newRow("unknown type") << with(QStringLiteral("dropall"), user, digest) << 5;
    QTest::newRow("unused type 3") << with(QStringLiteral("3"), user, digest) << 5;
    QTest::newRow("not XML") << QByteArray("hello") << 4;
    QTest::newRow("unclosed element") << with(list, user, digest).replace("</calendar>", "") << 4;
    QTest::newRow("no action") << QByteArray("<?xml version = '1.0' encoding = 'ISO-8859-15' ?>\n<calendar>\n</calendar>\n") << 4;
    QTest::newRow("document type") << QByteArray(
        "<?xml version='1.0'?><!DOCTYPE calendar [<!ENTITY a 'aaaa'>]><calendar><action type=\"userlist\"/></calendar>")
                                   << 4;
    // Expected to give 4 and not 1: the document fails to parse before there is a user name to
    // look up.
    QTest::newRow("undeclared entity") << with(list, QStringLiteral("&a;"), digest) << 4;
    QByteArray deep = with(list, user, digest);
    // All 40 elements are closed properly, so the depth is the one thing that can be refused.
    deep.replace("</calendar>", QByteArray("<a>").repeated(40) + QByteArray("</a>").repeated(40) + "</calendar>");
    QTest::newRow("nested too deep") << deep << 4;
    QTest::newRow("unreadable userid")
        << VelaTestClient::request(QStringLiteral("sync"), user, digest, QString(), 0u, QStringLiteral("0")).chopped(1).replace("<userid>0", "<userid>x") << 4;
    QTest::newRow("userbusy without a week") << VelaTestClient::request(QStringLiteral("userbusy"), user, digest, QStringLiteral("<id>1</id>")).chopped(1) << 4;
    // The range is present and readable but spans 516 days, and the handler refuses it rather than
    // answering for so long a period.
    QTest::newRow("userbusy with a year")
        << VelaTestClient::request(QStringLiteral("userbusy"), user, digest, QStringLiteral("<id>1</id><start>2030-1-1</start><end>2031-6-1</end>")).chopped(1)
        << 4;
    // A new password without its digest must not be half applied. errorCodes() checks that the
    // stored hash is still the old one.
    QTest::newRow("changepass without digest")
        << VelaTestClient::request(QStringLiteral("changepass"), user, digest, QStringLiteral("<newpass>abc</newpass>")).chopped(1) << 4;
    QTest::newRow("right level 5")
        << VelaTestClient::request(QStringLiteral("setuserrights"), user, digest, QStringLiteral("<right id=\"0\" right=\"5\"/>")).chopped(1) << 4;
    // Level 0 is refused for id 0, the default right. errorCodes() then expects the default still
    // to be 1.
    QTest::newRow("default level 0")
        << VelaTestClient::request(QStringLiteral("setuserrights"), user, digest, QStringLiteral("<right id=\"0\" right=\"0\"/>")).chopped(1) << 4;
}

void TestServerProtocol::errorCodes()
{
    QFETCH(QByteArray, request);
    QFETCH(int, code);
    const VelaTestReply reply = VelaTestClient::parse(m_handler->handle(request));
    // Even input that is not XML gets a well-formed reply, so a client can always read the error
    // code.
    QVERIFY(reply.wellFormed);
    QCOMPARE(reply.error, code);
    // A refused rights change leaves the rights as they were.
    QMap<quint32, int> grants;
    QVERIFY(m_store->grants(m_anna.id, &grants));
    QVERIFY(grants.isEmpty());
    // Read back from the database, because m_anna is only the test's copy and would not show a
    // change.
    VelaStoredAccount anna;
    bool found = false;
    QVERIFY(m_store->account(m_anna.id, &anna, &found));
    QCOMPARE(anna.defaultRight, 1);
    QCOMPARE(anna.passHash, m_anna.passHash);
}

void TestServerProtocol::maintenanceFromConfiguration()
{
    // Maintenance has two sources, this option and a flag in the database. The option is tried on
    // a handler of its own, so m_handler stays in normal service for the second half.
    VelaRequestHandler::Options options;
    options.maintenance = true;
    VelaRequestHandler handler(m_store.get(), m_auth.get(), options);
    QCOMPARE(VelaTestClient::parse(handler.handle(userlistRequest().chopped(1))).error, 3);

    // The flag in the database reaches a running handler at its next request.
    QCOMPARE(VelaTestClient::parse(m_handler->handle(userlistRequest().chopped(1))).error, 0);
    // A second connection to the same file, as an administration tool would have. m_handler is not
    // told of the change, so it passes only if it looks the flag up for each request instead of
    // remembering it.
    VelaSqliteStore admin(m_path);
    QVERIFY(admin.open());
    QVERIFY(admin.setMaintenance(true));
    QCOMPARE(VelaTestClient::parse(m_handler->handle(userlistRequest().chopped(1))).error, 3);
    QVERIFY(admin.setMaintenance(false));
    QCOMPARE(VelaTestClient::parse(m_handler->handle(userlistRequest().chopped(1))).error, 0);
}

void TestServerProtocol::databaseFailureRollsBack()
{
    VelaTestClient client(QStringLiteral("anna"), QStringLiteral("anna's password"));
    // Sends the client's requests to the handler by a direct call instead of a connection. They
    // carry the terminator, which the framing would have removed, so it is cut off here.
    client.useFunction([this](const QByteArray &bytes) {
        return m_handler->handle(bytes.chopped(1));
    });
    VelaTestCalendar calendar(&client);
    calendar.addEvent(QStringLiteral("first"), QDateTime(QDate(2031, 1, 6), QTime(9, 0)), QDateTime(QDate(2031, 1, 6), QTime(10, 0)));
    // Stores entry 1 while the schema is still whole. It is the entry that must survive the
    // failure later.
    QCOMPARE(calendar.sync().error, 0);

    // Another connection breaks the schema under the running handler.
    {
        // The block ends the life of db and q before removeDatabase(). Qt requires that no object
        // still uses a connection when it is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("breaker"));
        db.setDatabaseName(m_path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("DROP TABLE calendar_entries")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("breaker"));

    calendar.addEvent(QStringLiteral("second"), QDateTime(QDate(2031, 1, 7), QTime(9, 0)), QDateTime(QDate(2031, 1, 7), QTime(10, 0)));
    const VelaTestReply reply = calendar.sync();
    QCOMPARE(reply.error, 4);
    // The entry stored before the failing statement was rolled back with it.
    VelaEntryPtr e;
    // Loading an id that does not exist succeeds and leaves a null pointer, so the call and the
    // result are checked separately. 2 is the id the second event would have received.
    QVERIFY(m_store->loadEntry(2, &e));
    QVERIFY(!e);
    QVERIFY(m_store->loadEntry(1, &e));
    QVERIFY(e);
    // Requests that do not need the broken table still work.
    QCOMPARE(client.userList().error, 0);
}

void TestServerProtocol::replyIsIso885915WithReferences()
{
    VelaTestClient client(QStringLiteral("anna"), QStringLiteral("anna's password"));
    client.useFunction([this](const QByteArray &bytes) {
        return m_handler->handle(bytes.chopped(1));
    });
    VelaTestCalendar calendar(&client);
    // The title has a case for each way of writing a character: the euro sign has a byte in
    // ISO-8859-15, the markup characters need named references, and the Cyrillic letter has no
    // byte in that encoding.
    calendar.addEvent(QStringLiteral("\u20ac & <\u0436>"), QDateTime(QDate(2031, 1, 6), QTime(9, 5)), QDateTime(QDate(2031, 1, 6), QTime(10, 0)));
    const VelaTestReply reply = calendar.sync();
    QCOMPARE(reply.error, 0);
    QVERIFY(reply.raw.startsWith("<?xml version = '1.0' encoding = 'ISO-8859-15' ?>\n<calendar>\n<action type=\"sync\">\n"));
    // The euro sign is the single byte 0xA4, and U+0436 becomes &#1078; because hexadecimal 436 is
    // 1078 in decimal.
    QVERIFY2(reply.raw.contains(" <title>\xa4 &amp; &lt;&#1078;&gt;</title>\n"), reply.raw.constData());
    // Dates and times are written without leading zeros, so 09:05 on 6 January appears as 2031-1-6
    // 9:5.
    QVERIFY(reply.raw.contains(" <start>2031-1-6 9:5</start>\n"));
    QVERIFY(reply.raw.endsWith("</calendar>\n"));
    QCOMPARE(calendar.byTitle(QStringLiteral("\u20ac & <\u0436>"))->dirty, 0);
}

// The order is checked on the raw bytes, since a parsed reply no longer shows which element came
// first.
void TestServerProtocol::totalsyncPrecedesTheHeaderValues()
{
    VelaTestClient client(QStringLiteral("anna"), QStringLiteral("anna's password"));
    client.useFunction([this](const QByteArray &bytes) {
        return m_handler->handle(bytes.chopped(1));
    });
    const VelaTestReply reply = client.send(QStringLiteral("sync"), QString(), 0u, QStringLiteral("0"));
    QVERIFY(reply.totalsync);
    const int total = reply.raw.indexOf("<totalsync");
    QVERIFY(total > 0);
    // indexOf() gives -1 for a tag that is absent, which is not greater than total, so a missing
    // value fails here as well as a misplaced one.
    for (const char *tag : {"<userid>", "<origuserid>", "<origright>", "<synctime>"})
        QVERIFY2(reply.raw.indexOf(tag) > total, tag);
    QCOMPARE(reply.userid, m_anna.id);
    QCOMPARE(reply.origright, 4);
    QVERIFY(reply.hasSynctime);
}

// "direct" tells whether VelaFastReader must take the request, "code" what both handlers must
// answer. False with 0 is a valid document left to the DOM. True with another code is one that was
// read directly and then refused for its values.
void TestServerProtocol::directRequestsAnswerAsTheDom_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("direct");
    QTest::addColumn<int>("code");
    const QByteArray digest = UxSecurity::md5(QStringLiteral("anna's password")).toLatin1();
    const QByteArray action = " <version>1.0</version>\n <user>anna</user>\n <pass>" + digest + "</pass>\n <synctime>0</synctime>\n";
    // The values go inside the action element, which is closed here. The body follows as its
    // sibling, so an action tag passed in must be left open.
    const auto document = [](const QByteArray &actionTag, const QByteArray &values, const QByteArray &body) -> QByteArray {
        return "<?xml version = '1.0' encoding = 'ISO-8859-15' ?>\n<calendar>\n" + actionTag + "\n" + values + "</action>\n" + body + "</calendar>\n";
    };
    const QByteArray sync = "<action type=\"sync\">";
    const auto entry = [](const QByteArray &title, const QByteArray &more = QByteArray()) -> QByteArray {
        return "<entry>\n <localid>7</localid>\n <title>" + title + "</title>\n <start>2031-1-6 9:5</start>\n <end>2031-1-6 10:0</end>\n" + more + "</entry>\n";
    };
    const auto row = [&](const char *name, const QByteArray &body, bool direct, int code = 0) {
        QTest::newRow(name) << document(sync, action, body) << direct << code;
    };
    row("no entries", QByteArray(), true);
    row("one entry", entry("Plan"), true);
    // The euro sign appears twice, as a reference and as byte 0xA4. 0xBD differs between Latin-9
    // and Latin-1, 0xE9 does not, and &#128512; lies above U+FFFF and needs two QChars. All must
    // come out as the DOM has them.
    row("references, Latin-9 and Latin-1 bytes",
        entry("a &amp; &lt;b&gt; &#x20AC;&#128512; \xa4\xbd \xe9", " <description>&quot;x&apos; &#10;\ty</description>\n"),
        true);
    row("attendees",
        entry("Meet",
              " <account>\n  <id>0</id>\n  <name>G\xe4st</name>\n  <email>g@example.org</email>\n  <attendee>1</attendee>\n </account>\n"
              " <account>\n  <name></name>\n  <email></email>\n </account>\n"),
        true);
    row("blank and empty leaves", entry(" ", " <description></description>\n <priority> 3 </priority>\n"), true);
    row("recurrence", entry("Weekly", " <recurringtype>2</recurringtype>\n <occurdays>1,3</occurdays>\n <occurenddate>2031-3-1</occurenddate>\n"), true);
    // 30 February does not exist. That entry alone is left out, the request succeeds, and the
    // entry after it is stored.
    row("entry without a valid start is dropped",
        "<entry>\n <title>x</title>\n <start>2031-2-30 9:0</start>\n <end>2031-1-6 10:0</end>\n</entry>\n" + entry("kept"),
        true);
    row("several entries", entry("one") + entry("two") + entry("three"), true);
    row("unknown element in an entry", entry("u", " <colour>red</colour>\n"), true);
    // From here on come documents the direct reader has to decline. It may give up on valid XML,
    // since the DOM then answers, but it must not accept something and read it differently.
    row("CDATA", entry("<![CDATA[x < y & z]]>"), false);
    row("comment in an entry", entry("c", " <!-- note -->\n"), false);
    row("processing instruction", entry("p", " <?note x?>\n"), false);
    // XML turns "\r\n" into "\n" while parsing, so text copied byte for byte would differ from
    // what the DOM stores.
    row("carriage returns", entry("line\r\nnext"), false);
    row("attribute on an entry", "<entry id=\"1\">\n <start>2031-1-6 9:5</start>\n <end>2031-1-6 10:0</end>\n</entry>\n", false);
    row("element in a leaf", entry("a<b>c</b>d"), false);
    row("unknown child of the root", "<note>x</note>\n" + entry("n"), false);
    row("raw greater-than", entry("a > b"), false);
    // For malformed input the direct reader only declines. The error code comes from the DOM path,
    // so there is one place that decides it.
    row("undeclared entity", entry("&nbsp;"), false, 4);
    row("reference to no character", entry("&#0;"), false, 4);
    row("reference without end", entry("&amp"), false, 4);
    row("unclosed element", entry("x").replace("</entry>", ""), false, 4);
    row("mismatched end tag", entry("x").replace("</title>", "</titel>"), false, 4);
    row("control character", entry("a\x01b"), false, 4);
    QTest::newRow("text after the root") << document(sync, action, entry("x")) + "x" << false << 4;
    QTest::newRow("two actions") << document(sync, action, sync + "\n" + action + "</action>\n" + entry("x")) << false << 0;
    // The credential comes first: nothing else is read before it is checked.
    QTest::newRow("entry before the action") << QByteArray(document(sync, action, QByteArray())).replace("<calendar>\n", "<calendar>\n" + entry("early"))
                                             << false << 4;
    QTest::newRow("type in single quotes") << document("<action type='sync'>", action, entry("q")) << false << 0;
    QTest::newRow("other declaration") << QByteArray(document(sync, action, entry("d")))
                                              .replace("<?xml version = '1.0' encoding = 'ISO-8859-15' ?>", "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>")
                                       << false << 0;
    QTest::newRow("version with blanks") << document(sync, QByteArray(action).replace("<version>1.0", "<version> 1.0 "), entry("v")) << true << 0;
    // The document itself is sound, so it is read directly. Judging the version, like the
    // credentials in the rows below, comes after reading.
    QTest::newRow("version 2.0") << document(sync, QByteArray(action).replace("<version>1.0", "<version>2.0"), entry("v")) << true << 5;
    QTest::newRow("no version") << document(sync, QByteArray(action).replace(" <version>1.0</version>\n", ""), entry("v")) << true << 5;
    QTest::newRow("wrong password") << document(sync, QByteArray(action).replace(digest, QByteArray(32, 'a')), entry("w")) << true << 1;
    QTest::newRow("empty user") << document(sync, QByteArray(action).replace("<user>anna", "<user>"), entry("w")) << true << 1;
    // &#97; is the letter a, so references must be resolved in the credentials as well before the
    // account is looked up.
    QTest::newRow("user in references") << document(sync, QByteArray(action).replace("<user>anna", "<user>&#97;nna"), entry("r")) << true << 0;
    QTest::newRow("unreadable userid") << document(sync, action + " <userid>x</userid>\n", entry("i")) << true << 4;
    QTest::newRow("nested action value") << document(sync, action + " <userid><a>1</a></userid>\n", entry("i")) << false << 0;
    // Direct reading is meant for sync requests. The test also asks for type "sync", so this row
    // expects false whatever the reader itself returns.
    QTest::newRow("userlist") << document("<action type=\"userlist\">", action, QByteArray()) << false << 0;
    // Entries are read one at a time: a request is bounded by its size, each
    // entry by the node limit of an element (65,536), past which the element
    // reader refuses it and the direct reader must not take it either.
    const QByteArray times = "<start>2031-1-6 9:5</start><end>2031-1-6 10:0</end></entry>";
    // Each <a>x</a> counts as two nodes, the element and its text, so one entry has a little over
    // 10,200. Ten of them pass 65,536 in total but not singly, and are served.
    const QByteArray wide = "<entry>" + QByteArray("<a>x</a>").repeated(5100) + times;
    QTest::newRow("many nodes in all") << document(sync, action, wide.repeated(10)) << true << 0;
    QTest::newRow("many nodes within the limit") << document(sync, action, wide.repeated(4)) << true << 0;
    // 33,000 elements with their texts make 66,000 nodes in a single entry, just over the limit.
    // The document has well under 1,200,000 bytes, so its size is not what is refused.
    QTest::newRow("entry with more nodes than allowed") << document(sync, action, "<entry>" + QByteArray("<a>x</a>").repeated(33000) + times) << false << 4;
}

void TestServerProtocol::directRequestsAnswerAsTheDom()
{
    QFETCH(QByteArray, request);
    QFETCH(bool, direct);
    QFETCH(int, code);
    VelaFastReader::Request read;
    VelaXmlLimits limits;
    limits.maxBytes = 1200000;
    limits.maxDepth = 8;
    // As the handler reads: no count of the whole request's nodes.
    limits.maxNodes = std::numeric_limits<qint64>::max();
    QCOMPARE(VelaFastReader::readRequest(request, &read, limits) && read.type == QLatin1String("sync"), direct);

    // The same database twice: one handler reads requests directly, the other through the DOM.
    const QString copy = m_path + QStringLiteral(".copy");
    // Copied before either handler has run, so both start from the same account and the same next
    // ids. Otherwise their replies could differ for reasons unrelated to reading.
    QVERIFY2(m_store->backupTo(copy), qPrintable(m_store->lastError()));
    VelaSqliteStore other(copy);
    QVERIFY(other.open());
    VelaRequestHandler::Options options;
    options.maxRequestSize = limits.maxBytes;
    VelaRequestHandler fast(m_store.get(), m_auth.get(), options);
    options.directRequests = false;
    VelaRequestHandler dom(&other, m_auth.get(), options);

    const QByteArray expected = dom.handle(request);
    // Compared byte for byte, so a difference in order, escaping or ids counts as a failure, and
    // so does one in the error reply.
    QCOMPARE(fast.handle(request), expected);
    QCOMPARE(VelaTestClient::parse(expected).error, code);
    // What was stored is the same too.
    const QByteArray fetch = VelaTestClient::request(QStringLiteral("sync"),
                                                     QStringLiteral("anna"),
                                                     UxSecurity::md5(QStringLiteral("anna's password")),
                                                     QString(),
                                                     0u,
                                                     QStringLiteral("0"))
                                 .chopped(1);
    // A sync that sends no entries and asks for what is stored. Equal replies show that both ways
    // of reading saved the same data, or that a refused request left both databases alike.
    const QByteArray stored = dom.handle(fetch);
    QCOMPARE(fast.handle(fetch), stored);
    QVERIFY(VelaTestClient::parse(stored).wellFormed);
}

// The tests need no window system, so the main function is the one without a GUI. The moc file is
// included below because a class with Q_OBJECT is defined in this source file and not in a header.
ORVIA_TEST_GUILESS_MAIN(TestServerProtocol)
#include "testserverprotocol.moc"

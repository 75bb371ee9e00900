// SPDX-License-Identifier: GPL-2.0-or-later
// The connection without a window: requests over buffers and over a local
// socket, and every way a task ends.
#include <QBuffer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTest>

#include <functional>
#include <memory>

#include "model/velawire.h"
#include "net/velaconnection.h"
#include "testsupport/testmain.h"

namespace
{
// Drives a VelaConnection with a recording host in place of a window and with buffers or a local
// socket in place of a server. A request is written to the output and becomes the current task;
// reply bytes collect until the terminator and then reach replyReceived(), whose finishReply()
// leads to finishTask() and endTask(), and the next queued request goes out. RecordingHost notes
// these steps in lists that the tests compare. init() builds a new signed-in pair for each test.
// This constant limits each wait in milliseconds and must stay above the one-second time-out used
// in failures().
const int Patience = 5000;

/// A reply document of the server, terminator included; its header names the request it answers.
QByteArray reply(const char *type, const QByteArray &body = QByteArray())
{
    // The type goes in twice: as the action's attribute and as the "answers" header value that
    // replyReceived() records. The body lands after the action, so it must consist of whole
    // elements.
    return QByteArray(VelaWire::Declaration) + "\n<calendar>\n<action type=\"" + type + "\">\n <answers>" + type + "</answers>\n</action>\n" + body
        + "</calendar>\n" + VelaWire::Terminator;
}

/// Records what the connection tells it and ends tasks as a window does.
class RecordingHost : public VelaConnectionHost
{
public:
    Server server() const override
    {
        return {QStringLiteral("127.0.0.1"), 1};
    }
    VelaRequest::Header requestHeader() const override
    {
        return VelaRequest::Header();
    }
    int requestTimeout() const override
    {
        // In seconds. failures() lowers it to 1 so that the silent case ends well within Patience.
        return timeoutSeconds;
    }
    void replyReceived(std::vector<VelaDoc::Part> &parts) override
    {
        // The task being answered is still the current one here, because it ends only through
        // finishReply() below.
        replies.append(connection->currentTask());
        for (const VelaDoc::Part &part : parts) {
            for (const auto &value : part.header) {
                // Records which document arrived, as opposed to which task was waiting.
                // bytesWithoutRequestIgnored() needs that difference.
                if (value.first == QLatin1String("answers"))
                    replyTypes.append(value.second);
            }
        }
        // As a window does: failures of the connection wait while it acts on the reply.
        connection->setInReply(true);
        // Runs between the two setInReply() calls, which lets a test make something happen while
        // the host is busy with a reply.
        if (duringReply)
            duringReply();
        connection->setInReply(false);
        // Comes after the flag is cleared, as the task is ended from here. During the hook above,
        // the list of ended tasks does not have it yet.
        connection->finishReply();
    }
    void finishTask() override
    {
        // Must be read before endTask(): afterwards the next queued request may already be the
        // current task, as in queueInOrder().
        ended.append(connection->currentTask());
        connection->endTask();
    }
    QString failureText(Failure failure, bool box) const override
    {
        // Builds a text from the kind and the failure number, such as "box 2" or "reason 2", so
        // that tests can tell a message box from the stored error without depending on real
        // wording.
        return QStringLiteral("%1 %2").arg(box ? QStringLiteral("box") : QStringLiteral("reason")).arg(int(failure));
    }
    void showFailure(const QString &box) override
    {
        boxes.append(box);
    }
    void statusChanged(int status) override
    {
        statuses.append(status);
    }
    void keepDigest(const QString &digest) override
    {
        kept.append(digest);
    }

    // Not owned. It must be set before a request is made, since the reply and the end of a task
    // are passed back through it.
    VelaConnection *connection = nullptr;
    int timeoutSeconds = 30;
    // Empty unless a test sets it.
    std::function<void()> duringReply;
    QList<int> replies;
    QStringList replyTypes;
    // Tasks in the order they ended, whether by a reply or by a failure. A task that ended twice
    // would show up twice.
    QList<int> ended;
    QStringList boxes;
    QList<int> statuses;
    // Digests the connection asked this host to keep. A change that came through another
    // connection must leave it empty.
    QStringList kept;
};

// Host, port and user together identify an account; credentialShared() changes the user and the
// port one at a time to show it.
const VelaCredential::Account Anna{QStringLiteral("127.0.0.1"), 1, QStringLiteral("anna")};
const QString AnnaDigest = QStringLiteral("0cc175b9c0f1b6a831c399e269772661");
// Serves only as a digest different from AnnaDigest. The tests compare the strings and need no
// password for them.
const QString NewDigest = QStringLiteral("92eb5ffee6ae2fec3ad71c777531578f");
}

/// A local socket connection: client connected to a server named after name and this process; the server's end, or null.
static QLocalSocket *connectLocally(const char *name, QLocalServer *server, QLocalSocket *client)
{
    // Lets only the current user connect. The option has to be set before listen() to take effect.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // The process number keeps two test runs at the same time from asking for the same server
    // name.
    if (!server->listen(QStringLiteral("%1-%2").arg(QLatin1String(name)).arg(QCoreApplication::applicationPid())))
        return nullptr;
    // The full name is known once the server listens; it is the platform's own path or pipe name.
    client->connectToServer(server->fullServerName());
    // Both ends are waited for explicitly, since no event loop is running that would accept the
    // connection.
    if (!client->waitForConnected(Patience) || !server->waitForNewConnection(Patience))
        return nullptr;
    // The returned socket is a child of the server and is deleted with it, so the caller must keep
    // the server alive while using it.
    return server->nextPendingConnection();
}

class TestVelaConnection : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void requestAndReply();
    void queueInOrder();
    void accountListAskedOnce();
    void repliesInPieces();
    void failures_data();
    void failures();
    void closedDevicesCannotConnect();
    void bytesWithoutRequestIgnored();
    void localSocket();
    void peerClosesLocalSocket();
    void closeDuringReplyWaits();
    void credentialShared();
    void credentialOfNoConnection();
    void newPasswordWaitsForConsent_data();
    void newPasswordWaitsForConsent();

private:
    /// Hands the connection a reply on the input buffer.
    void deliver(const QByteArray &bytes)
    {
        // Appending behind the QBuffer leaves its read position alone, so the connection reads
        // just the new bytes. The buffer does not notice the change, which is why the signal is
        // emitted by hand.
        m_input.buffer().append(bytes);
        Q_EMIT m_input.readyRead();
    }
    /// The requests written so far, one per terminator.
    QList<QByteArray> requests() const
    {
        // Each request ends with a terminator, so the split leaves one extra piece at the end: two
        // requests give two pieces and an empty one. With no output there is only the empty piece,
        // and removing it gives an empty list.
        QList<QByteArray> all = m_output.data().split(VelaWire::Terminator);
        all.removeLast();
        return all;
    }

    std::unique_ptr<RecordingHost> m_host;
    std::unique_ptr<VelaConnection> m_connection;
    QBuffer m_input;
    QBuffer m_output;
};

void TestVelaConnection::init()
{
    m_host = std::make_unique<RecordingHost>();
    // The connection gets a plain pointer to the host, so the host is created first and must
    // outlive it.
    m_connection = std::make_unique<VelaConnection>(m_host.get(), nullptr, nullptr);
    m_host->connection = m_connection.get();
    m_connection->signIn(Anna, AnnaDigest);
    // Has to come before open(), because QBuffer ignores setData() while it is open.
    m_input.setData(QByteArray());
    m_output.setData(QByteArray());
    QVERIFY(m_input.open(QIODevice::ReadOnly));
    QVERIFY(m_output.open(QIODevice::WriteOnly));
    m_connection->setDevices(&m_input, &m_output);
}

void TestVelaConnection::cleanup()
{
    // The connection goes before the host it points to. The buffers belong to the test object and
    // live on, so they are closed for the next init() to refill.
    m_connection.reset();
    m_host.reset();
    m_input.close();
    m_output.close();
}

void TestVelaConnection::requestAndReply()
{
    m_connection->request(VelaWire::UserList, QString(), false);
    QCOMPARE(m_connection->currentTask(), int(VelaWire::UserList));
    QVERIFY(m_connection->timeout.isActive());
    // The request is written within the call to request(); no event loop has run yet.
    QCOMPARE(requests().size(), 1);
    QVERIFY(requests().first().startsWith(QByteArray(VelaWire::Declaration)
                                          + "\n<calendar>\n<action type=\"userlist\">\n <version>1.0</version>\n <user>anna</user>"));

    deliver(reply("userlist", "<account>\n <id>1</id>\n <name>anna</name>\n</account>\n"));
    QCOMPARE(m_host->replies, QList<int>{VelaWire::UserList});
    QCOMPARE(m_host->replyTypes, QStringList{QStringLiteral("userlist")});
    QCOMPARE(m_host->ended, QList<int>{VelaWire::UserList});
    // Answering the only request leaves nothing queued, so the reply time-out stops and the idle
    // timer takes over.
    QVERIFY(m_connection->isIdle());
    QVERIFY(!m_connection->timeout.isActive());
    // The connection stays open for a while for the next request.
    QVERIFY(m_connection->idle.isActive());
    QVERIFY(m_host->boxes.isEmpty());
    QVERIFY(m_connection->lastError.isEmpty());
}

void TestVelaConnection::queueInOrder()
{
    m_connection->request(VelaWire::GetUserRights, QString(), false);
    m_connection->request(VelaWire::GetEntries, QStringLiteral("<globalid>7</globalid>\n"), true);
    // Two requests were made but one was written: the second waits its turn. isAsked() must find
    // it while it waits.
    QCOMPARE(requests().size(), 1);
    QVERIFY(m_connection->isAsked(VelaWire::GetEntries));
    deliver(reply("getuserrights"));
    // The next one goes once the first has ended.
    QCOMPARE(requests().size(), 2);
    QVERIFY(requests().at(1).contains("<action type=\"getentries\">"));
    QVERIFY(requests().at(1).contains("<globalid>7</globalid>"));
    QCOMPARE(m_connection->currentTask(), int(VelaWire::GetEntries));
    // Quietness belongs to the single request: the first was made with false, this one with true.
    QVERIFY(m_connection->isQuiet());
    deliver(reply("getentries"));
    QCOMPARE(m_host->ended, (QList<int>{VelaWire::GetUserRights, VelaWire::GetEntries}));
    QVERIFY(m_connection->isIdle());
}

void TestVelaConnection::accountListAskedOnce()
{
    // Five calls lead to two requests. The first account list goes out at once and the next two
    // are dropped as already asked for; the last is dropped too, although another request was
    // queued in between.
    for (int i = 0; i < 3; ++i)
        m_connection->request(VelaWire::UserList, QString(), true);
    m_connection->request(VelaWire::GetUserRights, QString(), true);
    m_connection->request(VelaWire::UserList, QString(), true);
    deliver(reply("userlist"));
    deliver(reply("getuserrights"));
    QCOMPARE(requests().size(), 2);
    QCOMPARE(m_host->ended, (QList<int>{VelaWire::UserList, VelaWire::GetUserRights}));
    QVERIFY(m_connection->isIdle());
}

void TestVelaConnection::repliesInPieces()
{
    m_connection->request(VelaWire::UserList, QString(), false);
    const QByteArray bytes = reply("userlist");
    // Each byte but the last arrives with its own readyRead(), so a reply must be put together
    // across many reads. Only the terminator, delivered separately below, completes it.
    for (const char b : bytes.left(bytes.size() - 1))
        deliver(QByteArray(1, b));
    QVERIFY(m_host->replies.isEmpty());
    // A partial reply does not count as an answer, so the time-out has to keep running.
    QVERIFY(m_connection->timeout.isActive());
    deliver(bytes.right(1));
    QCOMPARE(m_host->replies, QList<int>{VelaWire::UserList});
}

void TestVelaConnection::failures_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<int>("failure");
    QTest::addColumn<bool>("box");
    // Each way of failing is tried loud and quiet, which makes eight rows. Only the time-out
    // treats the two differently.
    for (bool quiet : {false, true}) {
        const char *q = quiet ? ", quiet" : "";
        // A time-out ends like a read error: no box for a quiet task.
        QTest::addRow("no reply%s", q) << QStringLiteral("silence") << quiet << int(VelaConnectionHost::TimedOut) << !quiet;
        // A reply that cannot be used is shown even for a quiet task.
        QTest::addRow("reply too large%s", q) << QStringLiteral("too large") << quiet << int(VelaConnectionHost::TooLarge) << true;
        QTest::addRow("reply not well-formed%s", q) << QStringLiteral("broken") << quiet << int(VelaConnectionHost::Unreadable) << true;
        // A closed device shows no box even for a task that is not quiet; the reason is still
        // stored in lastError.
        QTest::addRow("device closed%s", q) << QStringLiteral("closed") << quiet << int(VelaConnectionHost::Closed) << false;
    }
}

void TestVelaConnection::failures()
{
    QFETCH(QString, how);
    QFETCH(bool, quiet);
    QFETCH(int, failure);
    QFETCH(bool, box);
    m_host->timeoutSeconds = 1;
    // Below the 2000 bytes of the oversized case, which has no terminator, so the limit has to act
    // before a document is complete. The malformed reply stays under it and fails in parsing
    // instead.
    m_connection->collector.setLimit(1000);
    m_connection->request(VelaWire::UserList, QString(), quiet);
    // "silence" matches none of these branches: nothing is delivered, and the time-out has to end
    // the task.
    if (how == QLatin1String("too large"))
        deliver(QByteArray(2000, 'x'));
    else if (how == QLatin1String("broken"))
        deliver("<calendar><action></calendar>" + QByteArray(1, VelaWire::Terminator));
    else if (how == QLatin1String("closed"))
        m_input.close();
    // Runs the event loop while waiting; without it the one-second timer could not fire.
    QTRY_VERIFY2_WITH_TIMEOUT(!m_host->ended.isEmpty(), "the task to end", Patience);
    QCOMPARE(m_host->ended, QList<int>{VelaWire::UserList});
    QVERIFY(m_host->replies.isEmpty());
    // The reason is stored in every case, with or without a box.
    QCOMPARE(m_connection->lastError, QStringLiteral("reason %1").arg(failure));
    QCOMPARE(m_host->boxes, box ? QStringList{QStringLiteral("box %1").arg(failure)} : QStringList());
    QCOMPARE(m_host->statuses.last(), 0);
    QVERIFY(m_connection->isIdle());
    // The devices were dropped with the failure: a late reply is not taken for the next task's.
    QVERIFY(!m_input.isOpen() && !m_output.isOpen());
    QVERIFY(!m_connection->timeout.isActive());
}

void TestVelaConnection::closedDevicesCannotConnect()
{
    // The devices are already set, so the request finds its output closed. The task must end
    // inside request() itself: the checks below follow without any waiting.
    m_output.close();
    m_connection->request(VelaWire::UserList, QString(), false);
    QCOMPARE(m_host->ended, QList<int>{VelaWire::UserList});
    QCOMPARE(m_connection->lastError, QStringLiteral("reason %1").arg(int(VelaConnectionHost::CannotConnect)));
    QCOMPARE(m_host->boxes, QStringList{QStringLiteral("box %1").arg(int(VelaConnectionHost::CannotConnect))});
    QVERIFY(m_connection->isIdle());
}

void TestVelaConnection::bytesWithoutRequestIgnored()
{
    deliver(reply("userlist"));
    QVERIFY(m_host->replies.isEmpty());
    QVERIFY(m_host->ended.isEmpty());
    // What came before the request is not taken for its reply.
    m_connection->request(VelaWire::GetUserRights, QString(), false);
    QVERIFY(m_host->replies.isEmpty());
    deliver(reply("getuserrights"));
    // Comparing the type of the document shows that the second reply was taken. The task number
    // alone would be the same if the early one had been used.
    QCOMPARE(m_host->replyTypes, QStringList{QStringLiteral("getuserrights")});
}

void TestVelaConnection::localSocket()
{
    QLocalServer server;
    QLocalSocket client;
    QLocalSocket *peer = connectLocally("orvia-connection-test", &server, &client);
    QVERIFY2(peer, "no local connection");
    // One socket serves as input and output, unlike the two buffers of the other tests.
    m_connection->setDevices(&client, &client);

    // The peer answers every request it has read in full.
    QByteArray seen;
    connect(peer, &QLocalSocket::readyRead, peer, [&]() {
        // A socket may split or join messages as it likes, so the bytes are gathered first and
        // each complete request is then taken off the front.
        seen += peer->readAll();
        while (seen.contains(VelaWire::Terminator)) {
            const QByteArray request = seen.left(seen.indexOf(VelaWire::Terminator));
            // One more than the request's length, to remove the terminator as well. Leaving it in
            // would make the loop find an empty request next.
            seen.remove(0, request.size() + 1);
            peer->write(request.contains("\"userlist\"") ? reply("userlist") : reply("getuserrights"));
        }
    });
    m_connection->request(VelaWire::UserList, QString(), false);
    m_connection->request(VelaWire::GetUserRights, QString(), false);
    // The second request is sent only after the first reply, so both round trips need the event
    // loop.
    QTRY_COMPARE_WITH_TIMEOUT(m_host->ended.size(), 2, Patience);
    QCOMPARE(m_host->replyTypes, (QStringList{QStringLiteral("userlist"), QStringLiteral("getuserrights")}));
    QVERIFY(m_host->boxes.isEmpty());
    QVERIFY(m_connection->isIdle());
    // Ending the last task must not close the socket.
    QVERIFY(client.state() == QLocalSocket::ConnectedState);
}

void TestVelaConnection::peerClosesLocalSocket()
{
    QLocalServer server;
    QLocalSocket client;
    QLocalSocket *peer = connectLocally("orvia-connection-close", &server, &client);
    QVERIFY2(peer, "no local connection");
    m_connection->setDevices(&client, &client);
    // The peer takes the request and hangs up without an answer.
    connect(peer, &QLocalSocket::readyRead, peer, [peer]() {
        // Hanging up only once the terminator has arrived means the close meets a task whose
        // request was sent in full.
        if (peer->readAll().contains(VelaWire::Terminator))
            peer->disconnectFromServer();
    });
    m_connection->request(VelaWire::UserList, QString(), false);
    QTRY_COMPARE_WITH_TIMEOUT(m_host->ended, QList<int>{VelaWire::UserList}, Patience);
    QCOMPARE(m_connection->lastError, QStringLiteral("reason %1").arg(int(VelaConnectionHost::Closed)));
    QVERIFY(m_host->boxes.isEmpty());
    QVERIFY(m_connection->isIdle());
}

void TestVelaConnection::closeDuringReplyWaits()
{
    // The host is still acting on the reply when the device closes: the task
    // ends with its reply, and the close counts only afterwards.
    bool endedDuringReply = true;
    m_host->duringReply = [&]() {
        // Closes the device inside the reply, between the two setInReply() calls of the host.
        m_input.close();
        endedDuringReply = !m_host->ended.isEmpty();
    };
    m_connection->request(VelaWire::UserList, QString(), false);
    deliver(reply("userlist"));
    QVERIFY(!endedDuringReply);
    QCOMPARE(m_host->replies, QList<int>{VelaWire::UserList});
    // The task is ended by its reply, not by the close.
    QCOMPARE(m_host->ended.first(), int(VelaWire::UserList));
    // The close found no task in progress: nothing failed.
    QVERIFY(m_connection->lastError.isEmpty());
    QVERIFY(m_host->boxes.isEmpty());
    QCOMPARE(m_host->statuses.last(), 0);
    QVERIFY(m_connection->isIdle());
}

void TestVelaConnection::credentialShared()
{
    // Declared before the connections, so they are destroyed after them. Each connection points to
    // its host.
    RecordingHost annaHost, bobHost, elsewhereHost;
    VelaConnection anna(&annaHost, nullptr, nullptr);
    VelaConnection bob(&bobHost, nullptr, nullptr);
    VelaConnection elsewhere(&elsewhereHost, nullptr, nullptr);
    // Another connection of anna's on the same server takes the credential in use, whatever digest it brings.
    anna.signIn(Anna, QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    // Anna signed in here with another digest, yet the one already in use by m_connection wins.
    QCOMPARE(anna.credential().digest(), AnnaDigest);
    bob.signIn({Anna.host, Anna.port, QStringLiteral("bob")}, AnnaDigest);
    // Same host and user, different port: this counts as another account and must not share the
    // credential.
    elsewhere.signIn({Anna.host, 2, Anna.user}, AnnaDigest);

    // The change reaches the other connection of the same account at once, without a new sign-in.
    m_connection->setDigest(NewDigest);
    QCOMPARE(anna.credential().digest(), NewDigest);
    QCOMPARE(bob.credential().digest(), AnnaDigest);
    QCOMPARE(elsewhere.credential().digest(), AnnaDigest);
    // Kept once, by the host of the connection it was changed through.
    QCOMPARE(m_host->kept, QStringList{NewDigest});
    QVERIFY(annaHost.kept.isEmpty() && bobHost.kept.isEmpty() && elsewhereHost.kept.isEmpty());

    // What the other connection of anna's sends next.
    QBuffer input, output;
    QVERIFY(input.open(QIODevice::ReadOnly));
    QVERIFY(output.open(QIODevice::WriteOnly));
    annaHost.connection = &anna;
    anna.setDevices(&input, &output);
    anna.request(VelaWire::UserList, QString(), true);
    // The shared digest must also be what is sent, not just what credential() returns. On failure
    // the whole request is printed.
    QVERIFY2(output.data().contains("<user>anna</user>\n <pass>" + NewDigest.toLatin1() + "</pass>"), output.data().constData());

    // A change through bob's connection is bob's alone.
    const QString bobDigest = QStringLiteral("0cc175b9c0f1b6a831c399e269772662");
    bob.setDigest(bobDigest);
    QCOMPARE(m_connection->credential().digest(), NewDigest);
    // Bob's own host is told to keep his digest, once.
    QCOMPARE(bobHost.kept, QStringList{bobDigest});
}

void TestVelaConnection::credentialOfNoConnection()
{
    const VelaCredential::Account ben{Anna.host, Anna.port, QStringLiteral("ben")};
    {
        // The inner scope destroys this connection, the sole holder of ben's credential, before
        // the next one signs in.
        RecordingHost host;
        VelaConnection first(&host, nullptr, nullptr);
        first.signIn(ben, AnnaDigest);
        first.setDigest(NewDigest);
    }
    // Nobody holds ben's credential any more: the next connection starts with the digest it brings.
    RecordingHost host;
    VelaConnection next(&host, nullptr, nullptr);
    next.signIn(ben, AnnaDigest);
    // NewDigest here would mean that the credential had outlived its last connection.
    QCOMPARE(next.credential().digest(), AnnaDigest);
    // A connection that signs in as another account takes that account's credential.
    m_connection->signIn(ben, NewDigest);
    // m_connection brought NewDigest, but "next" still holds ben's credential with AnnaDigest, and
    // that one is taken.
    QCOMPARE(m_connection->credential().digest(), AnnaDigest);
    QCOMPARE(m_connection->credential().account().user, QStringLiteral("ben"));
}

void TestVelaConnection::newPasswordWaitsForConsent_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("accepted") << false;
    QTest::newRow("refused") << true;
}

void TestVelaConnection::newPasswordWaitsForConsent()
{
    QFETCH(bool, refused);
    RecordingHost otherHost;
    VelaConnection other(&otherHost, nullptr, nullptr);
    // Signs in with an empty digest; the credential m_connection already holds for this account is
    // used instead.
    other.signIn(Anna, QString());
    // The new digest is set aside until the server agrees. Other connections keep sending the old
    // one until then.
    m_connection->setNewDigest(NewDigest);
    // Sent, not taken yet.
    QCOMPARE(other.credential().digest(), AnnaDigest);
    if (refused)
        m_connection->refuse(QStringLiteral("The server refused the request (error 4)."));
    // Called in both rows. After a refusal there is no pending digest left, so the call must
    // change nothing.
    m_connection->newDigestAccepted();
    QVERIFY(m_connection->newDigest().isEmpty());
    QCOMPARE(other.credential().digest(), refused ? AnnaDigest : NewDigest);
    // A refused digest must not reach the host, or it would be kept although the server still
    // expects the old one.
    QCOMPARE(m_host->kept, refused ? QStringList() : QStringList{NewDigest});
}

ORVIA_TEST_GUILESS_MAIN(TestVelaConnection)
#include "testvelaconnection.moc"

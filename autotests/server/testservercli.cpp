// SPDX-License-Identifier: GPL-2.0-or-later
// Settings, database URLs and the administration commands of orvia-server.

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <unistd.h>

#include "net/uxsecurity.h"
#include "testsupport/testmain.h"
#include "testsupport/velaserverprocess.h"
#include "velaauth.h"
#include "velarequesthandler.h"
#include "velaservercli.h"
#include "velaserverconfig.h"
#include "velasqlitestore.h"
#include "velatestclient.h"

class TestServerCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void parseListen_data();
    void parseListen();
    void parseSize_data();
    void parseSize();
    void sampleConfigurationLoads();
    void badConfigurationIsRefused_data();
    void badConfigurationIsRefused();
    void databaseUrls_data();
    void databaseUrls();
    void passwordsNeverShowInUrls();
    void userNames_data();
    void userNames();
    void passwordLine_data();
    void passwordLine();

    void helpNamesEveryCommand();
    void userCommands();
    void passwordFromStdinSignsIn();
    void maintenanceCommand();
    void backupWhileInUse();
    void migrateKeepsClientsInStep();
    void resyncAsksForEverything();
    void demoIsCreatedOnce();
    void badInvocations_data();
    void badInvocations();
    void errorsNameTheirCause_data();
    void errorsNameTheirCause();
    void messagesInTheUsersLanguage();

private:
    QString db(const QString &name) const
    {
        return QStringLiteral("sqlite:%1/%2.db").arg(m_dir.path(), name);
    }
    int run(const QStringList &args, const QByteArray &input = QByteArray(), QByteArray *out = nullptr, QByteArray *err = nullptr)
    {
        return VelaServerProcess::run(args, input, out, err);
    }

    QTemporaryDir m_dir;
};

void TestServerCli::initTestCase()
{
    QVERIFY(VelaAuth::initialise());
}

void TestServerCli::parseListen_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::newRow("loopback") << QStringLiteral("127.0.0.1:7070") << true << QStringLiteral("127.0.0.1") << 7070;
    QTest::newRow("any free port") << QStringLiteral("127.0.0.1:0") << true << QStringLiteral("127.0.0.1") << 0;
    QTest::newRow("IPv6") << QStringLiteral("[::1]:8080") << true << QStringLiteral("::1") << 8080;
    QTest::newRow("every address") << QStringLiteral("*:7070") << true << QStringLiteral("0.0.0.0") << 7070;
    QTest::newRow("no host") << QStringLiteral(":7071") << true << QStringLiteral("0.0.0.0") << 7071;
    QTest::newRow("localhost") << QStringLiteral("localhost:1") << true << QStringLiteral("127.0.0.1") << 1;
    QTest::newRow("no port") << QStringLiteral("10.0.0.1") << false << QString() << 0;
    QTest::newRow("port too big") << QStringLiteral("10.0.0.1:70000") << false << QString() << 0;
    QTest::newRow("port not a number") << QStringLiteral("10.0.0.1:http") << false << QString() << 0;
    QTest::newRow("host name") << QStringLiteral("calendar.example.org:7070") << false << QString() << 0;
}

void TestServerCli::parseListen()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, address);
    QFETCH(int, port);
    QHostAddress a;
    quint16 p = 1234;
    QString error;
    QCOMPARE(VelaServerConfig::parseListen(text, &a, &p, &error), ok);
    if (!ok) {
        QVERIFY(!error.isEmpty());
        return;
    }
    if (address == QLatin1String("0.0.0.0"))
        QCOMPARE(a, QHostAddress(QHostAddress::Any));
    else
        QCOMPARE(a, QHostAddress(address));
    QCOMPARE(int(p), port);
}

void TestServerCli::parseSize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("bytes");
    QTest::newRow("bytes") << QStringLiteral("1000") << true << qint64(1000);
    QTest::newRow("K") << QStringLiteral("512K") << true << qint64(512 * 1024);
    QTest::newRow("M lower case") << QStringLiteral("16m") << true << qint64(16 * 1024 * 1024);
    QTest::newRow("G") << QStringLiteral("1G") << true << qint64(1024) * 1024 * 1024;
    QTest::newRow("negative") << QStringLiteral("-1") << false << qint64(0);
    QTest::newRow("unknown unit") << QStringLiteral("3Q") << false << qint64(0);
    QTest::newRow("empty") << QString() << false << qint64(0);
}

void TestServerCli::parseSize()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(qint64, bytes);
    qint64 value = -5;
    QCOMPARE(VelaServerConfig::parseSize(text, &value), ok);
    if (ok)
        QCOMPARE(value, bytes);
}

void TestServerCli::sampleConfigurationLoads()
{
    VelaServerConfig config;
    QString error;
    QVERIFY2(config.loadFile(QStringLiteral(ORVIA_SOURCE_DIR "/server/orvia-server.conf"), &error), qPrintable(error));
    QVERIFY2(config.validate(&error), qPrintable(error));
    QCOMPARE(config.listenText(), QStringLiteral("127.0.0.1:7070"));
    QCOMPARE(config.database, QStringLiteral("sqlite:/var/lib/orvia-server/orvia.db"));
    QCOMPARE(config.maxRequestSize, qint64(16 * 1024 * 1024));
    QCOMPARE(config.maxConnections, 512);
    QCOMPARE(config.idleTimeout, 300);
    QCOMPARE(config.hash.opsLimit, quint64(3));
    QCOMPARE(config.hash.memLimit, quint64(12 * 1024 * 1024));
    QCOMPARE(config.hash.concurrentHashes, 1);
    QVERIFY(!config.maintenance);
}

void TestServerCli::badConfigurationIsRefused_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("misspelt key") << QByteArray("[limits]\nmax-conections = 5\n") << QStringLiteral("line 2");
    QTest::newRow("unknown group") << QByteArray("[network]\nlisten = 1.2.3.4:5\n") << QStringLiteral("[network]");
    QTest::newRow("key outside a group") << QByteArray("listen = 1.2.3.4:5\n") << QStringLiteral("listen");
    QTest::newRow("not key = value") << QByteArray("[server]\nlisten\n") << QStringLiteral("key = value");
    QTest::newRow("bad boolean") << QByteArray("[server]\nmaintenance = maybe\n") << QStringLiteral("maintenance");
    QTest::newRow("bad size") << QByteArray("[limits]\nmax-request-size = lots\n") << QStringLiteral("max-request-size");
    QTest::newRow("zero hashes at a time") << QByteArray("[security]\nhash-concurrency = 0\n") << QStringLiteral("hash-concurrency");
    QTest::newRow("hashes at a time not a number") << QByteArray("[security]\nhash-concurrency = all\n") << QStringLiteral("hash-concurrency");
}

void TestServerCli::badConfigurationIsRefused()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, mentions);
    QFile file(m_dir.filePath(QStringLiteral("bad.conf")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    VelaServerConfig config;
    QString error;
    QVERIFY(!config.loadFile(file.fileName(), &error));
    QVERIFY2(error.contains(mentions), qPrintable(error));
    // The server does not start on it.
    QByteArray err;
    QCOMPARE(run({QStringLiteral("--config"), file.fileName()}, QByteArray(), nullptr, &err), 1);
    QVERIFY2(err.contains(mentions.toUtf8()), err.constData());
}

void TestServerCli::databaseUrls_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("ok");
    QTest::newRow("sqlite path") << QStringLiteral("sqlite:/var/lib/orvia/orvia.db") << true;
    QTest::newRow("sqlite URL form") << QStringLiteral("sqlite:///var/lib/orvia/orvia.db") << true;
    QTest::newRow("sqlite relative") << QStringLiteral("sqlite:orvia.db") << true;
    QTest::newRow("sqlite without a file") << QStringLiteral("sqlite:") << false;
    QTest::newRow("postgresql") << QStringLiteral("postgresql://orvia:secret@db.example.org:5433/orvia?sslmode=verify-full") << true;
    QTest::newRow("postgres scheme") << QStringLiteral("postgres://db/orvia") << true;
    QTest::newRow("local socket") << QStringLiteral("postgresql:///orvia?host=/run/postgresql") << true;
    QTest::newRow("no database") << QStringLiteral("postgresql://db.example.org") << false;
    QTest::newRow("unknown parameter") << QStringLiteral("postgresql://db/orvia?options=-c%20search_path%3Devil") << false;
    QTest::newRow("value that adds a keyword") << QStringLiteral("postgresql://db/orvia?sslmode=require%20host%3Devil") << false;
    QTest::newRow("other database") << QStringLiteral("mysql://db/orvia") << false;
    QTest::newRow("no scheme") << QStringLiteral("/var/lib/orvia.db") << false;
}

void TestServerCli::databaseUrls()
{
    QFETCH(QString, url);
    QFETCH(bool, ok);
    QString error;
    const auto store = VelaStore::create(url, &error);
    QCOMPARE(bool(store), ok);
    QCOMPARE(error.isEmpty(), ok);
    QVERIFY(!error.contains(QLatin1String("secret")));
}

void TestServerCli::passwordsNeverShowInUrls()
{
    const QString redacted = VelaStore::redactUrl(QStringLiteral("postgresql://orvia:s3cr%40t@db/orvia?sslmode=require"));
    QVERIFY(!redacted.contains(QLatin1String("s3cr")));
    QVERIFY(redacted.contains(QLatin1String("db")));
    QVERIFY(!VelaStore::redactUrl(QStringLiteral("postgresql://db/orvia?password=hidden")).contains(QLatin1String("hidden")));
    QCOMPARE(VelaStore::redactUrl(QStringLiteral("sqlite:/a/b.db")), QStringLiteral("sqlite:/a/b.db"));
}

void TestServerCli::userNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ok");
    QTest::newRow("plain") << QStringLiteral("anna") << true;
    QTest::newRow("with space and dot") << QStringLiteral("Meeting room 2.1") << true;
    QTest::newRow("Latin-9") << QStringLiteral("J\u00fcrgen \u0160tef\u00e1nik") << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("leading space") << QStringLiteral(" anna") << false;
    QTest::newRow("markup") << QStringLiteral("a<b") << false;
    QTest::newRow("ampersand") << QStringLiteral("R&D") << false;
    QTest::newRow("control character") << QStringLiteral("an\nna") << false;
    QTest::newRow("not in ISO-8859-15") << QStringLiteral("\u0416\u0435\u043d\u044f") << false;
    QTest::newRow("too long") << QString(65, QLatin1Char('a')) << false;
}

void TestServerCli::userNames()
{
    QFETCH(QString, name);
    QFETCH(bool, ok);
    QString why;
    QCOMPARE(VelaServerCli::validUserName(name, &why), ok);
    QCOMPARE(why.isEmpty(), ok);
}

void TestServerCli::passwordLine_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("password");
    QTest::newRow("line") << QByteArray("secret\nrest") << true << QStringLiteral("secret");
    QTest::newRow("CR LF") << QByteArray("secret\r\n") << true << QStringLiteral("secret");
    QTest::newRow("no line end") << QByteArray("secret") << true << QStringLiteral("secret");
    QTest::newRow("spaces kept") << QByteArray(" two words \n") << true << QStringLiteral(" two words ");
    QTest::newRow("UTF-8") << QByteArray("p\xc3\xa4ss\n") << true << QStringLiteral("p\u00e4ss");
    QTest::newRow("Latin-1 bytes") << QByteArray("p\xe4ss\n") << true << QStringLiteral("p\u00e4ss");
    QTest::newRow("empty line") << QByteArray("\n") << true << QString();
    QTest::newRow("nothing") << QByteArray() << false << QString();
}

void TestServerCli::passwordLine()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, ok);
    QFETCH(QString, password);
    QByteArray buffer = input;
    FILE *in = fmemopen(buffer.isEmpty() ? const_cast<char *>("") : buffer.data(), size_t(buffer.size()), "r");
    QVERIFY(in);
    QString read;
    QCOMPARE(VelaServerCli::readPasswordLine(in, &read), ok);
    std::fclose(in);
    if (ok)
        QCOMPARE(read, password);
}

void TestServerCli::helpNamesEveryCommand()
{
    QByteArray out;
    QCOMPARE(run({QStringLiteral("--help")}, QByteArray(), &out), 0);
    for (const char *form : {"orvia-server [--config FILE] [--db URL] [--listen ADDR:PORT]",
                             "--db URL user add NAME [--email ADDRESS] [--resource] [--password-stdin]",
                             "--db URL user list",
                             "--db URL user remove NAME",
                             "--db URL user passwd NAME --password-stdin",
                             "--db URL maintenance on|off",
                             "--db URL --demo [--listen ADDR:PORT]"})
        QVERIFY2(out.contains(form), form);
}

void TestServerCli::userCommands()
{
    const QString url = db(QStringLiteral("users"));
    QByteArray out;
    QByteArray err;
    QCOMPARE(run({QStringLiteral("--db"),
                  url,
                  QStringLiteral("user"),
                  QStringLiteral("add"),
                  QStringLiteral("anna"),
                  QStringLiteral("--email"),
                  QStringLiteral("anna@example.org"),
                  QStringLiteral("--password-stdin")},
                 "first secret\n",
                 &out),
             0);
    QVERIFY(out.contains("Added user anna with id 1."));
    QCOMPARE(run({QStringLiteral("--db"), url, QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("Room 1"), QStringLiteral("--resource")},
                 QByteArray(),
                 &out),
             0);
    QVERIFY(out.contains("Added resource Room 1"));
    QCOMPARE(run({QStringLiteral("--db"), url, QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("ben")}, QByteArray(), &out), 0);
    QVERIFY(out.contains("cannot sign in until it has a password"));

    QCOMPARE(run({QStringLiteral("--db"), url, QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("ANNA")}, QByteArray(), &out, &err), 1);
    QVERIFY(err.contains("exists already"));
    QCOMPARE(run({QStringLiteral("--db"), url, QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("x&y")}, QByteArray(), &out, &err), 1);
    QCOMPARE(run({QStringLiteral("--db"), url, QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("carl"), QStringLiteral("--password-stdin")},
                 "\n",
                 &out,
                 &err),
             1);
    QVERIFY(err.contains("empty"));

    QCOMPARE(run({QStringLiteral("--db"), url, QStringLiteral("user"), QStringLiteral("list")}, QByteArray(), &out), 0);
    const QString list = QString::fromUtf8(out);
    QVERIFY(QRegularExpression(QStringLiteral("1\\s+anna\\s+person\\s+yes\\s+anna@example.org")).match(list).hasMatch());
    QVERIFY(QRegularExpression(QStringLiteral("2\\s+Room 1\\s+resource\\s+no")).match(list).hasMatch());
    QVERIFY(QRegularExpression(QStringLiteral("3\\s+ben\\s+person\\s+no")).match(list).hasMatch());
    QVERIFY(!list.contains(QLatin1String("argon2")));

    QCOMPARE(run({QStringLiteral("--db"), url, QStringLiteral("user"), QStringLiteral("passwd"), QStringLiteral("ben"), QStringLiteral("--password-stdin")},
                 "ben's\n"),
             0);
    QCOMPARE(run({QStringLiteral("--db"), url, QStringLiteral("user"), QStringLiteral("passwd"), QStringLiteral("ben")}, "x\n", &out, &err), 1);
    QVERIFY(err.contains("--password-stdin"));
    QCOMPARE(run({QStringLiteral("--db"), url, QStringLiteral("user"), QStringLiteral("passwd"), QStringLiteral("nobody"), QStringLiteral("--password-stdin")},
                 "x\n",
                 &out,
                 &err),
             1);
    QVERIFY(err.contains("no user named"));

    QCOMPARE(run({QStringLiteral("--db"), url, QStringLiteral("user"), QStringLiteral("remove"), QStringLiteral("Room 1")}, QByteArray(), &out), 0);
    QCOMPARE(run({QStringLiteral("--db"), url, QStringLiteral("user"), QStringLiteral("remove"), QStringLiteral("Room 1")}, QByteArray(), &out, &err), 1);
    QCOMPARE(run({QStringLiteral("--db"), url, QStringLiteral("user"), QStringLiteral("list")}, QByteArray(), &out), 0);
    QVERIFY(!out.contains("Room 1"));
    QVERIFY(out.contains("ben"));
}

void TestServerCli::passwordFromStdinSignsIn()
{
    const QString url = db(QStringLiteral("signin"));
    const QString password = QStringLiteral("p\u00e4ssw\u00f6rd with spaces");
    QCOMPARE(run({QStringLiteral("--db"), url, QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("anna"), QStringLiteral("--password-stdin")},
                 password.toUtf8() + "\r\n"),
             0);
    VelaSqliteStore store(url.mid(7));
    QVERIFY(store.open());
    VelaAuth auth(VelaAuth::Params{});
    VelaRequestHandler handler(&store, &auth, VelaRequestHandler::Options());
    // The digest the client computes from the typed password is accepted.
    auto ask = [&](const QString &typed) {
        return VelaTestClient::parse(
                   handler.handle(VelaTestClient::request(QStringLiteral("userlist"), QStringLiteral("anna"), UxSecurity::md5(typed), QString()).chopped(1)))
            .error;
    };
    QCOMPARE(ask(password), 0);
    QCOMPARE(ask(password + QLatin1Char('\r')), 1);
    QCOMPARE(ask(QStringLiteral("p\u00e4ssw\u00f6rd")), 1);
}

void TestServerCli::maintenanceCommand()
{
    const QString url = db(QStringLiteral("maintenance"));
    QByteArray out;
    QCOMPARE(run({QStringLiteral("--db"), url, QStringLiteral("maintenance")}, QByteArray(), &out), 0);
    QCOMPARE(out.trimmed(), QByteArray("maintenance off"));
    QCOMPARE(run({QStringLiteral("--db"), url, QStringLiteral("maintenance"), QStringLiteral("on")}, QByteArray(), &out), 0);
    QCOMPARE(run({QStringLiteral("--db"), url, QStringLiteral("maintenance")}, QByteArray(), &out), 0);
    QCOMPARE(out.trimmed(), QByteArray("maintenance on"));
    QCOMPARE(run({QStringLiteral("--db"), url, QStringLiteral("maintenance"), QStringLiteral("off")}, QByteArray(), &out), 0);
    QCOMPARE(run({QStringLiteral("--db"), url, QStringLiteral("maintenance")}, QByteArray(), &out), 0);
    QCOMPARE(out.trimmed(), QByteArray("maintenance off"));
    QCOMPARE(run({QStringLiteral("--db"), url, QStringLiteral("maintenance"), QStringLiteral("sometimes")}), 2);
}

void TestServerCli::backupWhileInUse()
{
    const QString url = db(QStringLiteral("live"));
    QVERIFY(VelaServerProcess::addUser(url, QStringLiteral("anna"), QStringLiteral("pw")) != 0);
    VelaServerProcess server;
    QVERIFY(server.start(url));
    VelaTestClient anna(QStringLiteral("anna"), QStringLiteral("pw"));
    anna.useServer(server.port());
    VelaTestCalendar calendar(&anna);
    calendar.addEvent(QStringLiteral("kept in the backup"), QDateTime(QDate(2031, 1, 1), QTime(9, 0)), QDateTime(QDate(2031, 1, 1), QTime(10, 0)));
    QCOMPARE(calendar.sync().error, 0);

    const QString copy = m_dir.filePath(QStringLiteral("backup.db"));
    QByteArray out;
    QByteArray err;
    QCOMPARE(run({QStringLiteral("--db"), url, QStringLiteral("backup"), copy}, QByteArray(), &out, &err), 0);
    QCOMPARE(QFileInfo(copy).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    QCOMPARE(run({QStringLiteral("--db"), url, QStringLiteral("backup"), copy}, QByteArray(), &out, &err), 1);
    QVERIFY(err.contains("exists already"));
    QCOMPARE(server.stop(), 0);

    // The copy serves as it is.
    VelaServerProcess restored;
    QVERIFY(restored.start(QStringLiteral("sqlite:") + copy));
    anna.useServer(restored.port());
    VelaTestCalendar fresh(&anna);
    QCOMPARE(fresh.sync().error, 0);
    QVERIFY(fresh.byTitle(QStringLiteral("kept in the backup")));
    QCOMPARE(restored.stop(), 0);
}

void TestServerCli::migrateKeepsClientsInStep()
{
    const QString from = db(QStringLiteral("from"));
    const QString to = db(QStringLiteral("to"));
    QVERIFY(VelaServerProcess::addUser(from, QStringLiteral("anna"), QStringLiteral("pw")) != 0);
    VelaTestClient anna(QStringLiteral("anna"), QStringLiteral("pw"));
    VelaTestCalendar calendar(&anna);
    {
        VelaServerProcess server;
        QVERIFY(server.start(from));
        anna.useServer(server.port());
        calendar.addEvent(QStringLiteral("moved"), QDateTime(QDate(2031, 1, 1), QTime(9, 0)), QDateTime(QDate(2031, 1, 1), QTime(10, 0)));
        QCOMPARE(calendar.sync().error, 0);
        QCOMPARE(server.stop(), 0);
    }
    QByteArray out;
    QCOMPARE(run({QStringLiteral("--db"), from, QStringLiteral("migrate-to"), to}, QByteArray(), &out), 0);
    QVERIFY(out.contains("Copied 1 account with its calendar"));
    QCOMPARE(run({QStringLiteral("--db"), from, QStringLiteral("migrate-to"), to}), 1);

    VelaServerProcess server;
    QVERIFY(server.start(to));
    anna.useServer(server.port());
    // Same password, same stamps: the client goes on without a full synchronisation.
    const VelaTestReply reply = calendar.sync();
    QCOMPARE(reply.error, 0);
    QVERIFY(!reply.totalsync);
    QVERIFY(calendar.byTitle(QStringLiteral("moved")));
    QCOMPARE(server.stop(), 0);
}

void TestServerCli::resyncAsksForEverything()
{
    const QString url = db(QStringLiteral("resync"));
    QVERIFY(VelaServerProcess::addUser(url, QStringLiteral("anna"), QStringLiteral("pw")) != 0);
    VelaSqliteStore store(url.mid(7));
    QVERIFY(store.open());
    VelaAuth auth(VelaAuth::Params{});
    VelaRequestHandler handler(&store, &auth, VelaRequestHandler::Options());
    VelaTestClient client(QStringLiteral("anna"), QStringLiteral("pw"));
    client.useFunction([&](const QByteArray &bytes) {
        return handler.handle(bytes.chopped(1));
    });
    VelaTestCalendar calendar(&client);
    QVERIFY(calendar.sync().totalsync);
    QVERIFY(!calendar.sync().totalsync);
    QCOMPARE(run({QStringLiteral("--db"), url, QStringLiteral("resync")}), 0);
    QVERIFY(calendar.sync().totalsync);
    QVERIFY(!calendar.sync().totalsync);
    // Purging forgets old deletions; the clients whose stamps are older start over.
    QCOMPARE(run({QStringLiteral("--db"), url, QStringLiteral("purge"), QStringLiteral("30")}), 0);
    QVERIFY(!calendar.sync().totalsync);
}

void TestServerCli::demoIsCreatedOnce()
{
    const QString url = db(QStringLiteral("demo"));
    VelaServerProcess first;
    QVERIFY(first.start(url, {QStringLiteral("--demo")}));
    const QString printed = QString::fromUtf8(first.output());
    QVERIFY(printed.contains(QLatin1String("Demo organisation created")));
    const QRegularExpressionMatch pw = QRegularExpression(QStringLiteral("user anna  password (\\S+)")).match(printed);
    QVERIFY2(pw.hasMatch(), qPrintable(printed));
    QCOMPARE(pw.captured(1).size(), 12);

    // The printed password signs in, and the demo has invitations to show.
    VelaTestClient anna(QStringLiteral("anna"), pw.captured(1));
    anna.useServer(first.port());
    const VelaTestReply reply = anna.send(QStringLiteral("sync"), QString(), 0u, QStringLiteral("0"));
    QCOMPARE(reply.error, 0);
    QVERIFY(reply.entries.size() >= 2);
    QCOMPARE(int(anna.userList().accounts.size()), 6);
    anna.disconnect();
    QCOMPARE(first.stop(), 0);

    VelaServerProcess again;
    QVERIFY(again.start(url, {QStringLiteral("--demo")}));
    QVERIFY(again.output().contains("exists already"));
    QVERIFY(!again.output().contains("password "));
    QCOMPARE(again.stop(), 0);
    QByteArray out;
    QCOMPARE(run({QStringLiteral("--db"), url, QStringLiteral("user"), QStringLiteral("list")}, QByteArray(), &out), 0);
    QCOMPARE(out.count('\n'), 7);
    for (const char *name : {"anna", "ben", "clara", "david", "Meeting room", "Projector"})
        QVERIFY2(out.contains(name), name);
}

void TestServerCli::badInvocations_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    const QString url = db(QStringLiteral("bad"));
    QTest::newRow("unknown command") << QStringList{QStringLiteral("--db"), url, QStringLiteral("frobnicate")} << 2;
    QTest::newRow("user without action") << QStringList{QStringLiteral("--db"), url, QStringLiteral("user")} << 2;
    QTest::newRow("unknown database kind") << QStringList{QStringLiteral("--db"), QStringLiteral("mysql://x/y"), QStringLiteral("user"), QStringLiteral("list")}
                                           << 1;
    QTest::newRow("bad listen address") << QStringList{QStringLiteral("--db"), url, QStringLiteral("--listen"), QStringLiteral("nowhere")} << 1;
    QTest::newRow("bad limit") << QStringList{QStringLiteral("--db"), url, QStringLiteral("--max-connections"), QStringLiteral("none")} << 1;
    QTest::newRow("not an address") << QStringList{QStringLiteral("--db"), url, QStringLiteral("--listen"), QStringLiteral("256.1.1.1:1")} << 1;
}

void TestServerCli::badInvocations()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QByteArray err;
    QCOMPARE(run(args, QByteArray(), nullptr, &err), code);
    QVERIFY(err.startsWith("orvia-server: "));
}

void TestServerCli::errorsNameTheirCause_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    const QStringList list{QStringLiteral("user"), QStringLiteral("list")};
    QTest::newRow("not an SQLite file") << QStringLiteral("text") << list << 1 << QStringLiteral("is not an SQLite database");
    QTest::newRow("read-only file") << QStringLiteral("read-only") << list << 1 << QStringLiteral("is read-only");
    QTest::newRow("purge, negative days") << QString() << QStringList{QStringLiteral("purge"), QStringLiteral("-5")} << 2
                                          << QStringLiteral("use purge [DAYS], DAYS a positive number");
    QTest::newRow("purge, no number") << QString() << QStringList{QStringLiteral("purge"), QStringLiteral("soon")} << 2
                                      << QStringLiteral("use purge [DAYS], DAYS a positive number");
    QTest::newRow("backup without a file") << QString() << QStringList{QStringLiteral("backup")} << 2 << QStringLiteral("use backup FILE");
    QTest::newRow("migrate-to without a database") << QString() << QStringList{QStringLiteral("migrate-to")} << 2 << QStringLiteral("use migrate-to URL");
    QTest::newRow("resync with an argument") << QString() << QStringList{QStringLiteral("resync"), QStringLiteral("now")} << 2 << QStringLiteral("use resync");
    QTest::newRow("unknown option") << QString() << QStringList{QStringLiteral("--frobnicate"), QStringLiteral("resync")} << 2
                                    << QStringLiteral("Unknown option 'frobnicate'; see orvia-server --help");
}

void TestServerCli::errorsNameTheirCause()
{
    QFETCH(QString, file);
    QFETCH(QStringList, command);
    QFETCH(int, code);
    QFETCH(QString, message);
    // Readable by everybody, so that a test run as root can run the server as nobody, whom the permissions do bind.
    QTemporaryDir dir;
    QVERIFY(QFile::setPermissions(dir.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther));
    const QString path = dir.filePath(QStringLiteral("orvia.db"));
    QStringList args{QStringLiteral("--db"), QStringLiteral("sqlite:") + path};
    QString program = VelaServerProcess::binary();
    if (file == QLatin1String("text")) {
        QFile text(path);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write(QByteArray("not a database, but a letter of some length\n").repeated(200));
    } else if (file == QLatin1String("read-only")) {
        QCOMPARE(run({QStringLiteral("--db"), QStringLiteral("sqlite:") + path, QStringLiteral("user"), QStringLiteral("list")}), 0);
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadOther));
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther));
        if (::geteuid() == 0) {
            args.prepend(program);
            args = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")} + args;
            program = QStringLiteral("setpriv");
        }
    }
    QProcess p;
    p.start(program, args + command);
    QVERIFY2(p.waitForFinished(60000), "the command did not end");
    const QByteArray err = p.readAllStandardError();
    QVERIFY2(err.startsWith("orvia-server: ") && err.contains(message.toUtf8()), err.constData());
    QVERIFY2(!err.contains("WAL mode"), err.constData());
    QCOMPARE(p.exitCode(), code);
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

void TestServerCli::messagesInTheUsersLanguage()
{
    // The German test catalogue, as the build makes it, found where an installed one is.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral(ORVIA_BUILD_DIR));
    env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("de"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(VelaServerProcess::binary(),
            {QStringLiteral("--db"),
             QStringLiteral("sqlite:") + m_dir.filePath(QStringLiteral("german.db")),
             QStringLiteral("user"),
             QStringLiteral("add"),
             QStringLiteral("anna"),
             QStringLiteral("--password-stdin")});
    p.closeWriteChannel();
    QVERIFY2(p.waitForFinished(60000), "orvia-server did not end");
    QCOMPARE(QString::fromUtf8(p.readAllStandardError()), QStringLiteral("orvia-server: kein Passwort auf der Standardeingabe\n"));
    QCOMPARE(p.exitCode(), 1);
}

ORVIA_TEST_GUILESS_MAIN(TestServerCli)
#include "testservercli.moc"

// SPDX-License-Identifier: GPL-2.0-or-later
// The desktop services: the window starts and paints without their libraries, which the
// module orviadesktop brings at their first use; files of other places, the reminder sound.
#include "app/velaapp.h"
#include "app/velasettings.h"
#include "apptestenv.h"
#include "document/veladoc.h"
#include "model/veladesktop.h"
#include "model/velaentry.h"
#include "model/velawire.h"
#include "testsupport/pendingevents.h"
#include "testsupport/testmain.h"

#include <QLibraryInfo>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

#include <link.h>

namespace
{
// The shared objects of the process whose names contain part.
QStringList loaded(const char *part)
{
    // dl_iterate_phdr takes a plain function pointer, so its lambda can capture nothing; the text
    // to look for and the list to fill travel through the void pointer instead.
    struct Search {
        const char *part;
        QStringList found;
    } search{part, {}};
    dl_iterate_phdr(
        [](struct dl_phdr_info *info, size_t, void *data) {
            auto *s = static_cast<Search *>(data);
            // The null test has to come before strstr, which needs a real string. An object with
            // an empty name matches no part except an empty one.
            if (info->dlpi_name && std::strstr(info->dlpi_name, s->part))
                s->found << QString::fromLocal8Bit(info->dlpi_name);
            // Zero keeps the walk going; any other value would end it at this object.
            return 0;
        },
        &search);
    return search.found;
}

// Pieces of file names, matched anywhere in the path, so directories and version endings do not
// matter.
const char *const DesktopLibraries[] = {"libKF5KIOCore", "libKF5KIOGui", "libQt5Multimedia", "orviadesktop"};

// Answers each HTTP request on a loopback port: 200 with body for /calendar.xml, 404 for anything else.
class HttpServer : public QTcpServer
{
public:
    explicit HttpServer(const QByteArray &body)
        : m_body(body)
    {
        // One signal may stand for several waiting connections, so the loop takes them until none
        // is left.
        connect(this, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *socket = nextPendingConnection())
                serve(socket);
        });
    }

private:
    void serve(QTcpSocket *socket)
    {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket]() {
            // A request may arrive in pieces: they are collected until the empty line that ends an
            // HTTP header, and the answer waits until then.
            m_request += socket->readAll();
            if (!m_request.contains("\r\n\r\n"))
                return;
            // The space after the path is part of the match, so /calendar.xml2 would get the 404.
            const bool known = m_request.startsWith("GET /calendar.xml ");
            m_request.clear();
            const QByteArray body = known ? m_body : QByteArray("not here");
            socket->write((known ? QByteArray("HTTP/1.1 200 OK\r\n") : QByteArray("HTTP/1.1 404 Not Found\r\n"))
                          + "Content-Type: application/xml\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            // Closes after the written bytes have gone out, as the Connection: close header
            // promises.
            socket->disconnectFromHost();
        });
    }

    QByteArray m_body;
    QByteArray m_request;
};

// One entry, which is why the window test expects a count of 1; the fetch tests compare these
// bytes unchanged.
const QByteArray Calendar =
    "<?xml version = '1.0' encoding = 'ISO-8859-15' ?>\n<calendar>\n<entry>\n <localid>1</localid>\n <type>1</type>\n"
    " <title>Planning</title>\n <start>2027-01-04 10:00</start>\n <end>2027-01-04 11:00</end>\n</entry>\n</calendar>\n";

bool writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
}

// Qt Test runs the slots in the order they are declared. The window test must stay ahead of the
// others, since fetch and the reminder sound bring in libraries that its checks expect to be
// absent.
class TestVelaDesktop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        initAppTestEnvironment();
        VelaApp::setTrayCheck([]() {
            return true;
        });
    }

    // First: the libraries of the module are not in the process before this test uses them.
    void testWindowPaintsWithoutDesktopLibraries()
    {
        // Without this first look, a library that was there from the start would be blamed on the
        // window below.
        for (const char *library : DesktopLibraries)
            QVERIFY2(loaded(library).isEmpty(), library);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("calendar.xml"));
        QVERIFY(writeFile(file, Calendar));

        auto *window = new VelaApp;
        const QPointer<VelaApp> guard(window);
        window->openDocumentFile(QUrl::fromLocalFile(file));
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->getDocument()->count(), 1);
        // Work queued by the opening gets its turn before the second look, so a library loaded
        // late is noticed too.
        runPendingEvents();
        for (const char *library : DesktopLibraries)
            QVERIFY2(loaded(library).isEmpty(), qPrintable(loaded(library).join(QLatin1Char(' '))));
        // The guard is null if the window has already gone, and deleting null does nothing.
        delete guard.data();
    }

    void testFetch_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("read");

        QTest::newRow("served") << "/calendar.xml" << true;
        QTest::newRow("not found") << "/missing.xml" << false;
    }

    void testFetch()
    {
        QFETCH(QString, path);
        QFETCH(bool, read);
        // KIO reads http through a worker of its own, installed apart from its libraries.
        if (read && !QFile::exists(QLibraryInfo::location(QLibraryInfo::PluginsPath) + QStringLiteral("/kf5/kio/http.so")))
            QSKIP("KIO's http worker is not installed");
        HttpServer server(Calendar);
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QUrl url(QStringLiteral("http://127.0.0.1"));
        url.setPort(server.serverPort());
        url.setPath(path);

        QByteArray data;
        // The server answers from this same thread, so fetch has to let events run while it waits
        // for the reply.
        QCOMPARE(VelaDesktop::fetch(url, &data), read);
        if (read)
            QCOMPARE(data, Calendar);
        // Other places go through the module, which is loaded now.
        QVERIFY(!loaded("orviadesktop").isEmpty());
        QVERIFY(!loaded("libKF5KIOCore").isEmpty());
    }

    void testFetchRefused()
    {
        // A port nobody listens on: bound and released again.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        QUrl url(QStringLiteral("http://127.0.0.1/calendar.xml"));
        // The port is read before close(), after which the server no longer reports it.
        url.setPort(closed.serverPort());
        closed.close();
        QByteArray data("untouched");
        QVERIFY(!VelaDesktop::fetch(url, &data));
        QCOMPARE(data, QByteArray("untouched"));
    }

    void testReminderSoundPlaysThroughModule()
    {
        auto *window = new VelaApp;
        const QPointer<VelaApp> guard(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        VelaSettings *settings = window->getSettings();
        settings->doReminderDialog = false;
        settings->doReminderSound = true;
        // Points at the source of this test, a file that exists; the checks below look at the
        // player, not at what is heard.
        settings->reminderSound = QUrl::fromLocalFile(QFINDTESTDATA("testveladesktop.cpp"));
        VelaDoc *doc = window->getDocument();
        VelaEntry *e = doc->newEntry(VelaWire::Event, QDateTime(QDate(2002, 5, 7), QTime(9, 0)), QDateTime(QDate(2002, 5, 7), QTime(10, 0)));
        e->reminder = 15;
        doc->addEntry(e);
        window->alarm({e});
        // Two rounds: the first finds the player made by the alarm above and raises another alarm,
        // the second checks that there is still one player and not two.
        for (int round = 0; round < 2; ++round) {
            const QList<QObject *> players = window->findChildren<QObject *>(QStringLiteral("reminderSound"), Qt::FindDirectChildrenOnly);
            QCOMPARE(players.size(), 1);
            QCOMPARE(players.first()->metaObject()->className(), "QMediaPlayer");
            // The next reminder plays through the same player.
            window->alarm({e});
        }
        // The test itself does not link Qt Multimedia: the module brought it.
        QVERIFY(!loaded("libQt5Multimedia").isEmpty());
        doc->setModified(false);
        delete guard.data();
    }

    void testFetchLocalFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("calendar.xml"));
        QVERIFY(writeFile(file, Calendar));

        QByteArray data;
        QVERIFY(VelaDesktop::fetch(QUrl::fromLocalFile(file), &data));
        QCOMPARE(data, Calendar);
        // data still holds the calendar here; for the missing file the return value alone is
        // checked.
        QVERIFY(!VelaDesktop::fetch(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.xml"))), &data));
    }
};

ORVIA_TEST_MAIN(TestVelaDesktop)

#include "testveladesktop.moc"

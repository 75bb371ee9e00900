// SPDX-License-Identifier: GPL-2.0-or-later
#include <QBuffer>
#include <QDomDocument>
#include <QFile>
#include <QTest>

#include "document/veladoc.h"
#include "document/velaquiethost.h"
#include "document/velaxml.h"
#include "model/velawire.h"
#include "net/velarequest.h"
#include "testsupport/testmain.h"

namespace
{
QDateTime t(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2002, 5, day), QTime(hour, minute));
}

QByteArray golden(const char *name)
{
    // DATA_DIR is joined to "/" at compile time, so it must be defined as a string literal. A file
    // that cannot be opened gives an empty array, and the comparison in syncGolden() then fails.
    QFile file(QStringLiteral(DATA_DIR "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}
}

class TestVelaRequest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void syncGolden();
    void newCalendar();
    void envelope_data();
    void envelope();
    void headerCannotInjectElements();
    void writeToDevice();
    void rightsData();
    void userBusyData();
};

// A calendar with a clean entry, a dirty event, a dirty tombstone and a
// dirty recurring task: only the three dirty ones travel, in local id order,
// and no generated occurrence does.
void TestVelaRequest::syncGolden()
{
    VelaQuietHost host;
    VelaDoc doc(&host);
    doc.setUserId(7);
    doc.setSynctime(QStringLiteral("db1-7-4-12"));

    VelaEntry *clean = doc.newEntry(VelaWire::Event, t(6, 9), t(6, 10));
    clean->globalid = 100;
    clean->title = QStringLiteral("Clean");
    clean->dirty = 0;
    doc.addEntry(clean);

    // Made before the event but starting a day later, on the 8th against the 7th, so a request
    // sorted by start time instead of local id would not match the golden file.
    VelaEntry *task = doc.newEntry(VelaWire::Todo, t(8, 0), t(8, 17));
    task->title = QStringLiteral("Report");
    task->priority = 2;
    task->recurringtype = 1;
    task->occurevery = 1;
    task->occurendcount = 3;
    task->dirty = 1;
    doc.addEntry(task);

    VelaEntry *event = doc.newEntry(VelaWire::Event, t(7, 9, 30), t(7, 11));
    // The title mixes markup characters, the euro sign, which ISO-8859-15 has, and an arrow, which
    // it lacks, so the golden file fixes how each of them is written.
    event->title = QStringLiteral("Plan & review <draft> \u20ac \u2192");
    event->description = QStringLiteral("line 1\nline 2");
    event->reminder = 15;
    auto *anna = new VelaAccount(QStringLiteral("Anna"), QStringLiteral("anna@example.org"), 7);
    anna->status = 4;
    event->accounts << anna;
    event->dirty = 1;
    doc.addEntry(event);

    VelaEntry *gone = doc.newEntry(VelaWire::Event, t(9, 8), t(9, 9));
    // Set before the deletion on purpose: an entry with a global id stays as a tombstone, while
    // one that still has global id 0 leaves the calendar at once, as removedAfterSending() in the
    // merge test checks.
    gone->globalid = 101;
    doc.addEntry(gone);
    doc.deleteEntry(gone, false);

    // Without generated occurrences in the document, their absence from the request would prove
    // nothing.
    QVERIFY(!task->instances().isEmpty());
    const QByteArray request = VelaRequest::build(VelaWire::Sync,
                                                  {QStringLiteral("anna"), QStringLiteral("0cc175b9c0f1b6a831c399e269772661"), 7, doc.getSynctime()},
                                                  VelaRequest::syncData(&doc));
    QCOMPARE(request, golden("sync.request"));
}

void TestVelaRequest::newCalendar()
{
    VelaQuietHost host;
    VelaDoc doc(&host);
    doc.newDocument();
    VelaRequest::Header header;
    header.user = QStringLiteral("bob");
    header.pass = QStringLiteral("x");
    // Both values are read from the new document rather than written by hand, so the zeros
    // expected below also check what newDocument() leaves behind.
    header.userId = doc.getUserId();
    header.synctime = doc.getSynctime();
    const QByteArray request = VelaRequest::build(VelaWire::Sync, header, VelaRequest::syncData(&doc));
    QVERIFY(request.contains("\n <userid>0</userid>\n <synctime>0</synctime>\n</action>\n</calendar>\n\x1a"));
    // Byte 26 ends a message, so a second one would cut the request in two.
    QCOMPARE(request.count('\x1a'), 1);
}

void TestVelaRequest::envelope_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray head = "<?xml version = '1.0' encoding = 'ISO-8859-15' ?>\n<calendar>\n";
    const QByteArray who = " <version>1.0</version>\n <user>anna</user>\n <pass>d1g</pass>\n";
    QTest::newRow("userlist") << int(VelaWire::UserList) << QString() << head + "<action type=\"userlist\">\n" + who + "</action>\n</calendar>\n\x1a";
    QTest::newRow("getuserrights carries the user id")
        << int(VelaWire::GetUserRights) << QString() << head + "<action type=\"getuserrights\">\n" + who + " <userid>7</userid>\n</action>\n</calendar>\n\x1a";
    // The extra data goes after the closing action tag and straight before the closing calendar
    // tag; build() adds no line break of its own there.
    QTest::newRow("changepass") << int(VelaWire::ChangePass) << VelaRequest::changePassData(QStringLiteral("abc"))
                                << head + "<action type=\"changepass\">\n" + who + "</action>\n<newpass>abc</newpass></calendar>\n\x1a";
    QTest::newRow("getentries") << int(VelaWire::GetEntries) << VelaRequest::getEntriesData(4711)
                                << head + "<action type=\"getentries\">\n" + who + "</action>\n<globalid>4711</globalid></calendar>\n\x1a";
}

void TestVelaRequest::envelope()
{
    QFETCH(int, type);
    QFETCH(QString, data);
    QFETCH(QByteArray, expected);
    // Every row gets the same header, with user id 7 and synctime "s". A row whose expected text
    // lacks them therefore shows that this request type leaves them out.
    const VelaRequest::Header header{QStringLiteral("anna"), QStringLiteral("d1g"), 7, QStringLiteral("s")};
    QCOMPARE(VelaRequest::build(type, header, data), expected);
}

// The name comes from the preferences; a name made of markup must reach the
// server as a name, not as elements of the request.
void TestVelaRequest::headerCannotInjectElements()
{
    // Left unescaped, the user name would still give well-formed XML, with two user elements,
    // which the count below catches. The password and the synctime would already break the parse.
    const VelaRequest::Header header{QStringLiteral("eve</user><user>root"), QStringLiteral("p&<"), 3, QStringLiteral("1</synctime><totalsync/>")};
    QByteArray request = VelaRequest::build(VelaWire::Sync, header, QString());
    // Cuts off the terminator, which is not a legal XML character.
    request.chop(1);
    QDomDocument document;
    QString error;
    QVERIFY2(VelaXml::parse(request, &document, &error), qPrintable(error));
    const QDomElement action = document.documentElement().firstChildElement(QStringLiteral("action"));
    // elementsByTagName() searches all levels below the action, so an extra user element is
    // counted wherever it ends up.
    QCOMPARE(action.elementsByTagName(QStringLiteral("user")).count(), 1);
    QCOMPARE(action.firstChildElement(QStringLiteral("user")).text(), header.user);
    QCOMPARE(action.firstChildElement(QStringLiteral("pass")).text(), header.pass);
    QCOMPARE(action.firstChildElement(QStringLiteral("synctime")).text(), header.synctime);
    QVERIFY(action.firstChildElement(QStringLiteral("totalsync")).isNull());
}

void TestVelaRequest::writeToDevice()
{
    QBuffer buffer;
    // The buffer is not open yet, so write() must report the failure through its result.
    QVERIFY(!VelaRequest::write(&buffer, VelaWire::UserList, {}, QString()));
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    const VelaRequest::Header header{QStringLiteral("J\u00f6rg"), QStringLiteral("d"), 0, QString()};
    QVERIFY(VelaRequest::write(&buffer, VelaWire::UserList, header, QString()));
    // ISO-8859-15, as the declaration says: one byte for the umlaut.
    QVERIFY(buffer.data().contains("<user>J\xf6rg</user>"));
    QCOMPARE(buffer.data(), VelaRequest::build(VelaWire::UserList, header, QString()));
}

void TestVelaRequest::rightsData()
{
    VelaAccountList accounts;
    VelaAccount anna(QStringLiteral("Anna"), QString(), 7);
    VelaAccount bob(QStringLiteral("Bob"), QString(), 8);
    VelaAccount room(QStringLiteral("Room"), QString(), 9);
    accounts << &anna << &bob << &room;
    // Level 9 for the room lies above the highest right the request may carry, and user 7 is the
    // own user passed as the last argument.
    const QMap<quint32, int> levels{{8, 3}, {7, 4}, {9, 9}};
    // The 2 becomes the line for id 0, user 7 gets no line in spite of its level 4, Bob keeps his
    // 3, and the room's 9 is cut to 4.
    QCOMPARE(VelaRequest::setRightsData(2, accounts, levels, 7),
             QStringLiteral("<right id=\"0\" right=\"2\"/>\n<right id=\"8\" right=\"3\"/>\n<right id=\"9\" right=\"4\"/>\n"));
}

void TestVelaRequest::userBusyData()
{
    // Id 0 is dropped. The end lies seven days after the start, so 30 December 2002 leads to 6
    // January 2003, and months and days are written without leading zeros.
    QCOMPARE(VelaRequest::userBusyData({7, 0, 12}, QDate(2002, 12, 30)),
             QStringLiteral("<id>7</id>\n<id>12</id>\n<start>2002-12-30</start>\n<end>2003-1-6</end>\n"));
}

ORVIA_TEST_GUILESS_MAIN(TestVelaRequest)
#include "testvelarequest.moc"

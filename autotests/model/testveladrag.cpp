// SPDX-License-Identifier: GPL-2.0-or-later
#include <QApplication>
#include <QFile>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

#include "document/veladoc.h"
#include "document/velaquiethost.h"
#include "model/velaclock.h"
#include "model/veladrag.h"
#include "model/velaentry.h"
#include "testsupport/testmain.h"

namespace
{
VelaEntry *sampleEntry()
{
    auto *e = new VelaEntry(4, 1, QDateTime(QDate(2024, 5, 6), QTime(9, 30)), QDateTime(QDate(2024, 5, 6), QTime(11, 0)));
    e->globalid = 55;
    e->dirty = 0;
    e->title = QStringLiteral("Caf\u00e9 \u20ac meeting");
    e->description = QStringLiteral("Agenda");
    e->priority = 2;
    e->access = 1;
    auto *a = new VelaAccount(QStringLiteral("ann"), QStringLiteral("ann@example.org"), 3);
    a->type = 1;
    a->status = 4;
    e->accounts.append(a);
    return e;
}

// Two events, so that a test sees that the first is the one decoded. The accented letter is
// written as UTF-8 bytes, which suits the file tests.
const char VcsText[] =
    "BEGIN:VCALENDAR\n"
    "VERSION:1.0\n"
    "BEGIN:VEVENT\n"
    "SUMMARY:First from file \xc3\xa9\n"
    "DTSTART:20240510T080000\n"
    "DTEND:20240510T090000\n"
    "END:VEVENT\n"
    "BEGIN:VEVENT\n"
    "SUMMARY:Second from file\n"
    "DTSTART:20240511T080000\n"
    "DTEND:20240511T090000\n"
    "END:VEVENT\n"
    "END:VCALENDAR\n";

// As another calendar program puts an event on the clipboard or in a file.
const char IcsText[] =
    "BEGIN:VCALENDAR\r\n"
    "VERSION:2.0\r\n"
    "PRODID:-//Other//Calendar//EN\r\n"
    "BEGIN:VEVENT\r\n"
    "UID:first@other.example\r\n"
    "DTSTAMP:20240501T100000Z\r\n"
    "SUMMARY:First from file \xc3\xa9 \xe2\x82\xac\r\n"
    "DTSTART:20240510T080000\r\n"
    "DTEND:20240510T090000\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VEVENT\r\n"
    "UID:second@other.example\r\n"
    "DTSTAMP:20240501T100000Z\r\n"
    "SUMMARY:Second from file\r\n"
    "DTSTART:20240511T080000\r\n"
    "DTEND:20240511T090000\r\n"
    "END:VEVENT\r\n"
    "END:VCALENDAR\r\n";
}

// Checks both directions of VelaDrag: an entry offered as mime data in four formats, and mime data
// from elsewhere turned back into an entry. Most tests build a VelaDrag or a plain QMimeData, hand
// it to the static canDecode() and decode(), and compare the result with the source. A QMimeData
// with only some of the formats forces one way of decoding; one with several shows which format
// wins. decode() returns an entry that the caller must delete, hence the unique_ptr around each
// result. init() and cleanup() give each test function, and each data row, a document of its own.
class TestVelaDrag : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void formats();
    void provides_data();
    void provides();
    void entryRecord();
    void plainText();
    void latin1();
    void instance();
    void decodeVCalendar();
    void iCalendar();
    void decodeICalendar();
    void decodePrefersRecord();
    void emptyRecordFallsBack();
    void uriList_data();
    void uriList();
    void nothingToDecode();

private:
    // Returns the path of the written file, or an empty string if it cannot be opened, which the
    // caller has to check. The QFile closes when it goes out of scope, so the content is on disk
    // before a test decodes it. A name used by several rows, such as notes.txt, is simply written
    // over.
    QString writeFile(const QString &name, const QByteArray &content);
    VelaQuietHost *m_host = nullptr;
    VelaDoc *m_doc = nullptr;
    // Shared by all tests of the run and removed with the test object.
    QTemporaryDir m_dir;
};

void TestVelaDrag::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A fixed time, so that nothing which asks VelaClock for the present depends on the day the
    // test runs.
    VelaClock::setNowForTesting(QDateTime(QDate(2024, 5, 1), QTime(12, 0)));
}

void TestVelaDrag::cleanupTestCase()
{
    VelaClock::setNowForTesting(QDateTime());
}

void TestVelaDrag::init()
{
    m_host = new VelaQuietHost;
    m_doc = new VelaDoc(m_host);
}

void TestVelaDrag::cleanup()
{
    // The reverse order of init(): the document was given the host, so the host has to outlive it.
    delete m_doc;
    delete m_host;
}

QString TestVelaDrag::writeFile(const QString &name, const QByteArray &content)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(content);
    return path;
}

void TestVelaDrag::formats()
{
    // Declared before the drag here and in the other tests, so that the entry is destroyed after
    // the drag that was given a pointer to it.
    std::unique_ptr<VelaEntry> e(sampleEntry());
    VelaDrag drag(m_doc, e.get());
    // The order is part of the check: format(i) below has to count in the same order as this list.
    QCOMPARE(drag.formats(),
             (QStringList{QStringLiteral("text/x-vcalendar"),
                          QStringLiteral("application/orvia-entry"),
                          QStringLiteral("text/plain"),
                          QStringLiteral("text/calendar")}));
    QCOMPARE(QByteArray(drag.format(0)), QByteArray("text/x-vcalendar"));
    QCOMPARE(QByteArray(drag.format(1)), QByteArray("application/orvia-entry"));
    QCOMPARE(QByteArray(drag.format(2)), QByteArray("text/plain"));
    QCOMPARE(QByteArray(drag.format(3)), QByteArray("text/calendar"));
    // One past the end and a negative index both give a null pointer, so a caller can count up
    // until it meets one.
    QCOMPARE(drag.format(4), nullptr);
    QCOMPARE(drag.format(-1), nullptr);

    // The parent, when given, owns the object.
    QObject owner;
    // The owner is declared after the entry and is therefore destroyed first, taking this drag
    // with it while the entry still exists.
    QPointer<VelaDrag> owned = new VelaDrag(m_doc, e.get(), &owner);
    QCOMPARE(owned->parent(), &owner);
}

// The column isRecord picks the encoding that provides() expects: the binary record or the
// vCalendar text. The rows in other case show that mime names are compared without regard to case.
void TestVelaDrag::provides_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("provided");
    QTest::addColumn<bool>("isRecord");

    QTest::newRow("record") << QByteArray("application/orvia-entry") << true << true;
    QTest::newRow("record, other case") << QByteArray("Application/ORVIA-Entry") << true << true;
    QTest::newRow("vcalendar") << QByteArray("text/x-vcalendar") << true << false;
    QTest::newRow("vcalendar, other case") << QByteArray("TEXT/X-VCALENDAR") << true << false;
    QTest::newRow("plain") << QByteArray("text/plain") << true << false;
    QTest::newRow("html") << QByteArray("text/html") << false << false;
    QTest::newRow("account") << QByteArray("application/velaaccount") << false << false;
}

void TestVelaDrag::provides()
{
    QFETCH(QByteArray, format);
    QFETCH(bool, provided);
    QFETCH(bool, isRecord);
    std::unique_ptr<VelaEntry> e(sampleEntry());
    VelaDrag drag(m_doc, e.get());
    QCOMPARE(drag.provides(format.constData()), provided);
    QCOMPARE(drag.hasFormat(QString::fromLatin1(format)), provided);
    // encodedData() answers with the vCalendar text for a format it does not provide, while data()
    // answers with nothing. For text/html, provided and isRecord are both false: the first
    // comparison expects the whole text, the second an empty array.
    const QByteArray expected = isRecord ? VelaEntry::asByteArray(*e) : e->asvCalendar(m_doc, 0, true).toLatin1();
    QCOMPARE(drag.encodedData(format.constData()), expected);
    QCOMPARE(drag.data(QString::fromLatin1(format)), provided ? expected : QByteArray());
}

void TestVelaDrag::entryRecord()
{
    std::unique_ptr<VelaEntry> e(sampleEntry());
    e->recurringtype = 1;
    e->occurevery = 1;
    // The count includes the entry itself: 3 occurrences are the entry and 2 instances, the number
    // expected after decoding.
    e->occurendcount = 3;
    e->updRecurrence();
    VelaDrag drag(m_doc, e.get());
    QVERIFY(VelaDrag::canDecode(&drag));
    std::unique_ptr<VelaEntry> back(VelaDrag::decode(&drag));
    QVERIFY(back);
    QCOMPARE(back->localid, e->localid);
    QCOMPARE(back->globalid, 55u);
    // sampleEntry() cleared this flag; a decoded entry counts as changed.
    QCOMPARE(back->dirty, 1);
    QCOMPARE(back->title, e->title);
    QCOMPARE(back->description, e->description);
    QCOMPARE(back->start, e->start);
    QCOMPARE(back->end, e->end);
    QCOMPARE(back->priority, 2);
    QCOMPARE(back->access, 1);
    QCOMPARE(back->recurringtype, 1);
    // The test does not expand the decoded entry itself: decode() has to return it with its
    // instances made.
    QCOMPARE(back->instances().size(), 2);
    QCOMPARE(back->accounts.size(), 1);
    // The accounts must be separate objects, since both entries delete their own.
    QVERIFY(back->accounts.at(0) != e->accounts.at(0));
    QCOMPARE(back->accounts.at(0)->email, QStringLiteral("ann@example.org"));
    QCOMPARE(back->accounts.at(0)->status, 4);
}

void TestVelaDrag::plainText()
{
    std::unique_ptr<VelaEntry> e(sampleEntry());
    VelaDrag drag(m_doc, e.get());
    QVERIFY(drag.hasText());
    QVERIFY(drag.data(QStringLiteral("text/plain")).startsWith("BEGIN:VCALENDAR"));
    QVERIFY(drag.text().startsWith(QLatin1String("BEGIN:VCALENDAR")));
    // Trimmed, so that a line end after the last line does not matter.
    QVERIFY(drag.text().trimmed().endsWith(QLatin1String("END:VCALENDAR")));
    // The text read as text keeps the Latin-1 letters.
    QVERIFY(drag.text().contains(QStringLiteral("Caf\u00e9 ? meeting")));
}

void TestVelaDrag::latin1()
{
    std::unique_ptr<VelaEntry> e(sampleEntry());
    VelaDrag drag(m_doc, e.get());
    const QByteArray vcs = drag.data(QStringLiteral("text/x-vcalendar"));
    // One byte for the accented letter and a question mark for the euro sign, which Latin-1 cannot
    // hold.
    QVERIFY(vcs.contains("SUMMARY:Caf\xe9 ? meeting\n"));

    // The drag offers the record as well, and decoding takes it, so the euro sign survives here.
    // Only the object below, which has nothing but the text, shows the loss.
    std::unique_ptr<VelaEntry> fromRecord(VelaDrag::decode(&drag));
    QCOMPARE(fromRecord->title, QStringLiteral("Caf\u00e9 \u20ac meeting"));

    QMimeData onlyVcs;
    onlyVcs.setData(QStringLiteral("text/x-vcalendar"), vcs);
    std::unique_ptr<VelaEntry> fromVcs(VelaDrag::decode(&onlyVcs));
    QVERIFY(fromVcs);
    QCOMPARE(fromVcs->title, QStringLiteral("Caf\u00e9 ? meeting"));
}

void TestVelaDrag::instance()
{
    std::unique_ptr<VelaEntry> e(sampleEntry());
    e->recurringtype = 2;
    e->occurevery = 1;
    // Days count from Monday as 1. 6 May 2024 is a Monday, so Mondays and Thursdays with a count
    // of 4 give 6, 9, 13 and 16 May. The first is the entry itself, which leaves 3 instances, and
    // at(1) is 13 May.
    e->occurdays = {1, 4};
    e->occurendcount = 4;
    e->updRecurrence();
    QCOMPARE(e->instances().size(), 3);
    VelaDrag drag(m_doc, e->instances().at(1));
    std::unique_ptr<VelaEntry> back(VelaDrag::decode(&drag));
    QVERIFY(back);
    // The localid of sampleEntry(): a dragged instance still names its parent, and does not turn
    // into the recurring entry.
    QCOMPARE(back->parentId, 4u);
    QVERIFY(back->isInstance());
    QVERIFY(back->instances().isEmpty());
    QCOMPARE(back->start, e->instances().at(1)->start);
}

void TestVelaDrag::decodeVCalendar()
{
    QMimeData data;
    data.setData(QStringLiteral("text/x-vcalendar"), QByteArray(VcsText));
    QVERIFY(VelaDrag::canDecode(&data));
    std::unique_ptr<VelaEntry> e(VelaDrag::decode(&data));
    QVERIFY(e);
    QCOMPARE(e->start, QDateTime(QDate(2024, 5, 10), QTime(8, 0)));
    // Only the ASCII part is compared: the text has the next letter in UTF-8, while this format is
    // read as Latin-1 when it comes as mime data, as latin1() shows.
    QVERIFY(e->title.startsWith(QLatin1String("First from file")));
}

void TestVelaDrag::iCalendar()
{
    std::unique_ptr<VelaEntry> e(sampleEntry());
    e->reminder = 10;
    VelaDrag drag(m_doc, e.get());
    QVERIFY(drag.hasFormat(QStringLiteral("text/calendar")));
    QVERIFY(drag.provides("TEXT/CALENDAR"));
    const QByteArray ics = drag.data(QStringLiteral("text/calendar"));
    QCOMPARE(drag.encodedData("text/calendar"), ics);
    QVERIFY(ics.startsWith("BEGIN:VCALENDAR\r\n"));
    QVERIFY(ics.contains("\r\nVERSION:2.0\r\n"));
    // UTF-8: the euro sign that the vCalendar form loses is kept.
    QVERIFY(ics.contains("\r\nSUMMARY:Caf\xc3\xa9 \xe2\x82\xac meeting\r\n"));

    // Another program that takes only text/calendar gets the whole entry.
    QMimeData onlyIcs;
    onlyIcs.setData(QStringLiteral("text/calendar"), ics);
    QVERIFY(VelaDrag::canDecode(&onlyIcs));
    std::unique_ptr<VelaEntry> back(VelaDrag::decode(&onlyIcs));
    QVERIFY(back);
    QCOMPARE(back->title, e->title);
    QCOMPARE(back->description, e->description);
    QCOMPARE(back->start, e->start);
    QCOMPARE(back->end, e->end);
    QCOMPARE(back->reminder, 10u);
    QCOMPARE(back->priority, 2);
    QCOMPARE(back->accounts.size(), 1);
    QCOMPARE(back->accounts.at(0)->email, QStringLiteral("ann@example.org"));
    QCOMPARE(back->accounts.at(0)->status, 4);
    // Unlike the record, the calendar text brings no ids along, so the entry comes back as a new
    // one.
    QCOMPARE(back->localid, 0u);
    QCOMPARE(back->globalid, 0u);
}

void TestVelaDrag::decodeICalendar()
{
    QMimeData data;
    data.setData(QStringLiteral("text/calendar"), QByteArray(IcsText));
    QVERIFY(VelaDrag::canDecode(&data));
    std::unique_ptr<VelaEntry> e(VelaDrag::decode(&data));
    QVERIFY(e);
    QCOMPARE(e->title, QStringLiteral("First from file \u00e9 \u20ac"));
    QCOMPARE(e->start, QDateTime(QDate(2024, 5, 10), QTime(8, 0)));
    QCOMPARE(e->dirty, 1);

    // Offered both ways, the iCalendar text wins: it is UTF-8.
    data.setData(QStringLiteral("text/x-vcalendar"), QByteArray(VcsText));
    e.reset(VelaDrag::decode(&data));
    // Both texts have the same start and nearly the same title; only the iCalendar one ends in a
    // euro sign, which tells them apart.
    QCOMPARE(e->title, QStringLiteral("First from file \u00e9 \u20ac"));

    // Text that is no calendar is not taken for one.
    QMimeData broken;
    broken.setData(QStringLiteral("text/calendar"), QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nSUMMARY:cut"));
    // canDecode() goes by the offered format and does not parse the text. A true answer is no
    // promise, so callers still have to check decode() for null.
    QVERIFY(VelaDrag::canDecode(&broken));
    QVERIFY(!std::unique_ptr<VelaEntry>(VelaDrag::decode(&broken)));
}

void TestVelaDrag::decodePrefersRecord()
{
    std::unique_ptr<VelaEntry> e(sampleEntry());
    QMimeData data;
    data.setData(QStringLiteral("text/x-vcalendar"), QByteArray(VcsText));
    data.setData(QStringLiteral("application/orvia-entry"), VelaEntry::asByteArray(*e));
    std::unique_ptr<VelaEntry> back(VelaDrag::decode(&data));
    QVERIFY(back);
    QCOMPARE(back->title, e->title);

    // A broken record is not replaced by the text.
    data.setData(QStringLiteral("application/orvia-entry"), QByteArray("\x00\x00\x00\x01", 4));
    QVERIFY(!std::unique_ptr<VelaEntry>(VelaDrag::decode(&data)));
}

void TestVelaDrag::emptyRecordFallsBack()
{
    QMimeData data;
    // The format is present but has no bytes. This counts as no record at all, unlike the broken
    // one in decodePrefersRecord().
    data.setData(QStringLiteral("application/orvia-entry"), QByteArray());
    data.setData(QStringLiteral("text/x-vcalendar"), QByteArray(VcsText));
    std::unique_ptr<VelaEntry> e(VelaDrag::decode(&data));
    QVERIFY(e);
    QCOMPARE(e->start.date(), QDate(2024, 5, 10));
}

void TestVelaDrag::uriList_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("decodable");
    QTest::addColumn<QDate>("date");

    QTest::newRow("vcs first") << QStringList{QStringLiteral("a.vcs"), QStringLiteral("notes.txt")} << true << QDate(2024, 5, 10);
    QTest::newRow("vcs after a text file") << QStringList{QStringLiteral("notes.txt"), QStringLiteral("b.vcs")} << true << QDate(2024, 5, 10);
    // Both files hold an event on the same date, so the date cannot tell which was read; uriList()
    // looks at the end of the title for that.
    QTest::newRow("ics first") << QStringList{QStringLiteral("a.ics"), QStringLiteral("b.vcs")} << true << QDate(2024, 5, 10);
    QTest::newRow("ics after a picture") << QStringList{QStringLiteral("picture.png"), QStringLiteral("c.ics")} << true << QDate(2024, 5, 10);
    QTest::newRow("no vcs") << QStringList{QStringLiteral("notes.txt"), QStringLiteral("picture.png")} << false << QDate();
    QTest::newRow("empty list") << QStringList{} << false << QDate();
}

void TestVelaDrag::uriList()
{
    QFETCH(QStringList, names);
    QFETCH(bool, decodable);
    QFETCH(QDate, date);
    QList<QUrl> urls;
    for (const QString &name : qAsConst(names)) {
        QByteArray content = name.endsWith(QLatin1String(".vcs")) ? QByteArray(VcsText) : QByteArray("just some text\n");
        if (name.endsWith(QLatin1String(".ics")))
            content = IcsText;
        if (name.endsWith(QLatin1String(".png")))
            content = QByteArray::fromHex("89504e470d0a1a0a");
        const QString path = writeFile(name, content);
        QVERIFY(!path.isEmpty());
        urls.append(QUrl::fromLocalFile(path));
    }
    QMimeData data;
    data.setUrls(urls);
    QCOMPARE(VelaDrag::canDecode(&data), decodable);
    std::unique_ptr<VelaEntry> e(VelaDrag::decode(&data));
    QCOMPARE(bool(e), decodable);
    if (e) {
        // Reached only with an entry, so never for the empty list, on which first() and last()
        // below must not be called.
        QCOMPARE(e->start.date(), date);
        // Dropped files are read as the Import command reads them: both are UTF-8.
        QVERIFY2(e->title.startsWith(QStringLiteral("First from file \u00e9")), qPrintable(e->title));
        // Only the title in IcsText ends in a euro sign. For a.ics and b.vcs the right side is
        // true, so the .ics file must have been read; for a.vcs and notes.txt it is false.
        QCOMPARE(e->title.endsWith(QStringLiteral("\u20ac")), names.first().endsWith(QLatin1String(".ics")) || names.last().endsWith(QLatin1String(".ics")));
    }
}

void TestVelaDrag::nothingToDecode()
{
    QVERIFY(!VelaDrag::canDecode(nullptr));
    QVERIFY(!VelaDrag::decode(nullptr));
    QMimeData text;
    text.setText(QStringLiteral("BEGIN:VCALENDAR\n"));
    // A drag offers its calendar text as text/plain too, but plain text is not accepted back, even
    // when it begins like a calendar.
    QVERIFY(!VelaDrag::canDecode(&text));
    QVERIFY(!VelaDrag::decode(&text));

    QMimeData missing;
    missing.setUrls({QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("gone.vcs")))});
    // For files the name decides, without opening them: a missing .vcs file passes here and fails
    // only in decode().
    QVERIFY(VelaDrag::canDecode(&missing));
    QVERIFY(!VelaDrag::decode(&missing));
}

// Times of the iCalendar form are local times.
ORVIA_TEST_ZONE("Europe/Berlin")
ORVIA_TEST_MAIN(TestVelaDrag)
#include "testveladrag.moc"

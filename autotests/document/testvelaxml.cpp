// SPDX-License-Identifier: GPL-2.0-or-later
#include <QBuffer>
#include <QDomDocument>
#include <QDomElement>
#include <QTest>
#include <QTextCodec>
#include <QTextStream>

#include "document/velaxml.h"
#include "model/velaaccount.h"
#include "model/velaentry.h"
#include "testsupport/testmain.h"

namespace
{
// Hands back the exact text writeEntry puts on the stream, so an entry that writes nothing gives
// an empty string. instanceWritesNothing depends on that.
QString written(const VelaEntry &e)
{
    QString out;
    QTextStream s(&out);
    VelaXml::writeEntry(s, e);
    s.flush();
    return out;
}

// Parses the text as UTF-8 and returns the root element. QDom nodes are reference counted, so the
// returned handle keeps the element and what lies below it alive after the local document is gone.
// A parse failure just warns and goes on, so a mistake in a row's XML shows up in the test log and
// not as a failure at this point.
QDomElement firstElement(const QString &xml)
{
    QDomDocument doc;
    QString error;
    if (!VelaXml::parse(xml.toUtf8(), &doc, &error))
        qWarning("parse failed: %s", qPrintable(error));
    return doc.documentElement();
}

// Writes through the file's codec and reads back, as a saved calendar does.
QByteArray asFileBytes(const QString &body)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QTextStream s(&buffer);
    // Has to be set before the first output, and has to match the encoding named in the
    // declaration below. Otherwise the parser would decode the bytes with a different table from
    // the one that wrote them.
    s.setCodec("ISO-8859-15");
    // The body lands inside the calendar root as it is, so the caller must pass well-formed markup
    // with its text already encoded.
    s << "<?xml version = '1.0' encoding = 'ISO-8859-15' ?>\n<calendar>\n" << body << "</calendar>\n";
    // The stream buffers what it writes to a device. Without the flush the array could be returned
    // before the text has reached it.
    s.flush();
    return bytes;
}
}

// Qt Test runs the private slots as test functions. A slot ending in _data fills a table for the
// slot of the same name, which then runs once per row and fetches its columns by name, so a column
// and its QFETCH must agree in both name and type. The tests cover writing, reading single values
// and whole entries, a round trip through file bytes, and the refusal of bad or oversized input.
class TestVelaXml : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void encode_data();
    void encode();
    void encodedTextReadsBack_data();
    void encodedTextReadsBack();
    void encodedBytesAgree_data();
    void encodedBytesAgree();
    void fromLatin9();
    void dateTimeText();
    void parseDateTime_data();
    void parseDateTime();
    void parseIntList_data();
    void parseIntList();
    void readAccount_data();
    void readAccount();
    void readEntryDefaults();
    void readEntryRejectsInvalidTimes_data();
    void readEntryRejectsInvalidTimes();
    void tombstoneWritesIdentityOnly();
    void instanceWritesNothing();
    void roundTripEveryField();
    void hostileInput_data();
    void hostileInput();
    void limits_data();
    void limits();
    void deviceOversize();
    void keepsWhitespaceText();
    void parseElementsOneAtATime();
    void parseElementsLimits_data();
    void parseElementsLimits();
};

// The rows pin three outcomes for a character: it stays if ISO-8859-15 has a byte for it, it
// becomes a decimal reference if the codec lacks it or a parser would alter it, and it is dropped
// if XML cannot carry it. Markup characters become named entities.
void TestVelaXml::encode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << QStringLiteral("Lunch") << QStringLiteral("Lunch");
    QTest::newRow("markup") << QStringLiteral("a & <b> c") << QStringLiteral("a &amp; &lt;b&gt; c");
    // Text that looks like an entity is still plain text. Its ampersand is escaped again, so that
    // reading gives back the five characters the user typed.
    QTest::newRow("already escaped") << QStringLiteral("&amp;") << QStringLiteral("&amp;amp;");
    QTest::newRow("latin-9 euro stays") << QStringLiteral("5 \u20ac") << QStringLiteral("5 \u20ac");
    // ISO-8859-15 uses byte 0xA4 for the euro sign, so U+00A4 has no byte of its own. Written raw
    // it would be lost or come back as a euro.
    QTest::newRow("latin-1 only currency sign") << QStringLiteral("\u00a4") << QStringLiteral("&#164;");
    QTest::newRow("arrow") << QStringLiteral("a\u2192b") << QStringLiteral("a&#8594;b");
    // A surrogate pair becomes one reference for the whole code point: 0xD83D 0xDE00 is U+1F600,
    // which is 128512. Two references to the halves would not be well-formed XML.
    QTest::newRow("astral plane") << QStringLiteral("x\U0001F600") << QStringLiteral("x&#128512;");
    QTest::newRow("line breaks stay") << QStringLiteral("a\nb\tc") << QStringLiteral("a\nb\tc");
    // XML parsers turn a literal CR LF into a single LF. Written as a reference the carriage
    // return survives, while the line feed can stay as it is.
    QTest::newRow("carriage return") << QStringLiteral("a\r\nb") << QStringLiteral("a&#13;\nb");
    // XML 1.0 forbids U+0001 even as a reference, so there is no way to keep it. The "bad
    // reference" row of hostileInput shows the reader refusing that form.
    QTest::newRow("control dropped") << QStringLiteral("a\u0001b") << QStringLiteral("ab");
    // The surrogate is put in as a QChar because a string literal cannot name a lone one by its
    // code point.
    QTest::newRow("lone surrogate dropped") << (QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b")) << QStringLiteral("ab");
}

void TestVelaXml::encode()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(VelaXml::encode(text), expected);
}

void TestVelaXml::encodedTextReadsBack_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("markup") << QStringLiteral("Review & plan <draft> >>");
    QTest::newRow("latin-9") << QStringLiteral("\u0160koda \u017dofie \u0152uvre \u20ac \u0178");
    // The eight Latin-1 characters whose byte positions ISO-8859-15 gave to others, such as 0xBD
    // for the small oe ligature. A writer that treated the file as Latin-1 would bring them back
    // changed.
    QTest::newRow("latin-1 gaps") << QStringLiteral("\u00a4\u00a6\u00a8\u00b4\u00b8\u00bc\u00bd\u00be");
    QTest::newRow("beyond latin") << QStringLiteral("\u65e5\u672c \u2192 \U0001F600 \u0436");
    QTest::newRow("multi-line") << QStringLiteral("one\ntwo\r\nthree\n");
    QTest::newRow("umlauts") << QStringLiteral("M\u00fcller \u00e4\u00f6\u00df");
}

// Sends the text through encode(), the file codec and the parser. Whatever encode() turns into an
// entity or a reference must come back as the character it stood for, line breaks included.
void TestVelaXml::encodedTextReadsBack()
{
    QFETCH(QString, text);
    // The blank and the line break sit outside the t element, so they must not show up in the text
    // compared below.
    const QByteArray bytes = asFileBytes(QStringLiteral(" <t>") + VelaXml::encode(text) + QStringLiteral("</t>\n"));
    QDomDocument doc;
    QVERIFY(VelaXml::parse(bytes, &doc));
    QCOMPARE(doc.documentElement().firstChildElement(QStringLiteral("t")).text(), text);
}

void TestVelaXml::encodedBytesAgree_data()
{
    QTest::addColumn<QString>("text");
    // Every UTF-16 unit on its own between two letters, lone surrogates included.
    QString every;
    // The counter is wider than 16 bits on purpose: a ushort could not go past 0xFFFF and the loop
    // would not end. The letter after each unit keeps a high surrogate from joining a low one. The
    // string comes to 131072 units.
    for (uint c = 0; c <= 0xFFFF; ++c)
        every += QChar(ushort(c)) + QLatin1Char('a');
    QTest::newRow("every unit") << every;
    QTest::newRow("empty") << QString();
    QTest::newRow("markup and quotes") << QStringLiteral("\"a\" & 'b' <c> ]]> &amp;");
    // QStringLiteral takes its length from the array, so the leading U+0000 is part of the text
    // and does not end it.
    QTest::newRow("controls") << QStringLiteral("\u0000\u0001\t\n\r\u001f\u007f\u0080\u009f");
    // Includes U+10000 and U+10FFFF, the first and last code points that need a surrogate pair.
    QTest::newRow("pairs") << QStringLiteral("\U00010000\U0001F600\U0010FFFF");
    // Three units: 0xD83D, then 0xD83D 0xDE00. The first one is alone and the second starts a real
    // pair, so an encoder that skips two units after a bad high surrogate would lose the pair.
    QTest::newRow("high before pair") << (QString(QChar(0xD83D)) + QStringLiteral("\U0001F600"));
    // There is no unit after the surrogate to look at, so a lookahead without a length check would
    // read past the end.
    QTest::newRow("high at end") << (QStringLiteral("x") + QChar(0xD83D));
    QTest::newRow("low then high") << (QString(QChar(0xDE00)) + QChar(0xD83D) + QStringLiteral("y"));
    QTest::newRow("noncharacters") << QStringLiteral("\ufffd\ufffe\uffff\ufeff");
}

void TestVelaXml::encodedBytesAgree()
{
    // The file writer's bytes are encode() through the ISO-8859-15 converter,
    // appended to what the array already holds.
    QFETCH(QString, text);
    // The array starts out filled, so a writer that replaced its contents instead of appending
    // would fail the comparison.
    QByteArray bytes("<t>");
    VelaXml::appendEncoded(bytes, text);
    const QString encoded = VelaXml::encode(text);
    // Qt's own converter serves as the independent reference. encode() has already turned what the
    // codec lacks into references, so nothing should be left for the converter to substitute.
    QCOMPARE(bytes, QByteArray("<t>") + QTextCodec::codecForName("ISO-8859-15")->fromUnicode(encoded));
    // Skips the three bytes of the opening tag and decodes the rest. This gives back the encoded
    // text, with its references still in place, not the original text.
    QCOMPARE(VelaXml::fromLatin9(bytes.mid(3)), encoded);
}

// Compares the decoder with Qt's converter over all 256 byte values, control bytes included, and
// checks that empty input gives empty text.
void TestVelaXml::fromLatin9()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    QCOMPARE(VelaXml::fromLatin9(all), QTextCodec::codecForName("ISO-8859-15")->toUnicode(all));
    QCOMPARE(VelaXml::fromLatin9(QByteArray()), QString());
}

// The written form has no zero padding and stops at minutes. Seconds are cut off, not rounded:
// 23:59:59 becomes 23:59, so a written time can differ from the one in memory.
void TestVelaXml::dateTimeText()
{
    QCOMPARE(VelaXml::toString(QDateTime(QDate(2002, 5, 7), QTime(9, 5))), QStringLiteral("2002-5-7 9:5"));
    QCOMPARE(VelaXml::toString(QDateTime(QDate(2002, 12, 31), QTime(23, 59, 59))), QStringLiteral("2002-12-31 23:59"));
    QCOMPARE(VelaXml::toStringDate(QDate(2002, 5, 7)), QStringLiteral("2002-5-7"));
}

// A bad date makes the result invalid, while a time part that cannot be read as hour and minute
// falls back to midnight. A time that reads as numbers but is out of range, such as 25:00, makes
// the whole value invalid.
void TestVelaXml::parseDateTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    const QDate may7(2002, 5, 7);
    QTest::newRow("written form") << QStringLiteral("2002-5-7 9:5") << QDateTime(may7, QTime(9, 5));
    QTest::newRow("padded minutes") << QStringLiteral("2002-5-7 9:05") << QDateTime(may7, QTime(9, 5));
    QTest::newRow("date only") << QStringLiteral("2002-5-7") << QDateTime(may7, QTime(0, 0));
    // Three fields are not the hour and minute form, so the whole time part is given up: the
    // result is 0:00, not 9:05.
    QTest::newRow("with seconds reads midnight") << QStringLiteral("2002-5-7 9:05:30") << QDateTime(may7, QTime(0, 0));
    QTest::newRow("unparsable time reads midnight") << QStringLiteral("2002-5-7 x:y") << QDateTime(may7, QTime(0, 0));
    QTest::newRow("hour out of range") << QStringLiteral("2002-5-7 25:00") << QDateTime();
    QTest::newRow("impossible date") << QStringLiteral("2002-2-30 9:00") << QDateTime();
    QTest::newRow("two parts") << QStringLiteral("2002-5") << QDateTime();
    QTest::newRow("zero month") << QStringLiteral("2002-0-7") << QDateTime();
    QTest::newRow("negative year") << QStringLiteral("-2002-5-7") << QDateTime();
    QTest::newRow("empty") << QString() << QDateTime();
    // The blank before the date must not be taken for the separator between date and time. Split
    // there, the date part would be empty and the value invalid.
    QTest::newRow("leading space is no time part") << QStringLiteral(" 2002-5-7") << QDateTime(may7, QTime(0, 0));
}

void TestVelaXml::parseDateTime()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const QDateTime dt = VelaXml::parseDateTime(text);
    // Validity is compared first. For refused text nothing more is checked, so the parser is free
    // in what an invalid QDateTime holds.
    QCOMPARE(dt.isValid(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(dt, expected);
}

// An item that is no number is left out and the others keep their order: "1,,x,3" gives 1 and 3.
// Empty text gives an empty list, not a list holding a zero.
void TestVelaXml::parseIntList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("weekdays") << QStringLiteral("1,3,5") << QList<int>{1, 3, 5};
    QTest::newRow("bad items skipped") << QStringLiteral("1,,x,3") << QList<int>{1, 3};
    QTest::newRow("negative") << QStringLiteral("-1") << QList<int>{-1};
    QTest::newRow("empty") << QString() << QList<int>{};
}

void TestVelaXml::parseIntList()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, expected);
    QCOMPARE(VelaXml::parseIntList(text), expected);
}

// An account is kept if it has a name or an address. The id does not count: the row with id 5 and
// an empty name is dropped, while the guest with id 0 stays because of its address.
void TestVelaXml::readAccount_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("email");
    QTest::newRow("full") << QStringLiteral(
        "<account><id>4</id><name>Anna</name><email>a@x.org</email><type>1</type><status>3</status><attendee>1</attendee></account>")
                          << true << QStringLiteral("Anna") << QStringLiteral("a@x.org");
    QTest::newRow("address only is kept") << QStringLiteral("<account><id>0</id><name></name><email>guest@x.org</email></account>") << true << QString()
                                          << QStringLiteral("guest@x.org");
    QTest::newRow("name only") << QStringLiteral("<account><name>Room 1</name></account>") << true << QStringLiteral("Room 1") << QString();
    QTest::newRow("neither is dropped") << QStringLiteral("<account><id>5</id><name></name></account>") << false << QString() << QString();
    QTest::newRow("empty element") << QStringLiteral("<account/>") << false << QString() << QString();
}

void TestVelaXml::readAccount()
{
    QFETCH(QString, xml);
    QFETCH(bool, kept);
    QFETCH(QString, name);
    QFETCH(QString, email);
    // The test owns the account from here on, and the smart pointer also frees it when a
    // comparison below returns early.
    std::unique_ptr<VelaAccount> a(VelaXml::readAccount(firstElement(xml)));
    QCOMPARE(a != nullptr, kept);
    // For a dropped account the null result is the whole expectation, so the remaining columns are
    // not looked at.
    if (!a)
        return;
    QCOMPARE(a->name, name);
    QCOMPARE(a->email, email);
    // The other rows leave out some or all of the number elements, so these are checked just where
    // the XML gives them.
    if (QTest::currentDataTag() == QByteArray("full")) {
        QCOMPARE(a->id, 4u);
        QCOMPARE(a->type, 1);
        QCOMPARE(a->status, 3);
        QCOMPARE(a->attendee, 1);
    }
}

void TestVelaXml::readEntryDefaults()
{
    // No type: an event. A task without notime: notime false (the element decides, not the type).
    std::unique_ptr<VelaEntry> event(
        VelaXml::readEntry(firstElement(QStringLiteral("<entry><localid>4</localid><start>2002-5-7 9:5</start><end>2002-5-7 "
                                                       "10:0</end><dirty>0</dirty><bogus>1</bogus></entry>"))));
    QVERIFY(event);
    QCOMPARE(event->type, 1);
    QCOMPARE(event->localid, 4u);
    // An entry built in memory is written with dirty 1 unless told otherwise, as
    // tombstoneWritesIdentityOnly shows. A zero here proves that the element was read.
    QCOMPARE(event->dirty, 0);
    QCOMPARE(event->start, QDateTime(QDate(2002, 5, 7), QTime(9, 5)));

    std::unique_ptr<VelaEntry> task(
        VelaXml::readEntry(firstElement(QStringLiteral("<entry><type>2</type><start>2002-5-7 9:5</start><end>2002-5-7 10:0</end></entry>"))));
    QVERIFY(task);
    QCOMPARE(task->type, 2);
    QCOMPARE(task->notime, false);
    QCOMPARE(task->localid, 0u);

    // Numbers that cannot be read count as 0 and do not reject the entry, unlike start and end,
    // which must be valid.
    std::unique_ptr<VelaEntry> junk(VelaXml::readEntry(
        firstElement(QStringLiteral("<entry><localid>x</localid><priority>high</priority><start>2002-5-7 9:5</start><end>2002-5-7 10:0</end></entry>"))));
    QVERIFY(junk);
    QCOMPARE(junk->localid, 0u);
    QCOMPARE(junk->priority, 0);
}

// An entry needs both a valid start and a valid end. One of them missing, impossible or unreadable
// is enough to refuse it, whatever else it holds.
void TestVelaXml::readEntryRejectsInvalidTimes_data()
{
    QTest::addColumn<QString>("xml");
    QTest::newRow("no start") << QStringLiteral("<entry><end>2002-5-7 10:0</end><account><name>A</name></account></entry>");
    QTest::newRow("no end") << QStringLiteral("<entry><start>2002-5-7 10:0</start></entry>");
    QTest::newRow("impossible date") << QStringLiteral("<entry><start>2002-2-30 9:0</start><end>2002-3-1 10:0</end></entry>");
    // The date itself is fine. Hours run from 0 to 23, so 24:0 is refused and not carried over to
    // the next day.
    QTest::newRow("impossible time") << QStringLiteral("<entry><start>2002-2-3 24:0</start><end>2002-3-1 10:0</end></entry>");
    QTest::newRow("text") << QStringLiteral("<entry><start>tomorrow</start><end>later</end></entry>");
}

void TestVelaXml::readEntryRejectsInvalidTimes()
{
    QFETCH(QString, xml);
    QVERIFY(!VelaXml::readEntry(firstElement(xml)));
}

// Type -1 makes the writer leave out the description, priority, notime and recurrence values,
// although they are set below. The ids, title, times, type, user and accounts remain. The
// comparison is on the full text, so element order and indentation are pinned too.
void TestVelaXml::tombstoneWritesIdentityOnly()
{
    VelaEntry e(8, -1, QDateTime(QDate(2002, 5, 7), QTime(9, 5)), QDateTime(QDate(2002, 5, 7), QTime(10, 0)));
    e.globalid = 77;
    e.user = 3;
    e.title = QStringLiteral("Gone");
    e.description = QStringLiteral("hidden");
    e.priority = 4;
    e.notime = true;
    e.recurringtype = 1;
    e.occurevery = 1;
    e.accounts << new VelaAccount(QStringLiteral("Bo"), QString(), 3);
    QCOMPARE(written(e),
             QStringLiteral("<entry>\n <localid>8</localid>\n <globalid>77</globalid>\n <dirty>1</dirty>\n <title>Gone</title>\n"
                            " <start>2002-5-7 9:5</start>\n <end>2002-5-7 10:0</end>\n <type>-1</type>\n <user>3</user>\n"
                            " <account>\n  <id>3</id>\n  <name>Bo</name>\n </account>\n</entry>\n"));
}

// With a parent id set, here 12, the writer puts out nothing at all, not even an empty entry
// element.
void TestVelaXml::instanceWritesNothing()
{
    VelaEntry e(1, 1, QDateTime(QDate(2002, 5, 7), QTime(9, 5)), QDateTime(QDate(2002, 5, 7), QTime(10, 0)));
    e.parentId = 12;
    QCOMPARE(written(e), QString());
}

// Sets the fields to values that a reader skipping them would be unlikely to produce by chance,
// then writes, parses and compares them one by one. A field added to the file format needs a line
// in both halves of this test.
void TestVelaXml::roundTripEveryField()
{
    VelaEntry e(41, 2, QDateTime(QDate(2003, 1, 31), QTime(23, 59)), QDateTime(QDate(2003, 2, 2), QTime(0, 1)));
    // Above 2147483647, so it survives only if the id is read as an unsigned number.
    e.globalid = 4000000000u;
    e.user = 12;
    e.dirty = 0;
    e.access = 2;
    e.display = 3;
    e.priority = 9;
    e.notime = true;
    e.complete = true;
    e.reminder = 1440;
    e.reminderfired = true;
    e.recurringtype = 3;
    e.occurevery = 2;
    e.occurdays = {5};
    e.occurdaynumber = -1;
    // A leap day, valid because 2004 is a leap year. It would not survive date handling that
    // assumes 28 days.
    e.occurenddate = QDate(2004, 2, 29);
    e.occurendcount = 6;
    // Brings together the cases of encode(): markup, a euro that has its own byte, and an arrow
    // that needs a reference.
    e.title = QStringLiteral("A & B <c> \u20ac \u2192");
    e.description = QStringLiteral("line 1\n\nline 3 \U0001F600\n");
    auto *a = new VelaAccount(QStringLiteral("Eva \u0160"), QStringLiteral("eva@x.org"), 5);
    a->type = 1;
    a->status = 2;
    a->attendee = 1;
    // Without a name this account is kept for its address alone, so the reader must not drop it or
    // shift the list.
    auto *r = new VelaAccount(QString(), QStringLiteral("room@x.org"), 0);
    r->attendee = 2;
    e.accounts << a << r;

    QString body;
    QTextStream s(&body);
    // Goes through the stream operator, whereas written() calls writeEntry directly, so both ways
    // of writing an entry get used.
    s << e;
    s.flush();
    QDomDocument doc;
    QVERIFY(VelaXml::parse(asFileBytes(body), &doc));
    std::unique_ptr<VelaEntry> back(VelaXml::readEntry(doc.documentElement().firstChildElement(QStringLiteral("entry"))));
    QVERIFY(back);
    QCOMPARE(back->localid, e.localid);
    QCOMPARE(back->globalid, e.globalid);
    QCOMPARE(back->user, e.user);
    QCOMPARE(back->dirty, e.dirty);
    QCOMPARE(back->type, e.type);
    QCOMPARE(back->access, e.access);
    QCOMPARE(back->display, e.display);
    QCOMPARE(back->priority, e.priority);
    QCOMPARE(back->notime, e.notime);
    QCOMPARE(back->complete, e.complete);
    QCOMPARE(back->reminder, e.reminder);
    QCOMPARE(back->reminderfired, e.reminderfired);
    QCOMPARE(back->recurringtype, e.recurringtype);
    QCOMPARE(back->occurevery, e.occurevery);
    QCOMPARE(back->occurdays, e.occurdays);
    QCOMPARE(back->occurdaynumber, e.occurdaynumber);
    QCOMPARE(back->occurenddate, e.occurenddate);
    QCOMPARE(back->occurendcount, e.occurendcount);
    QCOMPARE(back->title, e.title);
    QCOMPARE(back->description, e.description);
    QCOMPARE(back->start, e.start);
    QCOMPARE(back->end, e.end);
    // Checked before the loop, since a failed QCOMPARE leaves the function and at() must not be
    // called past the end of a shorter list.
    QCOMPARE(back->accounts.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const VelaAccount *x = e.accounts.at(i);
        const VelaAccount *y = back->accounts.at(i);
        QCOMPARE(y->id, x->id);
        QCOMPARE(y->name, x->name);
        QCOMPARE(y->email, x->email);
        QCOMPARE(y->type, x->type);
        QCOMPARE(y->status, x->status);
        QCOMPARE(y->attendee, x->attendee);
    }
}

void TestVelaXml::hostileInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Eight levels each repeat the one below ten times, so lol9 stands for 100 million copies of
    // "lol", about 300 MB of text. The document has to be refused without expanding it.
    QTest::newRow("billion laughs") << QByteArray(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol \"lol\">\n"
        " <!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n"
        " <!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">\n"
        " <!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">\n"
        " <!ENTITY lol5 \"&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;\">\n"
        " <!ENTITY lol6 \"&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;\">\n"
        " <!ENTITY lol7 \"&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;\">\n"
        " <!ENTITY lol8 \"&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;\">\n"
        " <!ENTITY lol9 \"&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;\">\n"
        "]>\n<calendar><entry><title>&lol9;</title></entry></calendar>\n");
    QTest::newRow("external entity") << QByteArray(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE calendar [ <!ENTITY xxe SYSTEM \"file:///etc/passwd\"> ]>\n"
        "<calendar><entry><title>&xxe;</title></entry></calendar>\n");
    QTest::newRow("external dtd") << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE calendar SYSTEM \"http://127.0.0.1:1/x.dtd\">\n<calendar/>\n");
    // Declares no entity and points to nothing outside, yet is refused as well: a document type
    // declaration is enough by itself.
    QTest::newRow("plain doctype") << QByteArray("<!DOCTYPE calendar>\n<calendar/>\n");
    // nbsp comes from HTML. XML predefines just amp, lt, gt, quot and apos.
    QTest::newRow("undeclared entity") << QByteArray("<calendar><entry><title>&nbsp;</title></entry></calendar>");
    QTest::newRow("not xml") << QByteArray("BEGIN:VCALENDAR\nEND:VCALENDAR\n");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("unclosed") << QByteArray("<calendar><entry>");
    QTest::newRow("two roots") << QByteArray("<calendar/><calendar/>");
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end: 4 bytes plus the 11 of the tag make 15.
    QTest::newRow("binary") << QByteArray("\x00\x01\xff\xfe<calendar/>", 15);
    QTest::newRow("bad reference") << QByteArray("<calendar><t>&#1;</t></calendar>");
    QByteArray deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    // A reader that called itself once per level would go 100000 calls deep here, so the nesting
    // has to be stopped while reading.
    QTest::newRow("deep nesting") << deep;
}

// Both readers must refuse the input and say why. After a failed parse the document has no root,
// so a caller cannot go on with half a calendar.
void TestVelaXml::hostileInput()
{
    QFETCH(QByteArray, bytes);
    QDomDocument doc;
    QString error;
    QVERIFY(!VelaXml::parse(bytes, &doc, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(doc.documentElement().isNull());

    QString elementError;
    QVERIFY(!VelaXml::parseElements(
        bytes,
        [](const QDomElement &) {},
        &elementError));
    QVERIFY(!elementError.isEmpty());
}

// Rows come in pairs around a limit: a value equal to the limit passes, one beyond it is refused.
// The limits a row is not about are set high enough to stay out of the way.
void TestVelaXml::limits_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("maxDepth");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<qint64>("maxNodes");
    QTest::addColumn<bool>("accepted");
    const QByteArray depth4("<calendar><entry><account><name>x</name></account></entry></calendar>");
    // The root counts as level 1, so calendar, entry, account and name make 4. The text inside
    // name adds no level.
    QTest::newRow("depth at limit") << depth4 << 4 << qint64(1000) << qint64(100) << true;
    QTest::newRow("depth over limit") << depth4 << 3 << qint64(1000) << qint64(100) << false;
    QTest::newRow("size at limit") << depth4 << 32 << qint64(depth4.size()) << qint64(100) << true;
    QTest::newRow("size over limit") << depth4 << 32 << qint64(depth4.size() - 1) << qint64(100) << false;
    QByteArray wide("<calendar>");
    for (int i = 0; i < 1000; ++i)
        wide += "<a b='1'/>";
    wide += "</calendar>";
    // Attributes count as nodes: 1 root plus 1000 elements with one attribute each makes 2001.
    QTest::newRow("nodes at limit") << wide << 32 << qint64(1 << 20) << qint64(2001) << true;
    QTest::newRow("nodes over limit") << wide << 32 << qint64(1 << 20) << qint64(2000) << false;
    const QByteArray layout("<calendar>\n <a/>\n <a/>\n</calendar>\n");
    // Just the root and two a elements count, which makes 3. If the line breaks between them were
    // nodes, indented files would use up the limit sooner.
    QTest::newRow("layout blanks are no nodes") << layout << 32 << qint64(1000) << qint64(3) << true;
}

void TestVelaXml::limits()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, maxDepth);
    QFETCH(qint64, maxBytes);
    QFETCH(qint64, maxNodes);
    QFETCH(bool, accepted);
    VelaXml::Limits limits;
    limits.maxDepth = maxDepth;
    limits.maxBytes = maxBytes;
    limits.maxNodes = maxNodes;
    QDomDocument doc;
    QCOMPARE(VelaXml::parse(bytes, &doc, nullptr, limits), accepted);
}

// A device is read up to one byte past the limit. That byte is enough to tell an input that just
// fits from one that is too long, without loading the rest: 5021 bytes are offered here and 4097
// are read.
void TestVelaXml::deviceOversize()
{
    QByteArray bytes("<calendar>");
    bytes += QByteArray(5000, ' ');
    bytes += "</calendar>";
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    VelaXml::Limits limits;
    limits.maxBytes = 4096;
    QDomDocument doc;
    QString error;
    QVERIFY(!VelaXml::parse(&buffer, &doc, &error, limits));
    // Only one byte more than the limit is taken from the device.
    QCOMPARE(buffer.pos(), qint64(4097));

    // The refused attempt left the position at 4097, so without going back the second parse would
    // start in the middle of the blanks.
    buffer.seek(0);
    limits.maxBytes = bytes.size();
    QVERIFY(VelaXml::parse(&buffer, &doc, &error, limits));
    QCOMPARE(doc.documentElement().tagName(), QStringLiteral("calendar"));
}

void TestVelaXml::keepsWhitespaceText()
{
    // A title of blanks is a title, not formatting between elements.
    QDomDocument doc;
    QVERIFY(VelaXml::parse(QByteArray("<calendar>\n <meta>\n  <synctime>  </synctime>\n </meta>\n<e><![CDATA[<x>]]></e></calendar>"), &doc));
    const QDomElement root = doc.documentElement();
    QCOMPARE(root.firstChildElement(QStringLiteral("meta")).firstChildElement(QStringLiteral("synctime")).text(), QStringLiteral("  "));
    QCOMPARE(root.firstChildElement(QStringLiteral("e")).text(), QStringLiteral("<x>"));
    // The line breaks around synctime are layout and leave no text nodes, so the element is the
    // one child.
    QCOMPARE(root.firstChildElement(QStringLiteral("meta")).childNodes().size(), 1);
    QVERIFY(VelaXml::parse(QByteArray("<c><t>a &amp; <b/> z</t></c>"), &doc));
    // text() joins the pieces on both sides of the b element. The blank before it and the blank
    // after it both stay, hence two in a row.
    QCOMPARE(doc.documentElement().firstChildElement().text(), QStringLiteral("a &  z"));
}

// Follows a small calendar through parseElements, which hands over the root's children in file
// order. Stray text directly under the root is skipped, and an element stays attached to its
// parent during the call.
void TestVelaXml::parseElementsOneAtATime()
{
    const QByteArray bytes(
        "<?xml version = '1.0' encoding = 'ISO-8859-15' ?>\n<calendar>\n<meta>\n <synctime>  </synctime>\n</meta>\nstray text\n"
        "<entry>\n <title>caf\xe9 &amp; \xa4</title>\n <account>\n  <name>Anna</name>\n </account>\n</entry>\n<right id='3' right='2'/>\n</calendar>\n");
    QStringList tags;
    QStringList texts;
    int attendees = 0;
    QDomElement kept;
    QVERIFY(VelaXml::parseElements(bytes, [&](const QDomElement &element) {
        tags << element.tagName();
        // Inside the handler a failed QVERIFY returns from the lambda and not from the test. The
        // failure is still recorded, but the later elements are handled all the same.
        QVERIFY(element.parentNode().isElement());
        // The elements before it are gone already.
        QVERIFY(element.previousSibling().isNull());
        if (element.tagName() == QLatin1String("meta"))
            texts << element.firstChildElement(QStringLiteral("synctime")).text();
        if (element.tagName() == QLatin1String("entry")) {
            texts << element.firstChildElement(QStringLiteral("title")).text();
            attendees = element.elementsByTagName(QStringLiteral("account")).size();
        }
        if (element.tagName() == QLatin1String("right"))
            texts << element.attribute(QStringLiteral("id")) + element.attribute(QStringLiteral("right"));
        kept = element;
    }));
    QCOMPARE(tags, QStringList({QStringLiteral("meta"), QStringLiteral("entry"), QStringLiteral("right")}));
    QCOMPARE(texts, QStringList({QStringLiteral("  "), QStringLiteral("caf\u00e9 & \u20ac"), QStringLiteral("32")}));
    QCOMPARE(attendees, 1);
    // A copy the handler keeps stays whole after it was taken out of the document.
    QCOMPARE(kept.attribute(QStringLiteral("right")), QStringLiteral("2"));
}

void TestVelaXml::parseElementsLimits_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("maxElementNodes");
    QTest::addColumn<int>("handled");
    QTest::addColumn<bool>("accepted");
    // Each child has an element, an attribute and a text: three nodes; a thousand of them together are far over the cap.
    QByteArray many("<calendar>");
    for (int i = 0; i < 1000; ++i)
        many += "<a b='1'>x</a>\n";
    QTest::newRow("many small elements") << QByteArray(many + "</calendar>") << qint64(3) << 1000 << true;
    // The first child already has three nodes, so with a cap of 1 the handler is never called.
    QTest::newRow("one element over the cap") << QByteArray(many + "<a><b/></a></calendar>") << qint64(1) << 0 << false;
    // The last child has four nodes: a, b, c and d. The thousand before it fit the cap and have
    // been handed over by the time it is refused.
    QTest::newRow("the last element over the cap") << QByteArray(many + "<a><b/><c/><d/></a></calendar>") << qint64(3) << 1000 << false;
    // The root is never closed, which shows only at the end of the input, after all thousand
    // children have been handled.
    QTest::newRow("cut after whole elements") << many << qint64(3) << 1000 << false;
    QTest::newRow("empty root") << QByteArray("<calendar/>") << qint64(1) << 0 << true;
}

// A false result does not mean that nothing happened: the handler may have seen many elements by
// then. A caller that needs all or nothing has to collect them and act once the call has
// succeeded.
void TestVelaXml::parseElementsLimits()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, maxElementNodes);
    QFETCH(int, handled);
    QFETCH(bool, accepted);
    VelaXml::Limits limits;
    limits.maxElementNodes = maxElementNodes;
    // The whole-document cap does not apply here.
    limits.maxNodes = 1;
    int count = 0;
    QString error;
    QCOMPARE(VelaXml::parseElements(
                 bytes,
                 [&count](const QDomElement &) {
                     ++count;
                 },
                 &error,
                 limits),
             accepted);
    QCOMPARE(count, handled);
    QCOMPARE(error.isEmpty(), accepted);
}

// The class with Q_OBJECT is defined in this source file and not in a header, so its moc output
// has to be included below, after the class.
ORVIA_TEST_GUILESS_MAIN(TestVelaXml)
#include "testvelaxml.moc"

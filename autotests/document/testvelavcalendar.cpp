// SPDX-License-Identifier: GPL-2.0-or-later
#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTextStream>

#include <algorithm>

#include "document/veladoc.h"
#include "document/velaquiethost.h"
#include "document/velavcalendar.h"
#include "model/velaclock.h"
#include "model/velawire.h"
#include "testsupport/testmain.h"

namespace
{
// Minutes and seconds default to zero, so t(2002, 5, 8, 8) is eight o'clock sharp. No time zone is
// given, which makes the result local time, and an impossible date would give an invalid QDateTime
// instead of an error.
QDateTime t(int y, int m, int d, int h, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

// Text is taken as Latin-1, so a name passed here cannot hold UTF-8 sequences. The object is made
// on the heap and handed on through an entry's accounts list; no test deletes one itself.
VelaAccount *account(const char *name, const char *email, int status, int attendee)
{
    auto *a = new VelaAccount(QLatin1String(name), QLatin1String(email), 0);
    a->status = status;
    a->attendee = attendee;
    return a;
}

// The calendar of data/export.expected.vcs, built in code.
void fillCalendar(VelaDoc *doc)
{
    // The calendar user has to differ from the owner set on the board entry below (9), because
    // roundTripCalendar depends on the export holding both kinds of ROLE.
    doc->setUserId(7);
    VelaEntry *review = doc->newEntry(VelaWire::Event, t(2002, 5, 7, 9, 5), t(2002, 5, 7, 10, 0));
    review->title = QStringLiteral("Review");
    review->description = QStringLiteral("First line\nSecond line");
    review->access = 1;
    review->reminder = 15;
    // Type 2 is the weekly rule, with days counted from Monday as 1. Interval 1 and {1, 3, 5} are
    // the values that "W1 MO WE FR #0" reads into in rrule_data.
    review->recurringtype = 2;
    review->occurevery = 1;
    review->occurdays = {1, 3, 5};
    // The numbers match the words checked in attendeeLine: status 4 is CONFIRMED and 0 is NEEDS
    // ACTION, while a last argument of 1 goes with EXPECT=FYI. The second account has no name, so
    // an address standing alone is covered too.
    review->accounts << account("Anna Berg", "anna@example.org", 4, 0) << account("", "guest@example.net", 0, 1);
    doc->addEntry(review);

    VelaEntry *report = doc->newEntry(VelaWire::Todo, t(2002, 5, 8, 8), t(2002, 5, 10, 17));
    // The semicolon has to be escaped on export. Written plainly it would end the value on
    // reading, and the title would come back as "Report".
    report->title = QStringLiteral("Report; draft");
    report->access = 2;
    report->priority = 3;
    report->complete = true;
    report->recurringtype = 3;
    report->occurevery = 1;
    report->occurdays = {5};
    // With a day number other than 0 the entry in occurdays is a weekday, not a day of the month:
    // 5 with -1 means the last Friday. The end date set next limits the rule, so the count stays
    // 0.
    report->occurdaynumber = -1;
    report->occurenddate = QDate(2002, 12, 31);
    doc->addEntry(report);

    VelaEntry *board = doc->newEntry(VelaWire::Event, t(2002, 5, 15, 14), t(2002, 5, 15, 16));
    board->user = 9;
    board->title = QStringLiteral("Board");
    // Equals signs are the escape character of quoted-printable, and one at the end of a line
    // reads as a soft break. This text therefore returns unchanged only if the export escapes
    // them.
    board->description = QStringLiteral("a=b\nend=");
    board->priority = 1;
    board->recurringtype = 3;
    board->occurevery = 2;
    // The day number is left at 0 here, so 15 is a day of the month. Every second month for ten
    // times corresponds to the rule "MD2 15 #10".
    board->occurdays = {15};
    board->occurendcount = 10;
    board->accounts << account("Carl", "carl@example.com", 3, 0) << account("Dora", "dora@example.com", 2, 0);
    doc->addEntry(board);

    VelaEntry *gone = doc->newEntry(VelaWire::Event, t(2002, 5, 9, 9), t(2002, 5, 9, 10));
    gone->title = QStringLiteral("Deleted");
    gone->globalid = 33;
    doc->addEntry(gone);
    // An entry with a global id is deleted to show that deleted entries stay out of the export:
    // six entries are created here, but roundTripCalendar expects five back and leaves out of its
    // comparison whatever has a type of 0 or less.
    doc->deleteEntry(gone, false);

    VelaEntry *birthday = doc->newEntry(VelaWire::Event, t(2002, 3, 1, 0), t(2002, 3, 1, 23, 59));
    birthday->title = QStringLiteral("Birthday");
    // A yearly rule gets no days of its own here; its date is that of the start. 1 March 2002 is
    // day 31 + 28 + 1 = 60 of the year.
    birthday->recurringtype = 4;
    birthday->occurevery = 1;
    doc->addEntry(birthday);

    VelaEntry *dose = doc->newEntry(VelaWire::Event, t(2002, 5, 20, 8), t(2002, 5, 20, 8, 10));
    dose->title = QStringLiteral("Dose");
    dose->recurringtype = 1;
    dose->occurevery = 3;
    dose->occurendcount = 5;
    doc->addEntry(dose);
}

// Collects the export in memory. A failure is only printed as a warning, since a helper with a
// return value cannot use the QVERIFY macros; the caller's comparison then has to notice the
// incomplete bytes.
QByteArray exported(const VelaDoc *doc)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!VelaVCalendar::exportCalendar(doc, &buffer))
        qWarning("export failed");
    return bytes;
}

// The bytes are taken by value because QBuffer wants a pointer to a QByteArray that is not const.
// The copy lives as long as the buffer that reads from it.
VelaImportReport importReport(VelaDoc *doc, QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return VelaVCalendar::importCalendar(doc, &buffer);
}

// Reduces the report to its two counts for tests that need no messages. The number of entries read
// is returned, and skipped may be null when the caller does not care.
int import(VelaDoc *doc, const QByteArray &bytes, int *skipped)
{
    const VelaImportReport report = importReport(doc, bytes);
    if (skipped)
        *skipped = report.skipped();
    return report.imported();
}

// Parses a single entry without a document, so nothing assigns it a local id. The text is copied
// because QTextStream takes a pointer to a string that is not const. The caller owns the result
// and checks it for null before use.
VelaEntry *readOne(const QString &text)
{
    QString copy = text;
    QTextStream s(&copy);
    return VelaEntry::fromvCalendar(s, 0, 0);
}

// Sorting by local id gives the order in which entries were added, so tests can compare by
// position without relying on the order getEntries returns. The null date and type 0 are passed on
// as they are; deleted entries may be in the list, which roundTripCalendar filters out.
QList<VelaEntry *> byLocalId(const VelaDoc *doc, int type = 0)
{
    QList<VelaEntry *> list = doc->getEntries(QDate(), type);
    std::sort(list.begin(), list.end(), [](const VelaEntry *a, const VelaEntry *b) {
        return a->localid < b->localid;
    });
    return list;
}

// The columns of a repeat rule in a table, and the check of an entry against them.
void addRuleColumns()
{
    // QFETCH in compareRule finds these columns by name and type, so both must stay the same in
    // the two helpers. Their order fixes the order of the values in each row; a table may add its
    // own columns before and after them.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("every");
    QTest::addColumn<QList<int>>("days");
    QTest::addColumn<int>("daynumber");
    QTest::addColumn<int>("count");
    QTest::addColumn<QDate>("until");
}

// Works only inside a test whose data function called addRuleColumns, since the expected values
// come from the current row. A failed QCOMPARE returns from this helper alone: the failure is
// recorded, but the calling test goes on with its next line.
void compareRule(const VelaEntry *e)
{
    QFETCH(int, type);
    QFETCH(int, every);
    QFETCH(QList<int>, days);
    QFETCH(int, daynumber);
    QFETCH(int, count);
    QFETCH(QDate, until);
    QCOMPARE(e->recurringtype, type);
    QCOMPARE(e->occurevery, every);
    QCOMPARE(e->occurdays, days);
    QCOMPARE(e->occurdaynumber, daynumber);
    QCOMPARE(e->occurendcount, count);
    QCOMPARE(e->occurenddate, until);
}

// An event from 9:00 to 10:00 that is left open on purpose: callers append their own properties
// and mostly an END:VEVENT. The alarm cases count their minutes back from this 9:00.
const QString eventHead = QStringLiteral("BEGIN:VEVENT\nDTSTART:20020507T090000\nDTEND:20020507T100000\n");
}

// Tests of the vCalendar format in both directions. Small conversions come first, then the exact
// text of the export, the reading of single properties, whole files with damage in them, round
// trips through a second document, and files as other programs write them. Qt Test runs each
// private slot as a test and takes the rows for a slot from the one of the same name ending in
// _data; init and cleanup surround each row, so no row sees entries of another.
class TestVelaVCalendar : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void dateTimeForm_data();
    void dateTimeForm();
    void dayCodes();
    void pad_data();
    void pad();
    void headerAndTail();
    void exportGolden();
    void specLines();
    void fromvCalendarFields_data();
    void fromvCalendarFields();
    void attendeeLine();
    void rrule_data();
    void rrule();
    void unknownDayIsNotExported();
    void quotedLineBreaksTakeTheirReturns();
    void importEdgeCases_data();
    void importEdgeCases();
    void importAddsNewLocalEntries();
    void importFileEncodings_data();
    void importFileEncodings();
    void roundTripCalendar();
    void roundTripText_data();
    void roundTripText();
    void otherPrograms_data();
    void otherPrograms();
    void otherProgramsReport();
    void exportWritesValidRules();

private:
    // Members are destroyed in reverse order, so declaring the host first keeps it alive until the
    // document built on it is gone.
    std::unique_ptr<VelaQuietHost> m_host;
    std::unique_ptr<VelaDoc> m_doc;
};

// Qt Test calls this before each test function and again for each data row. The clock is set
// before the document exists, and the host is made before the document because the document's
// constructor takes a pointer to it.
void TestVelaVCalendar::init()
{
    // All dates in the tests lie around May 2002. With the present fixed at noon on 1 May, a
    // reminder for 7 May is still ahead, which importAddsNewLocalEntries needs to find its alarm
    // entry.
    VelaClock::setNowForTesting(t(2002, 5, 1, 12));
    m_host.reset(new VelaQuietHost);
    m_host->setPrintErrors(false);
    m_doc.reset(new VelaDoc(m_host.get()));
}

// Takes things down in the reverse order of init: the document before its host, and the fixed time
// last, when no document is left that was working with it.
void TestVelaVCalendar::cleanup()
{
    m_doc.reset();
    m_host.reset();
    VelaClock::setNowForTesting(QDateTime());
}

// The form is exactly YYYYMMDDTHHMMSS, fifteen characters. A null QDateTime as the expected value
// means that the text must be refused with an invalid result.
void TestVelaVCalendar::dateTimeForm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    QTest::newRow("plain") << QStringLiteral("20020507T090500") << t(2002, 5, 7, 9, 5);
    // The year needs three leading zeros when it is written back, more than one call of pad adds.
    QTest::newRow("year before 1000") << QStringLiteral("00020301T235900") << t(2, 3, 1, 23, 59);
    // The Z is accepted but causes no conversion: 09:05 in UTC is read as 09:05 local time,
    // whatever zone the test runs in.
    QTest::newRow("utc designator ignored") << QStringLiteral("20020507T090500Z") << t(2002, 5, 7, 9, 5);
    QTest::newRow("too short") << QStringLiteral("20020507T0905") << QDateTime();
    QTest::newRow("date only") << QStringLiteral("20020507") << QDateTime();
    QTest::newRow("month 13") << QStringLiteral("20021307T090500") << QDateTime();
    QTest::newRow("hour 25") << QStringLiteral("20020507T250500") << QDateTime();
    // All digits are well formed and day 30 is within the usual range, so only a check against the
    // real calendar refuses this one.
    QTest::newRow("30 february") << QStringLiteral("20020230T090500") << QDateTime();
    QTest::newRow("letters") << QStringLiteral("YYYYMMDDTHHMMSS") << QDateTime();
}

// Validity is compared first, so that a refused text ends there and only a valid time is written
// back.
void TestVelaVCalendar::dateTimeForm()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const QDateTime dt = VelaEntry::fromISO8601(text, 0, 0);
    QCOMPARE(dt.isValid(), expected.isValid());
    if (expected.isValid()) {
        QCOMPARE(dt, expected);
        // Writing produces no zone designator, so only the first fifteen characters of the input
        // can be expected back; this drops the Z of the UTC row.
        QCOMPARE(VelaEntry::toISO8601(dt, 0), text.left(15));
    }
}

// Day numbers run from 1 for Monday to 7 for Sunday, while the list counts from 0, hence d - 1.
// Both directions are checked for each day.
void TestVelaVCalendar::dayCodes()
{
    const QStringList codes{QStringLiteral("MO"),
                            QStringLiteral("TU"),
                            QStringLiteral("WE"),
                            QStringLiteral("TH"),
                            QStringLiteral("FR"),
                            QStringLiteral("SA"),
                            QStringLiteral("SU")};
    for (int d = 1; d <= 7; ++d) {
        QCOMPARE(VelaEntry::getDayString(d), codes.at(d - 1));
        QCOMPARE(VelaEntry::getDayNumber(codes.at(d - 1)), d);
    }
    // Day 0 has no code, and an unknown code reads as 0. The two fit together: a weekly rule can
    // hold an unreadable day as 0 and leave it out when written, as unknownDayIsNotExported
    // checks.
    QCOMPARE(VelaEntry::getDayString(0), QString());
    QCOMPARE(VelaEntry::getDayString(8), QString());
    QCOMPARE(VelaEntry::getDayNumber(QStringLiteral("XX")), 0);
    QCOMPARE(VelaEntry::getDayNumber(QString()), 0);
}

void TestVelaVCalendar::pad_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<uint>("width");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one digit") << 5 << 2u << QStringLiteral("05");
    QTest::newRow("two digits") << 12 << 2u << QStringLiteral("12");
    // The width does not mean filling up to that many digits. One zero is put in front of a number
    // that is too short, so 5 at width 4 gives "05" and not "0005".
    QTest::newRow("a single zero only") << 5 << 4u << QStringLiteral("05");
    QTest::newRow("zero") << 0 << 2u << QStringLiteral("00");
}

void TestVelaVCalendar::pad()
{
    QFETCH(int, value);
    QFETCH(uint, width);
    QFETCH(QString, expected);
    QCOMPARE(VelaEntry::pad(value, width), expected);
}

// The last argument of asvCalendar decides whether the entry is wrapped into a complete calendar.
// An entry of type 2 must come out as a VTODO, placed directly between the head and the tail.
void TestVelaVCalendar::headerAndTail()
{
    QCOMPARE(VelaVCalendar::head(), QStringLiteral("BEGIN:VCALENDAR\nPRODID:-//Tarnwick/Orvia 1.0//EN\nVERSION:1.0\n"));
    QCOMPARE(VelaVCalendar::tail(), QStringLiteral("END:VCALENDAR\n"));
    VelaEntry e(1, 2, t(2002, 5, 7, 9), t(2002, 5, 7, 10));
    const QString text = e.asvCalendar(m_doc.get(), 0, true);
    QVERIFY(text.startsWith(VelaVCalendar::head() + QStringLiteral("BEGIN:VTODO\n")));
    QVERIFY(text.endsWith(QStringLiteral("END:VTODO\n") + VelaVCalendar::tail()));
    // Without the wrapping only the component itself is written. The other tests rely on this when
    // they pass the text of an entry straight back to readOne.
    QVERIFY(!e.asvCalendar(m_doc.get(), 0, false).contains(QStringLiteral("VCALENDAR")));
}

// Compares the export of the calendar from fillCalendar with the stored file as a whole, so order,
// line ends and escapes all count. An intended change of the format needs the stored file changed
// as well.
void TestVelaVCalendar::exportGolden()
{
    fillCalendar(m_doc.get());
    // The weekly review must have been expanded into its repetitions before the export runs. These
    // must not show up as entries of their own, which is seen in roundTripCalendar getting back
    // exactly five entries.
    QVERIFY(!m_doc->getEntry(1)->instances().isEmpty());
    // DOCUMENT_DATA_DIR has to be a string literal supplied by the build, because it is joined
    // with the file name by placing the two literals side by side.
    QFile golden(QStringLiteral(DOCUMENT_DATA_DIR "/export.expected.vcs"));
    QVERIFY(golden.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(exported(m_doc.get())), QString::fromUtf8(golden.readAll()));
}

// Checks the written lines one by one and then reads the same text back. Each expected line starts
// and ends with a line break, so a match inside a longer line does not count.
void TestVelaVCalendar::specLines()
{
    VelaEntry e(1, 1, t(2002, 5, 7, 9, 5), t(2002, 5, 7, 10));
    e.reminder = 15;
    e.recurringtype = 3;
    e.occurevery = 1;
    e.occurdays = {5};
    e.occurdaynumber = -1;
    const QString text = e.asvCalendar(m_doc.get(), 0, false);
    // The alarm is written as a point in time, not as minutes: 09:05 less the reminder of 15
    // minutes is 08:50.
    QVERIFY(text.contains(QStringLiteral("\nDALARM:20020507T085000;;1;beep!\n")));
    QVERIFY(text.contains(QStringLiteral("\nDTSTART:20020507T090500\nDTEND:20020507T100000\n")));
    // The day number -1 is written as "1-", the last such weekday of the month, and #0 stands for
    // a rule without a limit on its count.
    QVERIFY(text.contains(QStringLiteral("\nRRULE:MP1 1- FR #0\n")));
    QVERIFY(text.contains(QStringLiteral("\nPRIORITY:0\n")));
    // Access 0 means that nothing was chosen. It has to be left out entirely, because a CLASS line
    // of whatever value would read back as 1 or 2.
    QVERIFY(!text.contains(QStringLiteral("CLASS")));

    std::unique_ptr<VelaEntry> back(readOne(text));
    QVERIFY(back);
    QCOMPARE(back->reminder, 15u);
    QCOMPARE(back->occurdaynumber, -1);
    QCOMPARE(back->occurdays, QList<int>{5});
    // The entry was written with local id 1, but ids are no part of the format. What is read is a
    // new entry with neither a local nor a global id, marked as dirty.
    QCOMPARE(back->localid, 0u);
    QCOMPARE(back->globalid, 0u);
    QCOMPARE(back->dirty, 1);
}

// The lines of a row are placed inside the event of eventHead, and "field" names the member that
// fromvCalendarFields compares. A new field name therefore needs a branch there too.
void TestVelaVCalendar::fromvCalendarFields_data()
{
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");
    // CONFIDENTIAL and PRIVATE both become 2, in upper or lower case, and other words become 1.
    // Only a missing line leaves 0, so "no class" and "public" stay apart.
    QTest::newRow("class confidential") << QStringLiteral("CLASS:CONFIDENTIAL") << QStringLiteral("access") << QVariant(2);
    QTest::newRow("class private") << QStringLiteral("CLASS:private") << QStringLiteral("access") << QVariant(2);
    QTest::newRow("class public") << QStringLiteral("CLASS:PUBLIC") << QStringLiteral("access") << QVariant(1);
    QTest::newRow("class other") << QStringLiteral("CLASS:SECRET") << QStringLiteral("access") << QVariant(1);
    QTest::newRow("no class") << QString() << QStringLiteral("access") << QVariant(0);
    QTest::newRow("priority") << QStringLiteral("PRIORITY:4") << QStringLiteral("priority") << QVariant(4);
    QTest::newRow("bad priority") << QStringLiteral("PRIORITY:high") << QStringLiteral("priority") << QVariant(0);
    // The presence of the property alone marks the entry as complete; its value is not required to
    // be a date.
    QTest::newRow("completed value ignored") << QStringLiteral("COMPLETED:whenever") << QStringLiteral("complete") << QVariant(true);
    // A plain semicolon ends the value, so the rest is lost; with a backslash before it, as in the
    // next row, it belongs to the text and the backslash is removed.
    QTest::newRow("summary cut at plain semicolon") << QStringLiteral("SUMMARY:Lunch;with Bo") << QStringLiteral("title") << QVariant(QStringLiteral("Lunch"));
    QTest::newRow("summary escaped semicolon") << QStringLiteral("SUMMARY:Lunch\\;with Bo") << QStringLiteral("title")
                                               << QVariant(QStringLiteral("Lunch;with Bo"));
    // Only the first colon of the line separates the property from its value; later ones belong to
    // the text.
    QTest::newRow("summary with colons") << QStringLiteral("SUMMARY:Re: 10:30") << QStringLiteral("title") << QVariant(QStringLiteral("Re: 10:30"));
    QTest::newRow("empty summary ignored") << QStringLiteral("SUMMARY:") << QStringLiteral("title") << QVariant(QString());
    QTest::newRow("unknown property") << QStringLiteral("X-FOO:bar\nLOCATION:Room") << QStringLiteral("title") << QVariant(QString());
    // Two things happen at the line end: =0A gives the line break, and the = after it joins the
    // next line of the file to this one. In the soft break row below only the joining is left, so
    // "one" and "two" run together.
    QTest::newRow("description two lines") << QStringLiteral("DESCRIPTION;QUOTED-PRINTABLE:one=0A=\ntwo") << QStringLiteral("description")
                                           << QVariant(QStringLiteral("one\ntwo"));
    QTest::newRow("description crlf break") << QStringLiteral("DESCRIPTION;QUOTED-PRINTABLE:one=0D=0A=\ntwo") << QStringLiteral("description")
                                            << QVariant(QStringLiteral("one\ntwo"));
    QTest::newRow("description soft break") << QStringLiteral("DESCRIPTION;QUOTED-PRINTABLE:one=\ntwo") << QStringLiteral("description")
                                            << QVariant(QStringLiteral("onetwo"));
    // Without the quoted-printable parameter nothing is decoded, and the = at the end does not
    // pull in the next line either.
    QTest::newRow("description not encoded") << QStringLiteral("DESCRIPTION:one=0A=") << QStringLiteral("description") << QVariant(QStringLiteral("one=0A="));
    // The parameter as vCalendar 1.0 also writes it, and the escapes of other programs in their charsets.
    QTest::newRow("encoding parameter") << QStringLiteral("DESCRIPTION;ENCODING=QUOTED-PRINTABLE:one=0D=0A=\ntwo") << QStringLiteral("description")
                                        << QVariant(QStringLiteral("one\ntwo"));
    // The escapes give bytes, not characters: C3 and A9 together are one letter. They must be
    // gathered first and converted from the charset afterwards.
    QTest::newRow("utf-8 escapes") << QStringLiteral("SUMMARY;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Caf=C3=A9 M=C3=BCller =E2=82=AC")
                                   << QStringLiteral("title") << QVariant(QStringLiteral("Caf\u00e9 M\u00fcller \u20ac"));
    // The byte DF followed by a plain "e" is no valid UTF-8, so with no charset named it is read
    // as ISO-8859-1, where it is the sharp s.
    QTest::newRow("escapes without charset, not utf-8")
        << QStringLiteral("DESCRIPTION;QUOTED-PRINTABLE:Stra=DFe") << QStringLiteral("description") << QVariant(QStringLiteral("Stra\u00dfe"));
    // Byte A4 is the euro sign in ISO-8859-15 but a different sign in ISO-8859-1, so this row
    // fails if the named charset is passed over. The parameters also stand in the other order than
    // above.
    QTest::newRow("iso-8859-15 escapes") << QStringLiteral("SUMMARY;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-15:=A4 5") << QStringLiteral("title")
                                         << QVariant(QStringLiteral("\u20ac 5"));
    // An escape is decoded once: =3D becomes an equals sign, and the "b" after it is not taken for
    // part of a new escape. The blank before the soft break is kept.
    QTest::newRow("escaped equals and soft break") << QStringLiteral("DESCRIPTION;QUOTED-PRINTABLE:a=3Db =\nc") << QStringLiteral("description")
                                                   << QVariant(QStringLiteral("a=b c"));
    // "=G" holds no hexadecimal digits and "=0" is one digit short at the end of the text. Both
    // stay in the text as they were, and nothing is dropped.
    QTest::newRow("broken escape kept") << QStringLiteral("DESCRIPTION;QUOTED-PRINTABLE:a=G=0") << QStringLiteral("description")
                                        << QVariant(QStringLiteral("a=G=0"));
    // The time is turned into minutes before the start: 9:00 less 8:45 gives 15.
    QTest::newRow("alarm") << QStringLiteral("DALARM:20020507T084500") << QStringLiteral("reminder") << QVariant(15u);
    // This alarm lies 45 minutes after the start. The reminder is an unsigned count of minutes
    // before it, so it has to become 0 and not wrap around to a huge number.
    QTest::newRow("alarm after start") << QStringLiteral("DALARM:20020507T094500") << QStringLiteral("reminder") << QVariant(0u);
    QTest::newRow("bad alarm") << QStringLiteral("DALARM:soon") << QStringLiteral("reminder") << QVariant(0u);
}

void TestVelaVCalendar::fromvCalendarFields()
{
    QFETCH(QString, lines);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    std::unique_ptr<VelaEntry> e(readOne(eventHead + lines + QStringLiteral("\nEND:VEVENT\n")));
    QVERIFY(e);
    // A field name missing from the branches below leaves this value invalid, so it does not hold
    // what the row wanted to compare.
    QVariant actual;
    if (field == QLatin1String("access"))
        actual = e->access;
    else if (field == QLatin1String("priority"))
        actual = e->priority;
    else if (field == QLatin1String("complete"))
        actual = e->complete;
    else if (field == QLatin1String("title"))
        actual = e->title;
    else if (field == QLatin1String("description"))
        actual = e->description;
    else if (field == QLatin1String("reminder"))
        actual = e->reminder;
    QCOMPARE(actual, expected);
}

// Seven attendee lines cover names, bare addresses, missing brackets and stray characters. Each is
// checked by its position in the accounts list, so the order of the file must be kept.
void TestVelaVCalendar::attendeeLine()
{
    std::unique_ptr<VelaEntry> e(readOne(eventHead
                                         + QStringLiteral("ATTENDEE;STATUS=TENTATIVE;EXPECT=FYI:MAILTO:Bob Smith <bob@example.org>\n"
                                                          "ATTENDEE;ROLE=OWNER;STATUS=CONFIRMED:ann@example.org\n"
                                                          "ATTENDEE;STATUS=DECLINED;EXPECT=REQUEST:<only@example.org>\n"
                                                          "ATTENDEE;STATUS=NEEDS ACTION:Cy <cy@example.org\n"
                                                          "ATTENDEE:MAILTO:\n"
                                                          "ATTENDEE: < Dee <dee@example.org\n"
                                                          "ATTENDEE:E\rd <ed@exa\rmple.org>\r\r\n"
                                                          "END:VEVENT\n")));
    QVERIFY(e);
    // One fewer than the lines above: "MAILTO:" with nothing after it gives no account. The later
    // positions are therefore one lower than their line.
    QCOMPARE(e->accounts.size(), 6);
    const VelaAccount *bob = e->accounts.at(0);
    // The blank before "<" separates name and address; it is not kept in the name.
    QCOMPARE(bob->name, QStringLiteral("Bob Smith"));
    QCOMPARE(bob->email, QStringLiteral("bob@example.org"));
    QCOMPARE(bob->status, 3);
    QCOMPARE(bob->attendee, 1);
    QCOMPARE(bob->id, 0u);
    QCOMPARE(e->accounts.at(1)->email, QStringLiteral("ann@example.org"));
    QCOMPARE(e->accounts.at(1)->status, 4);
    // EXPECT=FYI sets this field to 1, as for Bob; a line that does not name EXPECT leaves it at
    // 0.
    QCOMPARE(e->accounts.at(1)->attendee, 0);
    // "<" as the first character is no name separator.
    QCOMPARE(e->accounts.at(2)->email, QStringLiteral("<only@example.org>"));
    QCOMPARE(e->accounts.at(2)->status, 2);
    // The closing bracket is missing in this line, and the address runs to the end of the line
    // instead.
    QCOMPARE(e->accounts.at(3)->email, QStringLiteral("cy@example.org"));
    QCOMPARE(e->accounts.at(3)->status, 0);
    // A name with a "<" of its own: the last one separates, as the export writes it back.
    QCOMPARE(e->accounts.at(4)->name, QStringLiteral(" < Dee"));
    QCOMPARE(e->accounts.at(4)->email, QStringLiteral("dee@example.org"));
    // Carriage returns inside the line are no part of a name or an address.
    QCOMPARE(e->accounts.at(5)->name, QStringLiteral("Ed"));
    QCOMPARE(e->accounts.at(5)->email, QStringLiteral("ed@example.org"));
}

// A rule is a letter for its kind with the interval attached, then its days, then either #count or
// an end date. A count of 0 means no limit. The columns after the rule are type, interval, days,
// day number, count and end date.
void TestVelaVCalendar::rrule_data()
{
    QTest::addColumn<QString>("rule");
    addRuleColumns();
    QTest::newRow("weekly") << QStringLiteral("W1 MO WE FR #0") << 2 << 1 << QList<int>{1, 3, 5} << 0 << 0 << QDate();
    // An unknown code keeps its place in the list as day 0 and does not make the whole rule fail.
    QTest::newRow("weekly unknown code") << QStringLiteral("W2 MO XX #3") << 2 << 2 << QList<int>{1, 0} << 0 << 3 << QDate();
    QTest::newRow("last friday") << QStringLiteral("MP1 1- FR #0") << 3 << 1 << QList<int>{5} << -1 << 0 << QDate();
    QTest::newRow("any minus is last") << QStringLiteral("MP1 2- MO #0") << 3 << 1 << QList<int>{1} << -1 << 0 << QDate();
    QTest::newRow("second tuesday") << QStringLiteral("MP1 2+ TU #5") << 3 << 1 << QList<int>{2} << 2 << 5 << QDate();
    // An end date takes the place of the count, so the count stays 0, and only the date part is
    // kept.
    QTest::newRow("until date") << QStringLiteral("MP1 1- FR 20021231T000000") << 3 << 1 << QList<int>{5} << -1 << 0 << QDate(2002, 12, 31);
    QTest::newRow("day of month") << QStringLiteral("MD2 15 #10") << 3 << 2 << QList<int>{15} << 0 << 10 << QDate();
    // A position without a weekday names no day, so the entry does not repeat and its type falls
    // back to 0. The interval read before that remains at 1, unlike with an unknown letter, where
    // it stays 0.
    QTest::newRow("signed without weekday") << QStringLiteral("MP1 1+ #0") << 0 << 1 << QList<int>{} << 0 << 0 << QDate();
    QTest::newRow("monthly without modifier") << QStringLiteral("MD1 #0") << 0 << 1 << QList<int>{} << 0 << 0 << QDate();
    QTest::newRow("daily") << QStringLiteral("d3 #5") << 1 << 3 << QList<int>{} << 0 << 5 << QDate();
    // The day of the year is read over and not kept, so the list of days is empty. On export it is
    // worked out again from the start.
    QTest::newRow("yearly") << QStringLiteral("YD1 60 #0") << 4 << 1 << QList<int>{} << 0 << 0 << QDate();
    QTest::newRow("single token") << QStringLiteral("D1") << 1 << 1 << QList<int>{} << 0 << 0 << QDate();
    // With an unknown letter nothing of the rule is taken over, not even the count of 2.
    QTest::newRow("unknown frequency") << QStringLiteral("X1 #2") << 0 << 0 << QList<int>{} << 0 << 0 << QDate();
    // An interval that reads as 0 or less would store a rule that never repeats; it is read as 1.
    QTest::newRow("garbage") << QStringLiteral("W#### ## #x") << 2 << 1 << QList<int>{0} << 0 << 0 << QDate();
    QTest::newRow("yearly by month") << QStringLiteral("YM2 5 #13") << 4 << 2 << QList<int>{} << 0 << 13 << QDate();
    QTest::newRow("yearly by month, until") << QStringLiteral("YM1 7 20101231T000000") << 4 << 1 << QList<int>{} << 0 << 0 << QDate(2010, 12, 31);
    QTest::newRow("yearly by month, lower case") << QStringLiteral("ym3 5 #0") << 4 << 3 << QList<int>{} << 0 << 0 << QDate();
    QTest::newRow("zero interval") << QStringLiteral("YD0 140 #13") << 4 << 1 << QList<int>{} << 0 << 13 << QDate();
    QTest::newRow("no interval") << QStringLiteral("D #5") << 1 << 1 << QList<int>{} << 0 << 5 << QDate();
    // The minus here belongs to the interval and must not be mistaken for the "last" sign of a
    // monthly position. The interval becomes 1, while day 9 and the count of 4 are kept.
    QTest::newRow("negative interval") << QStringLiteral("MD-2 9 #4") << 3 << 1 << QList<int>{9} << 0 << 4 << QDate();
}

void TestVelaVCalendar::rrule()
{
    QFETCH(QString, rule);
    std::unique_ptr<VelaEntry> e(readOne(eventHead + QStringLiteral("RRULE:") + rule + QStringLiteral("\nEND:VEVENT\n")));
    QVERIFY(e);
    compareRule(e.get());
}

void TestVelaVCalendar::unknownDayIsNotExported()
{
    // A weekly rule keeps a code it could not read as day 0; written back, that day is no word of the rule.
    std::unique_ptr<VelaEntry> e(readOne(eventHead + QStringLiteral("RRULE:W2 MO XX FR #3\nEND:VEVENT\n")));
    QVERIFY(e);
    // The unreadable code stays between the two good ones. The export below has to leave out just
    // this day and keep the others in their order.
    QCOMPARE(e->occurdays, (QList<int>{1, 0, 5}));
    const QString text = e->asvCalendar(m_doc.get(), 0, false);
    QVERIFY2(text.contains(QStringLiteral("\nRRULE:W2 MO FR #3\n")), qPrintable(text));
}

void TestVelaVCalendar::quotedLineBreaksTakeTheirReturns()
{
    // =0D=0A is a line break; so is =0D=0D=0A, as a text twice converted has it. Read once, the text reads the same again.
    std::unique_ptr<VelaEntry> e(readOne(eventHead + QStringLiteral("DESCRIPTION;QUOTED-PRINTABLE:a=0D=0Ab=0D=0D=0Ac=0Dd\nEND:VEVENT\n")));
    QVERIFY(e);
    // The return before "d" has no line feed after it, so it is no line break and stays in the
    // text as a character.
    QCOMPARE(e->description, QStringLiteral("a\nb\nc\rd"));
    std::unique_ptr<VelaEntry> again(readOne(e->asvCalendar(m_doc.get(), 0, false)));
    QVERIFY(again);
    QCOMPARE(again->description, e->description);
}

// Files that are damaged, cut off or oddly written. "Skipped" counts the entries that were
// recognised but could not be read; lines outside of entries do not count. The titles are expected
// in the order of import.
void TestVelaVCalendar::importEdgeCases_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("imported");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<QStringList>("titles");
    const QByteArray ev = eventHead.toUtf8();
    // Both events share the same times, so their titles alone tell which of them were read. The
    // second one often stands behind the damage to prove that the import goes on.
    const QByteArray one = ev + "SUMMARY:one\nEND:VEVENT\n";
    const QByteArray two = ev + "SUMMARY:two\nEND:VEVENT\n";
    const QStringList oneTwo{QStringLiteral("one"), QStringLiteral("two")};

    QTest::newRow("empty") << QByteArray() << 0 << 0 << QStringList{};
    QTest::newRow("header only") << QByteArray("BEGIN:VCALENDAR\nVERSION:1.0\nEND:VCALENDAR\n") << 0 << 0 << QStringList{};
    QTest::newRow("two events") << "BEGIN:VCALENDAR\n" + one + two + "END:VCALENDAR\n" << 2 << 0 << oneTwo;
    // A to-do needs its DUE time; a start alone is not enough. It is counted as skipped, and the
    // event after it is still read.
    QTest::newRow("to-do without due is skipped, not the end")
        << one + "BEGIN:VTODO\nSUMMARY:no due\nDTSTART:20020507T090000\nEND:VTODO\n" + two << 2 << 1 << oneTwo;
    QTest::newRow("impossible dates") << one + "BEGIN:VEVENT\nDTSTART:20021340T250000\nDTEND:20020230T100000\nEND:VEVENT\n" + two << 2 << 1 << oneTwo;
    QTest::newRow("date without time") << QByteArray("BEGIN:VEVENT\nDTSTART:20020507\nDTEND:20020508\nEND:VEVENT\n") + two << 1 << 1
                                       << QStringList{QStringLiteral("two")};
    QTest::newRow("end before begin") << "END:VEVENT\nEND:VCALENDAR\n" + one << 1 << 0 << QStringList{QStringLiteral("one")};
    // The first event has no END line. The BEGIN of the next one closes it, and what was read up
    // to then is kept; in the row below the end of the file does the same.
    QTest::newRow("unterminated then next") << ev + "SUMMARY:one\n" + two << 2 << 0 << oneTwo;
    QTest::newRow("unterminated at end") << "BEGIN:VCALENDAR\n" + ev + "SUMMARY:one" << 1 << 0 << QStringList{QStringLiteral("one")};
    QTest::newRow("blank lines between") << "\n\n" + one + "\n\n\n" + two + "\n" << 2 << 0 << oneTwo;
    QTest::newRow("crlf") << QByteArray(one + two).replace("\n", "\r\n") << 2 << 0 << oneTwo;
    QTest::newRow("cr cr lf") << QByteArray(one + two).replace("\n", "\r\r\n") << 2 << 0 << oneTwo;
    // Property names, component names and the letters T and Z within the times are all accepted in
    // lower case.
    QTest::newRow("lower case") << QByteArray("begin:vevent\nsummary:one\ndtstart:20020507t090000\ndtend:20020507t100000z\nend:vevent\n") << 1 << 0
                                << QStringList{QStringLiteral("one")};
    QTest::newRow("qp ending in = at end of file") << ev + "SUMMARY:one\nDESCRIPTION;QUOTED-PRINTABLE:abc=" << 1 << 0 << QStringList{QStringLiteral("one")};
    // The soft breaks take the END and the next BEGIN into the description: one entry, ended by the second END.
    QTest::newRow("qp soft break swallowing the rest")
        << ev + "SUMMARY:one\nDESCRIPTION;QUOTED-PRINTABLE:abc=\nEND:VEVENT=\n" + two << 1 << 0 << QStringList{QStringLiteral("two")};
    // Both lines ending in = are soft breaks, so END:VEVENT is drawn into the description and the
    // entry is closed by the end of the file. The incomplete escapes must not disturb this.
    QTest::newRow("qp broken escape") << ev + "SUMMARY:one\nDESCRIPTION;QUOTED-PRINTABLE:=Z=0=\n=\nEND:VEVENT\n"
                                      << 1 << 0 << QStringList{QStringLiteral("one")};
    // The summary belongs to the alarm, and must not replace the title of the event around it.
    QTest::newRow("nested alarm") << ev + "SUMMARY:one\nBEGIN:VALARM\nSUMMARY:alarm\nEND:VALARM\nEND:VEVENT\n" + two << 2 << 0 << oneTwo;
    QTest::newRow("nested alarm left open") << ev + "SUMMARY:one\nBEGIN:VALARM\nDESCRIPTION:alarm\nEND:VEVENT\n" + two << 2 << 0 << oneTwo;
    // The alarm and the event around it are both still open when the next BEGIN:VEVENT comes. It
    // starts a new event, and the first one is kept.
    QTest::newRow("nested alarm, next event inside") << ev + "SUMMARY:one\nBEGIN:VALARM\n" + two << 2 << 0 << oneTwo;
    // A component of another kind is passed over with its contents. It is not counted as skipped,
    // which is kept for events and to-dos that cannot be read.
    QTest::newRow("journal ignored") << "BEGIN:VJOURNAL\nSUMMARY:j\nDTSTART:20020507T090000\nEND:VJOURNAL\n" + one << 1 << 0
                                     << QStringList{QStringLiteral("one")};
    QTest::newRow("no colon lines") << "garbage\n:VEVENT\nBEGIN\n" + one << 1 << 0 << QStringList{QStringLiteral("one")};
    // The length is given because the first byte is zero; without it the text would be taken as
    // empty. The escapes, colons, semicolon and line breaks add up to 12 bytes.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe\x01:\x02;\n\x80\x81:\n", 12) + one << 1 << 0 << QStringList{QStringLiteral("one")};
    // Four megabytes in one line must arrive in full, as the expected title has the same length,
    // and the event after it must still be found.
    QTest::newRow("megabyte summary") << ev + "SUMMARY:" + QByteArray(4 * 1024 * 1024, 'x') + "\nEND:VEVENT\n" + two << 2 << 0
                                      << QStringList{QString(4 * 1024 * 1024, QLatin1Char('x')), QStringLiteral("two")};
    QTest::newRow("megabyte garbage line") << QByteArray(3 * 1024 * 1024, ';') + "\n" + one << 1 << 0 << QStringList{QStringLiteral("one")};
    QTest::newRow("begin without kind") << "BEGIN:\nBEGIN:;\n" + one << 1 << 0 << QStringList{QStringLiteral("one")};
    // Cut off after the first byte of a UTF-8 sequence, the file is no UTF-8: its last letter is ISO-8859-1.
    QTest::newRow("iso-8859-1 letter at the very end") << ev + "SUMMARY:Caf\xe9" << 1 << 0 << QStringList{QStringLiteral("Caf\u00e9")};
    QTest::newRow("utf-8 text") << ev + "SUMMARY:Caf\xc3\xa9 \xe2\x82\xac\nEND:VEVENT\n" << 1 << 0 << QStringList{QStringLiteral("Caf\u00e9 \u20ac")};
}

void TestVelaVCalendar::importEdgeCases()
{
    QFETCH(QByteArray, text);
    QFETCH(int, imported);
    QFETCH(int, skipped);
    QFETCH(QStringList, titles);
    // Starts at a value no count can have, so a number that was not filled in would show.
    int skippedCount = -1;
    QCOMPARE(import(m_doc.get(), text, &skippedCount), imported);
    QCOMPARE(skippedCount, skipped);
    QCOMPARE(m_doc->count(), imported);
    QStringList got;
    for (const VelaEntry *e : byLocalId(m_doc.get()))
        got << e->title;
    QCOMPARE(got, titles);
    // Entries that were only skipped leave the document unmodified; it counts as changed only if
    // something was added.
    QCOMPARE(m_doc->isModified(), imported > 0);
}

// Importing adds to a document and replaces nothing: the existing entry must keep its id and its
// object, while the new one gets the next id.
void TestVelaVCalendar::importAddsNewLocalEntries()
{
    VelaEntry *existing = m_doc->newEntry(VelaWire::Event, t(2002, 5, 1, 9), t(2002, 5, 1, 10));
    existing->title = QStringLiteral("existing");
    m_doc->addEntry(existing);
    // Adding the first entry may already have marked the document as modified. Clearing the mark
    // makes the later check speak for the import alone.
    m_doc->setModified(false);
    m_doc->setUserId(4);

    const QByteArray text = (eventHead + QStringLiteral("SUMMARY:new\nDALARM:20020507T083000\nEND:VEVENT\n")).toUtf8();
    QCOMPARE(import(m_doc.get(), text, nullptr), 1);
    QCOMPARE(m_doc->count(), 2);
    QCOMPARE(m_doc->getEntry(1), existing);
    VelaEntry *e = m_doc->getEntry(2);
    QVERIFY(e);
    QCOMPARE(e->title, QStringLiteral("new"));
    QCOMPARE(e->dirty, 1);
    QCOMPARE(e->globalid, 0u);
    // The calendar user was set to 4 above, but the imported entry has owner 0. The id of the user
    // is not written into it.
    QCOMPARE(e->user, 0u);
    QVERIFY(m_doc->isModified());
    // Imported reminders take part in the alarm at once.
    QCOMPARE(m_doc->getAlarmEntry(), e);
}

// Here the encoding of the file itself is tested, so the summaries are raw bytes without a CHARSET
// parameter or quoted-printable escapes.
void TestVelaVCalendar::importFileEncodings_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("summary");
    QTest::addColumn<QString>("expected");
    QTest::newRow("UTF-8") << QByteArray() << QByteArray("Caf\xc3\xa9 \xe2\x82\xac \xe6\x97\xa5") << QStringLiteral("Caf\u00e9 \u20ac \u65e5");
    // The literal is split before the "e" because a hexadecimal escape takes in all hexadecimal
    // digits that follow; in one piece it would read as \x9fe. The mark at the start must not keep
    // the file from being read.
    QTest::newRow("UTF-8 with a byte-order mark") << QByteArray("\xef\xbb\xbf")
                                                  << QByteArray(
                                                         "Stra\xc3\x9f"
                                                         "e")
                                                  << QStringLiteral("Stra\u00dfe");
    // Older programs wrote their locale's 8-bit encoding; read as UTF-8 it would turn into replacement characters.
    QTest::newRow("ISO-8859-1") << QByteArray() << QByteArray("Caf\xe9 M\xfcller \xa3") << QStringLiteral("Caf\u00e9 M\u00fcller \u00a3");
}

void TestVelaVCalendar::importFileEncodings()
{
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, summary);
    QFETCH(QString, expected);
    const QByteArray bytes =
        start + "BEGIN:VCALENDAR\nBEGIN:VEVENT\nDTSTART:20020507T090000\nDTEND:20020507T100000\nSUMMARY:" + summary + "\nEND:VEVENT\nEND:VCALENDAR\n";
    QCOMPARE(import(m_doc.get(), bytes, nullptr), 1);
    QCOMPARE(m_doc->getEntries().first()->title, expected);
}

// Exports the full calendar, reads it into a second document, and compares twice: first the text
// of a new export, then the fields one by one, which shows where a difference lies.
void TestVelaVCalendar::roundTripCalendar()
{
    fillCalendar(m_doc.get());
    const QByteArray bytes = exported(m_doc.get());

    VelaQuietHost host;
    VelaDoc doc2(&host);
    int skipped = -1;
    // Review, report, board, birthday and dose come back; the deleted entry does not.
    QCOMPARE(import(&doc2, bytes, &skipped), 5);
    QCOMPARE(skipped, 0);
    // The owner is not carried: imported entries are the calendar user's own.
    QCOMPARE(exported(&doc2), QByteArray(bytes).replace("ROLE=ATTENDEE", "ROLE=OWNER"));

    const QList<VelaEntry *> a = byLocalId(m_doc.get());
    QList<VelaEntry *> original;
    // The deleted entry can still be in the first document under a type of 0 or less. It leaves a
    // gap in the local ids as well, so the two lists are matched by position and not by id.
    for (VelaEntry *e : a) {
        if (e->type > 0)
            original << e;
    }
    const QList<VelaEntry *> back = byLocalId(&doc2);
    QCOMPARE(back.size(), original.size());
    for (int i = 0; i < back.size(); ++i) {
        const VelaEntry *x = original.at(i);
        const VelaEntry *y = back.at(i);
        QCOMPARE(y->type, x->type);
        QCOMPARE(y->title, x->title);
        QCOMPARE(y->description, x->description);
        QCOMPARE(y->start, x->start);
        QCOMPARE(y->end, x->end);
        QCOMPARE(y->access, x->access);
        QCOMPARE(y->priority, x->priority);
        QCOMPARE(y->complete, x->complete);
        QCOMPARE(y->reminder, x->reminder);
        QCOMPARE(y->recurringtype, x->recurringtype);
        QCOMPARE(y->occurevery, x->occurevery);
        QCOMPARE(y->occurdaynumber, x->occurdaynumber);
        QCOMPARE(y->occurenddate, x->occurenddate);
        QCOMPARE(y->occurendcount, x->occurendcount);
        // A yearly rule is read without its day, as the rows of rrule_data show, so the lists of
        // days need not agree for type 4.
        if (x->recurringtype != 4)
            QCOMPARE(y->occurdays, x->occurdays);
        // Repetitions are not part of the file; the second document works them out from the rule.
        // An equal number shows that the rule means the same there.
        QCOMPARE(y->instances().size(), x->instances().size());
        QCOMPARE(y->accounts.size(), x->accounts.size());
        for (int j = 0; j < y->accounts.size(); ++j) {
            QCOMPARE(y->accounts.at(j)->name, x->accounts.at(j)->name);
            QCOMPARE(y->accounts.at(j)->email, x->accounts.at(j)->email);
            QCOMPARE(y->accounts.at(j)->status, x->accounts.at(j)->status);
            QCOMPARE(y->accounts.at(j)->attendee, x->accounts.at(j)->attendee);
        }
    }
}

// Texts that contain the characters the format uses itself. Each must come back exactly, in the
// title as well as in the description.
void TestVelaVCalendar::roundTripText_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("description");
    QTest::newRow("semicolons") << QStringLiteral("a;b;;c") << QStringLiteral("x;y\n;z;");
    QTest::newRow("equals at line ends") << QStringLiteral("x=") << QStringLiteral("a=\nb=\n=");
    // This text looks like an encoded line break but consists of ordinary characters. It survives
    // only if its equals signs are escaped and then decoded exactly once.
    QTest::newRow("break lookalikes") << QStringLiteral("=0A=") << QStringLiteral("keep =0A= and =0D=0A= and =3D");
    QTest::newRow("empty lines") << QStringLiteral("t") << QStringLiteral("\n\nmiddle\n\n");
    // The description holds a backslash directly before a semicolon, which must not be confused
    // with the escape for a semicolon.
    QTest::newRow("backslashes") << QStringLiteral("back\\slash \\") << QStringLiteral("c:\\dir\\;x");
    // Lines that would end the event, change its start or open another one if they reached the
    // file as lines of their own.
    QTest::newRow("property lookalikes") << QStringLiteral("END:VEVENT") << QStringLiteral("x\nEND:VEVENT\nDTSTART:19990101T000000\nBEGIN:VEVENT");
    QTest::newRow("multi-line title") << QStringLiteral("two\nlines") << QString();
    // The import drops carriage returns standing raw in a line, so these have to be written as
    // escapes to come back.
    QTest::newRow("carriage returns") << QStringLiteral("Board meeting\r") << QStringLiteral("a\rb\r");
    QTest::newRow("unicode") << QStringLiteral("\u65e5\u672c \U0001F600") << QStringLiteral("\u0436\n\u20ac");
    QTest::newRow("blanks") << QStringLiteral("  padded  ") << QStringLiteral("  ");
}

// The text under test goes into the first of two entries, together with an attendee whose name and
// address both contain a semicolon.
void TestVelaVCalendar::roundTripText()
{
    QFETCH(QString, title);
    QFETCH(QString, description);
    VelaEntry *e = m_doc->newEntry(VelaWire::Event, t(2002, 5, 7, 9), t(2002, 5, 7, 10));
    e->title = title;
    e->description = description;
    e->accounts << account("Semi;colon", "s;c@example.org", 4, 1);
    m_doc->addEntry(e);
    // A second entry follows so that a value running on past its end is noticed: it would swallow
    // this entry or spoil its title.
    VelaEntry *after = m_doc->newEntry(VelaWire::Todo, t(2002, 5, 8, 9), t(2002, 5, 8, 10));
    after->title = QStringLiteral("after");
    m_doc->addEntry(after);

    VelaQuietHost host;
    VelaDoc doc2(&host);
    int skipped = -1;
    QCOMPARE(import(&doc2, exported(m_doc.get()), &skipped), 2);
    QCOMPARE(skipped, 0);
    const VelaEntry *y = doc2.getEntry(1);
    QCOMPARE(y->title, title);
    QCOMPARE(y->description, description);
    QCOMPARE(y->start, e->start);
    QCOMPARE(y->accounts.size(), 1);
    QCOMPARE(y->accounts.first()->name, QStringLiteral("Semi;colon"));
    QCOMPARE(y->accounts.first()->email, QStringLiteral("s;c@example.org"));
    QCOMPARE(doc2.getEntry(2)->title, QStringLiteral("after"));
}

// Each row names a file and the title of one entry in it, followed by the rule and the start
// expected for that entry. The rule columns stand between the title and the start, so the values
// of a row must keep that order.
void TestVelaVCalendar::otherPrograms_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    addRuleColumns();
    QTest::addColumn<QDateTime>("start");
    // A desktop organiser's export: CRLF, every rule it can write, alarms and attendees of its own shape.
    const QString organizer = QStringLiteral("other-organizer.vcs");
    QTest::newRow("daily") << organizer << QStringLiteral("Daily stand-up") << 1 << 1 << QList<int>{} << 0 << 10 << QDate() << t(2002, 5, 6, 9);
    QTest::newRow("working days") << organizer << QStringLiteral("Working days") << 2 << 1 << QList<int>{1, 2, 3, 4, 5} << 0 << 0 << QDate(2002, 12, 31)
                                  << t(2002, 5, 6, 8);
    QTest::newRow("day of month") << organizer << QStringLiteral("Pay day") << 3 << 1 << QList<int>{25} << 0 << 0 << QDate() << t(2002, 5, 25, 12);
    QTest::newRow("first tuesday") << organizer << QStringLiteral("Board meeting") << 3 << 1 << QList<int>{2} << 1 << 12 << QDate() << t(2002, 5, 7, 14);
    QTest::newRow("last friday") << organizer << QStringLiteral("Last Friday drinks") << 3 << 1 << QList<int>{5} << -1 << 0 << QDate() << t(2002, 5, 31, 17);
    QTest::newRow("yearly by day") << organizer << QStringLiteral("Anniversary") << 4 << 1 << QList<int>{} << 0 << 0 << QDate() << t(2002, 5, 6, 0);
    QTest::newRow("yearly by month, every two years") << organizer << QStringLiteral("Every other May") << 4 << 2 << QList<int>{} << 0 << 13 << QDate()
                                                      << t(2002, 5, 7, 10);
    QTest::newRow("yearly by month, until") << organizer << QStringLiteral("Summer party") << 4 << 1 << QList<int>{} << 0 << 0 << QDate(2010, 12, 31)
                                            << t(2002, 7, 5, 18);
    QTest::newRow("task") << organizer << QStringLiteral("Tax return") << 0 << 0 << QList<int>{} << 0 << 0 << QDate() << t(2002, 5, 1, 0);
    // A handheld's sync export: LF only, times in UTC, intervals it left out or wrote as 0 or less.
    const QString pocket = QStringLiteral("pocket-planner.vcs");
    // The times of this file end in a UTC mark that is read over, so the expected start is the
    // clock time as written, in any zone.
    QTest::newRow("every two weeks") << pocket << QStringLiteral("Gym") << 2 << 2 << QList<int>{1, 4} << 0 << 20 << QDate() << t(2002, 5, 6, 18, 30);
    QTest::newRow("interval left out") << pocket << QStringLiteral("Bins out") << 1 << 1 << QList<int>{} << 0 << 0 << QDate() << t(2002, 5, 7, 7);
    QTest::newRow("interval 0") << pocket << QStringLiteral("Broken yearly") << 4 << 1 << QList<int>{} << 0 << 3 << QDate() << t(2002, 5, 8, 7);
    QTest::newRow("interval below 0") << pocket << QStringLiteral("Negative interval") << 3 << 1 << QList<int>{9} << 0 << 4 << QDate() << t(2002, 5, 9, 7);
}

// The whole file is imported anew for each row, since each starts with an empty document. That is
// why the number imported must equal the number of entries it holds.
void TestVelaVCalendar::otherPrograms()
{
    QFETCH(QString, file);
    QFETCH(QString, title);
    QFETCH(QDateTime, start);
    QFile input(QStringLiteral(DOCUMENT_DATA_DIR "/") + file);
    QVERIFY(input.open(QIODevice::ReadOnly));
    const VelaImportReport report = importReport(m_doc.get(), input.readAll());
    QCOMPARE(report.skipped(), 0);
    QCOMPARE(report.imported(), m_doc->count());
    const VelaEntry *e = nullptr;
    for (const VelaEntry *candidate : m_doc->getEntries()) {
        if (candidate->title == title)
            e = candidate;
    }
    // The title is printed on failure, as the row's name alone does not say which entry of the
    // file was looked for.
    QVERIFY2(e, qPrintable(title));
    QCOMPARE(e->start, start);
    compareRule(e);
    // Every rule read repeats.
    QCOMPARE(e->hasValidRule(), e->recurringtype != 0);
}

// Looks at the report itself: a file that needed no changes must give an empty one, and a file
// with unusable intervals must name what was changed.
void TestVelaVCalendar::otherProgramsReport()
{
    QFile organizer(QStringLiteral(DOCUMENT_DATA_DIR "/other-organizer.vcs"));
    QVERIFY(organizer.open(QIODevice::ReadOnly));
    const VelaImportReport clean = importReport(m_doc.get(), organizer.readAll());
    QCOMPARE(clean.imported(), 9);
    // Empty refers to remarks and not to entries; nine were imported, one for each row about this
    // file in otherPrograms_data.
    QVERIFY(clean.isEmpty());
    QCOMPARE(clean.messages(), QStringList());
    const VelaEntry *board = nullptr;
    for (const VelaEntry *e : m_doc->getEntries()) {
        if (e->title == QLatin1String("Board meeting"))
            board = e;
    }
    QVERIFY(board);
    QCOMPARE(board->description, QStringLiteral("Room 4 \u2013 S\u00fcd\nBring the figures"));
    QCOMPARE(board->accounts.size(), 2);
    QCOMPARE(board->accounts.at(0)->status, 4);
    QCOMPARE(board->accounts.at(1)->name, QStringLiteral("Per Holm"));

    // A second document keeps the entries of the two files apart.
    VelaQuietHost host;
    VelaDoc doc(&host);
    QFile pocket(QStringLiteral(DOCUMENT_DATA_DIR "/pocket-planner.vcs"));
    QVERIFY(pocket.open(QIODevice::ReadOnly));
    const VelaImportReport report = importReport(&doc, pocket.readAll());
    QCOMPARE(report.imported(), 4);
    // Four entries were read and three of them altered: the intervals that were left out, 0 and
    // negative. Only "Gym" had a usable one of 2. The three share a single message with their
    // number in it.
    QCOMPARE(report.changed(), 3);
    QCOMPARE(report.count(VelaImportReport::NoInterval), 3);
    QCOMPARE(report.messages(), QStringList{QStringLiteral("3 entries were changed: their repeat interval was 0 or less and is read as 1.")});
}

// Starts from the imported file with its corrected intervals and adds two entries whose rules
// cannot repeat. The export must hold rules for the first group only.
void TestVelaVCalendar::exportWritesValidRules()
{
    QFile input(QStringLiteral(DOCUMENT_DATA_DIR "/pocket-planner.vcs"));
    QVERIFY(input.open(QIODevice::ReadOnly));
    importReport(m_doc.get(), input.readAll());
    // Rules stored without a usable interval or day (from an older file or the server) repeat nowhere; they are written as none.
    VelaEntry *never = m_doc->newEntry(VelaWire::Event, t(2002, 6, 1, 9), t(2002, 6, 1, 10));
    never->title = QStringLiteral("Never repeats");
    never->recurringtype = 4;
    never->occurevery = 0;
    m_doc->addEntry(never);
    // Weekly with a good interval but an empty list of days, so there is no day on which it could
    // fall.
    VelaEntry *noDay = m_doc->newEntry(VelaWire::Event, t(2002, 6, 2, 9), t(2002, 6, 2, 10));
    noDay->title = QStringLiteral("No weekday");
    noDay->recurringtype = 2;
    noDay->occurevery = 1;
    m_doc->addEntry(noDay);

    const QString text = QString::fromUtf8(exported(m_doc.get()));
    // The expression is tied to the start of the line, so only real rule lines are kept and the
    // rest of the calendar plays no part.
    const QStringList rules = text.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^RRULE:")));
    // The four rules come from the imported file, with their intervals now written as 1 where they
    // were unusable. The 128 is worked out from the start on 8 May: 31 + 28 + 31 + 30 + 8. The two
    // entries added above contribute no line.
    QCOMPARE(rules,
             (QStringList{QStringLiteral("RRULE:W2 MO TH #20"),
                          QStringLiteral("RRULE:D1 #0"),
                          QStringLiteral("RRULE:YD1 128 #3"),
                          QStringLiteral("RRULE:MD1 9 #4")}));
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the output of moc
// has to be included after it for the test to link.
ORVIA_TEST_GUILESS_MAIN(TestVelaVCalendar)
#include "testvelavcalendar.moc"

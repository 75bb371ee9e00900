// SPDX-License-Identifier: GPL-2.0-or-later
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>
#include <QTextStream>

#include <ctime>

#include <memory>
#include <vector>

#include "document/veladoc.h"
#include "document/velafastreader.h"
#include "document/velaquiethost.h"
#include "document/velaxml.h"
#include "model/velaaccount.h"
#include "model/velaentry.h"
#include "testsupport/testmain.h"

namespace
{
// A file that cannot be opened comes back as an empty array, just like an empty file.
// goldenFiles(), piecesReadAsOnePass() and truncation() therefore check for emptiness before they
// trust a comparison.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// One line per account, in the same form whether the account stands alone or inside an entry, so
// that lists can be compared item by item and a mismatch prints readable values.
QString describe(const VelaAccount *a)
{
    return QStringLiteral("account{%1|%2|%3|%4|%5|%6}").arg(a->id).arg(a->name, a->email).arg(a->type).arg(a->status).arg(a->attendee);
}

// Every field of the stored record, so that two readers agree on all of it or the test says where not.
QString describe(const VelaEntry *e)
{
    QStringList days;
    for (int d : e->occurdays)
        days << QString::number(d);
    QStringList out;
    // The time specs stand beside the ISO texts because two date-times can show the same clock
    // time and still differ in kind. An unset end date gives an empty item, so the number of items
    // ahead of the accounts stays the same.
    out << QString::number(e->localid) << QString::number(e->globalid) << QString::number(e->user) << QString::number(e->dirty) << QString::number(e->type)
        << QString::number(e->access) << QString::number(e->display) << QString::number(e->priority) << QString::number(e->notime)
        << QString::number(e->complete) << QString::number(e->reminder) << QString::number(e->reminderfired) << QString::number(e->recurringtype)
        << QString::number(e->parentId) << QString::number(e->occurevery) << days.join(QLatin1Char(',')) << QString::number(e->occurdaynumber)
        << e->occurenddate.toString(Qt::ISODate) << QString::number(e->occurendcount) << e->title << e->description << e->start.toString(Qt::ISODate)
        << e->end.toString(Qt::ISODate) << QString::number(e->start.timeSpec()) << QString::number(e->end.timeSpec()) << QString::number(e->ownsAccounts);
    for (const VelaAccount *a : e->accounts)
        out << describe(a);
    return out.join(QLatin1Char('|'));
}

QStringList describe(const std::vector<VelaFastReader::Part> &parts)
{
    QStringList out;
    for (const VelaFastReader::Part &p : parts) {
        switch (p.kind) {
        case VelaFastReader::Part::Header:
            for (const auto &h : p.header)
                out << QStringLiteral("header{%1=%2}").arg(h.first, h.second);
            // Written for a header without pairs too, so that an empty header part still shows in
            // the list. A meta element with just a userid of 3 gives two lines, "header{userid=3}"
            // and this one.
            out << QStringLiteral("end of header");
            break;
        case VelaFastReader::Part::Account:
            out << describe(p.account.get());
            break;
        case VelaFastReader::Part::Right:
            out << QStringLiteral("right{%1=%2}").arg(p.rightId).arg(p.right);
            break;
        case VelaFastReader::Part::Entry:
            out << describe(p.entry.get());
            break;
        }
    }
    return out;
}

/// What the hardened reader makes of the same bytes, in the same form; false when it refuses them.
bool readOld(const QByteArray &bytes, QStringList *out)
{
    // Lines gather here and reach *out only when the whole input was accepted. On refusal *out is
    // emptied, so lines from elements ahead of the fault do not count as a result.
    QStringList result;
    const bool ok = VelaXml::parseElements(bytes, [&result](const QDomElement &element) {
        const QString tag = element.tagName();
        // Both elements take the form that describe() gives a Header part: one line per child in
        // document order, then the end mark.
        if (tag == QLatin1String("meta") || tag == QLatin1String("action")) {
            for (QDomElement h = element.firstChildElement(); !h.isNull(); h = h.nextSiblingElement())
                result << QStringLiteral("header{%1=%2}").arg(h.tagName(), h.text());
            result << QStringLiteral("end of header");
        } else if (tag == QLatin1String("right")) {
            // The ids are compared as numbers and not as text: blanks around them are trimmed and
            // base 10 is used, so "0012" gives 12.
            result << QStringLiteral("right{%1=%2}")
                          .arg(element.attribute(QStringLiteral("id")).trimmed().toUInt())
                          .arg(element.attribute(QStringLiteral("right")).trimmed().toInt());
        } else if (tag == QLatin1String("account")) {
            std::unique_ptr<VelaAccount> a(VelaXml::readAccount(element));
            if (a)
                result << describe(a.get());
        } else if (tag == QLatin1String("entry")) {
            std::unique_ptr<VelaEntry> e(VelaXml::readEntry(element));
            // A null record is one the reader dropped, such as an entry without an end. It leaves
            // no line here, just as the fast reader must leave no part for it.
            if (e)
                result << describe(e.get());
        } else {
            // describe() has no such line for a fast part, so if the fast reader accepts a
            // calendar with an unknown element the two lists differ and the comparison fails.
            result << QStringLiteral("other element ") + tag;
        }
    });
    *out = ok ? result : QStringList();
    return ok;
}

bool readFast(const QByteArray &bytes, QStringList *out)
{
    std::vector<VelaFastReader::Part> parts;
    const bool ok = VelaFastReader::read(bytes, &parts);
    // Giving up must leave the vector empty. Leftover parts are described all the same, so
    // agrees() sees a list that is not empty and fails.
    if (!ok && !parts.empty())
        qWarning("parts left after giving up");
    *out = describe(parts);
    return ok;
}

/// The fast reader either gives up or agrees with the hardened one, which must accept the bytes then.
bool agrees(const QByteArray &bytes, bool *fastRead = nullptr)
{
    QStringList fast;
    QStringList old;
    const bool fastOk = readFast(bytes, &fast);
    const bool oldOk = readOld(bytes, &old);
    if (fastRead)
        *fastRead = fastOk;
    // Giving up is allowed whatever the hardened reader says, as long as no parts are left. A
    // caller that needs a real read must look at *fastRead as well, as repliesAgree() does.
    if (!fastOk)
        return fast.isEmpty();
    if (!oldOk) {
        qWarning("fast reader read what the hardened one refuses: %s", bytes.left(400).constData());
        return false;
    }
    if (fast != old) {
        // Prints the first pair that differs. When one list is just the start of the other nothing
        // is printed here, but the result is still false.
        for (int i = 0; i < qMin(fast.size(), old.size()); ++i) {
            if (fast.at(i) != old.at(i)) {
                qWarning("fast: %s\nold:  %s", qPrintable(fast.at(i)), qPrintable(old.at(i)));
                break;
            }
        }
        return false;
    }
    return true;
}

// The body goes in as raw bytes right after the root's start tag line, so it must bring its own
// line feeds, and a byte such as \xA4 is read in the declared charset. Rows that need another
// declaration or root build their bytes themselves.
QByteArray calendarWith(const QByteArray &body)
{
    return "<?xml version = '1.0' encoding = 'ISO-8859-15' ?>\n<calendar>\n" + body + "</calendar>\n";
}

// Has both start and end, without which an entry is dropped, and puts its tags at the start of a
// line or after one blank, so it can be repeated and joined freely in the rows below.
const QByteArray plainEntry = "<entry>\n <localid>3</localid>\n <title>T</title>\n <start>2002-5-7 9:05</start>\n <end>2002-5-7 10:00</end>\n</entry>\n";

QString randomText(QRandomGenerator &rng)
{
    // Mixes markup characters, white space and control codes with characters inside and outside
    // ISO-8859-15. U+20AC and U+0160 have a byte of their own there; U+00A4 does not, since byte
    // A4 is the euro sign. U+1F600 takes two QChars.
    static const char32_t pool[] = {'a',  'Z',  ' ',  '&',    '<',    '>',  '"',   '\'',   ';',     '#',  '\t',
                                    '\n', '\r', 0xE9, 0x20AC, 0x0160, 0xA4, 0x3B1, 0x4E2D, 0x1F600, 0x7F, 0x85};
    QString s;
    // 0 to 11 code points, so empty texts turn up as well.
    const int n = int(rng.bounded(12));
    for (int i = 0; i < n; ++i) {
        const char32_t c = pool[rng.bounded(int(sizeof(pool) / sizeof(pool[0])))];
        s += QString::fromUcs4(&c, 1);
    }
    return s;
}

/// A calendar written the way saveDocument() writes one, with random values.
QByteArray generatedCalendar(quint32 seed, int count)
{
    // The same seed and count give the same calendar on each run of one build, so a failing row
    // can be run again. Adding or moving a call on rng changes all values drawn after it.
    QRandomGenerator rng(seed);
    QString text;
    QTextStream stream(&text);
    stream << "<?xml version = '1.0' encoding = 'ISO-8859-15' ?>\n<calendar>\n<meta>\n <userid>" << rng.bounded(100) << "</userid>\n <synctime>"
           << VelaXml::encode(randomText(rng)) << "</synctime>\n</meta>\n";
    std::vector<std::unique_ptr<VelaEntry>> keep;
    for (int i = 0; i < count; ++i) {
        // Days stop at 28 so that the date is valid in each month, February included.
        const QDateTime start(QDate(2000 + int(rng.bounded(40)), 1 + int(rng.bounded(12)), 1 + int(rng.bounded(28))),
                              QTime(int(rng.bounded(24)), int(rng.bounded(60))));
        // Ids come from 0 to 999 and may repeat within a calendar. The end lies up to 99999
        // seconds after the start, which is nearly 28 hours, so some entries end on a later day.
        auto *e = new VelaEntry(quint32(rng.bounded(1000)), int(rng.bounded(4)) - 1, start, start.addSecs(rng.bounded(100000)));
        keep.emplace_back(e);
        e->globalid = rng.generate();
        e->user = rng.bounded(5);
        e->dirty = int(rng.bounded(3));
        e->title = randomText(rng);
        e->description = randomText(rng);
        e->access = int(rng.bounded(3));
        e->display = int(rng.bounded(3));
        e->priority = int(rng.bounded(6));
        e->notime = rng.bounded(2);
        e->complete = rng.bounded(2);
        // Zero in about two of three entries, otherwise any 32-bit value, so large numbers are
        // written and read back too.
        e->reminder = rng.bounded(3) ? 0 : rng.generate();
        e->reminderfired = rng.bounded(2);
        e->recurringtype = int(rng.bounded(4));
        e->occurevery = int(rng.bounded(3));
        // Adds 0 to 3 days, in no order and possibly repeated, which covers an empty list as well
        // as longer ones.
        for (int d = int(rng.bounded(4)); d > 0; --d)
            e->occurdays << int(rng.bounded(7));
        e->occurdaynumber = int(rng.bounded(11)) - 5;
        if (rng.bounded(2))
            e->occurenddate = start.date().addDays(rng.bounded(900));
        e->occurendcount = int(rng.bounded(20));
        for (int a = int(rng.bounded(3)); a > 0; --a) {
            auto *account = new VelaAccount(randomText(rng), rng.bounded(2) ? randomText(rng) : QString(), rng.generate());
            account->type = int(rng.bounded(3));
            account->status = int(rng.bounded(5));
            account->attendee = int(rng.bounded(3));
            e->accounts << account;
        }
        // About one entry in four gets an account of its own in front of it, at the level of the
        // calendar, so that accounts and entries are mixed and their order is put to the test.
        if (rng.bounded(4) == 0) {
            VelaAccount account(randomText(rng), randomText(rng), rng.bounded(9));
            VelaXml::writeAccount(stream, account);
        }
        VelaXml::writeEntry(stream, *e);
    }
    stream << "</calendar>\n";
    stream.flush();
    // The text becomes bytes only here. A character the charset lacks, such as U+4E2D, would be
    // replaced by a substitute at this point, so it survives only if VelaXml::encode() has already
    // written it as a reference.
    return QTextCodec::codecForName("ISO-8859-15")->fromUnicode(text);
}
}

// Holds the fast reader to one rule: it either gives up and leaves no parts, or yields what the
// hardened reader yields. Golden files, generated calendars and server replies have to be read,
// while givesUp() lists input that has to be turned down. The truncation and mutation tests accept
// both outcomes through agrees() and count the reads, so that giving up on everything does not
// pass. Other tests open files through VelaDoc and compare the document with one filled by the
// hardened path.
class TestVelaFastReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this ahead of the other slots. From then on QStandardPaths points to test
    // locations, so documents opened below do not touch the user's own files through it.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
    }

    void goldenFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("calendar") << QStringLiteral("calendar.xml");
        QTest::newRow("archive calendar") << QStringLiteral("archive-calendar.xml");
        QTest::newRow("archive existing") << QStringLiteral("archive-existing.xml");
        QTest::newRow("archive expected") << QStringLiteral("archive-calendar.expected.xml");
        QTest::newRow("generated by the benchmark") << QStringLiteral("generated-60.xml");
    }

    void goldenFiles()
    {
        QFETCH(QString, name);
        const QByteArray bytes = readAll(QStringLiteral(DOCUMENT_DATA_DIR "/") + name);
        QVERIFY(!bytes.isEmpty());
        QStringList fast;
        QStringList old;
        QVERIFY(readFast(bytes, &fast));
        QVERIFY(readOld(bytes, &old));
        QCOMPARE(fast, old);
        // Two empty lists would compare equal, and a lone empty header gives one line, so more
        // than one line shows that something was really read.
        QVERIFY(fast.size() > 1);
    }

    void goldenValues()
    {
        // The decoded values themselves, not only agreement: references, the
        // five entities, ISO-8859-15's own characters and the dropped records.
        std::vector<VelaFastReader::Part> parts;
        QVERIFY(VelaFastReader::read(readAll(QStringLiteral(DOCUMENT_DATA_DIR "/calendar.xml")), &parts));
        QVERIFY(parts.size() >= 3);
        QCOMPARE(parts[0].kind, VelaFastReader::Part::Header);
        QCOMPARE(parts[0].header.value(0).first, QStringLiteral("userid"));
        QCOMPARE(parts[0].header.value(0).second, QStringLiteral("7"));
        // The kind is checked before the member that goes with it is used. A failing QCOMPARE
        // leaves the function, so account is not followed in a part of another kind.
        QCOMPARE(parts[2].kind, VelaFastReader::Part::Account);
        QCOMPARE(parts[2].account->name, QStringLiteral("Room <Blue>"));
        const VelaEntry *e = nullptr;
        for (const VelaFastReader::Part &p : parts) {
            if (p.kind == VelaFastReader::Part::Entry && p.entry->localid == 12)
                e = p.entry.get();
        }
        QVERIFY(e);
        QCOMPARE(e->title, QString(QStringLiteral("Review & plan ") + QChar(0x2192) + QLatin1Char(' ') + QString::fromUcs4(U"\U0001F600", 1)));
        QCOMPARE(e->start, QDateTime(QDate(2002, 5, 7), QTime(9, 5)));

        // The parts own their records, so e dangles from here on and must not be used below.
        parts.clear();
        QVERIFY(
            VelaFastReader::read(calendarWith("<entry><title>\xA4\xBD&#xE9;&quot;&apos;</title><start>2002-5-7 9:0</start><end>2002-5-7 10:0</end></entry>\n"
                                              "<entry><title>no end</title><start>2002-5-7 9:0</start></entry>\n"
                                              "<account><id>4</id></account><account><email>x@example.org</email></account>\n"),
                                 &parts));
        // Four records go in and two come out. The entry without an end and the account with just
        // an id are dropped; an account with just an email is kept.
        QCOMPARE(int(parts.size()), 2);
        QCOMPARE(parts[0].entry->title, QString(QChar(0x20AC) + QChar(0x0153) + QChar(0xE9) + QStringLiteral("\"'")));
        // The entry has no type element, so 1 is the value a missing type gets.
        QCOMPARE(parts[0].entry->type, 1);
        QCOMPARE(parts[1].account->email, QStringLiteral("x@example.org"));

        // Texts without references: Latin-1 bytes only, and with ISO-8859-15's own.
        parts.clear();
        // The title uses bytes that mean the same in Latin-1 and ISO-8859-15. The description
        // holds the eight that differ, A4, A6, A8, B4, B8, BC, BD and BE, and ends with A5, which
        // is the yen sign in both. In these literals a hex escape takes in all hex digits that
        // follow, so the next character must not be one.
        QVERIFY(VelaFastReader::read(calendarWith("<entry><title>\xE9t\xE9 \xFF</title><description>\xA4 \xA6\xA8\xB4\xB8\xBC\xBD\xBE \xA5</description>"
                                                  "<start>2002-5-7 9:0</start><end>2002-5-7 10:0</end></entry>\n"),
                                     &parts));
        QCOMPARE(int(parts.size()), 1);
        QCOMPARE(parts[0].entry->title, QString(QChar(0xE9) + QLatin1Char('t') + QChar(0xE9) + QLatin1Char(' ') + QChar(0xFF)));
        QCOMPARE(parts[0].entry->description,
                 QString(QChar(0x20AC) + QLatin1Char(' ') + QChar(0x0160) + QChar(0x0161) + QChar(0x017D) + QChar(0x017E) + QChar(0x0152) + QChar(0x0153)
                         + QChar(0x0178) + QLatin1Char(' ') + QChar(0xA5)));
    }

    void generatedCalendars_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed = 1; seed <= 8; ++seed)
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }

    void generatedCalendars()
    {
        QFETCH(quint32, seed);
        const QByteArray bytes = generatedCalendar(seed, 60);
        QStringList fast;
        QStringList old;
        // Stricter than agrees(): giving up is a failure here, because text in the form VelaXml
        // writes has to be readable by the fast reader.
        QVERIFY(readFast(bytes, &fast));
        QVERIFY(readOld(bytes, &old));
        QCOMPARE(fast, old);
    }

    void piecesReadAsOnePass_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Tells whether the bytes can be read in one pass. The number of pieces must not change
        // that answer.
        QTest::addColumn<bool>("readable");
        for (const char *name : {"calendar.xml", "archive-calendar.xml", "archive-existing.xml", "archive-calendar.expected.xml", "generated-60.xml"})
            QTest::newRow(name) << readAll(QStringLiteral(DOCUMENT_DATA_DIR "/") + QLatin1String(name)) << true;
        // Made once and used again below: whole, cut short, with a tag added and without its
        // declaration.
        const QByteArray generated = generatedCalendar(11, 3000);
        QTest::newRow("generated, 3000 entries") << generated << true;
        // Rights stand between the entries, so joining the pieces has to keep the order across
        // kinds, not just among entries.
        QTest::newRow("reply with rights") << calendarWith("<action type=\"sync\">\n <synctime>1</synctime>\n</action>\n" + plainEntry
                                                           + "<right id=\"4\" right=\"2\"/>\n" + plainEntry + "<right id=\"5\" right=\"1\"/>\n" + plainEntry)
                                           << true;
        // A cut before an element that is not one of the calendar's children makes a piece fail, but one pass reads it.
        QTest::newRow("child named entry inside an entry") << calendarWith(
            plainEntry + "<entry>\n <entry>x</entry>\n <start>2002-5-7 9:05</start>\n <end>2002-5-7 10:00</end>\n</entry>\n" + plainEntry + plainEntry)
                                                           << true;
        // 60 and 62 are the codes of < and >, so the title decodes to "<entry><entry>" and one
        // more character, while its bytes hold no real tag at which a cut could be made.
        QTest::newRow("references around the cuts") << calendarWith(
            plainEntry + "<entry>\n <title>&#60;entry&#62;&lt;entry&gt;&#x1F600;</title>\n <start>2002-5-7 9:05</start>\n <end>2002-5-7 10:00</end>\n</entry>\n"
            + plainEntry) << true;
        // A piece that starts at the entry inside the comment sees a well-formed entry. The result
        // must still be a refusal, as for one pass, which meets the comment first.
        QTest::newRow("comment holding an entry") << calendarWith(plainEntry + "<!--\n" + plainEntry + "-->\n" + plainEntry) << false;
        QTest::newRow("CDATA holding an entry") << calendarWith(
            plainEntry + "<entry>\n <title><![CDATA[\n" + plainEntry + "]]></title>\n <start>2002-5-7 9:05</start>\n <end>2002-5-7 10:00</end>\n</entry>\n"
            + plainEntry) << false;
        QTest::newRow("truncated inside an entry") << generated.left(generated.size() * 2 / 3) << false;
        // The root closes after the first entry. The two entries behind it are well formed on
        // their own but lie outside the root, so pieces that read them must not make the whole
        // succeed.
        QTest::newRow("closed before the last entries") << calendarWith(plainEntry) + plainEntry + plainEntry << false;
        QTest::newRow("text after the end") << generated + "<entry>" << false;
        QTest::newRow("unknown element between entries") << calendarWith(plainEntry + "<note>n</note>\n" + plainEntry + plainEntry) << false;
        QTest::newRow("no declaration") << generated.mid(generated.indexOf("<calendar>")) << false;
        // One piece fails here while its neighbours may succeed, and then the parts of the
        // neighbours must not be handed out.
        QTest::newRow("bad reference in a middle entry") << calendarWith(
            plainEntry + plainEntry + "<entry>\n <title>&bogus;</title>\n <start>2002-5-7 9:05</start>\n <end>2002-5-7 10:00</end>\n</entry>\n" + plainEntry)
                                                         << false;
    }

    void piecesReadAsOnePass()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, readable);
        QVERIFY(!bytes.isEmpty());
        // The same vector goes into each read below without being cleared, so read() has to
        // replace what is in it. If it appended, the second list would hold the first one as well.
        std::vector<VelaFastReader::Part> parts;
        // The last argument is the number of pieces. One piece is the pass that the others are
        // measured against.
        QCOMPARE(VelaFastReader::read(bytes, &parts, VelaXmlLimits(), 1), readable);
        const QStringList onePass = describe(parts);
        // Ties the parts to the result: a refusal leaves none, and a calendar that was read gives
        // at least one line.
        QCOMPARE(onePass.isEmpty(), !readable);
        // Up to a cut before nearly every entry of the small files; 0: as many as the machine reads at once.
        for (int pieces : {0, 2, 3, 4, 7, 16, 61}) {
            QCOMPARE(VelaFastReader::read(bytes, &parts, VelaXmlLimits(), pieces), readable);
            const QStringList inPieces = describe(parts);
            if (inPieces != onePass) {
                // QFAIL leaves the function, so just the first difference is reported. If the
                // shared length agrees, the lists differ in number and the message after the loop
                // tells how many parts each side has.
                for (int i = 0; i < qMin(inPieces.size(), onePass.size()); ++i) {
                    if (inPieces.at(i) != onePass.at(i))
                        QFAIL(qPrintable(QStringLiteral("%1 pieces, part %2:\n%3\none pass:\n%4").arg(pieces).arg(i).arg(inPieces.at(i), onePass.at(i))));
                }
                QFAIL(qPrintable(QStringLiteral("%1 pieces: %2 parts, one pass: %3").arg(pieces).arg(inPieces.size()).arg(onePass.size())));
            }
        }
    }

    void givesUp_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The declaration that calendarWith() writes, kept apart for rows that need a DTD, another
        // root, an unclosed root or nothing after it.
        const QByteArray decl = "<?xml version = '1.0' encoding = 'ISO-8859-15' ?>\n";
        QTest::newRow("no declaration") << QByteArray("<calendar>\n" + plainEntry + "</calendar>\n");
        QTest::newRow("UTF-8 declaration") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<calendar>\n" + plainEntry + "</calendar>\n");
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF" + calendarWith(plainEntry));
        QTest::newRow("DTD") << QByteArray(decl + "<!DOCTYPE calendar [<!ENTITY x \"y\">]>\n<calendar>\n" + plainEntry + "</calendar>\n");
        QTest::newRow("comment") << calendarWith("<!-- note -->\n" + plainEntry);
        QTest::newRow("comment after the root") << QByteArray(calendarWith(plainEntry) + "<!-- note -->\n");
        QTest::newRow("processing instruction") << calendarWith("<?pi x?>\n" + plainEntry);
        QTest::newRow("CDATA") << calendarWith("<entry><title><![CDATA[a<b]]></title><start>2002-5-7 9:0</start><end>2002-5-7 10:0</end></entry>\n");
        QTest::newRow("attribute") << calendarWith("<entry id=\"1\"><start>2002-5-7 9:0</start><end>2002-5-7 10:0</end></entry>\n");
        // readOld() trims the blank and reads 3. The fast reader must give up on it and leave the
        // decision to the hardened reader.
        QTest::newRow("right element with a blank") << calendarWith("<right id=\" 3\" right=\"2\"/>\n" + plainEntry);
        QTest::newRow("right element in two tags") << calendarWith("<right id=\"3\" right=\"2\"></right>\n" + plainEntry);
        QTest::newRow("action with another attribute") << calendarWith("<action kind=\"sync\"><synctime>1</synctime></action>\n" + plainEntry);
        QTest::newRow("action element") << calendarWith("<action><totalsync>1</totalsync></action>\n" + plainEntry);
        QTest::newRow("empty element tag") << calendarWith("<entry><title/><start>2002-5-7 9:0</start><end>2002-5-7 10:0</end></entry>\n");
        QTest::newRow("other entity") << calendarWith("<entry><title>&nbsp;</title><start>2002-5-7 9:0</start><end>2002-5-7 10:0</end></entry>\n");
        QTest::newRow("undefined entity in an unknown leaf")
            << calendarWith("<entry><x>&foo;</x><start>2002-5-7 9:0</start><end>2002-5-7 10:0</end></entry>\n");
        // A numeric reference must name a character that XML allows. NUL and the surrogate D800 in
        // the next row are not such characters, and 110000 is the first number past the last code
        // point, 10FFFF.
        QTest::newRow("reference to NUL") << calendarWith("<entry><title>&#0;</title><start>2002-5-7 9:0</start><end>2002-5-7 10:0</end></entry>\n");
        QTest::newRow("reference to a surrogate") << calendarWith(
            "<entry><title>&#xD800;</title><start>2002-5-7 9:0</start><end>2002-5-7 10:0</end></entry>\n");
        QTest::newRow("reference past Unicode") << calendarWith(
            "<entry><title>&#x110000;</title><start>2002-5-7 9:0</start><end>2002-5-7 10:0</end></entry>\n");
        // About 10 to the power of 20, more than 64 bits can hold. A decoder that lets its sum
        // wrap could end up with a number that looks like a valid character.
        QTest::newRow("huge reference") << calendarWith(
            "<entry><title>&#99999999999999999999;</title><start>2002-5-7 9:0</start><end>2002-5-7 10:0</end></entry>\n");
        QTest::newRow("unterminated reference") << calendarWith("<entry><title>a &amp b</title><start>2002-5-7 9:0</start><end>2002-5-7 10:0</end></entry>\n");
        // An account inside an entry, with its leaves, is as deep as the accepted shapes go. The b
        // element adds one more level below name.
        QTest::newRow("deeper than account in entry") << calendarWith(
            "<entry><account><name><b>x</b></name></account><start>2002-5-7 9:0</start><end>2002-5-7 10:0</end></entry>\n");
        QTest::newRow("element in a leaf") << calendarWith("<entry><title>a<b>c</b></title><start>2002-5-7 9:0</start><end>2002-5-7 10:0</end></entry>\n");
        QTest::newRow("text beside children") << calendarWith("<entry>stray<start>2002-5-7 9:0</start><end>2002-5-7 10:0</end></entry>\n");
        QTest::newRow("mismatched end tag") << calendarWith("<entry><title>a</titel><start>2002-5-7 9:0</start><end>2002-5-7 10:0</end></entry>\n");
        QTest::newRow("unclosed root") << QByteArray(decl + "<calendar>\n" + plainEntry);
        QTest::newRow("text after the root") << QByteArray(calendarWith(plainEntry) + "junk");
        QTest::newRow("two roots") << QByteArray(calendarWith(plainEntry) + "<calendar></calendar>");
        QTest::newRow("other root") << QByteArray(decl + "<reply>\n" + plainEntry + "</reply>\n");
        // XML turns \r\n into a single \n when it is parsed, so a reader that passes bytes on as
        // they stand would give a different title from the hardened one.
        QTest::newRow("carriage return") << calendarWith("<entry><title>a\r\nb</title><start>2002-5-7 9:0</start><end>2002-5-7 10:0</end></entry>\n");
        QTest::newRow("control character") << calendarWith("<entry><title>a\x01</title><start>2002-5-7 9:0</start><end>2002-5-7 10:0</end></entry>\n");
        // Together with the end of the text this spells the sequence that closes a CDATA section,
        // which XML forbids in plain text, although a > elsewhere is allowed.
        QTest::newRow("raw greater-than") << calendarWith("<entry><title>]]></title><start>2002-5-7 9:0</start><end>2002-5-7 10:0</end></entry>\n");
        QTest::newRow("blank in a tag") << calendarWith("<entry ><start>2002-5-7 9:0</start><end>2002-5-7 10:0</end></entry>\n");
        QTest::newRow("namespace prefix") << calendarWith("<entry><x:title>a</x:title><start>2002-5-7 9:0</start><end>2002-5-7 10:0</end></entry>\n");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("declaration only") << decl;
    }

    void givesUp()
    {
        QFETCH(QByteArray, bytes);
        std::vector<VelaFastReader::Part> parts;
        QVERIFY(!VelaFastReader::read(bytes, &parts));
        QVERIFY(parts.empty());

        // Opening the file gives what the hardened reader gives, refusal included.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("cal.xml"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // QCOMPARE needs both sides to have the same type, hence the cast. A short write would let
        // the two documents read different bytes.
        QCOMPARE(f.write(bytes), qint64(bytes.size()));
        // Closing writes out what is still buffered, so that the open below finds the complete
        // file.
        f.close();
        VelaQuietHost host;
        host.setPrintErrors(false);
        VelaDoc opened(&host);
        VelaDoc reference(&host);
        VelaEntryList list;
        const bool referenceOk = reference.readXml(bytes, &list, nullptr, nullptr, VelaXmlLimits(), true);
        // The list holds entries that were not added to the reference document, so they are
        // deleted here. Only the result and the header values are compared in this test.
        qDeleteAll(list);
        QCOMPARE(opened.openLocalCopy(path, QUrl::fromLocalFile(path)), referenceOk);
        // Compared after a refusal too: both documents then have to show the same user id and sync
        // time.
        QCOMPARE(opened.getUserId(), reference.getUserId());
        QCOMPARE(opened.getSynctime(), reference.getSynctime());
    }

    // Server replies in the shape the server writes them are read in one
    // pass, and come out as the DOM of the whole reply gives them.
    void repliesAgree_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The return type is spelled out so that the joined pieces become a QByteArray of their
        // own, even when Qt's string builder makes + return an object that refers to its operands.
        const auto reply = [](const char *type, const QByteArray &header, const QByteArray &body) -> QByteArray {
            return QByteArray("<?xml version = '1.0' encoding = 'ISO-8859-15' ?>\n<calendar>\n<action type=\"") + type + "\">\n" + header + "</action>\n" + body
                + "</calendar>\n";
        };
        const QByteArray entry =
            "<entry>\n <localid>4</localid>\n <globalid>77</globalid>\n <dirty>0</dirty>\n <title>Caf&#233; &amp; &#8364;</title>\n"
            " <start>2030-3-4 9:0</start>\n <end>2030-3-4 10:30</end>\n <type>1</type>\n <user>12</user>\n"
            " <recurringtype>2</recurringtype>\n <occurevery>1</occurevery>\n <occurdays>1,3</occurdays>\n"
            " <account>\n  <id>7</id>\n  <name>Anna</name>\n  <status>4</status>\n </account>\n</entry>\n";
        const QByteArray account = "<account>\n <id>7</id>\n <name>Anna Berg</name>\n <email>anna@example.org</email>\n <type>1</type>\n</account>\n";
        QTest::newRow("sync") << reply("sync", " <synctime>db1-7-4-12</synctime>\n", entry + entry);
        // An empty element written as a start and an end tag has to be read. The short form with a
        // slash is among the rows of givesUp_data().
        QTest::newRow("total sync") << reply("sync", " <totalsync></totalsync>\n <synctime>db1-9</synctime>\n <userid>7</userid>\n", entry);
        QTest::newRow("error") << reply("sync", " <error>3</error>\n", QByteArray());
        QTest::newRow("user list") << reply("userlist", QByteArray(), account + account);
        // The last two ids are 12 and 0012, which are the same number in base 10. Both stay in the
        // list as separate parts, in the order of the reply.
        QTest::newRow("rights") << reply("getrights",
                                         QByteArray(),
                                         "<right id=\"0\" right=\"2\"/>\n<right id=\"12\" right=\"4\"/>\n<right id=\"0012\" right=\"3\"/>\n");
        QTest::newRow("busy times") << reply(
            "userbusy",
            QByteArray(),
            "<entry>\n <globalid>5</globalid>\n <start>2030-3-4 0:0</start>\n <end>2030-3-4 23:59</end>\n <type>1</type>\n</entry>\n");
        // No pairs and no records: the reply is read as a header alone, which describe() shows as
        // its end mark.
        QTest::newRow("empty") << reply("changepass", QByteArray(), QByteArray());
    }

    void repliesAgree()
    {
        QFETCH(QByteArray, bytes);
        bool fastRead = false;
        QVERIFY(agrees(bytes, &fastRead));
        // agrees() also holds when the fast reader gives up, so this line is what makes a real
        // read necessary.
        QVERIFY(fastRead);
        // What the window makes of the reply is what it made of the whole DOM.
        std::vector<VelaDoc::Part> parts;
        QString error;
        QVERIFY(VelaDoc::readParts(bytes, &parts, &error, VelaXmlLimits()));
        QDomDocument dom;
        QVERIFY(VelaXml::parse(bytes, &dom));
        // The same describe() serves both readers, as VelaDoc and VelaFastReader share one part
        // type. A new field has to be added there, or a difference in it goes unseen here.
        QCOMPARE(describe(parts), describe(VelaDoc::readParts(dom)));
    }

    void sizeLimit()
    {
        // What the hardened reader refuses for size is never read here either.
        const QByteArray bytes = calendarWith(plainEntry);
        VelaXmlLimits limits;
        // One byte less than the input has, so the size alone decides; the same calendar is read
        // without trouble in other tests.
        limits.maxBytes = bytes.size() - 1;
        std::vector<VelaFastReader::Part> parts;
        QVERIFY(!VelaFastReader::read(bytes, &parts, limits));
        QByteArray many;
        for (int i = 0; i < 20; ++i)
            many += "<x>1</x>";
        // Starts again from the defaults, or the small maxBytes from above would cause the refusal
        // and the node limit would go untested.
        limits = VelaXmlLimits();
        limits.maxElementNodes = 40;
        // Calendar, entry, twenty x, start and end make 24 elements, still below 40. The texts of
        // the 22 leaves bring the nodes to 46, which is above it.
        QVERIFY(!VelaFastReader::read(calendarWith("<entry>" + many + "<start>2002-5-7 9:0</start><end>2002-5-7 10:0</end></entry>\n"), &parts, limits));
        // The counterpart under the same limit: 6 elements and the texts of 4 leaves stay below
        // 40, so the limit does not turn everything down.
        QVERIFY(VelaFastReader::read(calendarWith(plainEntry), &parts, limits));
    }

    void openUsesFastResult()
    {
        // The file-open path reads a saved calendar into the same document as the hardened reader.
        const QString path = QStringLiteral(DOCUMENT_DATA_DIR "/generated-60.xml");
        VelaQuietHost host;
        host.setPrintErrors(false);
        VelaDoc opened(&host);
        QVERIFY(opened.openLocalCopy(path, QUrl::fromLocalFile(path)));
        VelaDoc reference(&host);
        VelaEntryList list;
        QVERIFY(reference.readXml(readAll(path), &list, nullptr, nullptr, VelaXmlLimits(), true));
        QStringList expected;
        // Described before qDeleteAll() frees these entries. Those returned by getEntries() are
        // not deleted here, as they belong to the opened document.
        for (const VelaEntry *e : qAsConst(list))
            expected << describe(e);
        qDeleteAll(list);
        QStringList got;
        const VelaEntryList stored = opened.getEntries();
        for (const VelaEntry *e : stored)
            got << describe(e);
        // The list and the document may hold the entries in different orders. Sorting both sides
        // compares the contents and leaves the order out.
        expected.sort();
        got.sort();
        QCOMPARE(got, expected);
        // Fixed values on top of the comparison, so that two readers that are wrong in the same
        // way would still be noticed.
        QCOMPARE(opened.getUserId(), 1u);
        QCOMPARE(opened.getSynctime(), QStringLiteral("1767225600"));
        QCOMPARE(opened.getOrigRight(), 4);
        QCOMPARE(opened.getEntries().size(), 60);
    }

    void daylightSavingTimes()
    {
        // Opening builds each local date-time once (VelaClock::LocalTimes);
        // the times of a spring gap and an autumn hour that exists twice, of
        // entries and of recurrence instances, come out as when each one is
        // built anew by the hardened reader. The hour that exists twice takes
        // the offset of the time read before it, so it follows summer and
        // winter times, fresh and already built ones.
        const QByteArray oldZone = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        tzset();
        // In Berlin the clock jumps from 2:00 to 3:00 on 29 March 2026 and goes back from 3:00 to
        // 2:00 on 25 October. The Sundays of entry 8 cross both changes, the ten days of entry 9
        // the second. The order of the entries is part of the test: moving one changes which time
        // is read before the next and so the offset it may get.
        const QByteArray bytes = calendarWith(
            "<entry>\n <localid>1</localid>\n <title>gap</title>\n <start>2026-3-29 2:30</start>\n <end>2026-3-29 3:30</end>\n</entry>\n"
            "<entry>\n <localid>2</localid>\n <title>summer</title>\n <start>2026-7-1 9:0</start>\n <end>2026-7-1 10:0</end>\n</entry>\n"
            "<entry>\n <localid>3</localid>\n <title>twice</title>\n <start>2026-10-25 2:30</start>\n <end>2026-10-25 2:45</end>\n</entry>\n"
            "<entry>\n <localid>4</localid>\n <title>winter</title>\n <start>2026-12-1 9:0</start>\n <end>2026-12-1 10:0</end>\n</entry>\n"
            "<entry>\n <localid>5</localid>\n <title>twice</title>\n <start>2026-10-25 2:30</start>\n <end>2026-10-25 2:45</end>\n</entry>\n"
            "<entry>\n <localid>6</localid>\n <title>summer</title>\n <start>2026-7-1 9:0</start>\n <end>2026-7-1 10:0</end>\n</entry>\n"
            "<entry>\n <localid>7</localid>\n <title>twice</title>\n <start>2026-10-25 2:15</start>\n <end>2026-10-25 2:30</end>\n</entry>\n"
            "<entry>\n <localid>8</localid>\n <title>Sundays</title>\n <start>2026-3-15 2:30</start>\n <end>2026-3-15 3:15</end>\n"
            " <recurringtype>2</recurringtype>\n <occurevery>1</occurevery>\n <occurdays>7</occurdays>\n <occurenddate>2026-11-8</occurenddate>\n</entry>\n"
            "<entry>\n <localid>9</localid>\n <title>days</title>\n <start>2026-10-20 2:30</start>\n <end>2026-10-20 2:45</end>\n"
            " <recurringtype>1</recurringtype>\n <occurevery>1</occurevery>\n <occurendcount>10</occurendcount>\n</entry>\n"
            // Large enough for opening to keep the local times it builds.
            "<entry>\n <localid>10</localid>\n <title>long</title>\n <start>2026-7-1 9:0</start>\n <end>2026-7-1 10:0</end>\n <description>"
            + QByteArray(3 * 1024 * 1024, 'x') + "</description>\n</entry>\n");
        // The ISO text alone cannot tell the two 2:30 of 25 October apart. The offset can: 7200
        // seconds with the summer flag 1 is the first, 3600 with 0 the second.
        const auto times = [](const QDateTime &dt) {
            return QStringLiteral("%1 %2 %3 %4").arg(dt.toString(Qt::ISODate)).arg(dt.isValid()).arg(dt.offsetFromUtc()).arg(dt.isDaylightTime());
        };
        // Looked at only after the document is complete: asking for an offset converts as well.
        const auto describeDoc = [&times](const VelaDoc &doc) {
            QStringList out;
            // Ids 1 to 9 hold the cases. Entry 10 is there for its size and is left out of the
            // result.
            for (quint32 id = 1; id <= 9; ++id) {
                const VelaEntry *e = doc.getEntry(id);
                if (!e) {
                    out << QStringLiteral("%1 dropped").arg(id);
                    continue;
                }
                out << QStringLiteral("%1 %2 %3").arg(id).arg(times(e->start), times(e->end));
                for (const VelaEntry *i : e->instances())
                    out << QStringLiteral("%1.%2 %3 %4").arg(id).arg(i->localid).arg(times(i->start), times(i->end));
            }
            return out;
        };

        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("dst.xml"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        VelaQuietHost host;
        host.setPrintErrors(false);
        VelaDoc reference(&host);
        QDomDocument dom;
        QVERIFY(VelaXml::parse(bytes, &dom));
        // The value is thrown away, the conversion itself is what counts. As a time in the doubled
        // hour can take its offset from the time converted before it, both documents have to start
        // after the same winter noon.
        QDateTime(QDate(2026, 1, 1), QTime(12, 0)).toMSecsSinceEpoch();
        VelaEntryList list;
        reference.readXml(dom, &list);
        // These entries are handed to the reference document, so there is no qDeleteAll() here as
        // in the other tests.
        for (VelaEntry *e : qAsConst(list))
            reference.addEntry(e);
        VelaDoc opened(&host);
        QDateTime(QDate(2026, 1, 1), QTime(12, 0)).toMSecsSinceEpoch();
        QVERIFY(opened.openLocalCopy(path, QUrl::fromLocalFile(path)));
        const QStringList expected = describeDoc(reference);
        const QStringList got = describeDoc(opened);

        // Put back ahead of the comparisons, because a failing QCOMPARE leaves the function and
        // later tests would run in the Berlin zone. A null value means that TZ was not set, so it
        // is removed and not set to an empty text.
        if (oldZone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", oldZone);
        tzset();
        QCOMPARE(got, expected);
        // The cases are there: an entry in the gap, kept at the time it is
        // read as, both offsets of the hour that exists twice (after a summer
        // time also when it was built already), an instance in the gap.
        QCOMPARE(expected.first(), QStringLiteral("1 2026-03-29T03:30:00 1 7200 1 2026-03-29T03:30:00 1 7200 1"));
        // Entry 3 comes after the July times of entry 2 and gets two hours. Entry 5 has the same
        // digits but follows December and gets one hour. Entry 7 follows July again and is back at
        // two.
        QVERIFY(expected.at(2).startsWith(QLatin1String("3 2026-10-25T02:30:00 1 7200 1 ")));
        QVERIFY(expected.at(4).startsWith(QLatin1String("5 2026-10-25T02:30:00 1 3600 0 ")));
        QVERIFY(expected.at(6).startsWith(QLatin1String("7 2026-10-25T02:15:00 1 7200 1 ")));
        // Instance 8.2 falls on 29 March, two weeks after the first Sunday. Its start of 2:30 does
        // not exist that day and moves to 3:30, while its end of 3:15 exists and stays.
        QVERIFY(expected.contains(QStringLiteral("8.2 2026-03-29T03:30:00 1 7200 1 2026-03-29T03:15:00 1 7200 1")));
    }

    void truncation()
    {
        const QByteArray bytes = readAll(QStringLiteral(DOCUMENT_DATA_DIR "/calendar.xml"));
        QVERIFY(!bytes.isEmpty());
        int read = 0;
        // Runs from the empty prefix up to and including the full size. Once more than the last
        // line feed is cut, the root's end tag is incomplete and the fast reader has to give up.
        for (int n = 0; n <= bytes.size(); ++n) {
            // A copy of its own, so that reading past the prefix would be seen by the sanitizers.
            const QByteArray prefix(bytes.constData(), n);
            bool fastRead = false;
            QVERIFY2(agrees(prefix, &fastRead), qPrintable(QStringLiteral("prefix of %1 bytes").arg(n)));
            read += fastRead;
        }
        // The whole file, and the whole file less its last line feed.
        QCOMPARE(read, 2);
    }

    void mutations()
    {
        const QByteArray base = calendarWith(
            "<meta><userid>3</userid></meta>\n<account><id>2</id><name>A &amp; B</name></account>\n<entry>\n <localid>3</localid>\n "
            "<title>T&#233;&lt;</title>\n"
            " <start>2002-5-7 9:05</start>\n <end>2002-5-7 10:00</end>\n <occurdays>1,3</occurdays>\n <account>\n  <name>x</name>\n </account>\n</entry>\n");
        QVERIFY(agrees(base));
        // Characters that open, close or bend markup, references and dates, and two bytes outside
        // ASCII. Changes made with them reach more branches than plain random bytes would.
        static const char interesting[] = "<>/&;#x0123456789:- \n\r\t'\"=!?[]\xA4\xFF";
        QRandomGenerator rng(20261218);
        int read = 0;
        for (int i = 0; i < 4000; ++i) {
            QByteArray m = base;
            for (int k = 1 + int(rng.bounded(3)); k > 0; --k) {
                // One past the last byte is allowed, so that an insertion can also append.
                // Overwriting and removing skip that position.
                const int at = int(rng.bounded(m.size() + 1));
                // Three times in four a character from the list, otherwise any byte. The -1 leaves
                // out the zero that ends the literal; a zero byte can still come from the second
                // choice.
                const char c = rng.bounded(4) ? interesting[rng.bounded(int(sizeof(interesting)) - 1)] : char(rng.bounded(256));
                switch (rng.bounded(3)) {
                case 0:
                    if (at < m.size())
                        m[at] = c;
                    break;
                case 1:
                    m.insert(at, c);
                    break;
                default:
                    // Takes out 1 to 4 bytes. Near the end QByteArray::remove() just cuts off what
                    // is there.
                    if (at < m.size())
                        m.remove(at, 1 + int(rng.bounded(4)));
                    break;
                }
            }
            bool fastRead = false;
            // The copy has exactly the length of the mutation, with no spare capacity behind it,
            // for the same reason as in truncation(). On failure the mutated bytes are the
            // message, up to the first zero byte.
            QVERIFY2(agrees(QByteArray(m.constData(), m.size()), &fastRead), m.constData());
            read += fastRead;
        }
        // Many mutations leave a calendar that is still read here (a changed digit or letter).
        QVERIFY(read > 100);
    }
};

ORVIA_TEST_GUILESS_MAIN(TestVelaFastReader)

#include "testvelafastreader.moc"

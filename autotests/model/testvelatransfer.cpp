// SPDX-License-Identifier: GPL-2.0-or-later
#include <QBuffer>
#include <QDataStream>
#include <QRandomGenerator>
#include <QTest>

#include <memory>

#include "model/velaclock.h"
#include "model/velaentry.h"
#include "testsupport/testmain.h"

namespace
{
// The account record of {id 7, "Al", no e-mail, person, accepted, resource role}.
const char AccountHex[] =
    "00000007"
    "00000004"
    "0041006c"
    "ffffffff"
    "00000001"
    "00000004"
    "00000002";

// The entry record of the entry built by goldenEntry(), field by field.
const char EntryHex[] =
    "00000003" // localid
    "00000010" // globalid
    "00000002" // user
    "00000001" // dirty
    "00000004"
    "00480069" // title "Hi"
    "00256859"
    "01ee6280" // start 2000-01-01 09:00 (Julian day, msecs)
    "00256859"
    "0240c840" // end 2000-01-01 10:30
    "00000001" // type
    "ffffffff" // description (null)
    "00000001" // access
    "00000002" // display
    "00000003" // priority
    "00000000" // notime
    "00000001" // complete
    "0000000f" // reminder
    "00000000" // reminderfired
    "00000001" // one attendee
    "00000007"
    "00000004"
    "0041006c"
    "ffffffff"
    "00000001"
    "00000004"
    "00000002"
    "00000002" // recurringtype
    "00000001" // occurevery
    "00000002"
    "00000001"
    "00000003" // occurdays 1, 3
    "00000000" // occurdaynumber
    "00000000" // occurenddate (null)
    "00000004" // occurendcount
    "00000000"; // parentId

// Returns a new account that the caller must free or hand to an entry. Its values have to stay in
// step with AccountHex; the null e-mail is what produces the ffffffff length word there.
VelaAccount *goldenAccount()
{
    auto *a = new VelaAccount(QStringLiteral("Al"), QString(), 7);
    a->type = 1;
    a->status = 4;
    a->attendee = 2;
    return a;
}

// Builds the entry whose encoding is EntryHex, so a value changed here needs the same change in
// that table. The fields it does not set, such as dirty (1) and notime (0), are expected there
// with the values the constructor leaves in them.
VelaEntry *goldenEntry()
{
    auto *e = new VelaEntry(3, 1, QDateTime(QDate(2000, 1, 1), QTime(9, 0)), QDateTime(QDate(2000, 1, 1), QTime(10, 30)));
    e->globalid = 16;
    e->user = 2;
    e->title = QStringLiteral("Hi");
    e->access = 1;
    e->display = 2;
    e->priority = 3;
    e->complete = true;
    e->reminder = 15;
    e->accounts.append(goldenAccount());
    e->recurringtype = 2;
    e->occurevery = 1;
    // Days 1 and 3 are Monday and Wednesday. They are written as a count word of 2 followed by one
    // word per day.
    e->occurdays = {1, 3};
    e->occurendcount = 4;
    return e;
}

// An entry with every field away from its default.
VelaEntry *fullEntry()
{
    auto *e = new VelaEntry(41, 2, QDateTime(QDate(2024, 2, 29), QTime(7, 45, 12, 250)), QDateTime(QDate(2024, 3, 2), QTime(18, 0)));
    // The value lies above the range of a signed 32-bit int, so the round trip fails if the id is
    // narrowed or checked as a signed number on the way.
    e->globalid = 0xfffffff0;
    e->user = 12;
    // Cleared so that roundTrip() can tell a dirty flag set by the decoder from one merely copied
    // out of the record.
    e->dirty = 0;
    // The last character lies outside the basic plane and takes two UTF-16 units, so the title is
    // 9 units or 18 bytes long although it shows 8 characters.
    e->title = QStringLiteral("Caf\u00e9 \u20ac \U0001F600");
    e->description = QStringLiteral("line one\nline two");
    e->access = 2;
    e->display = 3;
    e->priority = 9;
    e->notime = false;
    e->complete = true;
    e->reminder = 1440;
    e->reminderfired = true;
    auto *a = new VelaAccount(QStringLiteral("ann"), QStringLiteral("ann@example.org"), 1);
    a->type = 1;
    a->status = 3;
    auto *b = new VelaAccount(QStringLiteral("Room 4"), QString(), 99);
    b->type = 2;
    b->attendee = 2;
    e->accounts = {a, b};
    e->recurringtype = 3;
    e->occurevery = 2;
    e->occurdays = {5};
    // A negative value checks that the field keeps its sign through the record.
    e->occurdaynumber = -1;
    // The series ends by date with a count of 0, the reverse of goldenEntry(), which has a count
    // of 4 and no end date. Together the two entries cover both ways of ending.
    e->occurenddate = QDate(2024, 12, 1);
    e->occurendcount = 0;
    return e;
}

// Compares two lists by value and requires different account objects behind them. A failing
// QCOMPARE or QVERIFY returns from this helper only: the test is marked failed, but the calling
// test function carries on. The size check comes first so that the loop cannot index past the end
// of expected.
void compareAccounts(const VelaAccountList &actual, const VelaAccountList &expected)
{
    QCOMPARE(actual.size(), expected.size());
    for (int i = 0; i < actual.size(); ++i) {
        QVERIFY(actual.at(i) != expected.at(i));
        QCOMPARE(actual.at(i)->id, expected.at(i)->id);
        QCOMPARE(actual.at(i)->name, expected.at(i)->name);
        QCOMPARE(actual.at(i)->email, expected.at(i)->email);
        QCOMPARE(actual.at(i)->type, expected.at(i)->type);
        QCOMPARE(actual.at(i)->status, expected.at(i)->status);
        QCOMPARE(actual.at(i)->attendee, expected.at(i)->attendee);
    }
}

// Returns a copy of bytes with one 32-bit word replaced, leaving the caller's array as it was. The
// offset must leave room for four bytes.
QByteArray withWord(QByteArray bytes, int offset, quint32 value)
{
    // Writes the highest byte first, the order used in the records: 86400000 is 0x05265c00 and
    // becomes 05 26 5c 00.
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char(value >> (24 - 8 * i));
    return bytes;
}
}

// Checks the binary records of accounts and entries in both directions. The layout tests pin the
// exact bytes, the round-trip tests compare decoded objects with their source, and the remaining
// ones feed in cut or altered records that must be refused without side effects. Several tests
// address EntryHex by byte offset, so adding, removing or resizing a field there means recomputing
// the offsets in hostile_data(), brokenRecordLeavesEntry() and hugeCountOnSequentialDevice().
class TestVelaTransfer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void accountLayout();
    void entryLayout();
    void roundTrip();
    void instanceRecord();
    void nullAndEmptyStrings();
    void listItems();
    void truncated();
    void hostile_data();
    void hostile();
    void brokenRecordLeavesEntry();
    void garbage();
    void hugeCountOnSequentialDevice();
};

void TestVelaTransfer::initTestCase()
{
    // Pins the current time for the whole run, so that no result can depend on the day the tests
    // are run.
    VelaClock::setNowForTesting(QDateTime(QDate(2024, 1, 1), QTime(12, 0)));
}

void TestVelaTransfer::cleanupTestCase()
{
    VelaClock::setNowForTesting(QDateTime());
}

void TestVelaTransfer::accountLayout()
{
    std::unique_ptr<VelaAccount> a(goldenAccount());
    const QByteArray bytes = VelaAccount::asByteArray(*a);
    QCOMPARE(bytes.toHex(), QByteArray(AccountHex));

    std::unique_ptr<VelaAccount> back(VelaAccount::fromByteArray(bytes));
    QVERIFY(back);
    QCOMPARE(back->id, 7u);
    QCOMPARE(back->name, QStringLiteral("Al"));
    QVERIFY(back->email.isNull());
    QCOMPARE(back->type, 1);
    QCOMPARE(back->status, 4);
    QCOMPARE(back->attendee, 2);

    // A refused record yields a null pointer, so there is nothing to free here. Dropping one byte
    // leaves 27 of 28 and cuts into the final word, the attendee field.
    QVERIFY(!VelaAccount::fromByteArray(QByteArray()));
    QVERIFY(!VelaAccount::fromByteArray(bytes.left(bytes.size() - 1)));
}

void TestVelaTransfer::entryLayout()
{
    std::unique_ptr<VelaEntry> e(goldenEntry());
    QCOMPARE(VelaEntry::asByteArray(*e).toHex(), QByteArray(EntryHex));

    // Decodes the fixed table rather than the encoder's output, so matching mistakes in the
    // encoder and the decoder cannot cancel each other out.
    std::unique_ptr<VelaEntry> back(VelaEntry::fromByteArray(QByteArray::fromHex(EntryHex)));
    QVERIFY(back);
    QCOMPARE(back->localid, 3u);
    QCOMPARE(back->title, QStringLiteral("Hi"));
    QCOMPARE(back->start, QDateTime(QDate(2000, 1, 1), QTime(9, 0)));
    QCOMPARE(back->end, QDateTime(QDate(2000, 1, 1), QTime(10, 30)));
    QCOMPARE(back->occurdays, (QList<int>{1, 3}));
    QVERIFY(!back->occurenddate.isValid());
    // Read entries are expanded: 1 Jan 2000 is a Saturday, so Monday 3, Wednesday 5 and Monday 10 January.
    QCOMPARE(back->instances().size(), 3);
    QCOMPARE(back->instances().at(0)->start.date(), QDate(2000, 1, 3));
    QCOMPARE(back->instances().at(2)->start.date(), QDate(2000, 1, 10));
}

void TestVelaTransfer::roundTrip()
{
    std::unique_ptr<VelaEntry> e(fullEntry());
    // The source has to be expanded by hand before its instances can be compared, while
    // fromByteArray() returns an entry that is already expanded.
    e->updRecurrence();
    // Encodes a copy, so a field lost by the copy constructor shows up below just like one lost in
    // the record.
    const QByteArray bytes = VelaEntry::asByteArray(VelaEntry(*e));
    std::unique_ptr<VelaEntry> back(VelaEntry::fromByteArray(bytes));
    QVERIFY(back);
    QCOMPARE(back->localid, e->localid);
    QCOMPARE(back->globalid, e->globalid);
    QCOMPARE(back->user, e->user);
    QCOMPARE(back->dirty, 1); // a real entry read from a record is always dirty
    QCOMPARE(back->type, e->type);
    QCOMPARE(back->access, e->access);
    QCOMPARE(back->display, e->display);
    QCOMPARE(back->priority, e->priority);
    QCOMPARE(back->notime, e->notime);
    QCOMPARE(back->complete, e->complete);
    QCOMPARE(back->reminder, e->reminder);
    QCOMPARE(back->reminderfired, e->reminderfired);
    QCOMPARE(back->recurringtype, e->recurringtype);
    QCOMPARE(back->occurevery, e->occurevery);
    QCOMPARE(back->occurdays, e->occurdays);
    QCOMPARE(back->occurdaynumber, e->occurdaynumber);
    QCOMPARE(back->occurenddate, e->occurenddate);
    QCOMPARE(back->occurendcount, e->occurendcount);
    QCOMPARE(back->parentId, 0u);
    QCOMPARE(back->title, e->title);
    QCOMPARE(back->description, e->description);
    QCOMPARE(back->start, e->start);
    QCOMPARE(back->end, e->end);
    QVERIFY(back->ownsAccounts);
    compareAccounts(back->accounts, e->accounts);
    QCOMPARE(back->instances().size(), e->instances().size());
    QVERIFY(!back->instances().isEmpty());
    QCOMPARE(back->instances().last()->start, e->instances().last()->start);
}

void TestVelaTransfer::instanceRecord()
{
    std::unique_ptr<VelaEntry> e(fullEntry());
    e->updRecurrence();
    QVERIFY(e->instances().size() > 2);
    // The pointer is borrowed from e, which has to outlive it.
    const VelaEntry *instance = e->instances().at(1);
    std::unique_ptr<VelaEntry> back(VelaEntry::fromByteArray(VelaEntry::asByteArray(*instance)));
    QVERIFY(back);
    QVERIFY(back->isInstance());
    QCOMPARE(back->parentId, e->localid);
    // The instance at index 1 is expected to carry localid 2, while the parent's localid, 41,
    // travels in parentId.
    QCOMPARE(back->localid, 2u);
    QCOMPARE(back->start, instance->start);
    // A decoded instance must not be expanded again, although a recurring entry read from a record
    // is.
    QVERIFY(back->instances().isEmpty());
    // The attendees are the decoded entry's own.
    QVERIFY(back->ownsAccounts);
    compareAccounts(back->accounts, e->accounts);
}

void TestVelaTransfer::nullAndEmptyStrings()
{
    VelaEntry e(1, 1, QDateTime(QDate(2024, 1, 1), QTime(9, 0)), QDateTime(QDate(2024, 1, 1), QTime(10, 0)));
    // An empty string that is not null, while description stays null. The record has to keep the
    // two apart: a null string is stored as length ffffffff.
    e.title = QLatin1String("");
    std::unique_ptr<VelaEntry> back(VelaEntry::fromByteArray(VelaEntry::asByteArray(e)));
    QVERIFY(back);
    QVERIFY(back->title.isEmpty());
    QVERIFY(!back->title.isNull());
    QVERIFY(back->description.isNull());

    // A date-only start and a null end travel as they are.
    e.start = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
    e.end = QDateTime();
    back.reset(VelaEntry::fromByteArray(VelaEntry::asByteArray(e)));
    QVERIFY(back);
    // Midnight is 0 milliseconds, which must come back as a real time and not be taken for a
    // missing one.
    QCOMPARE(back->start, e.start);
    QVERIFY(back->end.isNull());
}

void TestVelaTransfer::listItems()
{
    std::unique_ptr<VelaEntry> a(goldenEntry());
    std::unique_ptr<VelaEntry> b(fullEntry());
    std::unique_ptr<VelaAccount> account(goldenAccount());
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // Reader and writer set the same version because QDataStream's encoding of Qt types
        // depends on it.
        out.setVersion(QDataStream::Qt_5_15);
        // Entries and accounts are mixed in one stream with nothing between them, so a reader that
        // consumes one byte too many or too few spoils the item after it.
        VelaEntryList::writeItem(out, a.get());
        VelaAccountList::writeItem(out, account.get());
        VelaEntryList::writeItem(out, b.get());
    }
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_15);
    std::unique_ptr<VelaEntry> first(VelaEntryList::readItem(in));
    std::unique_ptr<VelaAccount> second(VelaAccountList::readItem(in));
    std::unique_ptr<VelaEntry> third(VelaEntryList::readItem(in));
    QVERIFY(first && second && third);
    QCOMPARE(first->title, a->title);
    QCOMPARE(second->name, account->name);
    QCOMPARE(third->title, b->title);
    QVERIFY(in.atEnd());
    // Reading at the end of the stream gives null rather than a default-constructed object.
    QVERIFY(!VelaEntryList::readItem(in));
    QVERIFY(!VelaAccountList::readItem(in));
}

void TestVelaTransfer::truncated()
{
    std::unique_ptr<VelaEntry> e(fullEntry());
    const QByteArray bytes = VelaEntry::asByteArray(*e);
    // Tries every proper prefix, starting with the empty one, so the cut falls inside each field
    // and on each boundary between fields. On failure the message gives the length that was
    // wrongly accepted.
    for (int n = 0; n < bytes.size(); ++n) {
        std::unique_ptr<VelaEntry> back(VelaEntry::fromByteArray(bytes.left(n)));
        QVERIFY2(!back, qPrintable(QString::number(n)));
    }
    std::unique_ptr<VelaAccount> a(goldenAccount());
    const QByteArray accountBytes = VelaAccount::asByteArray(*a);
    for (int n = 0; n < accountBytes.size(); ++n)
        QVERIFY(!std::unique_ptr<VelaAccount>(VelaAccount::fromByteArray(accountBytes.left(n))));
}

// Qt Test runs this before hostile() and then calls hostile() once per row. The column names must
// match those in QFETCH.
void TestVelaTransfer::hostile_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<quint32>("value");

    // Byte offsets into the golden entry record.
    QTest::newRow("title length huge") << 16 << 0x7ffffffeu;
    // 4096 bytes is a plausible title length, but the whole record has only 144, so it can be
    // refused only by comparing it with the data left.
    QTest::newRow("title length beyond the data") << 16 << 0x1000u;
    // String lengths count bytes and a UTF-16 unit takes two, so 3 cannot be a valid length.
    QTest::newRow("title length odd") << 16 << 3u;
    // A day has 86400000 milliseconds, which makes 86399999 the last valid time and this value the
    // first invalid one.
    QTest::newRow("start time past midnight") << 28 << 86400000u;
    QTest::newRow("start time negative") << 28 << 0xfffffff0u;
    QTest::newRow("attendee count huge") << 76 << 0x7fffffffu;
    // An account takes at least 24 bytes: six words when both strings have no characters. Three
    // need 72, but only 64 bytes follow the count.
    QTest::newRow("attendee count too many") << 76 << 3u;
    // Even, and different from the null marker ffffffff, so neither of those checks alone would
    // refuse it.
    QTest::newRow("attendee name length huge") << 84 << 0xfffffffcu;
    // Reads as -16 when taken as a signed int, so a check against an upper limit alone would let
    // it through.
    QTest::newRow("weekday count huge") << 116 << 0xfffffff0u;
    // Ten days need 40 bytes, while 24 follow the count.
    QTest::newRow("weekday count too many") << 116 << 10u;
}

void TestVelaTransfer::hostile()
{
    QFETCH(int, offset);
    QFETCH(quint32, value);
    const QByteArray bytes = QByteArray::fromHex(EntryHex);
    // The unchanged record must decode first; otherwise the refusal below would not prove that the
    // replaced word caused it.
    QVERIFY(std::unique_ptr<VelaEntry>(VelaEntry::fromByteArray(bytes)));
    std::unique_ptr<VelaEntry> back(VelaEntry::fromByteArray(withWord(bytes, offset, value)));
    QVERIFY(!back);
}

void TestVelaTransfer::brokenRecordLeavesEntry()
{
    VelaEntry target(9, 1, QDateTime(QDate(2024, 5, 1), QTime(8, 0)), QDateTime(QDate(2024, 5, 1), QTime(9, 0)));
    target.title = QStringLiteral("keep");
    target.dirty = 0;
    const QByteArray bytes = QByteArray::fromHex(EntryHex);
    // The name of the attendee occupies bytes 88 to 91, so the cut at 90 falls in the middle of
    // it. By then localid and title have been read, which shows that the operator must not touch
    // its target until the whole record has been read.
    QDataStream in(bytes.left(90));
    in.setVersion(QDataStream::Qt_5_15);
    in >> target;
    QVERIFY(in.status() != QDataStream::Ok);
    QCOMPARE(target.localid, 9u);
    QCOMPARE(target.title, QStringLiteral("keep"));
    QCOMPARE(target.dirty, 0);
    QVERIFY(target.accounts.isEmpty());
}

void TestVelaTransfer::garbage()
{
    // The fixed seed repeats the same sequence in every run, so a failing round can be reproduced.
    QRandomGenerator random(20240101);
    const QByteArray golden = QByteArray::fromHex(EntryHex);
    int decoded = 0;
    for (int round = 0; round < 2000; ++round) {
        QByteArray bytes;
        if (round % 2 == 0) {
            // Random bytes of random length.
            bytes.resize(int(random.bounded(200)));
            for (char &c : bytes)
                c = char(random.bounded(256));
        } else {
            // The golden record with a few bytes changed.
            bytes = golden;
            // Positions may repeat and a byte may be given its old value, so up to three bytes
            // differ. The length stays at 144.
            for (int i = 0; i < 3; ++i)
                bytes[int(random.bounded(bytes.size()))] = char(random.bounded(256));
        }
        std::unique_ptr<VelaEntry> e(VelaEntry::fromByteArray(bytes));
        if (e) {
            ++decoded;
            // With at least 24 bytes per account, a 144-byte record can hold no more than 6. A
            // longer list would mean that a count was believed without data behind it.
            QVERIFY(e->accounts.size() <= bytes.size() / 24);
            QVERIFY(e->instances().size() <= 999999);
        }
        // Either outcome is accepted; the call only has to return, and the pointer frees whatever
        // was decoded.
        std::unique_ptr<VelaAccount> a(VelaAccount::fromByteArray(bytes));
        Q_UNUSED(a)
    }
    // Changing a value field rather than a length still decodes.
    QVERIFY(decoded > 0);
}

void TestVelaTransfer::hugeCountOnSequentialDevice()
{
    // Without a known size only the fixed limits apply; they must still refuse the count.
    QByteArray bytes = withWord(QByteArray::fromHex(EntryHex), 76, 0x7fffffffu);
    // QBuffer works on the array itself rather than a copy, so bytes has to outlive it.
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    // Wraps the buffer but reports itself as sequential, which hides how much data is left. It
    // does not own inner, which must already be open and must outlive it.
    struct Sequential : QIODevice {
        QIODevice *inner;
        explicit Sequential(QIODevice *d)
            : inner(d)
        {
            open(QIODevice::ReadOnly);
        }
        bool isSequential() const override
        {
            return true;
        }
        qint64 readData(char *data, qint64 max) override
        {
            return inner->read(data, max);
        }
        qint64 writeData(const char *, qint64) override
        {
            return -1;
        }
    } device(&buffer);
    QDataStream in(&device);
    in.setVersion(QDataStream::Qt_5_15);
    // Goes through readItem() because fromByteArray() takes an array, whose length is known. The
    // count is the largest positive int, so a check for negative values would not catch it.
    QVERIFY(!std::unique_ptr<VelaEntry>(VelaEntryList::readItem(in)));
}

ORVIA_TEST_GUILESS_MAIN(TestVelaTransfer)
#include "testvelatransfer.moc"

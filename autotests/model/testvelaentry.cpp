// SPDX-License-Identifier: GPL-2.0-or-later
#include <QLocale>
#include <QTest>

#include <memory>

#include "document/veladoc.h"
#include "document/velaquiethost.h"
#include "model/velaclock.h"
#include "model/velaentry.h"
#include "model/velawire.h"
#include "testsupport/testmain.h"

namespace
{
// Local time; without hour and minute it is midnight.
QDateTime at(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

VelaAccount *attendee(quint32 id, const QString &name, int status)
{
    auto *account = new VelaAccount(name, name + QStringLiteral("@example.org"), id);
    account->status = status;
    return account;
}
}

// Checks VelaEntry, VelaAccount and their two list classes without a window. Much of it is about
// ownership: an entry with ownsAccounts set deletes its accounts, a shallow or memberwise copy
// only borrows them, and a deep copy has its own. The copies and resets start from
// recurringSource(), which returns an entry already expanded by updRecurrence(). The tests share
// no entries, only the default locale and the fixed clock set in initTestCase(). The data
// functions list inputs with expected answers, which QTEST compares by column name.
class TestVelaEntry : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void construct_data();
    void construct();
    void setters();
    void uDirtyOnInstance();
    void clipTimes_data();
    void clipTimes();
    void overlap_data();
    void overlap();
    void validAndSpan();
    void accessAndDisplay_data();
    void accessAndDisplay();
    void startEndStr();
    void accountStatus();
    void clearAccountStatuses();
    void accountTexts_data();
    void accountTexts();
    void accountEquality();
    void accountListCompare_data();
    void accountListCompare();
    void accountListSortAndGet();
    void entryListSortAndLookup();
    void shallowCopy();
    void deepCopy();
    void memberwiseCopy();
    void initResets();
    void clearRecurring();
    void originalEntry();
};

void TestVelaEntry::initTestCase()
{
    // startEndStr() expects day/month/year with four-digit years, which must not depend on the
    // locale of the machine.
    QLocale::setDefault(QLocale(QStringLiteral("en_GB")));
    VelaClock::setNowForTesting(at(2024, 1, 1, 12));
}

void TestVelaEntry::cleanupTestCase()
{
    VelaClock::setNowForTesting(QDateTime());
}

// The type alone decides notime: a task gets it set by the constructor, an event does not.
void TestVelaEntry::construct_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("notime");

    QTest::newRow("event") << 1 << false;
    QTest::newRow("task") << 2 << true;
}

void TestVelaEntry::construct()
{
    QFETCH(int, type);
    const VelaEntry plain;
    // An entry made without arguments starts out unchanged, one made with an id and times starts
    // out dirty.
    QCOMPARE(plain.dirty, 0);
    QCOMPARE(plain.type, 0);
    QVERIFY(!plain.notime);
    QVERIFY(plain.ownsAccounts);
    QVERIFY(plain.instances().isEmpty());
    QVERIFY(plain.title.isEmpty());
    QVERIFY(plain.start.isNull());

    const VelaEntry e(42, type, at(2024, 5, 6, 9), at(2024, 5, 6, 10));
    QCOMPARE(e.localid, 42u);
    QCOMPARE(e.type, type);
    QCOMPARE(e.dirty, 1);
    QTEST(e.notime, "notime");
    // Holds for the task row too: notime does not strip the hour from the stored date-time.
    QCOMPARE(e.start, at(2024, 5, 6, 9));
    QCOMPARE(e.end, at(2024, 5, 6, 10));
    QVERIFY(!e.isInstance());
}

void TestVelaEntry::setters()
{
    VelaEntry e;
    e.setTitle(QStringLiteral("Review"));
    QCOMPARE(e.dirty, 1);
    QCOMPARE(e.title, QStringLiteral("Review"));
    // Reset before each setter, since otherwise the flag left by the one before would hide a
    // setter that does not mark the entry.
    e.dirty = 0;
    e.setDescription(QStringLiteral("notes"));
    QCOMPARE(e.dirty, 1);
    e.dirty = 0;
    e.setStart(at(2024, 1, 2, 8));
    QCOMPARE(e.dirty, 1);
    e.dirty = 0;
    e.setEnd(at(2024, 1, 2, 9));
    QCOMPARE(e.dirty, 1);
    QCOMPARE(e.end, at(2024, 1, 2, 9));
}

// A non-zero parentId makes an entry an instance, and an instance cannot be marked dirty, neither
// directly nor through a setter. Code that wants a change noticed has to mark the real entry.
void TestVelaEntry::uDirtyOnInstance()
{
    VelaEntry real;
    real.uDirty(1);
    QCOMPARE(real.dirty, 1);
    real.uDirty(0);
    QCOMPARE(real.dirty, 0);

    VelaEntry instance;
    instance.parentId = 7;
    QVERIFY(instance.isInstance());
    instance.uDirty(1);
    QCOMPARE(instance.dirty, 0);
    instance.setTitle(QStringLiteral("changed"));
    QCOMPARE(instance.dirty, 0);
}

void TestVelaEntry::clipTimes_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QTime>("startTime");
    QTest::addColumn<QTime>("endTime");

    // The entry runs from 3 June 10:15 to 5 June 14:30.
    QTest::newRow("first day") << QDate(2024, 6, 3) << QTime(10, 15) << QTime(23, 59);
    QTest::newRow("middle day") << QDate(2024, 6, 4) << QTime(0, 0) << QTime(23, 59);
    QTest::newRow("last day") << QDate(2024, 6, 5) << QTime(0, 0) << QTime(14, 30);
    // Days outside the entry get no special answer. Up to the first day the start is the entry's
    // own, afterwards midnight; before the last day the end is 23:59, from then on the entry's
    // own. Callers have to check for themselves that the day belongs to the entry.
    QTest::newRow("day before") << QDate(2024, 6, 2) << QTime(10, 15) << QTime(23, 59);
    QTest::newRow("day after") << QDate(2024, 6, 6) << QTime(0, 0) << QTime(14, 30);
}

void TestVelaEntry::clipTimes()
{
    QFETCH(QDate, day);
    const VelaEntry e(1, 1, at(2024, 6, 3, 10, 15), at(2024, 6, 5, 14, 30));
    QTEST(e.getStartTime(day), "startTime");
    QTEST(e.getEndTime(day), "endTime");
}

void TestVelaEntry::overlap_data()
{
    QTest::addColumn<QDateTime>("otherStart");
    QTest::addColumn<QDateTime>("otherEnd");
    QTest::addColumn<bool>("overlaps");

    // This entry is 10:00 to 12:00.
    QTest::newRow("ends when this starts") << at(2024, 1, 1, 8) << at(2024, 1, 1, 10) << false;
    QTest::newRow("starts when this ends") << at(2024, 1, 1, 12) << at(2024, 1, 1, 13) << false;
    QTest::newRow("inside") << at(2024, 1, 1, 10, 30) << at(2024, 1, 1, 11) << true;
    QTest::newRow("around") << at(2024, 1, 1, 9) << at(2024, 1, 1, 13) << true;
    QTest::newRow("same") << at(2024, 1, 1, 10) << at(2024, 1, 1, 12) << true;
    QTest::newRow("over the start") << at(2024, 1, 1, 9) << at(2024, 1, 1, 10, 30) << true;
    QTest::newRow("over the end") << at(2024, 1, 1, 11, 30) << at(2024, 1, 1, 14) << true;
    // The same hours a day later: whole date-times are compared, not times of day.
    QTest::newRow("other day") << at(2024, 1, 2, 10) << at(2024, 1, 2, 12) << false;
}

void TestVelaEntry::overlap()
{
    QFETCH(QDateTime, otherStart);
    QFETCH(QDateTime, otherEnd);
    QFETCH(bool, overlaps);
    const VelaEntry e(1, 1, at(2024, 1, 1, 10), at(2024, 1, 1, 12));
    const VelaEntry other(2, 1, otherStart, otherEnd);
    QCOMPARE(e.overlap(&other), overlaps);
    // The answer must be the same from either side, so each row is checked both ways.
    QCOMPARE(other.overlap(&e), overlaps);
}

void TestVelaEntry::validAndSpan()
{
    VelaEntry e(1, 1, at(2024, 1, 1, 10), at(2024, 1, 1, 12));
    QVERIFY(e.isValid());
    QVERIFY(!e.spanDays());
    e.end = at(2024, 1, 3, 12);
    QVERIFY(e.spanDays());
    // An entry needs both times: without an end it is invalid although its start is still good.
    e.end = QDateTime();
    QVERIFY(!e.isValid());
    const VelaEntry empty;
    QVERIFY(!empty.isValid());
}

// One number is used for both fields, though they have different ranges: 3 means something for
// display but nothing for access. Values outside a range give an empty string.
void TestVelaEntry::accessAndDisplay_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("access");
    QTest::addColumn<QString>("display");

    QTest::newRow("0") << 0 << QString() << QString();
    QTest::newRow("1") << 1 << QStringLiteral("Public") << QStringLiteral("Busy");
    QTest::newRow("2") << 2 << QStringLiteral("Private") << QStringLiteral("Free");
    QTest::newRow("3") << 3 << QString() << QStringLiteral("Tentative");
    QTest::newRow("4") << 4 << QString() << QString();
}

void TestVelaEntry::accessAndDisplay()
{
    QFETCH(int, value);
    VelaEntry e;
    e.access = value;
    e.display = value;
    QTEST(e.getAccessStr(), "access");
    QTEST(e.getDisplayStr(), "display");
    // Follows from display alone; access has the same value here but plays no part in the name of
    // the state, as its empty text for 3 shows.
    QCOMPARE(e.isTentative(), value == 3);
}

void TestVelaEntry::startEndStr()
{
    VelaEntry e(1, 1, at(2024, 3, 7, 14, 5), at(2024, 3, 8, 9, 30));
    QCOMPARE(e.getStartStr(), QStringLiteral("07/03/2024 14:05"));
    QCOMPARE(e.getEndStr(), QStringLiteral("08/03/2024 09:30"));
    // Only the text gets shorter; the times of day stay in start and end.
    e.notime = true;
    QCOMPARE(e.getStartStr(), QStringLiteral("07/03/2024"));
    QCOMPARE(e.getEndStr(), QStringLiteral("08/03/2024"));
}

// getAccountStatus() looks up an attendee by account id. With no id, or with 0, it takes the
// entry's user, and without a matching attendee it answers 0.
void TestVelaEntry::accountStatus()
{
    VelaEntry e(1, 1, at(2024, 1, 1, 10), at(2024, 1, 1, 11));
    e.user = 5;
    e.accounts.append(attendee(3, QStringLiteral("carol"), 4));
    e.accounts.append(attendee(9, QStringLiteral("ivan"), 2));

    // The owner (5) is not an attendee.
    QCOMPARE(e.getAccountStatus(), 0);
    // Empty, not "Unanswered": somebody who is not on the list has no answer to give, while an
    // attendee with status 0 has not answered yet.
    QCOMPARE(e.getAccountStatusStr(), QString());
    QCOMPARE(e.getAccountStatus(3), 4);
    QCOMPARE(e.getAccountStatusStr(3), QStringLiteral("Accepted"));
    QCOMPARE(e.getAccountStatus(9), 2);
    QCOMPARE(e.getAccountStatus(4), 0);

    // Now the user is an attendee, so the same call without an id finds ivan's answer.
    e.user = 9;
    QCOMPARE(e.getAccountStatus(), 2);
    QCOMPARE(e.getAccountStatusStr(0), QStringLiteral("Declined"));
}

void TestVelaEntry::clearAccountStatuses()
{
    VelaEntry e;
    e.accounts.append(attendee(3, QStringLiteral("carol"), 4));
    e.accounts.append(attendee(9, QStringLiteral("ivan"), 3));
    e.clearAccountStatuses();
    QCOMPARE(e.accounts.at(0)->status, 0);
    QCOMPARE(e.accounts.at(1)->status, 0);
}

// Each row puts its number into status, type and attendee at once, so the columns are independent
// of each other. An unknown status reads as "Unanswered"; an unknown type or attendee kind gives
// an empty string.
void TestVelaEntry::accountTexts_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("statusStr");
    QTest::addColumn<QString>("statusPix");
    QTest::addColumn<QString>("typePix");
    QTest::addColumn<QString>("attendeeStr");

    QTest::newRow("0") << 0 << QStringLiteral("Unanswered") << QString() << QString() << QStringLiteral("Attendees");
    QTest::newRow("1") << 1 << QStringLiteral("Unanswered") << QString() << QStringLiteral("person") << QStringLiteral("Optional attendees");
    QTest::newRow("2") << 2 << QStringLiteral("Declined") << QStringLiteral("no") << QStringLiteral("resource") << QStringLiteral("Resources");
    QTest::newRow("3") << 3 << QStringLiteral("Accepted tentatively") << QStringLiteral("tentative") << QString() << QString();
    QTest::newRow("4") << 4 << QStringLiteral("Accepted") << QStringLiteral("yes") << QString() << QString();
    // Past the last known status, to reach the fallback.
    QTest::newRow("5") << 5 << QStringLiteral("Unanswered") << QString() << QString() << QString();
}

void TestVelaEntry::accountTexts()
{
    QFETCH(int, value);
    VelaAccount a(QStringLiteral("ann"), QString(), 1);
    QCOMPARE(a.type, 0);
    QCOMPARE(a.status, 0);
    QCOMPARE(a.attendee, 0);
    a.status = value;
    a.type = value;
    a.attendee = value;
    QTEST(a.getStatusStr(), "statusStr");
    QTEST(a.getStatusPixName(), "statusPix");
    QTEST(a.getTypePixName(), "typePix");
    QTEST(a.getAttendeeStr(), "attendeeStr");
}

void TestVelaEntry::accountEquality()
{
    VelaAccount a(QStringLiteral("ann"), QStringLiteral("ann@example.org"), 1);
    a.type = 1;
    a.status = 4;
    a.attendee = 2;
    // This constructor takes a pointer and copies the status as well, which the comparison by ==
    // below would not notice.
    const VelaAccount copy(&a);
    QCOMPARE(copy.id, a.id);
    QCOMPARE(copy.name, a.name);
    QCOMPARE(copy.email, a.email);
    QCOMPARE(copy.type, 1);
    QCOMPARE(copy.status, 4);
    QCOMPARE(copy.attendee, 2);
    QVERIFY(copy == a);

    VelaAccount other(&a);
    other.status = 0; // the answer is not part of the identity
    QVERIFY(other == a);
    other.email = QStringLiteral("ann@example.com");
    QVERIFY(!(other == a));
}

void TestVelaEntry::accountListCompare_data()
{
    QTest::addColumn<QString>("nameA");
    QTest::addColumn<quint32>("idA");
    QTest::addColumn<QString>("nameB");
    QTest::addColumn<quint32>("idB");
    QTest::addColumn<int>("ab");
    QTest::addColumn<int>("ba");

    QTest::newRow("equal") << QStringLiteral("ann") << 1u << QStringLiteral("ann") << 1u << 0 << 0;
    QTest::newRow("by name") << QStringLiteral("ann") << 9u << QStringLiteral("bob") << 1u << -1 << 1;
    // Compared by character code: Z is 90 and a is 97, so Zoe comes before ann.
    QTest::newRow("case-sensitive, capitals first") << QStringLiteral("Zoe") << 1u << QStringLiteral("ann") << 2u << -1 << 1;
    // Same name, different account: the first operand is put after the second, both ways.
    QTest::newRow("same name") << QStringLiteral("ann") << 1u << QStringLiteral("ann") << 2u << 1 << 1;
}

void TestVelaEntry::accountListCompare()
{
    QFETCH(QString, nameA);
    QFETCH(quint32, idA);
    QFETCH(QString, nameB);
    QFETCH(quint32, idB);
    const VelaAccount a(nameA, QString(), idA);
    const VelaAccount b(nameB, QString(), idB);
    // Only the sign of compare() counts, so the result is cut to -1, 0 or 1: a difference of -25
    // would become -1.
    QTEST(qBound(-1, VelaAccountList::compare(&a, &b), 1), "ab");
    QTEST(qBound(-1, VelaAccountList::compare(&b, &a), 1), "ba");
}

void TestVelaEntry::accountListSortAndGet()
{
    VelaAccountList list;
    list.append(new VelaAccount(QStringLiteral("carol"), QString(), 3));
    list.append(new VelaAccount(QStringLiteral("Bob"), QString(), 2));
    list.append(new VelaAccount(QStringLiteral("ann"), QString(), 1));
    list.sort();
    QCOMPARE(list.at(0)->name, QStringLiteral("Bob"));
    QCOMPARE(list.at(1)->name, QStringLiteral("ann"));
    QCOMPARE(list.at(2)->name, QStringLiteral("carol"));
    // Looked up by account id, not by position: 3 is carol's id.
    QCOMPARE(list.get(3)->name, QStringLiteral("carol"));
    QCOMPARE(list.get(4), nullptr);
    // The list does not delete its accounts. Normally the entry that holds the list does, but here
    // there is none.
    qDeleteAll(list);
}

// The entries live on the stack, which works because a VelaEntryList only points to them. Sorting
// goes by start alone; getByGlobalId() returns the first match in list order, or null.
void TestVelaEntry::entryListSortAndLookup()
{
    VelaEntry late(1, 1, at(2024, 2, 1, 9), at(2024, 2, 1, 10));
    VelaEntry early(2, 1, at(2024, 1, 1, 9), at(2024, 1, 1, 10));
    VelaEntry middle(3, 1, at(2024, 1, 15, 9), at(2024, 1, 15, 10));
    // Same start as the one before but another type and end, to show that neither counts when
    // sorting.
    VelaEntry sameAsMiddle(4, 2, at(2024, 1, 15, 9), at(2024, 1, 15, 9));
    late.globalid = 100;
    middle.globalid = 200;
    sameAsMiddle.globalid = 200;

    VelaEntryList list{&late, &middle, &early, &sameAsMiddle};
    list.sort();
    QCOMPARE(list.at(0), &early);
    // compare() calls the two equal, so their order after sorting is left open and either is
    // accepted.
    QVERIFY(list.at(1) == &middle || list.at(1) == &sameAsMiddle);
    QVERIFY(list.at(2) == &middle || list.at(2) == &sameAsMiddle);
    QCOMPARE(list.at(3), &late);
    QCOMPARE(VelaEntryList::compare(&middle, &sameAsMiddle), 0);
    QVERIFY(VelaEntryList::compare(&early, &late) < 0);
    QVERIFY(VelaEntryList::compare(&late, &early) > 0);

    QCOMPARE(list.getByGlobalId(100), &late);
    // Two entries have this id. After sorting they are at 1 and 2, so the first match is at 1,
    // whichever of them that is.
    QCOMPARE(list.getByGlobalId(200), list.at(1));
    QCOMPARE(list.getByGlobalId(300), nullptr);
}

namespace
{
// A weekly recurring event with two attendees and its instances.
std::unique_ptr<VelaEntry> recurringSource()
{
    auto e = std::make_unique<VelaEntry>(10, 1, at(2024, 1, 1, 9), at(2024, 1, 1, 10));
    e->globalid = 77;
    e->setTitle(QStringLiteral("Standup"));
    e->accounts.append(attendee(3, QStringLiteral("carol"), 4));
    e->accounts.append(attendee(9, QStringLiteral("ivan"), 2));
    e->recurringtype = 2;
    e->occurevery = 1;
    e->occurdays = {1, 3};
    // 1 January 2024 is a Monday. Weekly on Mondays and Wednesdays, 4 times, gives 1, 3, 8 and 10
    // January. The entry itself is the first of them, so 3 instances are made.
    e->occurendcount = 4;
    // Setting the rule does not make the instances; this call does, and so it has to come after
    // the rule is complete.
    e->updRecurrence();
    return e;
}
}

void TestVelaEntry::shallowCopy()
{
    auto source = recurringSource();
    QCOMPARE(source->instances().size(), 3);
    auto *copy = new VelaEntry(source.get(), false);
    QCOMPARE(copy->title, source->title);
    QCOMPARE(copy->globalid, 77u);
    QCOMPARE(copy->occurdays, source->occurdays);
    // The lists hold pointers, so being equal means that both entries refer to the very same
    // accounts.
    QCOMPARE(copy->accounts, source->accounts);
    // A copy makes instances of its own once it is expanded.
    QVERIFY(copy->instances().isEmpty());
    // This flag keeps the delete below from taking the source's accounts along. The copy must not
    // be used after the source is gone.
    QVERIFY(!copy->ownsAccounts);
    delete copy;
    // The source's records are untouched (a sanitizer build catches a double delete).
    QCOMPARE(source->accounts.size(), 2);
    QCOMPARE(source->accounts.at(1)->name, QStringLiteral("ivan"));
    QCOMPARE(source->instances().size(), 3);
    QCOMPARE(source->instances().at(0)->parentId, 10u);
}

void TestVelaEntry::deepCopy()
{
    auto source = recurringSource();
    auto *copy = new VelaEntry(source.get(), true);
    QVERIFY(copy->ownsAccounts);
    QCOMPARE(copy->accounts.size(), 2);
    QVERIFY(copy->instances().isEmpty());
    // Copying carries over the rule, not the instances, so the copy is expanded by itself.
    copy->updRecurrence();
    QCOMPARE(copy->instances().size(), 3);
    for (int i = 0; i < 2; ++i) {
        // Other objects with the same content. The status is compared separately because == on
        // accounts leaves it out.
        QVERIFY(copy->accounts.at(i) != source->accounts.at(i));
        QVERIFY(*copy->accounts.at(i) == *source->accounts.at(i));
        QCOMPARE(copy->accounts.at(i)->status, source->accounts.at(i)->status);
    }
    for (int i = 0; i < 3; ++i) {
        const VelaEntry *instance = copy->instances().at(i);
        QVERIFY(instance != source->instances().at(i));
        QCOMPARE(instance->start, source->instances().at(i)->start);
        // The copy kept the localid of its source, so its instances name the same parent id.
        QCOMPARE(instance->parentId, 10u);
        // The copied instances share the copy's attendees, not the source's.
        QCOMPARE(instance->accounts, copy->accounts);
        // Instances only borrow the accounts of the entry they belong to; if they owned them, each
        // account would be deleted several times.
        QVERIFY(!instance->ownsAccounts);
    }
    // Frees the copy's accounts and instances; the source must still have all of its own, which
    // the lines below read.
    delete copy;
    QCOMPARE(source->accounts.size(), 2);
    QCOMPARE(source->accounts.at(0)->name, QStringLiteral("carol"));
    // The last of the 4 occurrences.
    QCOMPARE(source->instances().at(2)->start, at(2024, 1, 10, 9));

    // A deep copy of an entry without attendees owns the ones added later.
    VelaEntry bare(1, 1, at(2024, 1, 1, 9), at(2024, 1, 1, 10));
    VelaEntry bareCopy(&bare, true);
    // Ownership must not depend on whether there was anything to copy: the account appended next
    // is deleted only if this is set.
    QVERIFY(bareCopy.ownsAccounts);
    bareCopy.accounts.append(attendee(1, QStringLiteral("ann"), 0));
}

void TestVelaEntry::memberwiseCopy()
{
    auto source = recurringSource();
    {
        // The ordinary copy constructor behaves like the shallow copy: ids and dirty flag are
        // taken over, accounts are borrowed and instances left out. The block ends the copy's life
        // before the source is checked, so a destructor that took too much would show.
        const VelaEntry copy(*source);
        QCOMPARE(copy.localid, 10u);
        QCOMPARE(copy.dirty, source->dirty);
        QCOMPARE(copy.accounts, source->accounts);
        QVERIFY(copy.instances().isEmpty());
        QVERIFY(!copy.ownsAccounts);
    }
    QCOMPARE(source->accounts.at(0)->name, QStringLiteral("carol"));
    QCOMPARE(source->instances().size(), 3);
}

void TestVelaEntry::initResets()
{
    auto e = recurringSource();
    e->notime = true;
    e->reminder = 15;
    e->parentId = 0;
    // Has to bring a used entry back to the state of a new one, including what it holds through
    // pointers: the accounts and the instances.
    e->init();
    QCOMPARE(e->localid, 0u);
    QCOMPARE(e->globalid, 0u);
    QCOMPARE(e->dirty, 0);
    QCOMPARE(e->type, 0);
    QCOMPARE(e->recurringtype, 0);
    QVERIFY(e->occurdays.isEmpty());
    QCOMPARE(e->occurendcount, 0);
    QVERIFY(!e->notime);
    QCOMPARE(e->reminder, 0u);
    QVERIFY(e->accounts.isEmpty());
    QVERIFY(e->instances().isEmpty());
    // Null and not merely empty, as in an entry that never had a title.
    QVERIFY(e->title.isNull());
    QVERIFY(e->start.isNull());
}

void TestVelaEntry::clearRecurring()
{
    auto e = recurringSource();
    // recurringSource() sets neither an end date nor a day number, so they are filled in here to
    // see them cleared.
    e->occurenddate = QDate(2025, 1, 1);
    e->occurdaynumber = 2;
    e->clearRecurring();
    QCOMPARE(e->recurringtype, 0);
    QCOMPARE(e->occurevery, 0);
    QCOMPARE(e->occurdaynumber, 0);
    QCOMPARE(e->occurendcount, 0);
    QVERIFY(e->occurdays.isEmpty());
    QVERIFY(!e->occurenddate.isValid());
    // The instances came from the rule and go with it.
    QVERIFY(e->instances().isEmpty());
    // The attendees stay.
    QCOMPARE(e->accounts.size(), 2);

    // Without a rule nothing is touched.
    VelaEntry plain;
    // recurringtype is 0 here, so clearRecurring() returns with the other rule fields as they
    // were.
    plain.occurevery = 3;
    plain.clearRecurring();
    QCOMPARE(plain.occurevery, 3);
}

// getOriginalEntry() leads from an instance to the entry it was made from by looking up parentId
// in the document; a real entry is its own original.
void TestVelaEntry::originalEntry()
{
    // Declared before the document, which was given a pointer to it, so that it is destroyed after
    // it.
    VelaQuietHost host;
    VelaDoc doc(&host);
    VelaEntry *e = doc.newEntry(VelaWire::Event, at(2024, 1, 1, 9), at(2024, 1, 1, 10));
    e->recurringtype = 1;
    e->occurevery = 1;
    e->occurendcount = 3;
    doc.addEntry(e);
    e->updRecurrence();
    QCOMPARE(e->instances().size(), 2);

    QCOMPARE(e->getOriginalEntry(&doc), e);
    // A real entry needs no lookup and so no document; for an instance a null document means that
    // the original cannot be found.
    QCOMPARE(e->getOriginalEntry(nullptr), e);
    QCOMPARE(e->instances().at(1)->getOriginalEntry(&doc), e);
    QCOMPARE(e->instances().at(1)->getOriginalEntry(nullptr), nullptr);

    // An instance whose parent is not in this calendar has no original here.
    VelaEntry stray;
    // The document holds a single entry, so an id 100 above its localid belongs to none.
    stray.parentId = e->localid + 100;
    QCOMPARE(stray.getOriginalEntry(&doc), nullptr);
}

ORVIA_TEST_GUILESS_MAIN(TestVelaEntry)
#include "testvelaentry.moc"

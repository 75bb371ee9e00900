// SPDX-License-Identifier: GPL-2.0-or-later
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>
#include <QTextStream>

#include <algorithm>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

#include "document/veladoc.h"
#include "document/velaquiethost.h"
#include "document/velavcalendar.h"
#include "document/velaxml.h"
#include "model/velaclock.h"
#include "model/velawire.h"
#include "testsupport/residentmemory.h"
#include "testsupport/testmain.h"

namespace
{
// Builds a moment in 2002, the year the XML fixtures below use too: t(5, 7, 9) is the instant
// written there as "2002-5-7 9:0". The time is local, and nothing checks the arguments, so an
// impossible date would give an invalid QDateTime.
const QDateTime t(int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2002, month, day), QTime(hour, minute));
}

// Counts calls that the base class records just by their outcome. Each override raises its counter
// and then forwards, so isSaveEnabled() and reminders() of the base keep working in the same test.
class RecordingHost : public VelaQuietHost
{
public:
    RecordingHost()
    {
        // The tests provoke errors on purpose and compare them through errors(), so they need not
        // be printed as well.
        setPrintErrors(false);
    }
    // Counts calls and not changes of state, so that a second call with the same value would show.
    int saveEnabledCalls = 0;
    void setSaveEnabled(bool enabled) override
    {
        ++saveEnabledCalls;
        VelaQuietHost::setSaveEnabled(enabled);
    }
    // One call with many entries counts once. Together with reminders() this tells one batch of
    // 3,000 from 3,000 separate calls.
    int reminderBatches = 0;
    void fireReminders(const VelaEntryList &entries) override
    {
        ++reminderBatches;
        VelaQuietHost::fireReminders(entries);
    }
};

// A view that counts its updates and can run a hook during one. The counter goes up before the
// hook runs, so an update counts even when the hook changes the document's list of views.
class CountingView : public VelaDocView
{
public:
    void updateView() override
    {
        ++updates;
        // Calling an empty std::function throws, and most tests' views leave the hook unset.
        if (onUpdate)
            onUpdate();
    }
    int updates = 0;
    std::function<void()> onUpdate;
};

// A file that cannot be opened gives an empty array, which the caller cannot tell from an empty
// file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Replaces whatever the file held, since WriteOnly alone truncates. The result is false when the
// file cannot be opened or fewer bytes were taken than given; closing happens as the QFile leaves
// scope, before the caller opens the path again.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Wraps the body without escaping or checking it, so the caller passes well-formed elements. The
// header declares ISO-8859-15, so bytes above ASCII in the body would be read in that charset. The
// text ends in a 12-byte closing line, which one of the failure rows cuts into.
QByteArray calendarWith(const QByteArray &body)
{
    return "<?xml version = '1.0' encoding = 'ISO-8859-15' ?>\n<calendar>\n" + body + "</calendar>\n";
}

// An event on 7 May 2002 from 9:00 to 10:00 without a reminder. The title goes in as it is, so
// markup characters in it would have to be escaped by the caller. A localid of 0 stands for an
// entry that has no local id yet.
QByteArray entryXml(int localid, const char *title, int globalid = 0)
{
    return "<entry><localid>" + QByteArray::number(localid) + "</localid><globalid>" + QByteArray::number(globalid) + "</globalid><title>" + title
        + "</title><start>2002-5-7 9:0</start><end>2002-5-7 10:0</end><type>1</type></entry>\n";
}

// Warns instead of using QVERIFY, because that macro returns without a value and so cannot be used
// in a function that returns a document. After a warning the comparisons of the calling test are
// what fails.
QDomDocument dom(const QByteArray &bytes)
{
    QDomDocument d;
    if (!VelaXml::parse(bytes, &d))
        qWarning("fixture is not XML");
    return d;
}
}

// QTest runs each private slot as a test of its own, with init() before and cleanup() after it,
// and does so again for each row that a matching _data slot supplies. Tests therefore share no
// document, host or directory, and each may count on local ids starting at 1 and on an empty list
// of errors.
class TestVelaDoc : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void newEntryHandsOutIds();
    void addEntryReplacesSameLocalId();
    void addEntryRefusesLocalIdZero();
    void deleteEntry_data();
    void deleteEntry();
    void deleteReceivedCopy();
    void getEntries_data();
    void getEntries();
    void getEntriesWithInstances();
    void getEntriesInstanceRanges();
    void isOwner();

    void modifiedFlagDrivesSaveAction();
    void deleteContentsResets();
    void newDocumentIsUntitled();
    void viewsNotified();

    void openGoldenAndSaveExactly();
    void saveWritesLatin9();
    void openLargestIdContinues();
    void openLargeCalendar();
    void openFarReachingRules();
    void openLongOverlappingOccurrences();
    void openFailureKeepsCalendar_data();
    void openFailureKeepsCalendar();
    void openRemoteUrlNeedsLocalCopy();
    void openReadOnlyLocksEditing_data();
    void openReadOnlyLocksEditing();

    void readXmlErrors_data();
    void readXmlErrors();
    void readXmlTotalsyncAccountsRights_data();
    void readXmlTotalsyncAccountsRights();

    void saveSuffix_data();
    void saveSuffix();
    void saveOverwriteQuestion_data();
    void saveOverwriteQuestion();
    void saveFailure_data();
    void saveFailure();
    void saveFailedWriteKeepsOldFile();
    void savedLargeCalendarOpensAgain();
    void tooLargeRefusedBeforeWriting_data();
    void tooLargeRefusedBeforeWriting();
    void saveEscapesSynctime();

    void saveModified_data();
    void saveModified();

    void alarmOverdueFireInOrder();
    void alarmManyOverdueInOneBatch();
    void alarmSkipsFiredAndTombstones();
    void alarmFarAheadWaits();
    void alarmEntryIsTheFirstDue_data();
    void alarmEntryIsTheFirstDue();
    void alarmEntryDeletedWhileShown();

private:
    // Declared in this order so that destruction runs the other way: the document goes before the
    // host it points to, and the directory goes last. cleanup() keeps the same order by hand.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RecordingHost> m_host;
    std::unique_ptr<VelaDoc> m_doc;
    // Only puts the name together with the test's directory; nothing is created, so a path to a
    // missing file can be had the same way.
    QString path(const QString &name) const
    {
        return m_dir->filePath(name);
    }
};

// Moves the standard locations of Qt away from the user's own settings and data, once and before
// the first document exists.
void TestVelaDoc::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

// The clock is set first, so that the document never sees the real time. With now at noon on 1 May
// 2002, the usual entries of 7 May lie ahead, and tests that want overdue reminders move the clock
// forward themselves.
void TestVelaDoc::init()
{
    VelaClock::setNowForTesting(t(5, 1, 12));
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_host.reset(new RecordingHost);
    m_doc.reset(new VelaDoc(m_host.get()));
}

// The document is destroyed while its host still exists, because it was given a plain pointer to
// it. The null time at the end keeps the moment set by one test from reaching the next.
void TestVelaDoc::cleanup()
{
    m_doc.reset();
    m_host.reset();
    m_dir.reset();
    VelaClock::setNowForTesting(QDateTime());
}

// Ids come from a counter that moves on with each new entry, stored or not. An entry that was not
// added still belongs to the caller, hence the unique_ptrs.
void TestVelaDoc::newEntryHandsOutIds()
{
    std::unique_ptr<VelaEntry> a(m_doc->newEntry(VelaWire::Event, t(5, 7, 9), t(5, 7, 10)));
    std::unique_ptr<VelaEntry> b(m_doc->newEntry(VelaWire::Todo, t(5, 7, 9), t(5, 7, 10)));
    QCOMPARE(a->localid, 1u);
    QCOMPARE(b->localid, 2u);
    QCOMPARE(a->dirty, 1);
    QCOMPARE(b->notime, true);
    QCOMPARE(m_doc->count(), 0); // not stored until added

    VelaEntry c;
    m_doc->newEntry(&c);
    QCOMPARE(c.localid, 3u);
    // The entry already has id 3, which breaks the precondition of newEntry(). The assertion warns
    // and goes on, so the entry gets the next id, 4. The expected message has to be announced
    // before the call, and the test fails if it does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ASSERT: \"e->localid == 0\" in .*veladoc.cpp")));
    m_doc->newEntry(&c);
    QCOMPARE(c.localid, 4u);
}

// Local ids are unique in the document, so adding a second entry with a stored id replaces the
// first and leaves the count at 1. The index from global to local ids has to follow: 91 is found
// afterwards and 90 is not. After the replacement the test does not touch the first pointer again.
void TestVelaDoc::addEntryReplacesSameLocalId()
{
    VelaEntry *first = m_doc->newEntry(VelaWire::Event, t(5, 7, 9), t(5, 7, 10));
    first->globalid = 90;
    m_doc->addEntry(first);
    QCOMPARE(m_doc->getLocalId(90), first->localid);

    auto *second = new VelaEntry(first->localid, 1, t(5, 8, 9), t(5, 8, 10));
    second->globalid = 91;
    m_doc->addEntry(second);
    QCOMPARE(m_doc->count(), 1);
    QCOMPARE(m_doc->getEntry(second->localid), second);
    QCOMPARE(m_doc->getLocalId(91), second->localid);
    // The replaced entry is gone, and so is its index entry.
    QCOMPARE(m_doc->getLocalId(90), 0u);

    // Adding the stored entry again keeps it.
    m_doc->addEntry(second);
    // Had the document thrown out the stored entry before putting in the new one, this pointer
    // would now be dangling, as both are the same object. Reading the start time on the next line
    // checks the object itself and not just its address.
    QCOMPARE(m_doc->getEntry(second->localid), second);
    QCOMPARE(second->start, t(5, 8, 9));
}

void TestVelaDoc::addEntryRefusesLocalIdZero()
{
    auto *e = new VelaEntry(0, 1, t(5, 7, 9), t(5, 7, 10));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ASSERT: \"e->localid != 0\"")));
    m_doc->addEntry(e);
    QCOMPARE(m_doc->count(), 0);
    // A refused entry is not taken over by the document, so it is still the caller's to delete.
    delete e;
}

// A tombstone is kept in one case only: the entry has a global id and the deletion is not forced.
// Without a global id, or with force, the entry is removed at once.
void TestVelaDoc::deleteEntry_data()
{
    QTest::addColumn<quint32>("globalid");
    QTest::addColumn<bool>("force");
    QTest::addColumn<bool>("tombstone");
    QTest::newRow("never synchronised") << 0u << false << false;
    QTest::newRow("known to server") << 55u << false << true;
    QTest::newRow("known, forced") << 55u << true << false;
}

void TestVelaDoc::deleteEntry()
{
    QFETCH(quint32, globalid);
    QFETCH(bool, force);
    QFETCH(bool, tombstone);
    VelaEntry *e = m_doc->newEntry(VelaWire::Event, t(5, 7, 9), t(5, 7, 10));
    e->globalid = globalid;
    // Cleared so that the 1 expected after the deletion can only come from deleteEntry().
    e->dirty = 0;
    m_doc->addEntry(e);
    // Copied now, because the entry may no longer exist once it has been deleted.
    const quint32 id = e->localid;
    // Adding may have set the flag, so it is cleared here for the check after the deletion to mean
    // something.
    m_doc->setModified(false);

    m_doc->deleteEntry(e, force);
    if (tombstone) {
        // The tombstone is the same object with its type turned to -1. It still turns up when type
        // 0 asks for everything, but not when events (1) or tasks (2) are asked for, so code that
        // lists without a type has to expect it.
        QCOMPARE(m_doc->getEntry(id), e);
        QCOMPARE(e->type, -1);
        QCOMPARE(e->dirty, 1);
        QVERIFY(m_doc->isModified());
        QCOMPARE(m_doc->getEntries(QDate(), 0).size(), 1);
        QCOMPARE(m_doc->getEntries(QDate(), 1).size(), 0);
        QCOMPARE(m_doc->getEntries(QDate(), 2).size(), 0);
    } else {
        QVERIFY(!m_doc->getEntry(id));
        QCOMPARE(m_doc->count(), 0);
        if (globalid)
            QCOMPARE(m_doc->getLocalId(globalid), 0u);
    }
}

void TestVelaDoc::deleteReceivedCopy()
{
    // A server tombstone matched to a stored entry removes the stored one.
    VelaEntry *stored = m_doc->newEntry(VelaWire::Event, t(5, 7, 9), t(5, 7, 10));
    stored->globalid = 8;
    m_doc->addEntry(stored);
    // The same ids in another object: the deletion has to find the stored entry by id and not by
    // address. The type -1 is the one deleteEntry() gives an entry that it keeps as a tombstone.
    auto *received = new VelaEntry(stored->localid, -1, t(5, 7, 9), t(5, 7, 10));
    received->globalid = 8;
    m_doc->deleteEntry(received, true);
    QCOMPARE(m_doc->count(), 0);
    QCOMPARE(m_doc->getLocalId(8), 0u);
}

// A null "to" asks for the single day "from", and two null dates ask for everything. Only dates
// count, not times: the span from 6 May 22:00 to 8 May 1:00 covers the 6th, 7th and 8th. A range
// takes in whatever touches it, so 1 to 6 May finds the span by its first day. The expected titles
// are in alphabetical order, as the test sorts what it gets.
void TestVelaDoc::getEntries_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("expected");
    const QDate d6(2002, 5, 6), d7(2002, 5, 7), d8(2002, 5, 8), d9(2002, 5, 9), d12(2002, 5, 12);
    const QStringList all{QStringLiteral("day"), QStringLiteral("span"), QStringLiteral("task")};
    QTest::newRow("no date: everything") << QDate() << QDate() << 0 << all;
    QTest::newRow("covering the 7th") << d7 << QDate() << 0 << QStringList{QStringLiteral("day"), QStringLiteral("span")};
    QTest::newRow("span covers the 8th") << d8 << QDate() << 0 << QStringList{QStringLiteral("span")};
    QTest::newRow("nothing on the 9th") << d9 << QDate() << 0 << QStringList{};
    QTest::newRow("range touching") << d8 << d12 << 0 << QStringList{QStringLiteral("span"), QStringLiteral("task")};
    QTest::newRow("range before start of span") << QDate(2002, 5, 1) << d6 << 0 << QStringList{QStringLiteral("span")};
    QTest::newRow("events only") << QDate() << QDate() << 1 << QStringList{QStringLiteral("day"), QStringLiteral("span")};
    QTest::newRow("tasks only") << QDate() << QDate() << 2 << QStringList{QStringLiteral("task")};
}

void TestVelaDoc::getEntries()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(int, type);
    QFETCH(QStringList, expected);
    const auto add = [this](int type, const QDateTime &s, const QDateTime &e, const char *title) {
        VelaEntry *x = m_doc->newEntry(type, s, e);
        x->title = QLatin1String(title);
        m_doc->addEntry(x);
    };
    add(1, t(5, 7, 9), t(5, 7, 10), "day");
    add(1, t(5, 6, 22), t(5, 8, 1), "span");
    add(2, t(5, 10, 8), t(5, 10, 17), "task");

    QStringList titles;
    const VelaEntryList list = m_doc->getEntries(from, type, false, to);
    for (const VelaEntry *e : list)
        titles << e->title;
    // Sorted because this test is about which entries are found, not about the order they come in.
    titles.sort();
    QCOMPARE(titles, expected);
}

// A daily rule with a count of 3 gives two instances, on 8 and 9 May, because the count includes
// the entry itself on the 7th.
void TestVelaDoc::getEntriesWithInstances()
{
    VelaEntry *e = m_doc->newEntry(VelaWire::Event, t(5, 7, 9), t(5, 7, 10));
    e->recurringtype = 1;
    e->occurevery = 1;
    e->occurendcount = 3;
    m_doc->addEntry(e);
    QCOMPARE(e->instances().size(), 2);

    // Instances are left out unless asked for, and the entry itself covers just the 7th, so the
    // 8th is empty here and holds one instance in the next call.
    QCOMPARE(m_doc->getEntries(QDate(2002, 5, 8), 0, false).size(), 0);
    const VelaEntryList onEighth = m_doc->getEntries(QDate(2002, 5, 8), 0, true);
    QCOMPARE(onEighth.size(), 1);
    QVERIFY(onEighth.first()->isInstance());
    // Three are the entry and its two instances. An instance is filtered by type like its entry,
    // so asking for tasks finds none of them.
    QCOMPARE(m_doc->getEntries(QDate(), 1, true).size(), 3);
    QCOMPARE(m_doc->getEntries(QDate(), 2, true).size(), 0);
}

void TestVelaDoc::getEntriesInstanceRanges()
{
    // A three-day event every week: the instances found for a day or a range
    // must be exactly those a look at every instance finds.
    VelaEntry *e = m_doc->newEntry(VelaWire::Event, t(5, 6, 9), t(5, 8, 17));
    e->recurringtype = 2;
    e->occurevery = 1;
    // Weekdays count from Monday as 1, so the event repeats on Mondays and Thursdays. The entry
    // starts on Monday 6 May, and the first of its 11 instances is Thursday 9 May. As each lasts
    // three days, the instances of one week do not overlap, but a range of four days can touch
    // two.
    e->occurdays = {1, 4};
    e->occurendcount = 12;
    m_doc->addEntry(e);
    QCOMPARE(e->instances().size(), 11);

    // The plain reference the document is compared with: it looks at each instance in turn. For a
    // day the instance has to start by it and end on or after it. For a range it has to reach
    // "from" and start by "to": the range 9 to 12 May takes the instance of 9 to 11 May and leaves
    // out the one starting on the 13th.
    const auto expected = [e](const QDate &from, const QDate &to) {
        int n = 0;
        for (const VelaEntry *i : e->instances()) {
            const QDate s = i->start.date();
            const QDate end = i->end.date();
            n += to.isNull() ? (s <= from && from <= end) : ((s >= from || end >= from) && s <= to);
        }
        return n;
    };
    // getEntries() also returns the entry itself for days from 6 to 8 May, and the reference does
    // not count that one.
    const auto instancesIn = [](const VelaEntryList &list) {
        return int(std::count_if(list.cbegin(), list.cend(), [](const VelaEntry *x) {
            return x->isInstance();
        }));
    };
    // Runs from before the entry to well after its last instance, which starts on 13 June, so both
    // empty ends are checked too. The second call asks for four days, since both ends of a range
    // belong to it.
    for (QDate day(2002, 5, 1); day <= QDate(2002, 7, 15); day = day.addDays(1)) {
        QCOMPARE(instancesIn(m_doc->getEntries(day, 0, true)), expected(day, QDate()));
        QCOMPARE(instancesIn(m_doc->getEntries(day, 0, true, day.addDays(3))), expected(day, day.addDays(3)));
    }
    QCOMPARE(instancesIn(m_doc->getEntries(QDate(2002, 5, 9), 0, true)), 1);
    QCOMPARE(instancesIn(m_doc->getEntries(QDate(2002, 1, 1), 0, true, QDate(2002, 12, 31))), 11);
}

// An entry belongs to the user if it carries the user's id or if its user was left at the initial
// value, as in the first one. For an account its own id is compared.
void TestVelaDoc::isOwner()
{
    m_doc->setUserId(7);
    VelaEntry own(1, 1, t(5, 7, 9), t(5, 7, 10));
    VelaEntry mine(2, 1, t(5, 7, 9), t(5, 7, 10));
    mine.user = 7;
    VelaEntry other(3, 1, t(5, 7, 9), t(5, 7, 10));
    other.user = 8;
    QVERIFY(m_doc->isOwner(&own));
    QVERIFY(m_doc->isOwner(&mine));
    QVERIFY(!m_doc->isOwner(&other));
    VelaAccount me(QStringLiteral("me"), QString(), 7);
    VelaAccount you(QStringLiteral("you"), QString(), 8);
    QVERIFY(m_doc->isOwner(&me));
    QVERIFY(!m_doc->isOwner(&you));
}

// Setting the modified flag enables saving and says that changes wait for the server; clearing it
// does not touch the second flag. The host is told only when the flag changes, so of the three
// calls here with true, true and false just two reach it.
void TestVelaDoc::modifiedFlagDrivesSaveAction()
{
    QVERIFY(!m_doc->isModified());
    QVERIFY(m_doc->isModsSynced());
    m_doc->setModified(true);
    QVERIFY(m_host->isSaveEnabled());
    QVERIFY(!m_doc->isModsSynced());
    m_doc->setModified(true);
    QCOMPARE(m_host->saveEnabledCalls, 1);
    // Has to follow setModified(true), which would clear it again.
    m_doc->setModsSynced(true);
    m_doc->setModified(false);
    QVERIFY(!m_host->isSaveEnabled());
    QVERIFY(m_doc->isModsSynced());
    QCOMPARE(m_host->saveEnabledCalls, 2);
}

// The file opened first has a user, a synchronisation time and an index of global ids, so the
// values checked here are the result of the reset. The id counter starts again as well, and the
// next new entry gets 1. Only the location survives, so emptying a document does not make it
// untitled.
void TestVelaDoc::deleteContentsResets()
{
    QVERIFY(m_doc->openDocument(QUrl::fromLocalFile(QStringLiteral(DOCUMENT_DATA_DIR "/calendar.xml"))));
    m_doc->setModified(true);
    m_doc->deleteContents();
    QCOMPARE(m_doc->count(), 0);
    QCOMPARE(m_doc->getUserId(), 0u);
    QCOMPARE(m_doc->getOrigRight(), 4);
    QCOMPARE(m_doc->getSynctime(), QStringLiteral("0"));
    QCOMPARE(m_doc->getLocalId(340), 0u);
    QVERIFY(!m_doc->isModified());
    QVERIFY(m_doc->isModsSynced());
    QVERIFY(!m_doc->URL().isEmpty()); // the location stays
    std::unique_ptr<VelaEntry> e(m_doc->newEntry(VelaWire::Event, t(5, 7, 9), t(5, 7, 10)));
    QCOMPARE(e->localid, 1u);
}

void TestVelaDoc::newDocumentIsUntitled()
{
    CountingView view;
    m_doc->addView(&view);
    m_doc->addEntry(m_doc->newEntry(VelaWire::Event, t(5, 7, 9), t(5, 7, 10)));
    QVERIFY(m_doc->newDocument());
    QCOMPARE(m_doc->count(), 0);
    // One update in all: newDocument() tells the views itself, and addEntry() before it did not.
    QCOMPARE(view.updates, 1);
    QVERIFY(!m_doc->isModified());
    // Nothing in it waits for the server, so closing it has no reason to synchronise.
    QVERIFY(m_doc->isModsSynced());
    QVERIFY(m_doc->isUntitled());
    QCOMPARE(m_doc->URL().fileName(), QStringLiteral("Untitled"));
    // The view lives on this function's stack and the document outlives it until cleanup(), so it
    // has to be taken out before returning.
    m_doc->removeView(&view);
}

// A view added twice is notified once and is gone after one removal. The view passed as the sender
// is skipped, as it made the change and shows it already.
void TestVelaDoc::viewsNotified()
{
    CountingView a, b, c;
    m_doc->addView(&a);
    m_doc->addView(&b);
    m_doc->addView(&c);
    m_doc->addView(&a);
    // A view that closes another while it rebuilds.
    a.onUpdate = [&]() {
        m_doc->removeView(&c);
    };
    // The first view takes out the third during its own update, so the third must not be called
    // any more although it was registered when the round began. The walk over the views has to
    // stand such a removal. The call also marks the document as modified.
    m_doc->slotUpdateAllViews(&b);
    QCOMPARE(a.updates, 1);
    QCOMPARE(b.updates, 0);
    QCOMPARE(c.updates, 0);
    QVERIFY(m_doc->isModified());
    m_doc->removeView(&a);
    m_doc->removeView(&b);
    // A null sender skips no view, but none is left to call.
    m_doc->slotUpdateAllViews(nullptr);
    QCOMPARE(a.updates, 1);
}

void TestVelaDoc::saveWritesLatin9()
{
    // Every character ISO-8859-15 has, the eight Latin-1 ones it lacks, and a
    // description longer than the stream's buffer: the bytes are those of the
    // general ISO-8859-15 converter.
    QString all;
    // Leaves out 0x7F to 0x9F, which are control characters, and so collects 191 characters.
    for (ushort c = 0x20; c < 0x100; ++c) {
        if (c < 0x7F || c >= 0xA0)
            all += QChar(c);
    }
    all += QStringLiteral("\u20ac\u0160\u0161\u017d\u017e\u0152\u0153\u0178 \u65e5");
    VelaEntry *e = m_doc->newEntry(VelaWire::Event, t(5, 7, 9), t(5, 7, 10));
    e->title = all;
    // One line has 202 characters with its newline, so the description has 20,200.
    e->description = QString(all + QLatin1Char('\n')).repeated(100);
    m_doc->addEntry(e);
    QUrl out = QUrl::fromLocalFile(path(QStringLiteral("latin9.xml")));
    QVERIFY(m_doc->saveDocument(out, true));

    QString text;
    QTextStream stream(&text);
    // Writes the same document once more, into a string, and converts that as a whole for
    // comparison. The converter would turn a character missing from the charset into a substitute,
    // yet the title has to read back unchanged below, so writeXml() must have put such characters
    // into a form the charset can hold beforehand.
    m_doc->writeXml(stream, m_host->getAccountsForSave());
    stream.flush();
    QCOMPARE(readAll(out.toLocalFile()), QTextCodec::codecForName("ISO-8859-15")->fromUnicode(text));

    // A second document with its own host shows that the file alone carries the text, with nothing
    // left over from the first.
    RecordingHost host;
    VelaDoc again(&host);
    QVERIFY(again.openDocument(out));
    QCOMPARE(again.getEntry(e->localid)->title, all);
    QCOMPARE(again.getEntry(e->localid)->description, e->description);
}

// Checks reading and writing against stored files. After opening, the document is unmodified but
// not synchronised, which are two separate flags. The file saved is compared byte for byte, so a
// change in the order of elements or in spacing breaks this test even if the calendar means the
// same.
void TestVelaDoc::openGoldenAndSaveExactly()
{
    QVERIFY(m_doc->openDocument(QUrl::fromLocalFile(QStringLiteral(DOCUMENT_DATA_DIR "/calendar.xml"))));
    QCOMPARE(m_host->errors(), QStringList());
    QCOMPARE(m_doc->count(), 5);
    QCOMPARE(m_doc->getUserId(), 7u);
    QCOMPARE(m_doc->getSynctime(), QStringLiteral("20020507101500"));
    QCOMPARE(m_host->getAccounts()->size(), 2);
    QCOMPARE(m_doc->getLocalId(340), 12u);
    QCOMPARE(m_doc->getLocalId(500), 57u);
    QVERIFY(!m_doc->isModified());
    QVERIFY(!m_doc->isModsSynced());
    QVERIFY(!m_host->isEditLocked());

    const VelaEntry *review = m_doc->getEntry(12);
    QVERIFY(review);
    QCOMPARE(review->title, QStringLiteral("Review & plan \u2192 \U0001F600"));
    QCOMPARE(review->description, QStringLiteral("Two lines\nsecond \u20ac \u00a4"));
    QCOMPARE(review->accounts.size(), 2);
    QCOMPARE(review->accounts.at(1)->email, QStringLiteral("guest@example.net"));
    QCOMPARE(review->instances().size(), 9);
    QCOMPARE(m_doc->getEntry(3)->title, QStringLiteral("Call \u017dofie"));
    // The entry without a local id got one after the largest read.
    QCOMPARE(m_doc->getEntry(58)->title, QStringLiteral("No id"));
    QVERIFY(!m_doc->getEntry(30));

    QUrl out = QUrl::fromLocalFile(path(QStringLiteral("out.xml")));
    QVERIFY(m_doc->saveDocument(out, true));
    // The expected file is not the input file: the entry that came without a local id has been
    // given 58 by now, so a save cannot repeat the input.
    QCOMPARE(readAll(out.toLocalFile()), readAll(QStringLiteral(DOCUMENT_DATA_DIR "/calendar.expected.xml")));
    QCOMPARE(m_doc->URL(), out);

    // What was written reads back to the same file.
    RecordingHost host2;
    // Writing what was read from a written file must change nothing more. Otherwise a calendar
    // would differ after each round of opening and saving.
    VelaDoc doc2(&host2);
    QVERIFY(doc2.openDocument(out));
    QUrl again = QUrl::fromLocalFile(path(QStringLiteral("again.xml")));
    QVERIFY(doc2.saveDocument(again, true));
    QCOMPARE(readAll(again.toLocalFile()), readAll(out.toLocalFile()));
}

// Reading has to work for a file whose whole tree is refused. The check of a few attributes at
// both ends, entry 1 and entry 100,000, shows that reading reached the last element and still
// built the accounts inside the entries.
void TestVelaDoc::openLargeCalendar()
{
    // A hundred thousand entries with an attendee each: more nodes than a
    // whole DOM of the file may have, so they are read one entry at a time.
    constexpr int count = 100000;
    QByteArray body;
    // Sets aside about 25 MB at once, so that the array is not copied over and over while it
    // grows.
    body.reserve(count * 256);
    for (int i = 1; i <= count; ++i) {
        body += "<entry>\n <localid>" + QByteArray::number(i) + "</localid>\n <globalid>0</globalid>\n <dirty>1</dirty>\n <title>Entry " + QByteArray::number(i)
            + "</title>\n <start>2024-3-4 9:0</start>\n <end>2024-3-4 10:0</end>\n <type>1</type>\n"
            + " <reminder>10</reminder>\n <account>\n  <id>0</id>\n  <name>Anna</name>\n </account>\n</entry>\n";
    }
    const QByteArray file = calendarWith(body);
    VelaXmlLimits limits;
    // The file is within the limit on bytes, so the refusal of the whole document just below has
    // another cause than its size.
    QVERIFY(file.size() < limits.maxBytes);
    QDomDocument whole;
    QVERIFY(!VelaXml::parse(file, &whole));

    const QString name = path(QStringLiteral("large.xml"));
    QVERIFY(writeFile(name, file));
    QVERIFY(m_doc->openDocument(QUrl::fromLocalFile(name)));
    QVERIFY(m_host->errors().isEmpty());
    QCOMPARE(m_doc->count(), count);
    QCOMPARE(m_doc->getEntry(count)->title, QStringLiteral("Entry %1").arg(count));
    QCOMPARE(m_doc->getEntry(1)->accounts.size(), 1);
}

// A calendar of a few kilobytes whose rules reach thousands of years (one with
// a count of two thousand million) opens in memory of the instances looked at,
// which are the ones the rules say.
void TestVelaDoc::openFarReachingRules()
{
    // A daily event from 6:00 to 7:00 that ends at the date given. A count of 0 leaves out the
    // element for the count, so that only the date ends the rule.
    const auto daily = [](int localid, const char *start, const char *until, int count) -> QByteArray {
        return "<entry><localid>" + QByteArray::number(localid) + "</localid><title>Daily</title><start>" + start + " 6:0</start><end>" + start
            + " 7:0</end><type>1</type><recurringtype>1</recurringtype><occurevery>1</occurevery><occurenddate>" + until + "</occurenddate>"
            + (count ? "<occurendcount>" + QByteArray::number(count) + "</occurendcount>" : QByteArray()) + "</entry>\n";
    };
    // From 2000 to 100000 there are 35,793,765 days, far fewer than the count, so it is the date
    // that ends this rule. Making all its instances when opening would break the limit on memory
    // below.
    QByteArray body = daily(1, "2000-1-1", "100000-1-1", 2000000000);
    for (int i = 2; i <= 11; ++i)
        body += daily(i, "1000-1-1", "9999-12-31", 0);
    const QString name = path(QStringLiteral("far.xml"));
    QVERIFY(writeFile(name, calendarWith(body)));

    // Taken before opening, so that the comparison further down covers both the opening and the
    // listings.
    const qint64 before = residentBytes();
    QVERIFY(m_doc->openDocument(QUrl::fromLocalFile(name)));
    QCOMPARE(m_doc->count(), 11);
    // Six weeks now: all eleven every day.
    const QDate from(2027, 3, 1);
    const VelaEntryList weeks = m_doc->getEntries(from, 1, true, from.addDays(41));
    // Both ends of the range belong to it, so 41 days later makes 42 days, with one instance for
    // each of the 11 entries: 462.
    QCOMPARE(weeks.size(), 11 * 42);
    // An instance's localid is its number within the rule and not an id of the document. For this
    // daily rule it is the count of days since the entry: 9,921 for 1 March 2027. That the first
    // in the list has this number also shows that it belongs to the entry starting in 2000.
    QCOMPARE(weeks.first()->localid, quint32(QDate(2000, 1, 1).daysTo(from)));
    // The ten without a count end at their 999999th instance, early in year 3738.
    const QDate capped = QDate(1000, 1, 1).addDays(999999);
    // The last day on which the ten rules still have an instance. One day later just the counted
    // rule is left, so the limit is met exactly and not merely approached.
    QCOMPARE(m_doc->getEntries(capped, 1, true).size(), 11);
    QCOMPARE(m_doc->getEntries(capped.addDays(1), 1, true).size(), 1);
    // The counted one goes on to the last day of year 99999.
    const VelaEntryList last = m_doc->getEntries(QDate(99999, 12, 1), 1, true, QDate(100000, 1, 31));
    // The range runs on to the end of January 100000, yet only the 31 days of December come back,
    // so the end date of 1 January 100000 gets no instance itself.
    QCOMPARE(last.size(), 31);
    QCOMPARE(last.last()->start, QDateTime(QDate(99999, 12, 31), QTime(6, 0)));
    QCOMPARE(last.last()->localid, quint32(QDate(2000, 1, 1).daysTo(QDate(99999, 12, 31))));
    // Measured before the listing without a date, whose instances would otherwise count as well.
    QVERIFY2(residentBytes() - before < 16 * 1024 * 1024, qPrintable(QStringLiteral("grew by %1 bytes").arg(residentBytes() - before)));
    // Listing without a date stops at its limit.
    QCOMPARE(m_doc->getEntries(QDate(), 1, true).size(), 11 + VelaEntry::MaxInstancesListed);
}

// One event a thousand years long, repeated every week without an end: some
// 52,000 of its occurrences cover each day. Every one is listed, and opening
// the calendar and listing a day and a month of days costs what those are,
// not what filing all of them on every day of the month would.
void TestVelaDoc::openLongOverlappingOccurrences()
{
    const QByteArray body =
        "<entry><localid>1</localid><title>Long</title><start>1002-5-6 9:0</start><end>2002-5-6 10:0</end><type>1</type>"
        "<recurringtype>2</recurringtype><occurevery>1</occurevery><occurdays>1</occurdays></entry>\n";
    const QString name = path(QStringLiteral("long.xml"));
    QVERIFY(writeFile(name, calendarWith(body)));
    const QDate start(1002, 5, 6);
    // The length of the event in days, 365,243. An occurrence covers a day if it began at most
    // this many days before.
    const qint64 span = start.daysTo(QDate(2002, 5, 6));
    // The occurrences covering a day start on a Monday after the entry, at most its length before.
    const QDate firstMonday = start.addDays(8 - start.dayOfWeek());
    const auto covering = [&](const QDate &day) {
        int n = 0;
        // The length matters late in the month: the occurrence that began on 10 May 1002 ends on
        // 10 May 2002, so from 11 May on it no longer counts.
        for (QDate d = firstMonday; d <= day; d = d.addDays(7))
            n += d.daysTo(day) <= span;
        return n;
    };

    QElapsedTimer timer;
    timer.start();
    const qint64 before = residentBytes();
    QVERIFY(m_doc->openDocument(QUrl::fromLocalFile(name)));
    const QDate today = VelaClock::today();
    const VelaEntryList day = m_doc->getEntries(today, 0, true);
    // The entry itself runs until 6 May 2002 and so still covers 1 May, hence the extra one. With
    // it come 52,177 instances, one for each Monday from 10 May 1002 to 29 April 2002.
    QCOMPARE(day.size(), 1 + covering(today));
    QVERIFY(covering(today) > 50000);
    QCOMPARE(day.first()->localid, 1u);
    QVERIFY(day.last()->isInstance());
    // The list is in order of time, so its last item is the occurrence that began most recently,
    // on Monday 29 April at 9:00.
    QCOMPARE(day.last()->start, QDateTime(today.addDays(1 - today.dayOfWeek()), QTime(9, 0)));
    // The six weeks of a month around today, day by day.
    const QDate monday = today.addDays(1 - today.dayOfWeek() - 14);
    for (int i = 0; i < 42; ++i) {
        const QDate d = monday.addDays(i);
        // The entry itself adds one up to 6 May and nothing after that, while the instances go on.
        QCOMPARE(m_doc->getEntries(d, 0, true).size(), int(d <= start.addDays(span)) + covering(d));
    }
    // Covers the opening, the first listing and the 42 days after it. If each day kept its own
    // copies, this would come to some two million instances. Both bounds are left out under
    // AddressSanitizer, which makes programs slower and larger.
    const qint64 grown = residentBytes() - before;
    qInfo("opened and listed 43 days in %lld ms, %lld KiB", timer.elapsed(), grown / 1024);
    // An instance is some 200 bytes, and 53,000 of them are made.
#ifndef __SANITIZE_ADDRESS__
    QVERIFY2(grown < 48 * 1024 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(grown / 1024)));
    QVERIFY2(timer.elapsed() < 1500, qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));
#endif
}

// The next id follows the largest one in the file and not the last one read: the ids come as 57,
// 4, 4 and the new entry gets 58. Two entries with one id count as one.
void TestVelaDoc::openLargestIdContinues()
{
    const QString file = path(QStringLiteral("ids.xml"));
    QVERIFY(writeFile(file, calendarWith(entryXml(57, "a") + entryXml(4, "b") + entryXml(4, "c"))));
    QVERIFY(m_doc->openDocument(QUrl::fromLocalFile(file)));
    QCOMPARE(m_doc->count(), 2);
    QCOMPARE(m_doc->getEntry(4)->title, QStringLiteral("c")); // the later one replaces
    std::unique_ptr<VelaEntry> e(m_doc->newEntry(VelaWire::Event, t(5, 7, 9), t(5, 7, 10)));
    QCOMPARE(e->localid, 58u);
}

// Each row gives a file that cannot be opened or cannot be read, and the message tells these two
// apart. For the first two rows the content is not used.
void TestVelaDoc::openFailureKeepsCalendar_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    const QString cannotOpen = QStringLiteral("Cannot open the file.");
    const QString cannotRead = QStringLiteral("Cannot read from the file.");
    QTest::newRow("missing") << QStringLiteral("missing.xml") << QByteArray() << cannotOpen;
    QTest::newRow("a directory") << QStringLiteral("dir.xml") << QByteArray() << cannotOpen;
    QTest::newRow("not xml") << QStringLiteral("text.xml") << QByteArray("BEGIN:VCALENDAR\n") << cannotRead;
    QTest::newRow("empty") << QStringLiteral("empty.xml") << QByteArray("") << cannotRead;
    // The first 80 bytes end inside the closing tag of the first local id, before any entry is
    // complete.
    QTest::newRow("truncated") << QStringLiteral("cut.xml") << calendarWith(entryXml(1, "x")).left(80) << cannotRead;
    // Only "</ca" is left of the closing line, so both entries and a user id of 8 come whole
    // before the error. None of it may show in the open calendar, whose user stays 3.
    QTest::newRow("cut after whole entries") << QStringLiteral("cut2.xml")
                                             << calendarWith("<meta><userid>8</userid></meta>\n" + entryXml(1, "x") + entryXml(2, "y")).chopped(8)
                                             << cannotRead;
    // Fully expanded this is just 60 characters, and it is refused all the same.
    QTest::newRow("entity bomb") << QStringLiteral(
        "bomb.xml") << QByteArray("<?xml version='1.0'?><!DOCTYPE c [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;'>]><calendar>&b;</calendar>")
                                 << cannotRead;
}

// A failed open must leave the calendar as it was: entries, index, user, synchronisation time,
// flags and location. So a file is first opened whose values differ from those of an empty
// document.
void TestVelaDoc::openFailureKeepsCalendar()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    const QString good = path(QStringLiteral("good.xml"));
    QVERIFY(writeFile(good, calendarWith("<meta><userid>3</userid><synctime>99</synctime></meta>\n" + entryXml(5, "keep", 70))));
    QVERIFY(m_doc->openDocument(QUrl::fromLocalFile(good)));
    // Both flags are set to the opposite of what a successful open leaves, so an open that fails
    // after resetting them would be seen. The order matters, because setModified(true) clears the
    // second one.
    m_doc->setModified(true);
    m_doc->setModsSynced(true);

    const QString bad = path(name);
    // One row needs a directory in place of the file and one needs nothing at all; the others get
    // their bytes written.
    if (name == QLatin1String("dir.xml"))
        QVERIFY(QDir(m_dir->path()).mkdir(name));
    else if (name != QLatin1String("missing.xml"))
        QVERIFY(writeFile(bad, content));
    QVERIFY(!m_doc->openDocument(QUrl::fromLocalFile(bad)));
    QCOMPARE(m_host->errors(), QStringList{message});
    QCOMPARE(m_doc->count(), 1);
    QCOMPARE(m_doc->getEntry(5)->title, QStringLiteral("keep"));
    QCOMPARE(m_doc->getLocalId(70), 5u);
    QCOMPARE(m_doc->getUserId(), 3u);
    QCOMPARE(m_doc->getSynctime(), QStringLiteral("99"));
    QVERIFY(m_doc->isModified());
    QVERIFY(m_doc->isModsSynced());
    QCOMPARE(m_doc->URL(), QUrl::fromLocalFile(good));
}

// openDocument() does not fetch anything: a remote address fails like a file that cannot be
// opened.
void TestVelaDoc::openRemoteUrlNeedsLocalCopy()
{
    QVERIFY(!m_doc->openDocument(QUrl(QStringLiteral("http://127.0.0.1:1/calendar.xml"))));
    QCOMPARE(m_host->errors(), QStringList{QStringLiteral("Cannot open the file.")});

    // The window downloads and hands over the copy; the calendar keeps the remote location.
    const QString copy = path(QStringLiteral("download.tmp"));
    QVERIFY(writeFile(copy, calendarWith(entryXml(2, "remote"))));
    const QUrl remote(QStringLiteral("http://127.0.0.1:1/calendar.xml"));
    // The bytes come from the first argument, while the second is kept as the location of the
    // document.
    QVERIFY(m_doc->openLocalCopy(copy, remote));
    QCOMPARE(m_doc->URL(), remote);
    QCOMPARE(m_doc->getEntry(2)->title, QStringLiteral("remote"));
}

// Rights 1 and 2 lock editing, 3 and 4 do not, so the border lies between reading and writing.
void TestVelaDoc::openReadOnlyLocksEditing_data()
{
    QTest::addColumn<int>("right");
    QTest::addColumn<bool>("locked");
    QTest::newRow("no access") << 1 << true;
    QTest::newRow("read") << 2 << true;
    QTest::newRow("write") << 3 << false;
    QTest::newRow("full") << 4 << false;
}

void TestVelaDoc::openReadOnlyLocksEditing()
{
    QFETCH(int, right);
    QFETCH(bool, locked);
    const QString file = path(QStringLiteral("r.xml"));
    QVERIFY(writeFile(file, calendarWith("<meta><origright>" + QByteArray::number(right) + "</origright></meta>\n")));
    QVERIFY(m_doc->openDocument(QUrl::fromLocalFile(file)));
    QCOMPARE(m_doc->getOrigRight(), right);
    QCOMPARE(m_host->isEditLocked(), locked);
}

// The result is the code from the file with its sign turned. Text that is not a number counts as 0
// and gives the result 0, so a caller cannot take 0 alone as a sign that there was no error
// element. A quiet task leaves out the message in the row with code 2 but keeps the result.
void TestVelaDoc::readXmlErrors_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message");
    QTest::newRow("1") << QByteArray("1") << false << -1 << QStringLiteral("Invalid username or password.");
    QTest::newRow("2") << QByteArray("2") << false << -2 << QStringLiteral("Access denied.");
    QTest::newRow("2 quiet") << QByteArray("2") << true << -2 << QString();
    QTest::newRow("3") << QByteArray("3") << false << -3 << QStringLiteral("Server temporarily unavailable due to maintenance. Try again later.");
    QTest::newRow("4") << QByteArray("4") << false << -4 << QStringLiteral("Server error. Contact the server administrator.");
    QTest::newRow("5") << QByteArray("5") << false << -5
                       << QStringLiteral("Client version is incompatible with the server. Please upgrade client to a newer version.");
    QTest::newRow("17") << QByteArray("17") << false << -17 << QStringLiteral("Unknown error: 17");
    QTest::newRow("not a number") << QByteArray("oops") << false << 0 << QStringLiteral("Unknown error: 0");
}

// Reading stops at the error element. What came before it stays in force, the user id and the
// first entry; the synchronisation time and the entry after it are not read.
void TestVelaDoc::readXmlErrors()
{
    QFETCH(QByteArray, code);
    QFETCH(bool, quiet);
    QFETCH(int, result);
    QFETCH(QString, message);
    m_host->setQuietTask(quiet);
    VelaEntryList list;
    const QDomDocument d = dom(
        calendarWith(entryXml(1, "before") + "<action><userid>4</userid><error>" + code + "</error><synctime>5</synctime></action>\n" + entryXml(2, "after")));
    QCOMPARE(m_doc->readXml(d, &list), result);
    QCOMPARE(m_host->errors(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(m_doc->getUserId(), 4u);
    QCOMPARE(m_doc->getSynctime(), QStringLiteral("0")); // nothing after the error
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first()->title, QStringLiteral("before"));
    // readXml() hands the entries over in the list without storing them, so the caller has to
    // delete them, also after an error.
    qDeleteAll(list);
}

void TestVelaDoc::readXmlTotalsyncAccountsRights_data()
{
    QTest::addColumn<bool>("fromBytes");
    QTest::newRow("parsed document") << false;
    QTest::newRow("bytes, element by element") << true;
}

// Runs the same input through both ways of reading, which have to agree in the result and in what
// they leave in the document and the host.
void TestVelaDoc::readXmlTotalsyncAccountsRights()
{
    QFETCH(bool, fromBytes);
    // The reader from bytes says by its return value whether the XML could be read and gives the
    // result through a pointer. The start value of -100 matches no result expected here, so a
    // reader that does not set it is noticed.
    const auto read = [this, fromBytes](const QByteArray &bytes, VelaEntryList *list) {
        if (!fromBytes)
            return m_doc->readXml(dom(bytes), list);
        int result = -100;
        QString error;
        if (!m_doc->readXml(bytes, list, &result, &error))
            qWarning("not read: %s", qPrintable(error));
        return result;
    };
    // Gives the document an entry, the host an account and the document a user, so that there is
    // something for the total synchronisation to clear away.
    m_doc->addEntry(m_doc->newEntry(VelaWire::Event, t(5, 7, 9), t(5, 7, 10)));
    m_host->getAccounts()->append(new VelaAccount(QStringLiteral("old"), QString(), 1));
    m_doc->setUserId(9);
    VelaEntryList list;
    // The order inside the action matters: totalsync empties the document, so the user id before
    // it is lost while the rights and the time after it stay. The account with id 0 is skipped,
    // the other two replace the old one even though they stand apart, and the entry inside an
    // unknown element is not picked up.
    const QByteArray d =
        (calendarWith("<action><userid>3</userid><totalsync/><origright>3</origright><origuserid>12</origuserid>"
                      "<synctime>777</synctime></action>\n"
                      "<account><id>1</id><name>A</name></account>\n<account><id>0</id></account>\n"
                      "<right id='0' right='2'/>\n<right id='5' right='4'/>\n"
                      + entryXml(0, "new", 44)
                      + "<bogus><entry/></bogus>\n"
                        "<account><id>2</id><email>b@x.org</email></account>\n"));
    QCOMPARE(read(d, &list), 3);
    QCOMPARE(m_doc->count(), 0); // emptied, and the reader does not merge
    QCOMPARE(m_doc->getUserId(), 0u); // read before totalsync, so lost
    QCOMPARE(m_doc->getOrigRight(), 3);
    QCOMPARE(m_doc->getSynctime(), QStringLiteral("777"));
    QCOMPARE(m_host->getOrigUserId(), 12u);
    const VelaAccountList *accounts = m_host->getAccounts();
    QCOMPARE(accounts->size(), 2);
    QCOMPARE(accounts->at(0)->name, QStringLiteral("A"));
    QCOMPARE(accounts->at(1)->email, QStringLiteral("b@x.org"));
    QCOMPARE(m_doc->getRights(), (QMap<quint32, int>{{0, 2}, {5, 4}}));
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first()->globalid, 44u);
    // Frees the entries but leaves their pointers in the list, so none of them may be followed
    // afterwards. The document read next has no entries.
    qDeleteAll(list);

    // A document without accounts or rights leaves both as they are.
    QCOMPARE(read(calendarWith("<meta/>"), &list), 0);
    QCOMPARE(m_host->getAccounts()->size(), 2);
    QCOMPARE(m_doc->getRights().size(), 2);
}

// The suffix is added only to a name without a dot. "my.cal" has one and is written under that
// very name.
void TestVelaDoc::saveSuffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");
    QTest::newRow("no dot") << QStringLiteral("mycal") << QStringLiteral("mycal.xml");
    QTest::newRow("with dot") << QStringLiteral("my.cal") << QStringLiteral("my.cal");
    QTest::newRow("xml") << QStringLiteral("c.xml") << QStringLiteral("c.xml");
}

void TestVelaDoc::saveSuffix()
{
    QFETCH(QString, name);
    QFETCH(QString, written);
    m_doc->setModified(true);
    QUrl url = QUrl::fromLocalFile(path(name));
    QVERIFY(m_doc->saveDocument(url, false));
    // saveDocument() changes the URL it is given, so the caller learns the name really written.
    QCOMPARE(url, QUrl::fromLocalFile(path(written)));
    QVERIFY(QFile::exists(path(written)));
    QCOMPARE(m_doc->URL(), url);
    QVERIFY(!m_doc->isModified());
    QVERIFY(!m_doc->isModsSynced()); // a save does not synchronise
    // With false as its second argument the save would ask before overwriting, but there is no
    // such file yet.
    QCOMPARE(m_host->questions(), QStringList());
}

void TestVelaDoc::saveOverwriteQuestion_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saved");
    QTest::newRow("yes") << int(VelaDocHost::Yes) << true;
    QTest::newRow("no") << int(VelaDocHost::No) << false;
}

// Answering no is not an error: the save reports false, the old bytes stay, the changes still
// count as unsaved and no message appears.
void TestVelaDoc::saveOverwriteQuestion()
{
    QFETCH(int, answer);
    QFETCH(bool, saved);
    const QString file = path(QStringLiteral("exists.xml"));
    QVERIFY(writeFile(file, "old"));
    m_host->setYesNoAnswer(VelaDocHost::Answer(answer));
    m_doc->setModified(true);
    QUrl url = QUrl::fromLocalFile(file);
    QCOMPARE(m_doc->saveDocument(url, false), saved);
    QCOMPARE(m_host->questions(), QStringList{QStringLiteral("File exists: Do you want to overwrite existing file?")});
    QCOMPARE(readAll(file) == "old", !saved);
    QCOMPARE(m_doc->isModified(), !saved);
    QCOMPARE(m_host->errors(), QStringList());
}

void TestVelaDoc::saveFailure_data()
{
    QTest::addColumn<QString>("relative");
    QTest::newRow("under a file") << QStringLiteral("plain/cal.xml");
    QTest::newRow("onto a directory") << QStringLiteral("folder.xml");
    QTest::newRow("missing directory") << QStringLiteral("nowhere/deeper/cal.xml");
    QTest::newRow("unwritable directory") << QStringLiteral("locked/cal.xml");
}

// A save that fails leaves the document modified and at its old location, so the user can try
// again elsewhere. Overwriting is allowed in the call, which keeps the question out of the way and
// lets the failure come from the writing.
void TestVelaDoc::saveFailure()
{
    QFETCH(QString, relative);
    QVERIFY(writeFile(path(QStringLiteral("plain")), "x"));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder.xml")));
    if (relative.startsWith(QLatin1String("locked"))) {
        // The superuser may write into the directory whatever its permissions say, so this row
        // would not fail there.
        if (geteuid() == 0)
            QSKIP("permissions do not bind the superuser");
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("locked")));
        // Reading and entering the directory stay possible, but no file can be created in it.
        QVERIFY(QFile::setPermissions(path(QStringLiteral("locked")), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    m_doc->addEntry(m_doc->newEntry(VelaWire::Event, t(5, 7, 9), t(5, 7, 10)));
    m_doc->setModified(true);
    QUrl url = QUrl::fromLocalFile(path(relative));
    const QUrl before = m_doc->URL();
    QVERIFY(!m_doc->saveDocument(url, true));
    QCOMPARE(m_host->errors(), QStringList{QStringLiteral("Cannot write to the file.")});
    QVERIFY(m_doc->isModified());
    QCOMPARE(m_doc->URL(), before);
    // Nothing may be left at the target, except for the row whose target is a directory and has to
    // be one still.
    QVERIFY(!QFile::exists(path(relative)) || QFileInfo(path(relative)).isDir());
}

void TestVelaDoc::saveFailedWriteKeepsOldFile()
{
    // A file size limit makes the write itself fail, whatever the user's rights.
    const QString file = path(QStringLiteral("cal.xml"));
    const QByteArray old = calendarWith(entryXml(1, "old"));
    QVERIFY(writeFile(file, old));
    // Enough entries to take the file well past the limit of 4,096 bytes set below.
    for (int i = 0; i < 200; ++i)
        m_doc->addEntry(m_doc->newEntry(VelaWire::Event, t(5, 7, 9), t(5, 7, 10)));
    m_doc->setModified(true);

    struct rlimit saved;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process. Once it is ignored, a write past the limit fails
    // with an error instead, so this has to come before the limit is lowered.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered. A process without privileges may raise it again up to the
    // hard one, but could not restore a lowered hard limit.
    small.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QUrl url = QUrl::fromLocalFile(file);
    // The result is kept and checked later. A failing QVERIFY returns at once and would leave the
    // limit and the ignored signal in place for the tests that follow.
    const bool ok = m_doc->saveDocument(url, true);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!ok);
    QCOMPARE(m_host->errors(), QStringList{QStringLiteral("Cannot write to the file.")});
    QCOMPARE(readAll(file), old);
    QVERIFY(m_doc->isModified());
    // The old file must be the only one left, so an unfinished new version under another name
    // would be noticed too.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("cal.xml")});
}

// Five entries with long descriptions: a calendar of some 68 MB, saved and opened again.
void TestVelaDoc::savedLargeCalendarOpensAgain()
{
    // Five times 13,600,000 characters make 68,000,000 bytes, just over the 67,108,864 of 64 MiB
    // that the size check below asks for.
    const QString description(13600 * 1000, QLatin1Char('d'));
    for (int i = 0; i < 5; ++i) {
        VelaEntry *e = m_doc->newEntry(VelaWire::Event, t(5, 7, 9 + i), t(5, 7, 10 + i));
        e->setDescription(description);
        m_doc->addEntry(e);
    }
    const QString file = path(QStringLiteral("large.xml"));
    QUrl url = QUrl::fromLocalFile(file);
    QVERIFY(m_doc->saveDocument(url, true));
    QVERIFY(QFileInfo(file).size() > 64 * 1024 * 1024);
    VelaDoc again(m_host.get());
    QVERIFY(again.openDocument(url));
    QCOMPARE(m_host->errors(), QStringList());
    QCOMPARE(again.count(), 5);
    QCOMPARE(again.getEntry(5)->description.size(), description.size());
}

void TestVelaDoc::tooLargeRefusedBeforeWriting_data()
{
    QTest::addColumn<bool>("imported");
    QTest::newRow("entries added") << false;
    QTest::newRow("vCalendar imported") << true;
}

// A calendar larger than a calendar file may be is not saved, with a message
// of its own, and the file is left as it was; such a file is not opened either.
void TestVelaDoc::tooLargeRefusedBeforeWriting()
{
    QFETCH(bool, imported);
    constexpr qint64 Limit = 64 * 1024;
    const QString file = path(QStringLiteral("cal.xml"));
    const QByteArray old = calendarWith(entryXml(1, "old"));
    QVERIFY(writeFile(file, old));
    QUrl url = QUrl::fromLocalFile(file);
    QVERIFY(m_doc->openDocument(url));
    // Set after opening, so the limit first matters when saving.
    m_doc->setMaxFileBytes(Limit);
    // The description alone is as long as the whole limit, so the markup around it is enough to go
    // beyond.
    const QString description(Limit, QLatin1Char('x'));
    if (imported) {
        QByteArray vcs = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nDTSTART:20020507T090000\r\nDTEND:20020507T100000\r\nSUMMARY:Long\r\nDESCRIPTION:"
            + description.toLatin1() + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        QBuffer buffer(&vcs);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        // The import stores the entry itself, which makes two with the one from the file. It also
        // marks the document as modified, which the other branch has to do by hand.
        QCOMPARE(VelaVCalendar::importCalendar(m_doc.get(), &buffer).imported(), 1);
        QCOMPARE(m_doc->count(), 2);
    } else {
        VelaEntry *e = m_doc->newEntry(VelaWire::Event, t(5, 7, 9), t(5, 7, 10));
        e->setDescription(description);
        m_doc->addEntry(e);
        m_doc->setModified(true);
    }
    const QString message = QStringLiteral("The calendar is larger than 64 KiB, the most a calendar file may hold.");
    QVERIFY(!m_doc->saveDocument(url, true));
    QCOMPARE(m_host->errors(), QStringList{message});
    QCOMPARE(readAll(file), old);
    QVERIFY(m_doc->isModified());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("cal.xml")});

    // The same calendar saved without the limit is refused by a document that has it.
    VelaDoc unlimited(m_host.get());
    unlimited.setMaxFileBytes(std::numeric_limits<qint64>::max());
    const QString large = path(QStringLiteral("large.xml"));
    VelaEntry *e = unlimited.newEntry(VelaWire::Event, t(5, 7, 9), t(5, 7, 10));
    e->setDescription(description);
    unlimited.addEntry(e);
    QUrl largeUrl = QUrl::fromLocalFile(large);
    QVERIFY(unlimited.saveDocument(largeUrl, true));
    // The refusal comes with the same text as for saving, and the calendar already open keeps its
    // two entries.
    QVERIFY(!m_doc->openDocument(largeUrl));
    QCOMPARE(m_host->errors(), (QStringList{message, message}));
    QCOMPARE(m_doc->count(), 2);
}

// The time is text from outside and may hold anything. Written without escaping, the tag inside
// this value would close the element early and the file would not read back, so the test goes once
// through saving and opening.
void TestVelaDoc::saveEscapesSynctime()
{
    VelaEntryList list;
    m_doc->readXml(dom(calendarWith("<action><synctime>a&lt;/synctime&gt;&amp;</synctime></action>")), &list);
    QCOMPARE(m_doc->getSynctime(), QStringLiteral("a</synctime>&"));
    QUrl url = QUrl::fromLocalFile(path(QStringLiteral("s.xml")));
    QVERIFY(m_doc->saveDocument(url, true));
    VelaDoc doc2(m_host.get());
    QVERIFY(doc2.openDocument(url));
    QCOMPARE(doc2.getSynctime(), QStringLiteral("a</synctime>&"));
}

// The result says whether the caller may go on, for example close the calendar. It is false only
// after cancelling, in the question or in the dialog for a new name. Saving alone does not
// synchronise, so the last column stays false in the rows that save.
void TestVelaDoc::saveModified_data()
{
    QTest::addColumn<bool>("modified");
    QTest::addColumn<bool>("untitled");
    QTest::addColumn<bool>("autoSave");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saveAsResult");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("savedToFile");
    QTest::addColumn<int>("saveAsRuns");
    QTest::addColumn<bool>("modsSynced");
    const int yes = VelaDocHost::Yes, no = VelaDocHost::No, cancel = VelaDocHost::Cancel;
    QTest::newRow("not modified") << false << false << false << cancel << false << true << false << false << 0 << true;
    QTest::newRow("autosave titled") << true << false << true << cancel << false << true << false << true << 0 << false;
    // An untitled calendar has no file to save to, so saving automatically cannot work and the
    // question comes after all.
    QTest::newRow("autosave untitled still asks") << true << true << true << cancel << false << false << true << false << 0 << false;
    QTest::newRow("yes titled saves") << true << false << false << yes << false << true << true << true << 0 << false;
    QTest::newRow("yes untitled runs save as") << true << true << false << yes << true << true << true << false << 1 << false;
    QTest::newRow("yes untitled, save as abandoned") << true << true << false << yes << false << false << true << false << 1 << false;
    // Changes that are given up have no need to reach the server, so they count as synchronised
    // from then on.
    QTest::newRow("no drops changes") << true << false << false << no << false << true << true << false << 0 << true;
    QTest::newRow("cancel") << true << false << false << cancel << false << false << true << false << 0 << false;
}

void TestVelaDoc::saveModified()
{
    QFETCH(bool, modified);
    QFETCH(bool, untitled);
    QFETCH(bool, autoSave);
    QFETCH(int, answer);
    QFETCH(bool, saveAsResult);
    QFETCH(bool, result);
    QFETCH(bool, asked);
    QFETCH(bool, savedToFile);
    QFETCH(int, saveAsRuns);
    QFETCH(bool, modsSynced);

    const QString file = path(QStringLiteral("cal.xml"));
    if (untitled) {
        m_doc->newDocument();
    } else {
        // Starts as a calendar without entries, so finding an entry in the file later proves that
        // it was saved.
        QVERIFY(writeFile(file, calendarWith("")));
        QVERIFY(m_doc->openDocument(QUrl::fromLocalFile(file)));
    }
    m_doc->addEntry(m_doc->newEntry(VelaWire::Event, t(5, 7, 9), t(5, 7, 10)));
    m_doc->setModified(modified);
    // Opening leaves the document not synchronised, so the row without changes has to set this
    // itself.
    if (!modified)
        m_doc->setModsSynced(true);
    m_host->setAutoSave(autoSave);
    m_host->setYesNoCancelAnswer(VelaDocHost::Answer(answer));
    m_host->setSaveAsResult(saveAsResult);

    QCOMPARE(m_doc->saveModified(), result);
    QCOMPARE(!m_host->questions().isEmpty(), asked);
    if (asked)
        QCOMPARE(m_host->questions(), QStringList{QStringLiteral("Warning: The current file has been modified.\nDo you want to save it?")});
    QCOMPARE(!untitled && readAll(file).contains("<entry>"), savedToFile);
    QCOMPARE(m_host->saveAsCount(), saveAsRuns);
    QCOMPARE(m_doc->isModsSynced(), modsSynced);
    // Answering no lets the caller go on but does not clear the flag, as the document still
    // differs from its file.
    if (answer == VelaDocHost::No)
        QVERIFY(m_doc->isModified());
}

// An event is reminded by its start and a task by its end, and an entry without a type counts as
// an event here. Handing a reminder to the host and marking it as shown are two steps, so that a
// reminder the user never saw is not lost.
void TestVelaDoc::alarmOverdueFireInOrder()
{
    VelaClock::setNowForTesting(t(5, 7, 12));
    const QString file = path(QStringLiteral("alarms.xml"));
    // 20: event at 11:00, 30 minutes ahead: due 10:30. 21: task due 12:00, 120 minutes: due 10:00. 22: tomorrow.
    QVERIFY(
        writeFile(file,
                  calendarWith("<entry><localid>20</localid><start>2002-5-7 11:0</start><end>2002-5-7 11:30</end><reminder>30</reminder></entry>\n"
                               "<entry><localid>21</localid><type>2</type><start>2002-5-1 8:0</start><end>2002-5-7 12:0</end><reminder>120</reminder></entry>\n"
                               "<entry><localid>22</localid><start>2002-5-8 11:0</start><end>2002-5-8 11:30</end><reminder>30</reminder></entry>\n")));
    QVERIFY(m_doc->openDocument(QUrl::fromLocalFile(file)));
    QVERIFY(!m_doc->isModified());
    // Not inside the open: on the next turns of the event loop.
    QCOMPARE(m_host->reminders(), QList<quint32>());
    // Turns the event loop until the list matches or the time for it runs out. The order is that
    // of the reminder times, 10:00 before 10:30, and not that of the ids.
    QTRY_COMPARE(m_host->reminders(), (QList<quint32>{21, 20}));
    QCOMPARE(m_host->reminderBatches, 1);
    QCOMPARE(m_doc->getAlarmEntry(), m_doc->getEntry(22));
    // Handed to the host, not shown yet: nothing is marked, and nothing is handed out twice.
    QVERIFY(!m_doc->getEntry(20)->reminderfired);
    QVERIFY(!m_doc->getEntry(21)->reminderfired);
    QVERIFY(!m_doc->isModified());
    // Looking for the next alarm again must not pick up the two overdue ones, although neither is
    // marked as fired yet.
    m_doc->updateAlarm();
    QCOMPARE(m_doc->getAlarmEntry(), m_doc->getEntry(22));
    QCoreApplication::processEvents();
    QCOMPARE(m_host->reminders(), (QList<quint32>{21, 20}));

    // Only this marks the two entries as fired and dirty and the document as modified, so the mark
    // gets saved and synchronised.
    m_doc->setRemindersShown({21, 20});
    QVERIFY(m_doc->getEntry(20)->reminderfired);
    QVERIFY(m_doc->getEntry(21)->reminderfired);
    QCOMPARE(m_doc->getEntry(20)->dirty, 1);
    QVERIFY(!m_doc->getEntry(22)->reminderfired);
    QVERIFY(m_doc->isModified());
}

void TestVelaDoc::alarmManyOverdueInOneBatch()
{
    // A calendar not opened for a long while: 3,000 overdue reminders and one to come.
    VelaClock::setNowForTesting(t(5, 7, 12));
    QByteArray entries;
    constexpr int Overdue = 3000;
    for (int i = 0; i < Overdue; ++i) {
        // Local ids in reverse order of their times, so that the order given is the order of the times.
        const QDateTime start = t(5, 7, 11).addSecs(-60 * qint64(i));
        // Id 3010 starts on 7 May at 11:00 and each lower id a minute earlier, down to id 11 on 5
        // May at 9:01. The date pattern has no leading zeros, as in the other fixtures.
        entries += QStringLiteral("<entry><localid>%1</localid><start>%2</start><end>%3</end><reminder>10</reminder></entry>\n")
                       .arg(Overdue + 10 - i)
                       .arg(start.toString(QStringLiteral("yyyy-M-d H:m")), start.addSecs(1800).toString(QStringLiteral("yyyy-M-d H:m")))
                       .toLatin1();
    }
    entries += "<entry><localid>1</localid><start>2002-5-7 15:0</start><end>2002-5-7 16:0</end><reminder>10</reminder></entry>\n";
    const QString file = path(QStringLiteral("overdue.xml"));
    QVERIFY(writeFile(file, calendarWith(entries)));
    QVERIFY(m_doc->openDocument(QUrl::fromLocalFile(file)));
    QTRY_COMPARE(m_host->reminders().size(), Overdue);
    QCOMPARE(m_host->reminderBatches, 1);
    QList<quint32> expected;
    // From the earliest to the latest, which runs from id 11 up to id 3010.
    for (int i = Overdue - 1; i >= 0; --i)
        expected << quint32(Overdue + 10 - i);
    QCOMPARE(m_host->reminders(), expected);
    QCOMPARE(m_doc->getAlarmEntry(), m_doc->getEntry(1));
    QVERIFY(!m_doc->isModified());
    for (quint32 id : std::as_const(expected))
        QVERIFY(!m_doc->getEntry(id)->reminderfired);

    // The one to come is handed out alone when it falls due; the shown ones are marked.
    m_doc->setRemindersShown(expected);
    // 15:00 less 10 minutes: the clock stands exactly on the reminder time, which already counts
    // as due. The slot is called directly because moving the test clock does not make a running
    // timer go off.
    VelaClock::setNowForTesting(t(5, 7, 14, 50));
    m_doc->slotAlarm();
    QCOMPARE(m_host->reminderBatches, 2);
    QCOMPARE(m_host->reminders().size(), Overdue + 1);
    QCOMPARE(m_host->reminders().last(), 1u);
    QVERIFY(!m_doc->getAlarmEntry());
    for (quint32 id : std::as_const(expected))
        QCOMPARE(m_doc->getEntry(id)->dirty, 1);
}

// Each of the three entries started in the past and would be overdue but for one reason: it has
// fired, it is a tombstone, or it has no reminder.
void TestVelaDoc::alarmSkipsFiredAndTombstones()
{
    VelaClock::setNowForTesting(t(5, 7, 12));
    VelaEntry *fired = m_doc->newEntry(VelaWire::Event, t(5, 7, 9), t(5, 7, 10));
    fired->reminder = 10;
    fired->reminderfired = true;
    m_doc->addEntry(fired);
    VelaEntry *gone = m_doc->newEntry(VelaWire::Event, t(5, 7, 9), t(5, 7, 10));
    gone->reminder = 10;
    gone->globalid = 3;
    m_doc->addEntry(gone);
    // With a global id and without force the entry stays stored, reminder included, so the search
    // for alarms has to pass over it.
    m_doc->deleteEntry(gone, false);
    VelaEntry *none = m_doc->newEntry(VelaWire::Event, t(5, 7, 9), t(5, 7, 10));
    m_doc->addEntry(none);
    m_doc->updateAlarm();
    QVERIFY(!m_doc->getAlarmEntry());
    QCoreApplication::processEvents(); // an overdue alarm would fire here
    QCOMPARE(m_host->reminders(), QList<quint32>());
}

void TestVelaDoc::alarmEntryIsTheFirstDue_data()
{
    // Entries as "type start end lead", stored in the order given with local
    // ids 1, 2, ...; the local id the timer must wait for (0: none).
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("expected");
    // The reminder times are 8:50, 7:50 and 10:50, so the second entry is first.
    QTest::newRow("earliest start") << QStringList{QStringLiteral("1 9:00 10:00 10"), QStringLiteral("1 8:00 9:00 10"), QStringLiteral("1 11:00 12:00 10")}
                                    << 2;
    // 9:30 less an hour is 8:30, which comes before 8:50 although the event starts later.
    QTest::newRow("a longer lead comes first") << QStringList{QStringLiteral("1 9:00 10:00 10"), QStringLiteral("1 9:30 10:00 60")} << 2;
    // Measured by its start the task would win at 5:55. By its end it is due at 12:55, after the
    // event at 11:55.
    QTest::newRow("a task by its due time") << QStringList{QStringLiteral("2 6:00 13:00 5"), QStringLiteral("1 12:00 13:00 5")} << 2;
    // The first two are both due at 8:30. The third starts at 8:30, but a lead of 0 means no
    // reminder, so it does not take part.
    QTest::newRow("same instant: the lower local id") << QStringList{QStringLiteral("1 9:00 10:00 30"),
                                                                     QStringLiteral("1 8:40 9:00 10"),
                                                                     QStringLiteral("1 8:30 9:00 0")}
                                                      << 1;
    QTest::newRow("same instant, added in reverse") << QStringList{QStringLiteral("1 10:00 11:00 90"), QStringLiteral("1 9:00 10:00 30")} << 1;
    QTest::newRow("only entries without a reminder") << QStringList{QStringLiteral("1 9:00 10:00 0"), QStringLiteral("2 9:00 10:00 0")} << 0;
    // 1,440 minutes are a whole day, so the late event is reminded on 9 June at 23:00, before the
    // other one at 0:29 on the 10th. Comparing times of day alone would choose wrongly.
    QTest::newRow("a day apart by the lead") << QStringList{QStringLiteral("1 23:00 23:30 1440"), QStringLiteral("1 0:30 1:00 1")} << 1;
}

void TestVelaDoc::alarmEntryIsTheFirstDue()
{
    QFETCH(QStringList, entries);
    QFETCH(int, expected);
    // All entries lie on 10 June, so none is overdue and the alarm entry is the one being waited
    // for.
    VelaClock::setNowForTesting(t(5, 1, 12));
    quint32 localid = 0;
    for (const QString &spec : std::as_const(entries)) {
        const QStringList f = spec.split(QLatin1Char(' '));
        const QTime start = QTime::fromString(f.at(1), QStringLiteral("H:mm"));
        const QTime end = QTime::fromString(f.at(2), QStringLiteral("H:mm"));
        // Built with explicit ids, so that the number expected in a row is simply the place in its
        // list.
        auto *e = new VelaEntry(++localid, f.at(0).toInt(), QDateTime(QDate(2002, 6, 10), start), QDateTime(QDate(2002, 6, 10), end));
        e->reminder = f.at(3).toUInt();
        m_doc->addEntry(e);
    }
    m_doc->updateAlarm();
    QCOMPARE(m_doc->getAlarmEntry(), expected ? m_doc->getEntry(quint32(expected)) : nullptr);
    if (expected) {
        // The same answer as comparing the reminder times one by one.
        for (const VelaEntry *e : m_doc->getEntries()) {
            // Entries with a lead of 0 have no reminder to compare with.
            if (e->reminder != 0)
                QVERIFY(VelaDoc::alarmTime(m_doc->getAlarmEntry()) <= VelaDoc::alarmTime(e));
        }
    }
}

void TestVelaDoc::alarmFarAheadWaits()
{
    VelaClock::setNowForTesting(t(5, 7, 12));
    // A timer interval held in an int of milliseconds, as QTimer takes it, ends at about 24.8
    // days, so the wait has to be split into steps.
    VelaEntry *far = m_doc->newEntry(VelaWire::Event, t(6, 20, 9), t(6, 20, 10)); // 44 days: beyond one timer interval
    far->reminder = 15;
    m_doc->addEntry(far);
    m_doc->updateAlarm();
    QCOMPARE(m_doc->getAlarmEntry(), far);
    QCoreApplication::processEvents(); // an overdue alarm would fire here
    QCOMPARE(m_host->reminders(), QList<quint32>());
    // The timer's step ending early does not fire it either.
    m_doc->slotAlarm();
    QCOMPARE(m_host->reminders(), QList<quint32>());
    QCOMPARE(m_doc->getAlarmEntry(), far);

    // 9:00 less 15 minutes, the exact moment the reminder falls due. The same call that did
    // nothing before now hands it out and leaves no further alarm.
    VelaClock::setNowForTesting(t(6, 20, 8, 45));
    m_doc->slotAlarm();
    QCOMPARE(m_host->reminders(), QList<quint32>{far->localid});
    QVERIFY(!m_doc->getAlarmEntry());
}

void TestVelaDoc::alarmEntryDeletedWhileShown()
{
    // A synchronisation during the reminder window may delete the entry.
    class DeletingHost : public RecordingHost
    {
    public:
        VelaDoc *doc = nullptr;
        void fireReminders(const VelaEntryList &entries) override
        {
            // Recorded first, while the entries still exist. The loop below reads each id before
            // removing its entry and does not use the pointer again.
            RecordingHost::fireReminders(entries);
            for (const VelaEntry *e : entries)
                doc->removeEntry(e->localid);
        }
    } host;
    VelaClock::setNowForTesting(t(5, 7, 12));
    // Declared after the host, so it is destroyed before it. The host gets its pointer to the
    // document afterwards, since neither can be built knowing the other.
    VelaDoc doc(&host);
    host.doc = &doc;
    VelaEntry *e = doc.newEntry(VelaWire::Event, t(5, 7, 11), t(5, 7, 13));
    e->reminder = 5;
    doc.addEntry(e);
    const quint32 id = e->localid;
    doc.updateAlarm();
    QTRY_COMPARE(host.reminders(), QList<quint32>{id});
    QCOMPARE(doc.count(), 0);
    // The document must not go on holding a pointer to the removed entry as its alarm.
    QVERIFY(!doc.getAlarmEntry());
    // An id that is no longer stored is passed over and does not make the document modified.
    doc.setRemindersShown({id});
    QVERIFY(!doc.isModified());
}

// The class with Q_OBJECT is declared in this source file and not in a header, so the output of
// moc has to be included after it for its slots to be found and run.
ORVIA_TEST_GUILESS_MAIN(TestVelaDoc)
#include "testveladoc.moc"

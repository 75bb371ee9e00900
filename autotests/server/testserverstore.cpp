// SPDX-License-Identifier: GPL-2.0-or-later
// The storage layer, run once on SQLite and once on a throwaway PostgreSQL
// (ORVIA_TEST_BACKEND=postgresql).

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <deque>

#include "document/velaxml.h"

#include "model/velaaccount.h"
#include "model/velaentry.h"
#include "pgtestcluster.h"
#include "testsupport/testmain.h"
#include "velasqlitestore.h"
#include "velastore.h"

// Runs the storage layer through its public calls on a new database for each test, and for each
// row of a data-driven test. A writing test opens a transaction, takes a change stamp, writes
// entries and calendar rows under that stamp, commits, and then reads back by entry id, by
// calendar and stamp range, or through a second connection. The shared state is the current
// database address and the store opened on it, which init() replaces and cleanup() drops, so tests
// can't see one another's rows. The last tests compare SQLite's own statements with the QtSql path
// and check the text form of dates.
class TestVelaStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the first test, and the two slots below around every test
    // function and every data row. They must stay private slots under these exact names, or they
    // are not recognised as fixture hooks.
    void initTestCase();
    void init();
    void cleanup();

    void openTwiceKeepsSchemaAndId();
    void accountNamesAreUniqueInAnyCase();
    void entryRoundTrip_data();
    void entryRoundTrip();
    void updateReplacesAttendees();
    void updateMovesCalendarRows_data();
    void updateMovesCalendarRows();
    void changesBetweenStamps();
    void totalLeavesOutTombstonesRemovalsAndDeclines();
    void uncommittedWriterIsInvisible();
    void rollbackDiscardsEverything();
    void busyCandidates();
    void grantsReplaceAndCascade();
    void removingAnAccountCancelsItsEntries();
    void purgeForgetsOldTombstones();
    void maintenanceFlag();
    void requestStateReadsFlagAndAccount();
    void numberOnlyForAnExistingCalendar();
    void metaValuesFollowWritesInATransaction();
    void copyKeepsIdsHashesAndStamps();
    void directReadsAgreeWithQtSql();
    void directWritesAgreeWithQtSql();
    void sqliteKeepsNoMemoryStatistics();
    void sortableTexts_data();
    void sortableTexts();

private:
    // The returned account carries the id that the store filled in during the insert, which is
    // what the tests pass on as owner, calendar and attendee id.
    VelaStoredAccount addAccount(const QString &name, int type = 1);
    quint32 addEntry(quint32 owner, const QSet<quint32> &calendars, const QDateTime &start, const QDateTime &end, const QString &title = QString());
    QSet<quint32> ids(const VelaEntryVector &entries);
    qint64 seq();
    std::unique_ptr<VelaStore> openStore();

    // Set once in initTestCase(); init() chooses the database address by it, and the SQLite-only
    // tests skip themselves by it.
    bool m_pg = false;
    PgTestCluster m_cluster;
    QTemporaryDir m_dir;
    QString m_url;
    // Numbers the databases of this run. init() raises it before use, and tests that need further
    // files put it into their names as well, so a later test or data row doesn't open an earlier
    // one's file.
    int m_counter = 0;
    // The connection most tests work on. Tests that need a second view of the same database call
    // openStore() beside it.
    std::unique_ptr<VelaStore> m_store;
};

// A skip or failure here ends the run before any test function starts, so no test has to ask
// whether the cluster came up.
void TestVelaStore::initTestCase()
{
    m_pg = qgetenv("ORVIA_TEST_BACKEND") == "postgresql";
    if (m_pg) {
        QString error;
        if (!m_cluster.start(&error)) {
            // Without a usable PostgreSQL the run is normally skipped. Where mustRun() says it is
            // required, the same error counts as a failure, so that a missing server can't pass
            // unnoticed.
            if (PgTestCluster::mustRun())
                QFAIL(qPrintable(error));
            QSKIP(qPrintable(error));
        }
    }
}

// Each call opens one more connection to the database in m_url, so init() must have set that
// first. The result is null when the address can't be turned into a store, but a store whose
// open() failed is still returned. Callers therefore have to look at both the pointer and
// isOpen().
std::unique_ptr<VelaStore> TestVelaStore::openStore()
{
    QString error;
    auto store = VelaStore::create(m_url, &error);
    if (!store)
        qWarning("%s", qPrintable(error));
    else if (!store->open())
        qWarning("%s", qPrintable(store->lastError()));
    return store;
}

// In a data-driven test this runs once per row, so the five rows of entryRoundTrip() use five
// databases. The first call gives store_1 on PostgreSQL or store-1.db in the temporary directory
// on SQLite.
void TestVelaStore::init()
{
    ++m_counter;
    if (m_pg) {
        const QString name = QStringLiteral("store_%1").arg(m_counter);
        QString error;
        // A PostgreSQL database has to exist before a store can connect to it, so it is created
        // ahead of building the address.
        QVERIFY2(m_cluster.createDatabase(name, &error), qPrintable(error));
        m_url = m_cluster.url(name);
    } else {
        m_url = QStringLiteral("sqlite:%1/store-%2.db").arg(m_dir.path()).arg(m_counter);
    }
    m_store = openStore();
    QVERIFY(m_store && m_store->isOpen());
}

void TestVelaStore::cleanup()
{
    m_store.reset();
}

VelaStoredAccount TestVelaStore::addAccount(const QString &name, int type)
{
    VelaStoredAccount a;
    a.name = name;
    a.type = type;
    a.email = name.toLower() + QStringLiteral("@example.org");
    a.passHash = "$argon2id$fake";
    if (!m_store->addAccount(&a))
        qWarning("%s", qPrintable(m_store->lastError()));
    return a;
}

// The newest committed stamp as m_store sees it. It starts from -1, a value no test expects, so a
// read that fails without setting it shows up in the comparison.
qint64 TestVelaStore::seq()
{
    qint64 s = -1;
    m_store->currentSeq(&s);
    return s;
}

// Writes one entry without attendees in a transaction of its own and returns its id, or 0 on
// failure. Because each call takes a new stamp, reading seq() between two calls gives a boundary
// that separates the two entries.
quint32 TestVelaStore::addEntry(quint32 owner, const QSet<quint32> &calendars, const QDateTime &start, const QDateTime &end, const QString &title)
{
    VelaEntry e(0, 1, start, end);
    e.user = owner;
    e.title = title;
    qint64 s = 0;
    // The order matters: the stamp is needed by both writes, and e.globalid is only filled in by
    // insertEntry(), so the calendar rows can't come first. The chain stops at the first failing
    // step, and the rollback below then frees the store for the next transaction.
    if (!m_store->beginWrite() || !m_store->nextSeq(&s) || !m_store->insertEntry(&e, s) || !m_store->setCalendars(e.globalid, calendars, s)
        || !m_store->commit()) {
        qWarning("%s", qPrintable(m_store->lastError()));
        m_store->rollback();
        return 0;
    }
    return e.globalid;
}

// Reduces a result to its ids, so comparisons don't depend on row order. Duplicates vanish as
// well; where the number of rows matters, a test has to check the size itself.
QSet<quint32> TestVelaStore::ids(const VelaEntryVector &entries)
{
    QSet<quint32> set;
    for (const VelaEntryPtr &e : entries)
        set.insert(e->globalid);
    return set;
}

// Opens the database a second time while the first connection is still open. The second opening
// must find the existing tables and id: creating them anew would change the 16-character id or
// lose the account.
void TestVelaStore::openTwiceKeepsSchemaAndId()
{
    QString first;
    QVERIFY(m_store->databaseId(&first));
    QCOMPARE(first.size(), 16);
    QCOMPARE(seq(), 0);
    addAccount(QStringLiteral("anna"));
    auto second = openStore();
    QVERIFY(second && second->isOpen());
    QString again;
    QVERIFY(second->databaseId(&again));
    QCOMPARE(again, first);
    int count = 0;
    QVERIFY(second->accountCount(&count));
    QCOMPARE(count, 1);
}

// Names collide regardless of case, yet keep the spelling they were created with: "anna" finds the
// row stored as "Anna".
void TestVelaStore::accountNamesAreUniqueInAnyCase()
{
    const VelaStoredAccount anna = addAccount(QStringLiteral("Anna"));
    QVERIFY(anna.id != 0);
    VelaStoredAccount other;
    other.name = QStringLiteral("ANNA");
    bool taken = false;
    QVERIFY(!m_store->addAccount(&other, &taken));
    // The flag tells a name collision apart from any other reason for addAccount() to return
    // false.
    QVERIFY(taken);

    VelaStoredAccount found;
    bool ok = false;
    QVERIFY(m_store->findAccount(QStringLiteral("anna"), &found, &ok));
    QVERIFY(ok);
    QCOMPARE(found.id, anna.id);
    QCOMPARE(found.name, QStringLiteral("Anna"));
    QCOMPARE(found.passHash, QByteArray("$argon2id$fake"));
    // An unknown name is not an error. The call succeeds and reports the miss through the flag, so
    // callers have to check both.
    QVERIFY(m_store->findAccount(QStringLiteral("nobody"), &found, &ok));
    QVERIFY(!ok);

    const VelaStoredAccount room = addAccount(QStringLiteral("Room"), 2);
    addAccount(QStringLiteral("ben"));
    QList<VelaStoredAccount> list;
    QVERIFY(m_store->accounts(&list));
    // Three rows, so the refused "ANNA" left nothing behind. The order is by name without regard
    // to case: plain byte order would put "Room" before "ben", and insertion order would too, as
    // Room was added first.
    QCOMPARE(list.size(), 3);
    QCOMPARE(list.at(0).name, QStringLiteral("Anna"));
    QCOMPARE(list.at(1).name, QStringLiteral("ben"));
    QCOMPARE(list.at(2).name, QStringLiteral("Room"));
    QCOMPARE(list.at(2).type, 2);
    QVERIFY(room.id > anna.id);
}

// The rows pick values that storage can easily spoil: 4000000000 is above 2147483647, the largest
// signed 32-bit number, the to-do has a null title, and the tombstone must keep its attendees
// although its type is negative.
void TestVelaStore::entryRoundTrip_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("recurring");
    QTest::addColumn<quint32>("reminder");
    QTest::addColumn<bool>("withAttendees");

    QTest::newRow("plain event") << 1 << QStringLiteral("Meeting") << 0 << 0u << false;
    QTest::newRow("markup and non-Latin text") << 1 << QStringLiteral("a & b <c> \u20ac \u0444\u00e4") << 0 << 15u << true;
    QTest::newRow("weekly rule") << 1 << QStringLiteral("Jour fixe") << 2 << 4000000000u << true;
    QTest::newRow("to-do") << 2 << QString() << 0 << 0u << false;
    QTest::newRow("tombstone") << -1 << QStringLiteral("gone") << 0 << 0u << true;
}

// Sets nearly every field to something other than its usual value, so a column that is forgotten
// or swapped on writing or reading shows up as a mismatch.
void TestVelaStore::entryRoundTrip()
{
    QFETCH(int, type);
    QFETCH(QString, title);
    QFETCH(int, recurring);
    QFETCH(quint32, reminder);
    QFETCH(bool, withAttendees);

    const VelaStoredAccount anna = addAccount(QStringLiteral("anna"));
    VelaEntry e(0, type, QDateTime(QDate(2031, 5, 7), QTime(9, 5)), QDateTime(QDate(2031, 5, 8), QTime(17, 45)));
    e.user = anna.id;
    e.title = title;
    e.description = QStringLiteral("line one\nline two");
    e.access = 2;
    e.display = 3;
    e.priority = 7;
    e.complete = true;
    e.reminder = reminder;
    e.reminderfired = true;
    // Rows without a rule leave these fields as the constructor set them, and those defaults must
    // survive the round trip too. With a rule, the day number is -1, so the column has to hold
    // negative values.
    if (recurring) {
        e.recurringtype = recurring;
        e.occurevery = 2;
        e.occurdays = {1, 3, 5};
        e.occurdaynumber = -1;
        e.occurenddate = QDate(2032, 1, 31);
        e.occurendcount = 9;
    }
    if (withAttendees) {
        // Three kinds of attendee: one with an account, one from outside with id 0, and one with
        // id 99, for which this test adds no account. The last two show that an attendee doesn't
        // need a matching account row. Room also has a null address.
        auto *a = new VelaAccount(QStringLiteral("anna"), QStringLiteral("anna@example.org"), anna.id);
        a->status = 4;
        a->type = 1;
        auto *b = new VelaAccount(QStringLiteral("outsider"), QStringLiteral("out@example.com"), 0);
        b->attendee = 1;
        auto *c = new VelaAccount(QStringLiteral("Room"), QString(), 99);
        c->attendee = 2;
        c->type = 2;
        c->status = 3;
        e.accounts << a << b << c;
    }
    qint64 s = 0;
    // setCalendars() is left out on purpose of reading by id: loadEntry() below must find the
    // entry although it is in no calendar.
    QVERIFY(m_store->beginWrite());
    QVERIFY(m_store->nextSeq(&s));
    QVERIFY2(m_store->insertEntry(&e, s), qPrintable(m_store->lastError()));
    QVERIFY(m_store->commit());
    QVERIFY(e.globalid > 0);

    VelaEntryPtr back;
    QVERIFY(m_store->loadEntry(e.globalid, &back));
    QVERIFY(back);
    QCOMPARE(back->globalid, e.globalid);
    QCOMPARE(back->user, anna.id);
    QCOMPARE(back->type, type);
    // A null title is expected back as an empty one, and the attendees' addresses are treated the
    // same way further down.
    QCOMPARE(back->title, title.isNull() ? QString::fromLatin1("") : title);
    QCOMPARE(back->description, e.description);
    QCOMPARE(back->start, e.start);
    QCOMPARE(back->end, e.end);
    QCOMPARE(back->access, 2);
    QCOMPARE(back->display, 3);
    QCOMPARE(back->priority, 7);
    QCOMPARE(back->notime, e.notime);
    QCOMPARE(back->complete, true);
    QCOMPARE(back->reminder, reminder);
    QCOMPARE(back->reminderfired, true);
    QCOMPARE(back->recurringtype, e.recurringtype);
    QCOMPARE(back->occurevery, e.occurevery);
    QCOMPARE(back->occurdays, e.occurdays);
    QCOMPARE(back->occurdaynumber, e.occurdaynumber);
    QCOMPARE(back->occurenddate, e.occurenddate);
    QCOMPARE(back->occurendcount, e.occurendcount);
    QCOMPARE(back->accounts.size(), e.accounts.size());
    // Compares position by position, so the attendees must come back in the order they were added,
    // not merely as the same set.
    for (int i = 0; i < e.accounts.size(); ++i) {
        const VelaAccount *x = e.accounts.at(i);
        const VelaAccount *y = back->accounts.at(i);
        QCOMPARE(y->id, x->id);
        QCOMPARE(y->name, x->name);
        QCOMPARE(y->email, x->email.isNull() ? QString::fromLatin1("") : x->email);
        QCOMPARE(y->type, x->type);
        QCOMPARE(y->status, x->status);
        QCOMPARE(y->attendee, x->attendee);
    }

    VelaEntryPtr none;
    // A missing entry is a successful read that leaves the pointer null. Callers must test the
    // pointer and not only the return value.
    QVERIFY(m_store->loadEntry(e.globalid + 1000, &none));
    QVERIFY(!none);
}

// Three updates: one with the default third argument, one that says there were no attendees
// before, and one of an entry that doesn't exist.
void TestVelaStore::updateReplacesAttendees()
{
    const VelaStoredAccount anna = addAccount(QStringLiteral("anna"));
    const VelaStoredAccount ben = addAccount(QStringLiteral("ben"));
    const quint32 id = addEntry(anna.id, {anna.id}, QDateTime(QDate(2031, 1, 1), QTime(9, 0)), QDateTime(QDate(2031, 1, 1), QTime(10, 0)));
    VelaEntryPtr e;
    QVERIFY(m_store->loadEntry(id, &e));
    e->title = QStringLiteral("changed");
    // The entry comes from addEntry() and so has no attendees yet. After the update exactly one
    // must be stored.
    e->accounts << new VelaAccount(ben.name, ben.email, ben.id);
    qint64 s = 0;
    QVERIFY(m_store->beginWrite());
    QVERIFY(m_store->nextSeq(&s));
    QVERIFY(m_store->updateEntry(*e, s));
    QVERIFY(m_store->commit());
    VelaEntryPtr back;
    QVERIFY(m_store->loadEntry(id, &back));
    QCOMPARE(back->title, QStringLiteral("changed"));
    QCOMPARE(back->accounts.size(), 1);
    QCOMPARE(back->accounts.first()->id, ben.id);

    // Known to have had none: the attendees are written all the same.
    const quint32 bare = addEntry(anna.id, {anna.id}, QDateTime(QDate(2031, 1, 2), QTime(9, 0)), QDateTime(QDate(2031, 1, 2), QTime(10, 0)));
    VelaEntryPtr b;
    QVERIFY(m_store->loadEntry(bare, &b));
    QVERIFY(b->accounts.isEmpty());
    b->accounts << new VelaAccount(ben.name, ben.email, ben.id) << new VelaAccount(anna.name, anna.email, anna.id);
    QVERIFY(m_store->beginWrite());
    QVERIFY(m_store->nextSeq(&s));
    QVERIFY(m_store->updateEntry(*b, s, false));
    QVERIFY(m_store->commit());
    VelaEntryPtr bareBack;
    QVERIFY(m_store->loadEntry(bare, &bareBack));
    // ben was added to the database after anna but is listed first here, so this order can only
    // come from the list and not from sorting by account id.
    QCOMPARE(bareBack->accounts.size(), 2);
    QCOMPARE(bareBack->accounts.at(0)->id, ben.id);
    QCOMPARE(bareBack->accounts.at(1)->id, anna.id);

    QVERIFY(m_store->beginWrite());
    QVERIFY(m_store->nextSeq(&s));
    VelaEntry unknown(0, 1, back->start, back->end);
    unknown.globalid = id + 77;
    // Updating an id that matches no row has to return false instead of passing as an update of
    // nothing. The rollback also gives back the stamp taken for it.
    QVERIFY(!m_store->updateEntry(unknown, s));
    m_store->rollback();
}

// hadAttendees is what updateEntry() is told about the stored state. addEntry() creates the entry
// without attendees in all three rows, so with true the update must also cope with finding none to
// replace.
void TestVelaStore::updateMovesCalendarRows_data()
{
    QTest::addColumn<bool>("keepBen");
    QTest::addColumn<bool>("hadAttendees");
    QTest::newRow("one calendar left, attendees replaced") << false << true;
    QTest::newRow("one calendar left, none before") << false << false;
    QTest::newRow("two calendars") << true << true;
}

// Changes an entry and its calendar set under one stamp, starting from an entry in both anna's and
// ben's calendar. Afterwards the entry, its attendees, the calendar set and both calendars' change
// lists must fit together.
void TestVelaStore::updateMovesCalendarRows()
{
    QFETCH(bool, keepBen);
    QFETCH(bool, hadAttendees);
    const VelaStoredAccount anna = addAccount(QStringLiteral("anna"));
    const VelaStoredAccount ben = addAccount(QStringLiteral("ben"));
    const QDateTime t(QDate(2031, 4, 4), QTime(8, 0));
    const quint32 id = addEntry(anna.id, {anna.id, ben.id}, t, t.addSecs(3600), QStringLiteral("before"));
    // Taken after the insert and before the update, so the range from here to s holds the update
    // alone.
    const qint64 before = seq();
    VelaEntryPtr e;
    QVERIFY(m_store->loadEntry(id, &e));
    e->title = QStringLiteral("after");
    // The attendee follows the row: ben when he keeps the calendar, anna when only attendees are
    // replaced, and nobody in the row without any. In that last row the update must leave the list
    // empty.
    if (keepBen)
        e->accounts << new VelaAccount(ben.name, ben.email, ben.id);
    else if (hadAttendees)
        e->accounts << new VelaAccount(anna.name, anna.email, anna.id);
    qint64 s = 0;
    QVERIFY(m_store->beginWrite());
    QVERIFY(m_store->nextSeq(&s));
    QVERIFY(m_store->updateEntry(*e, s, hadAttendees));
    QVERIFY(m_store->setCalendars(id, keepBen ? QSet<quint32>{anna.id, ben.id} : QSet<quint32>{anna.id}, s));
    QVERIFY(m_store->commit());

    VelaEntryPtr back;
    QVERIFY(m_store->loadEntry(id, &back));
    QCOMPARE(back->title, QStringLiteral("after"));
    QCOMPARE(back->accounts.size(), e->accounts.size());
    QSet<quint32> calendars;
    QVERIFY(m_store->entryCalendars(id, &calendars));
    // entryCalendars() names the calendars the entry is in now. A calendar that lost it is left
    // out here, although its change list still reports the entry.
    QCOMPARE(calendars, keepBen ? QSet<quint32>({anna.id, ben.id}) : QSet<quint32>({anna.id}));
    // Both calendars hear of the change, ben's also when it lost the entry.
    VelaEntryVector list;
    QVERIFY(m_store->calendarEntries(anna.id, false, before, s, &list));
    QCOMPARE(ids(list), QSet<quint32>({id}));
    list.clear();
    QVERIFY(m_store->calendarEntries(ben.id, false, before, s, &list));
    QCOMPARE(ids(list), QSet<quint32>({id}));
    list.clear();
    // The full read has to differ from the incremental one: when ben lost the entry, it is gone
    // from his whole calendar while his changes still mention it.
    QVERIFY(m_store->calendarEntries(ben.id, true, 0, s, &list));
    QCOMPARE(ids(list), keepBen ? QSet<quint32>({id}) : QSet<quint32>());
}

// The range leaves out its lower stamp and includes its upper one. With e1 at stamp 1 and e2 at
// stamp 2, the range 0 to 1 gives e1, 1 to 2 gives e2, and 0 to 2 gives both. A client that passes
// its last stamp as the next lower bound thus gets no change twice and misses none.
void TestVelaStore::changesBetweenStamps()
{
    const VelaStoredAccount anna = addAccount(QStringLiteral("anna"));
    const VelaStoredAccount ben = addAccount(QStringLiteral("ben"));
    const QDateTime t(QDate(2031, 3, 3), QTime(8, 0));
    const quint32 e1 = addEntry(anna.id, {anna.id, ben.id}, t, t.addSecs(3600));
    const qint64 s1 = seq();
    const quint32 e2 = addEntry(anna.id, {anna.id}, t, t.addSecs(7200));
    const qint64 s2 = seq();
    QVERIFY(s2 > s1);

    VelaEntryVector list;
    QVERIFY(m_store->calendarEntries(anna.id, false, 0, s1, &list));
    QCOMPARE(ids(list), QSet<quint32>({e1}));
    // calendarEntries() adds to the list it is given, so without clearing, the rows of the
    // previous read would be counted again.
    list.clear();
    QVERIFY(m_store->calendarEntries(anna.id, false, s1, s2, &list));
    QCOMPARE(ids(list), QSet<quint32>({e2}));
    list.clear();
    QVERIFY(m_store->calendarEntries(anna.id, false, 0, s2, &list));
    QCOMPARE(ids(list), QSet<quint32>({e1, e2}));
    list.clear();
    QVERIFY(m_store->calendarEntries(ben.id, false, 0, s2, &list));
    QCOMPARE(ids(list), QSet<quint32>({e1}));
    list.clear();
    // Nothing after the newest stamp.
    QVERIFY(m_store->calendarEntries(anna.id, false, s2, s2, &list));
    QVERIFY(list.empty());
    // The whole calendar as of a stamp leaves out what came after it, which the
    // next synchronisation from that stamp brings.
    QVERIFY(m_store->calendarEntries(anna.id, true, 0, s1, &list));
    QCOMPARE(ids(list), QSet<quint32>({e1}));
    list.clear();
    QVERIFY(m_store->calendarEntries(anna.id, true, 0, s2, &list));
    QCOMPARE(ids(list), QSet<quint32>({e1, e2}));
}

// One transaction deletes an entry, takes ben off another and lets clara decline it. The full read
// must hide all three cases from the people concerned, while the incremental read must still
// report what changed.
void TestVelaStore::totalLeavesOutTombstonesRemovalsAndDeclines()
{
    const VelaStoredAccount anna = addAccount(QStringLiteral("anna"));
    const VelaStoredAccount ben = addAccount(QStringLiteral("ben"));
    const VelaStoredAccount clara = addAccount(QStringLiteral("clara"));
    const QDateTime t(QDate(2031, 3, 3), QTime(8, 0));
    const quint32 kept = addEntry(anna.id, {anna.id, ben.id, clara.id}, t, t.addSecs(3600), QStringLiteral("kept"));
    const quint32 deleted = addEntry(anna.id, {anna.id, ben.id}, t, t.addSecs(3600), QStringLiteral("deleted"));
    const qint64 before = seq();

    qint64 s = 0;
    QVERIFY(m_store->beginWrite());
    QVERIFY(m_store->nextSeq(&s));
    VelaEntryPtr e;
    // Tombstone.
    QVERIFY(m_store->loadEntry(deleted, &e));
    // Type -1 marks a deleted entry. The row stays, so that calendars which held it can be told
    // about the deletion.
    e->type = -1;
    QVERIFY(m_store->updateEntry(*e, s));
    // The tombstone keeps both calendars and gets the new stamp in them. Without this step the
    // deletion would have no fresh calendar rows for an incremental read to find.
    QVERIFY(m_store->setCalendars(deleted, {anna.id, ben.id}, s));
    // Ben removed from the attendees, clara declines.
    QVERIFY(m_store->loadEntry(kept, &e));
    auto *declined = new VelaAccount(clara.name, clara.email, clara.id);
    // Status 2 is a refusal. clara stays in the calendar set below, so it is her status and not a
    // missing calendar row that keeps the entry out of her full read.
    declined->status = 2;
    e->accounts << declined;
    QVERIFY(m_store->updateEntry(*e, s));
    QVERIFY(m_store->setCalendars(kept, {anna.id, clara.id}, s));
    QVERIFY(m_store->commit());

    VelaEntryVector list;
    QVERIFY(m_store->calendarEntries(anna.id, true, 0, seq(), &list));
    QCOMPARE(ids(list), QSet<quint32>({kept}));
    list.clear();
    QVERIFY(m_store->calendarEntries(ben.id, true, 0, seq(), &list));
    QVERIFY(list.empty());
    list.clear();
    QVERIFY(m_store->calendarEntries(clara.id, true, 0, seq(), &list));
    QVERIFY(list.empty());

    // Incrementally ben hears of both: the cancellation and his removal.
    list.clear();
    QVERIFY(m_store->calendarEntries(ben.id, false, before, s, &list));
    QCOMPARE(ids(list), QSet<quint32>({kept, deleted}));
    for (const VelaEntryPtr &x : list) {
        if (x->globalid == deleted)
            QCOMPARE(x->type, -1);
    }
}

// A second connection reads while the first has written but not committed. It must neither wait
// for the writer nor see any of its work.
void TestVelaStore::uncommittedWriterIsInvisible()
{
    const VelaStoredAccount anna = addAccount(QStringLiteral("anna"));
    const qint64 start = seq();
    auto reader = openStore();
    QVERIFY(reader);

    qint64 s = 0;
    QVERIFY(m_store->beginWrite());
    QVERIFY(m_store->nextSeq(&s));
    // Stamps go up by one from the last committed value.
    QCOMPARE(s, start + 1);
    VelaEntry e(0, 1, QDateTime(QDate(2031, 2, 2), QTime(8, 0)), QDateTime(QDate(2031, 2, 2), QTime(9, 0)));
    e.user = anna.id;
    QVERIFY(m_store->insertEntry(&e, s));
    QVERIFY(m_store->setCalendars(e.globalid, {anna.id}, s));

    // A stamp read now must not cover the change still in flight.
    qint64 seen = -1;
    QVERIFY(reader->currentSeq(&seen));
    QCOMPARE(seen, start);
    VelaEntryVector list;
    // The range reaches up to s, which includes the uncommitted stamp. The list is therefore empty
    // because the write can't be seen, not because the bounds leave it out.
    QVERIFY(reader->calendarEntries(anna.id, true, 0, s, &list));
    QVERIFY(list.empty());

    QVERIFY(m_store->commit());
    QVERIFY(reader->currentSeq(&seen));
    QCOMPARE(seen, s);
    // The reader can continue from the stamp it saw before the commit and gets the new entry. Had
    // it been given s too early, this range would have been empty and the entry lost to it.
    QVERIFY(reader->calendarEntries(anna.id, false, start, seen, &list));
    QCOMPARE(ids(list), QSet<quint32>({e.globalid}));
}

// Everything written in the transaction must go together: the entry, the changed password hash and
// the stamp itself.
void TestVelaStore::rollbackDiscardsEverything()
{
    const VelaStoredAccount anna = addAccount(QStringLiteral("anna"));
    const qint64 start = seq();
    qint64 s = 0;
    QVERIFY(m_store->beginWrite());
    QVERIFY(m_store->nextSeq(&s));
    VelaEntry e(0, 1, QDateTime(QDate(2031, 2, 2), QTime(8, 0)), QDateTime(QDate(2031, 2, 2), QTime(9, 0)));
    e.user = anna.id;
    QVERIFY(m_store->insertEntry(&e, s));
    QVERIFY(m_store->setPassHash(anna.id, "$argon2id$other"));
    m_store->rollback();

    VelaEntryPtr back;
    // e.globalid still holds the number the insert gave it, although the row is gone.
    QVERIFY(m_store->loadEntry(e.globalid, &back));
    QVERIFY(!back);
    // The stamp returns to its old value, so the next writer is given the same number again and
    // the sequence has no gap.
    QCOMPARE(seq(), start);
    VelaStoredAccount again;
    bool found = false;
    QVERIFY(m_store->account(anna.id, &again, &found));
    QCOMPARE(again.passHash, QByteArray("$argon2id$fake"));
}

// The period runs from Monday, 3 March 2031, 00:00 to the following Monday, 00:00. Each entry goes
// into both calendars, so differences between anna's and ben's results come from attendee status
// alone.
void TestVelaStore::busyCandidates()
{
    const VelaStoredAccount anna = addAccount(QStringLiteral("anna"));
    const VelaStoredAccount ben = addAccount(QStringLiteral("ben"));
    const QDate monday(2031, 3, 3);
    const QDateTime from(monday, QTime(0, 0));
    const QDateTime to(monday.addDays(7), QTime(0, 0));
    // adjust runs before the insert, so a case only states what sets it apart from a plain event
    // owned by anna. A failed write is just a warning, and the missing id then shows in the
    // comparison.
    auto make = [&](const QString &title, const QDateTime &s, const QDateTime &e, std::function<void(VelaEntry &)> adjust) {
        VelaEntry x(0, 1, s, e);
        x.user = anna.id;
        x.title = title;
        adjust(x);
        qint64 n = 0;
        bool ok = m_store->beginWrite() && m_store->nextSeq(&n) && m_store->insertEntry(&x, n) && m_store->setCalendars(x.globalid, {anna.id, ben.id}, n)
            && m_store->commit();
        if (!ok)
            qWarning("%s", qPrintable(m_store->lastError()));
        return x.globalid;
    };
    auto none = [](VelaEntry &) {};
    const quint32 busy = make(QStringLiteral("busy"), QDateTime(monday, QTime(9, 0)), QDateTime(monday, QTime(10, 0)), none);
    // Starts a day before the period and ends at 01:00 inside it. Looking only for entries that
    // start within the period would miss it.
    const quint32 across = make(QStringLiteral("across"), from.addDays(-1), from.addSecs(3600), none);
    make(QStringLiteral("free"), QDateTime(monday, QTime(11, 0)), QDateTime(monday, QTime(12, 0)), [](VelaEntry &x) {
        x.display = 2;
    });
    make(QStringLiteral("todo"), QDateTime(monday, QTime(11, 0)), QDateTime(monday, QTime(12, 0)), [](VelaEntry &x) {
        x.type = 2;
    });
    make(QStringLiteral("deleted"), QDateTime(monday, QTime(11, 0)), QDateTime(monday, QTime(12, 0)), [](VelaEntry &x) {
        x.type = -1;
    });
    // Both ends are open where they touch: this entry begins exactly when the period ends, and the
    // next one ends exactly when it begins. Neither overlaps it.
    make(QStringLiteral("next week"), to, to.addSecs(3600), none);
    make(QStringLiteral("ends at the start"), from.addSecs(-3600), from, none);
    // The stored times are those of the first occurrence in January 2030, far outside the period.
    // A rule without an end date must still be returned, since the caller has to work out its
    // later occurrences.
    const quint32 rule =
        make(QStringLiteral("weekly since last year"), QDateTime(QDate(2030, 1, 7), QTime(8, 0)), QDateTime(QDate(2030, 1, 7), QTime(9, 0)), [](VelaEntry &x) {
            x.recurringtype = 2;
            x.occurevery = 1;
            x.occurdays = {1};
        });
    const quint32 declinedByBen = make(QStringLiteral("ben declined"), QDateTime(monday, QTime(15, 0)), QDateTime(monday, QTime(16, 0)), [&](VelaEntry &x) {
        auto *b = new VelaAccount(ben.name, ben.email, ben.id);
        b->status = 2;
        x.accounts << b;
    });

    VelaEntryVector list;
    QVERIFY(m_store->busyCandidates(anna.id, from, to, &list));
    // anna still gets the entry that ben declined. A refusal frees only the person who gave it, as
    // ben's result below shows.
    QCOMPARE(ids(list), QSet<quint32>({busy, across, rule, declinedByBen}));
    list.clear();
    QVERIFY(m_store->busyCandidates(ben.id, from, to, &list));
    QCOMPARE(ids(list), QSet<quint32>({busy, across, rule}));
}

// A new list of grants takes the place of the old one as a whole, and a removed account disappears
// from the lists of others.
void TestVelaStore::grantsReplaceAndCascade()
{
    const VelaStoredAccount anna = addAccount(QStringLiteral("anna"));
    const VelaStoredAccount ben = addAccount(QStringLiteral("ben"));
    const VelaStoredAccount clara = addAccount(QStringLiteral("clara"));
    QVERIFY(m_store->replaceGrants(anna.id, {{ben.id, 3}, {clara.id, 2}, {anna.id, 1}}));
    int level = -1;
    QVERIFY(m_store->grantedRight(anna.id, ben.id, &level));
    QCOMPARE(level, 3);
    // Grants have a direction. anna gave ben level 3, but ben gave anna nothing, which reads as 0.
    QVERIFY(m_store->grantedRight(ben.id, anna.id, &level));
    QCOMPARE(level, 0);
    // A level of 0 means "the default" and is not kept; the owner never has a grant.
    QVERIFY(m_store->replaceGrants(anna.id, {{ben.id, 0}, {clara.id, 4}}));
    QMap<quint32, int> grants;
    QVERIFY(m_store->grants(anna.id, &grants));
    // ben's earlier level 3 is gone because the new list has him at 0, and clara's 2 has become 4.
    // Only clara is left.
    QCOMPARE(grants, (QMap<quint32, int>{{clara.id, 4}}));

    qint64 s = 0;
    QVERIFY(m_store->beginWrite() && m_store->nextSeq(&s) && m_store->removeAccount(clara.id, s) && m_store->commit());
    // grants still holds clara from the read above and must come back empty, so grants() replaces
    // the map's content, unlike calendarEntries(), which adds to its list.
    QVERIFY(m_store->grants(anna.id, &grants));
    QVERIFY(grants.isEmpty());
}

// The entries an account owns become tombstones for the other people in them, while entries of
// others only lose that account's calendar.
void TestVelaStore::removingAnAccountCancelsItsEntries()
{
    const VelaStoredAccount anna = addAccount(QStringLiteral("anna"));
    const VelaStoredAccount ben = addAccount(QStringLiteral("ben"));
    const QDateTime t(QDate(2031, 3, 3), QTime(8, 0));
    const quint32 annas = addEntry(anna.id, {anna.id, ben.id}, t, t.addSecs(3600));
    const quint32 bens = addEntry(ben.id, {ben.id, anna.id}, t, t.addSecs(3600));
    const qint64 before = seq();
    int owned = 0;
    QVERIFY(m_store->entryCount(anna.id, &owned));
    // anna is in both calendars' entries but owns one of them, and only owned ones count.
    QCOMPARE(owned, 1);

    qint64 s = 0;
    QVERIFY(m_store->beginWrite() && m_store->nextSeq(&s) && m_store->removeAccount(anna.id, s) && m_store->commit());
    VelaStoredAccount gone;
    bool found = true;
    QVERIFY(m_store->account(anna.id, &gone, &found));
    QVERIFY(!found);

    VelaEntryVector list;
    QVERIFY(m_store->calendarEntries(ben.id, false, before, s, &list));
    // bens is not among the changes, as ben's own calendar row for it keeps its old stamp. Only
    // the cancelled entry carries the stamp of the removal.
    QCOMPARE(ids(list), QSet<quint32>({annas}));
    QCOMPARE(list.front()->type, -1);
    list.clear();
    QVERIFY(m_store->calendarEntries(ben.id, true, 0, seq(), &list));
    QCOMPARE(ids(list), QSet<quint32>({bens}));
    QSet<quint32> calendars;
    QVERIFY(m_store->entryCalendars(bens, &calendars));
    QCOMPARE(calendars, QSet<quint32>({ben.id}));
}

// Deletes an entry, then purges by a stamp looked up from a point in time, the way an age limit is
// turned into a stamp.
void TestVelaStore::purgeForgetsOldTombstones()
{
    const VelaStoredAccount anna = addAccount(QStringLiteral("anna"));
    const QDateTime t(QDate(2031, 3, 3), QTime(8, 0));
    const quint32 id = addEntry(anna.id, {anna.id}, t, t.addSecs(3600));
    qint64 s = 0;
    VelaEntryPtr e;
    QVERIFY(m_store->loadEntry(id, &e));
    e->type = -1;
    QVERIFY(m_store->beginWrite() && m_store->nextSeq(&s) && m_store->updateEntry(*e, s) && m_store->commit());

    qint64 last = -1;
    // The changes were made just now. A day back lies before all of them and gives 0, a day ahead
    // lies after them and gives the newest stamp. The wide margins keep the test independent of
    // the exact time.
    QVERIFY(m_store->lastSeqBefore(QDateTime::currentDateTimeUtc().addDays(-1), &last));
    QCOMPARE(last, 0);
    QVERIFY(m_store->lastSeqBefore(QDateTime::currentDateTimeUtc().addDays(1), &last));
    QCOMPARE(last, s);
    int removed = 0;
    QVERIFY(m_store->beginWrite() && m_store->purge(last, &removed) && m_store->commit());
    QCOMPARE(removed, 1);
    qint64 horizon = 0;
    QVERIFY(m_store->purgeSeq(&horizon));
    // The purge records how far it went. Changes up to this stamp may no longer be complete, since
    // the tombstone that told of the deletion is gone.
    QCOMPARE(horizon, s);
    VelaEntryPtr back;
    QVERIFY(m_store->loadEntry(id, &back));
    QVERIFY(!back);
}

// The flag has to live in the database and not in the store object, so it is set through one
// connection and read through another. The variable starts as true, so a read that leaves it
// untouched fails the first check.
void TestVelaStore::maintenanceFlag()
{
    bool on = true;
    QVERIFY(m_store->maintenance(&on));
    QVERIFY(!on);
    QVERIFY(m_store->setMaintenance(true));
    auto other = openStore();
    QVERIFY(other->maintenance(&on));
    QVERIFY(on);
}

// One call answers both questions a request begins with: whether maintenance is on, and which
// account the name belongs to.
void TestVelaStore::requestStateReadsFlagAndAccount()
{
    const VelaStoredAccount anna = addAccount(QStringLiteral("Anna"));
    bool maintenance = true;
    bool found = false;
    VelaStoredAccount account;
    QVERIFY(m_store->requestState(QStringLiteral("ANNA"), &maintenance, &account, &found));
    QVERIFY(!maintenance);
    QVERIFY(found);
    QCOMPARE(account.id, anna.id);
    QCOMPARE(account.name, QStringLiteral("Anna"));
    QCOMPARE(account.passHash, anna.passHash);
    QVERIFY(m_store->requestState(QStringLiteral("nobody"), &maintenance, &account, &found));
    // The maintenance flag has to be valid even when the name is unknown, so a miss must not cut
    // the call short.
    QVERIFY(!found);
    QVERIFY(!maintenance);
    // Switched on by the command line, between two requests.
    auto other = openStore();
    QVERIFY(other->setMaintenance(true));
    // m_store has already read the flag twice as off. If it held on to that answer between
    // requests, this check would fail.
    QVERIFY(m_store->requestState(QStringLiteral("anna"), &maintenance, &account, &found));
    QVERIFY(maintenance);
    QVERIFY(found);
}

// nextSeqFor() takes a stamp only if the calendar's account exists. All calls run in one
// transaction, so the account removed here must count as missing before the commit.
void TestVelaStore::numberOnlyForAnExistingCalendar()
{
    const VelaStoredAccount anna = addAccount(QStringLiteral("anna"));
    const VelaStoredAccount ben = addAccount(QStringLiteral("ben"));
    const qint64 before = seq();
    qint64 s = 0;
    bool exists = false;
    QVERIFY(m_store->beginWrite());
    QVERIFY(m_store->nextSeqFor(anna.id, &s, &exists));
    QVERIFY(exists);
    QCOMPARE(s, before + 1);
    QVERIFY(m_store->removeAccount(ben.id, s));
    // Set back to 0 so that the check below proves a refused request leaves the number alone.
    s = 0;
    QVERIFY(m_store->nextSeqFor(ben.id, &s, &exists));
    QVERIFY(!exists);
    QCOMPARE(s, 0);
    QVERIFY(m_store->nextSeqFor(ben.id + 100, &s, &exists));
    QVERIFY(!exists);
    QVERIFY(m_store->commit());
    // Three requests, one of them granted: the stamp has moved by exactly one, and the refused
    // ones used up no number.
    QCOMPARE(seq(), before + 1);
}

// Reads values between writes in the same transaction, so a store that remembers meta values has
// to keep them in step with its writes, with savepoints and with the start of a new transaction.
void TestVelaStore::metaValuesFollowWritesInATransaction()
{
    qint64 horizon = -1;
    QVERIFY(m_store->beginWrite());
    // This read comes before the first write on purpose: if the 0 were remembered past the write
    // below, the next check would not see 5.
    QVERIFY(m_store->purgeSeq(&horizon));
    QCOMPARE(horizon, 0);
    QVERIFY(m_store->setMetaValue(QStringLiteral("purge-seq"), QStringLiteral("5")));
    QVERIFY(m_store->purgeSeq(&horizon));
    QCOMPARE(horizon, 5);
    // A request's savepoint taken back takes its values back too.
    QVERIFY(m_store->savepoint());
    QVERIFY(m_store->setMetaValue(QStringLiteral("purge-seq"), QStringLiteral("9")));
    QVERIFY(m_store->purgeSeq(&horizon));
    QCOMPARE(horizon, 9);
    // Takes back the 9 but leaves the transaction open with the 5 written before the savepoint,
    // which the commit then keeps.
    QVERIFY(m_store->rollbackToSavepoint());
    QVERIFY(m_store->purgeSeq(&horizon));
    QCOMPARE(horizon, 5);
    QVERIFY(m_store->commit());
    // The next transaction reads what another connection wrote meanwhile.
    auto other = openStore();
    // Has to come after the commit above, as an open write transaction on m_store would stand in
    // the way of a second writer.
    QVERIFY(other->setMetaValue(QStringLiteral("purge-seq"), QStringLiteral("7")));
    QVERIFY(m_store->beginRead());
    // The last value m_store read was 5. Getting 7 shows that a new transaction doesn't start from
    // what the previous one knew.
    QVERIFY(m_store->purgeSeq(&horizon));
    QCOMPARE(horizon, 7);
    QVERIFY(m_store->commit());
}

// Fills a SQLite source, copies it into the store under test and checks that ids, hashes, grants
// and stamps arrive unchanged, so that clients can go on with the ids and stamps they already
// have.
void TestVelaStore::copyKeepsIdsHashesAndStamps()
{
    // The source is always SQLite: moving from the embedded database is what the copy is for.
    VelaSqliteStore source(m_dir.filePath(QStringLiteral("source-%1.db").arg(m_counter)));
    QVERIFY(source.open());
    VelaStoredAccount anna;
    anna.name = QStringLiteral("anna");
    anna.passHash = "$argon2id$anna";
    VelaStoredAccount gone;
    gone.name = QStringLiteral("gone");
    VelaStoredAccount ben;
    ben.name = QStringLiteral("ben");
    ben.email = QStringLiteral("ben@example.org");
    ben.defaultRight = 3;
    QVERIFY(source.addAccount(&anna) && source.addAccount(&gone) && source.addAccount(&ben));
    qint64 s = 0;
    // Removing the middle account leaves a gap in the ids. A copy that simply inserted the
    // accounts again would close it and give ben another id, and the grants and attendees would
    // then point to the wrong account.
    QVERIFY(source.beginWrite() && source.nextSeq(&s) && source.removeAccount(gone.id, s) && source.commit());
    QVERIFY(source.replaceGrants(anna.id, {{ben.id, 4}}));
    VelaEntry e(0, 1, QDateTime(QDate(2031, 4, 1), QTime(9, 0)), QDateTime(QDate(2031, 4, 1), QTime(10, 0)));
    e.user = anna.id;
    e.title = QStringLiteral("copied");
    auto *a = new VelaAccount(ben.name, ben.email, ben.id);
    a->status = 3;
    e.accounts << a;
    QVERIFY(source.beginWrite() && source.nextSeq(&s) && source.insertEntry(&e, s) && source.setCalendars(e.globalid, {anna.id, ben.id}, s) && source.commit());
    QString sourceId;
    QVERIFY(source.databaseId(&sourceId));

    QString error;
    QVERIFY2(source.copyTo(m_store.get(), &error), qPrintable(error));
    QString id;
    QVERIFY(m_store->databaseId(&id));
    QCOMPARE(id, sourceId);
    // Two stamps were used in the source, one for the removal and one for the entry. The target
    // must go on from the second.
    QCOMPARE(seq(), s);
    VelaStoredAccount copied;
    bool found = false;
    QVERIFY(m_store->findAccount(QStringLiteral("ANNA"), &copied, &found));
    QVERIFY(found);
    QCOMPARE(copied.id, anna.id);
    QCOMPARE(copied.passHash, anna.passHash);
    QVERIFY(m_store->account(ben.id, &copied, &found));
    QCOMPARE(copied.defaultRight, 3);
    QCOMPARE(copied.email, ben.email);
    int level = 0;
    QVERIFY(m_store->grantedRight(anna.id, ben.id, &level));
    QCOMPARE(level, 4);
    VelaEntryVector list;
    // The range holds the single stamp s, so the entry is found only if its calendar row kept the
    // stamp it had in the source.
    QVERIFY(m_store->calendarEntries(ben.id, false, s - 1, s, &list));
    QCOMPARE(int(list.size()), 1);
    QCOMPARE(list.front()->title, QStringLiteral("copied"));
    QCOMPARE(list.front()->accounts.first()->status, 3);

    // New rows go on after the copied ids; a removed account's id is not handed out again.
    const VelaStoredAccount clara = addAccount(QStringLiteral("clara"));
    // The copied rows bring their own ids, so the target's numbering has to be moved past them.
    // Otherwise the next insert could collide with ben.
    QVERIFY(clara.id > ben.id);
    const quint32 next = addEntry(anna.id, {anna.id}, e.start, e.end);
    QVERIFY(next > e.globalid);

    // Only into an empty database.
    VelaSqliteStore again(m_dir.filePath(QStringLiteral("again-%1.db").arg(m_counter)));
    QVERIFY(again.open());
    // Here the source is empty and the target is not. The refusal depends on the target, and the
    // message has to say so.
    QVERIFY(!again.copyTo(m_store.get(), &error));
    QVERIFY(error.contains(QLatin1String("empty")));
}

// Reads the same rows once through SQLite's own statements and once through QtSql, turns both
// results into text and compares them.
void TestVelaStore::directReadsAgreeWithQtSql()
{
    if (m_pg)
        QSKIP("SQLite reads its entry rows itself; PostgreSQL only through QtSql");
    // The cast relies on the skip above: without PostgreSQL, init() uses a sqlite: address.
    auto *sqlite = static_cast<VelaSqliteStore *>(m_store.get());
    const VelaStoredAccount anna = addAccount(QStringLiteral("anna"));
    const VelaStoredAccount ben = addAccount(QStringLiteral("ben"));
    const QDateTime t(QDate(2031, 3, 3), QTime(8, 0));
    // Text outside the BMP, markup, line ends, empty and null texts, a rule
    // with and one without an end date, attendees in order, a tombstone.
    // A deque: growing a vector would copy the entries, and a copy owns no attendees.
    std::deque<VelaEntry> entries;
    entries.emplace_back(0, 1, t, t.addSecs(3600));
    entries.back().title = QStringLiteral("\U0001F600 a & <b> \u20ac\u00e4");
    entries.back().description = QStringLiteral("one\r\ntwo\tthree");
    entries.emplace_back(0, 1, t.addDays(1), t.addDays(2));
    entries.back().title = QString::fromLatin1("");
    entries.back().recurringtype = 3;
    entries.back().occurevery = 2;
    entries.back().occurdays = {1, 4};
    entries.back().occurdaynumber = -1;
    entries.back().occurenddate = QDate(2032, 2, 29);
    entries.back().reminder = 4000000000u;
    entries.emplace_back(0, 2, t.addDays(3), t.addDays(3));
    entries.back().recurringtype = 1;
    entries.back().occurendcount = 5;
    entries.back().notime = true;
    entries.emplace_back(0, -1, t, t);
    for (VelaEntry &e : entries) {
        e.user = anna.id;
        // The to-do, third in the list, stays without attendees, so both ways of reading also meet
        // an entry between others that has none.
        if (&e != &entries[2]) {
            auto *a = new VelaAccount(QStringLiteral("Ben \u0411"), QString(), ben.id);
            a->status = 3;
            auto *b = new VelaAccount(QString(), QStringLiteral("x@example.org"), 0);
            b->attendee = 2;
            b->type = 2;
            e.accounts << a << b;
        }
        qint64 s = 0;
        // Each entry gets its own transaction and so its own stamp, 1 to 4, which the read from
        // stamp 1 below makes use of.
        QVERIFY(m_store->beginWrite() && m_store->nextSeq(&s));
        QVERIFY2(m_store->insertEntry(&e, s), qPrintable(m_store->lastError()));
        QVERIFY(m_store->setCalendars(e.globalid, {anna.id, ben.id}, s) && m_store->commit());
    }
    const qint64 now = seq();
    const auto read = [&](bool direct) {
        sqlite->setDirectStatements(direct);
        QStringList out;
        VelaEntryVector list;
        // Both reads add to the same list. anna's full calendar gives 3 entries, without the
        // tombstone; ben's changes after stamp 1 give the last 3, with it.
        const bool ok = m_store->calendarEntries(anna.id, true, 0, now, &list) && m_store->calendarEntries(ben.id, false, 1, now, &list);
        for (const VelaEntry &e : entries) {
            VelaEntryPtr one;
            if (m_store->loadEntry(e.globalid, &one) && one)
                list.push_back(std::move(one));
        }
        VelaEntryPtr none;
        out << QStringLiteral("ok %1 missing %2 count %3").arg(ok).arg(m_store->loadEntry(4242, &none) && !none).arg(list.size());
        // Accounts with the maintenance flag, and the meta values a transaction reads at once.
        for (const QString &name : {QStringLiteral("BEN"), QStringLiteral("nobody"), QString()}) {
            bool maintenance = true;
            bool found = true;
            VelaStoredAccount account;
            const bool read = m_store->requestState(name, &maintenance, &account, &found);
            out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                       .arg(read)
                       .arg(maintenance)
                       .arg(found)
                       .arg(account.id)
                       .arg(account.name, account.email)
                       .arg(account.type)
                       .arg(QString::fromLatin1(account.passHash))
                       .arg(account.passHash.isNull());
        }
        QString id;
        qint64 purged = -1;
        out << QStringLiteral("meta %1 %2 %3").arg(m_store->beginRead() && m_store->databaseId(&id) && m_store->purgeSeq(&purged)).arg(id).arg(purged);
        // Ends the read transaction begun for the meta values, so the second run can begin its
        // own.
        m_store->rollback();
        for (const VelaEntryPtr &e : list) {
            QByteArray bytes;
            VelaXml::writeEntry(bytes, *e);
            // Reading the bytes as Latin-1 turns each byte into one character, so the comparison
            // is byte for byte. Null and empty texts look alike in the XML, which is why that
            // difference is added separately.
            out << QString::fromLatin1(bytes)
                    + QStringLiteral("null title %1 description %2 accounts %3").arg(e->title.isNull()).arg(e->description.isNull()).arg(e->accounts.size());
        }
        return out;
    };
    const QStringList direct = read(true);
    const QStringList qtsql = read(false);
    // One summary line, three account lines, one meta line, then 3 entries from anna's calendar, 3
    // from ben's changes and 4 loaded by id: 15 lines in all.
    QCOMPARE(direct.size(), 1 + 3 + 1 + 3 + 3 + 4);
    QCOMPARE(direct.at(1), QStringLiteral("1 0 1 %1 ben ben@example.org 1 $argon2id$fake 0").arg(ben.id));
    // An unknown name leaves the account as constructed: id 0, empty name and address, type 1 and
    // a null hash.
    QCOMPARE(direct.at(2), QStringLiteral("1 0 0 0   1  1"));
    QCOMPARE(direct.first(), QStringLiteral("ok 1 missing 1 count 10"));
    // Agreement alone would also hold if both ways failed alike, so the checks around it pin down
    // known lines of the direct result.
    QCOMPARE(direct, qtsql);
    QVERIFY(direct.at(5).contains(QLatin1String("&#128512; a &amp; &lt;b&gt; \xa4\xe4")));
}

// Compares what is in the files rather than what the store reads back, since a wrong column type
// could go unnoticed when the same store both writes and reads.
void TestVelaStore::directWritesAgreeWithQtSql()
{
    if (m_pg)
        QSKIP("SQLite runs its statements itself; PostgreSQL only through QtSql");
    // The same writes on two databases, one through SQLite's statements and
    // one through QtSql: every row and the type SQLite stored it with must agree.
    const auto write = [](VelaStore *store) {
        VelaStoredAccount anna;
        anna.name = QStringLiteral("anna");
        VelaStoredAccount ben;
        ben.name = QStringLiteral("ben");
        if (!store->addAccount(&anna) || !store->addAccount(&ben))
            return false;
        VelaEntry e(0, 1, QDateTime(QDate(2031, 3, 3), QTime(8, 0)), QDateTime(QDate(2031, 3, 3), QTime(9, 30)));
        e.user = anna.id;
        e.title = QStringLiteral("\U0001F600 a & <b> \u20ac");
        e.reminder = 4000000000u;
        e.occurenddate = QDate(2032, 2, 29);
        e.accounts << new VelaAccount(QStringLiteral("Ben \u0411"), QString(), ben.id);
        qint64 s = 0;
        bool exists = false;
        // The calendar must exist for a stamp to be given, so anna's account comes first. The
        // chain is one transaction with two calendar rows.
        if (!store->beginWrite() || !store->nextSeqFor(anna.id, &s, &exists) || !exists || !store->insertEntry(&e, s)
            || !store->setCalendars(e.globalid, {anna.id, ben.id}, s) || !store->commit())
            return false;
        // An update that replaces the attendee, drops the second calendar, sets a rule without an end date, empties the title.
        qDeleteAll(e.accounts);
        // The attendees were freed just before. The list still holds their pointers until it is
        // cleared, and the update would otherwise read them.
        e.accounts.clear();
        auto *outsider = new VelaAccount(QString(), QStringLiteral("x@example.org"), 0);
        outsider->status = 3;
        e.accounts << outsider;
        e.title = QString();
        e.recurringtype = 2;
        e.occurdays = {1, 5};
        e.occurenddate = QDate();
        if (!store->beginWrite() || !store->nextSeqFor(anna.id, &s, &exists) || !store->updateEntry(e, s, true)
            || !store->setCalendars(e.globalid, {anna.id}, s) || !store->commit())
            return false;
        // No number for a calendar that does not exist, and no update of an entry that does not.
        VelaEntry missing(e.globalid + 10, 1, e.start, e.end);
        // Here success means finding nothing: the stamp request works but reports no calendar, and
        // the update returns false.
        if (!store->beginWrite() || !store->nextSeqFor(4242, &s, &exists) || exists || store->updateEntry(missing, s + 1, false))
            return false;
        store->rollback();
        return true;
    };
    const auto dump = [](const QString &path) {
        QStringList rows;
        {
            // The connection and its queries live in an inner block because QtSql wants them gone
            // before removeDatabase() is called for their name.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dump"));
            db.setDatabaseName(path);
            if (!db.open())
                return rows;
            // Of changed_at only the type is read, as the two databases are written at different
            // moments. For the other columns the value is compared, and typeof() shows whether a
            // number was stored as text or a null as an empty text.
            for (const char *sql : {"SELECT id, owner_id, type, title, typeof(title), description, start_at, end_at, access, display, priority, notime, "
                                    "complete, reminder, reminderfired, recurringtype, occurevery, occurdays, occurdaynumber, occurenddate, "
                                    "typeof(occurenddate), occurendcount, seq, typeof(seq), typeof(changed_at) FROM entries ORDER BY id",
                                    "SELECT *, typeof(email) FROM attendees ORDER BY entry_id, pos",
                                    "SELECT *, typeof(seq) FROM calendar_entries ORDER BY calendar_id, entry_id",
                                    "SELECT name, value, typeof(value) FROM counters"}) {
                QSqlQuery q(db);
                if (!q.exec(QString::fromLatin1(sql)))
                    rows << q.lastError().text();
                while (q.next()) {
                    QStringList values;
                    // A null is spelled out, since toString() would give the same empty text for
                    // null and empty values.
                    for (int i = 0; i < q.record().count(); ++i)
                        values << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
                    rows << values.join(QLatin1Char('|'));
                }
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("dump"));
        return rows;
    };
    const QString directPath = m_dir.path() + QStringLiteral("/direct-%1.db").arg(m_counter);
    const QString qtsqlPath = m_dir.path() + QStringLiteral("/qtsql-%1.db").arg(m_counter);
    {
        // The stores live in a block of their own, so both files are closed before dump() opens
        // them.
        VelaSqliteStore direct(directPath);
        VelaSqliteStore qtsql(qtsqlPath);
        // Switched before open(), so this store doesn't run its writes through direct statements
        // at any point.
        qtsql.setDirectStatements(false);
        QVERIFY(direct.open() && qtsql.open());
        QVERIFY2(write(&direct), qPrintable(direct.lastError()));
        QVERIFY2(write(&qtsql), qPrintable(qtsql.lastError()));
    }
    const QStringList rows = dump(directPath);
    // One entry, one attendee, two calendar rows and one counter. The second calendar row is
    // ben's: it remains after he lost the entry, so that his change list can report it.
    QCOMPARE(rows.size(), 1 + 1 + 2 + 1);
    // The emptied title must be stored as text and not as null, while the cleared end date must be
    // a real null.
    QVERIFY2(rows.first().contains(QLatin1String("|text|")) && rows.first().contains(QLatin1String("|NULL|null|")), qPrintable(rows.first()));
    QCOMPARE(rows, dump(qtsqlPath));
}

void TestVelaStore::sqliteKeepsNoMemoryStatistics()
{
    if (m_pg)
        QSKIP("SQLite only");
    // Its counts take a mutex of the whole process on every allocation; the
    // first store turns them off before SQLite starts. With them on, an open
    // connection has memory in use.
    QVERIFY(m_store->isOpen());
    // The store must be open at this point, as a count of 0 would prove nothing before SQLite has
    // allocated anything.
    QCOMPARE(sqlite3_memory_used(), sqlite3_int64(0));
}

// Covers the edges of the fixed-width form: a year with five digits, a negative year, and fields
// that are missing altogether.
void TestVelaStore::sortableTexts_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::newRow("usual") << QDate(2031, 3, 3) << QTime(8, 5);
    QTest::newRow("first day") << QDate(1, 1, 1) << QTime(0, 0);
    QTest::newRow("last day") << QDate(9999, 12, 31) << QTime(23, 59);
    QTest::newRow("year 10000") << QDate(10000, 1, 1) << QTime(12, 0);
    QTest::newRow("before the era") << QDate(-44, 3, 15) << QTime(11, 0);
    QTest::newRow("invalid date") << QDate() << QTime(9, 30);
    QTest::newRow("invalid time") << QDate(2031, 3, 3) << QTime();
    QTest::newRow("neither") << QDate() << QTime();
}

// The expected text is built with printf rules: 08:05 keeps its leading zeros, the year -44
// becomes "-044", and a null date gives "0000-00-00" because its fields read as 0.
void TestVelaStore::sortableTexts()
{
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    // What printf makes of the fields, as the columns have always held them.
    const QDateTime dt(date, time);
    // The fields are taken from dt and not from the row's values, because QDateTime replaces an
    // invalid time on a valid date with midnight. That row is thus expected as "2031-03-03 00:00".
    QCOMPARE(VelaStore::sortableDateTime(dt),
             QString::asprintf("%04d-%02d-%02d %02d:%02d", dt.date().year(), dt.date().month(), dt.date().day(), dt.time().hour(), dt.time().minute()));
    QCOMPARE(VelaStore::sortableDate(date), QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day()));
}

ORVIA_TEST_GUILESS_MAIN(TestVelaStore)
#include "testserverstore.moc"

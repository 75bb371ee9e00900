// SPDX-License-Identifier: GPL-2.0-or-later
// Synchronisations that share one transaction of the writer: each keeps its
// own change number and result, a failing one takes back only its own
// writes, and a failed commit answers none of them with success. Runs on
// SQLite, and on a throwaway PostgreSQL with ORVIA_TEST_BACKEND=postgresql.

#include <QRegularExpression>
#include <QSemaphore>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <map>

#include "model/velaentry.h"
#include "net/uxsecurity.h"
#include "pgtestcluster.h"
#include "testsupport/pendingevents.h"
#include "testsupport/testmain.h"
#include "velaauth.h"
#include "velapgstore.h"
#include "velarequesthandler.h"
#include "velasqlitestore.h"
#include "velasyncwriter.h"
#include "velatestclient.h"

namespace
{
// A connection of the test's own, for fixtures the server has no statement for.
template<class Base>
class FixtureStore : public Base
{
public:
    using Base::Base;
    // Hands fixture SQL straight to the base store's execDirect(). A false return leaves the
    // reason in the store's lastError(), which runFixture() prints.
    bool run(const QString &sql)
    {
        return this->execDirect(sql);
    }
    /// Every row of the query, its values joined by "|".
    QStringList rows(const QString &sql)
    {
        QStringList list;
        QSqlQuery q(this->database());
        if (!q.exec(sql)) {
            // A failed query becomes a row of its own instead of an empty list, so a broken SELECT
            // shows up in the dump rather than looking like an empty table.
            list << QStringLiteral("failed: ") + sql;
            return list;
        }
        while (q.next()) {
            QStringList values;
            // The column count comes from the result itself, so any SELECT can be dumped. NULL
            // turns into an empty string and can't be told from an empty text here.
            for (int i = 0; i < q.record().count(); ++i)
                values << q.value(i).toString();
            list << values.join(QLatin1Char('|'));
        }
        return list;
    }
};

// Derives the password from the account name, so that init(), which stores its hash, and submit(),
// which sends its digest, agree without a table: "anna" has "pw-anna".
QString password(const QString &name)
{
    return QStringLiteral("pw-") + name;
}

// Reads the change number from a stamp: everything after the third dash, so a stamp of the form
// "x-1-2-42" gives 42. A stamp with fewer parts, or with text there, gives 0 and thus fails the
// comparisons with a real number.
qint64 stampSeq(const QString &stamp)
{
    return stamp.section(QLatin1Char('-'), 3).toLongLong();
}

// What the client learns from a reply, in the order it came.
QStringList replySummary(const VelaTestReply &reply)
{
    QStringList lines;
    // Each test database has an id of its own.
    lines << QStringLiteral("error %1 total %2 stamp %3").arg(reply.error).arg(reply.totalsync).arg(reply.synctime.section(QLatin1Char('-'), 1));
    for (const TestEntryPtr &e : reply.entries) {
        // Attendees stay in the order of the reply and aren't sorted, so a batch that stored them
        // in another order shows up as a difference.
        QStringList attendees;
        for (const VelaAccount *a : qAsConst(e->accounts))
            attendees << QStringLiteral("%1:%2:%3:%4:%5:%6").arg(a->id).arg(a->status).arg(a->name, a->email).arg(a->type).arg(a->attendee);
        // The global id is wrapped in {gid:...} because it may differ between two databases;
        // mixedBatch() finds this mark and replaces it with the entry's place in the table. Title
        // and attendees go in with one arg() call, so a percent sign followed by a digit in the
        // title isn't taken for a place marker.
        lines << QStringLiteral("entry {gid:%1} local %2 user %3 type %4 title %5 attendees %6")
                     .arg(e->globalid)
                     .arg(e->localid)
                     .arg(e->user)
                     .arg(e->type)
                     .arg(e->title, attendees.join(QLatin1Char(',')));
        // Every field, as the rows were read back: one by one and batched must agree on them.
        QStringList days;
        for (int d : qAsConst(e->occurdays))
            days << QString::number(d);
        // The description is filled in last, after the other markers are used up, so that nothing
        // in its text can be replaced by a later arg().
        lines << QStringLiteral("  %1 - %2 notime %3 access %4 display %5 priority %6 complete %7 reminder %8/%9 repeat %10/%11/%12/%13/%14/%15 text %16")
                     .arg(e->start.toString(Qt::ISODate), e->end.toString(Qt::ISODate))
                     .arg(e->notime)
                     .arg(e->access)
                     .arg(e->display)
                     .arg(e->priority)
                     .arg(e->complete)
                     .arg(e->reminder)
                     .arg(e->reminderfired)
                     .arg(e->recurringtype)
                     .arg(e->occurevery)
                     .arg(days.join(QLatin1Char(',')))
                     .arg(e->occurdaynumber)
                     .arg(e->occurenddate.toString(Qt::ISODate))
                     .arg(e->occurendcount)
                     .arg(e->description);
    }
    return lines;
}

// A job that notes where it ran; with blocking set it waits in run() until let go.
class ProbeJob : public VelaSyncWriter::Job
{
public:
    explicit ProbeJob(bool blocking = false)
        : m_blocking(blocking)
    {
    }
    // Runs on whichever thread the writer picked and records that thread and the handler it was
    // given. A blocking job gives up after 20 seconds with ServerError, so a test that fails
    // before releasing letGo doesn't hold up the writer's thread for good.
    int run(VelaRequestHandler &handler) override
    {
        thread = QThread::currentThread();
        ranOn = &handler;
        // Released after thread and ranOn are set, so a test that has acquired entered can read
        // both.
        entered.release();
        if (m_blocking && !letGo.tryAcquire(1, 20000))
            return VelaWire::ServerError;
        return VelaWire::NoError;
    }
    // The result is stored before the semaphore is released, so whoever acquires finished reads
    // the final code and not the initial -1.
    void finish(int code) override
    {
        finishedWith = code;
        finished.release();
    }

    // Atomic because the writer's thread may set these while the test's thread reads them. A null
    // thread means that run() hasn't been called.
    std::atomic<QThread *> thread{nullptr};
    std::atomic<VelaRequestHandler *> ranOn{nullptr};
    // Stays at -1 until finish() has been called.
    std::atomic<int> finishedWith{-1};
    // Semaphores remember a release, so the test may start waiting after the job has already
    // passed the point. The job releases entered and finished; the test releases letGo.
    QSemaphore entered;
    QSemaphore letGo;
    QSemaphore finished;

private:
    // Set in the constructor and only read afterwards, so it needs no atomic.
    bool m_blocking;
};

// Serialises a one-hour entry on a fixed day, marked dirty as a client marks a change it has yet
// to send. Only title and local id vary. The global id isn't set, and the tests rely on the server
// storing such an entry as a new one.
QString entryData(const QString &title, quint32 localid)
{
    VelaEntry entry(1, 1, QDateTime(QDate(2030, 5, 6), QTime(9, 0)), QDateTime(QDate(2030, 5, 6), QTime(10, 0)));
    entry.title = title;
    entry.localid = localid;
    entry.dirty = 1;
    return VelaTestClient::entriesData({&entry});
}
}

// Qt Test calls init() and cleanup() around every test function and every data row, so each starts
// with an empty m_sent and a new database holding the same six accounts. The tests mostly hold the
// writer, queue requests with submit(), let the writer go and then read the replies from m_sent by
// the index submit() returned.
class TestServerBatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void batchKeepsEachRequestApart();
    void failingRequestLeavesTheOthers_data();
    void failingRequestLeavesTheOthers();
    void failedCommitFailsEveryRequest_data();
    void failedCommitFailsEveryRequest();
    void repliesWaitForTheirConnection();
    void batchedWritesMatchOneByOne_data();
    void batchedWritesMatchOneByOne();
    void sharedCalendarEditStaysBatched();
    void abandonedSyncIsNotWritten();
    void requestAloneRunsInItsOwnThread();
    void batchWaitsForTheClientsItAnswered_data();
    void batchWaitsForTheClientsItAnswered();

private:
    // One request and what came back for it. The reply means something only once answered is true.
    struct Sent {
        bool answered = false;
        VelaTestReply reply;
    };

    /// A sync request of user for calendar (0: the own one), queued with the writer.
    int submit(const QString &user, const QString &data, quint32 calendar = 0, const QString &stamp = QStringLiteral("0"), QObject *context = nullptr);
    /// Runs one synchronisation to its end and returns its reply.
    VelaTestReply syncNow(const QString &user, const QString &data = QString(), quint32 calendar = 0, const QString &stamp = QStringLiteral("0"));
    // Looks at every request sent since init(), those of syncNow() included, and is true when
    // nothing was sent.
    bool allAnswered() const;
    bool runFixture(const QStringList &statements);
    // Opens a second connection to the current test's database, or returns null if that fails. Its
    // real type depends on m_pg, which runFixture() and mixedBatch() rely on when they cast it.
    std::unique_ptr<VelaStore> fixtureStore();
    /// Replies and stored rows of a batch that creates, changes, invites, deletes, moves and is refused.
    QStringList mixedBatch();
    // Both this and counter() return -1 when the store can't answer, a value no test expects, so a
    // failed read can't pass for an empty calendar.
    int storedEntries(quint32 owner);
    qint64 counter();

    // Set once in initTestCase() and read wherever the two databases need different SQL or another
    // store class.
    bool m_pg = false;
    PgTestCluster m_cluster;
    QTemporaryDir m_dir;
    // Lives for the whole run, while store, writer and handler are made anew by init().
    std::unique_ptr<VelaAuth> m_auth;
    QString m_url;
    // Numbers the databases. It grows with every init(), so a test that calls cleanup() and init()
    // itself also gets an empty database.
    int m_counter = 0;
    // The handler is given plain pointers to the store, the authenticator and the writer, so it
    // has to go before them. cleanup() resets it first, and the order of declaration gives the
    // same result when the members are destroyed.
    std::unique_ptr<VelaStore> m_store;
    std::unique_ptr<VelaSyncWriter> m_writer;
    std::unique_ptr<VelaRequestHandler> m_handler;
    QMap<QString, quint32> m_ids;
    // Reply callbacks find their element by index, because another submit() may move the elements
    // to new memory.
    std::vector<Sent> m_sent;
    // Stands in for a connection that stays open. submit() passes it as the context of the reply
    // unless a test brings an object of its own to destroy.
    QObject m_context;
};

void TestServerBatch::initTestCase()
{
    QVERIFY(VelaAuth::initialise());
    // Low hashing costs keep the run short: init() hashes six passwords before every data row, and
    // the requests are checked against those hashes.
    VelaAuth::Params params;
    params.memLimit = 1024 * 1024;
    params.opsLimit = 1;
    m_auth = std::make_unique<VelaAuth>(params);
    m_pg = qgetenv("ORVIA_TEST_BACKEND") == "postgresql";
    if (m_pg) {
        QString error;
        // Without a cluster nothing here can run on PostgreSQL. Where mustRun() demands one this
        // is a failure; otherwise the skip in initTestCase() skips all the tests.
        if (!m_cluster.start(&error)) {
            if (PgTestCluster::mustRun())
                QFAIL(qPrintable(error));
            QSKIP(qPrintable(error));
        }
    }
}

void TestServerBatch::init()
{
    ++m_counter;
    if (m_pg) {
        const QString name = QStringLiteral("batch%1").arg(m_counter);
        QString error;
        QVERIFY2(m_cluster.createDatabase(name, &error), qPrintable(error));
        m_url = m_cluster.url(name);
    } else {
        m_url = QStringLiteral("sqlite:%1/batch-%2.db").arg(m_dir.path()).arg(m_counter);
    }
    QString error;
    m_store = VelaStore::create(m_url, &error);
    // The message comes from error when create() returned no store, and from the store itself when
    // only open() failed.
    QVERIFY2(m_store && m_store->open(), qPrintable(m_store ? m_store->lastError() : error));
    m_ids.clear();
    for (const char *name : {"anna", "ben", "clara", "david", "emil", "olga"}) {
        VelaStoredAccount account;
        account.name = QString::fromLatin1(name);
        // What is hashed is the MD5 digest of the password and not the password, because the
        // digest is what submit() puts into a request.
        account.passHash = m_auth->hashDigest(UxSecurity::md5(password(account.name)));
        QVERIFY(m_store->addAccount(&account));
        // The id is read after addAccount(), which is given the account's address so that it can
        // fill it in.
        m_ids.insert(account.name, account.id);
    }
    // ben may write anna's calendar, clara only read it; david has no access.
    QVERIFY(m_store->beginWrite());
    QVERIFY(m_store->replaceGrants(m_ids.value(QStringLiteral("anna")), {{m_ids.value(QStringLiteral("ben")), 3}, {m_ids.value(QStringLiteral("clara")), 2}}));
    // Committed before the writer starts: the writer is given only the URL and not m_store, and
    // other connections don't see rows that aren't committed.
    QVERIFY(m_store->commit());

    m_writer = std::make_unique<VelaSyncWriter>(m_url, VelaRequestHandler::Options());
    QVERIFY2(m_writer->start(&error), qPrintable(error));
    m_handler = std::make_unique<VelaRequestHandler>(m_store.get(), m_auth.get(), VelaRequestHandler::Options());
    // From here on the handler can queue changes with the writer; without it there would be no
    // batches to test.
    m_handler->setWriter(m_writer.get());
    // Indexes start at 0 again. The earlier writer was stopped in cleanup(), so no reply to an old
    // request is left to land in a new element.
    m_sent.clear();
}

void TestServerBatch::cleanup()
{
    // The writer may be missing when init() failed early. It is stopped before anything is
    // deleted, so that its thread has ended while the handler and the store are still there.
    if (m_writer)
        m_writer->stop();
    m_handler.reset();
    m_writer.reset();
    m_store.reset();
}

// Builds the request as a client would and gives it to the handler. The returned index is valid in
// m_sent at once, but the reply may come much later, when the test's event loop runs. Calendar 0
// is left out of the request altogether, which means the user's own one.
int TestServerBatch::submit(const QString &user, const QString &data, quint32 calendar, const QString &stamp, QObject *context)
{
    const QByteArray request = VelaTestClient::request(QStringLiteral("sync"),
                                                       user,
                                                       UxSecurity::md5(password(user)),
                                                       data,
                                                       calendar ? std::optional<quint32>(calendar) : std::nullopt,
                                                       stamp);
    const int index = int(m_sent.size());
    // The element has to exist before handle() is called, since both ways of answering write into
    // it.
    m_sent.emplace_back();
    QByteArray now;
    // handle() returns true when the reply is already in now, as for a request that only reads,
    // and false when it was queued and the callback will bring the reply.
    const bool answered = m_handler->handle(request.chopped(1), QString(), &now, context ? context : &m_context, [this, index](const QByteArray &reply) {
        m_sent[size_t(index)].answered = true;
        m_sent[size_t(index)].reply = VelaTestClient::parse(reply);
    });
    // Both ways end in the same two fields, so a test needn't know which one its request took.
    if (answered) {
        m_sent[size_t(index)].answered = true;
        m_sent[size_t(index)].reply = VelaTestClient::parse(now);
    }
    return index;
}

// Keeps the event loop running until the reply is there, up to 20 seconds. The writer must not be
// held meanwhile if the request writes. On a timeout the caller gets a default-constructed reply.
VelaTestReply TestServerBatch::syncNow(const QString &user, const QString &data, quint32 calendar, const QString &stamp)
{
    const int index = submit(user, data, calendar, stamp);
    if (!QTest::qWaitFor(
            [&]() {
                return m_sent[size_t(index)].answered;
            },
            20000))
        return VelaTestReply();
    // The reply is moved out, so the element in m_sent keeps answered set but no longer holds the
    // contents. Later code must use the returned value and not m_sent.
    return std::move(m_sent[size_t(index)].reply);
}

bool TestServerBatch::allAnswered() const
{
    // Elements aren't removed while a test runs, so a request that is deliberately left unanswered
    // keeps this false. Such a test waits for a particular index instead.
    for (const Sent &s : m_sent) {
        if (!s.answered)
            return false;
    }
    return true;
}

std::unique_ptr<VelaStore> TestServerBatch::fixtureStore()
{
    std::unique_ptr<VelaStore> store;
    if (m_pg) {
        auto pg = std::make_unique<FixtureStore<VelaPgStore>>();
        QString error;
        if (!pg->parseUrl(m_url, &error))
            return nullptr;
        store = std::move(pg);
    } else {
        // Cuts off the seven characters of "sqlite:" that init() put in front:
        // "sqlite:/tmp/x/batch-1.db" becomes "/tmp/x/batch-1.db".
        store = std::make_unique<FixtureStore<VelaSqliteStore>>(m_url.mid(7));
    }
    if (!store->open())
        return nullptr;
    return store;
}

bool TestServerBatch::runFixture(const QStringList &statements)
{
    std::unique_ptr<VelaStore> store = fixtureStore();
    if (!store)
        return false;
    // Stops at the first statement that fails. Later statements may need the earlier ones, as a
    // trigger needs its function.
    for (const QString &sql : statements) {
        // The cast holds because fixtureStore() chose the class by the same m_pg; the two places
        // have to be changed together.
        bool ok = m_pg ? static_cast<FixtureStore<VelaPgStore> *>(store.get())->run(sql) : static_cast<FixtureStore<VelaSqliteStore> *>(store.get())->run(sql);
        if (!ok) {
            qWarning() << sql << store->lastError();
            return false;
        }
    }
    return true;
}

int TestServerBatch::storedEntries(quint32 owner)
{
    int count = -1;
    if (!m_store->entryCount(owner, &count))
        return -1;
    return count;
}

// The change number given out last, as far as it is committed. Tests take it before a batch and
// expect the stamps to count on from there.
qint64 TestServerBatch::counter()
{
    qint64 seq = -1;
    return m_store->currentSeq(&seq) ? seq : -1;
}

void TestServerBatch::batchKeepsEachRequestApart()
{
    const quint32 anna = m_ids.value(QStringLiteral("anna"));
    // Everybody's first synchronisation, for a stamp to go on from.
    QMap<QString, QString> stamps;
    for (const QString &user : {QStringLiteral("anna"), QStringLiteral("ben"), QStringLiteral("clara")}) {
        const VelaTestReply first = syncNow(user, QString(), user == QLatin1String("anna") ? 0 : anna);
        QCOMPARE(first.error, 0);
        QVERIFY(first.totalsync);
        stamps.insert(user, first.synctime);
    }
    const QString emilOwn = syncNow(QStringLiteral("emil")).synctime;
    // Taken after the first synchronisations, so that whatever they did to the counter doesn't
    // enter the sums below.
    const qint64 before = counter();
    const quint64 batches = m_writer->batchCount();

    // anna, then ben, write anna's calendar; emil writes his own; clara reads anna's
    // calendar and is answered at once, from her thread's own connection.
    m_writer->setHeld(true);
    const int annaSync = submit(QStringLiteral("anna"), entryData(QStringLiteral("from anna"), 7), 0, stamps.value(QStringLiteral("anna")));
    const int benSync = submit(QStringLiteral("ben"), entryData(QStringLiteral("from ben"), 3), anna, stamps.value(QStringLiteral("ben")));
    const int emilSync = submit(QStringLiteral("emil"), entryData(QStringLiteral("emil's"), 1), 0, emilOwn);
    const int claraSync = submit(QStringLiteral("clara"), QString(), anna, stamps.value(QStringLiteral("clara")));
    QVERIFY(m_sent[size_t(claraSync)].answered);
    QCOMPARE(m_sent[size_t(claraSync)].reply.error, 0);
    QVERIFY(m_sent[size_t(claraSync)].reply.entries.empty());
    // A reply already sent back would be delivered here; the held writer ran no batch.
    runPendingEvents();
    QCOMPARE(m_writer->batchCount(), batches);
    QVERIFY2(!m_sent[size_t(annaSync)].answered, "answered before the writer ran");
    m_writer->setHeld(false);
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(), 20000);
    // One more batch for three writes: they shared a transaction, and clara's read took no part in
    // it.
    QCOMPARE(m_writer->batchCount(), batches + 1);

    const VelaTestReply &a = m_sent[size_t(annaSync)].reply;
    const VelaTestReply &b = m_sent[size_t(benSync)].reply;
    const VelaTestReply &e = m_sent[size_t(emilSync)].reply;
    for (const VelaTestReply *r : {&a, &b, &e}) {
        QCOMPARE(r->error, 0);
        QVERIFY(!r->totalsync);
    }
    // One number each, in the order they were queued, none lost or shared.
    QCOMPARE(stampSeq(a.synctime), before + 1);
    QCOMPARE(stampSeq(b.synctime), before + 2);
    QCOMPARE(stampSeq(e.synctime), before + 3);
    // With before at 10 the stamps end in 11, 12 and 13, and a counter resting at 13 shows that
    // clara's read took no number.
    QCOMPARE(counter(), before + 3);

    // Each gets its own entry back with its local id; ben, numbered after anna,
    // also sees her change, and anna does not yet see his.
    QCOMPARE(int(a.entries.size()), 1);
    QCOMPARE(a.entries.front()->title, QStringLiteral("from anna"));
    QCOMPARE(a.entries.front()->localid, 7u);
    QCOMPARE(int(b.entries.size()), 2);
    // Keyed by title, because the order of the two entries in ben's reply doesn't matter here.
    std::map<QString, const VelaEntry *> seenByBen;
    for (const TestEntryPtr &entry : b.entries)
        seenByBen[entry->title] = entry.get();
    QVERIFY(seenByBen.count(QStringLiteral("from anna")));
    QCOMPARE(seenByBen[QStringLiteral("from ben")]->localid, 3u);
    // Local ids belong to the client that sent them. anna's 7 means nothing to ben, so her entry
    // reaches him with 0.
    QCOMPARE(seenByBen[QStringLiteral("from anna")]->localid, 0u);
    QCOMPARE(seenByBen[QStringLiteral("from ben")]->user, anna);
    QCOMPARE(int(e.entries.size()), 1);
    QCOMPARE(e.entries.front()->user, m_ids.value(QStringLiteral("emil")));
    // Two entries made in one transaction must still get global ids of their own.
    QVERIFY(a.entries.front()->globalid != seenByBen[QStringLiteral("from ben")]->globalid);

    // Committed: anna's next synchronisation brings ben's entry, and only that.
    const VelaTestReply next = syncNow(QStringLiteral("anna"), QString(), 0, a.synctime);
    QCOMPARE(next.error, 0);
    QCOMPARE(int(next.entries.size()), 1);
    QCOMPARE(next.entries.front()->title, QStringLiteral("from ben"));
    QCOMPARE(storedEntries(anna), 2);
}

void TestServerBatch::failingRequestLeavesTheOthers_data()
{
    // An empty calendar means the user's own. The column numbered says whether the request keeps
    // its change number, which decides what the one queued after it gets.
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("calendar");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("numbered");

    // A refused right is no error: the client's copy is taken back.
    QTest::newRow("right refused") << QStringLiteral("clara") << QStringLiteral("anna") << QStringLiteral("clara's") << 0 << true;
    // david has no grant at all, so this is an error, unlike clara, who may at least read the
    // calendar.
    QTest::newRow("no access") << QStringLiteral("david") << QStringLiteral("anna") << QStringLiteral("david's") << 2 << false;
    // olga writes to her own calendar, where she has every right; it is the title that sets off
    // the trigger installed by the test.
    QTest::newRow("database refuses the entry") << QStringLiteral("olga") << QString() << QStringLiteral("refused") << 4 << false;
}

void TestServerBatch::failingRequestLeavesTheOthers()
{
    QFETCH(QString, user);
    QFETCH(QString, calendar);
    QFETCH(QString, title);
    QFETCH(int, error);
    QFETCH(bool, numbered);

    if (m_pg) {
        // The trigger is there for all three rows but fires only on the title 'refused'. In
        // PostgreSQL an error makes the whole transaction unusable until it is rolled back, at
        // least to a savepoint, so this also shows that the others are shielded from it.
        QVERIFY(runFixture({QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN IF NEW.title = 'refused' THEN RAISE EXCEPTION "
                                           "'refused by the test'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql"),
                            QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON entries FOR EACH ROW EXECUTE FUNCTION refuse()")}));
    } else {
        // ABORT undoes the failing statement but leaves SQLite's transaction open, so the rest of
        // the batch can still be committed.
        QVERIFY(
            runFixture({QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON entries WHEN NEW.title = 'refused' "
                                       "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")}));
    }
    const quint32 anna = m_ids.value(QStringLiteral("anna"));
    // The calendar the failing request aims at, as an id for the checks below. For the own
    // calendar the request itself still carries 0.
    const quint32 target = calendar.isEmpty() ? m_ids.value(user) : m_ids.value(calendar);
    const qint64 before = counter();
    const quint64 batches = m_writer->batchCount();

    m_writer->setHeld(true);
    const int first = submit(QStringLiteral("anna"), entryData(QStringLiteral("first"), 1));
    // Queued between two good requests: the first shows that earlier writes survive the failure,
    // the last that later ones still work.
    const int failing = submit(user, entryData(title, 1), calendar.isEmpty() ? 0 : target);
    const int last = submit(QStringLiteral("ben"), entryData(QStringLiteral("last"), 1), anna);
    m_writer->setHeld(false);
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(), 20000);
    QCOMPARE(m_writer->batchCount(), batches + 1);

    const VelaTestReply &f = m_sent[size_t(first)].reply;
    const VelaTestReply &x = m_sent[size_t(failing)].reply;
    const VelaTestReply &l = m_sent[size_t(last)].reply;
    QCOMPARE(f.error, 0);
    QCOMPARE(l.error, 0);
    QCOMPARE(x.error, error);
    QCOMPARE(stampSeq(f.synctime), before + 1);
    // A request that failed gave its number back: the others stay consecutive.
    QCOMPARE(stampSeq(l.synctime), before + (numbered ? 3 : 2));
    QCOMPARE(counter(), before + (numbered ? 3 : 2));
    if (error == 0) {
        // Read access only: the entry is not stored, and the calendar as it is,
        // with the change queued before, is what the client gets, and the
        // removal of the entry it was not allowed to add.
        QVERIFY(x.totalsync);
        // ben's "last" isn't among them, as it was queued after clara's request and has a higher
        // number.
        QCOMPARE(int(x.entries.size()), 2);
        QCOMPARE(x.entries.front()->title, QStringLiteral("first"));
        QCOMPARE(x.entries.back()->title, title);
        QCOMPARE(x.entries.back()->type, int(VelaWire::Tombstone));
        // The entry wasn't stored and so has no global id. Local id 1, the one the client sent, is
        // how the client finds the copy it has to drop.
        QCOMPARE(x.entries.back()->globalid, 0u);
        QCOMPARE(x.entries.back()->localid, 1u);
    }

    // Only anna's and ben's entries were stored, both in anna's calendar.
    QCOMPARE(storedEntries(anna), 2);
    // For clara and david the target is anna's calendar, which was just found to hold two entries;
    // only olga's own one has to be empty.
    if (target != anna)
        QCOMPARE(storedEntries(target), 0);
    VelaEntryVector all;
    QVERIFY(m_store->beginRead());
    QVERIFY(m_store->calendarEntries(anna, true, 0, counter(), &all));
    QVERIFY(m_store->commit());
    // A set, as the order doesn't matter; the count of two checked above already rules out a
    // duplicate.
    QSet<QString> titles;
    for (const VelaEntryPtr &e : all)
        titles.insert(e->title);
    QCOMPARE(titles, (QSet<QString>{QStringLiteral("first"), QStringLiteral("last")}));
}

void TestServerBatch::failedCommitFailsEveryRequest_data()
{
    QTest::addColumn<QStringList>("users");
    // The doomed request alone, and then the same one between two good ones that fail only through
    // the commit they share.
    QTest::newRow("one request") << QStringList{QStringLiteral("ben")};
    QTest::newRow("three requests") << QStringList{QStringLiteral("anna"), QStringLiteral("ben"), QStringLiteral("emil")};
}

void TestServerBatch::failedCommitFailsEveryRequest()
{
    QFETCH(QStringList, users);
    // An entry titled "doomed" leaves a row that breaks a deferred constraint:
    // the statements succeed and the commit fails.
    if (m_pg) {
        // Nothing is ever put into guarded, so any row in guard breaks its foreign key. INITIALLY
        // DEFERRED puts the check off until the commit.
        QVERIFY(runFixture({QStringLiteral("CREATE TABLE guarded (id BIGINT PRIMARY KEY)"),
                            QStringLiteral("CREATE TABLE guard (entry_id BIGINT REFERENCES guarded(id) DEFERRABLE INITIALLY DEFERRED)"),
                            QStringLiteral("CREATE FUNCTION doom() RETURNS trigger AS $$ BEGIN IF NEW.title = 'doomed' THEN INSERT INTO guard VALUES "
                                           "(NEW.id); END IF; RETURN NEW; END $$ LANGUAGE plpgsql"),
                            QStringLiteral("CREATE TRIGGER doom AFTER INSERT ON entries FOR EACH ROW EXECUTE FUNCTION doom()")}));
    } else {
        // The same arrangement for SQLite, where the condition and the insert fit into the trigger
        // and no function is needed.
        QVERIFY(runFixture({QStringLiteral("CREATE TABLE guarded (id INTEGER PRIMARY KEY)"),
                            QStringLiteral("CREATE TABLE guard (entry_id INTEGER REFERENCES guarded(id) DEFERRABLE INITIALLY DEFERRED)"),
                            QStringLiteral("CREATE TRIGGER doom AFTER INSERT ON entries WHEN NEW.title = 'doomed' "
                                           "BEGIN INSERT INTO guard VALUES (NEW.id); END")}));
    }
    const qint64 before = counter();
    m_writer->setHeld(true);
    // All of them write their own calendars, so anna's and emil's entries have nothing to do with
    // ben's except for the transaction.
    for (const QString &user : users)
        submit(user, entryData(user == QLatin1String("ben") ? QStringLiteral("doomed") : QStringLiteral("fine"), 1));
    m_writer->setHeld(false);
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(), 20000);
    // m_sent holds just this batch, since init() emptied it and nothing else was sent.
    for (const Sent &s : m_sent) {
        QVERIFY(s.reply.wellFormed);
        QCOMPARE(s.reply.error, 4);
        // A client that got a stamp would take its changes as stored and not send them again. The
        // numbers are also free again, so the stamp would later stand for another change.
        QVERIFY(!s.reply.hasSynctime);
    }
    // The numbers were taken in the transaction that failed, so they went back with it.
    QCOMPARE(counter(), before);
    for (const QString &user : users)
        QCOMPARE(storedEntries(m_ids.value(user)), 0);

    // The writer goes on with the next transaction.
    const VelaTestReply again = syncNow(QStringLiteral("anna"), entryData(QStringLiteral("fine"), 1));
    QCOMPARE(again.error, 0);
    // The number the failed batch had taken first is given out again, this time for a change that
    // is stored.
    QCOMPARE(stampSeq(again.synctime), before + 1);
    QCOMPARE(storedEntries(m_ids.value(QStringLiteral("anna"))), 1);
}

void TestServerBatch::repliesWaitForTheirConnection()
{
    // A connection that went away while its request was queued is not answered;
    // the change itself stands, as it would had the reply been lost on the way.
    auto gone = std::make_unique<QObject>();
    m_writer->setHeld(true);
    const int lost = submit(QStringLiteral("anna"), entryData(QStringLiteral("orphan"), 1), 0, QStringLiteral("0"), gone.get());
    const int kept = submit(QStringLiteral("ben"), entryData(QStringLiteral("kept"), 1));
    // Destroyed while the writer is still held, so the reply can't have been delivered before the
    // connection went away.
    gone.reset();
    m_writer->setHeld(false);
    // Waits for ben's request alone, as allAnswered() would stay false. It was queued last, so
    // anna's has been dealt with by then.
    QTRY_VERIFY_WITH_TIMEOUT(m_sent[size_t(kept)].answered, 20000);
    QCOMPARE(m_sent[size_t(kept)].reply.error, 0);
    // Gives a reply to the lost request, were there one, the chance to arrive; otherwise the next
    // check might only have come too early.
    QCoreApplication::processEvents();
    QVERIFY(!m_sent[size_t(lost)].answered);
    QCOMPARE(storedEntries(m_ids.value(QStringLiteral("anna"))), 1);
}

// Describes everything a client or the database can show after a fixed series of requests, as
// lines that can be compared between two databases. It expects a fresh database from init().
// Trouble is reported as an extra line and an early return, because a function that returns a list
// can't use the QVERIFY macros.
QStringList TestServerBatch::mixedBatch()
{
    const quint32 anna = m_ids.value(QStringLiteral("anna"));
    // Makes an attendee who has an account on the server, with the id init() noted and an empty
    // e-mail address.
    auto attendee = [this](const char *name) {
        const QString n = QString::fromLatin1(name);
        auto *a = new VelaAccount(n, QString(), m_ids.value(n));
        a->attendee = 1;
        return a;
    };
    // Without a global id the entry is a new one; with one it is a change of the entry stored
    // under it. The times are the same for all of them.
    auto event = [](const QString &title, quint32 localid, quint32 globalid = 0) {
        auto e = std::make_unique<VelaEntry>(localid, 1, QDateTime(QDate(2030, 5, 6), QTime(9, 0)), QDateTime(QDate(2030, 5, 6), QTime(10, 0)));
        e->title = title;
        e->globalid = globalid;
        e->dirty = 1;
        return e;
    };

    // anna's calendar before the batch: five entries, two with attendees.
    QList<std::shared_ptr<VelaEntry>> setup;
    // The local ids follow from the size of the list before the entry is added: "changed" gets 1
    // and "moved" gets 5. The changes sent by anna below use the same local ids again.
    for (const char *title : {"changed", "gets attendees", "loses attendees", "deleted", "moved"})
        setup << std::shared_ptr<VelaEntry>(event(QString::fromLatin1(title), quint32(setup.size() + 1)).release());
    setup[2]->accounts << attendee("ben") << attendee("emil");
    setup[4]->accounts << attendee("emil");
    QList<const VelaEntry *> setupList;
    for (const auto &e : qAsConst(setup))
        setupList << e.get();
    const VelaTestReply first = syncNow(QStringLiteral("anna"), VelaTestClient::entriesData(setupList));
    QStringList out = replySummary(first);
    // Global ids by title, needed to aim the changes of the batch at the stored entries. Titles
    // must therefore differ.
    QMap<QString, quint32> ids;
    for (const TestEntryPtr &e : first.entries)
        ids.insert(e->title, e->globalid);
    if (ids.size() != 5)
        return out << QStringLiteral("setup failed");
    // These give the three a stamp to go on from, taken before the batch changes anything.
    const VelaTestReply benFirst = syncNow(QStringLiteral("ben"), QString(), anna);
    const VelaTestReply claraFirst = syncNow(QStringLiteral("clara"), QString(), anna);
    const VelaTestReply emilFirst = syncNow(QStringLiteral("emil"));

    auto annaNew = event(QStringLiteral("new"), 11);
    // Every other Monday and Wednesday until an end date, all day, with a reminder.
    annaNew->recurringtype = 2;
    annaNew->occurevery = 2;
    annaNew->occurdays = {1, 3};
    annaNew->occurenddate = QDate(2030, 8, 31);
    annaNew->notime = true;
    annaNew->reminder = 15;
    annaNew->priority = 2;
    annaNew->description = QStringLiteral("Å Łódź 日本 'quoted' <b>&amp;</b>");
    auto changed = event(QStringLiteral("changed by anna"), 1, ids.value(QStringLiteral("changed")));
    // Quotes, backslashes and line ends go through the batched rows' text as they are.
    auto invited = event(QStringLiteral("gets \"attendees\" \\ C:\\dir"), 2, ids.value(QStringLiteral("gets attendees")));
    invited->description = QStringLiteral("line 1\nline 2\ttab \u20ac \u00fc");
    invited->accounts << attendee("ben") << attendee("olga");
    auto uninvited = event(QStringLiteral("loses attendees"), 3, ids.value(QStringLiteral("loses attendees")));
    uninvited->accounts << attendee("emil");
    // clara may only read, so this change of a stored entry has to be refused in the middle of a
    // batch that otherwise succeeds.
    auto refused = event(QStringLiteral("changed by clara"), 1, ids.value(QStringLiteral("changed")));
    auto deleted = event(QStringLiteral("deleted"), 4, ids.value(QStringLiteral("deleted")));
    // Type -1 asks for the entry to be removed. olga's refusal of the invitation uses it too,
    // though for an entry that belongs to anna.
    deleted->type = -1;
    // The times stay as they were; what changes is the attendee, emil being replaced by olga.
    auto moved = event(QStringLiteral("moved"), 5, ids.value(QStringLiteral("moved")));
    moved->accounts << attendee("olga");
    auto benEdit = event(QStringLiteral("changed by ben"), 8, ids.value(QStringLiteral("changed")));
    auto emilNew = event(QStringLiteral("emil's"), 1);
    // olga declines the invitation anna sends her earlier in the batch, and asks
    // for her whole calendar, in which it then no longer is.
    auto declined = event(invited->title, 1, ids.value(QStringLiteral("gets attendees")));
    declined->type = -1;

    m_writer->setHeld(true);
    // Skips the synchronisations made above, whose replies syncNow() has already moved out.
    const size_t from = m_sent.size();
    submit(QStringLiteral("anna"), VelaTestClient::entriesData({annaNew.get(), changed.get(), invited.get(), uninvited.get()}), 0, first.synctime);
    submit(QStringLiteral("clara"), VelaTestClient::entriesData({refused.get()}), anna, claraFirst.synctime);
    // anna's second request carries the same stamp as her first, as it would from a client that
    // hasn't had the reply yet.
    submit(QStringLiteral("anna"), VelaTestClient::entriesData({deleted.get(), moved.get()}), 0, first.synctime);
    // The same entry again in the same batch, after anna's change of it.
    submit(QStringLiteral("ben"), VelaTestClient::entriesData({benEdit.get()}), anna, benFirst.synctime);
    submit(QStringLiteral("emil"), VelaTestClient::entriesData({emilNew.get()}), 0, emilFirst.synctime);
    submit(QStringLiteral("olga"), VelaTestClient::entriesData({declined.get()}));
    m_writer->setHeld(false);
    if (!QTest::qWaitFor(
            [this]() {
                return allAnswered();
            },
            20000))
        return out << QStringLiteral("not answered");
    // Summarised in the order of sending, whatever order the replies arrived in.
    for (size_t i = from; i < m_sent.size(); ++i)
        out << replySummary(m_sent[i].reply);
    // And what the calendars of the attendees see now.
    for (const char *owner : {"ben", "emil", "olga"})
        out << replySummary(syncNow(QString::fromLatin1(owner)));

    // Reads the tables past the server's own code, so that a difference in the stored rows is
    // found even where no reply shows it.
    std::unique_ptr<VelaStore> store = fixtureStore();
    if (!store)
        return out << QStringLiteral("no fixture connection");
    auto dump = [&](const QString &sql) {
        return m_pg ? static_cast<FixtureStore<VelaPgStore> *>(store.get())->rows(sql) : static_cast<FixtureStore<VelaSqliteStore> *>(store.get())->rows(sql);
    };
    // The SQL builds the same {gid:...} mark as replySummary(), so one replacement below serves
    // replies and rows alike. The ORDER BY of the dumps makes their line order the same from one
    // database to the next.
    out << dump(
        QStringLiteral("SELECT '{gid:' || id || '}', owner_id, type, title, description, start_at, end_at, access, occurdays, occurenddate, seq "
                       "FROM entries ORDER BY id"));
    out << dump(QStringLiteral("SELECT '{gid:' || entry_id || '}', pos, account_id, name, email, type, status, role FROM attendees ORDER BY entry_id, pos"));
    out << dump(QStringLiteral("SELECT calendar_id, '{gid:' || entry_id || '}', active, seq FROM calendar_entries ORDER BY calendar_id, entry_id"));
    // The final counter has to agree as well, which catches a number that was lost or taken twice
    // on the way.
    out << dump(QStringLiteral("SELECT value FROM counters"));
    // Entry ids a failed batched insert took are not handed out again, so
    // entries are named by their place in the table.
    const QStringList order = dump(QStringLiteral("SELECT id FROM entries ORDER BY id"));
    static const QRegularExpression token(QStringLiteral("\\{gid:(\\d+)\\}"));
    for (QString &line : out) {
        QRegularExpressionMatch m;
        // Every replacement removes one mark and adds none, so the loop ends. With the ids 1, 2
        // and 9 in the table, {gid:9} becomes #2. An id that has no row, such as 0, becomes
        // "unknown 0".
        while ((m = token.match(line)).hasMatch()) {
            const int place = order.indexOf(m.captured(1));
            line.replace(m.capturedStart(), m.capturedLength(), place < 0 ? QStringLiteral("unknown %1").arg(m.captured(1)) : QStringLiteral("#%1").arg(place));
        }
    }
    return out;
}

void TestServerBatch::batchedWritesMatchOneByOne_data()
{
    QTest::addColumn<bool>("failBatched");
    QTest::newRow("batched") << false;
    // The database refuses statements that write several entries at once:
    // the batch falls back to one request after the other.
    QTest::newRow("batched statement fails") << true;
}

void TestServerBatch::batchedWritesMatchOneByOne()
{
    QFETCH(bool, failBatched);
    if (failBatched && !m_pg)
        QSKIP("SQLite writes request by request anyway");

    // The reference run: the writer still collects requests, but writes them one after the other.
    m_writer->setBatchedWrites(false);
    const quint64 fallbacksBefore = m_writer->fallbackCount();
    const QStringList oneByOne = mixedBatch();
    QCOMPARE(m_writer->fallbackCount(), fallbacksBefore);

    // The same on a new database, through the batched writes.
    cleanup();
    init();
    // A failed QVERIFY in init() only leaves init(). Without this check the test would go on with
    // a writer or handler that may not exist.
    if (QTest::currentTestFailed())
        return;
    if (failBatched) {
        // Two triggers are needed, as PostgreSQL allows a transition table only for a trigger on a
        // single event. The table changed holds the rows one statement wrote, so a statement with
        // one entry passes and one with two is refused.
        for (const char *op : {"INSERT", "UPDATE"}) {
            const QString name = QStringLiteral("one_%1").arg(QLatin1String(op)).toLower();
            QVERIFY(
                runFixture({QStringLiteral("CREATE FUNCTION %1() RETURNS trigger AS $$ BEGIN IF (SELECT count(*) FROM changed) > 1 THEN RAISE "
                                           "EXCEPTION 'one entry at a time'; END IF; RETURN NULL; END $$ LANGUAGE plpgsql")
                                .arg(name),
                            QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON entries REFERENCING NEW TABLE AS changed FOR EACH STATEMENT EXECUTE FUNCTION %1()")
                                .arg(name, QLatin1String(op))}));
        }
    }
    // Read again because the count belongs to the writer, and this is a new one.
    const quint64 fallbacks = m_writer->fallbackCount();
    const QStringList batched = mixedBatch();
    // Without a failure the batches ran batched (on SQLite there is nothing to fall back from).
    QCOMPARE(m_writer->fallbackCount() > fallbacks, failBatched);
    if (oneByOne != batched) {
        // Runs to the end of the longer list; value() gives an empty string past the end of the
        // shorter one, so surplus lines are printed too.
        for (int i = 0; i < qMax(oneByOne.size(), batched.size()); ++i) {
            if (oneByOne.value(i) != batched.value(i))
                qWarning().noquote() << i << "one by one:" << oneByOne.value(i) << "\n   batched:" << batched.value(i);
        }
    }
    QCOMPARE(batched, oneByOne);
    // Two runs that both stopped early, say with "setup failed", would also be equal. The length
    // shows that the whole series ran.
    QVERIFY(oneByOne.size() > 30);
}

void TestServerBatch::sharedCalendarEditStaysBatched()
{
    // ben's right on anna's calendar is read through QtSql row by row inside
    // the batch; the batch's statements that follow must still be read whole.
    const quint32 anna = m_ids.value(QStringLiteral("anna"));
    const VelaTestReply first = syncNow(QStringLiteral("anna"), entryData(QStringLiteral("shared"), 1));
    QCOMPARE(first.error, 0);
    QCOMPARE(int(first.entries.size()), 1);
    const VelaTestReply benFirst = syncNow(QStringLiteral("ben"), QString(), anna);
    QCOMPARE(benFirst.error, 0);
    VelaEntry edit(1, 1, QDateTime(QDate(2030, 5, 6), QTime(11, 0)), QDateTime(QDate(2030, 5, 6), QTime(12, 0)));
    edit.title = QStringLiteral("shared, moved by ben");
    // anna's global id makes this a change of her entry instead of a second one.
    edit.globalid = first.entries.front()->globalid;
    edit.user = anna;
    edit.dirty = 1;
    // The count is compared because the reply alone wouldn't tell: after a fallback ben would get
    // the same answer, as batchedWritesMatchOneByOne() checks.
    const quint64 fallbacks = m_writer->fallbackCount();
    const VelaTestReply reply = syncNow(QStringLiteral("ben"), VelaTestClient::entriesData({&edit}), anna, benFirst.synctime);
    QCOMPARE(reply.error, 0);
    QCOMPARE(int(reply.entries.size()), 1);
    QCOMPARE(reply.entries.front()->title, QStringLiteral("shared, moved by ben"));
    QCOMPARE(m_writer->fallbackCount(), fallbacks);
}

void TestServerBatch::abandonedSyncIsNotWritten()
{
    const quint32 anna = m_ids.value(QStringLiteral("anna"));
    m_writer->setHeld(true);
    // Its connection closes while the synchronisation waits for the writer.
    const auto gone = std::make_shared<std::atomic<bool>>(false);
    const QByteArray request = VelaTestClient::request(QStringLiteral("sync"),
                                                       QStringLiteral("anna"),
                                                       UxSecurity::md5(password(QStringLiteral("anna"))),
                                                       entryData(QStringLiteral("abandoned"), 1),
                                                       std::nullopt,
                                                       QStringLiteral("0"));
    QByteArray now;
    bool answered = false;
    // False means queued: the request waits for the held writer and hasn't been written yet.
    QVERIFY(!m_handler->handle(
        request.chopped(1),
        QString(),
        &now,
        &m_context,
        [&answered](const QByteArray &) {
            answered = true;
        },
        gone));
    const int kept = submit(QStringLiteral("anna"), entryData(QStringLiteral("kept"), 2));
    // Set before the writer is let go, so the request is dropped unwritten. In
    // repliesWaitForTheirConnection() only the context object goes away, and there the change is
    // stored.
    gone->store(true);
    m_writer->setHeld(false);
    QTRY_VERIFY_WITH_TIMEOUT(m_sent[size_t(kept)].answered, 20000);
    QCOMPARE(m_sent[size_t(kept)].reply.error, 0);
    // An absolute count is enough, since init() made this writer for this test.
    QCOMPARE(m_writer->droppedCount(), quint64(1));
    QVERIFY(!answered);
    QCOMPARE(storedEntries(anna), 1);
    // A synchronisation from the beginning brings the whole calendar, so this also shows that the
    // dropped entry left no trace for the client.
    const VelaTestReply all = syncNow(QStringLiteral("anna"));
    QCOMPARE(int(all.entries.size()), 1);
    QCOMPARE(all.entries.front()->title, QStringLiteral("kept"));
}

void TestServerBatch::requestAloneRunsInItsOwnThread()
{
    const quint64 batches = m_writer->batchCount();
    auto alone = std::make_shared<ProbeJob>();
    // A true return means that the job has been run to its end in the calling thread, with the
    // handler passed in. That is why the checks that follow need no waiting.
    QVERIFY(m_writer->runIfIdle(alone, m_store.get(), m_handler.get()));
    QCOMPARE(alone->thread.load(), QThread::currentThread());
    QCOMPARE(alone->ranOn.load(), m_handler.get());
    QCOMPARE(alone->finishedWith.load(), int(VelaWire::NoError));
    // A request run this way counts as a batch of one.
    QCOMPARE(m_writer->batchCount(), batches + 1);

    m_writer->setHeld(true);
    auto held = std::make_shared<ProbeJob>();
    // After a refusal the job is still the caller's, who has to queue it with submit(), as is done
    // with later below.
    QVERIFY(!m_writer->runIfIdle(held, m_store.get(), m_handler.get()));
    m_writer->setHeld(false);
    QVERIFY(!held->thread.load());

    // While the writer's thread writes, a request waits for it in the queue.
    auto slow = std::make_shared<ProbeJob>(true);
    m_writer->submit(slow);
    // Only once the job is inside run() is the writer known to be busy; asked earlier, runIfIdle()
    // might still find it idle.
    QVERIFY2(slow->entered.tryAcquire(1, 20000), "the writer did not start the first job");
    auto later = std::make_shared<ProbeJob>();
    QVERIFY(!m_writer->runIfIdle(later, m_store.get(), m_handler.get()));
    m_writer->submit(later);
    // Has to come before the wait for later, which can't start while slow blocks the writer's
    // thread.
    slow->letGo.release();
    QVERIFY2(later->finished.tryAcquire(1, 20000), "the queued job did not finish");
    QCOMPARE(slow->finishedWith.load(), int(VelaWire::NoError));
    QCOMPARE(later->finishedWith.load(), int(VelaWire::NoError));
    QVERIFY(later->thread.load() != QThread::currentThread());
    // Both ran on the writer's own thread, and with its own handler instead of the test's.
    QCOMPARE(later->thread.load(), slow->thread.load());
    QVERIFY(later->ranOn.load() != m_handler.get());

    // After a batch of several the writer's thread takes the next one too, and
    // after a request alone a request runs in its own thread again.
    m_writer->setHeld(true);
    auto first = std::make_shared<ProbeJob>();
    auto second = std::make_shared<ProbeJob>();
    m_writer->submit(first);
    m_writer->submit(second);
    m_writer->setHeld(false);
    QVERIFY2(first->finished.tryAcquire(1, 20000) && second->finished.tryAcquire(1, 20000), "the batch of two did not finish");
    auto busy = std::make_shared<ProbeJob>();
    // Refused although the batch of two is finished: after several requests at once more are to be
    // expected, so the next goes through the queue.
    QVERIFY(!m_writer->runIfIdle(busy, m_store.get(), m_handler.get()));
    m_writer->submit(busy);
    QVERIFY2(busy->finished.tryAcquire(1, 20000), "the request after the batch did not finish");
    auto quiet = std::make_shared<ProbeJob>();
    // The batch before this one held only busy, which is enough for requests to run in their own
    // thread again.
    QVERIFY(m_writer->runIfIdle(quiet, m_store.get(), m_handler.get()));
    QCOMPARE(quiet->thread.load(), QThread::currentThread());
}

void TestServerBatch::batchWaitsForTheClientsItAnswered_data()
{
    // Microseconds; -1: the clients' way back is not known yet.
    QTest::addColumn<int>("queued");
    QTest::addColumn<int>("expected");
    QTest::addColumn<qint64>("turnaround");
    QTest::addColumn<qint64>("lastCommit");
    QTest::addColumn<qint64>("wait");
    // Only 5 of 10 are queued, and 400 is less than half of 4000, so waiting pays: the wait is
    // that half, 2000.
    QTest::newRow("back well within a slow commit") << 5 << 10 << qint64(400) << qint64(4000) << qint64(2000);
    QTest::newRow("one of two back") << 1 << 2 << qint64(10) << qint64(1000) << qint64(500);
    QTest::newRow("all there") << 10 << 10 << qint64(400) << qint64(4000) << qint64(0);
    QTest::newRow("more than expected") << 12 << 10 << qint64(400) << qint64(4000) << qint64(0);
    // Half of 600 is 300, and the clients need 400, so they wouldn't be back in time and the batch
    // starts at once.
    QTest::newRow("back slower than half a commit") << 5 << 10 << qint64(400) << qint64(600) << qint64(0);
    // The limit itself: 300 isn't less than half of 600, so there is no wait.
    QTest::newRow("back in exactly half a commit") << 5 << 10 << qint64(300) << qint64(600) << qint64(0);
    QTest::newRow("way back not known") << 5 << 10 << qint64(-1) << qint64(4000) << qint64(0);
    // With nothing expected, the one queued request is already more than enough.
    QTest::newRow("nothing written yet") << 1 << 0 << qint64(-1) << qint64(0) << qint64(0);
}

void TestServerBatch::batchWaitsForTheClientsItAnswered()
{
    QFETCH(int, queued);
    QFETCH(int, expected);
    QFETCH(qint64, turnaround);
    QFETCH(qint64, lastCommit);
    QFETCH(qint64, wait);
    using std::chrono::microseconds;
    // The -1 of the table becomes the longest possible duration, which is how gatherWait() is told
    // that the way back isn't known.
    const VelaSyncWriter::Duration back = turnaround < 0 ? VelaSyncWriter::Duration::max() : VelaSyncWriter::Duration(microseconds(turnaround));
    const VelaSyncWriter::Duration gather = VelaSyncWriter::gatherWait(size_t(queued), size_t(expected), back, microseconds(lastCommit));
    // The result is brought to whole microseconds, the unit of the table, before it is compared.
    QCOMPARE(qint64(std::chrono::duration_cast<microseconds>(gather).count()), wait);
}

ORVIA_TEST_GUILESS_MAIN(TestServerBatch)

#include "testserverbatch.moc"

// SPDX-License-Identifier: GPL-2.0-or-later
// Calendar windows synchronising with a real orvia-server on the loopback
// interface: two users in one process, each with windows of its own.
#include <KActionCollection>
#include <KConfigGroup>
#include <KLocalizedString>
#include <KSharedConfig>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "app/velaapp.h"
#include "app/velaonlinewidget.h"
#include "app/velasettings.h"
#include "dialogs/velapersonlist.h"
#include "document/veladoc.h"
#include "model/velawire.h"
#include "net/uxsecurity.h"
#include "net/velaconnection.h"
#include "net/velapassword.h"
#include "net/velaremotecalendardialog.h"
#include "net/velarequest.h"
#include "testsupport/modalanswerer.h"
#include "testsupport/testmain.h"
#include "testsupport/testwindow.h"
#include "testsupport/velaserverprocess.h"
#include "views/velaviewhost.h"

namespace
{
// Upper limit in milliseconds, so 20 seconds, for the waits below. It is a limit and not a delay:
// a wait ends as soon as its condition holds, so a generous value costs time only when a test
// fails.
const int Patience = 20000;

// Builds a local time in March 2031. The day has to lie between 1 and 31, otherwise the QDate, and
// with it the result, is invalid.
QDateTime at(int day, int hour)
{
    return QDateTime(QDate(2031, 3, day), QTime(hour, 0));
}

// Judges by the network timeout timer: while it runs, a request is still open. A null window
// counts as not idle, so waits on a window that may close itself have to test the pointer first.
bool isIdle(const VelaApp *w)
{
    return w && !w->getNetState()->timeout.isActive();
}

// Gives an empty string when the label is missing, so a comparison fails with a readable message
// instead of crashing the test.
QString statusText(VelaApp *w)
{
    auto *label = w->statusBar()->findChild<QLabel *>(QStringLiteral("statusMessage"));
    return label ? label->text() : QString();
}

// Returns the first match in list order and ignores the type, so an entry already declined or
// deleted, with type -1, is still found until a synchronisation removes it. Where titles may
// repeat, count the entries instead.
VelaEntry *byTitle(const VelaDoc *doc, const QString &title)
{
    const VelaEntryList all = doc->getEntries();
    for (VelaEntry *e : all) {
        if (e->title == title)
            return e;
    }
    return nullptr;
}

/// Presses the button of dialog labelled text (without accelerator marks); false when it has none.
bool clickButton(QDialog *dialog, const QString &text)
{
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        // The marks are removed from the copy that text() returns; the button keeps its own label.
        // The rest has to match exactly, including case.
        if (button->text().remove(QLatin1Char('&')) == text) {
            button->click();
            return true;
        }
    }
    return false;
}

/// Presses, in the entry information windows that come, the buttons named (object names) in turn; "" closes one unanswered.
/// A name waits for a window that has the button (notices have none).
struct InfoButtons {
    // Works as a queue: the front name is the next to press. Names left at the end show which
    // buttons were not offered.
    QStringList names;

    bool press(QDialog *dialog)
    {
        // The test for an empty list comes first because first() may not be called on one. False
        // reports the dialog as not handled here.
        if (names.isEmpty() || !dialog->inherits("VelaEntryInfo"))
            return false;
        if (names.first().isEmpty()) {
            names.removeFirst();
            dialog->reject();
            return true;
        }
        auto *button = dialog->findChild<QPushButton *>(names.first());
        // The name stays at the front when its button is missing or disabled, and is tried again
        // on the next entry window.
        if (!button || !button->isEnabled())
            return false;
        // Taken off before the click, so that whatever the click sets off already finds the next
        // name at the front.
        names.removeFirst();
        button->click();
        return true;
    }
};

// Counts entries with a type above 0. An entry the user declined stays in the document with type
// -1 until the next synchronisation, so count() and this number can differ.
int liveCount(const VelaDoc *doc)
{
    int n = 0;
    const VelaEntryList all = doc->getEntries();
    for (const VelaEntry *e : all)
        n += e->type > 0 ? 1 : 0;
    return n;
}
}

// Qt Test runs the slots in the order they are declared here, not the order they are defined in.
// Many depend on what earlier ones left on the shared server: firstSynchronisation stores
// "Kick-off" and "Review", changesBothWays renames the latter, organiserChangesCancelsAndRemoves
// works on the entries of invitations, and remoteCalendar needs both "Kick-off" and "Review,
// moved". passwordChange stands last because bob's original password no longer works after it.
// Insert or move a slot with this chain in mind.
class TestVelaNet : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void firstSynchronisation();
    void firstSynchronisationOfAFilledCalendar_data();
    void firstSynchronisationOfAFilledCalendar();
    void entryTheServerCannotHoldIsRefused_data();
    void entryTheServerCannotHoldIsRefused();
    void largeOfflineCalendarGoesInSeveralRequests();
    void requestOverTheServerLimitNamesTheCause();
    void changesBothWays();
    void invitations();
    void organiserChangesCancelsAndRemoves();
    void remoteCalendar_data();
    void remoteCalendar();
    void entryFetchedForView();
    void remoteCalendarRefused();
    void remoteCalendarDialogKeepsServerOrder();
    void accountListAskedOnce();
    void rightsReadAndWritten();
    void errorReplies_data();
    void errorReplies();
    void serverDown_data();
    void serverDown();
    void serverClosesConnection();
    void noReplyTimesOut_data();
    void noReplyTimesOut();
    void closeDuringSynchronisation();
    void closeAfterSynchronisationAsksNothing();
    void passwordChange();

private:
    // Port 0 stands for the shared server. The window belongs to the caller, who puts it into
    // m_temporary unless the test sees to its end in another way.
    VelaApp *window(const QString &user, const QString &password, quint16 port = 0);
    // True means that the window became idle in time, not that the server accepted anything. A
    // refused or broken request also gives true, so look at getNetStatus() or lastError for the
    // outcome.
    bool sync(VelaApp *w);
    bool waitIdle(VelaApp *w);
    // The entry returned belongs to the document. Until it is first synchronised its fields may be
    // changed directly, since a new entry is dirty already; later changes need uDirty(1).
    VelaEntry *addEntry(VelaApp *w, const QString &title, int day, const QList<quint32> &attendees = {});

    // The servers that single tests start with a smaller request limit open this same database, so
    // they know the same users and calendars as m_server.
    QString database() const
    {
        return QStringLiteral("sqlite:") + m_serverDir.filePath(QStringLiteral("server.db"));
    }
    // Runs the server program once as an administration command on the shared database, with the
    // database option placed before the command. It acts on the running m_server as well, as the
    // maintenance switch in errorReplies shows.
    bool admin(const QStringList &args)
    {
        return VelaServerProcess::run(QStringList{QStringLiteral("--db"), database()} + args) == 0;
    }

    // Declared before m_server and therefore destroyed after it, so the directory with the
    // database outlasts the server object.
    QTemporaryDir m_serverDir;
    VelaServerProcess m_server;
    // User ids handed out when the accounts are added; 0 means that adding failed.
    quint32 m_anna = 0;
    quint32 m_bob = 0;
    // These two windows live through the whole run and carry their calendars from test to test.
    QPointer<VelaApp> m_annaWindow;
    QPointer<VelaApp> m_bobWindow;
    // Windows of a single test. Several tests let the window close and delete itself, which turns
    // the pointer here to null, and cleanup() passes over it.
    QList<QPointer<VelaApp>> m_temporary;
    // Keeps the original password even after passwordChange has replaced it on the server; that
    // test needs it both as the right old password and as one that must be refused afterwards.
    QString m_bobPassword = QStringLiteral("bob-secret");
};

void TestVelaNet::initTestCase()
{
    // Has to come before the first path lookup and before the configuration is opened, otherwise
    // the test would work on the settings of the person running it.
    QStandardPaths::setTestModeEnabled(true);
    KLocalizedString::setApplicationDomain("orvia");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // An earlier run may have left its configuration behind. The file is deleted first and the
    // configuration read again after that, so that no old values stay in memory.
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + QCoreApplication::applicationName()
                  + QStringLiteral("rc"));
    KSharedConfig::openConfig()->reparseConfiguration();

    m_anna = VelaServerProcess::addUser(database(), QStringLiteral("anna"), QStringLiteral("anna-secret"));
    m_bob = VelaServerProcess::addUser(database(), QStringLiteral("bob"), m_bobPassword);
    // Without both ids the later comparisons of owners and attendees would mean nothing, so the
    // run stops here.
    QVERIFY(m_anna != 0 && m_bob != 0);
    QVERIFY(m_server.start(database()));

    // Opened after the server has started, because window() takes the port from it.
    m_annaWindow = window(QStringLiteral("anna"), QStringLiteral("anna-secret"));
    m_bobWindow = window(QStringLiteral("bob"), m_bobPassword);
}

void TestVelaNet::cleanupTestCase()
{
    for (const QPointer<VelaApp> &w : {m_annaWindow, m_bobWindow}) {
        if (w) {
            // Test calendars are thrown away, so the modified mark is dropped before the window
            // goes. The server is stopped once both windows are gone.
            w->getDocument()->setModified(false);
            delete w.data();
        }
    }
    m_server.stop();
}

// Runs after each test function and each data row, also after one that failed half-way. A test may
// therefore return early without closing its windows, provided they are in m_temporary.
void TestVelaNet::cleanup()
{
    for (const QPointer<VelaApp> &w : qAsConst(m_temporary)) {
        if (w) {
            w->getDocument()->setModified(false);
            delete w.data();
        }
    }
    m_temporary.clear();
    // Undoes the short timeout of noReplyTimesOut here rather than in that test, so that it is
    // also taken back when the test fails.
    KConfigGroup(KSharedConfig::openConfig(), "Preferences").deleteEntry("ServerTimeout");
}

VelaApp *TestVelaNet::window(const QString &user, const QString &password, quint16 port)
{
    auto *w = new VelaApp;
    signInForTest(w, port ? port : m_server.port(), user, password);
    // Requests should come from the test's own calls; an automatic one in between would upset the
    // checks on status, dialogs and pending changes. Tests of the automatic path switch it on
    // again themselves.
    stopAutomaticSyncAndSave(w);
    return w;
}

bool TestVelaNet::waitIdle(VelaApp *w)
{
    // Runs the event loop while waiting, so replies are read and dialogs answered meanwhile. The
    // window has to outlive the wait; tests in which it may close itself wait on a QPointer
    // instead.
    return QTest::qWaitFor(
        [&]() {
            return isIdle(w);
        },
        Patience);
}

// Starts the request and then waits for its end. Tests that look at the window in mid-request call
// slotSynchronize() themselves.
bool TestVelaNet::sync(VelaApp *w)
{
    w->slotSynchronize();
    return waitIdle(w);
}

// Makes a one-hour event from 10:00 to 11:00 on the given day of March 2031.
VelaEntry *TestVelaNet::addEntry(VelaApp *w, const QString &title, int day, const QList<quint32> &attendees)
{
    VelaDoc *doc = w->getDocument();
    VelaEntry *e = doc->newEntry(VelaWire::Event, at(day, 10), at(day, 11));
    e->title = title;
    for (quint32 id : attendees) {
        // Knows two attendees: an id other than anna's gets the name bob.
        auto *a = new VelaAccount(id == m_anna ? QStringLiteral("anna") : QStringLiteral("bob"), QString(), id);
        a->type = 1;
        // Anna is the organiser and has accepted (4), while bob has not answered yet (0). In the
        // same scale 3 is tentative and 2 declined.
        a->status = id == m_anna ? 4 : 0;
        e->accounts << a;
    }
    // The attendees are attached before the entry enters the document, so it is complete when the
    // document takes it over.
    doc->addEntry(e);
    doc->slotUpdateAllViews(nullptr);
    return e;
}

void TestVelaNet::firstSynchronisation()
{
    ModalRecorder modals;
    VelaApp *w = m_annaWindow;
    addEntry(w, QStringLiteral("Kick-off"), 3);
    addEntry(w, QStringLiteral("Review"), 4);
    auto *indicator = w->statusBar()->findChild<VelaOnlineWidget *>(QStringLiteral("onlineWidget"));
    // The two entries just added are the two changes; nothing has been sent yet.
    QVERIFY(indicator->toolTipText().contains(QStringLiteral("2 changes wait for the server.")));

    // Not done through sync(), because the state during the request can be checked only before the
    // event loop runs again and the reply comes in.
    w->slotSynchronize();
    // The calendar is locked for the duration.
    QCOMPARE(statusText(w), QStringLiteral("Synchronizing with server"));
    QVERIFY(w->getEditLock());
    QVERIFY(!w->actionCollection()->action(QStringLiteral("synchronize"))->isEnabled());
    QVERIFY(waitIdle(w));

    // On failure the texts of the dialogs that appeared are printed, joined with a bar, which
    // usually names the cause.
    QVERIFY2(modals.seen().isEmpty(), qPrintable(modals.allTexts().join(QLatin1Char('|'))));
    QCOMPARE(statusText(w), QStringLiteral("Ready."));
    QVERIFY(!w->getEditLock());
    // 2 is the state after a successful exchange; after a failed one the tests below find 0.
    QCOMPARE(w->getNetStatus(), 2);
    VelaDoc *doc = w->getDocument();
    QCOMPARE(doc->getUserId(), m_anna);
    QCOMPARE(doc->getOrigRight(), 4);
    QCOMPARE(doc->count(), 2);
    for (const VelaEntry *e : doc->getEntries()) {
        // The server gives each stored entry a nonzero global id, and the dirty mark goes once the
        // entry has arrived.
        QVERIFY(e->globalid != 0);
        QCOMPARE(e->dirty, 0);
    }
    // The list of accounts came in along with the synchronisation, without the test asking for it.
    QVERIFY(!w->getAccounts()->isEmpty());
    QVERIFY(indicator->toolTipText().contains(QStringLiteral("All changes are on the server.")));
    QVERIFY(indicator->toolTipText().contains(QStringLiteral("Last synchronisation:")));
}

void TestVelaNet::firstSynchronisationOfAFilledCalendar_data()
{
    QTest::addColumn<int>("onServer");
    QTest::addColumn<int>("local");
    QTest::addColumn<int>("later");
    // Entries another client of the same user stored first, entries made
    // offline before the first synchronisation, and entries made after it.
    QTest::newRow("empty server") << 0 << 1200 << 0;
    QTest::newRow("empty server, then more") << 0 << 600 << 600;
    QTest::newRow("server with entries of another client") << 300 << 900 << 300;
}

// Offline work meeting the server for the first time: every entry arrives
// once, whatever the other client stored, identical entries included.
void TestVelaNet::firstSynchronisationOfAFilledCalendar()
{
    QFETCH(int, onServer);
    QFETCH(int, local);
    QFETCH(int, later);
    ModalRecorder modals;
    // A user of its own for each row: a calendar nobody synchronised yet.
    static int row = 0;
    // The counter is static and so survives from row to row, giving offline1, offline2 and
    // offline3. A name used twice would bring the entries of the previous row along.
    const QString user = QStringLiteral("offline%1").arg(++row);
    QVERIFY(VelaServerProcess::addUser(database(), user, QStringLiteral("pw")) != 0);
    // Titles repeat every 100 entries, times every 50: some entries of both
    // clients are alike in everything the server stores.
    auto fill = [](VelaApp *w, int first, int count) {
        VelaDoc *doc = w->getDocument();
        for (int i = first; i < first + count; ++i) {
            // Days run from 1 to 28 and hours from 8 to 17. For i = 130: 130 % 50 is 30, 30 % 28
            // is 2, so day 3, and 130 % 10 is 0, so 8:00. For i = 30 the result is the same, and
            // the title is "Entry 30" both times.
            const QDateTime start = at(1 + i % 50 % 28, 8 + i % 10);
            VelaEntry *e = doc->newEntry(i % 7 ? VelaWire::Event : VelaWire::Todo, start, start.addSecs(3600));
            e->title = QStringLiteral("Entry %1").arg(i % 100);
            doc->addEntry(e);
        }
    };
    if (onServer > 0) {
        VelaApp *other = window(user, QStringLiteral("pw"));
        m_temporary << other;
        fill(other, 0, onServer);
        QVERIFY(sync(other));
        QCOMPARE(other->getDocument()->count(), onServer);
    }
    VelaApp *w = window(user, QStringLiteral("pw"));
    m_temporary << w;
    // Counts from 0 again. In the row with 300 entries of another client, the first 300 made here
    // equal those in kind, time and title, and must still be stored as entries of their own.
    fill(w, 0, local);
    QVERIFY(sync(w));
    // Continues the numbering after the first batch. With later at 0 nothing is added, and the
    // second synchronisation has to leave the calendar as it was.
    fill(w, local, later);
    QVERIFY(sync(w));
    QVERIFY2(modals.seen().isEmpty(), qPrintable(modals.allTexts().join(QLatin1Char('|'))));
    QCOMPARE(w->getNetStatus(), 2);
    QCOMPARE(w->getPendingChanges(), 0);

    // A third client sees exactly what the window holds.
    VelaApp *check = window(user, QStringLiteral("pw"));
    m_temporary << check;
    QVERIFY(sync(check));
    auto contents = [](const VelaDoc *doc) {
        QStringList list;
        QSet<quint32> ids;
        for (const VelaEntry *e : doc->getEntries()) {
            list << QStringLiteral("%1 %2 %3").arg(e->globalid).arg(e->title, e->start.toString(Qt::ISODate));
            // A set drops repeated ids, so its size falls below the length of the list when two
            // entries share one.
            ids.insert(e->globalid);
        }
        // Two windows may hold the same entries in a different order; sorting makes the lists
        // comparable.
        list.sort();
        return std::make_pair(list, ids.size());
    };
    const auto held = contents(w->getDocument());
    const auto stored = contents(check->getDocument());
    // In the last row this is 300 + 900 + 300 = 1500. Fewer would mean merged or lost entries,
    // more would mean entries sent twice.
    QCOMPARE(held.first.size(), onServer + local + later);
    QCOMPARE(held.second, onServer + local + later);
    QCOMPARE(stored.first, held.first);
}

void TestVelaNet::entryTheServerCannotHoldIsRefused_data()
{
    QTest::addColumn<bool>("first");
    QTest::addColumn<bool>("quiet");
    QTest::newRow("first synchronisation") << true << false;
    QTest::newRow("first synchronisation, automatic") << true << true;
    QTest::newRow("later synchronisation") << false << false;
}

// An entry dated where the server stores nothing is taken away by the
// server's answer, and the user is told; the others arrive.
void TestVelaNet::entryTheServerCannotHoldIsRefused()
{
    QFETCH(bool, first);
    QFETCH(bool, quiet);
    ModalRecorder modals;
    static int row = 0;
    const QString user = QStringLiteral("faraway%1").arg(++row);
    QVERIFY(VelaServerProcess::addUser(database(), user, QStringLiteral("pw")) != 0);
    VelaApp *w = window(user, QStringLiteral("pw"));
    m_temporary << w;
    addEntry(w, QStringLiteral("Near"), 5);
    // In the "later" row the calendar is already known to the server, so the entry it cannot hold
    // travels in an ordinary exchange instead of the first one.
    if (!first)
        QVERIFY(sync(w));
    VelaEntry *far = addEntry(w, QStringLiteral("Far"), 6);
    // Moved to the year 10000 after it was added with a normal date. It has not been sent yet and
    // is still dirty, so no further mark is needed.
    far->start = QDateTime(QDate(10000, 1, 3), QTime(10, 0));
    far->end = far->start.addSecs(3600);
    addEntry(w, QStringLiteral("Near too"), 7);
    // slotSynchronize() offers no choice of a quiet run, so the task is started directly. The lock
    // is set by hand here, and the check further down shows that the end of the task releases it.
    w->setEditLock(true);
    w->netTask(VelaWire::Sync, QString(), quiet);
    QVERIFY2(waitIdle(w), "the synchronisation did not end");

    const QString told = QStringLiteral("The server refused an entry; it was removed from the calendar.");
    // A quiet run suppresses the dialog but not the record: lastError holds the same text either
    // way.
    QCOMPARE(modals.sawText(told), !quiet);
    QCOMPARE(modals.seen().size(), quiet ? 0 : 1);
    QCOMPARE(w->getNetState()->lastError, told);
    VelaDoc *doc = w->getDocument();
    QVERIFY(!byTitle(doc, QStringLiteral("Far")));
    // "Near" and "Near too" remain. The refusal of one entry must not drag down others sent with
    // it.
    QCOMPARE(doc->count(), 2);
    QCOMPARE(w->getPendingChanges(), 0);
    QCOMPARE(w->getNetStatus(), 2);
    QVERIFY(!w->getEditLock());

    // The next synchronisation has nothing to tell.
    QVERIFY(sync(w));
    // A synchronisation without trouble empties lastError, so an old message does not stay on.
    QVERIFY(w->getNetState()->lastError.isEmpty());
    // A fresh window starts empty, so what it shows after synchronising is what the server really
    // holds.
    VelaApp *check = window(user, QStringLiteral("pw"));
    m_temporary << check;
    QVERIFY(sync(check));
    QCOMPARE(check->getDocument()->count(), 2);
    QVERIFY(byTitle(check->getDocument(), QStringLiteral("Near too")));
}

// A calendar larger than the server takes in one request reaches it in
// several, the first synchronisation's sweep losing nothing between them.
void TestVelaNet::largeOfflineCalendarGoesInSeveralRequests()
{
    // A second server process beside m_server, on the same database but with a lower limit, so the
    // shared one keeps its settings.
    VelaServerProcess small;
    QVERIFY(small.start(database(), {QStringLiteral("--max-request-size"), QStringLiteral("2M")}));
    const QString user = QStringLiteral("bigoffline");
    QVERIFY(VelaServerProcess::addUser(database(), user, QStringLiteral("pw")) != 0);
    ModalRecorder modals;
    VelaApp *w = window(user, QStringLiteral("pw"), small.port());
    m_temporary << w;
    VelaDoc *doc = w->getDocument();
    const int count = 2000;
    // About 2.6 MB of entries.
    const QString text(1000, QLatin1Char('x'));
    // The descriptions alone come to 2000 times 1000, or 2,000,000 characters; titles, times and
    // the other fields are added on top and take the whole beyond one request.
    for (int i = 0; i < count; ++i) {
        const QDateTime start = at(1 + i % 28, 8 + i % 10);
        VelaEntry *e = doc->newEntry(VelaWire::Event, start, start.addSecs(1800));
        e->title = QStringLiteral("Entry %1").arg(i % 100);
        e->description = text;
        doc->addEntry(e);
    }
    QVERIFY2(sync(w), "the synchronisation did not end");
    QVERIFY2(modals.seen().isEmpty(), qPrintable(modals.allTexts().join(QLatin1Char('|'))));
    QVERIFY2(w->getNetState()->lastError.isEmpty(), qPrintable(w->getNetState()->lastError));
    // If the sweep of the first synchronisation ran after a part of the entries, those not sent
    // yet would be missing here.
    QCOMPARE(doc->count(), count);
    QCOMPARE(w->getPendingChanges(), 0);
    QSet<quint32> ids;
    for (const VelaEntry *e : doc->getEntries())
        ids.insert(e->globalid);
    // As many different ids as entries, and none of them 0: each entry was stored, and stored
    // once.
    QCOMPARE(ids.size(), count);
    QVERIFY(!ids.contains(0));

    VelaApp *check = window(user, QStringLiteral("pw"), small.port());
    m_temporary << check;
    QVERIFY(sync(check));
    QCOMPARE(check->getDocument()->count(), count);

    // A window closed meanwhile ends with the request on its way; the rest waits for next time.
    QPointer<VelaApp> leaving = window(user, QStringLiteral("pw"), small.port());
    // These entries are new to the server, which already holds 2000 others of this user, so
    // whatever arrives can be counted as a surplus.
    for (int i = 0; i < count; ++i) {
        VelaEntry *e = leaving->getDocument()->newEntry(VelaWire::Event, at(1 + i % 28, 8), at(1 + i % 28, 9));
        e->title = QStringLiteral("Closing %1").arg(i);
        e->description = text;
        leaving->getDocument()->addEntry(e);
    }
    leaving->slotSynchronize();
    // The close is turned down while a request is on its way. The window remembers it and goes by
    // itself afterwards, which is why a QPointer watches it.
    QVERIFY(!leaving->close());
    QTRY_VERIFY2_WITH_TIMEOUT(!leaving, "the window did not close", Patience);
    QVERIFY(sync(check));
    const int arrived = check->getDocument()->count() - count;
    // More than none, because the request under way was completed; fewer than 2000, because the
    // following ones were not started. A result of 0 or 2000 would mean that closing lost the
    // request or waited for all of them.
    QVERIFY2(arrived > 0 && arrived < count, qPrintable(QString::number(arrived)));
    QCOMPARE(small.stop(), 0);
    // Going by the server's log, the window divided its requests in advance instead of running
    // into the limit. The log is read after the server has stopped, when it is complete.
    QVERIFY(!small.log().contains("larger than"));
}

// One entry beyond the server's limit: refused with that cause, and kept.
void TestVelaNet::requestOverTheServerLimitNamesTheCause()
{
    VelaServerProcess small;
    QVERIFY(small.start(database(), {QStringLiteral("--max-request-size"), QStringLiteral("64K")}));
    ModalRecorder modals;
    // A window of its own with anna's account. The oversized entry stays in it and does not reach
    // her calendar on the server, whose contents later tests count.
    VelaApp *w = window(QStringLiteral("anna"), QStringLiteral("anna-secret"), small.port());
    m_temporary << w;
    VelaEntry *e = addEntry(w, QStringLiteral("Long minutes"), 8);
    // 100,000 characters in a single entry exceed 64 KiB, which is 65,536 bytes. Dividing the
    // calendar among requests cannot help here.
    e->description = QString(100000, QLatin1Char('m'));
    QVERIFY2(sync(w), "the synchronisation did not end");
    QVERIFY2(modals.sawText(QStringLiteral("The server refused a request larger than 64 KiB.")), qPrintable(modals.allTexts().join(QLatin1Char('|'))));
    QCOMPARE(w->getNetStatus(), 0);
    QVERIFY(!w->getEditLock());
    const VelaEntry *kept = byTitle(w->getDocument(), QStringLiteral("Long minutes"));
    QVERIFY(kept);
    // Still dirty, so the next synchronisation would offer it again, and still at its full length.
    QCOMPARE(kept->dirty, 1);
    QCOMPARE(kept->description.size(), 100000);
}

void TestVelaNet::changesBothWays()
{
    ModalRecorder modals;
    VelaApp *a = m_annaWindow;
    VelaApp *a2 = window(QStringLiteral("anna"), QStringLiteral("anna-secret"));
    m_temporary << a2;
    QVERIFY(sync(a2));
    // "Kick-off" and "Review", which firstSynchronisation left on the server.
    QCOMPARE(a2->getDocument()->count(), 2);

    VelaEntry *review = byTitle(a2->getDocument(), QStringLiteral("Review"));
    QVERIFY(review);
    review->title = QStringLiteral("Review, moved");
    review->setStart(at(4, 14));
    review->setEnd(at(4, 15));
    // A change to an entry that is already synchronised has to be marked, or it would not be sent.
    review->uDirty(1);
    addEntry(a2, QStringLiteral("Lunch"), 5);
    QVERIFY(sync(a2));

    QVERIFY(sync(a));
    QCOMPARE(a->getDocument()->count(), 3);
    VelaEntry *moved = byTitle(a->getDocument(), QStringLiteral("Review, moved"));
    QVERIFY(moved);
    QCOMPARE(moved->start, at(4, 14));
    QVERIFY(byTitle(a->getDocument(), QStringLiteral("Lunch")));

    // And back: a deletion in the first window reaches the second.
    a->getDocument()->deleteEntry(byTitle(a->getDocument(), QStringLiteral("Lunch")), false);
    QVERIFY(sync(a));
    // The deletion needs two steps to travel: the first window hands it to the server, and the
    // second learns of it in its own synchronisation.
    QCOMPARE(a->getDocument()->count(), 2);
    QVERIFY(sync(a2));
    QCOMPARE(a2->getDocument()->count(), 2);
    QVERIFY(!byTitle(a2->getDocument(), QStringLiteral("Lunch")));
    QVERIFY(modals.seen().isEmpty());
}

void TestVelaNet::invitations()
{
    ModalRecorder modals;
    VelaApp *a = m_annaWindow;
    VelaApp *b = m_bobWindow;
    const QStringList titles = {QStringLiteral("Accepted"), QStringLiteral("Tentative"), QStringLiteral("Declined"), QStringLiteral("Unanswered")};
    // Days 10 to 13, one for each title, with anna as organiser and bob as an invitee who has not
    // answered.
    for (int i = 0; i < titles.size(); ++i)
        addEntry(a, titles.at(i), 10 + i, {m_anna, m_bob});
    QVERIFY(sync(a));

    // The buttons are pressed in the order in which the windows come, which has to be the order of
    // the titles above. The empty name at the end closes the fourth window without an answer.
    InfoButtons buttons{{QStringLiteral("acceptButton"), QStringLiteral("tentativeButton"), QStringLiteral("declineButton"), QString()}};
    modals.handler = [&buttons](QDialog *dialog) {
        return buttons.press(dialog);
    };
    QVERIFY(sync(b));
    QCOMPARE(modals.countOf("VelaEntryInfo"), 4);
    QCOMPARE(modals.allTexts().count(QStringLiteral("Request for new appointment")), 4);
    QCOMPARE(modals.seen().first().title, QStringLiteral("Event"));
    QVERIFY(modals.seen().first().texts.contains(QStringLiteral("anna")));

    VelaDoc *doc = b->getDocument();
    // The answers are in bob's own copy at once: 4 for accepted, 3 for tentative and 0 for none.
    QCOMPARE(byTitle(doc, QStringLiteral("Accepted"))->getAccountStatus(m_bob), 4);
    // An answer makes the entry dirty, so it waits for the next synchronisation. The unanswered
    // one has nothing to send and stays clean.
    QCOMPARE(byTitle(doc, QStringLiteral("Accepted"))->dirty, 1);
    QCOMPARE(byTitle(doc, QStringLiteral("Tentative"))->getAccountStatus(m_bob), 3);
    // Declining does not remove the entry yet. It keeps its place with type -1 until the server
    // has been told.
    QCOMPARE(byTitle(doc, QStringLiteral("Declined"))->type, -1);
    QCOMPARE(byTitle(doc, QStringLiteral("Unanswered"))->getAccountStatus(m_bob), 0);
    QCOMPARE(byTitle(doc, QStringLiteral("Unanswered"))->dirty, 0);

    // The answers travel with the next synchronisation, without asking again.
    modals.clear();
    QVERIFY(sync(b));
    QVERIFY(modals.seen().isEmpty());
    // Three of the four are left; the declined one is now gone from the document altogether.
    QCOMPARE(liveCount(doc), 3);
    QVERIFY(!byTitle(doc, QStringLiteral("Declined")));
    for (const VelaEntry *e : doc->getEntries())
        QCOMPARE(e->dirty, 0);

    QVERIFY(sync(a));
    QCOMPARE(byTitle(a->getDocument(), QStringLiteral("Accepted"))->getAccountStatus(m_bob), 4);
    QCOMPARE(byTitle(a->getDocument(), QStringLiteral("Tentative"))->getAccountStatus(m_bob), 3);
    // Anna keeps the declined event and sees bob's answer, 2, in it. It has disappeared for bob
    // alone.
    QCOMPARE(byTitle(a->getDocument(), QStringLiteral("Declined"))->getAccountStatus(m_bob), 2);
    QCOMPARE(byTitle(a->getDocument(), QStringLiteral("Unanswered"))->getAccountStatus(m_bob), 0);
    QVERIFY(modals.seen().isEmpty());
}

void TestVelaNet::organiserChangesCancelsAndRemoves()
{
    ModalRecorder modals;
    VelaApp *a = m_annaWindow;
    VelaApp *b = m_bobWindow;
    VelaDoc *ad = a->getDocument();

    VelaEntry *accepted = byTitle(ad, QStringLiteral("Accepted"));
    accepted->setStart(at(10, 15));
    accepted->setEnd(at(10, 16));
    accepted->uDirty(1);
    ad->deleteEntry(byTitle(ad, QStringLiteral("Tentative")), false);
    VelaEntry *unanswered = byTitle(ad, QStringLiteral("Unanswered"));
    // Taken off the attendees: the invitee's own record goes.
    for (int i = unanswered->accounts.size() - 1; i >= 0; --i) {
        if (unanswered->accounts.at(i)->id == m_bob)
            delete unanswered->accounts.takeAt(i);
    }
    unanswered->uDirty(1);
    QVERIFY(sync(a));

    // Accepted before: Accept is not offered again, OK keeps the answer for the new time.
    InfoButtons buttons{{QStringLiteral("acceptButton")}};
    modals.handler = [&buttons](QDialog *dialog) {
        return buttons.press(dialog);
    };
    QVERIFY(sync(b));
    // The name is still in the queue, which shows that no window offered an enabled Accept button.
    QCOMPARE(buttons.names.size(), 1);
    const QStringList texts = modals.allTexts();
    QVERIFY2(texts.contains(QStringLiteral("Appointment has changed")), qPrintable(texts.join(QLatin1Char('|'))));
    QVERIFY(texts.contains(QStringLiteral("Appointment has been cancelled by the organizer.")));
    QVERIFY(texts.contains(QStringLiteral("Appointment organizer has removed you from the attendees.")));
    VelaDoc *bd = b->getDocument();
    QCOMPARE(byTitle(bd, QStringLiteral("Accepted"))->start, at(10, 15));
    QVERIFY(!byTitle(bd, QStringLiteral("Tentative")));
    QVERIFY(!byTitle(bd, QStringLiteral("Unanswered")));

    QCOMPARE(byTitle(bd, QStringLiteral("Accepted"))->getAccountStatus(m_bob), 4);
    // Bob's earlier answer still stands and there is nothing to send back, although the time has
    // changed.
    QCOMPARE(byTitle(bd, QStringLiteral("Accepted"))->dirty, 0);

    // Removing an attendee who had accepted tells the attendee.
    modals.clear();
    VelaEntry *again = byTitle(ad, QStringLiteral("Accepted"));
    // Same removal as above, this time of an attendee whose answer was 4.
    for (int i = again->accounts.size() - 1; i >= 0; --i) {
        if (again->accounts.at(i)->id == m_bob)
            delete again->accounts.takeAt(i);
    }
    again->uDirty(1);
    QVERIFY(sync(a));
    QVERIFY(sync(b));
    QVERIFY(modals.sawText(QStringLiteral("Appointment organizer has removed you from the attendees.")));
    QVERIFY(!byTitle(bd, QStringLiteral("Accepted")));
    // Of the four invitations one was declined, one cancelled, and two ended with bob's removal.
    QCOMPARE(liveCount(bd), 0);
}

// The order of the rows matters: "full" deletes "Review, moved" for good, while "write" still
// needs it, so "full" comes last.
void TestVelaNet::remoteCalendar_data()
{
    QTest::addColumn<int>("level");
    QTest::newRow("read") << 2;
    QTest::newRow("write") << 3;
    QTest::newRow("full") << 4;
}

void TestVelaNet::entryFetchedForView()
{
    ModalRecorder modals;
    addEntry(m_annaWindow, QStringLiteral("Fetched"), 5);
    QVERIFY(sync(m_annaWindow));
    // The global id is known only after the synchronisation; before it, the entry has none that
    // could be fetched.
    const quint32 globalId = byTitle(m_annaWindow->getDocument(), QStringLiteral("Fetched"))->globalid;
    QVERIFY(globalId != 0);

    // What a view of the window asks for, twice before the reply.
    VelaViewHost *host = VelaViewHost::find(m_annaWindow);
    QVERIFY(host);
    QVERIFY(!host->fetchedEntry(globalId));
    QObject receiver;
    // Counts the calls back, so that a double answer shows as well as a missing one.
    int told = 0;
    const auto ask = [&]() {
        host->fetchEntry(globalId, &receiver, [&told]() {
            ++told;
        });
    };
    const auto answered = [&]() {
        return QTest::qWaitFor(
            [&]() {
                // The call back may come before the task has ended, so both are awaited; the next
                // request then starts from a quiet window.
                return told > 0 && isIdle(m_annaWindow);
            },
            Patience);
    };
    ask();
    ask();
    QVERIFY2(answered(), "the entry the view asked for");
    // Two requests for the same entry by the same receiver end in one call back.
    QCOMPARE(told, 1);
    const VelaEntry *copy = host->fetchedEntry(globalId);
    QVERIFY(copy);
    QCOMPARE(copy->title, QStringLiteral("Fetched"));
    VelaEntry *stored = byTitle(m_annaWindow->getDocument(), QStringLiteral("Fetched"));
    // The fetched entry is an object separate from the document's, so changing one leaves the
    // other alone.
    QVERIFY(copy != stored);

    // Changed on the server and fetched again: the new copy is the one found.
    stored->title = QStringLiteral("Fetched again");
    stored->uDirty(1);
    QVERIFY(sync(m_annaWindow));
    // Still 1 from the first round. Without the reset answered() could return before the new reply
    // was in.
    told = 0;
    ask();
    QVERIFY2(answered(), "the entry the view asked for again");
    QCOMPARE(host->fetchedEntry(globalId)->title, QStringLiteral("Fetched again"));
    QVERIFY2(modals.seen().isEmpty(), qPrintable(modals.allTexts().join(QLatin1Char('|'))));
}

void TestVelaNet::remoteCalendar()
{
    QFETCH(int, level);
    ModalRecorder modals;
    VelaApp *a = m_annaWindow;
    VelaApp *b = m_bobWindow;
    QVERIFY(!a->getAccounts()->isEmpty());
    // The first argument is the right of all other users, 1 for no access; the list then makes an
    // exception for bob with the level of this row.
    a->netTask(VelaWire::SetUserRights, VelaRequest::setRightsData(1, *a->getAccounts(), {{m_bob, level}}, m_anna), false);
    QVERIFY(waitIdle(a));
    QVERIFY(modals.seen().isEmpty());

    // The new window is recognised by its place: it is added at the end of the list, and the
    // length has to grow by exactly one.
    const int before = KMainWindow::memberList().size();
    b->openRemote(int(m_anna));
    // The new window reads the preferences from the configuration file, where no server is set.
    QVERIFY(modals.sawText(QStringLiteral("Please set server connection settings in Settings -> Configuring Orvia.")));
    modals.clear();
    QCOMPARE(KMainWindow::memberList().size(), before + 1);
    auto *remote = qobject_cast<VelaApp *>(KMainWindow::memberList().last());
    QVERIFY(remote && remote != b);
    m_temporary << remote;
    // The new window has the preferences of the configuration file; this process keeps them in memory.
    *remote->getSettings() = *b->getSettings();
    // Signed in as bob, it takes the credential of bob's window.
    remote->signIn();
    remote->slotSynchronize();
    QVERIFY(waitIdle(remote));
    QVERIFY2(modals.seen().isEmpty(), qPrintable(modals.allTexts().join(QLatin1Char('|'))));

    VelaDoc *doc = remote->getDocument();
    QCOMPARE(doc->getUserId(), m_anna);
    QCOMPARE(doc->getOrigRight(), level);
    // Compares the live entries, since a document may still hold some marked as deleted.
    QCOMPARE(liveCount(doc), liveCount(a->getDocument()));
    QCOMPARE(remote->getEditLock(), level <= 2);
    // The caption tells whose calendar it is and what bob may do with it; the window manager adds the program.
    const QStringList access{QString(), QString(), QStringLiteral("read only"), QStringLiteral("write access"), QStringLiteral("full access")};
    // The level is the index into the list, whose first two places are fillers. Level 2 gives
    // "anna (read only)". The placeholder Qt uses for the modified mark is taken out of the title
    // first.
    QCOMPARE(remote->windowTitle().remove(QStringLiteral(" [*]")), QStringLiteral("anna (%1)").arg(access.at(level)));
    // What the server sent is not the user's to save: the calendar counts as unchanged.
    QVERIFY(!doc->isModified());
    QCOMPARE(remote->actionCollection()->action(QStringLiteral("new_entry"))->isEnabled(), level >= 3);

    VelaEntry *e = nullptr;
    for (VelaEntry *candidate : doc->getEntries()) {
        // Matched by its beginning, because the row before may have renamed it: after "write" the
        // title is "Kick-off (3)".
        if (candidate->title.startsWith(QLatin1String("Kick-off")))
            e = candidate;
    }
    QVERIFY(e);
    // Makes the entry the current one; the state of the actions checked next depends on it.
    remote->setCutCopy(e, false);
    QCOMPARE(remote->actionCollection()->action(QStringLiteral("edit_entry"))->isEnabled(), level >= 3);
    // Cutting removes the entry and so needs full access, like deleting. Editing is possible from
    // level 3 on.
    QCOMPARE(remote->actionCollection()->action(QLatin1String(KStandardAction::name(KStandardAction::Cut)))->isEnabled(), level == 4);
    QCOMPARE(remote->actionCollection()->action(QStringLiteral("edit_delete"))->isEnabled(), level == 4);
    if (level < 3) {
        // Closing a calendar the user could not change asks nothing.
        QPointer<VelaApp> guard(remote);
        QVERIFY(remote->close());
        // close() is accepted at once but the window is deleted later, through the event loop,
        // hence the repeated check.
        QTRY_VERIFY(!guard);
        QVERIFY2(modals.seen().isEmpty(), qPrintable(modals.allTexts().join(QLatin1Char('|'))));
        return;
    }

    // What the level allows reaches the owner's calendar; what it does not is undone by the server.
    e->title = QStringLiteral("Kick-off (%1)").arg(level);
    e->uDirty(1);
    // Sent in the same synchronisation as the new title, so one exchange carries a change that
    // level 3 allows and one that it does not.
    doc->deleteEntry(byTitle(doc, QStringLiteral("Review, moved")), false);
    QVERIFY(sync(remote));
    QVERIFY(sync(a));
    QVERIFY(byTitle(a->getDocument(), QStringLiteral("Kick-off (%1)").arg(level)));
    if (level == 4) {
        QVERIFY(!byTitle(a->getDocument(), QStringLiteral("Review, moved")));
        QVERIFY(!byTitle(doc, QStringLiteral("Review, moved")));
    } else {
        QVERIFY(byTitle(a->getDocument(), QStringLiteral("Review, moved")));
        // At level 3 the server's answer brings the entry back, and it has its normal type 1 again
        // in bob's window too.
        QCOMPARE(byTitle(doc, QStringLiteral("Review, moved"))->type, 1);
    }
}

// A calendar its owner keeps to herself: the new window says so and closes itself.
void TestVelaNet::remoteCalendarRefused()
{
    ModalRecorder modals;
    // Answers a save question, should one come, so that the test does not hang; the check at the
    // end then finds its text.
    modals.handler = [](QDialog *dialog) {
        return clickButton(dialog, QStringLiteral("No"));
    };
    VelaApp *a = m_annaWindow;
    VelaApp *b = m_bobWindow;
    // With an empty list this call starts a request for it. The rights below are built from the
    // list, so it has to be there first.
    a->getAccounts();
    QVERIFY(waitIdle(a));
    QVERIFY(!a->getAccounts()->isEmpty());
    a->netTask(VelaWire::SetUserRights, VelaRequest::setRightsData(1, *a->getAccounts(), {}, m_anna), false);
    QVERIFY(waitIdle(a));
    QVERIFY(modals.seen().isEmpty());

    // The new window reads the connection from the configuration, as the program's windows do.
    KConfigGroup prefs(KSharedConfig::openConfig(), "Preferences");
    VelaSettings defaults = *b->getSettings();
    // Set in a copy, so bob's own window stays without automatic saving and synchronising. In the
    // new window they must not lead to a save question or to another attempt after the refusal.
    defaults.autoSave = true;
    defaults.autoSync = true;
    defaults.autoSaveSync = true;
    defaults.writePreferences(prefs);
    const int before = KMainWindow::memberList().size();
    b->openRemote(int(m_anna));
    QCOMPARE(KMainWindow::memberList().size(), before + 1);
    QPointer<VelaApp> guard(qobject_cast<VelaApp *>(KMainWindow::memberList().last()));
    QVERIFY(guard && guard != b);
    m_temporary << guard;
    // Whatever marked the empty calendar before the refusal, there is nothing of the user's to save.
    guard->getDocument()->setModified(true);
    // The window has to go without any call to close() from here; the refusal itself ends it.
    QTRY_VERIFY_WITH_TIMEOUT(!guard, Patience);
    // Removes the connection again, so that windows opened by later tests do not start with this
    // server and automatic saving.
    prefs.deleteGroup();
    QVERIFY(modals.sawText(QStringLiteral("Access denied.")));
    QVERIFY2(!modals.sawText(QStringLiteral("The current file has been modified.\nDo you want to save it?")),
             qPrintable(modals.allTexts().join(QLatin1Char('|'))));
    // Only the window of the refused calendar closes; the one it was opened from stays.
    QVERIFY(b->isVisible());
}

void TestVelaNet::remoteCalendarDialogKeepsServerOrder()
{
    // No server: the list is the window's, in the order the server gave it.
    auto *w = new VelaApp;
    m_temporary << w;
    VelaAccountList *accounts = w->getAccounts();
    QVERIFY(accounts->isEmpty());
    // Deliberately unsorted and in mixed case. Sorting would put "Adam" first and "zoe" last and
    // so be noticed.
    const QStringList names{QStringLiteral("zoe"), QStringLiteral("Adam"), QStringLiteral("mia"), QStringLiteral("bert")};
    quint32 id = 10;
    for (const QString &name : names) {
        auto *account = new VelaAccount(name, QString(), id++);
        account->type = 1;
        accounts->append(account);
    }
    VelaRemoteCalendarDialog dialog(w);
    dialog.update();
    QStringList shown;
    for (int i = 0; i < dialog.getList()->topLevelItemCount(); ++i)
        shown << dialog.getList()->topLevelItem(i)->text(0);
    QCOMPARE(shown, names);
}

void TestVelaNet::accountListAskedOnce()
{
    ModalRecorder modals;
    VelaApp *w = window(QStringLiteral("anna"), QStringLiteral("anna-secret"));
    m_temporary << w;
    // Set up before the first call, so that no signal can be missed.
    QSignalSpy ready(w, &VelaApp::accountsReady);
    // Everybody who needs the list before it is in: the views, a dialog, the synchronisation.
    for (int i = 0; i < 3; ++i)
        QVERIFY(w->getAccounts()->isEmpty());
    QVERIFY(sync(w));
    QVERIFY2(modals.seen().isEmpty(), qPrintable(modals.allTexts().join(QLatin1Char('|'))));
    // Three calls and a synchronisation needed the list, yet one request served them all.
    QCOMPARE(ready.count(), 1);
    QVERIFY(w->getAccounts()->get(m_anna));
    QVERIFY(w->getAccounts()->get(m_bob));
}

void TestVelaNet::rightsReadAndWritten()
{
    ModalRecorder modals;
    VelaApp *a = m_annaWindow;
    // Everybody may read (2) and bob may write (3). The task is not awaited: the next one is
    // queued behind it, so the server sees the new rights before it is asked for them.
    a->netTask(VelaWire::SetUserRights, VelaRequest::setRightsData(2, *a->getAccounts(), {{m_bob, 3}}, m_anna), false);
    QSignalSpy ready(a, &VelaApp::rightsReady);
    a->netTask(VelaWire::GetUserRights, QString(), false);
    QVERIFY(ready.wait(Patience));
    const QMap<quint32, int> rights = a->getDocument()->getRights();
    // The key 0 holds the right of everybody without an entry of their own. The owner is not
    // listed.
    QCOMPARE(rights.value(0), 2);
    QCOMPARE(rights.value(m_bob), 3);
    QVERIFY(!rights.contains(m_anna));
    QVERIFY(waitIdle(a));
    QVERIFY(modals.seen().isEmpty());
    // Back to no access for the others.
    a->netTask(VelaWire::SetUserRights, VelaRequest::setRightsData(1, *a->getAccounts(), {}, m_anna), false);
    QVERIFY(waitIdle(a));
}

void TestVelaNet::errorReplies_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<QString>("text");
    const QString texts[] = {QStringLiteral("Invalid username or password."),
                             QStringLiteral("Access denied."),
                             QStringLiteral("Server temporarily unavailable due to maintenance. Try again later."),
                             QStringLiteral("Server error. Contact the server administrator."),
                             QStringLiteral("Client version is incompatible with the server. Please upgrade client to a newer version.")};
    // Codes start at 1 and the array at 0, hence code - 1. Each code gives two rows, one with a
    // dialog and one without, ten in all.
    for (int code = 1; code <= 5; ++code) {
        QTest::addRow("%d", code) << code << false << texts[code - 1];
        QTest::addRow("%d quiet", code) << code << true << texts[code - 1];
    }
}

void TestVelaNet::errorReplies()
{
    QFETCH(int, code);
    QFETCH(bool, quiet);
    QFETCH(QString, text);
    ModalRecorder modals;
    VelaApp *w = window(QStringLiteral("anna"), code == 1 ? QStringLiteral("wrong") : QStringLiteral("anna-secret"));
    m_temporary << w;
    QPointer<VelaApp> guard(w);
    // This switches the shared server, not one of the test's own, so it has to be switched back
    // before any check that could end the test early.
    if (code == 3)
        QVERIFY(admin({QStringLiteral("maintenance"), QStringLiteral("on")}));

    // The request for codes 1 and 3, where the wrong password or the maintenance state is enough
    // to cause the error. The other codes need a request of their own.
    int type = VelaWire::UserList;
    QString data;
    if (code == 2) {
        // Bob's calendar, to which nobody was given access.
        w->getDocument()->setUserId(m_bob);
        type = VelaWire::Sync;
    } else if (code == 4) {
        data = VelaRequest::changePassData(QStringLiteral("not a digest"));
        type = VelaWire::ChangePass;
    } else if (code == 5) {
        type = 3; // a type the protocol does not know
    }
    // Queued behind the first one, and dropped with the queue.
    w->netTask(type, data, quiet);
    w->netTask(VelaWire::UserList, QString(), quiet);
    // Remembered to show at the end that an error, above all a refused change of password, leaves
    // the stored credential alone.
    const QString pass = w->getNetState()->credential().digest();
    QVERIFY(QTest::qWaitFor(
        [&]() {
            // With code 2 the window closes itself, perhaps before it is seen idle, so its
            // disappearance ends the wait as well.
            return !guard || isIdle(guard);
        },
        Patience));
    if (code == 3)
        QVERIFY(admin({QStringLiteral("maintenance"), QStringLiteral("off")}));

    QCOMPARE(modals.sawText(text), !quiet);
    if (quiet)
        QVERIFY2(modals.seen().isEmpty(), qPrintable(modals.allTexts().join(QLatin1Char('|'))));
    if (code == 2) {
        // The calendar may not be used: the window closes, without asking to save what the refusal left.
        QTRY_VERIFY_WITH_TIMEOUT(!guard, Patience);
        QVERIFY2(!modals.sawText(QStringLiteral("The current file has been modified.\nDo you want to save it?")),
                 qPrintable(modals.allTexts().join(QLatin1Char('|'))));
        return;
    }
    QVERIFY(guard);
    QCOMPARE(w->getNetStatus(), 0);
    QCOMPARE(w->getNetState()->credential().digest(), pass);
}

void TestVelaNet::serverDown_data()
{
    QTest::addColumn<bool>("quiet");
    QTest::newRow("synchronize") << false;
    QTest::newRow("automatic") << true;
}

void TestVelaNet::serverDown()
{
    QFETCH(bool, quiet);
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 deadPort = probe.serverPort();
    // Listening on port 0 makes the system choose a free port; closing it again leaves a number on
    // which nobody answers, and connecting fails at once.
    probe.close();

    ModalRecorder modals;
    VelaApp *w = window(QStringLiteral("anna"), QStringLiteral("anna-secret"), deadPort);
    m_temporary << w;
    addEntry(w, QStringLiteral("Offline"), 20);
    if (quiet) {
        // window() has switched the automatic synchronisation off, so it is enabled for this
        // window and its slot called by hand.
        w->getSettings()->autoSync = true;
        w->slotAutoSync();
    } else {
        w->slotSynchronize();
    }
    QVERIFY(waitIdle(w));
    QCOMPARE(modals.sawText(QStringLiteral("Cannot connect to server.")), !quiet);
    if (quiet)
        QVERIFY(modals.seen().isEmpty());
    QCOMPARE(w->getNetStatus(), 0);
    QVERIFY(!w->getEditLock());
    // The change was not confirmed and so stays marked for the next attempt.
    QCOMPARE(byTitle(w->getDocument(), QStringLiteral("Offline"))->dirty, 1);
    auto *indicator = w->statusBar()->findChild<VelaOnlineWidget *>(QStringLiteral("onlineWidget"));
    QVERIFY(indicator->toolTipText().startsWith(QStringLiteral("No connection")));
    // The cause stands in the tool tip in both rows, so a quiet failure can be found without a
    // dialog.
    QVERIFY(indicator->toolTipText().contains(QStringLiteral("Last attempt failed: Cannot connect to server.")));
}

// A server that takes the request and hangs up: the task ends without an
// answer, and the entries stay dirty for the next synchronisation.
void TestVelaNet::serverClosesConnection()
{
    QTcpServer fake;
    QVERIFY(fake.listen(QHostAddress::LocalHost, 0));
    connect(&fake, &QTcpServer::newConnection, &fake, [&]() {
        QTcpSocket *peer = fake.nextPendingConnection();
        connect(peer, &QTcpSocket::readyRead, peer, [peer]() {
            // Hangs up as soon as the data read holds the byte 0x1A, and sends nothing back. Until
            // then it goes on reading.
            if (peer->readAll().contains('\x1a'))
                peer->disconnectFromHost();
        });
    });
    ModalRecorder modals;
    VelaApp *w = window(QStringLiteral("anna"), QStringLiteral("anna-secret"), fake.serverPort());
    m_temporary << w;
    addEntry(w, QStringLiteral("Unconfirmed"), 21);
    QVERIFY(sync(w));
    // Unlike a failed connection, this one brings no dialog even when the user started the
    // synchronisation; the cause is found in lastError.
    QVERIFY(modals.seen().isEmpty());
    QCOMPARE(w->getNetStatus(), 0);
    QCOMPARE(statusText(w), QStringLiteral("Ready."));
    QVERIFY(!w->getEditLock());
    QCOMPARE(byTitle(w->getDocument(), QStringLiteral("Unconfirmed"))->dirty, 1);
    QCOMPARE(w->getNetState()->lastError, QStringLiteral("The server closed the connection."));

    // The real server afterwards: the entry arrives once, not twice.
    w->getSettings()->port = m_server.port();
    // Synchronised twice, so that an entry sent again in the second round would show up as a copy.
    QVERIFY(sync(w));
    QVERIFY(sync(w));
    int copies = 0;
    // Counted by hand, because byTitle() stops at the first match and would hide a duplicate.
    for (const VelaEntry *e : w->getDocument()->getEntries())
        copies += e->title == QLatin1String("Unconfirmed") ? 1 : 0;
    QCOMPARE(copies, 1);
    QVERIFY(sync(m_annaWindow));
    copies = 0;
    for (const VelaEntry *e : m_annaWindow->getDocument()->getEntries())
        copies += e->title == QLatin1String("Unconfirmed") ? 1 : 0;
    QCOMPARE(copies, 1);
    QVERIFY(byTitle(w->getDocument(), QStringLiteral("Unconfirmed"))->globalid != 0);
    QCOMPARE(byTitle(w->getDocument(), QStringLiteral("Unconfirmed"))->dirty, 0);
}

void TestVelaNet::noReplyTimesOut_data()
{
    QTest::addColumn<bool>("quiet");
    QTest::newRow("synchronize") << false;
    QTest::newRow("automatic") << true;
}

void TestVelaNet::noReplyTimesOut()
{
    QFETCH(bool, quiet);
    // Written before the window is opened, and short enough for it to give up well within
    // Patience. cleanup() takes it out again.
    KConfigGroup(KSharedConfig::openConfig(), "Preferences").writeEntry("ServerTimeout", 1);
    QTcpServer silent;
    // The system accepts the connection for a listening socket, but nothing here reads or answers
    // it. Connecting therefore succeeds and the wait for the reply runs out.
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    ModalRecorder modals;
    VelaApp *w = window(QStringLiteral("anna"), QStringLiteral("anna-secret"), silent.serverPort());
    m_temporary << w;
    if (quiet) {
        w->getSettings()->autoSync = true;
        w->slotAutoSync();
    } else {
        w->slotSynchronize();
    }
    // The calendar is locked during an automatic run as well.
    QVERIFY(w->getEditLock());
    QVERIFY(waitIdle(w));
    QCOMPARE(modals.sawText(QStringLiteral("Error reading data from the server.")), !quiet);
    if (quiet)
        QVERIFY(modals.seen().isEmpty());
    QVERIFY(!w->getEditLock());
    QCOMPARE(w->getNetStatus(), 0);
    QCOMPARE(w->getNetState()->lastError, QStringLiteral("The server did not answer in time."));
}

// Closing the window waits for the synchronisation in progress; the changes
// it carried are on the server afterwards.
void TestVelaNet::closeDuringSynchronisation()
{
    ModalRecorder modals;
    modals.handler = [](QDialog *dialog) {
        // The save question of the untitled calendar: not saved.
        return clickButton(dialog, QStringLiteral("No"));
    };
    VelaApp *w = window(QStringLiteral("anna"), QStringLiteral("anna-secret"));
    QPointer<VelaApp> guard(w);
    m_temporary << w;
    addEntry(w, QStringLiteral("Written while closing"), 22);
    w->slotSynchronize();
    // Makes sure that the close below really meets a running request; on an idle window the test
    // would prove nothing.
    QVERIFY(!isIdle(w));
    QVERIFY(!w->close());
    // The refused close must leave the window alive until the reply is in; deleting it now would
    // cut the request off.
    QVERIFY(guard);
    QTRY_VERIFY_WITH_TIMEOUT(!guard, Patience);

    // Asks through another window, which can have the entry from nowhere but the server.
    QVERIFY(sync(m_annaWindow));
    QVERIFY(byTitle(m_annaWindow->getDocument(), QStringLiteral("Written while closing")));
}

void TestVelaNet::closeAfterSynchronisationAsksNothing()
{
    // A window nobody touched: it synchronises, with auto-synchronisation and auto-save on, and closes.
    ModalRecorder modals;
    // Gives the new window something to load, so that the check covers a calendar that has changed
    // through the server alone.
    QVERIFY(addEntry(m_annaWindow, QStringLiteral("From the server"), 23));
    QVERIFY(sync(m_annaWindow));
    QPointer<VelaApp> w = window(QStringLiteral("anna"), QStringLiteral("anna-secret"));
    m_temporary << w;
    w->getSettings()->autoSync = true;
    w->getSettings()->autoSave = true;
    QVERIFY(sync(w));
    QVERIFY(byTitle(w->getDocument(), QStringLiteral("From the server")));
    QVERIFY(!w->getDocument()->isModified());
    // Accepted at once, since no request is running and nothing is unsaved. A save question would
    // show up among the recorded dialogs.
    QVERIFY(w->close());
    QTRY_VERIFY(!w);
    QVERIFY2(modals.seen().isEmpty(), qPrintable(modals.allTexts().join(QLatin1Char('|'))));
}

void TestVelaNet::passwordChange()
{
    ModalRecorder modals;
    int passwordDialogs = 0;
    modals.handler = [&](QDialog *dialog) {
        auto *password = qobject_cast<VelaPassword *>(dialog);
        if (!password)
            return false;
        ++passwordDialogs;
        password->oldEdit()->setText(QStringLiteral("not it"));
        password->newEdit()->setText(QStringLiteral("new-secret"));
        password->confirmEdit()->setText(QStringLiteral("new-secret"));
        // The wrong old password keeps the dialog open with an error; then the right one.
        QTimer::singleShot(0, password, [password, this]() {
            // Runs from the dialog's own event loop after the handler has returned. The first try
            // fails on the wrong old password and leaves the dialog open; the second, with the
            // right one, is accepted.
            password->slotOk();
            password->oldEdit()->setText(m_bobPassword);
            password->slotOk();
        });
        // Counts as handled although the dialog is still open; the timer finishes it.
        return true;
    };
    VelaApp *b = m_bobWindow;
    // Another of bob's windows, open while the password changes.
    VelaApp *other = window(QStringLiteral("bob"), m_bobPassword);
    m_temporary << other;
    const QString before = b->getNetState()->credential().digest();
    b->slotChangePass();
    QVERIFY(waitIdle(b));
    QCOMPARE(passwordDialogs, 1);
    QVERIFY(modals.sawText(QStringLiteral("Old Password does not match.")));
    // The credential is the MD5 digest of the password, not the password itself, so the expected
    // value is worked out the same way.
    QCOMPARE(b->getNetState()->credential().digest(), UxSecurity::md5(QStringLiteral("new-secret")));
    // The new digest is kept apart while the change is on its way and emptied once it has become
    // the credential.
    QVERIFY(b->getNetState()->newDigest().isEmpty());
    QVERIFY(before != b->getNetState()->credential().digest());

    // The next request carries the new digest and is accepted; the old one is not.
    modals.clear();
    QVERIFY(sync(b));
    QVERIFY(modals.seen().isEmpty());
    // Every window of the account takes it, and so does a window opened afterwards.
    QCOMPARE(other->getNetState()->credential().digest(), b->getNetState()->credential().digest());
    // This window did not take part in the change, and no one signed in on it again; it works with
    // the digest it was given.
    QVERIFY(sync(other));
    QVERIFY2(modals.seen().isEmpty(), qPrintable(modals.allTexts().join(QLatin1Char('|'))));
    QCOMPARE(KConfigGroup(KSharedConfig::openConfig(), "Preferences").readEntry("Pass", QString()), b->getNetState()->credential().digest());
    // Created without window(), so that its credential can come from nothing but the
    // configuration.
    auto *later = new VelaApp;
    m_temporary << later;
    QCOMPARE(later->getNetState()->credential().digest(), b->getNetState()->credential().digest());
    // Windows of other accounts keep their own.
    QCOMPARE(m_annaWindow->getNetState()->credential().digest(), UxSecurity::md5(QStringLiteral("anna-secret")));
    // Signs in with the password from before the change, which the server must now refuse.
    VelaApp *old = window(QStringLiteral("bob"), m_bobPassword);
    m_temporary << old;
    old->slotSynchronize();
    QVERIFY(waitIdle(old));
    QVERIFY(modals.sawText(QStringLiteral("Invalid username or password.")));
}

// The class with Q_OBJECT is declared in a source file, so the moc output has to be included at
// its end.
ORVIA_TEST_MAIN(TestVelaNet)
#include "testvelanet.moc"

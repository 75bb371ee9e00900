// SPDX-License-Identifier: GPL-2.0-or-later
// The meeting planner of a calendar window against a real orvia-server on a
// free loopback port: the busy times of two users come back from the server,
// and the planner proposes the first time at which both are free.
#include <KConfigGroup>
#include <KLocalizedString>
#include <KSharedConfig>

#include <QDialogButtonBox>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "app/velaapp.h"
#include "app/velaappentryhost.h"
#include "app/velafindtimeapphost.h"
#include "app/velasettings.h"
#include "dialogs/velaentrydialog.h"
#include "dialogs/velafindtimedialog.h"
#include "dialogs/velafindtimepersonlist.h"
#include "dialogs/velafindtimewidget.h"
#include "document/veladoc.h"
#include "model/velaclock.h"
#include "model/velawire.h"
#include "net/velaconnection.h"
#include "testsupport/modalanswerer.h"
#include "testsupport/testmain.h"
#include "testsupport/testwindow.h"
#include "testsupport/velaserverprocess.h"
#include "views/veladay.h"
#include "views/veladayentry.h"
#include "views/veladayview.h"
#include "widgets/uxdatetimewidget.h"

namespace
{
// The longest wait for one step with the server, in milliseconds. It is a limit, not a delay: the
// waits end as soon as their condition holds.
const int Patience = 20000;

QDateTime at(int day, int hour)
{
    return QDateTime(QDate(2031, 3, day), QTime(hour, 0));
}

// A running timeout means that a request is under way. A null window counts as not idle, so
// waiting for it runs out of time instead of crashing.
bool isIdle(const VelaApp *w)
{
    return w && !w->getNetState()->timeout.isActive();
}

// The first entry with this title, or null. The tests give their entries different titles.
VelaEntry *byTitle(const VelaDoc *doc, const QString &title)
{
    const VelaEntryList all = doc->getEntries();
    for (VelaEntry *e : all) {
        if (e->title == title)
            return e;
    }
    return nullptr;
}

// Looks through the days shown for the given date and returns the user's first visible box there.
// Null means that the date is not on view or that nothing of the user shows on it.
VelaDayEntry *boxOf(const VelaDayView *view, const QDate &date, quint32 user)
{
    for (int i = 0; i < view->getSize(); ++i) {
        const VelaDay *day = view->getDay(i);
        if (day->getDate() != date)
            continue;
        for (VelaDayEntry *box : day->getBoxes()) {
            if (box->getEntry() && box->getEntry()->user == user && !box->isHidden())
                return box;
        }
    }
    return nullptr;
}

/// A port on the loopback interface that nothing listens on.
quint16 deadPort()
{
    // Port 0 lets the system choose a free one. Listening on it proves that it was free, and
    // closing it again means that a connection to it will be refused.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    // Taken before close(), after which serverPort() would give 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
}

// The server and its two users last for the whole run, while the windows and the entry dialog
// belong to one test and are removed by cleanup(). Entries synchronised by one test stay on the
// server for the next.
class TestVelaFindTimeNet : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void busyTimesFromTheServer();
    void serverDownEndsTheSearch();

private:
    VelaApp *window(const QString &user, const QString &password, quint16 port = 0);
    // True when the network has come to rest in time, which does not by itself say that the server
    // accepted everything. The caller looks for message boxes as well.
    bool sync(VelaApp *w);
    VelaEntry *addEntry(VelaApp *w, const QString &title, const QDateTime &start, const QDateTime &end, const QList<quint32> &attendees = {});
    /// An entry dialog of the window on entry, shown, with its planner opened from the Attendees page.
    VelaFindTimeDialog *openPlanner(VelaApp *w, VelaEntry *entry);

    // Holds the server's database and vanishes with it at the end.
    QTemporaryDir m_dir;
    QString m_db;
    VelaServerProcess m_server;
    // Given by the server when the users are added; 0 means that there is no such user.
    quint32 m_anna = 0;
    quint32 m_bob = 0;
    // Weak pointers, so that cleanup() can pass over a window that is gone already.
    QList<QPointer<VelaApp>> m_windows;
    QPointer<VelaEntryDialog> m_entryDialog;
};

void TestVelaFindTimeNet::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    KLocalizedString::setApplicationDomain("orvia");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    VelaClock::setNowForTesting(QDateTime(QDate(2031, 3, 1), QTime(8, 0)));
    // A configuration left by an earlier run could bring back its settings. The file is removed
    // first and then read again, so that nothing already loaded stays in memory.
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + QCoreApplication::applicationName()
                  + QStringLiteral("rc"));
    KSharedConfig::openConfig()->reparseConfiguration();

    QVERIFY(m_dir.isValid());
    m_db = QStringLiteral("sqlite:") + m_dir.filePath(QStringLiteral("server.db"));
    // Both users are written to the database before the server starts on it.
    m_anna = VelaServerProcess::addUser(m_db, QStringLiteral("anna"), QStringLiteral("anna-secret"));
    m_bob = VelaServerProcess::addUser(m_db, QStringLiteral("bob"), QStringLiteral("bob-secret"));
    QVERIFY(m_anna != 0 && m_bob != 0);
    QVERIFY(m_server.start(m_db));
}

void TestVelaFindTimeNet::cleanupTestCase()
{
    m_server.stop();
}

// The entry dialog goes before the windows, since one of them is its parent.
void TestVelaFindTimeNet::cleanup()
{
    delete m_entryDialog.data();
    for (const QPointer<VelaApp> &w : std::as_const(m_windows)) {
        if (w) {
            // Marks the document as unchanged so that the window has nothing to save when it is
            // deleted.
            w->getDocument()->setModified(false);
            delete w.data();
        }
    }
    m_windows.clear();
}

// Makes a signed-in window for a user. A port of 0 stands for the running server; the test without
// a server passes another.
VelaApp *TestVelaFindTimeNet::window(const QString &user, const QString &password, quint16 port)
{
    auto *w = new VelaApp;
    signInForTest(w, port ? port : m_server.port(), user, password);
    // From here on the window talks to the server only when the test makes it do so, which keeps
    // the waits in sync() and the count of message boxes predictable.
    stopAutomaticSyncAndSave(w);
    VelaSettings *s = w->getSettings();
    // The expected proposals depend on these hours: nine o'clock is the first one that can be
    // offered.
    s->workdayBegin = QTime(9, 0);
    s->workdayEnd = QTime(17, 0);
    s->workdays = {1, 2, 3, 4, 5};
    m_windows.append(w);
    return w;
}

// Starts the exchange and keeps the event loop running until the window is idle, since the replies
// arrive through it.
bool TestVelaFindTimeNet::sync(VelaApp *w)
{
    w->slotSynchronize();
    return QTest::qWaitFor(
        [w]() {
            return isIdle(w);
        },
        Patience);
}

// Fills in the title and the attendees before the entry is added to the document, and returns the
// pointer, which belongs to the document.
VelaEntry *TestVelaFindTimeNet::addEntry(VelaApp *w, const QString &title, const QDateTime &start, const QDateTime &end, const QList<quint32> &attendees)
{
    VelaDoc *doc = w->getDocument();
    VelaEntry *e = doc->newEntry(VelaWire::Event, start, end);
    e->title = title;
    for (quint32 id : attendees) {
        // Two users exist, so an id that is not anna's is taken to be bob's.
        auto *a = new VelaAccount(id == m_anna ? QStringLiteral("anna") : QStringLiteral("bob"), QString(), id);
        a->type = 1;
        a->status = id == m_anna ? 4 : 0;
        e->accounts << a;
    }
    doc->addEntry(e);
    return e;
}

// Goes the way a user does, through the planner button on the Attendees page. It gives null when a
// window does not show or the button is disabled, so callers check the result first. The entry
// dialog stays in the member for later checks and for cleanup().
VelaFindTimeDialog *TestVelaFindTimeNet::openPlanner(VelaApp *w, VelaEntry *entry)
{
    m_entryDialog = new VelaEntryDialog(VelaAppEntryHost::forApp(w), entry, w);
    m_entryDialog->show();
    if (!QTest::qWaitForWindowExposed(m_entryDialog))
        return nullptr;
    m_entryDialog->setCurrentPage(m_entryDialog->attendeesPage());
    if (!m_entryDialog->plannerButton()->isEnabled())
        return nullptr;
    QTest::mouseClick(m_entryDialog->plannerButton(), Qt::LeftButton);
    VelaFindTimeDialog *planner = m_entryDialog->findTimeDialog();
    if (!planner || !QTest::qWaitForWindowExposed(planner))
        return nullptr;
    return planner;
}

void TestVelaFindTimeNet::busyTimesFromTheServer()
{
    ModalRecorder modals;
    // The planner and the entry dialog are the test's own; any other modal dialog is a failure's box.
    modals.handler = [](QDialog *dialog) {
        // True tells the recorder that the dialog is one of the expected ones.
        return qobject_cast<VelaFindTimeDialog *>(dialog) || qobject_cast<VelaEntryDialog *>(dialog);
    };
    VelaApp *anna = window(QStringLiteral("anna"), QStringLiteral("anna-secret"));
    VelaApp *bob = window(QStringLiteral("bob"), QStringLiteral("bob-secret"));

    // bob's entry has to be on the server before anna's planner asks for busy times, so his window
    // synchronises first.
    addEntry(bob, QStringLiteral("Dentist"), at(3, 9), at(3, 11));
    QVERIFY(sync(bob));
    addEntry(anna, QStringLiteral("Stand-up"), at(3, 11), at(3, 12));
    // The meeting being planned is on the server already, at noon, with both invited.
    addEntry(anna, QStringLiteral("Planning"), at(3, 12), at(3, 13), {m_anna, m_bob});
    QVERIFY(sync(anna));
    QVERIFY2(modals.seen().isEmpty(), qPrintable(modals.allTexts().join(QLatin1Char('|'))));
    VelaEntry *planned = byTitle(anna->getDocument(), QStringLiteral("Planning"));
    QVERIFY(planned);
    // The id comes from the server. The planner needs it to recognise the meeting's own busy time,
    // which the server will report for it like any other.
    QVERIFY(planned->globalid != 0);

    VelaFindTimeDialog *planner = openPlanner(anna, planned);
    QVERIFY(planner);
    QCOMPARE(planner->getAccounts().size(), 2);
    QCOMPARE(planner->getColumn(m_anna), 0);
    QCOMPARE(planner->getColumn(m_bob), 1);
    // The week the planner opened on (that of today, 1 March) is asked for at once.
    QTRY_VERIFY_WITH_TIMEOUT(!planner->isRetrieving(), Patience);

    VelaFindTimeWidget *w = planner->getSearchWidget();
    QCOMPARE(w->getStart()->getDateTime(), at(3, 12));
    // From the morning of the 3rd, not after the proposal the entry's own times make.
    w->getStart()->setDateTime(at(10, 14));
    // The proposal is put a week away. The search then begins at nine on the 3rd, and since the
    // expected result equals the entry's own time, finding it again shows that the search really
    // set it.
    w->getEnd()->setDateTime(at(10, 15));
    w->getSearchFrom()->setDate(QDate(2031, 3, 3));
    QTest::mouseClick(w->getFindButton(), Qt::LeftButton);
    // The week of the 3rd has not been received, so the search is now waiting for the server.
    QVERIFY(!w->getFindButton()->isEnabled());
    // bob is at the dentist until eleven, anna at the stand-up until noon; the meeting's own
    // time blocks neither.
    QTRY_VERIFY_WITH_TIMEOUT(w->getFindButton()->isEnabled(), Patience);
    // Nine to eleven is bob's, eleven to twelve is anna's. Twelve to one is taken by the planned
    // meeting alone, which does not count, so that hour is proposed.
    QCOMPARE(w->getStart()->getDateTime(), at(3, 12));
    QCOMPARE(w->getEnd()->getDateTime(), at(3, 13));
    // Only the test's own dialogs came up.
    QCOMPARE(modals.seen().size(), modals.countOf("VelaEntryDialog") + modals.countOf("VelaFindTimeDialog"));

    // The busy times stand in their owners' columns, named after them.
    VelaDayView *view = planner->getDayView();
    QCOMPARE(view->getFirstDate(), QDate(2031, 3, 3));
    VelaDayEntry *dentist = boxOf(view, QDate(2031, 3, 3), m_bob);
    VelaDayEntry *standUp = boxOf(view, QDate(2031, 3, 3), m_anna);
    QVERIFY(dentist && standUp);
    QCOMPARE(dentist->getEntry()->start, at(3, 9));
    QCOMPARE(standUp->getEntry()->start, at(3, 11));
    QVERIFY(dentist->toolTip().contains(QStringLiteral("bob")));
    // anna has column 0 and bob column 1, so his box lies further to the right.
    QVERIFY(dentist->x() > standUp->x());
    const VelaEntryList shown = planner->getEntries(QDate(2031, 3, 3));
    for (const VelaEntry *e : shown)
        QVERIFY(e->globalid != planned->globalid);

    // Unchecking bob: nine o'clock is free for anna alone.
    QTreeWidget *tree = planner->getPersonList()->getListView();
    // Both were invited with the same role, so they are in the first group and bob is its second
    // row.
    tree->topLevelItem(0)->child(1)->setCheckState(0, Qt::Unchecked);
    QVERIFY(!boxOf(view, QDate(2031, 3, 3), m_bob));
    w->getStart()->setDateTime(at(10, 14));
    w->getEnd()->setDateTime(at(10, 15));
    w->getSearchFrom()->setDate(QDate(2031, 3, 3));
    QTest::mouseClick(w->getFindButton(), Qt::LeftButton);
    // Checked without waiting, because the week is known by now and the search finishes within the
    // click.
    QCOMPARE(w->getStart()->getDateTime(), at(3, 9));

    // OK hands the proposal to the entry dialog.
    QTest::mouseClick(planner->getButtonBox()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QVERIFY(!planner->isVisible());
    QCOMPARE(m_entryDialog->startField()->getDateTime(), at(3, 9));
    QCOMPARE(m_entryDialog->endField()->getDateTime(), at(3, 10));
    // Whatever was asked has been answered; the host keeps no request open after the planner has
    // closed.
    QCOMPARE(VelaFindTimeAppHost::forApp(anna)->openRequests(), 0);
}

// With nobody listening on the port, both the request on opening and the one of the search fail.
// Neither may leave the planner waiting.
void TestVelaFindTimeNet::serverDownEndsTheSearch()
{
    ModalRecorder modals;
    modals.handler = [](QDialog *dialog) {
        return qobject_cast<VelaFindTimeDialog *>(dialog) || qobject_cast<VelaEntryDialog *>(dialog);
    };
    const quint16 port = deadPort();
    QVERIFY(port != 0);
    VelaApp *anna = window(QStringLiteral("anna"), QStringLiteral("anna-secret"), port);
    // Not synchronised, so the entry exists in this window alone. Its attendees have server ids,
    // which is enough for the planner to ask about them.
    VelaEntry *entry = addEntry(anna, QStringLiteral("Offline"), at(10, 14), at(10, 15), {m_anna, m_bob});

    VelaFindTimeDialog *planner = openPlanner(anna, entry);
    QVERIFY(planner);
    VelaFindTimeWidget *w = planner->getSearchWidget();
    // Waits for the first request to fail before the search starts, so that the click makes a
    // request of its own.
    QTRY_VERIFY_WITH_TIMEOUT(!planner->isRetrieving(), Patience);
    w->getSearchFrom()->setDate(QDate(2031, 3, 3));
    QTest::mouseClick(w->getFindButton(), Qt::LeftButton);
    // The window says it cannot connect; the search ends without a proposal.
    QTRY_VERIFY_WITH_TIMEOUT(w->getFindButton()->isEnabled(), Patience);
    QVERIFY(!w->isSearching());
    QVERIFY(modals.sawText(QStringLiteral("Cannot connect to server.")));
    // The entry's own start, untouched, as there are no busy times to base a proposal on.
    QCOMPARE(w->getStart()->getDateTime(), at(10, 14));
    QCOMPARE(VelaFindTimeAppHost::forApp(anna)->openRequests(), 0);
}

ORVIA_TEST_MAIN(TestVelaFindTimeNet)

#include "testvelafindtimenet.moc"

// SPDX-License-Identifier: GPL-2.0-or-later
// The calendar window: start document, options, docking, session save and restore, the close protocol.
#include "app/velaapp.h"
#include "app/velamain.h"
#include "app/velasettings.h"
#include "apptestenv.h"
#include "document/veladoc.h"
#include "document/velaprefetch.h"
#include "document/velaquiethost.h"
#include "model/velaentry.h"

#include "model/velawire.h"
#include "testsupport/modalanswerer.h"
#include "testsupport/pendingevents.h"
#include "testsupport/testmain.h"

#include <KAboutApplicationDialog>
#include <KAboutData>
#include <KActionCollection>
#include <KConfigGroup>
#include <KLocalizedString>
#include <KRecentFilesAction>
#include <KSharedConfig>
#include <KStandardAction>
#include <KStatusNotifierItem>
#include <KToggleAction>
#include <KToolBar>

#include <QActionGroup>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTreeView>

#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace
{
// Notes whether a window had been painted when the first dialog over it was shown.
class PaintOrder : public QObject
{
public:
    // Installed on the application object, the filter sees the events of every widget. It keeps
    // two latches, one for the first paint of the chosen window and one for the first dialog
    // shown, and from them records which came first.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Paints count only once window has been set, so a test has to assign it before the event
        // loop draws anything; an earlier paint goes unnoticed.
        if (window && watched == window && event->type() == QEvent::Paint)
            painted = true;
        // Only the first dialog counts. The painted flag is copied at that moment, so a paint that
        // comes after the dialog can no longer change the answer. Any QDialog qualifies, whatever
        // its parent.
        if (!dialogShown && event->type() == QEvent::Show && qobject_cast<QDialog *>(watched)) {
            dialogShown = true;
            paintedBeforeDialog = painted;
        }
        // False passes the event on to its receiver. True would swallow the paint and show events
        // that the tests wait for.
        return false;
    }

    // Turns null by itself when the window is deleted, so a filter that outlives the window never
    // compares with a dangling address.
    QPointer<QWidget> window;
    bool painted = false;
    bool dialogShown = false;
    // Means something only together with dialogShown: it is false both when the dialog came first
    // and when no dialog came at all.
    bool paintedBeforeDialog = false;
};

// The window with its protected session and close hooks reachable.
class TestApp : public VelaApp
{
public:
    using VelaApp::queryClose;
    using VelaApp::readProperties;
    using VelaApp::saveProperties;
};

}

// Drives real windows against a test configuration. Qt Test calls init() and cleanup() around
// every test and every data row, so each starts with an empty configuration, a new calendar folder
// and no recovery copies. Options a test wants at start go into m_config before newWindow(), which
// also records the window for cleanup(). Events run only where a test waits or calls
// runPendingEvents(), and several checks depend on nothing having run yet.
class TestVelaApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first init(). Test mode has to be on before any standard path is asked
    // for, as init() creates and removes folders below those paths.
    void initTestCase()
    {
        m_config = initAppTestEnvironment();
    }

    // Sets up the state each test relies on. The order matters where paths are concerned: the
    // calendar folder is replaced first, then the stored options and the recovery copies of the
    // previous test go.
    void init()
    {
        m_dir.reset(newCalendarFolder());
        QVERIFY(m_dir->isValid());
        resetConfig();
        // Recovery copies lie in the program's data folder and not in m_dir, so a new m_dir does
        // not get rid of them. One left behind could satisfy a later check that a copy exists.
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/recovery")).removeRecursively();
        // The desktop of these tests has a tray unless a test takes it away.
        VelaApp::setTrayCheck([]() {
            return true;
        });
    }

    // Also runs after a failed check has left a test early, so windows that the test did not get
    // to close are removed here.
    void cleanup()
    {
        // Windows that were closed or deleted during the test have turned null in the list and are
        // skipped.
        for (const QPointer<TestApp> &window : qAsConst(m_windows)) {
            if (window) {
                // With the modified mark taken off first, the window is not destroyed with unsaved
                // changes pending.
                window->getDocument()->setModified(false);
                delete window.data();
            }
        }
        m_windows.clear();
        // The check is static and would outlive the windows, so an empty function replaces the one
        // the test had set.
        VelaApp::setTrayCheck({});
    }

    // Nothing is stored and no document is opened, so this shows what the constructor alone sets
    // up: an empty, unmodified calendar with nothing to save and both bars visible.
    void testStartsWithUntitledCalendar()
    {
        TestApp *app = newWindow();
        QVERIFY(QTest::qWaitForWindowExposed(app));
        QVERIFY(app->getDocument()->isUntitled());
        QCOMPARE(app->getDocument()->count(), 0);
        QVERIFY(!app->getDocument()->isModified());
        QVERIFY(app->windowTitle().contains(QStringLiteral("Untitled")));
        QVERIFY(!app->actionCollection()->action(QStringLiteral("file_save"))->isEnabled());
        QVERIFY(app->getSettings() && app->getMainView());

        auto *status = app->statusBar()->findChild<QLabel *>(QStringLiteral("statusMessage"));
        QVERIFY(status);
        QCOMPARE(status->text(), QStringLiteral("Ready."));
        QWidget *indicator = app->statusBar()->findChild<QWidget *>(QStringLiteral("onlineWidget"));
        QVERIFY(indicator && indicator->isVisible());
        QCOMPARE(app->getNetStatus(), 0);
        // The first line names the state; the lines below tell what waits for the server.
        QTRY_COMPARE(indicator->toolTip().section(QLatin1Char('\n'), 0, 0), QStringLiteral("No connection"));

        QVERIFY(app->toolBar(QStringLiteral("mainToolBar"))->isVisible());
        QVERIFY(app->statusBar()->isVisible());
    }

    // The three static lookups start at some widget and climb to its window. The test covers a
    // widget inside the window, a dialog below such a widget, a widget without a window, and null.
    void testLookupsFromWidgets()
    {
        TestApp *app = newWindow();
        QVERIFY(QTest::qWaitForWindowExposed(app));
        QWidget *deep = app->statusBar()->findChild<QWidget *>(QStringLiteral("onlineWidget"));
        QCOMPARE(VelaApp::getApp(deep), app);
        QCOMPARE(VelaApp::getDocument(deep), app->getDocument());
        QCOMPARE(VelaApp::getSettings(deep), app->getSettings());
        // A dialog parented to a widget of the window finds the window through the parent chain.
        QDialog dialog(deep);
        QCOMPARE(VelaApp::getApp(&dialog), app);
        // A window exists at this point, yet a widget without a parent must give null: the lookup
        // follows parents and does not fall back on whatever window is open.
        QWidget stray;
        QCOMPARE(VelaApp::getApp(&stray), nullptr);
        QCOMPARE(VelaApp::getDocument(&stray), nullptr);
        QCOMPARE(VelaApp::getApp(nullptr), nullptr);
    }

    // All four combinations of a stored DocURL and a start argument. An empty expected name means
    // the window stays with its untitled calendar.
    void testStartDocument_data()
    {
        QTest::addColumn<bool>("docUrl");
        QTest::addColumn<bool>("argument");
        QTest::addColumn<QString>("expected");
        QTest::newRow("neither") << false << false << QString();
        QTest::newRow("DocURL only") << true << false << QStringLiteral("fromconfig.xml");
        QTest::newRow("argument only") << false << true << QStringLiteral("fromargument.xml");
        QTest::newRow("argument wins") << true << true << QStringLiteral("fromargument.xml");
    }

    // Both calendars are written for every row, so rows differ only in which file is pointed at.
    // With both given, fromargument.xml has to win although fromconfig.xml exists and could be
    // opened.
    void testStartDocument()
    {
        QFETCH(bool, docUrl);
        QFETCH(bool, argument);
        QFETCH(QString, expected);
        const QString fromConfig = writeCalendar(QStringLiteral("fromconfig.xml"), QStringLiteral("Config entry"));
        const QString fromArgument = writeCalendar(QStringLiteral("fromargument.xml"), QStringLiteral("Argument entry"));
        if (docUrl)
            KConfigGroup(m_config, "General Options").writeEntry("DocURL", fromConfig);

        TestApp *app = newWindow();
        // An empty URL stands for a start without an argument; only then does the stored DocURL
        // decide.
        app->openDocumentFile(argument ? QUrl::fromLocalFile(fromArgument) : QUrl());
        VelaDoc *doc = app->getDocument();
        if (expected.isEmpty()) {
            QVERIFY(doc->isUntitled());
            QCOMPARE(doc->count(), 0);
            QVERIFY(app->windowTitle().contains(QStringLiteral("Untitled")));
            return;
        }
        QCOMPARE(doc->URL().fileName(), expected);
        QCOMPARE(doc->count(), 1);
        QVERIFY(!doc->isModified());
        QVERIFY(app->windowTitle().contains(expected));
        auto *recent =
            qobject_cast<KRecentFilesAction *>(app->actionCollection()->action(QString::fromLatin1(KStandardAction::name(KStandardAction::OpenRecent))));
        QVERIFY(recent);
        // Exactly one entry, also in the row with both files: the DocURL that was passed over must
        // not turn up among the recent files.
        QCOMPARE(recent->urls().size(), 1);
        QCOMPARE(recent->urls().first().fileName(), expected);
        auto *status = app->statusBar()->findChild<QLabel *>(QStringLiteral("statusMessage"));
        QCOMPARE(status->text(), QStringLiteral("Ready."));
    }

    void testMissingStartDocument()
    {
        TestApp *app = newWindow();
        // The error dialog comes up during openDocumentFile(), so the answerer must exist before
        // that call; created afterwards, it would be too late to press the button.
        ModalAnswerer helper(QDialog::staticMetaObject, ModalAnswerer::press(QDialogButtonBox::AcceptRole));
        app->openDocumentFile(QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("missing.xml"))));
        QVERIFY(helper.answered());
        QVERIFY(helper.texts().contains(QStringLiteral("Cannot open the file.")));
        // The empty calendar stays; caption and recent files show the name that was asked for.
        QVERIFY(app->getDocument()->isUntitled());
        QVERIFY(app->windowTitle().contains(QStringLiteral("missing.xml")));
        auto *recent =
            qobject_cast<KRecentFilesAction *>(app->actionCollection()->action(QString::fromLatin1(KStandardAction::name(KStandardAction::OpenRecent))));
        QCOMPARE(recent->urls().size(), 1);
    }

    // The change column says what happens to the files between reading ahead and opening. Title
    // and error exclude each other: with an error set, the test expects a dialog and an empty
    // calendar, otherwise one entry with that title.
    void testPrefetchedStartDocument_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("error");
        QTest::newRow("unchanged: taken") << QString() << QStringLiteral("Start entry") << QString();
        QTest::newRow("rewritten: read again") << QStringLiteral("rewritten") << QStringLiteral("Later entry") << QString();
        QTest::newRow("broken: the usual error") << QStringLiteral("broken") << QString() << QStringLiteral("Cannot read from the file.");
        QTest::newRow("another file opened") << QStringLiteral("other") << QStringLiteral("Other entry") << QString();
    }

    // Reads start.xml ahead, changes the situation according to the row, and only then lets a
    // window open a file. A result read ahead may be used only while it still matches the file on
    // disk and the file asked for.
    void testPrefetchedStartDocument()
    {
        QFETCH(QString, change);
        QFETCH(QString, title);
        QFETCH(QString, error);
        const QString path = writeCalendar(QStringLiteral("start.xml"), QStringLiteral("Start entry"));
        const QString other = writeCalendar(QStringLiteral("other.xml"), QStringLiteral("Other entry"));
        auto prefetch = std::make_unique<VelaPrefetch>(path);
        // Only a raw pointer is handed over. The test keeps ownership and asks the same object
        // again at the end, so it must live until then.
        VelaPrefetch::setPending(prefetch.get());
        // Waits for the thread, which has read the file before it changes.
        QVERIFY(!prefetch->take(QStringLiteral("/nowhere/start.xml")));
        // The path asked for above has the right file name but the wrong folder, and yields
        // nothing: the whole path has to match. The result for the real path stays available.
        QUrl url = QUrl::fromLocalFile(path);
        if (change == QLatin1String("rewritten")) {
            writeCalendar(QStringLiteral("start.xml"), QStringLiteral("Later entry"));
        } else if (change == QLatin1String("broken")) {
            // The text stops inside the title element, so it is not well-formed XML. The window
            // has to report this instead of showing the intact entry it had read ahead.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("<?xml version = '1.0' encoding = 'ISO-8859-15' ?>\n<calendar>\n<entry>\n <title>Start");
        } else if (change == QLatin1String("other")) {
            url = QUrl::fromLocalFile(other);
        }

        // The window is created after the result was made pending and after the file was changed,
        // so openDocumentFile() meets both.
        TestApp *app = newWindow();
        ModalRecorder dialogs;
        app->openDocumentFile(url);
        // Offered to the first open only.
        QCOMPARE(VelaPrefetch::pending(), nullptr);
        VelaDoc *doc = app->getDocument();
        if (!error.isEmpty()) {
            // One dialog and no more: falling back from the result read ahead to the file itself
            // must not report the same trouble twice.
            QCOMPARE(dialogs.seen().size(), 1);
            QVERIFY2(dialogs.sawText(error), qPrintable(dialogs.allTexts().join(QLatin1Char('|'))));
            QVERIFY(doc->isUntitled());
            QCOMPARE(doc->count(), 0);
        } else {
            QVERIFY2(dialogs.seen().isEmpty(), qPrintable(dialogs.allTexts().join(QLatin1Char('|'))));
            QCOMPARE(doc->URL(), url);
            QCOMPARE(doc->count(), 1);
            QCOMPARE(doc->getEntries().first()->title, title);
            QVERIFY(!doc->isModified());
            QVERIFY(!app->actionCollection()->action(QStringLiteral("file_save"))->isEnabled());
            QVERIFY(app->windowTitle().contains(url.fileName()));
            // The entry written by writeCalendar() lies on 5 March 2024. Finding it by day shows
            // that the lookup by date works on loaded entries, not just the full list.
            QCOMPARE(doc->getEntries(QDate(2024, 3, 5)).size(), 1);
        }
        // What was read ahead is gone once used; a result the window did not use is still there for its file.
        QCOMPARE(bool(prefetch->take(path)), change == QLatin1String("other"));
    }

    // An empty list means that nothing is stored. Of the four sizes the test compares those at
    // index 1 and 2: for 300, 111, 222, 200 that is 111 for the month and 222 for the list.
    void testSplitterSizes_data()
    {
        QTest::addColumn<QList<int>>("stored1");
        QTest::addColumn<QList<int>>("stored2");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("list");
        QTest::newRow("defaults") << QList<int>() << QList<int>() << 500 << 500;
        QTest::newRow("stored") << QList<int>{300, 111, 222, 200} << QList<int>{300, 300} << 111 << 222;
    }

    // A round trip: sizes are stored, a window reads them, and saveOptions() writes what the
    // splitters then have. The expected numbers therefore passed through real widgets.
    void testSplitterSizes()
    {
        QFETCH(QList<int>, stored1);
        QFETCH(QList<int>, stored2);
        QFETCH(int, month);
        QFETCH(int, list);
        KConfigGroup group(m_config, "General Options");
        if (!stored1.isEmpty())
            group.writeEntry("SplitterSizes1", stored1);
        if (!stored2.isEmpty())
            group.writeEntry("SplitterSizes2", stored2);
        // A fixed window size keeps the splitters independent of the screen, from which the size
        // would be derived if none were stored.
        group.writeEntry("Geometry", QSize(1000, 900));

        TestApp *app = newWindow();
        QVERIFY(QTest::qWaitForWindowExposed(app));
        app->saveOptions();
        // These are the keys written above, now overwritten by saveOptions(). In the row without
        // stored sizes they exist only because the window saved them.
        const QList<int> sizes1 = group.readEntry("SplitterSizes1", QList<int>());
        const QList<int> sizes2 = group.readEntry("SplitterSizes2", QList<int>());
        // Checked before at(1) and at(2) are used, which need a list that long.
        QCOMPARE(sizes1.size(), 4);
        QCOMPARE(sizes1.at(1), month);
        QCOMPARE(sizes1.at(2), list);
        QVERIFY(!sizes2.isEmpty());
    }

    void testFirstStartFitsTheScreen()
    {
        // No stored geometry: about three quarters of the available screen, inside it.
        TestApp *app = newWindow();
        QVERIFY(QTest::qWaitForWindowExposed(app));
        const QRect available = app->screen()->availableGeometry();
        // Three quarters in each direction, but never below the minimum size hint. An available
        // area of 1920x1040 gives 1440x780; if the hint were 1500 wide, the result would be
        // 1500x780.
        QCOMPARE(app->size(), (available.size() * 3 / 4).expandedTo(app->minimumSizeHint()));
        QVERIFY(available.contains(app->geometry().center()));
    }

    // Changes the window, saves, deletes it and compares a second window with what was left. The
    // stored values are looked at in between, so a failure tells whether saving or loading went
    // wrong.
    void testWindowOptionsComeBack()
    {
        TestApp *app = newWindow();
        QVERIFY(QTest::qWaitForWindowExposed(app));
        app->resize(1000, 700);
        app->actionCollection()->action(QStringLiteral("options_show_toolbar"))->trigger();
        app->actionCollection()->action(QStringLiteral("options_show_statusbar"))->trigger();
        QVERIFY(!app->toolBar(QStringLiteral("mainToolBar"))->isVisible());
        QVERIFY(!app->statusBar()->isVisible());
        // The tool bar already belongs to the window, so this moves it to the bottom area. It is
        // hidden at that time, and its position has to be stored all the same.
        app->addToolBar(Qt::BottomToolBarArea, app->toolBar(QStringLiteral("mainToolBar")));
        app->saveOptions();
        // Deleting does not go through the close protocol, so the options that the next window
        // finds are those of the explicit saveOptions() above.
        delete app;

        const KConfigGroup group(m_config, "General Options");
        // The defaults given to these reads differ from the expected values, so a key that was
        // never written fails the comparison. DocURL is expected to be present but empty, as the
        // calendar is untitled.
        QCOMPARE(group.readEntry("ToolBarPos", 0), 3);
        QCOMPARE(group.readEntry("Docked", true), false);
        QCOMPARE(group.readEntry("DocURL", QStringLiteral("x")), QString());

        TestApp *again = newWindow();
        QVERIFY(QTest::qWaitForWindowExposed(again));
        QCOMPARE(again->size(), QSize(1000, 700));
        QVERIFY(!again->toolBar(QStringLiteral("mainToolBar"))->isVisible());
        QVERIFY(!again->statusBar()->isVisible());
        QVERIFY(!qobject_cast<KToggleAction *>(again->actionCollection()->action(QStringLiteral("options_show_toolbar")))->isChecked());
        QCOMPARE(again->toolBarArea(again->toolBar(QStringLiteral("mainToolBar"))), Qt::BottomToolBarArea);
    }

    void testFindTimeOptions_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("missing") << QSize() << QSize(800, 600);
        QTest::newRow("zero width") << QSize(0, 300) << QSize(800, 600);
        QTest::newRow("negative height") << QSize(300, -2) << QSize(800, 600);
        QTest::newRow("stored") << QSize(700, 500) << QSize(700, 500);
    }

    void testFindTimeOptions()
    {
        QFETCH(QSize, stored);
        QFETCH(QSize, expected);
        if (stored.isValid() || stored.width() == 0)
            KConfigGroup(m_config, "General Options").writeEntry("FindTimeGeometry", stored);
        TestApp *app = newWindow();
        QCOMPARE(app->getSettings()->findTimeGeometry, expected);
        // No row stores these values, so the same defaults are expected whatever size the row
        // gives the find window.
        QCOMPARE(app->getSettings()->splitterSizesFind1, QList<int>({600, 200}));
        QCOMPARE(app->getSettings()->splitterSizesFind2, QList<int>({200, 400}));
        QCOMPARE(app->getSettings()->findTimePosition, QPoint(0, 0));
    }

    void testDockedStart_data()
    {
        QTest::addColumn<bool>("docked");
        QTest::newRow("docked") << true;
        QTest::newRow("not docked") << false;
    }

    // Covers two moments: directly after construction, when no event has been handled, and after
    // the event loop has run. Only a docked window may have its tray icon at the first.
    void testDockedStart()
    {
        QFETCH(bool, docked);
        KConfigGroup(m_config, "General Options").writeEntry("Docked", docked);
        TestApp *app = newWindow();
        // A docked window needs its tray icon at once; a shown one registers it after its first paint.
        auto tray = [app]() {
            return app->findChild<KStatusNotifierItem *>(QStringLiteral("systemTray"));
        };
        // The lambda searches again on each call, as the icon may be created later. Here only the
        // docked window has one; the wait below gives the shown window time to catch up.
        QCOMPARE(tray() != nullptr, docked);
        QCOMPARE(app->isHidden(), docked);
        QTRY_VERIFY(tray());
        // The status follows the visibility of the window: Active while it is docked and the icon
        // is the way back, Passive while it is shown.
        QCOMPARE(tray()->status(), docked ? KStatusNotifierItem::Active : KStatusNotifierItem::Passive);
        QCOMPARE(app->isHidden(), docked);
        // The tray menu holds the very action of the window, not a second one, so whatever
        // disables or renames it applies in both places.
        QVERIFY(tray()->contextMenu()->actions().contains(app->actionCollection()->action(QStringLiteral("file_quit"))));
    }

    void testNoTrayNoDocking()
    {
        // Replaces the check from init() before the window is created, as the constructor already
        // decides whether the window starts docked.
        VelaApp::setTrayCheck([]() {
            return false;
        });
        KConfigGroup(m_config, "General Options").writeEntry("Docked", true);
        TestApp *app = newWindow();
        // Docked last time, but with nothing to dock into the window shows itself.
        QVERIFY(QTest::qWaitForWindowExposed(app));
        QVERIFY(app->isVisible());
        // Minimising with the dock preference on leaves a minimised window, not a hidden one.
        app->getSettings()->dock = true;
        app->showMinimized();
        QTRY_VERIFY(app->isMinimized());
        // The dock that would follow the minimising is run, if there is one.
        runPendingEvents();
        QVERIFY(!app->isHidden());
        app->saveOptions();
        // True was stored before the start, so reading false shows that saveOptions() rewrote the
        // entry. Otherwise the next start would again try to dock.
        QCOMPARE(KConfigGroup(m_config, "General Options").readEntry("Docked", true), false);
    }

    // The first half follows the icon's arrival in a shown window, the second docks the window and
    // brings it back through the icon.
    void testTrayAfterFirstPaint()
    {
        PaintOrder order;
        TestApp *app = newWindow();
        order.window = app;
        // Installed before the event loop gets a chance to run, so the first paint is not missed.
        // For the same reason the next check can still expect no icon.
        qApp->installEventFilter(&order);
        QVERIFY(!app->findChild<KStatusNotifierItem *>(QStringLiteral("systemTray")));
        QTRY_VERIFY(app->findChild<KStatusNotifierItem *>(QStringLiteral("systemTray")));
        qApp->removeEventFilter(&order);
        QVERIFY(order.painted);
        // Activating the tray icon brings a docked window back.
        app->getSettings()->dock = true;
        app->dock();
        QVERIFY(app->isHidden());
        KStatusNotifierItem *tray = app->findChild<KStatusNotifierItem *>(QStringLiteral("systemTray"));
        QCOMPARE(tray->status(), KStatusNotifierItem::Active);
        // Emits the signal that the item sends when the user clicks the icon, so no real tray has
        // to be present. The window is expected back at once, without a wait.
        Q_EMIT tray->activateRequested(true, QPoint());
        QVERIFY(app->isVisible());
        QCOMPARE(tray->status(), KStatusNotifierItem::Passive);
    }

    // Docked is stored as true only if the window is hidden and the dock preference is on. A
    // window hidden without the preference must come back visible at the next start.
    void testDockedIsSaved_data()
    {
        QTest::addColumn<bool>("dockPreference");
        QTest::addColumn<bool>("hide");
        QTest::addColumn<bool>("expected");
        QTest::newRow("docked in the tray") << true << true << true;
        QTest::newRow("shown") << true << false << false;
        QTest::newRow("hidden without the dock preference") << false << true << false;
    }

    void testDockedIsSaved()
    {
        QFETCH(bool, dockPreference);
        QFETCH(bool, hide);
        QFETCH(bool, expected);
        TestApp *app = newWindow();
        app->getSettings()->dock = dockPreference;
        if (hide)
            app->dock();
        app->saveOptions();
        // The default is the opposite of the expected value, so a missing entry fails in every
        // row: where true is expected, an absent key would read as false.
        QCOMPARE(KConfigGroup(m_config, "General Options").readEntry("Docked", !expected), expected);
    }

    void testMinimiseDocks_data()
    {
        QTest::addColumn<bool>("dockPreference");
        QTest::newRow("dock on") << true;
        QTest::newRow("dock off") << false;
    }

    // Hiding follows the minimising through the event loop, hence the waits. With the preference
    // off there is nothing to wait for, so pending events are run before the window is checked for
    // still being there.
    void testMinimiseDocks()
    {
        QFETCH(bool, dockPreference);
        TestApp *app = newWindow();
        QVERIFY(QTest::qWaitForWindowExposed(app));
        app->getSettings()->dock = dockPreference;
        app->showMinimized();
        if (dockPreference) {
            QTRY_VERIFY(app->isHidden());
            QCOMPARE(app->findChild<KStatusNotifierItem *>(QStringLiteral("systemTray"))->status(), KStatusNotifierItem::Active);
        } else {
            QTRY_VERIFY(app->isMinimized());
            // The dock that would follow the minimising is run, if there is one.
            runPendingEvents();
            QVERIFY(!app->isHidden());
        }
    }

    void testPreferencesAreSaved()
    {
        TestApp *app = newWindow();
        app->getSettings()->server = QStringLiteral("calendar.example.org");
        app->getSettings()->workdays = {1, 2, 3};
        app->saveOptions();
        const KConfigGroup group(m_config, "Preferences");
        QCOMPARE(group.readEntry("Server", QString()), QStringLiteral("calendar.example.org"));
        QCOMPARE(group.readEntry("Workdays", QList<int>()), QList<int>({1, 2, 3}));
        // The test never sets a port, so this shows that untouched defaults are written to the
        // file too. The default of 0 in the read rules out a missing key.
        QCOMPARE(group.readEntry("Port", 0), 7070);
        QVERIFY(group.hasKey("AutoSave"));
    }

    void testConfigFileIsPrivate_data()
    {
        QTest::addColumn<bool>("existedReadable");
        QTest::newRow("new file") << false;
        QTest::newRow("existing readable file") << true;
    }

    // Checks the mode of the configuration file at three points: after the window is created,
    // after the window saved its options, and after another group was written to the file.
    void testConfigFileIsPrivate()
    {
        QFETCH(bool, existedReadable);
        const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + QCoreApplication::applicationName()
            + QStringLiteral("rc");
        // Earlier tests have used the same file. It is removed so that the first row really starts
        // without one.
        QFile::remove(path);
        if (existedReadable) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[Preferences]\nPass=0123456789abcdef0123456789abcdef\n");
            file.close();
            // Readable by everybody, which is mode 0644. The window is expected to narrow this at
            // its start and still read the stored value.
            QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        }
        // The configuration object is shared and still holds what it read before. It has to read
        // again after the file was removed or rewritten behind its back.
        m_config->reparseConfiguration();
        // On Unix Qt reports the rights of the current user beside those of the owner, so mode
        // 0600 comes back as four flags. Comparing with the two owner flags alone would fail.
        const QFileDevice::Permissions privateMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;

        TestApp *app = newWindow();
        QCOMPARE(app->configFilePath(), path);
        // Before anything was written.
        QVERIFY(QFile::exists(path));
        QCOMPARE(QFile::permissions(path), privateMode);
        if (existedReadable)
            QCOMPARE(app->getNetState()->credential().digest(), QStringLiteral("0123456789abcdef0123456789abcdef"));

        app->signIn(QStringLiteral("fedcba9876543210fedcba9876543210"));
        app->saveOptions();
        QCOMPARE(QFile::permissions(path), privateMode);
        QVERIFY(readFile(path).contains("Pass=fedcba9876543210fedcba9876543210"));

        // Other writers of the file (recent files, toolbar layouts) keep its mode.
        KConfigGroup(m_config, "Somebody else").writeEntry("Key", 1);
        m_config->sync();
        QCOMPARE(QFile::permissions(path), privateMode);
    }

    // Cancelling the question must leave everything as it was: window open, changes unsaved. This
    // is one of three outcomes of a close with changes; the next two tests drop them and save
    // them.
    void testCloseRefusedWhenSaveCancelled()
    {
        TestApp *app = newWindow();
        QVERIFY(QTest::qWaitForWindowExposed(app));
        modify(app);
        ModalAnswerer helper(QDialog::staticMetaObject, ModalAnswerer::press(QDialogButtonBox::RejectRole));
        // close() returns false when the window refuses the close event. The question is asked
        // inside this call, so the helper has to be waiting already.
        QVERIFY(!app->close());
        QVERIFY(helper.answered());
        QVERIFY(helper.texts().contains(QStringLiteral("The current file has been modified.\nDo you want to save it?")));
        // A close or deletion still on its way is run.
        runPendingEvents();
        // The list entry turns null if the window was deleted after all. It is checked first,
        // because app is a plain pointer and must not be used in that case.
        QVERIFY(m_windows.last());
        QVERIFY(app->isVisible());
        QVERIFY(app->getDocument()->isModified());
    }

    void testCloseAcceptedWhenChangesDropped()
    {
        // A QPointer, because an accepted close deletes the window later from the event loop. The
        // test waits for that deletion and must not keep a plain pointer across it.
        QPointer<TestApp> app = newWindow();
        QVERIFY(QTest::qWaitForWindowExposed(app));
        modify(app);
        ModalAnswerer helper(QDialog::staticMetaObject, ModalAnswerer::press(QDialogButtonBox::NoRole));
        QVERIFY(app->close());
        QVERIFY(helper.answered());
        QTRY_VERIFY(app.isNull());
    }

    // With a file name and automatic saving on, the close writes the calendar without a question.
    // No answerer is set up, so a dialog would have nobody to press its button.
    void testCloseSavesNamedCalendarWithoutAsking()
    {
        const QString file = writeCalendar(QStringLiteral("named.xml"), QStringLiteral("First"));
        QPointer<TestApp> app = newWindow();
        app->openDocumentFile(QUrl::fromLocalFile(file));
        QVERIFY(app->getSettings()->autoSave);
        modify(app);
        QVERIFY(app->close());
        QTRY_VERIFY(app.isNull());
        QVERIFY(readFile(file).contains("Added"));
        // The last window stored the options, with the calendar to open next time.
        QCOMPARE(KConfigGroup(m_config, "General Options").readEntry("DocURL", QString()), file);
    }

    void testAboutSaysOrLater()
    {
        const KAboutData about = orviaAboutData();
        QCOMPARE(about.licenses().size(), 1);
        QCOMPARE(about.licenses().first().spdx(), QStringLiteral("GPL-2.0+"));
        // What the user reads in Help → About Orvia.
        KAboutApplicationDialog dialog(about);
        QStringList texts;
        const QList<QLabel *> labels = dialog.findChildren<QLabel *>();
        for (const QLabel *label : labels)
            texts << label->text();
        QVERIFY2(texts.join(QLatin1Char('\n')).contains(QStringLiteral("version 2 or (at your option) any later version")),
                 qPrintable(texts.join(QLatin1Char('|'))));
    }

    void testCloseOfUntouchedWindowAsksNothing()
    {
        // A port nobody listens on: a synchronisation started by the close would fail and then ask.
        quint16 port = 0;
        {
            // Port 0 lets the system choose a free port. The probe stops listening at the end of
            // the block, so the number remains but connections to it are refused.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        QPointer<TestApp> app = newWindow();
        QVERIFY(QTest::qWaitForWindowExposed(app));
        VelaSettings *settings = app->getSettings();
        settings->server = QStringLiteral("127.0.0.1");
        settings->user = QStringLiteral("anna");
        settings->port = port;
        // Both automatic functions are on and a server is set, so the only reason left for the
        // close to do nothing is that the calendar has no changes.
        settings->autoSync = true;
        settings->autoSave = true;
        ModalRecorder dialogs;
        QVERIFY(app->close());
        QTRY_VERIFY(app.isNull());
        QVERIFY2(dialogs.seen().isEmpty(), qPrintable(dialogs.allTexts().join(QLatin1Char('|'))));
    }

    // The server accepts connections but never answers, which keeps the network task running for
    // as long as the test wants. The close must be refused, remembered, and carried out once the
    // task has ended.
    void testCloseDeferredWhileNetworkTaskRuns()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QList<QTcpSocket *> peers;
        connect(&server, &QTcpServer::newConnection, this, [&server, &peers]() {
            // One signal can stand for several waiting connections, so all of them are taken.
            while (QTcpSocket *peer = server.nextPendingConnection())
                peers << peer;
        });

        QPointer<TestApp> app = newWindow();
        QVERIFY(QTest::qWaitForWindowExposed(app));
        VelaSettings *settings = app->getSettings();
        settings->server = QStringLiteral("127.0.0.1");
        settings->user = QStringLiteral("anna");
        settings->port = server.serverPort();
        app->netTask(2, QString(), true);
        QTRY_COMPARE(app->getNetStatus(), 2);
        // The status changes as soon as the task starts. Waiting for the connection as well makes
        // sure that a request is really open when the window is asked to close.
        QTRY_COMPARE(peers.size(), 1);

        // The refused close leaves a locked window: no editing, no new synchronisation, and a
        // message that says what it is waiting for.
        QVERIFY(!app->close());
        QVERIFY(app);
        QVERIFY(app->getEditLock());
        QVERIFY(!app->actionCollection()->action(QStringLiteral("synchronize"))->isEnabled());
        QCOMPARE(app->statusBar()->findChild<QLabel *>(QStringLiteral("statusMessage"))->text(), QStringLiteral("Waiting for network operations to finish..."));
        // A close or deletion still on its way is run.
        runPendingEvents();
        QVERIFY(app);

        // Each request ends when the server closes its connection; after the last one the window goes.
        int closed = 0;
        // Ending one request may start another, so connections are closed one by one until the
        // window is gone. The limit of ten keeps a window that goes on connecting from holding the
        // test for ever.
        while (app && closed < 10) {
            QTRY_VERIFY(peers.size() > closed || !app);
            if (!app)
                break;
            // With closed at 0 this ends the first connection and sets closed to 1. The wait below
            // then ends with a second connection, with a changed network status, or with the
            // window gone.
            peers.at(closed++)->disconnectFromHost();
            QTRY_VERIFY(!app || peers.size() > closed || app->getNetStatus() != 2);
        }
        QTRY_VERIFY(app.isNull());
        // The sockets are children of the server, which is destroyed later. A child that is
        // deleted first leaves its parent's list, so nothing is deleted twice.
        qDeleteAll(peers);
    }

    // Walks through the whole cycle: the session is saved with unsaved changes, a second window
    // restores it, and saving there brings the changes into the user's file. Until that last step
    // the file must stay untouched.
    void testSessionSaveWithAutoSaveOffKeepsFileAndWritesRecovery()
    {
        const QString file = writeCalendar(QStringLiteral("session.xml"), QStringLiteral("First"));
        const QByteArray before = readFile(file);
        TestApp *app = newWindow();
        app->openDocumentFile(QUrl::fromLocalFile(file));
        app->getSettings()->autoSave = false;
        modify(app);

        // SimpleConfig uses just this file, without merging in system-wide or global settings, so
        // the group holds only what saveProperties() wrote.
        KConfig session(m_dir->filePath(QStringLiteral("session")), KConfig::SimpleConfig);
        KConfigGroup group(&session, "Window1");
        app->saveProperties(group);
        QCOMPARE(group.readEntry("filename", QString()), QUrl::fromLocalFile(file).toString());
        QCOMPARE(group.readEntry("modified", false), true);
        QCOMPARE(readFile(file), before);
        // The name depends on the calendar's URL and on the session group. The test derives it
        // from the same two values as the window, so the filename entry has to be kept as a URL
        // and not as a path.
        const QString recovery = VelaApp::recoveryFileName(QUrl::fromLocalFile(file).toString(), group.name());
        QVERIFY(QFile::exists(recovery));
        // The running window keeps working on its own file.
        QCOMPARE(app->getDocument()->URL(), QUrl::fromLocalFile(file));
        QVERIFY(app->getDocument()->isModified());

        TestApp *restored = newWindow();
        ModalAnswerer helper(QDialog::staticMetaObject, ModalAnswerer::press(QDialogButtonBox::AcceptRole));
        restored->readProperties(group);
        QVERIFY(helper.answered());
        // The dialog names the recovery copy. The 1 goes with a copy that was found;
        // testSessionRestoreWithoutRecoveryFile expects 0 for one that is not there.
        QCOMPARE(helper.texts().join(QString()), QStringLiteral("recover:1-") + recovery);
        VelaDoc *doc = restored->getDocument();
        QVERIFY(doc->isModified());
        // Two entries: First from the file and Added from modify(). The file alone has one, so the
        // content must come from the recovery copy.
        QCOMPARE(doc->count(), 2);
        // The copy is used up by the restore, while the document keeps the URL of the user's file
        // and stays modified until it is saved there.
        QVERIFY(!QFile::exists(recovery));
        QCOMPARE(doc->URL(), QUrl::fromLocalFile(file));
        QVERIFY(restored->windowTitle().contains(QStringLiteral("session.xml")));

        // Saving the recovered calendar writes the user's file.
        restored->slotFileSave();
        QVERIFY(!doc->isModified());
        QVERIFY(readFile(file).contains("Added"));
    }

    // With automatic saving on, the session save writes the calendar itself. There is then nothing
    // to recover, so no copy is made and the restore opens the file without a question.
    void testSessionSaveWithAutoSaveOnSavesTheFile()
    {
        const QString file = writeCalendar(QStringLiteral("session.xml"), QStringLiteral("First"));
        TestApp *app = newWindow();
        app->openDocumentFile(QUrl::fromLocalFile(file));
        modify(app);
        KConfig session(m_dir->filePath(QStringLiteral("session")), KConfig::SimpleConfig);
        KConfigGroup group(&session, "Window1");
        app->saveProperties(group);
        QCOMPARE(group.readEntry("modified", true), false);
        QVERIFY(readFile(file).contains("Added"));
        QVERIFY(!QFile::exists(VelaApp::recoveryFileName(QUrl::fromLocalFile(file).toString(), group.name())));

        TestApp *restored = newWindow();
        restored->readProperties(group);
        QCOMPARE(restored->getDocument()->count(), 2);
        QVERIFY(!restored->getDocument()->isModified());
    }

    void testSessionSaveFallsBackToRecoveryWhenTheFileCannotBeWritten()
    {
        QDir(m_dir->path()).mkdir(QStringLiteral("gone"));
        const QString file = writeCalendar(QStringLiteral("gone/session.xml"), QStringLiteral("First"));
        TestApp *app = newWindow();
        app->openDocumentFile(QUrl::fromLocalFile(file));
        QVERIFY(app->getSettings()->autoSave);
        modify(app);
        // With its folder gone the file cannot be created, whatever rights the user has. The
        // window still holds both entries in memory.
        QVERIFY(QDir(m_dir->filePath(QStringLiteral("gone"))).removeRecursively());

        KConfig session(m_dir->filePath(QStringLiteral("session")), KConfig::SimpleConfig);
        KConfigGroup group(&session, "Window1");
        ModalAnswerer error(QDialog::staticMetaObject, ModalAnswerer::press(QDialogButtonBox::AcceptRole));
        app->saveProperties(group);
        QVERIFY(error.answered());
        QVERIFY(error.texts().contains(QStringLiteral("Cannot write to the file.")));
        // Not saved, so the session must not say so: the changes wait in the recovery copy.
        QCOMPARE(group.readEntry("modified", false), true);

        TestApp *restored = newWindow();
        ModalAnswerer info(QDialog::staticMetaObject, ModalAnswerer::press(QDialogButtonBox::AcceptRole));
        restored->readProperties(group);
        QVERIFY(info.answered());
        // The file no longer exists, so both entries can only come from the recovery copy. The
        // document still points to the old place, where the user may want to save again.
        QCOMPARE(restored->getDocument()->count(), 2);
        QVERIFY(restored->getDocument()->isModified());
        QCOMPARE(restored->getDocument()->URL(), QUrl::fromLocalFile(file));
    }

    // Saves one good recovery copy, then makes the next write fail half way. The failure has to be
    // reported and the earlier copy must survive byte for byte.
    void testFailedRecoveryWriteKeepsTheLastCopy()
    {
        TestApp *app = newWindow();
        app->getSettings()->autoSave = false;
        modify(app);
        KConfig session(m_dir->filePath(QStringLiteral("session")), KConfig::SimpleConfig);
        KConfigGroup group(&session, "Window1");
        app->saveProperties(group);
        const QString recovery = VelaApp::recoveryFileName(app->getDocument()->URL().toString(), group.name());
        const QByteArray before = readFile(recovery);
        QVERIFY(before.contains("Added"));

        // With 101 entries the new copy is well above the limit of 4096 bytes set below, so the
        // write cannot succeed.
        for (int i = 0; i < 100; ++i)
            modify(app);
        // A file size limit makes the write itself fail, whatever the user's rights.
        struct rlimit saved;
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it
        // lets the write return an error that the program can handle.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        // Only the soft limit is lowered. The hard limit stays, so an ordinary process can raise
        // the soft one again afterwards.
        small.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        ModalAnswerer error(QDialog::staticMetaObject, ModalAnswerer::press(QDialogButtonBox::AcceptRole));
        app->saveProperties(group);
        // Limit and handler are put back before the next checks: a failed check leaves the
        // function at once, and the small limit would then spoil the writes of later tests.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(error.answered());
        QVERIFY(error.texts().contains(QStringLiteral("Cannot write to the file.")));
        QCOMPARE(readFile(recovery), before);
    }

    void testSessionSaveOfUntitledCalendar()
    {
        TestApp *app = newWindow();
        QVERIFY(app->getSettings()->autoSave);
        modify(app);
        KConfig session(m_dir->filePath(QStringLiteral("session")), KConfig::SimpleConfig);
        KConfigGroup group(&session, "Window1");
        // An untitled calendar has no folder of its own, so a save under its bare name would land
        // in the current directory. The state beforehand is kept because such a file might already
        // be there.
        const QString cwdFile = QDir::current().filePath(QStringLiteral("Untitled.xml"));
        const bool existedBefore = QFile::exists(cwdFile);
        app->saveProperties(group);
        // No stray file beside the program: the untitled calendar goes to the recovery copy.
        QCOMPARE(QFile::exists(cwdFile), existedBefore);
        QCOMPARE(group.readEntry("modified", false), true);

        TestApp *restored = newWindow();
        ModalAnswerer helper(QDialog::staticMetaObject, ModalAnswerer::press(QDialogButtonBox::AcceptRole));
        restored->readProperties(group);
        QVERIFY(helper.answered());
        QCOMPARE(restored->getDocument()->count(), 1);
        QVERIFY(restored->getDocument()->isModified());
        QVERIFY(restored->getDocument()->isUntitled());
    }

    // Both calendars are untitled, so their URLs cannot tell them apart; only the session group
    // makes the recovery names differ. With one shared name the second save would overwrite the
    // first.
    void testSessionSaveOfTwoUntitledWindowsKeepsBoth()
    {
        // Two windows of one session, both on a new calendar with unsaved changes.
        TestApp *first = newWindow();
        TestApp *second = newWindow();
        modify(first);
        modify(second);
        // The second window gets two entries and the first only one. The counts then show which
        // copy a restored window received, not just that it received one.
        modify(second);
        KConfig session(m_dir->filePath(QStringLiteral("session")), KConfig::SimpleConfig);
        KConfigGroup group1(&session, "WindowProperties1");
        KConfigGroup group2(&session, "WindowProperties2");
        first->saveProperties(group1);
        second->saveProperties(group2);

        const QList<QPair<KConfigGroup *, int>> windows{{&group1, 1}, {&group2, 2}};
        for (const auto &window : windows) {
            TestApp *restored = newWindow();
            ModalAnswerer helper(QDialog::staticMetaObject, ModalAnswerer::press(QDialogButtonBox::AcceptRole));
            restored->readProperties(*window.first);
            QVERIFY(helper.answered());
            QCOMPARE(restored->getDocument()->count(), window.second);
            QVERIFY(restored->getDocument()->isModified());
        }
    }

    void testSessionRestoreOfUnmodifiedUntitledCalendar()
    {
        TestApp *app = newWindow();
        KConfig session(m_dir->filePath(QStringLiteral("session")), KConfig::SimpleConfig);
        KConfigGroup group(&session, "Window1");
        app->saveProperties(group);
        QCOMPARE(group.readEntry("modified", true), false);

        // Nothing to open: no "Cannot open the file." for a file that never existed.
        TestApp *restored = newWindow();
        ModalRecorder dialogs;
        restored->readProperties(group);
        QVERIFY2(dialogs.seen().isEmpty(), qPrintable(dialogs.allTexts().join(QLatin1Char('|'))));
        QVERIFY(restored->getDocument()->isUntitled());
        QVERIFY(!restored->getDocument()->isModified());
    }

    void testSessionRestoreWithoutRecoveryFile()
    {
        KConfig session(m_dir->filePath(QStringLiteral("session")), KConfig::SimpleConfig);
        KConfigGroup group(&session, "Window1");
        const QString url = QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("gone.xml"))).toString();
        // Written by hand, as a session save would leave it for a modified calendar, but with
        // neither the calendar nor a recovery copy on disk.
        group.writeEntry("filename", url);
        group.writeEntry("modified", true);
        TestApp *restored = newWindow();
        ModalAnswerer helper(QDialog::staticMetaObject, ModalAnswerer::press(QDialogButtonBox::AcceptRole));
        restored->readProperties(group);
        QVERIFY(helper.answered());
        QCOMPARE(helper.texts().join(QString()), QStringLiteral("recover:0-") + VelaApp::recoveryFileName(url, group.name()));
        QVERIFY(restored->getDocument()->isUntitled());
        QCOMPARE(restored->getDocument()->count(), 0);
    }

    // The two calendars share a file name but not a folder. Their copies lie side by side, so the
    // name must take the folder into account, while still ending in the name the user knows.
    void testRecoveryNamesDiffer()
    {
        const QString a = VelaApp::recoveryFileName(QStringLiteral("file:///home/a/cal.xml"));
        const QString b = VelaApp::recoveryFileName(QStringLiteral("file:///home/b/cal.xml"));
        QVERIFY(a != b);
        QVERIFY(a.startsWith(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
        QVERIFY(a.endsWith(QStringLiteral("cal.xml")));
    }

    // The reminder window of app once it shows the entries with these local ids.
    static bool remindersShown(TestApp *app, const QList<quint32> &localids)
    {
        // Runs the event loop until the condition holds or the wait times out. The dialog is
        // fetched anew each time, as it may not exist yet. The ids are compared as lists, so their
        // order counts too.
        return QTest::qWaitFor([&]() {
            VelaReminderDialog *dialog = app->reminderDialog();
            return dialog && dialog->isVisible() && dialog->reminders() == localids;
        });
    }

    void testOverdueReminderIsGivenOnce()
    {
        TestApp *app = newWindow();
        VelaDoc *doc = app->getDocument();
        // The date is long past, so the reminder is overdue as soon as the alarm is armed.
        VelaEntry *e = doc->newEntry(VelaWire::Event, QDateTime(QDate(2002, 5, 7), QTime(9, 0)), QDateTime(QDate(2002, 5, 7), QTime(10, 0)));
        e->setTitle(QStringLiteral("Long ago"));
        e->reminder = 15;
        doc->addEntry(e);
        doc->updateAlarm();
        QVERIFY2(remindersShown(app, {e->localid}), "the reminder window listing the overdue entry");
        // Giving the reminder is recorded in the entry and counts as a change to the calendar.
        // Without that record the same reminder would come again after the next start.
        QVERIFY(e->reminderfired);
        QVERIFY(doc->isModified());
        // Re-arming after the reminder was given finds nothing left to remind of.
        doc->updateAlarm();
        QVERIFY(!doc->getAlarmEntry());
        app->reminderDialog()->dismissAllButton()->click();
        QVERIFY(!app->reminderDialog()->isVisible());
    }

    void testReminderDueAtOpeningFollowsFirstPaint()
    {
        PaintOrder order;
        // Installed before the window exists, so that neither a paint nor a dialog can slip by.
        // The window is made known to the filter right after its construction.
        qApp->installEventFilter(&order);
        // The window shows itself; before the event loop has drawn it, the calendar's timer finds a reminder due.
        TestApp *app = newWindow();
        order.window = app;
        VelaDoc *doc = app->getDocument();
        VelaEntry *e = doc->newEntry(VelaWire::Event, QDateTime(QDate(2002, 5, 7), QTime(9, 0)), QDateTime(QDate(2002, 5, 7), QTime(10, 0)));
        e->setTitle(QStringLiteral("Long ago"));
        e->reminder = 15;
        doc->addEntry(e);
        VelaEntryList due;
        due << e;
        // Called directly in place of the timer, with no event handled since the window was
        // created. The next two checks rely on that: nothing may be shown yet, and the entry may
        // not be marked yet.
        app->fireReminders(due);
        QVERIFY2(!order.dialogShown, "the reminder window came before the window was drawn");
        QVERIFY2(!e->reminderfired, "marked as given before it was shown");
        QVERIFY2(remindersShown(app, {e->localid}), "the reminder window listing the entry");
        qApp->removeEventFilter(&order);
        QVERIFY(order.dialogShown);
        QVERIFY(order.paintedBeforeDialog);
        QVERIFY(e->reminderfired);
        const QModelIndex title = app->reminderDialog()->list()->model()->index(0, 0);
        QCOMPARE(title.data().toString(), QStringLiteral("Long ago"));
    }

    // The entry of 5 March 2024 has a reminder of 15 and is overdue when the file is opened.
    // Nothing calls updateAlarm() here, so opening the calendar has to arm it.
    void testReminderDueAtOpeningIsGiven()
    {
        const QString file = writeCalendar(QStringLiteral("overdue.xml"), QStringLiteral("Long ago"), 15);
        // As the program starts: the window shows itself and opens the calendar before the event loop runs.
        TestApp *app = newWindow();
        app->openDocumentFile(QUrl::fromLocalFile(file));
        const VelaEntryList entries = app->getDocument()->getEntries(QDate(), 1, false);
        QCOMPARE(entries.size(), 1);
        QVERIFY2(remindersShown(app, {entries.first()->localid}), "the reminder window listing the overdue entry");
        QVERIFY(entries.first()->reminderfired);
        QVERIFY(app->getDocument()->isModified());
    }

    // A docked window is not painted. Reminders that waited for its first paint would never
    // appear, so the wait must apply to shown windows only.
    void testReminderOfHiddenWindowIsNotHeld()
    {
        TestApp *app = newWindow();
        app->dock();
        QVERIFY(app->isHidden());
        VelaDoc *doc = app->getDocument();
        VelaEntry *e = doc->newEntry(VelaWire::Event, QDateTime(QDate(2002, 5, 7), QTime(9, 0)), QDateTime(QDate(2002, 5, 7), QTime(10, 0)));
        e->reminder = 15;
        doc->addEntry(e);
        doc->updateAlarm();
        QVERIFY2(remindersShown(app, {e->localid}), "the reminder window of a docked window");
        QVERIFY(e->reminderfired);
    }

    void testImportTellsOfSkippedEntries()
    {
        const QString vcs = m_dir->filePath(QStringLiteral("partly.vcs"));
        QFile file(vcs);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The to-do has a start but no due time and is to be skipped; the event has both and is
        // kept. One file thus shows that a bad entry does not stop the import.
        file.write(
            "BEGIN:VCALENDAR\nVERSION:1.0\n"
            "BEGIN:VTODO\nSUMMARY:No due time\nDTSTART:20020508T000000\nEND:VTODO\n"
            "BEGIN:VEVENT\nSUMMARY:Kept\nDTSTART:20020507T090500\nDTEND:20020507T100000\nEND:VEVENT\n"
            "END:VCALENDAR\n");
        file.close();
        TestApp *app = newWindow();
        // The import opens two dialogs in turn, first for the file and then for the message, both
        // inside trigger(). Both answerers therefore have to be ready before it.
        ModalAnswerer fileDialog(QFileDialog::staticMetaObject, ModalAnswerer::chooseFile(vcs));
        ModalAnswerer helper(QDialog::staticMetaObject, ModalAnswerer::press(QDialogButtonBox::AcceptRole));
        app->actionCollection()->action(QStringLiteral("file_import"))->trigger();
        QVERIFY(helper.answered());
        QVERIFY(helper.texts().contains(QStringLiteral("One entry was skipped: it has no valid start or end.")));
        const VelaEntryList entries = app->getDocument()->getEntries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first()->title, QStringLiteral("Kept"));
    }

    void testTempFilesGoWithTheWindow()
    {
        TestApp *app = newWindow();
        QTemporaryFile *file = app->createTempFile();
        QVERIFY(file);
        // The name is copied out, because the file object belongs to the window and must not be
        // touched after the window is deleted.
        const QString name = file->fileName();
        QVERIFY(QFile::exists(name));
        QCOMPARE(QFile::permissions(name) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        delete app;
        QVERIFY(!QFile::exists(name));
    }

private:
    // Creates a window and notes it, so that cleanup() removes it even if the test fails. A test
    // may delete or close it earlier, as the list holds QPointers.
    TestApp *newWindow()
    {
        auto *app = new TestApp;
        m_windows << app;
        return app;
    }

    void resetConfig()
    {
        // The list is a copy, so deleting groups while going through it does no harm. sync() then
        // carries the deletion to the file, for tests that look at the file itself.
        const QStringList groups = m_config->groupList();
        for (const QString &group : groups)
            m_config->deleteGroup(group);
        m_config->sync();
    }

    // Adds one entry titled Added on 4 March 2024, so each call raises the count by one and leaves
    // a word to search for in files. A failed check here returns only from this helper; the
    // calling test goes on.
    static void modify(VelaApp *app)
    {
        VelaDoc *doc = app->getDocument();
        VelaEntry *e = doc->newEntry(VelaWire::Event, QDateTime(QDate(2024, 3, 4), QTime(10, 0)), QDateTime(QDate(2024, 3, 4), QTime(11, 0)));
        e->setTitle(QStringLiteral("Added"));
        doc->addEntry(e);
        doc->slotUpdateAllViews(nullptr);
        QVERIFY(doc->isModified());
    }

    // Writes a calendar with one entry on 5 March 2024 through the document class itself, without
    // a window, and returns its local path. An existing file of that name is overwritten, and a
    // subfolder in the name has to exist already.
    QString writeCalendar(const QString &name, const QString &title, quint32 reminder = 0) const
    {
        // Declared before the document that points to it, so it is destroyed after it.
        VelaQuietHost host;
        VelaDoc doc(&host);
        doc.newDocument();
        VelaEntry *e = doc.newEntry(VelaWire::Event, QDateTime(QDate(2024, 3, 5), QTime(9, 0)), QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
        e->setTitle(title);
        e->reminder = reminder;
        doc.addEntry(e);
        QUrl url = QUrl::fromLocalFile(m_dir->filePath(name));
        doc.saveDocument(url, true);
        return url.toLocalFile();
    }

    KSharedConfigPtr m_config;
    // Replaced by init(); the old object deletes its folder with everything in it, so files of one
    // test do not reach the next.
    QScopedPointer<QTemporaryDir> m_dir;
    // Does not own the windows: an entry turns null when its window goes, and cleanup() deletes
    // those that are left.
    QList<QPointer<TestApp>> m_windows;
};

ORVIA_TEST_MAIN(TestVelaApp)
#include "testvelaapp.moc"

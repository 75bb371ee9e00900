// SPDX-License-Identifier: GPL-2.0-or-later
// The calendar window's actions and commands: menus and toolbar, enabling rules, edit lock, clipboard, entry commands, auto-save.
#include "app/velaapp.h"
#include "app/velasettings.h"
#include "apptestenv.h"
#include "document/veladoc.h"
#include "document/velaquiethost.h"
#include "document/velaxml.h"
#include "model/velaclock.h"
#include "model/velaentry.h"
#include "model/velawire.h"
#include "views/veladay.h"
#include "views/veladayentry.h"
#include "views/veladayview.h"
#include "views/velamainview.h"
#include "views/velaview.h"

#include "testsupport/modalanswerer.h"
#include "testsupport/testmain.h"

#include <KActionCollection>
#include <KConfigGroup>
#include <KLocalizedString>
#include <KRecentFilesAction>
#include <KSharedConfig>
#include <KToolBar>

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>

namespace
{
// Every action of the window, with its shortcut where it has a single key of its own.
struct ActionInfo {
    // Also the name the action is looked up under in the window's action collection, and the name
    // of its data row, so a failure report shows which action is meant.
    const char *name;
    const char *tip;
    // Three cases: a positive value is the exact single-key shortcut, 0 demands that the action
    // has no shortcut, and -1 leaves the shortcut unchecked. So Qt::Key_G must match
    // QKeySequence(Qt::Key_G), while for "file_save" the test looks just at the tip and the menu.
    int key;
};

// The tips are compared literally with the tool tips of the actions, so a change of wording in the
// window needs the same change here. The check runs from this table to the window: an action added
// to the window without a row here is not noticed.
const ActionInfo s_actions[] = {
    {"file_new_window", "Opens a new calendar window", 0},
    {"file_new", "Creates a new calendar", -1},
    {"file_open", "Opens an existing calendar", -1},
    {"file_open_recent", "Opens a recently used calendar file", -1},
    {"file_remote", "Opens a calendar from the server", 0},
    {"file_save", "Saves the actual calendar", -1},
    {"file_save_as", "Saves the actual calendar as...", -1},
    {"file_import", "Import calendar entries from an iCalendar or vCalendar file", 0},
    {"file_export", "Export the calendar to an iCalendar or vCalendar file", 0},
    {"file_archive", "Archive old calendar entries", 0},
    {"file_close", "Closes the actual calendar", -1},
    {"file_print", "Prints out the current calendar view", -1},
    {"file_quit", "Quits the application", -1},
    {"edit_cut", "Cuts the selected entry and puts it to the clipboard", -1},
    {"edit_copy", "Copies the selected entry to the clipboard", -1},
    {"edit_paste", "Pastes the clipboard contents to actual position", -1},
    {"edit_delete", "Delete the selected event", Qt::Key_Delete},
    {"go_today", "Go to todays date", Qt::Key_G},
    {"view_1_day", "View 1 calendar day", Qt::Key_1},
    {"view_5_day", "View 5 calendar days", Qt::Key_5},
    {"view_7_day", "View 7 calendar days", Qt::Key_7},
    {"view_month", "View calendar month", Qt::Key_M},
    {"view_list", "View list of calendar entries", Qt::Key_L},
    {"new_entry", "Create a new event", Qt::Key_N},
    {"new_todo", "Create a new to-do task", Qt::Key_T},
    {"purge_todo", "Remove completed To-Do tasks", 0},
    {"edit_entry", "Edit the selected event", Qt::Key_E},
    {"view_entry", "View the selected event", Qt::Key_I},
    {"synchronize", "Synchronize calendar with the server", Qt::Key_S},
    {"changepass", "Change password on the server", 0},
    {"options_configure", "Change settings in preferences", -1},
    {"options_configure_keybinding", "Change configured shortcuts", -1},
    {"options_configure_toolbars", "Change toolbar contents", -1},
    {"options_show_toolbar", "Enables/disables the toolbar", -1},
    {"options_show_statusbar", "Enables/disables the statusbar", -1},
};

// Walks the menu tree depth first and gathers action pointers into the caller's set. The action
// that opens a submenu is put in as well as the contents of that submenu, so nested commands count
// as reachable at whatever depth they sit.
void collectMenuActions(const QList<QAction *> &actions, QSet<QAction *> &found)
{
    for (QAction *action : actions) {
        found.insert(action);
        if (action->menu())
            collectMenuActions(action->menu()->actions(), found);
    }
}

}

// Each test gets a new calendar window in m_app, with an empty configuration, an empty clipboard
// and the clock standing at 14:20 on 13 March 2024. Tests drive the window through its actions or
// keys and then read the document, the views, the clipboard or the configuration. Further windows
// need no clean-up of their own, since cleanup() deletes whatever calendar windows remain.
class TestVelaAppActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once for the whole class. The configuration object is kept because init() empties it
    // for each test and the quit test reads from it what the window has written.
    void initTestCase()
    {
        m_config = initAppTestEnvironment();
    }

    // The order matters: configuration, clipboard and clock are set before the window is built,
    // because the window may read them while it starts. A stored view type or an entry left on the
    // clipboard by one test would otherwise reach the next.
    void init()
    {
        m_dir.reset(newCalendarFolder());
        QVERIFY(m_dir->isValid());
        // groupList() returns a list of its own, so the groups can be deleted while the loop runs
        // over it.
        const QStringList groups = m_config->groupList();
        for (const QString &group : groups)
            m_config->deleteGroup(group);
        m_config->sync();
        QApplication::clipboard()->clear();
        VelaClock::setNowForTesting(QDateTime(QDate(2024, 3, 13), QTime(14, 20)));

        m_app = new VelaApp;
        m_app->activateWindow();
        // The tests send shortcuts to the window, and Qt hands a shortcut to an action just when
        // its window is active. Without this wait the first key of a test could be lost.
        QVERIFY(QTest::qWaitForWindowActive(m_app));
        m_app->getMainView()->setDate(VelaClock::today());
    }

    // Undoes what outlives a single window: the drag runner is static, the entry dialog answerer
    // is a member, and the clock is global. An empty function and an invalid date and time take
    // the test values away again.
    void cleanup()
    {
        VelaDayEntry::setDragRunner({});
        m_entryDialog.reset();
        VelaClock::setNowForTesting(QDateTime());
        // windows() builds a separate list, so deleting a window, which takes it out of
        // KMainWindow's own member list, does not disturb the loop. Second windows opened by a
        // test are found here too. Where a test has already closed its last window, the list is
        // empty and nothing is deleted.
        for (VelaApp *window : KMainWindow::memberList().isEmpty() ? QList<VelaApp *>() : windows()) {
            window->getDocument()->setModified(false);
            delete window;
        }
        m_app.clear();
    }

    void testEveryActionIsInTheMenuBar_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<int>("key");
        for (const ActionInfo &info : s_actions)
            QTest::newRow(info.name) << QString::fromLatin1(info.name) << QString::fromLatin1(info.tip) << info.key;
    }

    // Finds the action by name, checks tip and key, then proves that a user can reach it from the
    // menu bar. The last step compares pointers, so a separate menu item with the same text would
    // not do.
    void testEveryActionIsInTheMenuBar()
    {
        QFETCH(QString, name);
        QFETCH(QString, tip);
        QFETCH(int, key);
        QAction *action = m_app->actionCollection()->action(name);
        QVERIFY2(action, qPrintable(name));
        QCOMPARE(action->toolTip(), tip);
        if (key > 0)
            QCOMPARE(action->shortcut(), QKeySequence(key));
        else if (key == 0)
            QVERIFY(action->shortcut().isEmpty());
        QSet<QAction *> reachable;
        // The top-level actions of the menu bar are the menus themselves; the helper goes down
        // into them from there.
        collectMenuActions(m_app->menuBar()->actions(), reachable);
        QVERIFY2(reachable.contains(action), qPrintable(name));
    }

    // text() returns the label with its mnemonic mark, so the ampersand in "New &To-Do Task"
    // belongs to the expected value, and "New calendar" must come without one.
    void testNewCalendarLabel()
    {
        QCOMPARE(m_app->actionCollection()->action(QStringLiteral("file_new"))->text(), QStringLiteral("New calendar"));
        QCOMPARE(m_app->actionCollection()->action(QStringLiteral("new_todo"))->text(), QStringLiteral("New &To-Do Task"));
    }

    void testMainToolBar()
    {
        KToolBar *bar = m_app->toolBar(QStringLiteral("mainToolBar"));
        QVERIFY(bar);
        QVERIFY(bar->isVisible());
        // The handful of common commands, in this order; the rest is in the menus.
        QStringList names;
        // KActionCollection gives an action its collection name as object name, so the names
        // listed below are the same ones the action table uses. Separators are written as "|" to
        // make the grouping part of the comparison.
        for (const QAction *action : bar->actions())
            names << (action->isSeparator() ? QStringLiteral("|") : action->objectName());
        QCOMPARE(names,
                 QStringList({QStringLiteral("new_entry"),
                              QStringLiteral("new_todo"),
                              QStringLiteral("|"),
                              QStringLiteral("go_today"),
                              QStringLiteral("view_1_day"),
                              QStringLiteral("view_5_day"),
                              QStringLiteral("view_7_day"),
                              QStringLiteral("view_month"),
                              QStringLiteral("view_list"),
                              QStringLiteral("|"),
                              QStringLiteral("synchronize")}));
        // The view switches show their icons only beside the texts of the others.
        QCOMPARE(m_app->actionCollection()->action(QStringLiteral("view_month"))->priority(), QAction::LowPriority);
        // The counterpart of the low priority above: Qt drops the text of a low priority action
        // when the style is text beside icon, and a normal one keeps it. That is what saves the
        // width which the button check below depends on.
        QCOMPARE(m_app->actionCollection()->action(QStringLiteral("new_entry"))->priority(), QAction::NormalPriority);
        // At the first-start width on a 1600 pixels wide screen every button fits, text beside icon:
        // none is pushed into the overflow menu.
        bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_app->resize(1200, 750);
        // Resizing takes effect through the event loop, so each button is polled for a while
        // instead of being read once. Actions without a widget on the bar are passed over, and a
        // failure names the action whose button is hidden.
        for (QAction *action : bar->actions()) {
            if (QWidget *button = bar->widgetForAction(action))
                QTRY_VERIFY2(button->isVisible(), qPrintable(action->objectName()));
        }
    }

    // The three commands lead to the same view type, 0, and differ in the number of days shown, so
    // both values have to be compared to tell them apart.
    void testViewCommands_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("size");
        QTest::newRow("1 day") << QStringLiteral("view_1_day") << 0 << 1;
        QTest::newRow("5 days") << QStringLiteral("view_5_day") << 0 << 5;
        QTest::newRow("7 days") << QStringLiteral("view_7_day") << 0 << 7;
    }

    void testViewCommands()
    {
        QFETCH(QString, action);
        QFETCH(int, type);
        QFETCH(int, size);
        m_app->actionCollection()->action(action)->trigger();
        QCOMPARE(m_app->getMainView()->getType(), type);
        QCOMPARE(m_app->getMainView()->getSize(), size);
    }

    void testGoToday()
    {
        // init() has already set the view to today, so it must first be moved elsewhere; otherwise
        // the key could do nothing and the comparison would still hold.
        m_app->getMainView()->setDate(QDate(2020, 1, 1));
        QTest::keyClick(m_app, Qt::Key_G);
        QCOMPARE(m_app->getMainView()->getDate(), QDate(2024, 3, 13));
    }

    // The view is stored by one window and read by the next. saveOptions() has to come before the
    // delete, and the new window must be built after it, since it takes over the stored view at
    // its start.
    void testViewTypeComesBack()
    {
        m_app->actionCollection()->action(QStringLiteral("view_7_day"))->trigger();
        m_app->saveOptions();
        delete m_app.data();
        // This window is not put into m_app, which is null after the delete. cleanup() still finds
        // it through the member list.
        auto *again = new VelaApp;
        QCOMPARE(again->getMainView()->getType(), 0);
        QCOMPARE(again->getMainView()->getSize(), 7);
    }

    // Each row sets the access right of the calendar, its owner, the user in the settings, the
    // owner and access value of the entry, and the lock. View and copy are on in all rows. Cut and
    // delete go together: they need right 4, no lock and an entry whose user is the calendar's
    // owner, as in the first and last rows. With right 3 an entry can be edited but not removed,
    // and access 2 takes editing away as well.
    void testEnablingRules_data()
    {
        QTest::addColumn<int>("right");
        QTest::addColumn<int>("docUser");
        QTest::addColumn<int>("origUser");
        QTest::addColumn<int>("entryUser");
        QTest::addColumn<int>("access");
        QTest::addColumn<bool>("lock");
        QTest::addColumn<QString>("expected"); // edit, view, copy, cut, delete
        QTest::newRow("own calendar") << 4 << 5 << 5 << 5 << 1 << false << QStringLiteral("EVCXD");
        QTest::newRow("own calendar, locked") << 4 << 5 << 5 << 5 << 1 << true << QStringLiteral("-VC--");
        QTest::newRow("own calendar, entry of another user") << 4 << 5 << 5 << 9 << 1 << false << QStringLiteral("-VC--");
        QTest::newRow("other calendar, read") << 2 << 7 << 5 << 7 << 1 << false << QStringLiteral("-VC--");
        QTest::newRow("other calendar, write") << 3 << 7 << 5 << 7 << 1 << false << QStringLiteral("EVC--");
        QTest::newRow("other calendar, write, private") << 3 << 7 << 5 << 7 << 2 << false << QStringLiteral("-VC--");
        QTest::newRow("other calendar, full, private") << 4 << 7 << 5 << 7 << 2 << false << QStringLiteral("EVCXD");
    }

    // Opens a calendar with one entry, selects that entry and compares the five commands with the
    // expected letters. Taking the selection away must then switch off all five, including view
    // and copy, whatever the rights are.
    void testEnablingRules()
    {
        QFETCH(int, right);
        QFETCH(int, docUser);
        QFETCH(int, origUser);
        QFETCH(int, entryUser);
        QFETCH(int, access);
        QFETCH(bool, lock);
        QFETCH(QString, expected);
        openCalendar(right, docUser, {{entryUser, access, QStringLiteral("Meeting")}});
        m_app->getSettings()->origUserid = quint32(origUser);
        // This has to follow openCalendar(), which leaves a calendar with right 2 locked. The row
        // "other calendar, read" sets the lock to false here, so its result comes from the access
        // right and not from the lock.
        m_app->setEditLock(lock);
        // A null date asks for entries of any day. The second argument is the type: 1 for events
        // and 2 for to-do tasks, as in the other tests here.
        VelaEntry *entry = m_app->getDocument()->getEntries(QDate(), 1).first();
        view()->setSelectedEntry(entry, true);
        QCOMPARE(enabledCommands(), expected);

        view()->clearSelectedEntry(true);
        QCOMPARE(enabledCommands(), QStringLiteral("-----"));
    }

    // The lock must work in both directions: synchronizing is off while it is held and comes back
    // when it is released. Each change is checked straight after the call, with no event handling
    // between.
    void testEditLock()
    {
        QAction *sync = m_app->actionCollection()->action(QStringLiteral("synchronize"));
        QVERIFY(sync->isEnabled());
        m_app->setEditLock(true);
        QVERIFY(m_app->getEditLock());
        QVERIFY(!sync->isEnabled());
        m_app->setEditLock(false);
        QVERIFY(!m_app->getEditLock());
        QVERIFY(sync->isEnabled());
    }

    // Right 2 alone brings the lock; the test never calls setEditLock() itself. Since the lock is
    // on, synchronizing is off from the start.
    void testReadOnlyCalendarOpensLocked()
    {
        openCalendar(2, 7, {{7, 1, QStringLiteral("Theirs")}});
        QVERIFY(m_app->getEditLock());
        QVERIFY(!m_app->actionCollection()->action(QStringLiteral("synchronize"))->isEnabled());
    }

    // The save action has to follow the modified mark itself. It goes on when adding an entry sets
    // the mark and off when the mark is cleared directly, without a save having taken place.
    void testSaveFollowsModified()
    {
        QAction *save = m_app->actionCollection()->action(QStringLiteral("file_save"));
        QVERIFY(!save->isEnabled());
        addEvent(QStringLiteral("One"), QDateTime(QDate(2024, 3, 13), QTime(9, 0)));
        QVERIFY(save->isEnabled());
        m_app->getDocument()->setModified(false);
        QVERIFY(!save->isEnabled());
    }

    // One copy puts two forms of the entry on the clipboard: the application's own format, which
    // the paste command looks for, and plain text for other programs.
    void testCopyPutsEntryAndVCalendarText()
    {
        VelaEntry *entry = addEvent(QStringLiteral("Lunch"), QDateTime(QDate(2024, 3, 13), QTime(12, 0)));
        view()->setSelectedEntry(entry, true);
        QTest::keySequence(m_app, QKeySequence::Copy);
        const QMimeData *data = QApplication::clipboard()->mimeData();
        QVERIFY(data->hasFormat(QStringLiteral("application/orvia-entry")));
        // A text editor gets the vCalendar text.
        QVERIFY(QApplication::clipboard()->text().startsWith(QStringLiteral("BEGIN:VCALENDAR")));
        QVERIFY(QApplication::clipboard()->text().contains(QStringLiteral("SUMMARY:Lunch")));
        // The paste action reacts to the clipboard's change, which may be reported through the
        // event loop, so its state is polled and not read at once.
        QTRY_VERIFY(m_app->actionCollection()->action(QStringLiteral("edit_paste"))->isEnabled());
    }

    // Paste needs both an entry on the clipboard and write access to the calendar: right 3 is
    // enough and right 2 is not. Plain text does not enable it even with full access.
    void testPasteEnabling_data()
    {
        QTest::addColumn<int>("right");
        QTest::addColumn<bool>("entryOnClipboard");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("entry, full access") << 4 << true << true;
        QTest::newRow("entry, write access") << 3 << true << true;
        QTest::newRow("entry, read access") << 2 << true << false;
        QTest::newRow("plain text") << 4 << false << false;
    }

    void testPasteEnabling()
    {
        QFETCH(int, right);
        QFETCH(bool, entryOnClipboard);
        QFETCH(bool, enabled);
        openCalendar(right, 7, {});
        QAction *paste = m_app->actionCollection()->action(QStringLiteral("edit_paste"));
        // The clipboard was emptied in init(), so paste must be off at this point whatever the
        // access right. The clipboard is filled after this check.
        QVERIFY(!paste->isEnabled());
        if (entryOnClipboard) {
            // The entry comes from a document that has no window and ends with this block. What
            // was put on the clipboard must therefore stand on its own by the time paste is
            // checked. The clipboard takes ownership of the mime data.
            VelaQuietHost host;
            VelaDoc other(&host);
            VelaEntry *e = other.newEntry(VelaWire::Event, QDateTime(QDate(2024, 3, 13), QTime(8, 0)), QDateTime(QDate(2024, 3, 13), QTime(9, 0)));
            other.addEntry(e);
            QApplication::clipboard()->setMimeData(view()->createDrag(e));
        } else {
            QApplication::clipboard()->setText(QStringLiteral("just text"));
        }
        QTRY_COMPARE(paste->isEnabled(), enabled);
    }

    // The cut entry is gone from the first document before the second window exists, so the paste
    // can draw on nothing but the clipboard. The entry comes back with its own title and its own
    // start at 16:00, not at the present time of 14:20.
    void testCutAndPasteBetweenWindows()
    {
        VelaEntry *entry = addEvent(QStringLiteral("Moving"), QDateTime(QDate(2024, 3, 13), QTime(16, 0)));
        view()->setSelectedEntry(entry, true);
        QTest::keySequence(m_app, QKeySequence::Cut);
        QCOMPARE(m_app->getDocument()->count(), 0);

        auto *second = new VelaApp;
        second->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(second));
        QTRY_VERIFY(second->actionCollection()->action(QStringLiteral("edit_paste"))->isEnabled());
        QTest::keySequence(second, QKeySequence::Paste);
        const VelaEntryList pasted = second->getDocument()->getEntries(QDate(), 1);
        QCOMPARE(pasted.size(), 1);
        QCOMPARE(pasted.first()->title, QStringLiteral("Moving"));
        QCOMPARE(pasted.first()->start, QDateTime(QDate(2024, 3, 13), QTime(16, 0)));
    }

    void testPasteSelectsPastedEntry()
    {
        VelaEntry *entry = addEvent(QStringLiteral("Lunch"), QDateTime(QDate(2024, 3, 13), QTime(12, 0)));
        view()->setSelectedEntry(entry, true);
        QTest::keySequence(m_app, QKeySequence::Copy);
        // Moves the view away from the entry's day, so that the date check further down shows that
        // pasting brought it back from 3 June to 13 March.
        m_app->getMainView()->setDate(QDate(2024, 6, 3));
        QTRY_VERIFY(m_app->actionCollection()->action(QStringLiteral("edit_paste"))->isEnabled());
        QTest::keySequence(m_app, QKeySequence::Paste);

        QCOMPARE(m_app->getDocument()->count(), 2);
        QCOMPARE(m_app->getMainView()->getDate(), QDate(2024, 3, 13));
        VelaEntry *pasted = view()->getSelectedEntry();
        QVERIFY(pasted);
        // The paste must add a second entry and select that one. The pointer differs from the
        // original, and looking up its local id leads back to the same object, so the copy has an
        // id that does not collide with the original's.
        QVERIFY(pasted != entry);
        QCOMPARE(pasted->title, QStringLiteral("Lunch"));
        QCOMPARE(m_app->getDocument()->getEntry(pasted->localid), pasted);
        QCOMPARE(enabledCommands(), QStringLiteral("EVCXD"));
    }

    // Stretches an entry by pulling the lower edge of its box. The edit lock is held from press to
    // release, which switches the edit commands off; the test makes sure that releasing the button
    // gives them back for the entry still selected.
    void testResizeKeepsEntryCommands()
    {
        m_app->actionCollection()->action(QStringLiteral("view_1_day"))->trigger();
        VelaEntry *entry = addEvent(QStringLiteral("Stretched"), QDateTime(QDate(2024, 3, 13), QTime(10, 0)));
        auto *dayView = qobject_cast<VelaDayView *>(view());
        QVERIFY(dayView);
        VelaDayEntry *box = dayView->getDay(0)->findBox(entry);
        QVERIFY(box);
        // Two pixels above the lower edge, where a press starts a resize and not a move of the
        // whole entry.
        const QPoint bottom(20, box->height() - 2);
        QTest::mousePress(box, Qt::LeftButton, {}, bottom);
        QVERIFY(m_app->getEditLock());
        // The move is built by hand so that it carries the left button as held down: no button
        // caused the event, but the left one is in the set of pressed buttons.
        QMouseEvent move(QEvent::MouseMove, bottom + QPoint(0, 30), box->mapToGlobal(bottom + QPoint(0, 30)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &move);
        QTest::mouseRelease(box, Qt::LeftButton, {}, bottom + QPoint(0, 30));
        QVERIFY(!m_app->getEditLock());
        // addEvent() makes the entry one hour long, so it ran from 10:00 to 11:00. Pulling down by
        // 30 pixels brings the end to 11:30, and the start is not touched.
        QCOMPARE(entry->end, QDateTime(QDate(2024, 3, 13), QTime(11, 30)));
        // The entry picked by the press is still selected, and all its commands are back.
        QCOMPARE(view()->getSelectedEntry(), entry);
        QCOMPARE(enabledCommands(), QStringLiteral("EVCXD"));
    }

    void testDragEntryToAnotherWindow()
    {
        m_app->actionCollection()->action(QStringLiteral("view_1_day"))->trigger();
        VelaEntry *entry = addEvent(QStringLiteral("Shared"), QDateTime(QDate(2024, 3, 13), QTime(10, 0)));
        // Adding the entry marked the calendar as modified. The mark is cleared so that the check
        // at the end can show that the drag did not set it again.
        m_app->getDocument()->setModified(false);
        auto *dayView = qobject_cast<VelaDayView *>(view());
        // A guarded pointer, because the box is deleted as a result of the drag. It turns null
        // then, which the test waits for below.
        QPointer<VelaDayEntry> box = dayView->getDay(0)->findBox(entry);
        QVERIFY(box);

        auto *second = new VelaApp;
        QVERIFY(QTest::qWaitForWindowExposed(second));
        second->actionCollection()->action(QStringLiteral("view_1_day"))->trigger();
        second->getMainView()->setDate(QDate(2024, 3, 14));
        auto *otherView = qobject_cast<VelaDayView *>(second->getCurrentView());
        QVERIFY(otherView);
        VelaDay *target = otherView->getDay(0);
        // With 34 pixels to the hour, 15 * 34 + 3 = 513 lies three pixels below the 15:00 line, so
        // the copy is expected to start at 15:00.
        const QPoint pos(20, 15 * 34 + 3);
        // Takes the place of the blocking drag. It sends the enter event before the drop, as Qt
        // does, and returns the action taken, or Qt::IgnoreAction where the drop was refused.
        // Target and position are captured by value, since the runner is stored and called later.
        VelaDayEntry::setDragRunner([target, pos](QDrag *drag) {
            QDragEnterEvent enter(pos, Qt::MoveAction | Qt::CopyAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &enter);
            QDropEvent drop(pos, Qt::MoveAction | Qt::CopyAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &drop);
            return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
        });
        // An answerer must exist before the step that opens its dialog: a modal dialog blocks the
        // call, so code placed after that call would run too late to answer it. The other tests
        // with dialogs keep to the same order.
        ModalAnswerer question(QDialog::staticMetaObject, ModalAnswerer::press(QDialogButtonBox::YesRole));
        QTest::mousePress(box, Qt::LeftButton, {}, QPoint(20, 15));
        // One pixel more than Qt's start distance, so the movement counts as a drag. With a
        // distance of 10 the pointer goes from y = 15 to y = 26.
        const QPoint away(20, 15 + QApplication::startDragDistance() + 1);
        QMouseEvent move(QEvent::MouseMove, away, box->mapToGlobal(away), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &move);
        QVERIFY(question.answered());
        QCOMPARE(question.title(), QStringLiteral("Dropping new entry"));

        // The other calendar has a copy at the drop position; this one keeps and shows its own.
        const VelaEntryList copies = second->getDocument()->getEntries(QDate(), 1);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(copies.first()->title, QStringLiteral("Shared"));
        QCOMPARE(copies.first()->start, QDateTime(QDate(2024, 3, 14), QTime(15, 0)));
        QCOMPARE(m_app->getDocument()->count(), 1);
        QCOMPARE(entry->start, QDateTime(QDate(2024, 3, 13), QTime(10, 0)));
        QVERIFY(!m_app->getDocument()->isModified());
        QVERIFY(!m_app->getEditLock());
        // The old box goes away through the event loop, hence the wait. The search after it must
        // find a different, visible box for the same entry.
        QTRY_VERIFY(!box);
        QVERIFY(dayView->getDay(0)->findBox(entry));
        QVERIFY(dayView->getDay(0)->findBox(entry)->isVisible());
        second->getDocument()->setModified(false);
    }

    // Delete works on the selected entry and asks no question. With the entry gone nothing is
    // selected, so the action has to switch itself off.
    void testDeleteKey()
    {
        VelaEntry *entry = addEvent(QStringLiteral("Gone"), QDateTime(QDate(2024, 3, 13), QTime(10, 0)));
        view()->setSelectedEntry(entry, true);
        QVERIFY(m_app->actionCollection()->action(QStringLiteral("edit_delete"))->isEnabled());
        QTest::keyClick(m_app, Qt::Key_Delete);
        QCOMPARE(m_app->getDocument()->count(), 0);
        QVERIFY(!m_app->actionCollection()->action(QStringLiteral("edit_delete"))->isEnabled());
    }

    // A new event starts at the next full hour and lasts one hour. An exact hour also moves on, so
    // 14:00 gives 15:00. At 23:40 the next hour would fall on the following day, so the start
    // stays at 23:00 today and the end is midnight, which is 0:00 on 14 March.
    void testNewEvent_data()
    {
        QTest::addColumn<QTime>("now");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        const QDate today(2024, 3, 13);
        QTest::newRow("14:20") << QTime(14, 20) << QDateTime(today, QTime(15, 0)) << QDateTime(today, QTime(16, 0));
        QTest::newRow("14:00") << QTime(14, 0) << QDateTime(today, QTime(15, 0)) << QDateTime(today, QTime(16, 0));
        QTest::newRow("23:40") << QTime(23, 40) << QDateTime(today, QTime(23, 0)) << QDateTime(today.addDays(1), QTime(0, 0));
    }

    void testNewEvent()
    {
        QFETCH(QTime, now);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        // The clock is changed after the window was built, so the command has to read the time
        // when it runs and not keep the one from the start.
        VelaClock::setNowForTesting(QDateTime(QDate(2024, 3, 13), now));
        // Has to stand before the key is sent: the key click returns when the dialog has been
        // closed, and the new event is read right after it.
        answerEntryDialog();
        QTest::keyClick(m_app, Qt::Key_N);
        const VelaEntryList events = m_app->getDocument()->getEntries(QDate(), 1);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first()->start, start);
        QCOMPARE(events.first()->end, end);
        QCOMPARE(events.first()->dirty, 1);
        QCOMPARE(view()->getSelectedEntry(), events.first());
    }

    // Cancelling must bring back the state from before the command, not simply clear the modified
    // mark. An unchanged calendar stays unchanged with save off, while in the second half a
    // calendar with a real change keeps its mark and its one entry.
    void testNewEventCancelledLeavesNothingToSave()
    {
        QAction *save = m_app->actionCollection()->action(QStringLiteral("file_save"));
        QVERIFY(!m_app->getDocument()->isModified());
        ModalAnswerer cancel(QDialog::staticMetaObject, ModalAnswerer::press(QDialogButtonBox::RejectRole));
        QTest::keyClick(m_app, Qt::Key_N);
        QVERIFY(cancel.answered());
        QCOMPARE(m_app->getDocument()->count(), 0);
        QVERIFY(!m_app->getDocument()->isModified());
        QVERIFY(!save->isEnabled());

        // A calendar with changes keeps them marked.
        addEvent(QStringLiteral("Kept"), QDateTime(QDate(2024, 3, 13), QTime(9, 0)));
        ModalAnswerer again(QDialog::staticMetaObject, ModalAnswerer::press(QDialogButtonBox::RejectRole));
        m_app->actionCollection()->action(QStringLiteral("new_entry"))->trigger();
        QVERIFY(again.answered());
        QCOMPARE(m_app->getDocument()->count(), 1);
        QVERIFY(m_app->getDocument()->isModified());
    }

    // A time range marked in the day view takes precedence over the clock. The event runs from
    // 10:30 to 12:00, although at 14:20 the default would be 15:00 to 16:00.
    void testNewEventOnTimeSelection()
    {
        const QDateTime from(QDate(2024, 3, 13), QTime(10, 30));
        const QDateTime to(QDate(2024, 3, 13), QTime(12, 0));
        m_app->actionCollection()->action(QStringLiteral("view_1_day"))->trigger();
        auto *dayView = qobject_cast<VelaDayView *>(view());
        QVERIFY(dayView);
        dayView->setSelection(from, to, true, false);
        QVERIFY(view()->hasSelection());
        answerEntryDialog();
        m_app->actionCollection()->action(QStringLiteral("new_entry"))->trigger();
        const VelaEntryList events = m_app->getDocument()->getEntries(QDate(), 1);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first()->start, from);
        QCOMPARE(events.first()->end, to);
    }

    // The dialog is accepted as it opens, so the values checked are the defaults for a new task at
    // the test's date, 13 March.
    void testNewTodo()
    {
        answerEntryDialog();
        QTest::keyClick(m_app, Qt::Key_T);
        const VelaEntryList tasks = m_app->getDocument()->getEntries(QDate(), 2);
        QCOMPARE(tasks.size(), 1);
        // Due tomorrow without a time: the dialog's no-times fields run from 00:00 to 23:59.
        QVERIFY(tasks.first()->notime);
        QCOMPARE(tasks.first()->start, QDateTime(QDate(2024, 3, 14), QTime(0, 0)));
        QCOMPARE(tasks.first()->end, QDateTime(QDate(2024, 3, 14), QTime(23, 59)));
    }

    // Purging goes by type and completion, not by date. Of four tasks, the open one stays, the two
    // completed ones without a server id disappear, whether due today or in 1999, and the
    // completed one with id 77 is kept as a deletion mark. A completed event is left alone.
    void testPurgeCompleted()
    {
        VelaDoc *doc = m_app->getDocument();
        // Returns the local id and not the pointer, because the purge may delete the entry; an id
        // can still be looked up afterwards.
        auto addTask = [doc](const QDate &day, bool complete, quint32 globalid) {
            VelaEntry *t = doc->newEntry(VelaWire::Todo, QDateTime(day, QTime(0, 0)), QDateTime(day, QTime(0, 0)));
            t->complete = complete;
            t->globalid = globalid;
            doc->addEntry(t);
            return t->localid;
        };
        const quint32 open = addTask(QDate(2024, 3, 13), false, 0);
        addTask(QDate(2024, 3, 13), true, 0);
        addTask(QDate(1999, 1, 1), true, 0);
        const quint32 synced = addTask(QDate(2030, 6, 1), true, 77);
        VelaEntry *event = addEvent(QStringLiteral("Kept"), QDateTime(QDate(2024, 3, 13), QTime(9, 0)));
        event->complete = true;
        // Filling the calendar has set the modified mark. It is cleared so that the last check
        // shows the purge itself setting it.
        doc->setModified(false);

        m_app->actionCollection()->action(QStringLiteral("purge_todo"))->trigger();
        const VelaEntryList tasks = doc->getEntries(QDate(), 2);
        QCOMPARE(tasks.size(), 1);
        QCOMPARE(tasks.first()->localid, open);
        // A task the server knows stays as a tombstone for the next synchronisation.
        QVERIFY(doc->getEntry(synced));
        QCOMPARE(doc->getEntry(synced)->type, -1);
        QCOMPARE(doc->getEntries(QDate(), 1).size(), 1);
        QVERIFY(doc->isModified());
    }

    // Quit closes the window it was called in. With another window still open, nothing is written
    // to the general options; when the last one goes, its geometry and the preferences are stored.
    // The empty configuration from init() is what makes the missing key meaningful.
    void testQuitWithTwoWindows()
    {
        QPointer<VelaApp> second = new VelaApp;
        QVERIFY(QTest::qWaitForWindowExposed(second));
        second->actionCollection()->action(QStringLiteral("file_quit"))->trigger();
        // The window is deleted later through the event loop, so the guarded pointer is polled
        // until it turns null.
        QTRY_VERIFY(second.isNull());
        QVERIFY(m_app);
        QVERIFY(!KConfigGroup(m_config, "General Options").hasKey("Geometry"));

        m_app->actionCollection()->action(QStringLiteral("file_quit"))->trigger();
        QTRY_VERIFY(m_app.isNull());
        QVERIFY(KConfigGroup(m_config, "General Options").hasKey("Geometry"));
        QVERIFY(KConfigGroup(m_config, "Preferences").hasKey("Port"));
    }

    void testQuitClearsOwnClipboard()
    {
        VelaEntry *entry = addEvent(QStringLiteral("Lunch"), QDateTime(QDate(2024, 3, 13), QTime(12, 0)));
        view()->setSelectedEntry(entry, true);
        m_app->actionCollection()->action(QStringLiteral("edit_copy"))->trigger();
        QVERIFY(QApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("application/orvia-entry")));
        // An unmodified calendar lets quit go through without a question. With changes, the save
        // question would open and block here, as testQuitCancelledKeepsClipboard() shows.
        m_app->getDocument()->setModified(false);
        m_app->actionCollection()->action(QStringLiteral("file_quit"))->trigger();
        QTRY_VERIFY(m_app.isNull());
        // The clipboard may have no data object at all after being cleared, so null counts as
        // success as well as data without the entry format.
        const QMimeData *left = QApplication::clipboard()->mimeData();
        QVERIFY(!left || !left->hasFormat(QStringLiteral("application/orvia-entry")));
    }

    void testAutoSaveTimer_data()
    {
        QTest::addColumn<bool>("autoSave");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }

    // Changed settings take effect when setAutoSaveTimer() is called. The interval is in minutes
    // and the timer counts milliseconds, so 3 becomes 180000. With auto-save off the timer must
    // stand still, and its interval is not looked at.
    void testAutoSaveTimer()
    {
        QFETCH(bool, autoSave);
        auto *timer = m_app->findChild<QTimer *>(QStringLiteral("autoSaveTimer"));
        QVERIFY(timer);
        QVERIFY(timer->isSingleShot());
        m_app->getSettings()->autoSave = autoSave;
        m_app->getSettings()->autoSaveInterval = 3;
        m_app->setAutoSaveTimer();
        QCOMPARE(timer->isActive(), autoSave);
        if (autoSave)
            QCOMPARE(timer->interval(), 3 * 60000);
    }

    void testAutoSaveOfUntitledDoesNotSave()
    {
        addEvent(QStringLiteral("Unsaved"), QDateTime(QDate(2024, 3, 13), QTime(9, 0)));
        // A calendar without a name has nowhere to be saved. The file list of the working folder
        // is taken before and after, to show that no file was made there under some default name.
        const QStringList before = QDir::current().entryList(QDir::Files);
        m_app->slotAutoSave();
        QVERIFY(m_app->getDocument()->isModified());
        QCOMPARE(QDir::current().entryList(QDir::Files), before);
        // Re-armed after firing.
        QVERIFY(m_app->findChild<QTimer *>(QStringLiteral("autoSaveTimer"))->isActive());
    }

    void testAutoSaveOfNamedCalendar()
    {
        QUrl url = QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("auto.xml")));
        // Gives the calendar its file name while it is still empty. The event is added afterwards,
        // so its title can get into the file through the auto-save alone.
        m_app->getDocument()->saveDocument(url, true);
        addEvent(QStringLiteral("Saved by the timer"), QDateTime(QDate(2024, 3, 13), QTime(9, 0)));
        m_app->slotAutoSave();
        QVERIFY(!m_app->getDocument()->isModified());
        QVERIFY(readFile(url.toLocalFile()).contains("Saved by the timer"));
    }

    // Saving a calendar that has no name yet has to ask for one. The chosen name "chosen" becomes
    // "chosen.xml", and that full name must appear in the document's URL, on disk and in the
    // window title.
    void testSaveAsThroughTheFileDialog()
    {
        addEvent(QStringLiteral("Named"), QDateTime(QDate(2024, 3, 13), QTime(9, 0)));
        const QString target = m_dir->filePath(QStringLiteral("chosen"));
        ModalAnswerer fileDialog(QFileDialog::staticMetaObject, ModalAnswerer::chooseFile(target));
        QTest::keySequence(m_app, QKeySequence::Save);
        // A name without a dot gets the calendar suffix.
        QCOMPARE(m_app->getDocument()->URL().toLocalFile(), target + QStringLiteral(".xml"));
        QVERIFY(readFile(target + QStringLiteral(".xml")).contains("Named"));
        QVERIFY(!m_app->getDocument()->isModified());
        QVERIFY(m_app->windowTitle().contains(QStringLiteral("chosen.xml")));
    }

    // Takes one file through four steps: export, export again with No to overwriting, a third
    // export after the file is removed, and import into another window. Without a typed suffix,
    // the export adds ".vcs".
    void testExportAndImportCommands()
    {
        addEvent(QStringLiteral("Exported"), QDateTime(QDate(2024, 3, 13), QTime(9, 0)));
        const QString target = m_dir->filePath(QStringLiteral("out"));
        ModalAnswerer fileDialog(QFileDialog::staticMetaObject, ModalAnswerer::chooseFile(target));
        m_app->actionCollection()->action(QStringLiteral("file_export"))->trigger();
        const QByteArray written = readFile(target + QStringLiteral(".vcs"));
        QVERIFY(written.startsWith("BEGIN:VCALENDAR"));
        QVERIFY(written.contains("SUMMARY:Exported"));

        // Exporting again asks before overwriting; No leaves the file alone.
        QFile::resize(target + QStringLiteral(".vcs"), 10);
        ModalAnswerer fileDialog2(QFileDialog::staticMetaObject, ModalAnswerer::chooseFile(target));
        // The file dialog comes first and the overwrite question follows it within the same
        // command, so both answerers are in place before the command is triggered.
        ModalAnswerer question(QDialog::staticMetaObject, ModalAnswerer::press(QDialogButtonBox::NoRole));
        m_app->actionCollection()->action(QStringLiteral("file_export"))->trigger();
        QVERIFY(question.answered());
        QVERIFY(question.texts().contains(QStringLiteral("Do you want to overwrite existing file?")));
        // The file was cut to 10 bytes beforehand. A new export would be longer, since
        // "BEGIN:VCALENDAR" alone has 15, so an unchanged size proves that nothing was written.
        QCOMPARE(QFileInfo(target + QStringLiteral(".vcs")).size(), 10);

        // Removes the shortened file, so the next export writes a complete one for the import and
        // has no reason to ask about overwriting.
        QFile::remove(target + QStringLiteral(".vcs"));
        ModalAnswerer fileDialog3(QFileDialog::staticMetaObject, ModalAnswerer::chooseFile(target));
        m_app->actionCollection()->action(QStringLiteral("file_export"))->trigger();

        auto *second = new VelaApp;
        ModalAnswerer fileDialog4(QFileDialog::staticMetaObject, ModalAnswerer::chooseFile(target + QStringLiteral(".vcs")));
        second->actionCollection()->action(QStringLiteral("file_import"))->trigger();
        const VelaEntryList imported = second->getDocument()->getEntries(QDate(), 1);
        QCOMPARE(imported.size(), 1);
        QCOMPARE(imported.first()->title, QStringLiteral("Exported"));
        // An imported entry is new to the server, so it must come in with global id 0.
        QCOMPARE(imported.first()->globalid, 0u);
        QVERIFY(second->getDocument()->isModified());
    }

    void testICalendarExportAndImportCommands()
    {
        addEvent(QString::fromUtf8("\u00dcbersicht \u65e5\u672c"), QDateTime(QDate(2024, 3, 13), QTime(9, 0)));
        // The suffix typed chooses iCalendar, whatever the filter shown.
        const QString target = m_dir->filePath(QStringLiteral("out.ics"));
        ModalAnswerer exportDialog(QFileDialog::staticMetaObject, ModalAnswerer::chooseFile(target));
        m_app->actionCollection()->action(QStringLiteral("file_export"))->trigger();
        const QByteArray written = readFile(target);
        QVERIFY(written.startsWith("BEGIN:VCALENDAR"));
        // The version line is what tells iCalendar from vCalendar here, as both begin with the
        // same line. The line ends on either side are part of the check, because iCalendar
        // requires CR and LF.
        QVERIFY(written.contains("\r\nVERSION:2.0\r\n"));
        // The title is expected as UTF-8 bytes. The literal is split after the second byte because
        // "b" is a hex digit and would otherwise be read as part of the escape before it.
        QVERIFY(
            written.contains("\r\nSUMMARY:\xc3\x9c"
                             "bersicht \xe6\x97\xa5\xe6\x9c\xac\r\n"));

        auto *second = new VelaApp;
        ModalAnswerer importDialog(QFileDialog::staticMetaObject, ModalAnswerer::chooseFile(target));
        second->actionCollection()->action(QStringLiteral("file_import"))->trigger();
        const VelaEntryList imported = second->getDocument()->getEntries(QDate(), 1);
        QCOMPARE(imported.size(), 1);
        QCOMPARE(imported.first()->title, QString::fromUtf8("\u00dcbersicht \u65e5\u672c"));
        QCOMPARE(imported.first()->start, QDateTime(QDate(2024, 3, 13), QTime(9, 0)));
        QVERIFY(second->getDocument()->isModified());

        // Without a suffix, the filter chosen decides, and its suffix is added.
        const QString named = m_dir->filePath(QStringLiteral("by-filter"));
        // The filter has to be selected before chooseFile() runs, since that completes the dialog.
        // The name has no suffix, so the filter decides on iCalendar and ".ics" is added.
        ModalAnswerer filterDialog(QFileDialog::staticMetaObject, [named](QDialog *dialog) {
            qobject_cast<QFileDialog *>(dialog)->selectNameFilter(VelaApp::getExtFilter(VelaCalendarFile::ICalendar));
            ModalAnswerer::chooseFile(named)(dialog);
        });
        m_app->actionCollection()->action(QStringLiteral("file_export"))->trigger();
        QVERIFY(readFile(named + QStringLiteral(".ics")).contains("\r\nVERSION:2.0\r\n"));

        // A file that is no calendar is refused in an error box; nothing is imported.
        const QString broken = m_dir->filePath(QStringLiteral("broken.ics"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The text stops in the middle of an event, with no end line for the event or the
        // calendar. The import must refuse it as a whole and not take over the part that could be
        // read.
        file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nSUMMARY:cut");
        file.close();
        ModalAnswerer brokenDialog(QFileDialog::staticMetaObject, ModalAnswerer::chooseFile(broken));
        ModalAnswerer error(QDialog::staticMetaObject, ModalAnswerer::press(QDialogButtonBox::AcceptRole));
        second->actionCollection()->action(QStringLiteral("file_import"))->trigger();
        QVERIFY(error.answered());
        QVERIFY(error.texts().contains(QStringLiteral("The file is not a valid iCalendar file; nothing was imported.")));
        // The one entry from the earlier import is still there, and nothing from the broken file
        // was added.
        QCOMPARE(second->getDocument()->count(), 1);
    }

    void testOpenAndOpenRecent()
    {
        QUrl first = QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("first.xml")));
        QUrl second = QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("second.xml")));
        // Writes two calendars through documents without a window. Each holds one event titled
        // with its own file name, so the title found later shows which file was really loaded.
        for (QUrl *url : {&first, &second}) {
            VelaQuietHost host;
            VelaDoc doc(&host);
            doc.newDocument();
            VelaEntry *e = doc.newEntry(VelaWire::Event, QDateTime(QDate(2024, 3, 13), QTime(9, 0)), QDateTime(QDate(2024, 3, 13), QTime(10, 0)));
            e->setTitle(url->fileName());
            doc.addEntry(e);
            QVERIFY(doc.saveDocument(*url, true));
        }
        ModalAnswerer fileDialog(QFileDialog::staticMetaObject, ModalAnswerer::chooseFile(first.toLocalFile()));
        QTest::keySequence(m_app, QKeySequence::Open);
        QCOMPARE(m_app->getDocument()->URL(), first);
        QCOMPARE(m_app->getDocument()->getEntries().first()->title, QStringLiteral("first.xml"));
        QVERIFY(m_app->windowTitle().contains(QStringLiteral("first.xml")));

        // Keys reach the window again once it is active after the dialog.
        m_app->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_app));
        ModalAnswerer fileDialog2(QFileDialog::staticMetaObject, ModalAnswerer::chooseFile(second.toLocalFile()));
        QTest::keySequence(m_app, QKeySequence::Open);
        QCOMPARE(m_app->getDocument()->URL(), second);

        auto *recent = qobject_cast<KRecentFilesAction *>(m_app->actionCollection()->action(QStringLiteral("file_open_recent")));
        // Both files opened through the dialog must be listed, once each. Opening the first one
        // again through the recent files slot then has to replace the second and end with the
        // status "Ready.".
        QCOMPARE(recent->urls().size(), 2);
        m_app->slotFileOpenRecent(first);
        QCOMPARE(m_app->getDocument()->URL(), first);
        QCOMPARE(m_app->findChild<QLabel *>(QStringLiteral("statusMessage"))->text(), QStringLiteral("Ready."));
    }

    // The calendar has no changes, so closing asks nothing. The window is deleted through the
    // event loop, hence the wait.
    void testCloseAction()
    {
        m_app->actionCollection()->action(QStringLiteral("file_close"))->trigger();
        QTRY_VERIFY(m_app.isNull());
    }

    void testNewCalendarAsksAndEmpties()
    {
        addEvent(QStringLiteral("Dropped"), QDateTime(QDate(2024, 3, 13), QTime(9, 0)));
        // No refuses to save the changes, so the event is dropped and the window goes on with an
        // empty calendar that has no name.
        ModalAnswerer helper(QDialog::staticMetaObject, ModalAnswerer::press(QDialogButtonBox::NoRole));
        QTest::keySequence(m_app, QKeySequence::New);
        QVERIFY(helper.answered());
        QCOMPARE(m_app->getDocument()->count(), 0);
        QVERIFY(m_app->getDocument()->isUntitled());
        QVERIFY(m_app->windowTitle().contains(QStringLiteral("Untitled")));
    }

    void testNewWindow()
    {
        const int before = KMainWindow::memberList().size();
        m_app->actionCollection()->action(QStringLiteral("file_new_window"))->trigger();
        QCOMPARE(KMainWindow::memberList().size(), before + 1);
        // New windows are appended to the member list, so the last one is the window just opened.
        // It must have a document of its own, or changes in one window would show up in the other.
        auto *window = qobject_cast<VelaApp *>(KMainWindow::memberList().last());
        QVERIFY(window && window != m_app);
        QVERIFY(window->isVisible());
        QVERIFY(window->getDocument()->isUntitled());
        QVERIFY(window->getDocument() != m_app->getDocument());
    }

    void testStatusMessages()
    {
        auto *label = m_app->findChild<QLabel *>(QStringLiteral("statusMessage"));
        m_app->slotStatusMsg(QStringLiteral("Working"));
        QCOMPARE(label->text(), QStringLiteral("Working"));
        // A cancelled print dialog still ends with "Ready.".
        ModalAnswerer printDialog(QDialog::staticMetaObject, ModalAnswerer::press(QDialogButtonBox::RejectRole));
        m_app->actionCollection()->action(QStringLiteral("file_print"))->trigger();
        QVERIFY(printDialog.answered());
        QCOMPARE(label->text(), QStringLiteral("Ready."));
    }

    // The opposite of testQuitClearsOwnClipboard(): the calendar is left modified, so quit asks,
    // and the question is cancelled. The clipboard may be cleared just when the window really
    // goes, so after a cancelled quit the copied entry must still be there.
    void testQuitCancelledKeepsClipboard()
    {
        VelaEntry *entry = addEvent(QStringLiteral("Kept"), QDateTime(QDate(2024, 3, 13), QTime(12, 0)));
        view()->setSelectedEntry(entry, true);
        m_app->actionCollection()->action(QStringLiteral("edit_copy"))->trigger();
        QVERIFY(m_app->getDocument()->isModified());
        ModalAnswerer question(QDialog::staticMetaObject, ModalAnswerer::press(QDialogButtonBox::RejectRole));
        m_app->actionCollection()->action(QStringLiteral("file_quit"))->trigger();
        QVERIFY(question.answered());
        QVERIFY(m_app);
        QVERIFY(m_app->isVisible());
        QVERIFY(QApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("application/orvia-entry")));
        QCOMPARE(m_app->findChild<QLabel *>(QStringLiteral("statusMessage"))->text(), QStringLiteral("Ready."));
    }

    // init() has emptied the configuration, so no server is set. The command must explain that and
    // leave no trace: the edit lock is not held afterwards and the network status is 0.
    void testSynchronizeWithoutServerExplains()
    {
        ModalAnswerer helper(QDialog::staticMetaObject, ModalAnswerer::press(QDialogButtonBox::AcceptRole));
        QTest::keyClick(m_app, Qt::Key_S);
        QVERIFY(helper.answered());
        QVERIFY(helper.texts().contains(QStringLiteral("Please set server connection settings in Settings -> Configuring Orvia.")));
        QVERIFY(!m_app->getEditLock());
        QCOMPARE(m_app->getNetStatus(), 0);
    }

private:
    // What differs between the entries of a test calendar. openCalendar() gives them the same hour
    // on 13 March and numbers them itself.
    struct EntrySpec {
        int user;
        int access;
        QString title;
    };

    // Picks the calendar windows out of KDE's list of main windows and leaves out other kinds. The
    // result is a list of its own and stays usable while windows are being deleted.
    static QList<VelaApp *> windows()
    {
        QList<VelaApp *> result;
        const QList<KMainWindow *> members = KMainWindow::memberList();
        for (KMainWindow *window : members) {
            if (auto *app = qobject_cast<VelaApp *>(window))
                result << app;
        }
        return result;
    }

    // Asks the window anew at each call. A view command can change the current view, so a pointer
    // fetched before such a command should not be used after it.
    VelaView *view() const
    {
        return m_app->getCurrentView();
    }

    // Packs five action states into one string in the fixed order edit, view, copy, cut, delete,
    // with a dash for a disabled one. "EVC--" means that cut and delete are off, and a failed
    // comparison shows at a glance which command is wrong.
    QString enabledCommands() const
    {
        KActionCollection *ac = m_app->actionCollection();
        QString s;
        s += ac->action(QStringLiteral("edit_entry"))->isEnabled() ? QLatin1Char('E') : QLatin1Char('-');
        s += ac->action(QStringLiteral("view_entry"))->isEnabled() ? QLatin1Char('V') : QLatin1Char('-');
        s += ac->action(QStringLiteral("edit_copy"))->isEnabled() ? QLatin1Char('C') : QLatin1Char('-');
        s += ac->action(QStringLiteral("edit_cut"))->isEnabled() ? QLatin1Char('X') : QLatin1Char('-');
        s += ac->action(QStringLiteral("edit_delete"))->isEnabled() ? QLatin1Char('D') : QLatin1Char('-');
        return s;
    }

    // Adds a one-hour event directly to the document, without the dialog, and marks the document
    // as modified on the way. The views are then updated, because several tests look up the box of
    // the new entry at once. The caller must not delete the entry.
    VelaEntry *addEvent(const QString &title, const QDateTime &start)
    {
        VelaDoc *doc = m_app->getDocument();
        VelaEntry *e = doc->newEntry(VelaWire::Event, start, start.addSecs(3600));
        e->setTitle(title);
        doc->addEntry(e);
        doc->slotUpdateAllViews(nullptr);
        return e;
    }

    // A calendar file with the given access level and owner, opened in the window.
    void openCalendar(int right, int userId, const QList<EntrySpec> &entries)
    {
        // The counter goes up before it is used, so each calendar gets a file name of its own,
        // beginning with cal-1.xml.
        const QString name = m_dir->filePath(QStringLiteral("cal-%1.xml").arg(++m_files));
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QTextStream stream(&file);
        // Must match the encoding named in the XML header written next, or titles with characters
        // beyond ASCII would be read back wrongly.
        stream.setCodec("ISO-8859-15");
        stream << "<?xml version = '1.0' encoding = 'ISO-8859-15' ?>\n<calendar>\n<meta>\n";
        stream << " <userid>" << userId << "</userid>\n <origright>" << right << "</origright>\n <synctime>0</synctime>\n</meta>\n";
        quint32 id = 0;
        for (const EntrySpec &spec : entries) {
            VelaEntry e(++id, 1, QDateTime(QDate(2024, 3, 13), QTime(9, 0)), QDateTime(QDate(2024, 3, 13), QTime(10, 0)));
            // Local ids count up from 1, and global ids follow as 101, 102 and so on. Being
            // non-zero, they make the entries look known to the server, like those of a
            // synchronized calendar.
            e.globalid = 100 + id;
            e.user = quint32(spec.user);
            e.access = spec.access;
            e.title = spec.title;
            VelaXml::writeEntry(stream, e);
        }
        stream << "</calendar>\n";
        // QTextStream keeps text in a buffer of its own. It has to be passed on before the file is
        // closed, or the end of the calendar would be missing when the window opens it.
        stream.flush();
        file.close();
        m_app->openDocumentFile(QUrl::fromLocalFile(name));
        // Confirms that right, owner and number of entries came through the file as written, so a
        // later failure in a test points to the window's rules and not to the test data.
        QCOMPARE(m_app->getDocument()->getOrigRight(), right);
        QCOMPARE(m_app->getDocument()->getUserId(), quint32(userId));
        QCOMPARE(m_app->getDocument()->count(), entries.size());
        m_app->getMainView()->setDate(QDate(2024, 3, 13));
    }

    // The entry dialog, where there is one, is cancelled only when it is not the one under test.
    void answerEntryDialog()
    {
        // The answerer is held in a member because it must outlive this call and still be there
        // when the test opens the dialog. It is replaced by the next call and removed in
        // cleanup().
        m_entryDialog.reset(new ModalAnswerer(QDialog::staticMetaObject, ModalAnswerer::press(QDialogButtonBox::AcceptRole)));
    }

    KSharedConfigPtr m_config;
    // Replaced by a new folder before each test, so files written by one test cannot be met by the
    // next.
    QScopedPointer<QTemporaryDir> m_dir;
    // A guarded pointer: windows delete themselves when closed, and several tests wait for it to
    // turn null as proof of that. A test that closes the window must not use it afterwards.
    QPointer<VelaApp> m_app;
    QScopedPointer<ModalAnswerer> m_entryDialog;
    // Not reset between tests, so the numbers in the calendar file names keep rising through the
    // whole run.
    int m_files = 0;
};

// The class with Q_OBJECT is declared in a source file and not in a header, so the moc output has
// to be included after it.
ORVIA_TEST_MAIN(TestVelaAppActions)
#include "testvelaappactions.moc"

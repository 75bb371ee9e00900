// SPDX-License-Identifier: GPL-2.0-or-later
// Edit → Undo and Redo in the calendar window: each kind of change undone and redone through the window's
// actions, the views' menus and mouse and the entry dialog, the calendar file compared; commands that no
// longer apply, rights, another calendar, and undo after a synchronisation with a real orvia-server.
#include "app/velaapp.h"
#include "app/velasettings.h"
#include "apptestenv.h"
#include "dialogs/velaentrydialog.h"
#include "document/veladoc.h"
#include "document/velaxml.h"
#include "model/velaclock.h"
#include "model/velaentry.h"
#include "model/velawire.h"
#include "net/velaconnection.h"
#include "views/veladay.h"
#include "views/veladayentry.h"
#include "views/veladayview.h"
#include "views/velalistview.h"
#include "views/velamainview.h"
#include "views/velaview.h"
#include "widgets/uxtable.h"

#include "testsupport/itemcheck.h"
#include "testsupport/modalanswerer.h"
#include "testsupport/testmain.h"
#include "testsupport/testwindow.h"
#include "testsupport/velaserverprocess.h"

#include <KActionCollection>
#include <KLineEdit>
#include <KSharedConfig>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDrag>
#include <QFileDialog>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QUndoStack>

namespace
{
// The longest wait for a synchronisation, in milliseconds; synchronise() gives up and returns
// false after it.
const int Patience = 20000;
// A Wednesday. The clock, the views and the entries of these tests are all set relative to it.
const QDate Day(2024, 3, 13);

// The user actions whose changes are undone, each run as the user runs it.
enum Change { Delete, DeleteSeries, Cut, Paste, NewEvent, EditInDialog, CompletionTick, Purge, Import, Resize, ChangeDates, Move, DropFromOtherWindow };
}
// Test data columns carry values as QVariant, which needs the enum known as a metatype. The macro
// has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Change)

class TestVelaUndo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Kept in a member so that the shared configuration stays open from the first test to the
        // last.
        m_config = initAppTestEnvironment();
    }

    // Every data row gets a new folder, an empty clipboard and a new window. The clock is set
    // before the window is made, so that the window never sees the real time.
    void init()
    {
        m_dir.reset(newCalendarFolder());
        QVERIFY(m_dir->isValid());
        // An entry left by an earlier cut or copy could otherwise make a paste succeed that should
        // have failed.
        QApplication::clipboard()->clear();
        VelaClock::setNowForTesting(QDateTime(Day, QTime(8, 0)));
        m_app = newWindow();
        m_app->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_app));
        m_app->getMainView()->setDate(Day);
    }

    void cleanup()
    {
        // The runner set by dragToThreePm() holds a pointer into a window that is deleted below,
        // so it has to go first.
        VelaDayEntry::setDragRunner({});
        VelaClock::setNowForTesting(QDateTime());
        // The list holds guarded pointers: a window that is already gone reads as null and is
        // skipped.
        for (const QPointer<VelaApp> &window : std::as_const(m_windows)) {
            if (window) {
                // A window is deleted with no unsaved changes on record, whatever the test did to
                // its calendar.
                window->getDocument()->setModified(false);
                delete window.data();
            }
        }
        m_windows.clear();
    }

    // The text is what the command shows on the stack, after the action and the entry's title. The
    // menu puts its own "&Undo " or "Re&do " before it.
    void testUndoRedo_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("text");
        QTest::newRow("delete") << Delete << QStringLiteral("Delete 'Team meeting'");
        QTest::newRow("delete a series from an occurrence") << DeleteSeries << QStringLiteral("Delete 'Stand-up'");
        QTest::newRow("cut") << Cut << QStringLiteral("Cut 'Team meeting'");
        QTest::newRow("paste") << Paste << QStringLiteral("Paste 'Team meeting'");
        QTest::newRow("new event") << NewEvent << QStringLiteral("New 'Planning'");
        QTest::newRow("entry dialog") << EditInDialog << QStringLiteral("Edit 'Board meeting'");
        QTest::newRow("completion tick") << CompletionTick << QStringLiteral("Complete 'Report'");
        QTest::newRow("purge") << Purge << QStringLiteral("Purge To-Do Tasks");
        QTest::newRow("import") << Import << QStringLiteral("Import 'other.vcs'");
        QTest::newRow("resize with the mouse") << Resize << QStringLiteral("Resize 'Team meeting'");
        QTest::newRow("dates with the mouse") << ChangeDates << QStringLiteral("Change Dates of 'Team meeting'");
        QTest::newRow("move with the mouse") << Move << QStringLiteral("Move 'Team meeting'");
        QTest::newRow("drop from another window") << DropFromOtherWindow << QStringLiteral("Drop 'Shared'");
    }

    // Runs one change and compares the whole calendar file before it, after it, after undo, after
    // redo and after a second undo. The comparison covers every entry, so a side effect on a
    // neighbouring one fails the test as well.
    void testUndoRedo()
    {
        QFETCH(Change, change);
        QFETCH(QString, text);
        fillCalendar();
        QAction *undo = action("edit_undo");
        QAction *redo = action("edit_redo");
        // fillCalendar() adds its entries straight to the document, which leaves nothing to undo.
        QVERIFY(!undo->isEnabled());
        QVERIFY(!redo->isEnabled());
        QCOMPARE(undo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
        QCOMPARE(redo->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));

        const QStringList before = calendarFile();
        run(change);
        const QStringList after = calendarFile();
        // An action that did nothing would let the undo comparison below pass without proving
        // anything.
        QVERIFY2(after != before, "the action changed nothing");
        // One user action is one command, even where it touches several entries, as the import of
        // two events does.
        QCOMPARE(m_app->undoStack()->count(), 1);
        QCOMPARE(m_app->undoStack()->undoText(), text);
        QVERIFY(undo->isEnabled());
        QCOMPARE(undo->text(), QStringLiteral("&Undo ") + text);

        // Cleared here so that the flag found after the undo can only have been set by the undo.
        m_app->getDocument()->setModified(false);
        undo->trigger();
        QCOMPARE(calendarFile(), before);
        // An undone change is a change of the calendar's, to be saved.
        QVERIFY(m_app->getDocument()->isModified());
        QVERIFY(!undo->isEnabled());
        QCOMPARE(redo->text(), QStringLiteral("Re&do ") + text);

        redo->trigger();
        QCOMPARE(calendarFile(), after);
        // Shows that a redone command can be undone again; the count of 1 below shows that redo
        // adds no second command.
        undo->trigger();
        QCOMPARE(calendarFile(), before);
        QCOMPARE(m_app->undoStack()->count(), 1);
    }

    // Undoing the deletion of an entry the server knows brings it back under its server id, to be sent
    // as a change; undoing the deletion of one it does not know brings back a new entry.
    void testUndoneDeletionOfSynchronisedEntry()
    {
        VelaEntry *e = addEvent(QStringLiteral("Known"), QTime(10, 0));
        // addEvent() makes an entry no server knows. A server id and a cleared dirty flag turn it
        // into one that has been synchronised and has nothing left to send.
        e->globalid = 77;
        e->uDirty(0);
        m_app->getDocument()->addEntry(e);
        // The entry is looked up by its local id from here on, since the pointer need not stay
        // valid through deletion and undo.
        const quint32 id = e->localid;
        select(e);
        action("edit_delete")->trigger();
        // A known entry stays in the document as a tombstone under the same local id, so that the
        // next synchronisation can tell the server.
        QCOMPARE(m_app->getDocument()->getEntry(id)->type, int(VelaWire::Tombstone));
        action("edit_undo")->trigger();
        const VelaEntry *back = m_app->getDocument()->getEntry(id);
        QCOMPARE(back->type, int(VelaWire::Event));
        QCOMPARE(back->globalid, 77u);
        // The entry was clean before the deletion, yet comes back dirty: the server has to be sent
        // it again.
        QCOMPARE(back->dirty, 1);
        QCOMPARE(back->title, QStringLiteral("Known"));
        action("edit_redo")->trigger();
        QCOMPARE(m_app->getDocument()->getEntry(id)->type, int(VelaWire::Tombstone));
        // The tombstone made by redo needs the server id too, or the server could not be told
        // which entry to delete.
        QCOMPARE(m_app->getDocument()->getEntry(id)->globalid, 77u);
    }

    // While a synchronisation holds the calendar, Undo and Redo wait.
    void testEditLockHoldsUndo()
    {
        fillCalendar();
        select(find(QStringLiteral("Lunch")));
        action("edit_delete")->trigger();
        m_app->setEditLock(true);
        QVERIFY(!action("edit_undo")->isEnabled());
        const QStringList deleted = calendarFile();
        // The shortcut is tried as well as the action's state, and must leave the file unchanged.
        // The same key press works once the lock is off, which shows that it does reach the
        // window.
        QTest::keyClick(m_app, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(calendarFile(), deleted);
        m_app->setEditLock(false);
        QVERIFY(action("edit_undo")->isEnabled());
        QTest::keyClick(m_app, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(find(QStringLiteral("Lunch")));
    }

    // The entry was changed after the command (as a synchronisation changes it): the command goes, with a message.
    void testStaleCommandIsDropped()
    {
        fillCalendar();
        VelaEntry *lunch = find(QStringLiteral("Lunch"));
        select(lunch);
        action("edit_copy")->trigger();
        // The stack now holds the paste; the deletion below goes on top of it and will therefore
        // be undone first.
        action("edit_paste")->trigger();
        select(find(QStringLiteral("Team meeting")));
        action("edit_delete")->trigger();
        QCOMPARE(m_app->undoStack()->count(), 2);

        // The pasted copy is changed behind the paste's back; the deletion still applies.
        VelaEntryList lunches;
        for (VelaEntry *e : m_app->getDocument()->getEntries(QDate(), VelaWire::Event)) {
            // The copy has the same title as the original, so only the pointer kept from before
            // the paste tells them apart.
            if (e->title == QStringLiteral("Lunch") && e != lunch)
                lunches << e;
        }
        QCOMPARE(lunches.size(), 1);
        // Set on the entry directly, without a command, so the stack knows nothing of this change.
        lunches.first()->setTitle(QStringLiteral("Lunch with Ben"));
        m_app->getDocument()->slotUpdateAllViews(nullptr);

        action("edit_undo")->trigger();
        QVERIFY(find(QStringLiteral("Team meeting")));
        const QStringList changed = calendarFile();
        // Installed before the undo, as the message box blocks until it is answered.
        ModalAnswerer message(QDialog::staticMetaObject, ModalAnswerer::press(QDialogButtonBox::AcceptRole));
        action("edit_undo")->trigger();
        QVERIFY(message.answered());
        QVERIFY2(message.texts().join(QLatin1Char(' ')).contains(QStringLiteral("Cannot undo Paste 'Lunch'")),
                 qPrintable(message.texts().join(QLatin1Char('|'))));
        // Nothing else was done instead, and the paste is no longer on the stack; the deletion is still to redo.
        QCOMPARE(calendarFile(), changed);
        QVERIFY(find(QStringLiteral("Lunch with Ben")));
        // Of two commands the paste has gone. The deletion, already undone, remains above the
        // current position: there is nothing left to undo but one step to redo.
        QCOMPARE(m_app->undoStack()->count(), 1);
        QVERIFY(!action("edit_undo")->isEnabled());
        QCOMPARE(m_app->undoStack()->redoText(), QStringLiteral("Delete 'Team meeting'"));
    }

    // A calendar the user may write to but not delete from: a paste cannot be undone, as that deletes.
    void testRightsRefuseUndo()
    {
        openCalendar(VelaWire::WriteAccess);
        VelaEntry *lunch = find(QStringLiteral("Lunch"));
        QVERIFY(lunch);
        select(lunch);
        // Copy is offered on an entry of another calendar only with full rights; the clipboard takes the entry as it does.
        QApplication::clipboard()->setMimeData(view()->createDrag(lunch));
        action("edit_paste")->trigger();
        // The two events of the file and the pasted one.
        QCOMPARE(m_app->getDocument()->getEntries(QDate(), VelaWire::Event).size(), 3);
        QCOMPARE(m_app->undoStack()->count(), 1);
        const QStringList pasted = calendarFile();
        ModalAnswerer message(QDialog::staticMetaObject, ModalAnswerer::press(QDialogButtonBox::AcceptRole));
        action("edit_undo")->trigger();
        QVERIFY(message.answered());
        QVERIFY(message.texts().join(QLatin1Char(' ')).contains(QStringLiteral("your access to this calendar does not allow it")));
        QCOMPARE(calendarFile(), pasted);
        // A command refused for lack of rights is dropped from the stack like a stale one.
        QCOMPARE(m_app->undoStack()->count(), 0);
    }

    void testOtherCalendarClearsStack_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("new calendar") << QStringLiteral("file_new");
        QTest::newRow("open") << QStringLiteral("file_open");
    }

    void testOtherCalendarClearsStack()
    {
        QFETCH(QString, command);
        // Written for both rows, though only Open reads it.
        const QString other = writeCalendar(VelaWire::FullAccess);
        fillCalendar();
        select(find(QStringLiteral("Lunch")));
        // Leaves one command on the stack and an unsaved change, which is why the question
        // answered by the next helper comes up.
        action("edit_delete")->trigger();
        QCOMPARE(m_app->undoStack()->count(), 1);
        // The calendar is left without saving; for Open the file dialog names the other calendar.
        ModalAnswerer discard(QDialog::staticMetaObject, ModalAnswerer::press(QDialogButtonBox::NoRole));
        // Declared outside the condition so that it lives until the file dialog has been answered
        // during trigger().
        std::unique_ptr<ModalAnswerer> chooser;
        if (command == QStringLiteral("file_open"))
            chooser.reset(new ModalAnswerer(QFileDialog::staticMetaObject, ModalAnswerer::chooseFile(other)));
        m_app->actionCollection()->action(command)->trigger();
        QVERIFY(discard.answered());
        QCOMPARE(m_app->undoStack()->count(), 0);
        QVERIFY(!action("edit_undo")->isEnabled());
    }

    // Undo never goes behind the server's back: an undone creation the server has is a deletion that
    // reaches it, a redone one comes back to it; a change the synchronisation brought drops the command.
    void testUndoAfterSynchronisation()
    {
        // Declared before the server so that it is destroyed after it: the server's files stay in
        // place while the process may still run.
        QTemporaryDir serverDir;
        VelaServerProcess server;
        QVERIFY(server.startAlone(serverDir, QStringLiteral("anna"), QStringLiteral("anna-secret")));
        signIn(m_app, server.port());

        newEventInDialog(QStringLiteral("Planning"));
        QVERIFY(synchronise(m_app));
        VelaEntry *planning = find(QStringLiteral("Planning"));
        // A new entry has server id 0 until the synchronisation gives it one.
        QVERIFY(planning && planning->globalid != 0);
        const quint32 globalid = planning->globalid;
        QCOMPARE(planning->dirty, 0);
        // The synchronisation leaves the command on the stack, although the entry has since been
        // given a server id.
        QCOMPARE(m_app->undoStack()->count(), 1);

        action("edit_undo")->trigger();
        QVERIFY(!find(QStringLiteral("Planning")));
        QVERIFY(synchronise(m_app));
        // Asked of the server through a fresh window, so this shows that the deletion arrived
        // there and did not just happen locally.
        QCOMPARE(serverTitles(server.port()), QStringList());

        action("edit_redo")->trigger();
        QVERIFY(find(QStringLiteral("Planning")));
        QVERIFY(synchronise(m_app));
        QCOMPARE(serverTitles(server.port()), QStringList({QStringLiteral("Planning")}));
        // The server has deleted the first entry for good, so the redone one is created anew and
        // gets another id.
        QVERIFY(find(QStringLiteral("Planning"))->globalid != globalid);

        // Another window of the same user changes the entry; the synchronisation brings the change here.
        VelaApp *other = newWindow();
        signIn(other, server.port());
        QVERIFY(synchronise(other));
        // value(0) gives a null pointer for an empty list, which the check below turns into a
        // plain failure.
        VelaEntry *there = other->getDocument()->getEntries(QDate(), VelaWire::Event).value(0);
        QVERIFY(there);
        there->setTitle(QStringLiteral("Planning, moved"));
        // An edit past the dialog has to mark the entry as changed itself, or the synchronisation
        // would not send it.
        there->uDirty(1);
        other->getDocument()->slotUpdateAllViews(nullptr);
        // The order matters: the other window has to send its change before this one can receive
        // it.
        QVERIFY(synchronise(other));
        QVERIFY(synchronise(m_app));
        QVERIFY(find(QStringLiteral("Planning, moved")));

        ModalAnswerer message(QDialog::staticMetaObject, ModalAnswerer::press(QDialogButtonBox::AcceptRole));
        action("edit_undo")->trigger();
        QVERIFY(message.answered());
        QVERIFY(message.texts().join(QLatin1Char(' ')).contains(QStringLiteral("Cannot undo New 'Planning'")));
        QVERIFY(find(QStringLiteral("Planning, moved")));
        QCOMPARE(m_app->undoStack()->count(), 0);
        // A further synchronisation shows that the refused undo left nothing behind that would
        // delete or overwrite the entry on the server.
        QVERIFY(synchronise(m_app));
        QCOMPARE(serverTitles(server.port()), QStringList({QStringLiteral("Planning, moved")}));
        server.stop();
    }

private:
    // Every window is listed in m_windows so that cleanup() deletes it even after a failed check.
    // The automatic synchronisation and saving are stopped, as they could change the calendar
    // between two comparisons.
    VelaApp *newWindow()
    {
        auto *app = new VelaApp;
        m_windows << app;
        stopAutomaticSyncAndSave(app);
        return app;
    }

    void signIn(VelaApp *app, quint16 port)
    {
        // The name and password are the ones the server was started with in
        // testUndoAfterSynchronisation().
        signInForTest(app, port, QStringLiteral("anna"), QStringLiteral("anna-secret"));
    }

    // Starts a synchronisation and waits for its end. True means that it ended within Patience and
    // that the document has a user id, so that a failed sign-in does not count as success.
    bool synchronise(VelaApp *app)
    {
        app->slotSynchronize();
        return QTest::qWaitFor(
                   [app]() {
                       // The exchange runs in the event loop; it is over when its timeout timer
                       // has stopped and the edit lock is released.
                       return !app->getNetState()->timeout.isActive() && !app->getEditLock();
                   },
                   Patience)
            && app->getDocument()->getUserId() != 0;
    }

    // The titles of the user's events on the server, as a fresh window receives them.
    QStringList serverTitles(quint16 port)
    {
        VelaApp *fresh = newWindow();
        signIn(fresh, port);
        // A title no test expects makes the caller's comparison fail and shows the reason in its
        // output. The window stays listed for cleanup().
        if (!synchronise(fresh))
            return {QStringLiteral("(no synchronisation)")};
        QStringList titles;
        for (const VelaEntry *e : fresh->getDocument()->getEntries(QDate(), VelaWire::Event))
            titles << e->title;
        // Sorted so that the result does not depend on the order in which the entries arrive.
        titles.sort();
        m_windows.removeAll(fresh);
        fresh->getDocument()->setModified(false);
        delete fresh;
        return titles;
    }

    QAction *action(const char *name) const
    {
        QAction *a = m_app->actionCollection()->action(QLatin1String(name));
        // A misspelt name ends the whole run with a message instead of a crash on a null pointer
        // in the caller.
        if (!a)
            qFatal("no action %s", name);
        return a;
    }

    VelaView *view() const
    {
        return m_app->getCurrentView();
    }

    // Delete, cut, copy and edit act on the current view's selected entry, so the tests call this
    // before triggering them.
    void select(VelaEntry *entry)
    {
        view()->setSelectedEntry(entry, true);
    }

    // Tombstones are passed over, so a null result means the entry is gone for the user even if
    // its deletion still has to be sent. If several entries share the title, the first one found
    // is returned.
    VelaEntry *find(const QString &title) const
    {
        for (VelaEntry *e : m_app->getDocument()->getEntries()) {
            if (e->title == title && e->type != VelaWire::Tombstone)
                return e;
        }
        return nullptr;
    }

    // Adds a one-hour event on Day straight to the document. This creates no undo command, which
    // keeps test data off the stack.
    VelaEntry *addEvent(const QString &title, const QTime &at)
    {
        VelaDoc *doc = m_app->getDocument();
        VelaEntry *e = doc->newEntry(VelaWire::Event, QDateTime(Day, at), QDateTime(Day, at.addSecs(3600)));
        e->setTitle(title);
        doc->addEntry(e);
        doc->slotUpdateAllViews(nullptr);
        return e;
    }

    // Two events, a daily series of three from the day before, and two tasks, one of them done; none known to a server.
    void fillCalendar()
    {
        addEvent(QStringLiteral("Team meeting"), QTime(10, 0));
        addEvent(QStringLiteral("Lunch"), QTime(12, 0));
        VelaDoc *doc = m_app->getDocument();
        // Starting a day early puts Day in the middle of the three occurrences, 12 to 14 March, so
        // that DeleteSeries works from one that is not the first.
        VelaEntry *series = doc->newEntry(VelaWire::Event, QDateTime(Day.addDays(-1), QTime(8, 0)), QDateTime(Day.addDays(-1), QTime(9, 0)));
        series->setTitle(QStringLiteral("Stand-up"));
        series->recurringtype = 1;
        series->occurevery = 1;
        series->occurendcount = 3;
        doc->addEntry(series);
        for (const QString &title : {QStringLiteral("Report"), QStringLiteral("Old")}) {
            VelaEntry *task = doc->newEntry(VelaWire::Todo, QDateTime(Day, QTime(0, 0)), QDateTime(Day, QTime(0, 0)));
            task->setTitle(title);
            // "Old" is done and therefore what Purge removes; "Report" is open and gets ticked by
            // CompletionTick.
            task->complete = title == QStringLiteral("Old");
            doc->addEntry(task);
        }
        doc->slotUpdateAllViews(nullptr);
        QCOMPARE(m_app->undoStack()->count(), 0);
    }

    // The answer is set up before the action runs, because the dialog blocks in there. It fills in
    // the title and presses Ok, and the other fields keep what the dialog proposes.
    void newEventInDialog(const QString &title)
    {
        DialogAnswer<VelaEntryDialog> dialog([title](VelaEntryDialog *d) {
            d->titleField()->setText(title);
            d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        action("new_entry")->trigger();
        QVERIFY(dialog.answered());
    }

    // Performs one change by way of the action, key or mouse. A failed check in here returns only
    // from this function, not from the test, which then goes on with its own comparisons.
    void run(Change change)
    {
        switch (change) {
        case Delete:
            select(find(QStringLiteral("Team meeting")));
            QTest::keyClick(m_app, Qt::Key_Delete);
            break;
        case DeleteSeries: {
            // The selection has to be an occurrence of the series, here the one on Day, for the
            // question about all occurrences to come up.
            const VelaEntryList occurrences = find(QStringLiteral("Stand-up"))->instances(Day, Day);
            QCOMPARE(occurrences.size(), 1);
            select(occurrences.first());
            ModalAnswerer all(QDialog::staticMetaObject, ModalAnswerer::pressLabel(QStringLiteral("Delete all occurrences")));
            action("edit_delete")->trigger();
            QVERIFY(all.answered());
            QVERIFY(!find(QStringLiteral("Stand-up")));
            break;
        }
        case Cut:
            select(find(QStringLiteral("Team meeting")));
            QTest::keyClick(m_app, Qt::Key_X, Qt::ControlModifier);
            QVERIFY(QApplication::clipboard()->mimeData()->hasText());
            break;
        case Paste:
            select(find(QStringLiteral("Team meeting")));
            action("edit_copy")->trigger();
            // Copying changes nothing in the calendar and must not add a command; the one counted
            // later is the paste's.
            QCOMPARE(m_app->undoStack()->count(), 0);
            QTest::keyClick(m_app, Qt::Key_V, Qt::ControlModifier);
            break;
        case NewEvent:
            newEventInDialog(QStringLiteral("Planning"));
            break;
        case EditInDialog: {
            select(find(QStringLiteral("Team meeting")));
            DialogAnswer<VelaEntryDialog> dialog([](VelaEntryDialog *d) {
                // The command is named after the new title, which is why the test expects "Edit
                // 'Board meeting'".
                d->titleField()->setText(QStringLiteral("Board meeting"));
                d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            });
            action("edit_entry")->trigger();
            QVERIFY(dialog.answered());
            break;
        }
        case CompletionTick:
            clickCheck(QStringLiteral("Report"));
            QVERIFY(find(QStringLiteral("Report"))->complete);
            break;
        case Purge:
            action("purge_todo")->trigger();
            QVERIFY(!find(QStringLiteral("Old")));
            break;
        case Resize: {
            VelaDayEntry *box = dayBox(m_app, find(QStringLiteral("Team meeting")));
            QVERIFY(box);
            // Two pixels above the lower edge, where a press takes hold of the end of the event
            // instead of moving it.
            const QPoint bottom(20, box->height() - 2);
            QTest::mousePress(box, Qt::LeftButton, {}, bottom);
            // Built by hand so that the event reports the left button as held down. Dragging 30
            // pixels, a little less than an hour's 34, takes the end from 11:00 to 11:30.
            QMouseEvent move(QEvent::MouseMove, bottom + QPoint(0, 30), box->mapToGlobal(bottom + QPoint(0, 30)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(box, &move);
            QTest::mouseRelease(box, Qt::LeftButton, {}, bottom + QPoint(0, 30));
            QCOMPARE(find(QStringLiteral("Team meeting"))->end, QDateTime(Day, QTime(11, 30)));
            break;
        }
        case ChangeDates: {
            // The box's left edge dragged a day to the left: the event starts a day earlier.
            VelaDayEntry *box = dayBox(m_app, find(QStringLiteral("Team meeting")));
            QVERIFY(box);
            QTest::mousePress(box, Qt::LeftButton, {}, QPoint(1, 15));
            QMouseEvent move(QEvent::MouseMove, QPoint(-10, 15), box->mapToGlobal(QPoint(-10, 15)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(box, &move);
            // The start has already changed on the move, before the button is released.
            QCOMPARE(find(QStringLiteral("Team meeting"))->start, QDateTime(Day.addDays(-1), QTime(10, 0)));
            break;
        }
        case Move:
            dragToThreePm(m_app, find(QStringLiteral("Team meeting")));
            QCOMPARE(find(QStringLiteral("Team meeting"))->start, QDateTime(Day, QTime(15, 0)));
            break;
        case DropFromOtherWindow: {
            VelaApp *other = newWindow();
            // The second window has to be on screen before its day view can be dragged from.
            QVERIFY(QTest::qWaitForWindowExposed(other));
            other->getMainView()->setDate(Day);
            VelaDoc *doc = other->getDocument();
            VelaEntry *shared = doc->newEntry(VelaWire::Event, QDateTime(Day, QTime(9, 0)), QDateTime(Day, QTime(10, 0)));
            shared->setTitle(QStringLiteral("Shared"));
            doc->addEntry(shared);
            doc->slotUpdateAllViews(nullptr);
            // Dropping an entry from another window brings up a question, which is answered with
            // Yes.
            ModalAnswerer question(QDialog::staticMetaObject, ModalAnswerer::press(QDialogButtonBox::YesRole));
            dragToThreePm(other, shared);
            QVERIFY(question.answered());
            QCOMPARE(find(QStringLiteral("Shared"))->start, QDateTime(Day, QTime(15, 0)));
            // The command belongs to the window that received the entry; the one it was dragged
            // from has nothing to undo.
            QCOMPARE(other->undoStack()->count(), 0);
            break;
        }
        case Import: {
            // The command's text names the file, "Import 'other.vcs'", without its folder.
            const QString file = m_dir->filePath(QStringLiteral("other.vcs"));
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(
                "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nSUMMARY:Imported one\r\nDTSTART:20240313T140000\r\nDTEND:20240313T150000\r\n"
                "END:VEVENT\r\nBEGIN:VEVENT\r\nSUMMARY:Imported two\r\nDTSTART:20240314T090000\r\nDTEND:20240314T100000\r\nEND:VEVENT\r\n"
                "END:VCALENDAR\r\n");
            // Closed before the import, so that the contents are written out when the application
            // opens the file.
            out.close();
            ModalAnswerer chooser(QFileDialog::staticMetaObject, ModalAnswerer::chooseFile(file));
            action("file_import")->trigger();
            QVERIFY(chooser.answered());
            QVERIFY(find(QStringLiteral("Imported two")));
            break;
        }
        }
    }

    // The entry's box in the window's day view, shown for the day alone.
    VelaDayEntry *dayBox(VelaApp *app, VelaEntry *entry)
    {
        // Switching to one day makes day 0 the date shown. The switch may replace the view, so the
        // box is looked up only afterwards. Null if the current view is no day view or, by
        // findBox(), has no box to give.
        app->actionCollection()->action(QStringLiteral("view_1_day"))->trigger();
        auto *dayView = qobject_cast<VelaDayView *>(app->getCurrentView());
        return dayView ? dayView->getDay(0)->findBox(entry) : nullptr;
    }

    // Drags the entry's box in app's day view with the mouse and drops it at 15:00 in this window's day view.
    void dragToThreePm(VelaApp *app, VelaEntry *entry)
    {
        // The target first: the box is found in the day view as it stays.
        m_app->actionCollection()->action(QStringLiteral("view_1_day"))->trigger();
        VelaDayEntry *box = dayBox(app, entry);
        QVERIFY(box);
        VelaDay *target = qobject_cast<VelaDayView *>(view())->getDay(0);
        // An hour is 34 pixels high, so 15 * 34 + 3 = 513 lies three pixels into the hour from
        // 15:00.
        const QPoint pos(20, 15 * 34 + 3);
        // Stands in for the drag loop, which would wait for a real pointer: it delivers enter and
        // drop to the target itself, with the data of the actual drag.
        VelaDayEntry::setDragRunner([target, pos](QDrag *drag) {
            QDragEnterEvent enter(pos, Qt::MoveAction | Qt::CopyAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &enter);
            QDropEvent drop(pos, Qt::MoveAction | Qt::CopyAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &drop);
            // Answers as a finished drag would, with the action the target chose, or with none if
            // it refused the drop.
            return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
        });
        QTest::mousePress(box, Qt::LeftButton, {}, QPoint(20, 15));
        // One pixel more than the distance from which Qt takes a press and a move as a drag.
        const QPoint away(20, 15 + QApplication::startDragDistance() + 1);
        QMouseEvent move(QEvent::MouseMove, away, box->mapToGlobal(away), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &move);
    }

    // A click on the check box of the task in the window's to-do list.
    void clickCheck(const QString &title)
    {
        // The small view beside the calendar is the to-do list; the cast gives null if it is
        // another kind of view.
        VelaListView *tasks = qobject_cast<VelaListView *>(m_app->getMainView()->getSmallView());
        QVERIFY(tasks);
        UxTable *table = tasks->getTable();
        const QAbstractItemModel *model = table->model();
        QModelIndex check;
        // The title may be in any column, but the check box is always looked for in column 5 of
        // the same row. The search stops at the first row that matches.
        for (int row = 0; row < model->rowCount() && !check.isValid(); ++row) {
            for (int column = 0; column < model->columnCount(); ++column) {
                if (model->index(row, column).data().toString() == title) {
                    check = model->index(row, 5);
                    break;
                }
            }
        }
        QVERIFY2(check.isValid(), "the task is not in the to-do list");
        // The row has to be visible, or the click would not land on its check box.
        table->scrollTo(check);
        clickItemCheck(table, check);
    }

    // A calendar of another user's (id 9) with two events, at the given access level.
    QString writeCalendar(int right)
    {
        // A running number keeps calendars written in the same test apart.
        const QString name = m_dir->filePath(QStringLiteral("cal-%1.xml").arg(++m_files));
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        QTextStream stream(&file);
        // Has to match the encoding named in the XML declaration that follows.
        stream.setCodec("ISO-8859-15");
        stream << "<?xml version = '1.0' encoding = 'ISO-8859-15' ?>\n<calendar>\n<meta>\n";
        stream << " <userid>9</userid>\n <origright>" << right << "</origright>\n <synctime>0</synctime>\n</meta>\n";
        quint32 id = 0;
        for (const char *title : {"Team meeting", "Lunch"}) {
            ++id;
            // Ids 1 and 2 give 10:00 and 12:00, the times fillCalendar() uses for the same two
            // titles.
            const QDateTime start(Day, QTime(8 + 2 * int(id), 0));
            VelaEntry e(id, VelaWire::Event, start, start.addSecs(3600));
            // A server id other than 0 makes the entries ones the server knows already.
            e.globalid = 100 + id;
            e.user = 9;
            e.title = QString::fromLatin1(title);
            VelaXml::writeEntry(stream, e);
        }
        stream << "</calendar>\n";
        // On return the stream is destroyed before the file, so its buffer is written out before
        // the file closes.
        return name;
    }

    void openCalendar(int right)
    {
        m_app->openDocumentFile(QUrl::fromLocalFile(writeCalendar(right)));
        // Makes sure the access level was read from the file before a test relies on it.
        QCOMPARE(m_app->getDocument()->getOrigRight(), right);
        m_app->getMainView()->setDate(Day);
    }

    // The calendar as its file holds it, line by line.
    QStringList calendarFile() const
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        m_app->getDocument()->writeXml(&buffer, nullptr);
        // Latin-1 maps each byte to one character, so a difference in any byte shows. Split into
        // lines, a failed QCOMPARE names the first line that differs.
        return QString::fromLatin1(buffer.data()).split(QLatin1Char('\n'));
    }

    KSharedConfigPtr m_config;
    QScopedPointer<QTemporaryDir> m_dir;
    // The window under test. It is also listed in m_windows, through which cleanup() deletes it;
    // this guarded pointer then turns null by itself.
    QPointer<VelaApp> m_app;
    QList<QPointer<VelaApp>> m_windows;
    int m_files = 0;
};

ORVIA_TEST_MAIN(TestVelaUndo)
#include "testvelaundo.moc"

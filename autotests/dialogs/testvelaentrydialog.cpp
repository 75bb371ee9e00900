// SPDX-License-Identifier: GPL-2.0-or-later
// The entry dialog driven with its real widgets: opening rules, write-back,
// the start/end rule, reminders, to-do specifics, recurrence, the attendees
// page and the overlap line.

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QPaintEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <KComboBox>
#include <KContacts/Addressee>
#include <KLineEdit>
#include <KPageWidgetItem>
#include <KTextEdit>

#include <functional>
#include <memory>

#include "dialogs/velaaddressbook.h"
#include "dialogs/velaentrydialog.h"
#include "dialogs/velaentryrecurdialog.h"
#include "dialogs/velanewaccount.h"
#include "dialogs/velapersonlist.h"
#include "dialogs/velapersonlistitem.h"
#include "dialogtesthost.h"
#include "model/velaclock.h"
#include "model/velawire.h"
#include "testsupport/modalanswerer.h"
#include "testsupport/pendingevents.h"
#include "testsupport/testmain.h"
#include "widgets/uxdatetimewidget.h"
#include "widgets/uxtimeinput.h"
#include "widgets/velareminderwidget.h"
#include "widgets/velaweekdaywidget.h"

namespace
{
// The base of the dates in these tests. Expected values depend on its place in the calendar: it is
// the second Wednesday of January, Monday the 15th is 5 days on, and Friday the 26th is 16 days
// on.
const QDate day(2024, 1, 10); // a Wednesday

// Builds a time relative to the base day, in local time. at(10, 0, 5) is Monday 15 January at
// 10:00, and a negative days value goes back, so at(9, 0, -1) is 9 January at 9:00.
QDateTime at(int hour, int minute = 0, int days = 0)
{
    return QDateTime(day.addDays(days), QTime(hour, minute));
}

// Finds the button box by its window, since findChildren() also descends into dialogs that are
// children of this one. A failed check returns from this helper alone: the test is marked as
// failed, but the caller carries on with its next line.
void clickButton(QDialog *dialog, QDialogButtonBox::StandardButton which)
{
    // The dialog's own buttons, not those of a dialog it holds.
    QDialogButtonBox *box = nullptr;
    const auto boxes = dialog->findChildren<QDialogButtonBox *>();
    for (QDialogButtonBox *candidate : boxes) {
        if (candidate->window() == dialog)
            box = candidate;
    }
    QVERIFY(box);
    QTest::mouseClick(box->button(which), Qt::LeftButton);
}

/// New Attendee: Dora Diaz, dora@example.org, added to the list addTo (1 optional), kept in the address book with store.
void addNewAttendee(VelaEntryDialog &dialog, int addTo, bool store)
{
    // The answer is set up before the click below, so that it is in place when the dialog opens.
    // It captures its values by copy, and it has to stay in scope until the dialog is closed
    // again.
    DialogAnswer<VelaNewAccount> answer([addTo, store](VelaNewAccount *input) {
        QCOMPARE(input->windowTitle(), QStringLiteral("New addressee"));
        // The dialog is kept: opened again, it shows what was typed the last time.
        if (input->nameField()->text().isEmpty())
            QCOMPARE(input->focusWidget(), input->nameField());
        // Key clicks add to what a field holds. Without clearing, a second use of the kept dialog
        // would give "Dora DiazDora Diaz".
        input->nameField()->clear();
        input->emailField()->clear();
        QTest::keyClicks(input->nameField(), QStringLiteral("Dora Diaz"));
        QTest::keyClicks(input->emailField(), QStringLiteral("dora@example.org"));
        input->addToChooser()->setCurrentIndex(addTo);
        // A click toggles the box, and the kept dialog may still have it ticked from the last use,
        // so it is clicked only when its state differs from the wanted one.
        if (store != input->storeBox()->isChecked())
            QTest::mouseClick(input->storeBox(), Qt::LeftButton);
        clickButton(input, QDialogButtonBox::Ok);
    });
    QTest::mouseClick(dialog.newAttendeeButton(), Qt::LeftButton);
    // Waits until the dialog has been both created and closed. The pointer is tested first because
    // the polling may begin before there is a dialog.
    QTRY_VERIFY(dialog.newAccountDialog() && !dialog.newAccountDialog()->isVisible());
}

/// Shows the dialog on its Attendees page; false when it does not come on screen.
bool showAttendees(VelaEntryDialog &dialog)
{
    // The result goes back as a bool so that the caller can put it in QVERIFY: a failure then ends
    // the test itself, where a check in here would end just the helper.
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        return false;
    dialog.setCurrentPage(dialog.attendeesPage());
    return true;
}

// Reaches the inner time editor through the widget tree, for sending keys to it or asking whether
// it is visible. The result is null when the field holds no such child.
UxTimeInput *timeInput(UxDateTimeWidget *field)
{
    return field->findChild<UxTimeInput *>();
}

// Gives the first check box below the reminder widget, which the tests use as its on/off switch.
// Null when there is none.
QCheckBox *remindBox(VelaReminderWidget *reminder)
{
    return reminder->findChild<QCheckBox *>();
}

/// The parts of a widget painted since it was watched.
class PaintedRegion : public QObject
{
public:
    // Watching begins with this call, so paints that were handled earlier are not counted. The
    // watched widget is not owned.
    explicit PaintedRegion(QWidget *widget)
    {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Regions are added up over several paint events, in the coordinates of the watched
        // widget, because one change may be repainted in pieces.
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        // Returning false lets the event go on to the widget, which then paints as usual.
        return false;
    }
    QRegion painted;
};
}

// Each test function, and each row of its data, gets a new DialogTestHost from init() and loses it
// in cleanup(). Entries, accounts and recorded calls therefore do not carry over between rows. The
// test mode, the locale and the clock are set once for the whole run.
class TestVelaEntryDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void eventPage();
    void todoPage();
    void writeBack_data();
    void writeBack();
    void startMovesEnd_data();
    void startMovesEnd();
    void reminderRules_data();
    void reminderRules();
    void opening_data();
    void opening();
    void failedOkKeepsLock();
    void organiserJoinsNewEvent_data();
    void organiserJoinsNewEvent();
    void recurrenceWriteBack();
    void cancelWritesNothing_data();
    void cancelWritesNothing();
    void viewsRebuiltBeforeInvitations();
    void recurrenceProposedFromStart();
    void recurrenceLineFollowsDialog_data();
    void recurrenceLineFollowsDialog();
    void attendeeArrows_data();
    void attendeeArrows();
    void attendeesStoredAsCopies();
    void plannerButtonFollowsLists();
    void oneSelectionOnThePage();
    void newAttendee_data();
    void newAttendee();
    void newAttendeeTwice_data();
    void newAttendeeTwice();
    void addressBookAfterDragRepaintsSource();
    void addressBookFromDesktop();
    void accountsReadyRefills();
    void conflictLine_data();
    void conflictLine();
    void conflictLineFollowsTimes();
    void everyControlExplained();

private:
    // Puts an event in the host's document with its dirty mark cleared, so that a mark found later
    // comes from what the test did.
    VelaEntry *addEvent(const QDateTime &start, const QDateTime &end, const QString &title = QString());

    // Exists from init() to cleanup(). The dialogs created on the stack of a test are destroyed
    // before it, as they point to it.
    DialogTestHost *m_host = nullptr;
};

void TestVelaEntryDialog::initTestCase()
{
    // Moves the standard data locations to a place for tests. It has to come before init(), which
    // deletes the contacts folder found through the same lookup and would otherwise remove the
    // user's own.
    QStandardPaths::setTestModeEnabled(true);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // Sets the clock to 9:00 on the base day, so the events at 10:00 and 18:00 still lie ahead and
    // their reminders can be due in the future. The locale is fixed as well because the tests
    // compare displayed texts.
    VelaClock::setNowForTesting(at(9));
}

void TestVelaEntryDialog::init()
{
    m_host = new DialogTestHost;
    // The folder is on disk and outlives the host, so contacts kept by an earlier row would be
    // found again. Tests that count the card files or the rows of the address book rely on this
    // empty start.
    QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/contacts")).removeRecursively();
}

// Runs after the test function has returned, also when a check failed, and so after its stack
// objects are gone. Clearing the pointer makes a stray use fail at once.
void TestVelaEntryDialog::cleanup()
{
    delete m_host;
    m_host = nullptr;
}

VelaEntry *TestVelaEntryDialog::addEvent(const QDateTime &start, const QDateTime &end, const QString &title)
{
    VelaEntry *entry = m_host->doc->newEntry(VelaWire::Event, start, end);
    entry->title = title;
    m_host->doc->addEntry(entry);
    // Cleared after the entry has been added, so that a value of 1 seen later was set by the
    // dialog's write-back.
    entry->dirty = 0;
    return entry;
}

// Checks the way in and the way out for an event: first that the stored values reach the widgets,
// then that Apply writes the edited widgets back. The stored numbers count from 1 and the choosers
// from 0: index 0 is stored as access 1, and index 1 as display 2.
void TestVelaEntryDialog::eventPage()
{
    VelaEntry *entry = addEvent(at(10), at(11), QStringLiteral("Review"));
    entry->access = 2;
    entry->display = 3;
    VelaEntryDialog dialog(m_host, entry, nullptr);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Event"));
    QCOMPARE(dialog.helpTopic(), QStringLiteral("kapp-event-dialog"));
    QVERIFY(dialog.attendeesPage());
    QCOMPARE(dialog.attendeesPage()->name(), QStringLiteral("Attendees"));
    QCOMPARE(dialog.titleField()->text(), QStringLiteral("Review"));
    QCOMPARE(dialog.startField()->getDateTime(), at(10));
    QCOMPARE(dialog.endField()->getDateTime(), at(11));
    QCOMPARE(dialog.accessChooser()->currentText(), QStringLiteral("Private"));
    QCOMPARE(dialog.displayChooser()->currentText(), QStringLiteral("Tentative"));
    QVERIFY(!dialog.recurringBox()->isChecked());
    QVERIFY(!dialog.recurrenceButton()->isEnabled());
    // The recurrence dialog exists even while the event does not recur; just its button is
    // disabled.
    QVERIFY(dialog.recurDialog());
    // Widgets that belong to a to-do alone are null for an event, so code that uses these
    // accessors has to check the entry's kind first.
    QVERIFY(!dialog.completeBox());
    QVERIFY(!dialog.priorityBox());
    QVERIFY(dialog.findChild<QLabel *>(QString())); // labels exist
    // The labels have no accessor, so the caption is looked for among all labels of the dialog. An
    // event says "End time" where a to-do says "Due time".
    bool endLabel = false;
    const auto labels = dialog.findChildren<QLabel *>();
    for (const QLabel *label : labels)
        endLabel = endLabel || label->text() == QLatin1String("End time");
    QVERIFY(endLabel);

    dialog.titleField()->setText(QStringLiteral("Design review"));
    dialog.descriptionField()->setPlainText(QStringLiteral("Room 4"));
    dialog.accessChooser()->setCurrentIndex(0);
    dialog.displayChooser()->setCurrentIndex(1);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Apply stores like OK but leaves the dialog open, which the visibility check right after it
    // confirms.
    clickButton(&dialog, QDialogButtonBox::Apply);
    QVERIFY(dialog.isVisible());
    QCOMPARE(entry->title, QStringLiteral("Design review"));
    QCOMPARE(entry->description, QStringLiteral("Room 4"));
    QCOMPARE(entry->access, 1);
    QCOMPARE(entry->display, 2);
    QCOMPARE(entry->dirty, 1);
    // Comparing the whole list also proves that the window was informed exactly once.
    QCOMPARE(m_host->informed, QList<VelaEntry *>{entry});
    QVERIFY(m_host->doc->isModified());
}

// The counterpart of eventPage(): the attendees page, the access and display choosers, the
// recurrence parts and the conflict line are all null for a to-do, while the complete box and the
// priority are there.
void TestVelaEntryDialog::todoPage()
{
    // Created with 10:00 to 17:00, yet the entry counts as one without times, which decides what
    // Apply stores further down.
    VelaEntry *task = m_host->doc->newEntry(VelaWire::Todo, at(10), at(17));
    task->priority = 3;
    m_host->doc->addEntry(task);
    VelaEntryDialog dialog(m_host, task, nullptr);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("To-Do task"));
    QCOMPARE(dialog.helpTopic(), QStringLiteral("kapp-todo-dialog"));
    QVERIFY(!dialog.attendeesPage());
    QVERIFY(!dialog.accessChooser());
    QVERIFY(!dialog.displayChooser());
    QVERIFY(!dialog.recurringBox());
    QVERIFY(!dialog.recurDialog());
    QVERIFY(!dialog.conflictLine());
    QVERIFY(dialog.completeBox());
    QCOMPARE(dialog.priorityBox()->minimum(), 1);
    QCOMPARE(dialog.priorityBox()->maximum(), 9);
    QCOMPARE(dialog.priorityBox()->value(), 3);
    // A new task has no times: the time parts are hidden.
    QVERIFY(dialog.noTimeBox()->isChecked());
    bool dueLabel = false;
    const auto labels = dialog.findChildren<QLabel *>();
    for (const QLabel *label : labels)
        dueLabel = dueLabel || label->text() == QLatin1String("Due time");
    QVERIFY(dueLabel);

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.completeBox(), Qt::LeftButton);
    dialog.priorityBox()->setValue(9);
    clickButton(&dialog, QDialogButtonBox::Apply);
    QVERIFY(task->complete);
    QCOMPARE(task->priority, 9);
    // Without times the write-back widens the range to whole days: the start of 10:00 becomes 0:00
    // and the end of 17:00 becomes 23:59 on the same day.
    QCOMPARE(task->start, at(0));
    QCOMPARE(task->end, QDateTime(day, QTime(23, 59)));
    QVERIFY(task->accounts.isEmpty());
    // A to-do has no attendees to invite, so storing it does not inform the window, unlike Apply
    // on an event.
    QVERIFY(m_host->informed.isEmpty());
}

// Each row sets the two fields, says whether the dialog accepts them and what the entry then
// holds. The entry starts at 10:00 to 11:00, so a refused row expects these two times unchanged.
void TestVelaEntryDialog::writeBack_data()
{
    QTest::addColumn<bool>("noTime");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QDateTime>("storedStart");
    QTest::addColumn<QDateTime>("storedEnd");

    QTest::newRow("ordinary") << false << at(14) << at(15, 30) << true << at(14) << at(15, 30);
    // An entry of zero length is allowed: only a start later than the end is refused.
    QTest::newRow("start equals end") << false << at(14) << at(14) << true << at(14) << at(14);
    QTest::newRow("start after end") << false << at(15) << at(14) << false << at(10) << at(11);
    // Without times just the dates are compared. 15:00 to 14:00 on one day is therefore accepted
    // and stored as 0:00 to 23:59, although the same fields are refused in the row above.
    QTest::newRow("no times on one day") << true << at(15) << at(14) << true << at(0) << QDateTime(day, QTime(23, 59));
    QTest::newRow("no times over two days") << true << at(15) << at(8, 0, 1) << true << at(0) << QDateTime(day.addDays(1), QTime(23, 59));
    // Here the start date, the 11th, lies after the end date, the 10th, so the entry is refused
    // even without times.
    QTest::newRow("no times start date after end date") << true << at(8, 0, 1) << at(15) << false << at(10) << at(11);
}

// Calls updateData() directly, so the result of the write-back can be read without closing the
// dialog.
void TestVelaEntryDialog::writeBack()
{
    QFETCH(bool, noTime);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(bool, accepted);
    QFETCH(QDateTime, storedStart);
    QFETCH(QDateTime, storedEnd);

    VelaEntry *entry = addEvent(at(10), at(11), QStringLiteral("Old"));
    VelaEntryDialog dialog(m_host, entry, nullptr);
    // Cleared again after the dialog is built, so the later check on a refused entry measures
    // updateData() alone.
    entry->dirty = 0;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.titleField()->setText(QStringLiteral("New"));
    if (noTime)
        QTest::mouseClick(dialog.noTimeBox(), Qt::LeftButton);
    // isVisible() is false for every child of a window that is not shown, so this check needs the
    // dialog on screen first.
    QCOMPARE(timeInput(dialog.startField())->isVisible(), !noTime);
    dialog.setDateTime(start, end);

    QCOMPARE(dialog.updateData(), accepted);
    QCOMPARE(entry->start, storedStart);
    QCOMPARE(entry->end, storedEnd);
    // A refused write-back leaves this flag alone too: the entry had times before, so it stays
    // false even when the box was ticked.
    QCOMPARE(entry->notime, accepted && noTime);
    if (accepted) {
        QVERIFY(m_host->errors.isEmpty());
        QCOMPARE(entry->title, QStringLiteral("New"));
    } else {
        // The times are checked before anything is written. The valid new title is not stored
        // either, and the entry is not marked as changed.
        QCOMPARE(m_host->errors, QStringList{QStringLiteral("Start time may not be later than end time.")});
        QCOMPARE(entry->title, QStringLiteral("Old"));
        QCOMPARE(entry->dirty, 0);
    }
}

// The event runs from 10:00 to 12:00, and one key press moves the start by half an hour. A later
// start takes the end along and keeps the two hours: 11:00 gives 13:00. An earlier start leaves
// the end at 12:00, so the event grows to three hours.
void TestVelaEntryDialog::startMovesEnd_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("presses");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");

    QTest::newRow("one hour later") << int(Qt::Key_Up) << 2 << at(11) << at(13);
    QTest::newRow("half an hour later") << int(Qt::Key_Up) << 1 << at(10, 30) << at(12, 30);
    QTest::newRow("one hour earlier") << int(Qt::Key_Down) << 2 << at(9) << at(12);
}

// Sends real key presses to the time editor, so the rule is tested along the path a user's change
// takes and not through setDateTime().
void TestVelaEntryDialog::startMovesEnd()
{
    QFETCH(int, key);
    QFETCH(int, presses);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);

    VelaEntry *entry = addEvent(at(10), at(12));
    VelaEntryDialog dialog(m_host, entry, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    UxTimeInput *input = timeInput(dialog.startField());
    QVERIFY(input);
    input->setFocus();
    for (int i = 0; i < presses; ++i)
        QTest::keyClick(input, Qt::Key(key));
    QCOMPARE(dialog.startField()->getDateTime(), start);
    QCOMPARE(dialog.endField()->getDateTime(), end);
}

// A changed reminder clears the fired mark, and one that is kept leaves it as it was. The last
// column tells whether storing recomputes the document's alarm, which happens unless the entry had
// no reminder and still has none.
void TestVelaEntryDialog::reminderRules_data()
{
    QTest::addColumn<quint32>("stored");
    QTest::addColumn<bool>("fired");
    QTest::addColumn<int>("chosen"); // -1 keeps what the dialog shows
    QTest::addColumn<quint32>("reminder");
    QTest::addColumn<bool>("firedAfter");
    QTest::addColumn<bool>("alarmUpdated");

    QTest::newRow("15 to none") << quint32(15) << true << 0 << quint32(0) << false << true;
    QTest::newRow("15 kept") << quint32(15) << false << -1 << quint32(15) << false << true;
    // Storing an entry whose reminder was already shown must not clear the mark.
    QTest::newRow("15 kept after it fired") << quint32(15) << true << -1 << quint32(15) << true << true;
    QTest::newRow("none kept") << quint32(0) << false << -1 << quint32(0) << false << false;
    QTest::newRow("none to 2 hours") << quint32(0) << false << 120 << quint32(120) << false << true;
}

void TestVelaEntryDialog::reminderRules()
{
    QFETCH(quint32, stored);
    QFETCH(bool, fired);
    QFETCH(int, chosen);
    QFETCH(quint32, reminder);
    QFETCH(bool, firedAfter);
    QFETCH(bool, alarmUpdated);

    // A later entry with a reminder shows whether the alarm was recomputed: nothing has armed it yet.
    VelaEntry *other = addEvent(at(12, 0, 2), at(13, 0, 2));
    other->reminder = 5;
    // At 18:00 on the base day, nine hours after the fixed clock, so even a reminder of 120 lies
    // ahead.
    VelaEntry *entry = addEvent(at(18), at(19));
    entry->reminder = stored;
    entry->reminderfired = fired;
    // The check on the alarm at the end means something only if there is none at this point.
    QVERIFY(!m_host->doc->getAlarmEntry());

    VelaEntryDialog dialog(m_host, entry, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCheckBox *remind = remindBox(dialog.reminderChooser());
    QVERIFY(remind);
    QCOMPARE(remind->isChecked(), stored != 0);
    // A click toggles, so this switches the reminder off just because a row with 0 has a stored
    // reminder and starts with the box ticked. With -1 neither branch runs and the dialog keeps
    // what it shows.
    if (chosen == 0)
        QTest::mouseClick(remind, Qt::LeftButton);
    else if (chosen > 0)
        dialog.reminderChooser()->setReminder(quint32(chosen));
    clickButton(&dialog, QDialogButtonBox::Apply);

    QCOMPARE(entry->reminder, reminder);
    QCOMPARE(entry->reminderfired, firedAfter);
    // In the row "15 to none" the edited entry has no reminder left. The alarm found there can
    // only come from the other entry, which is why that one was added.
    QCOMPARE(m_host->doc->getAlarmEntry() != nullptr, alarmUpdated);
}

// Rows differ in who owns the entry, whether it is new, whether the window is already locked, and
// how the dialog is left. kept says whether the entry is still in the document afterwards.
void TestVelaEntryDialog::opening_data()
{
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<bool>("foreign");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("action"); // ok, cancel, apply-cancel, none
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("kept");

    QTest::newRow("existing, OK") << false << false << false << "ok" << int(QDialog::Accepted) << true;
    QTest::newRow("existing, Cancel") << false << false << false << "cancel" << int(QDialog::Rejected) << true;
    // Both this row and the next show the entry's details in place of the dialog, one because of
    // the owner and one because of the lock.
    QTest::newRow("somebody else's entry") << false << true << false << "none" << int(VelaEntryDialog::ShownReadOnly) << true;
    QTest::newRow("existing while locked") << false << false << true << "none" << int(VelaEntryDialog::ShownReadOnly) << true;
    QTest::newRow("new, OK") << true << false << false << "ok" << int(QDialog::Accepted) << true;
    // A new entry is in the document before the dialog opens, so cancelling has to take it out
    // again. Escape counts as Cancel.
    QTest::newRow("new, Cancel") << true << false << false << "cancel" << int(QDialog::Rejected) << false;
    QTest::newRow("new, Escape") << true << false << false << "escape" << int(QDialog::Rejected) << false;
    // The result is that of Cancel, yet the entry stays, because Apply has already stored it.
    QTest::newRow("new, Apply then Cancel") << true << false << false << "apply-cancel" << int(QDialog::Rejected) << true;
    // The lock holds back existing entries but not a new one, which opens for editing and ends
    // with the lock released.
    QTest::newRow("new while locked") << true << false << true << "ok" << int(QDialog::Accepted) << true;
}

// Runs showEntryDialog() from start to finish and then looks at the result, the document and the
// calls recorded by the host. The dialog is modal, so the clicks come from an answer prepared
// beforehand.
void TestVelaEntryDialog::opening()
{
    QFETCH(bool, isNew);
    QFETCH(bool, foreign);
    QFETCH(bool, locked);
    QFETCH(QString, action);
    QFETCH(int, result);
    QFETCH(bool, kept);

    // The document's user is 7, so an entry whose user is set to 8 belongs to somebody else.
    m_host->doc->setUserId(7);
    VelaEntry *entry = addEvent(at(10), at(11), QStringLiteral("Meeting"));
    if (foreign)
        entry->user = 8;
    // Noted now because a cancelled new entry leaves the document. Afterwards the entry is looked
    // up by this number and not through a pointer that may no longer be valid.
    const quint32 localid = entry->localid;
    m_host->editLock = locked;

    VelaEntryDialog *seen = nullptr;
    std::unique_ptr<ModalAnswerer> answer;
    // The read-only rows open no entry dialog, so there is nothing to answer.
    if (action != QLatin1String("none")) {
        answer.reset(new DialogAnswer<VelaEntryDialog>([&seen, action](VelaEntryDialog *dialog) {
            seen = dialog;
            if (action == QLatin1String("apply-cancel")) {
                clickButton(dialog, QDialogButtonBox::Apply);
                clickButton(dialog, QDialogButtonBox::Cancel);
            } else if (action == QLatin1String("escape")) {
                QTest::keyClick(dialog, Qt::Key_Escape);
            } else {
                clickButton(dialog, action == QLatin1String("ok") ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
            }
        }));
    }
    QPointer<QDialog> last;
    QCOMPARE(VelaEntryDialog::showEntryDialog(m_host, entry, isNew, last), result);
    QCOMPARE(m_host->doc->getEntry(localid) != nullptr, kept);

    // Nothing was edited, so no lock was taken and there is no dialog to remember. The checks
    // after this block are for the editing rows.
    if (result == VelaEntryDialog::ShownReadOnly) {
        QCOMPARE(m_host->shownInfo, QList<VelaEntry *>{entry});
        QVERIFY(m_host->lockCalls.isEmpty());
        QVERIFY(!last);
        return;
    }
    QVERIFY(m_host->shownInfo.isEmpty());
    // The lock is taken once and given back once, in this order, whether the dialog ended with OK,
    // Cancel or Escape.
    QCOMPARE(m_host->lockCalls, (QList<bool>{true, false}));
    QVERIFY(!m_host->editLock);
    // The dialog outlives its closing: the QPointer of the caller still holds the very dialog that
    // was answered.
    QCOMPARE(last.data(), seen);
    QCOMPARE(m_host->created, QList<VelaEntryDialog *>{seen});

    // The next dialog replaces the window's last one.
    if (kept) {
        DialogAnswer<VelaEntryDialog> again([](VelaEntryDialog *dialog) {
            clickButton(dialog, QDialogButtonBox::Cancel);
        });
        // A second QPointer to the old dialog turns null when that object is deleted. Together
        // with the next check it proves that the old one was destroyed and not just dropped from
        // last.
        const QPointer<QDialog> previous = last;
        VelaEntryDialog::showEntryDialog(m_host, m_host->doc->getEntry(localid), false, last);
        QVERIFY(!previous);
        QVERIFY(last);
    }
}

// An OK that is refused must leave the dialog open and the window locked, and a corrected second
// OK must then end both.
void TestVelaEntryDialog::failedOkKeepsLock()
{
    VelaEntry *entry = addEvent(at(10), at(11));
    bool stayedOpen = false;
    bool stayedLocked = false;
    // The two states are noted here and checked later: a failed check inside the lambda would
    // leave it before the second OK is clicked.
    DialogAnswer<VelaEntryDialog> answer([&](VelaEntryDialog *dialog) {
        // 12:00 to 11:00 is refused. The second attempt below, 12:00 to 13:00, is accepted.
        dialog->setDateTime(at(12), at(11));
        clickButton(dialog, QDialogButtonBox::Ok);
        stayedOpen = dialog->isVisible();
        stayedLocked = m_host->editLock;
        dialog->setDateTime(at(12), at(13));
        clickButton(dialog, QDialogButtonBox::Ok);
    });
    QPointer<QDialog> last;
    QCOMPARE(VelaEntryDialog::showEntryDialog(m_host, entry, false, last), int(QDialog::Accepted));
    QVERIFY(stayedOpen);
    QVERIFY(stayedLocked);
    // One message in the list shows that the first OK complained and the second did not.
    QCOMPARE(m_host->errors, QStringList{QStringLiteral("Start time may not be later than end time.")});
    QCOMPARE(entry->start, at(12));
    QVERIFY(!m_host->editLock);
}

// A new event gets the current user as an attendee, provided the server's list knows that user and
// the event does not have them yet. An existing event is left as it is.
void TestVelaEntryDialog::organiserJoinsNewEvent_data()
{
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<bool>("known");
    QTest::addColumn<bool>("present");
    QTest::addColumn<int>("attendees");

    QTest::newRow("new event of a server user") << true << true << false << 1;
    QTest::newRow("user already attends") << true << true << true << 1;
    QTest::newRow("user unknown to the server") << true << false << false << 0;
    QTest::newRow("existing event") << false << true << false << 0;
}

void TestVelaEntryDialog::organiserJoinsNewEvent()
{
    QFETCH(bool, isNew);
    QFETCH(bool, known);
    QFETCH(bool, present);
    QFETCH(int, attendees);

    m_host->doc->setUserId(7);
    if (known)
        m_host->addAccount(7, QStringLiteral("Me"), QStringLiteral("me@example.org"), 1);
    // Another account is there in every row, so for an unknown user the list is not empty: the
    // user has to be found by id, not taken from the first position.
    m_host->addAccount(8, QStringLiteral("You"), QStringLiteral("you@example.org"), 1);
    VelaEntry *entry = addEvent(at(10), at(11));
    if (present) {
        auto *me = new VelaAccount(QStringLiteral("Me"), QStringLiteral("me@example.org"), 7);
        me->type = 1;
        // A status of 3 marks the attendee put here by the test. It must survive, whereas an
        // organiser added by the dialog gets 4.
        me->status = 3;
        entry->accounts.append(me);
    }

    int shownRows = -1;
    DialogAnswer<VelaEntryDialog> answer([&shownRows](VelaEntryDialog *dialog) {
        // Counted while the dialog is open, to show that the user is listed there at once and not
        // added only when storing.
        shownRows = dialog->attendeeList()->count();
        clickButton(dialog, QDialogButtonBox::Ok);
    });
    QPointer<QDialog> last;
    VelaEntryDialog::showEntryDialog(m_host, entry, isNew, last);
    QCOMPARE(shownRows, attendees);
    QCOMPARE(entry->accounts.size(), attendees);
    if (attendees == 1) {
        const VelaAccount *me = entry->accounts.first();
        QCOMPARE(me->id, quint32(7));
        QCOMPARE(me->attendee, 0);
        QCOMPARE(me->status, present ? 3 : 4);
        // A copy: the window's account list stays as it was.
        if (known)
            QVERIFY(me != m_host->accounts.first());
    }
}

// Follows a rule from the widgets to the entry and back to none: tick the box, set a weekly rule,
// apply, then untick and apply again.
void TestVelaEntryDialog::recurrenceWriteBack()
{
    VelaEntry *entry = addEvent(at(10), at(11));
    VelaEntryDialog dialog(m_host, entry, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.recurrenceLine()->text().isEmpty());

    QTest::mouseClick(dialog.recurringBox(), Qt::LeftButton);
    QVERIFY(dialog.recurrenceButton()->isEnabled());
    // The click returns while the recurrence dialog is open, so the test works on its widgets
    // directly and needs no prepared answer.
    QTest::mouseClick(dialog.recurrenceButton(), Qt::LeftButton);
    VelaEntryRecurDialog *recur = dialog.recurDialog();
    QTRY_VERIFY(recur->isVisible());
    recur->unitChooser()->setCurrentIndex(1);
    // setCurrentIndex() does not emit the combo box's activated() signal, which is for choices by
    // the user, so the slot is called by hand.
    recur->slotType(1);
    // Only Monday is asked for, yet the rule ends up with Monday and Wednesday: the weekday on
    // which the event starts is part of it.
    recur->weekDayBoxes()->setList({1});
    recur->countBox()->setValue(3);
    recur->repeatButton()->setChecked(true);
    // Cancel in the recurrence dialog keeps the controls as they are.
    clickButton(recur, QDialogButtonBox::Cancel);
    QVERIFY(!recur->isVisible());
    QCOMPARE(dialog.recurrenceLine()->text(),
             QStringLiteral("Event will reoccur every 1 week(s) on following day(s) Monday,Wednesday. Recurrence will end after 3 occurrences."));

    clickButton(&dialog, QDialogButtonBox::Apply);
    QCOMPARE(entry->recurringtype, 2);
    // Weekdays count from Monday as 1, so 3 is the Wednesday of the start.
    QCOMPARE(entry->occurdays, (QList<int>{1, 3}));
    QCOMPARE(entry->occurendcount, 3);
    // The count of 3 includes the entry itself. The two instances left are Monday the 15th, five
    // days on as the next line checks, and Wednesday the 17th.
    QCOMPARE(entry->instances().size(), 2);
    QCOMPARE(entry->instances().first()->start, at(10, 0, 5));

    // Unticking removes the rule and its occurrences.
    QTest::mouseClick(dialog.recurringBox(), Qt::LeftButton);
    QVERIFY(dialog.recurrenceLine()->text().isEmpty());
    clickButton(&dialog, QDialogButtonBox::Apply);
    QCOMPARE(entry->recurringtype, 0);
    QVERIFY(entry->instances().isEmpty());
}

// Every row ends with Cancel. The recurring rows matter most, as a dialog that wrote the rule or
// rebuilt the occurrences early would be caught there.
void TestVelaEntryDialog::cancelWritesNothing_data()
{
    QTest::addColumn<bool>("recurring");
    QTest::addColumn<QString>("change"); // what the user does before Cancel

    QTest::newRow("plain event, untouched") << false << "";
    QTest::newRow("plain event, made recurring") << false << "tick";
    QTest::newRow("plain event, fields edited") << false << "edit";
    QTest::newRow("recurring event, unticked") << true << "untick";
    QTest::newRow("recurring event, rule changed") << true << "rule";
}

void TestVelaEntryDialog::cancelWritesNothing()
{
    QFETCH(bool, recurring);
    QFETCH(QString, change);

    VelaEntry *entry = addEvent(at(10), at(11), QStringLiteral("Stand-up"));
    if (recurring) {
        // A daily rule of four occurrences, the entry included, which gives the three instances
        // checked below.
        entry->recurringtype = 1;
        entry->occurevery = 1;
        entry->occurendcount = 4;
        entry->updRecurrence();
    }
    // The entry as the server confirmed it.
    entry->dirty = 0;
    m_host->doc->setModified(false);
    // Keeps the pointers, so the comparison after Cancel demands the same objects and not merely
    // as many occurrences on equal dates.
    const QList<VelaEntry *> instances = entry->instances();
    QCOMPARE(instances.size(), recurring ? 3 : 0);

    DialogAnswer<VelaEntryDialog> answer([change](VelaEntryDialog *dialog) {
        if (change == QLatin1String("tick") || change == QLatin1String("untick")) {
            QTest::mouseClick(dialog->recurringBox(), Qt::LeftButton);
        } else if (change == QLatin1String("edit")) {
            dialog->titleField()->setText(QStringLiteral("Retro"));
            dialog->setDateTime(at(14), at(15));
            // Times are set first and then hidden, so both the range and the flag would be wrong
            // afterwards if anything were written.
            QTest::mouseClick(dialog->noTimeBox(), Qt::LeftButton);
        } else if (change == QLatin1String("rule")) {
            // The rule is changed in the recurrence dialog without opening it; the entry must not
            // follow as long as nothing is stored.
            dialog->recurDialog()->intervalBox()->setValue(3);
            dialog->recurDialog()->unitChooser()->setCurrentIndex(1);
        }
        clickButton(dialog, QDialogButtonBox::Cancel);
    });
    QPointer<QDialog> last;
    QCOMPARE(VelaEntryDialog::showEntryDialog(m_host, entry, false, last), int(QDialog::Rejected));

    QCOMPARE(entry->dirty, 0);
    QVERIFY(!m_host->doc->isModified());
    QCOMPARE(entry->title, QStringLiteral("Stand-up"));
    QCOMPARE(entry->start, at(10));
    QCOMPARE(entry->end, at(11));
    QVERIFY(!entry->notime);
    QCOMPARE(entry->recurringtype, recurring ? 1 : 0);
    QCOMPARE(entry->occurevery, recurring ? 1 : 0);
    QCOMPARE(entry->occurendcount, recurring ? 4 : 0);
    // The views still show these occurrences: they must live on.
    QCOMPARE(entry->instances(), instances);
    QVERIFY(m_host->informed.isEmpty());
    QVERIFY(!m_host->editLock);
    // Cancel takes the same way through the lock as OK: taken once, released once.
    QCOMPARE(m_host->lockCalls, (QList<bool>{true, false}));
}

namespace
{
/// A view that keeps the occurrences it was built with, as the day view's boxes do.
class InstanceView : public VelaDocView
{
public:
    explicit InstanceView(const VelaEntry *entry)
        : m_entry(entry)
    {
    }
    void updateView() override
    {
        // Copies the list of pointers, not the occurrences. Once the entry rebuilds its
        // occurrences, these pointers are out of date until the next update.
        shown = m_entry->instances();
    }
    QList<VelaEntry *> shown;

private:
    // Not owned. The entry has to outlive the view.
    const VelaEntry *m_entry;
};
}

// Checks an order inside the write-back: occurrences are replaced, then the views are updated,
// then the window is informed. With the last two swapped, the view would still hold the old
// pointers when the callback runs.
void TestVelaEntryDialog::viewsRebuiltBeforeInvitations()
{
    VelaEntry *entry = addEvent(at(10), at(11), QStringLiteral("Stand-up"));
    entry->recurringtype = 1;
    entry->occurevery = 1;
    entry->occurendcount = 3;
    entry->updRecurrence();
    InstanceView view(entry);
    m_host->doc->addView(&view);
    // Fills the view with the present occurrences, so it has something that can go out of date.
    // The count of 3 gives two of them.
    m_host->doc->slotUpdateAllViews(nullptr);
    QCOMPARE(view.shown.size(), 2);

    // The invitation question is modal: the window paints while it is up, so
    // its views must not hold the occurrences the write-back replaced.
    bool current = false;
    // Runs in the middle of Apply, from informChanges(). It compares the pointers the view holds
    // with those the entry has at this moment; after Apply it would be too late to see the order.
    m_host->onInform = [&](VelaEntry *informed) {
        current = view.shown == informed->instances();
    };
    VelaEntryDialog dialog(m_host, entry, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    clickButton(&dialog, QDialogButtonBox::Apply);
    // Checked before the flag, as it separates a callback that never ran from one that found old
    // pointers.
    QCOMPARE(m_host->informed.size(), 1);
    QVERIFY(current);
    QCOMPARE(view.shown.size(), 2);
    // The view is on the stack and the document lives on until cleanup(), so it has to be taken
    // out before it goes.
    m_host->doc->removeView(&view);
}

// Each row makes one kind of change to the daily rule proposed at first and expects the complete
// sentence. Values the user did not touch come from the start, Wednesday the 10th: day 10 of the
// month, the second Wednesday, and Wednesday among the weekdays.
void TestVelaEntryDialog::recurrenceLineFollowsDialog_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("unit") << QStringLiteral("unit") << QStringLiteral("Event will reoccur every 1 month(s) on 10 day of the month.");
    QTest::newRow("interval") << QStringLiteral("interval") << QStringLiteral("Event will reoccur every 3 day(s).");
    QTest::newRow("weekday") << QStringLiteral("weekday") << QStringLiteral("Event will reoccur every 1 week(s) on following day(s) Wednesday,Friday.");
    QTest::newRow("month weekday") << QStringLiteral("month weekday") << QStringLiteral("Event will reoccur every 1 month(s) on second Wednesday.");
    QTest::newRow("count") << QStringLiteral("count") << QStringLiteral("Event will reoccur every 1 day(s). Recurrence will end after 2 occurrences.");
}

// The line in the entry dialog has to change with each choice in the open recurrence dialog, not
// just when that one is confirmed.
void TestVelaEntryDialog::recurrenceLineFollowsDialog()
{
    QFETCH(QString, change);
    QFETCH(QString, sentence);
    VelaEntry *entry = addEvent(at(10), at(11));
    VelaEntryDialog dialog(m_host, entry, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.recurringBox(), Qt::LeftButton);
    // Ticking the box alone already proposes a daily rule, the starting point for all rows.
    QCOMPARE(dialog.recurrenceLine()->text(), QStringLiteral("Event will reoccur every 1 day(s)."));
    QTest::mouseClick(dialog.recurrenceButton(), Qt::LeftButton);
    VelaEntryRecurDialog *recur = dialog.recurDialog();
    QTRY_VERIFY(recur->isVisible());
    // The user's choices in the open dialog, made with keyboard and mouse.
    if (change == QLatin1String("unit")) {
        recur->unitChooser()->setFocus();
        // Two steps down lead from days over weeks to months. A key press is used because it
        // counts as a choice by the user, unlike setCurrentIndex().
        QTest::keyClick(recur->unitChooser(), Qt::Key_Down);
        QTest::keyClick(recur->unitChooser(), Qt::Key_Down);
    } else if (change == QLatin1String("interval")) {
        recur->intervalBox()->setFocus();
        // Two steps up take the interval from 1 to 3.
        QTest::keyClick(recur->intervalBox(), Qt::Key_Up);
        QTest::keyClick(recur->intervalBox(), Qt::Key_Up);
    } else if (change == QLatin1String("weekday")) {
        recur->unitChooser()->setFocus();
        QTest::keyClick(recur->unitChooser(), Qt::Key_Down);
        // Box 5 is Friday. Wednesday is ticked already, so the sentence names both.
        QTest::mouseClick(recur->weekDayBoxes()->getBox(5), Qt::LeftButton);
    } else if (change == QLatin1String("month weekday")) {
        recur->unitChooser()->setFocus();
        QTest::keyClick(recur->unitChooser(), Qt::Key_Down);
        QTest::keyClick(recur->unitChooser(), Qt::Key_Down);
        QTest::mouseClick(recur->monthWeekDayButton(), Qt::LeftButton);
    } else if (change == QLatin1String("count")) {
        QTest::mouseClick(recur->repeatButton(), Qt::LeftButton);
        recur->countBox()->setFocus();
        // A single step up gives the 2 occurrences of the expected sentence.
        QTest::keyClick(recur->countBox(), Qt::Key_Up);
    }
    // Still open, which proves that the sentence below was updated without OK. Pressing OK
    // afterwards must not change it again.
    QVERIFY(recur->isVisible());
    QCOMPARE(dialog.recurrenceLine()->text(), sentence);
    clickButton(recur, QDialogButtonBox::Ok);
    QCOMPARE(dialog.recurrenceLine()->text(), sentence);
}

// The recurrence dialog proposes a rule from the start shown at the moment, not from the one
// stored in the entry. Once it has been opened, the values stay with the user.
void TestVelaEntryDialog::recurrenceProposedFromStart()
{
    VelaEntry *entry = addEvent(at(10), at(11));
    VelaEntryDialog dialog(m_host, entry, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Moved from Wednesday the 10th to Friday the 26th, the last Friday of January, before the rule is set.
    dialog.setDateTime(at(10, 0, 16), at(11, 0, 16));
    QTest::mouseClick(dialog.recurringBox(), Qt::LeftButton);
    QTest::mouseClick(dialog.recurrenceButton(), Qt::LeftButton);
    VelaEntryRecurDialog *recur = dialog.recurDialog();
    QTRY_VERIFY(recur->isVisible());
    // The list of weekdays counts Monday as 1, so Friday is 5, while the weekday chooser two
    // checks below counts from 0 and has Friday at 4.
    QCOMPARE(recur->weekDayBoxes()->getList(), QList<int>{5});
    QCOMPARE(recur->monthDayBox()->value(), 26);
    // The 26th is both the fourth and the last Friday of the month. Index 4, the fifth choice,
    // stands for the last one and is preferred to the fourth at index 3.
    QCOMPARE(recur->positionChooser()->currentIndex(), 4);
    QCOMPARE(recur->weekDayChooser()->currentIndex(), 4);
    recur->monthDayBox()->setValue(3);
    clickButton(recur, QDialogButtonBox::Ok);

    // The user's choice stays once seen, wherever the start goes next.
    dialog.setDateTime(at(10, 0, 1), at(11, 0, 1));
    QTest::mouseClick(dialog.recurrenceButton(), Qt::LeftButton);
    QTRY_VERIFY(recur->isVisible());
    // The start is now on the 11th. A new proposal would show 11, so finding 3 means the choice
    // was kept.
    QCOMPARE(recur->monthDayBox()->value(), 3);
    clickButton(recur, QDialogButtonBox::Cancel);
}

// Rows combine a selected account, an arrow and the place where that account may already be, and
// give the length of the three lists after the click. Persons go to the attendees or the optional
// ones and resources to the resources; a wrong arrow changes nothing.
void TestVelaEntryDialog::attendeeArrows_data()
{
    QTest::addColumn<QString>("source"); // name of the source row selected
    QTest::addColumn<QString>("button"); // att, opt, res
    QTest::addColumn<QString>("already"); // where that account sits before: "", att, opt, res
    QTest::addColumn<int>("attendees");
    QTest::addColumn<int>("optional");
    QTest::addColumn<int>("resources");

    QTest::newRow("person to attendees") << "Ada"
                                         << "att"
                                         << "" << 1 << 0 << 0;
    QTest::newRow("person to optional") << "Ada"
                                        << "opt"
                                        << "" << 0 << 1 << 0;
    QTest::newRow("person to resources") << "Ada"
                                         << "res"
                                         << "" << 0 << 0 << 0;
    QTest::newRow("resource to resources") << "Room"
                                           << "res"
                                           << "" << 0 << 0 << 1;
    QTest::newRow("resource to attendees") << "Room"
                                           << "att"
                                           << "" << 0 << 0 << 0;
    QTest::newRow("duplicate attendee") << "Ada"
                                        << "att"
                                        << "att" << 1 << 0 << 0;
    // Somebody listed as optional is not added to the attendees as well, and is not moved either:
    // the counts stay at 0 and 1.
    QTest::newRow("already optional") << "Ada"
                                      << "att"
                                      << "opt" << 0 << 1 << 0;
    QTest::newRow("already a resource") << "Room"
                                        << "res"
                                        << "res" << 0 << 0 << 1;
}

// Clicks the real arrow buttons, whereas attendeesStoredAsCopies() calls their slots.
void TestVelaEntryDialog::attendeeArrows()
{
    QFETCH(QString, source);
    QFETCH(QString, button);
    QFETCH(QString, already);
    QFETCH(int, attendees);
    QFETCH(int, optional);
    QFETCH(int, resources);

    // The last argument is the type: 1 for a person and 2 for a resource. It decides which arrows
    // accept the account.
    m_host->addAccount(1, QStringLiteral("Ada"), QStringLiteral("ada@example.org"), 1);
    m_host->addAccount(3, QStringLiteral("Room"), QStringLiteral("room@example.org"), 2);
    VelaEntry *entry = addEvent(at(10), at(11));
    if (!already.isEmpty()) {
        const VelaAccount *known = source == QLatin1String("Ada") ? m_host->accounts.at(0) : m_host->accounts.at(1);
        auto *copy = new VelaAccount(known);
        // The number kept with an account says which list it is in: 0 for attendees, 1 for
        // optional ones and 2 for resources.
        copy->attendee = already == QLatin1String("att") ? 0 : already == QLatin1String("opt") ? 1 : 2;
        entry->accounts.append(copy);
    }

    VelaEntryDialog dialog(m_host, entry, nullptr);
    QVERIFY(showAttendees(dialog));
    // Both accounts are offered in the source list even when one of them is already attending.
    QCOMPARE(dialog.sourceList()->count(), 2);
    for (VelaPersonListItem *row : dialog.sourceList()->getItems()) {
        if (row->getAccount()->name == source)
            dialog.sourceList()->setCurrentItem(row);
    }
    QToolButton *arrow = nullptr;
    const auto tools = dialog.findChildren<QToolButton *>();
    // The arrows have no accessor and are told apart by their help text. Matching includes the
    // words " to the " because "optional attendees." also ends with "attendees."; without them the
    // attendees arrow could not be told from the optional one.
    const QString wanted = button == QLatin1String("att") ? QStringLiteral("attendees.")
        : button == QLatin1String("opt")                  ? QStringLiteral("optional attendees.")
                                                          : QStringLiteral("resources.");
    for (QToolButton *tool : tools) {
        if (tool->whatsThis().startsWith(QLatin1String("Adds")) && tool->whatsThis().endsWith(QLatin1String(" to the ") + wanted))
            arrow = tool;
    }
    QVERIFY(arrow);
    QTest::mouseClick(arrow, Qt::LeftButton);
    QCOMPARE(dialog.attendeeList()->count(), attendees);
    QCOMPARE(dialog.optionalList()->count(), optional);
    QCOMPARE(dialog.resourceList()->count(), resources);
}

// Checks what updateData() writes to the entry: the order, the list number of each account, and
// that the entry gets objects of its own.
void TestVelaEntryDialog::attendeesStoredAsCopies()
{
    VelaAccount *ada = m_host->addAccount(1, QStringLiteral("Ada"), QStringLiteral("ada@example.org"), 1);
    m_host->addAccount(2, QStringLiteral("Ben"), QStringLiteral("ben@example.org"), 1);
    m_host->addAccount(3, QStringLiteral("Room"), QStringLiteral("room@example.org"), 2);
    VelaEntry *entry = addEvent(at(10), at(11));
    VelaEntryDialog dialog(m_host, entry, nullptr);
    // Added in the reverse of the order expected later. The entry must list attendees, then
    // optional ones, then resources, whatever the order of the clicks.
    const QStringList order{QStringLiteral("Room"), QStringLiteral("Ben"), QStringLiteral("Ada")};
    for (const QString &name : order) {
        for (VelaPersonListItem *row : dialog.sourceList()->getItems()) {
            if (row->getAccount()->name == name)
                dialog.sourceList()->setCurrentItem(row);
        }
        // The slots act on the row selected in the source list, so the selection above has to come
        // first.
        if (name == QLatin1String("Room"))
            dialog.slotToResClicked();
        else if (name == QLatin1String("Ben"))
            dialog.slotToOptClicked();
        else
            dialog.slotToAttClicked();
    }
    QVERIFY(dialog.updateData());
    QCOMPARE(entry->accounts.size(), 3);
    QCOMPARE(entry->accounts.at(0)->name, QStringLiteral("Ada"));
    QCOMPARE(entry->accounts.at(0)->attendee, 0);
    QCOMPARE(entry->accounts.at(1)->name, QStringLiteral("Ben"));
    QCOMPARE(entry->accounts.at(1)->attendee, 1);
    QCOMPARE(entry->accounts.at(2)->name, QStringLiteral("Room"));
    QCOMPARE(entry->accounts.at(2)->attendee, 2);
    QVERIFY(entry->accounts.at(0) != ada);
    // The entry shares no object with the window's accounts or with the dialog's lists, so each of
    // them can free its own.
    QVERIFY(entry->accounts.at(0) != dialog.attendeeList()->getAccounts().first());

    // Taking one out again and storing replaces the whole list.
    dialog.optionalList()->setCurrentItem(dialog.optionalList()->getItems().first());
    dialog.slotFromOptClicked();
    QVERIFY(dialog.updateData());
    // Storing again replaces the entry's accounts instead of adding to them: the three from before
    // shrink to two, and the window's list keeps its three.
    QCOMPARE(entry->accounts.size(), 2);
    QCOMPARE(m_host->accounts.size(), 3);
}

// The planner is available as soon as somebody or something is invited, and the button has to
// follow both adding and removing.
void TestVelaEntryDialog::plannerButtonFollowsLists()
{
    m_host->addAccount(1, QStringLiteral("Ada"), QStringLiteral("ada@example.org"), 1);
    m_host->addAccount(3, QStringLiteral("Room"), QStringLiteral("room@example.org"), 2);
    VelaEntry *entry = addEvent(at(10), at(11));
    VelaEntryDialog dialog(m_host, entry, nullptr);
    QVERIFY(!dialog.plannerButton()->isEnabled());
    QCOMPARE(dialog.plannerButton()->toolTip(), QStringLiteral("Locate a free meeting time with Meeting Planner"));

    dialog.sourceList()->setCurrentItem(dialog.sourceList()->getItems().last());
    // The last row is the resource and the first one the person. Each is sent to a list that
    // accepts it, or the list would stay empty and the button disabled.
    dialog.slotToResClicked();
    QVERIFY(dialog.plannerButton()->isEnabled());
    dialog.resourceList()->setCurrentItem(dialog.resourceList()->getItems().first());
    dialog.slotFromResClicked();
    QVERIFY(!dialog.plannerButton()->isEnabled());
    dialog.sourceList()->setCurrentItem(dialog.sourceList()->getItems().first());
    dialog.slotToOptClicked();
    // One optional attendee is enough, just as a single resource was above.
    QVERIFY(dialog.plannerButton()->isEnabled());
}

// A selection in one list clears the one in another, so that at most one of them has a selected
// row.
void TestVelaEntryDialog::oneSelectionOnThePage()
{
    m_host->addAccount(1, QStringLiteral("Ada"), QStringLiteral("ada@example.org"), 1);
    VelaEntry *entry = addEvent(at(10), at(11));
    // Put straight into the entry before the dialog is built, which gives the attendees list a row
    // to click.
    auto *ben = new VelaAccount(QStringLiteral("Ben"), QStringLiteral("ben@example.org"), 2);
    ben->type = 1;
    entry->accounts.append(ben);
    VelaEntryDialog dialog(m_host, entry, nullptr);
    QVERIFY(showAttendees(dialog));

    VelaPersonList *source = dialog.sourceList();
    VelaPersonList *attendees = dialog.attendeeList();
    // Item views take mouse events on their viewport, and visualItemRect() is in its coordinates,
    // so the click goes there and not to the list itself.
    QTest::mouseClick(source->viewport(), Qt::LeftButton, Qt::NoModifier, source->visualItemRect(source->topLevelItem(0)).center());
    QVERIFY(source->getSelectedItem());
    QTest::mouseClick(attendees->viewport(), Qt::LeftButton, Qt::NoModifier, attendees->visualItemRect(attendees->topLevelItem(0)).center());
    QVERIFY(attendees->getSelectedItem());
    QVERIFY(!source->getSelectedItem());
}

// One row keeps the person in this event alone, the other also in the address book.
void TestVelaEntryDialog::newAttendee_data()
{
    QTest::addColumn<int>("addTo");
    QTest::addColumn<bool>("store");

    QTest::newRow("attendee only here") << 0 << false;
    QTest::newRow("optional, kept in the address book") << 1 << true;
}

// Follows a typed person into the chosen list, into the address book if wanted, and finally into
// the entry.
void TestVelaEntryDialog::newAttendee()
{
    QFETCH(int, addTo);
    QFETCH(bool, store);

    VelaEntry *entry = addEvent(at(10), at(11));
    VelaEntryDialog dialog(m_host, entry, nullptr);
    QVERIFY(showAttendees(dialog));

    addNewAttendee(dialog, addTo, store);

    VelaPersonList *target = addTo == 1 ? dialog.optionalList() : dialog.attendeeList();
    QCOMPARE(target->count(), 1);
    const VelaAccount *account = target->getAccounts().first();
    QCOMPARE(account->name, QStringLiteral("Dora Diaz"));
    QCOMPARE(account->email, QStringLiteral("dora@example.org"));
    // An id of 0 marks somebody the server has no account for.
    QCOMPARE(account->id, quint32(0));
    QCOMPARE(account->type, 1);
    QVERIFY(dialog.plannerButton()->isEnabled());

    const QDir contacts(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/contacts"));
    const QStringList files = contacts.entryList({QStringLiteral("*.vcf")}, QDir::Files);
    // init() emptied the folder, so a file found here was written by this row.
    QCOMPARE(files.size(), store ? 1 : 0);
    // Keeping the person also switches the source list to the address book, index 1, where the new
    // contact can be seen. Otherwise the server's accounts stay chosen.
    QCOMPARE(dialog.sourceChooser()->currentIndex(), store ? 1 : 0);
    if (store) {
        QCOMPARE(dialog.sourceList()->count(), 1);
        QCOMPARE(dialog.sourceList()->getAccounts().first()->name, QStringLiteral("Dora Diaz"));
        QCOMPARE(dialog.sourceList()->getAccounts().first()->email, QStringLiteral("dora@example.org"));
        QFile file(contacts.filePath(files.first()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("dora@example.org"));
    }

    QVERIFY(dialog.updateData());
    QCOMPARE(entry->accounts.size(), 1);
    // The index chosen in the New Attendee dialog is the same number that the entry stores: 0 for
    // an attendee, 1 for an optional one.
    QCOMPARE(entry->accounts.first()->attendee, addTo);
}

// The second entry of the same person goes once to the same list and once to the other one for
// people.
void TestVelaEntryDialog::newAttendeeTwice_data()
{
    QTest::addColumn<int>("secondAddTo");
    QTest::newRow("to the same list") << 0;
    QTest::newRow("to the sister list") << 1;
}

void TestVelaEntryDialog::newAttendeeTwice()
{
    QFETCH(int, secondAddTo);
    VelaEntry *entry = addEvent(at(10), at(11));
    VelaEntryDialog dialog(m_host, entry, nullptr);
    QVERIFY(showAttendees(dialog));

    // The same person typed in again: one row, one contact.
    addNewAttendee(dialog, 0, true);
    // Nothing is added the second time, whichever list is chosen: the person stays where they were
    // first put, and neither a second row nor a second card file appears.
    addNewAttendee(dialog, secondAddTo, true);
    QCOMPARE(dialog.attendeeList()->count(), 1);
    QCOMPARE(dialog.optionalList()->count(), 0);
    const QDir contacts(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/contacts"));
    QCOMPARE(contacts.entryList({QStringLiteral("*.vcf")}, QDir::Files).size(), 1);
    QCOMPARE(dialog.sourceList()->count(), 1);
    QVERIFY(dialog.updateData());
    QCOMPARE(entry->accounts.size(), 1);
    QCOMPARE(entry->accounts.first()->email, QStringLiteral("dora@example.org"));
}

// Shrinks the source list from three rows to one after a drag and checks that the area of the old
// rows is painted again.
void TestVelaEntryDialog::addressBookAfterDragRepaintsSource()
{
    m_host->addAccount(1, QStringLiteral("Ada"), QStringLiteral("ada@example.org"), 1);
    m_host->addAccount(2, QStringLiteral("Ben"), QStringLiteral("ben@example.org"), 1);
    m_host->addAccount(3, QStringLiteral("Room"), QStringLiteral("room@example.org"), 2);
    KContacts::Addressee dora;
    dora.setNameFromString(QStringLiteral("Dora Diaz"));
    // Stored before the dialog is used, so the address book has exactly one contact to show.
    QVERIFY(VelaAddressBook::insert(dora));
    VelaEntry *entry = addEvent(at(10), at(11));
    VelaEntryDialog dialog(m_host, entry, nullptr);
    QVERIFY(showAttendees(dialog));
    VelaPersonList *source = dialog.sourceList();
    VelaPersonList *attendees = dialog.attendeeList();
    QTRY_VERIFY(source->isVisible());

    // Ada dragged into the attendees, as the source list's drag does it:
    // the press selects her row, the drag carries her, the drop takes her.
    QRegion shown;
    for (VelaPersonListItem *row : source->getItems())
        shown += source->visualItemRect(row);
    // Rows can reach beyond the visible part, which is never painted. Left in, they would make the
    // last check fail for no reason.
    shown &= source->viewport()->rect();
    VelaPersonListItem *ada = source->getItems().first();
    const QPoint pressed = source->visualItemRect(ada).center();
    QTest::mousePress(source->viewport(), Qt::LeftButton, Qt::NoModifier, pressed);
    QCOMPARE(source->getSelectedItem(), ada);
    // The drag events below keep just a pointer to this data, so it has to live until both have
    // been delivered.
    const std::unique_ptr<QMimeData> data(source->dragObject());
    QVERIFY(data);
    const QPoint on = attendees->viewport()->rect().center();
    // The events are built and sent by hand, since a real QDrag runs its own event loop until the
    // mouse button is let go.
    QDragEnterEvent enter(on, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(attendees->viewport(), &enter);
    QDropEvent drop(on, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(attendees->viewport(), &drop);
    // Ends the drag for the source as if the target had taken a copy, so Ada is in the attendees
    // and the source keeps its three rows.
    source->finishDrag(ada, Qt::CopyAction);
    QTest::mouseRelease(source->viewport(), Qt::LeftButton, Qt::NoModifier, pressed);
    QCOMPARE(attendees->count(), 1);
    QCOMPARE(source->count(), 3);

    // The address book chosen (as New Attendee does when it keeps the
    // person there): the rows of the server's accounts are painted over.
    runPendingEvents();
    PaintedRegion viewport(source->viewport());
    QTest::keyClick(dialog.sourceChooser(), Qt::Key_Down);
    QCOMPARE(dialog.sourceChooser()->currentIndex(), 1);
    QCOMPARE(source->count(), 1);
    // Takes everything painted since then away from the area of the old rows; an empty rest means
    // each spot was painted over. Painting comes later through the event loop, so the check is
    // repeated for a while.
    QTRY_VERIFY2((shown - viewport.painted).isEmpty(), "the source list still shows rows of the server's accounts");
}

// Reads contacts that the dialog did not write itself, from ready-made files copied into the
// folder.
void TestVelaEntryDialog::addressBookFromDesktop()
{
    // Contacts as the desktop's address book keeps them: vCard 3.0 and 4.0
    // files, several cards in one file, and other files beside them.
    const QDir contacts(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/contacts"));
    // init() has removed the folder, and QFile::copy() does not create one.
    QVERIFY(QDir().mkpath(contacts.path()));
    for (const QString &name : {QStringLiteral("ed-earl.vcf"), QStringLiteral("two-contacts.vcf"), QStringLiteral("notes.txt")})
        QVERIFY(QFile::copy(QStringLiteral(DIALOGS_DATA_DIR "/") + name, contacts.filePath(name)));

    VelaEntry *entry = addEvent(at(10), at(11));
    VelaEntryDialog dialog(m_host, entry, nullptr);
    QVERIFY(showAttendees(dialog));
    dialog.sourceChooser()->setFocus();
    // The contacts are on disk before the address book is chosen here.
    QTest::keyClick(dialog.sourceChooser(), Qt::Key_Down);
    QCOMPARE(dialog.sourceChooser()->currentIndex(), 1);

    QStringList shown;
    for (const VelaPersonListItem *row : dialog.sourceList()->getItems())
        shown.append(row->getAccount()->name + QLatin1Char('/') + row->getAccount()->email);
    // Three contacts come from two card files, and the text file adds none. A contact without an
    // email is still listed, with nothing after the slash.
    QCOMPARE(shown, (QStringList{QStringLiteral("Ed Earl/ed@example.org"), QStringLiteral("Fay Fox/fay@example.org"), QStringLiteral("Gus Gray/")}));

    dialog.sourceList()->setCurrentItem(dialog.sourceList()->getItems().first());
    dialog.slotToAttClicked();
    QVERIFY(dialog.updateData());
    QCOMPARE(entry->accounts.size(), 1);
    QCOMPARE(entry->accounts.first()->email, QStringLiteral("ed@example.org"));
    // A contact from the address book is stored like a person typed in: no server id, and the type
    // of a person.
    QCOMPARE(entry->accounts.first()->id, quint32(0));
    QCOMPARE(entry->accounts.first()->type, 1);
}

// The server's accounts may arrive when the dialog is already open. The slot then reads the
// window's list again, but only if that list is the one shown.
void TestVelaEntryDialog::accountsReadyRefills()
{
    VelaEntry *entry = addEvent(at(10), at(11));
    VelaEntryDialog dialog(m_host, entry, nullptr);
    QCOMPARE(dialog.sourceList()->count(), 0);
    m_host->addAccount(1, QStringLiteral("Ada"), QStringLiteral("ada@example.org"), 1);
    dialog.slotAccountsReady();
    QCOMPARE(dialog.sourceList()->count(), 1);

    // While the address book is shown the server's list does not replace it.
    dialog.sourceChooser()->setCurrentIndex(1);
    // Changing the index by program does not count as a choice by the user, so the slot is called
    // as well. The address book is empty here, hence no rows.
    dialog.slotSourceType(1);
    QCOMPARE(dialog.sourceList()->count(), 0);
    m_host->addAccount(2, QStringLiteral("Ben"), QStringLiteral("ben@example.org"), 1);
    dialog.slotAccountsReady();
    // With two accounts now in the window's list, any row here would mean that the address book
    // had been replaced.
    QCOMPARE(dialog.sourceList()->count(), 0);
}

// The edited event runs from 10:00 to 11:00. others holds the remaining entries as a flat list,
// where two neighbouring times make one entry.
void TestVelaEntryDialog::conflictLine_data()
{
    QTest::addColumn<QList<QDateTime>>("others"); // start, end pairs
    QTest::addColumn<int>("otherType");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("titles");

    QTest::newRow("free day") << QList<QDateTime>() << 1 << "No conflicts" << QStringList();
    // Entries that end at 10:00 or start at 11:00 share no time with the event, so they do not
    // count.
    QTest::newRow("touching only") << QList<QDateTime>{at(9), at(10), at(11), at(12)} << 1 << "No conflicts" << QStringList();
    QTest::newRow("one overlap") << QList<QDateTime>{at(10, 30), at(12)} << 1 << "Overlaps 1 event" << QStringList{QStringLiteral("Other 1")};
    // 8:00 to 10:30 and 10:15 to 10:45 both reach into the hour, one from before and one from
    // within.
    QTest::newRow("two overlaps") << QList<QDateTime>{at(8), at(10, 30), at(10, 15), at(10, 45)} << 1 << "Overlaps 2 events"
                                  << QStringList{QStringLiteral("Other 1"), QStringLiteral("Other 2")};
    // This one begins on the day before and ends at 18:00. It has to be found although neither its
    // start nor its end lies within the event.
    QTest::newRow("around it, from the day before") << QList<QDateTime>{at(9, 0, -1), at(18)} << 1 << "Overlaps 1 event"
                                                    << QStringList{QStringLiteral("Other 1")};
    QTest::newRow("another day") << QList<QDateTime>{at(10, 0, 1), at(11, 0, 1)} << 1 << "No conflicts" << QStringList();
    // With type 2 the other entry is a task, which does not count even at exactly the same time.
    QTest::newRow("a task at the time") << QList<QDateTime>{at(10), at(11)} << 2 << "No conflicts" << QStringList();
}

void TestVelaEntryDialog::conflictLine()
{
    QFETCH(QList<QDateTime>, others);
    QFETCH(int, otherType);
    QFETCH(QString, text);
    QFETCH(QStringList, titles);

    // Takes two times per turn; the condition leaves out a last time without a partner. With i at
    // 2 the title is "Other 2", matching the order in the data.
    for (int i = 0; i + 1 < others.size(); i += 2) {
        VelaEntry *other = m_host->doc->newEntry(otherType, others.at(i), others.at(i + 1));
        // The flag is cleared so that the times of the row count, also for a task, which would
        // otherwise start without times.
        other->notime = false;
        other->title = QStringLiteral("Other %1").arg(i / 2 + 1);
        m_host->doc->addEntry(other);
    }
    VelaEntry *entry = addEvent(at(10), at(11), QStringLiteral("Mine"));
    VelaEntryDialog dialog(m_host, entry, nullptr);
    // The line is right as soon as the dialog is built, before it is shown or changed.
    QCOMPARE(dialog.conflictLine()->text(), text);
    for (const QString &title : titles)
        QVERIFY2(dialog.conflictLine()->toolTip().contains(title), qPrintable(dialog.conflictLine()->toolTip()));
    if (titles.isEmpty())
        QVERIFY(dialog.conflictLine()->toolTip().isEmpty());
    // Overlaps are told, never refused.
    QVERIFY(dialog.updateData());
    QVERIFY(m_host->errors.isEmpty());
}

// Moves one event through the day and counts again at each step, with a lunch at 12:00 and a
// stand-up at 15:00 in the way.
void TestVelaEntryDialog::conflictLineFollowsTimes()
{
    VelaEntry *other = addEvent(at(12), at(13), QStringLiteral("Lunch <b>talk</b>"));
    // A daily event from yesterday: its occurrence today counts, the edited entry's own do not.
    VelaEntry *daily = addEvent(at(15, 0, -1), at(16, 0, -1), QStringLiteral("Stand-up"));
    daily->recurringtype = 1;
    daily->occurevery = 1;
    daily->occurendcount = 3;
    // Three daily occurrences from the 9th fall on the 9th, 10th and 11th, so the stand-up is at
    // 15:00 today and tomorrow.
    daily->updRecurrence();
    VelaEntry *entry = addEvent(at(10), at(11), QStringLiteral("Mine"));
    entry->recurringtype = 1;
    entry->occurevery = 1;
    entry->occurendcount = 3;
    entry->updRecurrence();
    // The edited entry recurs as well, on the 11th and 12th at 10:00. Its occurrence on the 11th
    // must be left out at the last step.
    QCOMPARE(entry->instances().size(), 2);
    Q_UNUSED(other)

    VelaEntryDialog dialog(m_host, entry, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.conflictLine()->text(), QStringLiteral("No conflicts"));

    // Two hours later by the keyboard: the end follows to 13:00 and meets lunch.
    UxTimeInput *input = timeInput(dialog.startField());
    input->setFocus();
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(input, Qt::Key_Up);
    // Four steps of half an hour move the start from 10:00 to 12:00, and the end follows from
    // 11:00 to 13:00.
    QCOMPARE(dialog.endField()->getDateTime(), at(13));
    QCOMPARE(dialog.conflictLine()->text(), QStringLiteral("Overlaps 1 event"));
    // Titles are shown as text, not as markup.
    QVERIFY(dialog.conflictLine()->toolTip().contains(QStringLiteral("Lunch &lt;b&gt;talk&lt;/b&gt;")));

    // A longer end reaches the stand-up's occurrence at 15:00.
    UxTimeInput *endInput = timeInput(dialog.endField());
    endInput->setFocus();
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(endInput, Qt::Key_Up);
    // Five steps take the end from 13:00 to 15:30. The start stays at 12:00, so lunch still counts
    // and the stand-up joins it.
    QCOMPARE(dialog.endField()->getDateTime(), at(15, 30));
    QCOMPARE(dialog.conflictLine()->text(), QStringLiteral("Overlaps 2 events"));
    QVERIFY(dialog.conflictLine()->toolTip().contains(QStringLiteral("Stand-up")));

    // All day long, every event of the day is in the way.
    QTest::mouseClick(dialog.noTimeBox(), Qt::LeftButton);
    // The range is now the whole of the 10th, with lunch and the stand-up in it.
    QCOMPARE(dialog.conflictLine()->text(), QStringLiteral("Overlaps 2 events"));
    // Into the next day: the stand-up again, but not the entry's own occurrence there.
    dialog.setDateTime(at(10), at(23, 0, 1));
    // The 10th and 11th together hold lunch once and the stand-up twice, which makes three.
    // Counting the entry's own occurrence on the 11th would give four.
    QCOMPARE(dialog.conflictLine()->text(), QStringLiteral("Overlaps 3 events"));
    QVERIFY(dialog.updateData());
}

// Goes through the widgets of four dialogs and fails on the first control without a help text of
// its own or from the widget it is part of. A new control in these dialogs needs a text, or this
// test stops there.
void TestVelaEntryDialog::everyControlExplained()
{
    VelaEntry *event = addEvent(at(10), at(11));
    VelaEntry *task = m_host->doc->newEntry(VelaWire::Todo, at(10), at(17));
    m_host->doc->addEntry(task);
    VelaEntryDialog eventDialog(m_host, event, nullptr);
    VelaEntryDialog taskDialog(m_host, task, nullptr);
    VelaNewAccount newAccount(nullptr);
    // The recurrence dialog is taken from the event, since the dialog of a task has none.
    const QList<QDialog *> dialogs{&eventDialog, &taskDialog, eventDialog.recurDialog(), &newAccount};

    for (QDialog *dialog : dialogs) {
        const auto widgets = dialog->findChildren<QWidget *>();
        for (QWidget *widget : widgets) {
            // Only widgets a user can operate are examined. Labels, frames and plain containers
            // are passed over.
            const bool control = qobject_cast<QAbstractButton *>(widget) || qobject_cast<QComboBox *>(widget) || qobject_cast<QLineEdit *>(widget)
                || qobject_cast<QAbstractSpinBox *>(widget) || qobject_cast<QTextEdit *>(widget) || qobject_cast<QAbstractItemView *>(widget);
            if (!control)
                continue;
            // The dialog's own buttons and the page frame with its tabs explain themselves.
            bool standard = QByteArray(widget->metaObject()->className()).startsWith("KDEPrivate::");
            // Looks at the widget and everything above it up to the dialog, so a button is left
            // out because of the button box it sits in.
            for (QWidget *up = widget; up && up != dialog; up = up->parentWidget())
                standard = standard || qobject_cast<QDialogButtonBox *>(up) || qobject_cast<QTabBar *>(up) || qobject_cast<QScrollBar *>(up);
            if (standard)
                continue;
            // A control inside a composite widget (a time field, a list's header) is explained by it.
            bool explained = false;
            // Climbs until a text is found. The dialog itself is not asked, because one text there
            // would cover all of its controls.
            for (QWidget *up = widget; up && up != dialog && !explained; up = up->parentWidget()) {
                // A text on a group box describes the group, so it does not count for the controls
                // inside.
                if (qobject_cast<QGroupBox *>(up) && up != widget)
                    break;
                // A plain QWidget is a mere container and ends the search. The exact class name is
                // compared because a qobject_cast would accept every widget.
                if (QByteArray(up->metaObject()->className()) == "QWidget")
                    break;
                explained = !up->whatsThis().isEmpty();
            }
            // The message names class, object and dialog, since the loop alone would not tell
            // which control failed.
            QVERIFY2(
                explained,
                qPrintable(
                    QStringLiteral("%1 %2 in %3").arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(), dialog->windowTitle())));
        }
    }
}

// The test class is declared in a source file, so the moc result is included right below; without
// it the code behind Q_OBJECT would have no definition.
ORVIA_TEST_MAIN(TestVelaEntryDialog)
#include "testvelaentrydialog.moc"

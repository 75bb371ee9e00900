// SPDX-License-Identifier: GPL-2.0-or-later
// Reminders of a calendar window, with the model's clock pinned: nothing
// waits for real time.
#include <KLocalizedString>
#include <KNotification>
#include <KSharedConfig>

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "app/velaapp.h"
#include "app/velareminderdialog.h"
#include "app/velasettings.h"
#include "document/veladoc.h"
#include "document/velaquiethost.h"
#include "model/velaclock.h"
#include "model/velaformat.h"
#include "model/velawire.h"
#include "testsupport/modalanswerer.h"
#include "testsupport/testmain.h"
#include "views/velamainview.h"
#include "widgets/velareminderwidget.h"

namespace
{
// Builds a local time in March 2031, the month the tests play in: at(10, 9, 45) is 09:45 on the
// 10th. The day has to exist in March; later dates are reached with addDays().
QDateTime at(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2031, 3, day), QTime(hour, minute));
}

// Notes the first paint of a window.
class PaintSeen : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The paint is only noted; returning false below lets the window handle the event as
        // usual, so watching it changes nothing.
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
    bool painted = false;
};
}

// Counts the entries marked as reminded at the moment a reminder window shows itself.
class FiredAtShow : public QObject
{
public:
    explicit FiredAtShow(VelaDoc *doc)
        : m_doc(doc)
    {
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter sits on the application and so sees the events of many objects; the cast
        // picks out reminder windows. The test on firedAtShow keeps the count of the first show,
        // so a later one cannot overwrite it.
        if (event->type() == QEvent::Show && qobject_cast<VelaReminderDialog *>(watched) && firedAtShow < 0) {
            firedAtShow = 0;
            for (const VelaEntry *e : m_doc->getEntries())
                firedAtShow += e->reminderfired ? 1 : 0;
        }
        return false;
    }
    int firedAtShow = -1; // -1: no reminder window shown yet

private:
    VelaDoc *m_doc;
};

// Qt Test runs init() before and cleanup() after each test function, and each data row of
// message(), so every case starts with a new window and the clock at 08:00 on 10 March. Tests then
// move the clock and call the document's slotAlarm() themselves instead of waiting for a timer.
class TestVelaReminder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void message_data();
    void message();
    void firesAtItsTime();
    void overdueTogether();
    void manyOverdueAtOpening();
    void dismissOneByOne();
    void farAheadNotEarly();
    void neverFires();
    void programAndNoWindow();
    void showEvent();

private:
    VelaEntry *add(int type, const QDateTime &start, const QDateTime &end, quint32 reminder, const QString &title);
    /// Waits for the window's first paint: before it, a due reminder waits for that paint.
    bool waitForFirstPaint();
    /// The reminder window when it is shown, else null.
    VelaReminderDialog *shownDialog() const;
    /// The text of a cell of the reminder window's list.
    QString cell(int row, int column) const;

    // A QPointer turns null when the window is destroyed, so cleanup() cannot delete it twice.
    QPointer<VelaApp> m_window;
};

void TestVelaReminder::initTestCase()
{
    // Test mode sends the standard paths to separate locations, which keeps the user's own
    // settings and data out of the tests. It has to be on before init() creates the first window.
    QStandardPaths::setTestModeEnabled(true);
    KLocalizedString::setApplicationDomain("orvia");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

void TestVelaReminder::init()
{
    // The clock is pinned before the window exists, so nothing done while creating it sees the
    // real time through VelaClock.
    VelaClock::setNowForTesting(at(10, 8));
    m_window = new VelaApp;
    VelaSettings *s = m_window->getSettings();
    // Known settings for each test: the window on, sound and program off. programAndNoWindow()
    // reverses the first and the last for itself.
    s->doReminderDialog = true;
    s->doReminderSound = false;
    s->doReminderExec = false;
}

void TestVelaReminder::cleanup()
{
    if (m_window) {
        // Tests leave the document modified, since adding entries or giving reminders changes it;
        // the flag is cleared before the window goes.
        m_window->getDocument()->setModified(false);
        delete m_window.data();
    }
    VelaClock::setNowForTesting(QDateTime());
}

// Adds an entry whose lead time, reminder, is in minutes: 15 on an event at 10:00 means 09:45.
// Type 1 is an event and 2 a task. Tests that depend on the alarm call updateAlarm() once their
// entries are in.
VelaEntry *TestVelaReminder::add(int type, const QDateTime &start, const QDateTime &end, quint32 reminder, const QString &title)
{
    VelaDoc *doc = m_window->getDocument();
    VelaEntry *e = doc->newEntry(type, start, end);
    e->reminder = reminder;
    e->title = title;
    // Starting from 0 lets a test see that giving the reminder set the mark to 1.
    e->dirty = 0;
    doc->addEntry(e);
    return e;
}

bool TestVelaReminder::waitForFirstPaint()
{
    PaintSeen seen;
    // The filter goes in before the wait for exposure, because the first paint can already happen
    // during that wait and would otherwise be missed.
    m_window->installEventFilter(&seen);
    if (!QTest::qWaitForWindowExposed(m_window))
        return false;
    const bool painted = QTest::qWaitFor([&seen]() {
        return seen.painted;
    });
    m_window->removeEventFilter(&seen);
    return painted;
}

VelaReminderDialog *TestVelaReminder::shownDialog() const
{
    // A dismissed reminder window may still exist while hidden. Tests therefore use
    // reminderDialog() to check that none was ever made, and this method to check that one is on
    // screen.
    VelaReminderDialog *dialog = m_window->reminderDialog();
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

QString TestVelaReminder::cell(int row, int column) const
{
    // The window is used without a null check, so call this only after a test has verified that it
    // exists. Column 0 holds the title, 1 the due time and 2 the message.
    const QAbstractItemModel *model = m_window->reminderDialog()->list()->model();
    return model->index(row, column).data().toString();
}

void TestVelaReminder::message_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("expected");
    // The event in message() starts at 10:00 and the task is due at 17:00. That leaves 15 minutes
    // from 09:45 and 60 from 16:00. The second row sits exactly on the start, which already counts
    // as started.
    QTest::newRow("event in 15 minutes") << 1 << at(10, 9, 45) << QStringLiteral("Event is starting in ") + VelaReminderWidget::toString(15);
    QTest::newRow("event started") << 1 << at(10, 10, 0) << QStringLiteral("Event has already started.");
    QTest::newRow("task due in an hour") << 2 << at(10, 16) << QStringLiteral("Task is due in ") + VelaReminderWidget::toString(60);
    QTest::newRow("task overdue") << 2 << at(10, 17, 30) << QStringLiteral("Task is overdue.");
}

void TestVelaReminder::message()
{
    QFETCH(int, type);
    QFETCH(QDateTime, now);
    QFETCH(QString, expected);
    VelaClock::setNowForTesting(now);
    // The entry is declared before the dialog, so it outlives the dialog that is given its
    // address.
    VelaEntry entry(1, type, type == 1 ? at(10, 10) : at(10, 0), type == 1 ? at(10, 11) : at(10, 17));
    entry.title = QStringLiteral("Dentist");
    QCOMPARE(VelaReminderDialog::message(&entry), expected);
    VelaReminderDialog dialog(m_window);
    dialog.addReminders(VelaEntryList{&entry});
    QCOMPARE(dialog.list()->model()->index(0, 0).data().toString(), QStringLiteral("Dentist"));
    // An event is due at its start, a task at its end; the second column must show that time.
    const QDateTime due = type == 1 ? entry.start : entry.end;
    QCOMPARE(dialog.list()->model()->index(0, 1).data().toString(), VelaFormat::getDay(due.date()) + QLatin1Char(' ') + VelaFormat::getTime(due.time()));
    QCOMPARE(dialog.list()->model()->index(0, 2).data().toString(), expected);
    QCOMPARE(dialog.showButton()->text(), type == 1 ? QStringLiteral("Show event") : QStringLiteral("Show task"));
}

// An event at 10:00 with 15 minutes of lead time is reminded of at 09:45,
// not before; the mark travels with the next synchronisation.
void TestVelaReminder::firesAtItsTime()
{
    // With the first paint done, a due reminder no longer waits for it, so the checks after
    // slotAlarm() can be immediate.
    QVERIFY(waitForFirstPaint());
    VelaEntry *e = add(1, at(10, 10), at(10, 11), 15, QStringLiteral("Stand-up"));
    const quint32 id = e->localid;
    // One minute before the reminder: the entry is already the document's next alarm, yet running
    // the slot must neither open a window nor mark the entry.
    VelaClock::setNowForTesting(at(10, 9, 44));
    VelaDoc *doc = m_window->getDocument();
    doc->updateAlarm();
    QCOMPARE(doc->getAlarmEntry(), e);
    doc->slotAlarm(); // a timer that fired early
    QVERIFY(!m_window->reminderDialog());
    QVERIFY(!e->reminderfired);

    VelaClock::setNowForTesting(at(10, 9, 45));
    doc->slotAlarm();
    QVERIFY(shownDialog());
    QCOMPARE(shownDialog()->windowTitle(), QStringLiteral("Reminder"));
    QCOMPARE(shownDialog()->reminders(), QList<quint32>{id});
    QCOMPARE(cell(0, 0), QStringLiteral("Stand-up"));
    QCOMPARE(cell(0, 2), QStringLiteral("Event is starting in ") + VelaReminderWidget::toString(15));
    // The entry is looked up again by its id rather than through the earlier pointer.
    QVERIFY(doc->getEntry(id)->reminderfired);
    QCOMPARE(doc->getEntry(id)->dirty, 1);
    QVERIFY(doc->isModified());
    // The only entry has now been reminded of, so no next alarm is left.
    QVERIFY(!doc->getAlarmEntry());
}

// Opening a calendar after a while: the overdue reminders come together in
// one window, the earlier first; one falling due while it is open joins it.
void TestVelaReminder::overdueTogether()
{
    QVERIFY(waitForFirstPaint());
    // Added out of order on purpose: this event's reminder was due at 09:50 on the 9th, the task's
    // below at 08:30, 30 minutes before its end. The window must list the task first.
    const quint32 later = add(1, at(9, 10), at(9, 11), 10, QStringLiteral("Later"))->localid;
    const quint32 earlier = add(2, at(9, 0), at(9, 9), 30, QStringLiteral("Earlier task"))->localid;
    // Its reminder is due at 09:50 on the 10th, still ahead of the pinned 08:00, so it must stay
    // out of the first list and become the next alarm.
    const quint32 notYet = add(1, at(10, 10), at(10, 11), 10, QStringLiteral("Not yet"))->localid;
    VelaDoc *doc = m_window->getDocument();
    doc->updateAlarm();
    QTRY_VERIFY2(shownDialog(), "the reminder window");
    QCOMPARE(shownDialog()->reminders(), (QList<quint32>{earlier, later}));
    QCOMPARE(shownDialog()->windowTitle(), QStringLiteral("2 Reminders"));
    QCOMPARE(cell(0, 2), QStringLiteral("Task is overdue."));
    QCOMPARE(cell(1, 2), QStringLiteral("Event has already started."));
    QCOMPARE(doc->getAlarmEntry(), doc->getEntry(notYet));
    QVERIFY(!doc->getEntry(notYet)->reminderfired);

    VelaClock::setNowForTesting(at(10, 9, 50));
    doc->slotAlarm();
    // The new reminder has to join the open window; a second dialog under the main window would
    // make this count 2.
    QCOMPARE(m_window->findChildren<VelaReminderDialog *>().size(), 1);
    QCOMPARE(shownDialog()->reminders(), (QList<quint32>{earlier, later, notYet}));
    QVERIFY(doc->getEntry(notYet)->reminderfired);
}

// Thousands of overdue reminders at opening: one window lists them all once
// the calendar was drawn; none is marked as given before that window showed.
void TestVelaReminder::manyOverdueAtOpening()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("overdue.xml"));
    {
        // The block ends the writing document's life before the file is opened in the window. The
        // host is declared first because the document is given its address and must be destroyed
        // before it.
        VelaQuietHost host;
        VelaDoc doc(&host);
        // One event a minute from midnight on the 8th. The last, number 1999, starts 33 hours 19
        // minutes later, on the 9th, so all 2000 are overdue at 08:00 on the 10th.
        for (int i = 0; i < 2000; ++i) {
            VelaEntry *e = doc.newEntry(VelaWire::Event, at(8, 0).addSecs(60 * i), at(8, 1).addSecs(60 * i));
            e->title = QStringLiteral("Overdue %1").arg(i);
            e->reminder = 5;
            doc.addEntry(e);
        }
        // This event on the 12th is not due yet: it must be missing from the list and remain as
        // the next alarm.
        VelaEntry *e = doc.newEntry(VelaWire::Event, at(12, 9), at(12, 10));
        e->reminder = 5;
        doc.addEntry(e);
        QUrl url = QUrl::fromLocalFile(file);
        QVERIFY(doc.saveDocument(url, true));
    }
    VelaDoc *doc = m_window->getDocument();
    FiredAtShow fired(doc);
    // Installed on the application because the reminder window does not exist yet, and before
    // show() and openDocument() so that its first show cannot slip by.
    qApp->installEventFilter(&fired);
    m_window->show();
    QVERIFY(doc->openDocument(QUrl::fromLocalFile(file)));
    QTRY_VERIFY2(shownDialog(), "the reminder window");
    qApp->removeEventFilter(&fired);
    // Zero means that the window was seen showing while no entry was marked; -1 would mean that no
    // show was seen at all.
    QCOMPARE(fired.firedAtShow, 0);
    QCOMPARE(m_window->findChildren<VelaReminderDialog *>().size(), 1);
    const QList<quint32> listed = shownDialog()->reminders();
    QCOMPARE(listed.size(), 2000);
    QCOMPARE(cell(0, 0), QStringLiteral("Overdue 0"));
    QCOMPARE(cell(1999, 0), QStringLiteral("Overdue 1999"));
    for (quint32 id : listed)
        QVERIFY(doc->getEntry(id)->reminderfired);
    QVERIFY(!doc->getAlarmEntry()->reminderfired);
    QVERIFY(doc->isModified());
}

void TestVelaReminder::dismissOneByOne()
{
    QVERIFY(waitForFirstPaint());
    const quint32 a = add(1, at(9, 10), at(9, 11), 10, QStringLiteral("A"))->localid;
    const quint32 b = add(1, at(9, 11), at(9, 12), 10, QStringLiteral("B"))->localid;
    // The task's reminder counts from its end at 12:00, giving 11:50, after those of A (09:50) and
    // B (10:50). Counted from its start at 08:00 it would have come first.
    const quint32 c = add(2, at(9, 8), at(9, 12), 10, QStringLiteral("C"))->localid;
    m_window->getDocument()->updateAlarm();
    QTRY_VERIFY2(shownDialog(), "the reminder window");
    VelaReminderDialog *dialog = shownDialog();
    QCOMPARE(dialog->reminders(), (QList<quint32>{a, b, c}));
    // The first row is the current one; a task's row offers to show the task.
    QCOMPARE(dialog->showButton()->text(), QStringLiteral("Show event"));
    dialog->list()->setCurrentIndex(dialog->list()->model()->index(2, 0));
    QCOMPARE(dialog->showButton()->text(), QStringLiteral("Show task"));

    dialog->list()->setCurrentIndex(dialog->list()->model()->index(1, 0));
    // The row is selected explicitly, replacing any earlier selection, so that the button
    // dismisses B alone and leaves A and C.
    dialog->list()->selectionModel()->select(dialog->list()->currentIndex(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    dialog->dismissButton()->click();
    QCOMPARE(dialog->reminders(), (QList<quint32>{a, c}));
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("2 Reminders"));

    dialog->list()->selectAll();
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(!dialog->isVisible());
    QVERIFY(dialog->reminders().isEmpty());

    // A later reminder opens the window again with only itself.
    const quint32 d = add(1, at(10, 9), at(10, 10), 10, QStringLiteral("D"))->localid;
    // D was due at 08:50, so at 08:55 it is five minutes late but its event has not begun.
    VelaClock::setNowForTesting(at(10, 8, 55));
    m_window->getDocument()->updateAlarm();
    m_window->getDocument()->slotAlarm();
    QVERIFY(shownDialog());
    QCOMPARE(shownDialog()->reminders(), QList<quint32>{d});
    shownDialog()->dismissAllButton()->click();
    QVERIFY(!shownDialog());
}

// Beyond the timer's longest delay the alarm is reached in steps, never early.
void TestVelaReminder::farAheadNotEarly()
{
    QVERIFY(waitForFirstPaint());
    // The event starts at 08:00 on 9 April and its reminder is due at 07:00, nearly 30 days ahead.
    // A QTimer interval held as an int of milliseconds ends at 2,147,483,647, about 24.8 days, so
    // one delay cannot cover it.
    add(1, at(10, 8).addDays(30), at(10, 9).addDays(30), 60, QStringLiteral("Far"));
    VelaDoc *doc = m_window->getDocument();
    doc->updateAlarm();
    // Day 25 lies just past that longest delay, as if the first step had run out. The slot must
    // open no window and must keep the entry as its next alarm.
    VelaClock::setNowForTesting(at(10, 8).addDays(25));
    doc->slotAlarm();
    QVERIFY(!m_window->reminderDialog());
    QVERIFY(doc->getAlarmEntry());
    VelaClock::setNowForTesting(at(10, 7).addDays(30));
    doc->slotAlarm();
    QVERIFY(shownDialog());
    QCOMPARE(cell(0, 0), QStringLiteral("Far"));
}

void TestVelaReminder::neverFires()
{
    // Both entries were due on the 9th, so only the deletion of one and the mark on the other can
    // keep them from being given.
    VelaEntry *tomb = add(1, at(9, 10), at(9, 11), 10, QStringLiteral("Tomb"));
    tomb->globalid = 5;
    m_window->getDocument()->deleteEntry(tomb, false);
    VelaEntry *fired = add(1, at(9, 12), at(9, 13), 10, QStringLiteral("Fired"));
    fired->reminderfired = true;
    m_window->getDocument()->updateAlarm();
    QVERIFY(!m_window->getDocument()->getAlarmEntry());
    // What the alarm timer runs finds nothing to give either.
    m_window->getDocument()->slotAlarm();
    QVERIFY(!m_window->reminderDialog());
}

// The program runs on its own; with the window off the reminder is still
// marked as fired.
void TestVelaReminder::programAndNoWindow()
{
    QTemporaryDir dir;
    const QString flag = dir.filePath(QStringLiteral("reminded"));
    VelaSettings *s = m_window->getSettings();
    s->doReminderDialog = false;
    s->doReminderExec = true;
    // The program creates the flag file, so the file's existence proves that it ran. The setting
    // holds the whole command line, argument included.
    s->reminderExec = QUrl::fromLocalFile(QStringLiteral("/usr/bin/touch ") + flag);
    VelaEntry *e = add(1, at(10, 9), at(10, 10), 60, QStringLiteral("Quiet"));
    // Handing the entry straight to the window bypasses the document's timer. It is 08:00 and the
    // event starts at 09:00, hence the 60 minutes expected in the notification.
    m_window->alarm(VelaEntryList{e});
    // Also on the desktop (checked before the event loop takes the closed notification away).
    const QList<KNotification *> notifications = m_window->findChildren<KNotification *>(QStringLiteral("reminderNotification"));
    QCOMPARE(notifications.size(), 1);
    QCOMPARE(notifications.first()->title(), QStringLiteral("Quiet"));
    QCOMPARE(notifications.first()->text(), QStringLiteral("Event is starting in ") + VelaReminderWidget::toString(60));
    QCOMPARE(notifications.first()->eventId(), QStringLiteral("reminder"));
    // The program runs as a separate process, so the file may appear only after a while and is
    // polled for.
    QTRY_VERIFY(QFile::exists(flag));
    QVERIFY(!m_window->reminderDialog());
    QVERIFY(e->reminderfired);
    QCOMPARE(e->dirty, 1);
}

void TestVelaReminder::showEvent()
{
    // The recorder has to exist before the click that opens the entry's window.
    ModalRecorder modals;
    // Two weeks ahead, so its reminder is not due by the clock; alarm() still shows the entry it
    // is given. The distant date also makes the view's move to the 24th visible.
    VelaEntry *e = add(1, at(24, 10), at(24, 11), 15, QStringLiteral("Dentist"));
    m_window->alarm(VelaEntryList{e});
    QVERIFY(shownDialog());
    shownDialog()->showButton()->click();
    QCOMPARE(modals.countOf("VelaEntryInfo"), 1);
    QCOMPARE(modals.seen().last().title, QStringLiteral("Event"));
    QVERIFY(modals.sawText(QStringLiteral("Dentist")));
    QCOMPARE(m_window->getMainView()->getDate(), QDate(2031, 3, 24));
    QVERIFY(e->reminderfired);
    // Seeing the entry does not dismiss its reminder.
    QCOMPARE(shownDialog()->reminders(), QList<quint32>{e->localid});
}

ORVIA_TEST_MAIN(TestVelaReminder)
#include "testvelareminder.moc"

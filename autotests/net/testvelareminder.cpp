// SPDX-License-Identifier: GPL-2.0-or-later
// Reminders of a calendar window, with the model's clock pinned: nothing
// waits for real time.
#include <KLocalizedString>
#include <KNotification>
#include <KSharedConfig>

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "app/velaapp.h"
#include "app/velareminderdialog.h"
#include "app/velasettings.h"
#include "document/veladoc.h"
#include "modalscript.h"
#include "model/velaclock.h"
#include "views/velamainview.h"
#include "widgets/velareminderwidget.h"

namespace
{
// Year and month are fixed at March 2031, so a test names only day and time: at(10, 9, 45) is 10
// March 2031, 09:45.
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
        if (event->type() == QEvent::Paint)
            painted = true;
        // False lets the event go on to the window, so watching for the paint does not suppress
        // it.
        return false;
    }
    bool painted = false;
};
}

// Qt Test runs init() and cleanup() around each test function, so every test gets its own window
// and a clock standing at 10 March, 08:00, until it moves the clock itself.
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
    void overdueOneAfterAnother();
    void farAheadNotEarly();
    void neverFires();
    void programAndNoWindow();
    void showEvent();

private:
    // The reminder is a lead time in minutes. The entry is handed over clean, so a dirty value of
    // 1 seen later comes from the reminder.
    VelaEntry *add(int type, const QDateTime &start, const QDateTime &end, quint32 reminder, const QString &title);
    /// Waits for the window's first paint: before it, a due reminder waits for that paint.
    bool waitForFirstPaint();

    // Becomes null by itself if the window is destroyed during a test, which is what cleanup()
    // checks for.
    QPointer<VelaApp> m_window;
};

void TestVelaReminder::initTestCase()
{
    // Must come before the first window is made, so that standard paths already point to the test
    // locations when settings are looked up.
    QStandardPaths::setTestModeEnabled(true);
    KLocalizedString::setApplicationDomain("orvia");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

void TestVelaReminder::init()
{
    // The clock is pinned before the window is built, so nothing done during construction sees the
    // real time.
    VelaClock::setNowForTesting(at(10, 8));
    m_window = new VelaApp;
    VelaSettings *s = m_window->getSettings();
    // The dialog is the one channel left on; programAndNoWindow() swaps it for the program.
    s->doReminderDialog = true;
    s->doReminderSound = false;
    s->doReminderExec = false;
}

void TestVelaReminder::cleanup()
{
    if (m_window) {
        // A fired reminder leaves the document modified, so the flag is cleared before the window
        // is destroyed.
        m_window->getDocument()->setModified(false);
        delete m_window.data();
    }
    VelaClock::setNowForTesting(QDateTime());
}

VelaEntry *TestVelaReminder::add(int type, const QDateTime &start, const QDateTime &end, quint32 reminder, const QString &title)
{
    VelaDoc *doc = m_window->getDocument();
    VelaEntry *e = doc->newEntry(type, start, end);
    // The fields are filled in before addEntry(), so the document receives the finished entry.
    e->reminder = reminder;
    e->title = title;
    e->dirty = 0;
    doc->addEntry(e);
    return e;
}

bool TestVelaReminder::waitForFirstPaint()
{
    PaintSeen seen;
    // Installed before waiting for exposure, because the first paint may arrive during that wait
    // and would otherwise be missed. On the early return the filter goes away with the destruction
    // of seen.
    m_window->installEventFilter(&seen);
    if (!QTest::qWaitForWindowExposed(m_window))
        return false;
    const bool painted = QTest::qWaitFor([&seen]() {
        return seen.painted;
    });
    m_window->removeEventFilter(&seen);
    return painted;
}

void TestVelaReminder::message_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("expected");
    QTest::newRow("event in 15 minutes") << 1 << at(10, 9, 45) << QStringLiteral("Event is starting in ") + VelaReminderWidget::toString(15);
    // The boundary case: at exactly 10:00 the event counts as started, not as starting in 0
    // minutes.
    QTest::newRow("event started") << 1 << at(10, 10, 0) << QStringLiteral("Event has already started.");
    // A task is measured against its end, an event against its start. At 16:00 a task ending at
    // 17:00 has 60 minutes left, although it began at midnight.
    QTest::newRow("task due in an hour") << 2 << at(10, 16) << QStringLiteral("Task is due in ") + VelaReminderWidget::toString(60);
    QTest::newRow("task overdue") << 2 << at(10, 17, 30) << QStringLiteral("Task is overdue.");
}

void TestVelaReminder::message()
{
    QFETCH(int, type);
    QFETCH(QDateTime, now);
    QFETCH(QString, expected);
    VelaClock::setNowForTesting(now);
    // The entry lives on the stack and is not added to the document. It is declared before the
    // dialog that points to it, so it outlives the dialog.
    VelaEntry entry(1, type, type == 1 ? at(10, 10) : at(10, 0), type == 1 ? at(10, 11) : at(10, 17));
    VelaReminderDialog dialog(m_window, &entry);
    QCOMPARE(dialog.getMessage(), expected);
    QCOMPARE(dialog.showButton()->text(), type == 1 ? QStringLiteral("Show event") : QStringLiteral("Show task"));
}

// An event at 10:00 with 15 minutes of lead time is reminded of at 09:45,
// not before; the mark travels with the next synchronisation.
void TestVelaReminder::firesAtItsTime()
{
    // Without this wait the reminder would be put off until the window's paint, and the count
    // checked straight after slotAlarm() would still be 0.
    QVERIFY(waitForFirstPaint());
    ModalScript modals;
    VelaEntry *e = add(1, at(10, 10), at(10, 11), 15, QStringLiteral("Stand-up"));
    const quint32 id = e->localid;
    VelaClock::setNowForTesting(at(10, 9, 44));
    VelaDoc *doc = m_window->getDocument();
    doc->updateAlarm();
    // The entry is already chosen as the next alarm at 09:44, one minute before its time; being
    // chosen does not make it due.
    QCOMPARE(doc->getAlarmEntry(), e);
    doc->slotAlarm(); // a timer that fired early
    QVERIFY(modals.seen.isEmpty());

    VelaClock::setNowForTesting(at(10, 9, 45));
    doc->slotAlarm();
    QCOMPARE(modals.countOf("VelaReminderDialog"), 1);
    QCOMPARE(modals.seen.first().title, QStringLiteral("Reminder"));
    QVERIFY(modals.sawText(QStringLiteral("Stand-up\nEvent is starting in ") + VelaReminderWidget::toString(15)));
    QVERIFY(doc->getEntry(id)->reminderfired);
    QCOMPARE(doc->getEntry(id)->dirty, 1);
    QVERIFY(doc->isModified());
    // The one entry has fired, so no alarm is left to wait for.
    QVERIFY(!doc->getAlarmEntry());
}

// Opening a calendar after a while: every overdue reminder comes, the
// earlier first, each after the previous window was closed.
void TestVelaReminder::overdueOneAfterAnother()
{
    ModalScript modals;
    int open = 0;
    int mostOpen = 0;
    // Runs for every modal dialog and records how many reminder windows exist at that moment. The
    // maximum is kept, because a later dialog could otherwise hide an earlier overlap.
    modals.handler = [&](QDialog *) {
        open = m_window->findChildren<VelaReminderDialog *>().size();
        mostOpen = qMax(mostOpen, open);
        return false;
    };
    // Added in the opposite order to their times, so the expected sequence cannot come from
    // insertion order. At 10 March, 08:00, the first two are overdue; the third is due on 20 March
    // at 09:50 and has to stay pending.
    add(1, at(9, 10), at(9, 11), 10, QStringLiteral("Later"));
    add(2, at(9, 0), at(9, 9), 30, QStringLiteral("Earlier task"));
    add(1, at(20, 10), at(20, 11), 10, QStringLiteral("Not yet"));
    m_window->getDocument()->updateAlarm();
    // Polled, since this test does not wait for the first paint and the reminders arrive through
    // the event loop.
    QTRY_COMPARE(modals.countOf("VelaReminderDialog"), 2);
    QCOMPARE(mostOpen, 1);
    QVERIFY(modals.seen.at(0).texts.contains(QStringLiteral("Earlier task\nTask is overdue.")));
    QVERIFY(modals.seen.at(1).texts.contains(QStringLiteral("Later\nEvent has already started.")));
    QCOMPARE(m_window->getDocument()->getAlarmEntry()->title, QStringLiteral("Not yet"));
}

// Beyond the timer's longest delay the alarm is reached in steps, never early.
void TestVelaReminder::farAheadNotEarly()
{
    QVERIFY(waitForFirstPaint());
    ModalScript modals;
    // The event starts on 9 April at 08:00, so its reminder is due at 07:00, 29 days and 23 hours
    // from now. That is 2,588,400,000 ms, more than the 2,147,483,647 ms a signed 32-bit delay can
    // hold.
    add(1, at(10, 8).addDays(30), at(10, 9).addDays(30), 60, QStringLiteral("Far"));
    VelaDoc *doc = m_window->getDocument();
    doc->updateAlarm();
    // 25 days is just past the longest such delay, about 24.8 days, so this is where a first timer
    // step would end. The alarm entry has to survive it.
    VelaClock::setNowForTesting(at(10, 8).addDays(25));
    doc->slotAlarm();
    QVERIFY(modals.seen.isEmpty());
    QVERIFY(doc->getAlarmEntry());
    VelaClock::setNowForTesting(at(10, 7).addDays(30));
    doc->slotAlarm();
    QCOMPARE(modals.countOf("VelaReminderDialog"), 1);
}

void TestVelaReminder::neverFires()
{
    ModalScript modals;
    // Both reminder times lie in the past, at 09:50 and 11:50 on 9 March, so the deletion and the
    // fired mark alone keep these entries quiet.
    VelaEntry *tomb = add(1, at(9, 10), at(9, 11), 10, QStringLiteral("Tomb"));
    // With a global id the deletion leaves a tombstone behind instead of removing the entry
    // outright.
    tomb->globalid = 5;
    m_window->getDocument()->deleteEntry(tomb, false);
    VelaEntry *fired = add(1, at(9, 12), at(9, 13), 10, QStringLiteral("Fired"));
    fired->reminderfired = true;
    m_window->getDocument()->updateAlarm();
    QVERIFY(!m_window->getDocument()->getAlarmEntry());
    QTest::qWait(0);
    QVERIFY(modals.seen.isEmpty());
}

// The program runs on its own; with the window off the reminder is still
// marked as fired.
void TestVelaReminder::programAndNoWindow()
{
    ModalScript modals;
    QTemporaryDir dir;
    const QString flag = dir.filePath(QStringLiteral("reminded"));
    VelaSettings *s = m_window->getSettings();
    s->doReminderDialog = false;
    s->doReminderExec = true;
    // The setting holds a whole command line, program and argument, in the path of a file URL. The
    // flag file can appear only if the argument reaches the program.
    s->reminderExec = QUrl::fromLocalFile(QStringLiteral("/usr/bin/touch ") + flag);
    VelaEntry *e = add(1, at(10, 9), at(10, 10), 60, QStringLiteral("Quiet"));
    // Called directly, without the document's timer. It is 08:00 and the event starts at 09:00,
    // which gives the 60 minutes in the text below.
    m_window->alarm(e);
    // Also on the desktop (checked before the event loop takes the closed notification away).
    const QList<KNotification *> notifications = m_window->findChildren<KNotification *>(QStringLiteral("reminderNotification"));
    QCOMPARE(notifications.size(), 1);
    QCOMPARE(notifications.first()->title(), QStringLiteral("Quiet"));
    QCOMPARE(notifications.first()->text(), QStringLiteral("Event is starting in ") + VelaReminderWidget::toString(60));
    QCOMPARE(notifications.first()->eventId(), QStringLiteral("reminder"));
    // The program runs in a process of its own, so its result is polled for.
    QTRY_VERIFY(QFile::exists(flag));
    QVERIFY(modals.seen.isEmpty());
    QVERIFY(e->reminderfired);
    QCOMPARE(e->dirty, 1);
}

void TestVelaReminder::showEvent()
{
    ModalScript modals;
    // The click on the reminder opens a second modal dialog, the entry information, which passes
    // through this same handler and gets false.
    modals.handler = [](QDialog *dialog) {
        if (auto *reminder = qobject_cast<VelaReminderDialog *>(dialog)) {
            reminder->showButton()->click();
            return true;
        }
        return false;
    };
    // The event is two weeks ahead of the pinned clock: alarm() shows the reminder for the entry
    // it is given without checking whether it is due.
    VelaEntry *e = add(1, at(24, 10), at(24, 11), 15, QStringLiteral("Dentist"));
    m_window->alarm(e);
    QCOMPARE(modals.countOf("VelaReminderDialog"), 1);
    QCOMPARE(modals.countOf("VelaEntryInfo"), 1);
    QCOMPARE(modals.seen.last().title, QStringLiteral("Event"));
    QVERIFY(modals.sawText(QStringLiteral("Dentist")));
    // The button also moves the main view, from 10 March to the day of the event.
    QCOMPARE(m_window->getMainView()->getDate(), QDate(2031, 3, 24));
    QVERIFY(e->reminderfired);
}

QTEST_MAIN(TestVelaReminder)
#include "testvelareminder.moc"

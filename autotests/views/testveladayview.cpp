// SPDX-License-Identifier: GPL-2.0-or-later
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>

#include "app/velaapp.h"
#include "model/veladrag.h"
#include "model/velawire.h"
#include "testsupport/modalanswerer.h"
#include "testsupport/pendingevents.h"
#include "testsupport/showntooltip.h"
#include "testsupport/testcontroller.h"
#include "testsupport/testmain.h"
#include "testsupport/viewtesthost.h"
#include "views/velaboxtext.h"
#include "views/veladay.h"
#include "views/veladayband.h"
#include "views/veladayentry.h"
#include "views/veladayheader.h"
#include "views/veladayview.h"

namespace
{
// First day of the week that init() shows. Dates in the tests are offsets from it: 0 to 6 lie in
// the shown week, 7 and more in the next one.
const QDate Monday(2024, 3, 11);

// Turns a time into a point inside a day column. 10:00 gives 600 * 34 / 60 + 3 = 343 and 10:30
// gives 360, so half an hour is 17 pixels. The 3 keeps the point off the border between two slots,
// where rounding could put it into the slot above.
QPoint at(const QTime &t, int x = 20)
{
    // 34 pixels per hour; a few pixels into the slot.
    return QPoint(x, (t.hour() * 60 + t.minute()) * 34 / 60 + 3);
}

// Sends a move with the left button held: the button that caused the event is none, the buttons
// that are down include the left one. sendEvent() runs the handler before it returns, so a test
// can check the result on the next line. The position is relative to the widget and may lie
// outside it, as it does while an edge is pulled.
void moveHeld(QWidget *widget, const QPoint &pos)
{
    QMouseEvent event(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Builds a moment from a day offset to Monday and a time, so dt(1, 9, 0) is Tuesday, 12 March,
// 9:00. Offsets past 6 reach into the following week.
QDateTime dt(int day, int h, int m)
{
    return QDateTime(Monday.addDays(day), QTime(h, m));
}

/// What a drop target under the pointer at pos sees of a drag: it enters, moves and drops there.
Qt::DropAction deliverDrop(QWidget *target, const QPoint &pos, QDrag *drag)
{
    const Qt::DropActions actions = Qt::MoveAction | Qt::CopyAction;
    QDragEnterEvent enter(pos, actions, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A target that refuses the enter gets neither a move nor a drop, just as Qt treats it in a
    // real drag.
    if (!enter.isAccepted())
        return Qt::IgnoreAction;
    QDragMoveEvent move(pos, actions, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(pos, actions, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // Answers as QDrag::exec() would: the action the target settled on, or IgnoreAction when it
    // did not take the drop.
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}
}

// Checks the week view with real widgets and synthetic mouse and drag events. Most tests follow
// one path: add entries to the host's document, call slotUpdateAllViews() so that the columns get
// their boxes, look a box up with boxOf(), act on it, then compare the entry, the box geometry and
// what the host recorded. An hour is 34 pixels high and a slot of half an hour 17, and most
// expected numbers come from that. Rebuilds may reuse, hide or delete boxes, so a box pointer has
// to be looked up again after one, or held in a QPointer.
class TestVelaDayView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void contentGeometry();
    void opensScrolledToMorning_data();
    void opensScrolledToMorning();
    void clickSelectsSlot();
    void busyEntryShown_data();
    void busyEntryShown();
    void lastSlotEndsBeforeMidnight();
    void dragSelection_data();
    void dragSelection();
    void selectionAcrossMidnight();
    void rangeChange();
    void nextWeekShowsItsOwnEntries();
    void pointerShapeOfTheLastEntryGoes();
    void boxInAGestureKeepsItsEntry();
    void rebuildKeepsTheScrolledHours();
    void splitterNarrowsTheView();
    void overlapBoxesSideBySide();
    void overlappingBoxesNeverCoverEachOther();
    void shortBoxDoesNotCoverTheNext();
    void todoTasksNeverShown();
    void endingAtMidnight();
    void topEdgeResize();
    void bottomEdgeResize();
    void pressWithoutMoveAnnouncesNothing();
    void recurringEntryNotResized();
    void rightEdgeShiftsEndDate();
    void leftEdgeShiftsStartDate();
    void dragBoxToAnotherTime();
    void dragBoxEndsElsewhere_data();
    void dragBoxEndsElsewhere();
    void dropMovesOwnEntry();
    void dropNewEntry_data();
    void dropNewEntry();
    void dropOfTaskRefused();
    void dropCalendar_data();
    void dropCalendar();
    void iconRow();
    void selectedBoxFramedInRed();
    void picturesLoadedOnce();
    void titleWrapsBetweenWords();
    void halfHourBoxShowsItsTitle();
    void startTimeBeforeTitleWhereThereIsRoom();
    void longWordElidedNotBroken();
    void boxTextLines_data();
    void boxTextLines();
    void toolTipHasTitleAndTimes();
    void eventsWithoutTimesInTheBand();
    void bandSelectsAndEdits();
    void bandTellsOfMore();
    void narrowHeadersShortenWeekday();
    void tentativeInvitation();
    void boxLooksAloneWhateverWasPaintedBefore();

private:
    // The index counts from the first shown day, not from a fixed weekday or date: once the range
    // has moved on by a week, column(1) is the Tuesday of that week.
    VelaDay *column(int i) const
    {
        return m_view->getDay(i);
    }
    // Gives null when the day has no box for the entry. Tests use that in both directions, to
    // prove that an entry is shown and that it is not.
    VelaDayEntry *boxOf(int day, const VelaEntry *e) const
    {
        return column(day)->findBox(e);
    }

    ViewTestHost *m_host = nullptr;
    TestController *m_controller = nullptr;
    VelaDayView *m_view = nullptr;
};

void TestVelaDayView::initTestCase()
{
    initViewTestEnvironment(QDate(2024, 3, 13));
}

// Builds a new host, controller and view for each test and data row. The view is registered with
// the document so that slotUpdateAllViews() reaches it, and it must be exposed before the test
// starts, because visibility, layout and mouse positions mean little on a window that is not
// shown.
void TestVelaDayView::init()
{
    m_host = new ViewTestHost;
    m_controller = new TestController;
    m_view = new VelaDayView(nullptr, m_controller, 1);
    m_view->resize(800, 600);
    m_host->doc.addView(m_view);
    m_view->setRange(Monday, 7);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
}

void TestVelaDayView::cleanup()
{
    // The drag runner is static and outlives the test, while the lambdas set as runners capture
    // locals of the test by reference. It is emptied here, where it also happens after a test that
    // returned early from a failed check.
    VelaDayEntry::setDragRunner({});
    // The view leaves the document before it is deleted, so the document keeps no pointer to a
    // dead view. The host goes last because it holds the document and the settings.
    m_host->doc.removeView(m_view);
    delete m_view;
    delete m_controller;
    delete m_host;
    QApplication::clipboard()->clear();
}

// The content is 24 hours of 34 pixels, 816 in all, whatever the height of the window. With a
// range of one day the second column still exists but is hidden, and the button tips change from
// week to day. The button itself leaves the paging to the controller, which counts the call.
void TestVelaDayView::contentGeometry()
{
    QCOMPARE(m_view->getContentBox()->height(), 816);
    QTRY_COMPARE(column(0)->getHourInterval(), 34);
    QCOMPARE(m_view->getSize(), 7);
    for (int i = 0; i < 7; ++i) {
        QCOMPARE(column(i)->getDate(), Monday.addDays(i));
        QVERIFY(column(i)->isVisible());
    }
    // The headers stand above their columns.
    QTRY_COMPARE(m_view->getHeader(0)->width(), column(0)->width());
    QCOMPARE(m_view->getNextButton()->toolTip(), QStringLiteral("Next week"));

    m_view->setRange(Monday, 1);
    QVERIFY(!column(1)->isVisible());
    QCOMPARE(m_view->getPrevButton()->toolTip(), QStringLiteral("Previous day"));
    m_view->getNextButton()->click();
    QCOMPARE(m_controller->nextCalls, 1);
}

// The view opens two hours before the workday begins, so 9:00 gives 7 * 34 = 238 pixels. For 1:00
// that would be -34, which becomes 0, the top of the day.
void TestVelaDayView::opensScrolledToMorning_data()
{
    QTest::addColumn<QTime>("begin");
    QTest::addColumn<int>("scroll");
    QTest::newRow("9:00 opens at 7:00") << QTime(9, 0) << 7 * 34;
    QTest::newRow("8:00 opens at 6:00") << QTime(8, 0) << 6 * 34;
    QTest::newRow("2:00 opens at midnight") << QTime(2, 0) << 0;
    QTest::newRow("1:00 opens at midnight") << QTime(1, 0) << 0;
}

void TestVelaDayView::opensScrolledToMorning()
{
    QFETCH(QTime, begin);
    QFETCH(int, scroll);
    // Set before a new view is built and shown, since the fixture's view has already opened with
    // the earlier setting. At a height of 500 the 816 pixels of content leave more than enough to
    // scroll to 238.
    m_host->settings.workdayBegin = begin;
    VelaDayView view(nullptr, m_controller, 1);
    view.resize(800, 500);
    view.setRange(Monday, 5);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_COMPARE(view.getScroll()->verticalScrollBar()->value(), scroll);
}

void TestVelaDayView::busyEntryShown_data()
{
    QTest::addColumn<quint32>("owner");
    QTest::addColumn<int>("display");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("fetched");
    // The planner's box of another user's entry that only shows its time: the server is asked for it.
    QTest::newRow("another user's busy time") << 9u << 0 << QStringLiteral("from the server") << true;
    // The user's own entry in the planner: the calendar has it.
    QTest::newRow("own busy time") << 5u << 0 << QStringLiteral("own") << false;
    QTest::newRow("another user's readable entry") << 9u << 1 << QStringLiteral("busy") << false;
}

// The user is number 5. A stored entry, the box's entry and the server's copy share the global id
// 77 and differ in title, so the title that comes out tells which of the three was used. With
// owner 9 and display 0 the copy has to be fetched; with owner 5 the stored entry answers; with
// display 1 the box's own entry is shown as it is.
void TestVelaDayView::busyEntryShown()
{
    QFETCH(quint32, owner);
    QFETCH(int, display);
    QFETCH(QString, shown);
    QFETCH(bool, fetched);
    m_host->setRights(5, VelaWire::FullAccess);
    VelaEntry *own = m_host->doc.newEntry(VelaWire::Event, dt(0, 9, 0), dt(0, 10, 0));
    own->title = QStringLiteral("own");
    own->globalid = 77;
    own->user = 5;
    own->access = 1;
    own->display = 1;
    m_host->doc.addEntry(own);
    VelaEntry busy(0, VelaWire::Event, dt(0, 9, 0), dt(0, 10, 0));
    busy.title = QStringLiteral("busy");
    busy.globalid = 77;
    busy.user = owner;
    // A busy time of the planner shows neither access nor kind (0) unless the user may read the entry.
    busy.display = display;
    busy.access = display;
    VelaEntry copy(0, VelaWire::Event, dt(0, 9, 0), dt(0, 10, 0));
    copy.title = QStringLiteral("from the server");
    copy.globalid = 77;
    // Queued as the server's answer, which receiveEntries() delivers later. The pointers to copy
    // and busy stay good because the view is declared after both and so is destroyed before them.
    m_host->received << &copy;

    TestController planner;
    VelaDayView view(nullptr, &planner, 2);
    view.resize(400, 600);
    view.setRange(Monday, 1);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Put straight into the column without going through the document, so the document holds just
    // the user's own entry under this global id.
    VelaDayEntry *box = view.getDay(0)->addEntry(&busy);
    // Asked twice before the server answers.
    QTest::mouseDClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseDClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // A fetch is requested for each double-click, so the id is expected twice; without a fetch the
    // list stays empty.
    const QList<quint32> asked = fetched ? QList<quint32>{77, 77} : QList<quint32>();
    QCOMPARE(m_host->fetchedIds, asked);
    m_host->receiveEntries();
    QStringList titles;
    for (const VelaEntry *e : std::as_const(m_host->busyEntries))
        titles << e->title;
    // Once for the two asks of a fetch, else each time.
    const QStringList expected = fetched ? QStringList{shown} : QStringList{shown, shown};
    QCOMPARE(titles, expected);
    QVERIFY(m_host->infoEntries.isEmpty());
}

// One click marks the slot under the pointer, 10:00 to 10:30, and sends a single selectionChanged
// for press and release together. A second click on the same slot takes the selection away, so a
// click works as a switch.
void TestVelaDayView::clickSelectsSlot()
{
    QSignalSpy spy(m_view, &VelaDayView::selectionChanged);
    QTest::mouseClick(column(1), Qt::LeftButton, {}, at(QTime(10, 0)));
    QVERIFY(m_view->hasSelection());
    QCOMPARE(m_view->getSelectionStart(), dt(1, 10, 0));
    QCOMPARE(m_view->getSelectionEnd(), dt(1, 10, 30));
    QCOMPARE(spy.count(), 1);
    QVERIFY(m_host->clipboardChanges > 0);

    QTest::mouseClick(column(1), Qt::LeftButton, {}, at(QTime(10, 0)));
    QVERIFY(!m_view->hasSelection());
}

// 24:00 cannot be written as a QTime, and 00:00 would belong to the next day. The last slot
// therefore ends at 23:59 and is one minute short of the others.
void TestVelaDayView::lastSlotEndsBeforeMidnight()
{
    QTest::mouseClick(column(2), Qt::LeftButton, {}, at(QTime(23, 30)));
    QCOMPARE(m_view->getSelectionStart(), dt(2, 23, 30));
    QCOMPARE(m_view->getSelectionEnd(), dt(2, 23, 59));
}

// Each step of path has one expected end and one expected start. Both rows reach the selection
// 10:00 to 11:30 and then point into the slot of 10:30. After moving back up, the result is 10:00
// to 11:00; right after moving down, it is 10:30 to 11:30. The outcome thus depends on the step
// before and not just on where the pointer is, so the steps cannot be reordered.
void TestVelaDayView::dragSelection_data()
{
    QTest::addColumn<QList<QTime>>("path");
    QTest::addColumn<QList<QTime>>("ends");
    QTest::addColumn<QList<QTime>>("starts");

    // Down from 10:00 to 11:45, then back up slot by slot.
    QTest::newRow("down and back") << QList<QTime>{QTime(10, 40), QTime(11, 10), QTime(11, 45), QTime(11, 15), QTime(10, 45), QTime(10, 15)}
                                   << QList<QTime>{QTime(11, 0), QTime(11, 30), QTime(12, 0), QTime(11, 30), QTime(11, 0), QTime(10, 30)}
                                   << QList<QTime>{QTime(10, 0), QTime(10, 0), QTime(10, 0), QTime(10, 0), QTime(10, 0), QTime(10, 0)};
    // Down to 11:15, then straight back into the middle slot: equal distances follow the last extension.
    QTest::newRow("jump back to the middle") << QList<QTime>{QTime(10, 40), QTime(11, 15), QTime(10, 45)}
                                             << QList<QTime>{QTime(11, 0), QTime(11, 30), QTime(11, 30)}
                                             << QList<QTime>{QTime(10, 0), QTime(10, 0), QTime(10, 30)};
}

void TestVelaDayView::dragSelection()
{
    QFETCH(QList<QTime>, path);
    QFETCH(QList<QTime>, ends);
    QFETCH(QList<QTime>, starts);

    VelaDay *day = column(3);
    // The button stays down for the whole path and is released after the last step, so all moves
    // belong to one gesture that began in the slot of 10:00.
    QTest::mousePress(day, Qt::LeftButton, {}, at(QTime(10, 0)));
    for (int i = 0; i < path.size(); ++i) {
        moveHeld(day, at(path.at(i)));
        QCOMPARE(m_view->getSelectionStart(), QDateTime(day->getDate(), starts.at(i)));
        QCOMPARE(m_view->getSelectionEnd(), QDateTime(day->getDate(), ends.at(i)));
    }
    QTest::mouseRelease(day, Qt::LeftButton, {}, at(path.last()));
}

// The selection is one span from Tuesday 22:00 to Wednesday 1:00, and asking for a day cuts it to
// that day: 22:00 to 23:59, then 0:00 to 1:00. A day outside it gives equal start and end, which
// reads as an empty span. The end is exclusive, so 1:00 itself is not selected.
void TestVelaDayView::selectionAcrossMidnight()
{
    m_view->setSelection(dt(1, 22, 0), dt(2, 1, 0), true, true);
    QCOMPARE(m_view->getSelectionStart(Monday.addDays(1)), QTime(22, 0));
    QCOMPARE(m_view->getSelectionEnd(Monday.addDays(1)), QTime(23, 59));
    QCOMPARE(m_view->getSelectionStart(Monday.addDays(2)), QTime(0, 0));
    QCOMPARE(m_view->getSelectionEnd(Monday.addDays(2)), QTime(1, 0));
    // Other days have nothing selected.
    QCOMPARE(m_view->getSelectionStart(Monday), m_view->getSelectionEnd(Monday));
    QVERIFY(m_view->isSelected(dt(1, 23, 30)));
    QVERIFY(!m_view->isSelected(dt(2, 1, 0)));
}

// Moving the range drops the time selection unless it was declared permanent. In the second half
// the selection on 12 March survives although the view now shows 18 to 22 March, so a permanent
// selection may lie outside the visible days.
void TestVelaDayView::rangeChange()
{
    m_view->setSelection(dt(1, 9, 0), dt(1, 10, 0), true, true);
    m_view->setRange(Monday.addDays(7), 7);
    QVERIFY(!m_view->hasSelection());

    m_view->setPermanentSelection(true);
    m_view->setSelection(dt(1, 9, 0), dt(1, 10, 0), true, true);
    m_view->setRange(Monday.addDays(7), 5);
    QCOMPARE(m_view->getSelectionStart(), dt(1, 9, 0));
}

// Goes from a day with three boxes to one with two, and back. Whatever a box took from its earlier
// entry, such as its text, place or tip, must be replaced, and the surplus box must go. Checking
// the return trip covers the growing case as well.
void TestVelaDayView::nextWeekShowsItsOwnEntries()
{
    VelaEntry *a = m_host->addEvent(dt(1, 9, 0), dt(1, 10, 0), QStringLiteral("a"));
    VelaEntry *b = m_host->addEvent(dt(1, 9, 30), dt(1, 11, 0), QStringLiteral("b"));
    VelaEntry *c = m_host->addEvent(dt(1, 14, 0), dt(1, 15, 0), QStringLiteral("c"));
    VelaEntry *later = m_host->addEvent(dt(8, 8, 0), dt(8, 8, 30), QStringLiteral("later"));
    VelaEntry *last = m_host->addEvent(dt(8, 16, 0), dt(8, 18, 0), QStringLiteral("last"));
    m_host->doc.slotUpdateAllViews(nullptr);
    QCOMPARE(column(1)->getBoxes().size(), 3);
    // The QPointer turns null when the box is deleted. That is waited for below, since the
    // deletion need not happen inside setRange().
    QPointer<VelaDayEntry> left = column(1)->getBoxes().last();

    m_view->setRange(Monday.addDays(7), 7);
    // Two boxes for the two entries of the day, in start order, each with its own text, place and tip.
    QCOMPARE(column(1)->getBoxes().size(), 2);
    QCOMPARE(column(1)->getBoxes().first()->getEntry(), later);
    QCOMPARE(column(1)->getBoxes().last()->getEntry(), last);
    QCOMPARE(column(1)->getBoxes().first()->getDate(), Monday.addDays(8));
    // 8:00 lies at 8 * 34 = 272 and half an hour is 17 high. With nothing beside it the box takes
    // the full width; an offset of 8 days falls into column 1 of the new week.
    QCOMPARE(boxOf(1, later)->geometry(), QRect(0, 8 * 34, column(1)->width(), 17));
    QCOMPARE(boxOf(1, last)->geometry(), QRect(0, 16 * 34, column(1)->width(), 68));
    QCOMPARE(shownToolTip(boxOf(1, later)), QStringLiteral("later\n08:00 – 08:30"));
    // The argument is the room for the text in pixels. 1000 is plenty, so the start time stands
    // before the title.
    QCOMPARE(boxOf(1, last)->text(1000), QStringLiteral("16:00 last"));
    QVERIFY(!boxOf(1, a) && !boxOf(1, b) && !boxOf(1, c));
    // What the week had more goes.
    QTRY_VERIFY(!left);

    m_view->setRange(Monday, 7);
    // Entry b overlaps a from 9:30 to 10:00, so it gets the right half of the column: its top is
    // 306 + 17 = 323 and an hour and a half is 51 high.
    QCOMPARE(boxOf(1, b)->geometry(), QRect(column(1)->width() / 2, 9 * 34 + 17, column(1)->width() / 2, 51));
    QCOMPARE(boxOf(1, c)->geometry(), QRect(0, 14 * 34, column(1)->width(), 34));
    QCOMPARE(shownToolTip(boxOf(1, c)), QStringLiteral("c\n14:00 – 15:00"));
}

// Both entries are on a Monday at the same hour, so after the change of week the new box stands in
// the same column and place as the old one. A cursor left over from the old entry would show up
// here.
void TestVelaDayView::pointerShapeOfTheLastEntryGoes()
{
    VelaEntry *e = m_host->addEvent(dt(0, 10, 0), dt(0, 11, 0));
    VelaEntry *next = m_host->addEvent(dt(7, 10, 0), dt(7, 11, 0));
    m_host->doc.slotUpdateAllViews(nullptr);
    VelaDayEntry *box = boxOf(0, e);
    QVERIFY(box);
    // A hover without a button, 2 pixels below the top edge, where the box offers to change the
    // start time.
    QMouseEvent hover(QEvent::MouseMove, QPoint(20, 2), box->mapToGlobal(QPoint(20, 2)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(box, &hover);
    QCOMPARE(box->cursor().shape(), Qt::SizeVerCursor);
    // The pointer has not been over the next week's entry yet.
    m_view->setRange(Monday.addDays(7), 7);
    QVERIFY(boxOf(0, next));
    QCOMPARE(boxOf(0, next)->cursor().shape(), Qt::ArrowCursor);
}

// A box held by the mouse must not be handed to another entry, or the rest of the gesture would
// change that one. The box is parked instead: it is hidden and has no entry, yet stays alive to
// receive the moves and the release that are still to come, and is deleted after the release.
void TestVelaDayView::boxInAGestureKeepsItsEntry()
{
    VelaEntry *first = m_host->addEvent(dt(0, 9, 0), dt(0, 10, 0), QStringLiteral("first"));
    VelaEntry *second = m_host->addEvent(dt(0, 14, 0), dt(0, 15, 0), QStringLiteral("second"));
    m_host->doc.slotUpdateAllViews(nullptr);
    QPointer<VelaDayEntry> pressed = boxOf(0, first);
    QTest::mousePress(pressed, Qt::LeftButton, {}, QPoint(20, 2));
    QCOMPARE(pressed->getDragMode(), int(VelaDayEntry::StartTime));
    // The first entry moves to another day while its top edge is held (a synchronisation, say).
    first->setStart(dt(3, 9, 0));
    first->setEnd(dt(3, 10, 0));
    m_host->doc.slotUpdateAllViews(nullptr);
    QVERIFY(pressed);
    QVERIFY(!pressed->getEntry());
    QVERIFY(pressed->isHidden());
    // The held edge stretches nothing else.
    moveHeld(pressed, QPoint(20, -40));
    QCOMPARE(second->start, dt(0, 14, 0));
    QCOMPARE(first->start, dt(3, 9, 0));
    QVERIFY(boxOf(0, second));
    QVERIFY(boxOf(3, first));
    QTest::mouseRelease(pressed, Qt::LeftButton, {}, QPoint(20, -40));
    QTRY_VERIFY(!pressed);
}

// Each of the 14 days has an entry at noon, so the columns have boxes to rebuild before and after
// the change. A scroll bar clamps its value to its maximum, so content that collapsed during the
// rebuild, even for a moment, would lose the position of 100.
void TestVelaDayView::rebuildKeepsTheScrolledHours()
{
    for (int day = 0; day < 14; ++day)
        m_host->addEvent(dt(day, 12, 0), dt(day, 13, 0));
    m_host->doc.slotUpdateAllViews(nullptr);
    QScrollBar *bar = m_view->getScroll()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 100);
    bar->setValue(100);
    m_view->setRange(Monday.addDays(7), 7);
    QVERIFY(m_view->getContentBox()->isVisible());
    QCOMPARE(bar->value(), 100);
    QVERIFY(boxOf(3, m_host->doc.getEntries(Monday.addDays(10), 1, true).first())->isVisible());
}

// Going from one day to seven must shrink the columns inside setRange() itself. That is why the
// first widths are read before events run, and read again afterwards to catch a second layout that
// would change them. The view starts at about 1200 pixels, so a seventh is near 171 and the limit
// of 200 leaves some slack.
void TestVelaDayView::splitterNarrowsTheView()
{
    QSplitter splitter;
    auto *view = new VelaDayView(&splitter, m_controller, 1);
    splitter.addWidget(view);
    splitter.addWidget(new QWidget);
    splitter.resize(1400, 600);
    splitter.setSizes({1200, 200});
    view->setRange(Monday, 1);
    splitter.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splitter));
    QTRY_VERIFY(view->width() > 1150);

    // A week: the columns share the width at once, their headers with them.
    view->setRange(Monday, 7);
    const int columnWidth = view->getDay(0)->width();
    QVERIFY2(columnWidth < 1200 / 6, qPrintable(QString::number(columnWidth)));
    QCOMPARE(view->getHeader(0)->width(), columnWidth);
    runPendingEvents();
    QCOMPARE(view->getDay(0)->width(), columnWidth);

    // The headers follow the columns, and neither holds the view at its width.
    QVERIFY(view->minimumSizeHint().width() < 600);
    splitter.setSizes({700, 700});
    runPendingEvents();
    QVERIFY2(view->width() <= 700, qPrintable(QString::number(view->width())));
    QVERIFY(view->getDay(0)->width() < columnWidth);
}

// From 10:30 to 11:00 the three entries run at once, so each gets a third of the width, ordered by
// start time. The tops are 9 * 34 = 306, 340 and 357. The entry on the next day is alone and keeps
// the full width, so sharing is worked out per day.
void TestVelaDayView::overlapBoxesSideBySide()
{
    VelaEntry *a = m_host->addEvent(dt(1, 9, 0), dt(1, 11, 0), QStringLiteral("a"));
    VelaEntry *b = m_host->addEvent(dt(1, 10, 0), dt(1, 12, 0), QStringLiteral("b"));
    VelaEntry *c = m_host->addEvent(dt(1, 10, 30), dt(1, 11, 30), QStringLiteral("c"));
    VelaEntry *alone = m_host->addEvent(dt(2, 9, 0), dt(2, 10, 0), QStringLiteral("alone"));
    m_host->doc.slotUpdateAllViews(nullptr);

    QTRY_VERIFY(boxOf(1, c));
    const int third = column(1)->width() / 3;
    QCOMPARE(boxOf(1, a)->geometry(), QRect(0, 306, third, 68));
    QCOMPARE(boxOf(1, b)->geometry(), QRect(third, 340, third, 68));
    QCOMPARE(boxOf(1, c)->geometry(), QRect(2 * third, 357, third, 34));
    QCOMPARE(boxOf(2, alone)->geometry(), QRect(0, 306, column(2)->width(), 34));
    QVERIFY(!boxOf(0, a));
}

// Seven entries start at 9:00, six short and one long, so that hour needs seven places side by
// side. Noon meets just the long one. For each pair that overlaps in time the rectangles must be
// disjoint, and each box must still have a width above zero.
void TestVelaDayView::overlappingBoxesNeverCoverEachOther()
{
    QList<VelaEntry *> entries;
    for (int i = 0; i < 6; ++i)
        entries.append(m_host->addEvent(dt(1, 9, 0), dt(1, 9, 30), QStringLiteral("short %1").arg(i)));
    VelaEntry *allDay = m_host->addEvent(dt(1, 9, 0), dt(1, 17, 0), QStringLiteral("long"));
    VelaEntry *noon = m_host->addEvent(dt(1, 12, 0), dt(1, 13, 0), QStringLiteral("noon"));
    entries << allDay << noon;
    m_host->doc.slotUpdateAllViews(nullptr);

    QTRY_VERIFY(boxOf(1, noon));
    for (const VelaEntry *a : std::as_const(entries)) {
        const VelaDayEntry *box = boxOf(1, a);
        QVERIFY(box);
        QVERIFY2(box->isVisible() && box->width() > 0, qPrintable(a->title));
        for (const VelaEntry *b : std::as_const(entries)) {
            if (a != b && a->overlap(b))
                QVERIFY2(!box->geometry().intersects(boxOf(1, b)->geometry()), qPrintable(a->title + QLatin1String(" covers ") + b->title));
        }
    }
    // Nothing but the long entry shares noon's time, so noon stays out of the long entry's column.
    QCOMPARE(boxOf(1, noon)->x(), 0);
    // right() of a QRect is its last pixel, so this comparison means that the two boxes do not
    // share a single column of pixels.
    QVERIFY(boxOf(1, noon)->geometry().right() < boxOf(1, allDay)->x());
}

// Five minutes would be under 3 pixels high, but the box is given 15. It then reaches over the
// start of the next entry, 9:05, although the two do not overlap in time. The layout must
// therefore compare the drawn heights and not just the times.
void TestVelaDayView::shortBoxDoesNotCoverTheNext()
{
    VelaEntry *call = m_host->addEvent(dt(1, 9, 0), dt(1, 9, 5), QStringLiteral("Call"));
    VelaEntry *next = m_host->addEvent(dt(1, 9, 5), dt(1, 10, 0), QStringLiteral("Next"));
    m_host->doc.slotUpdateAllViews(nullptr);
    QTRY_VERIFY(boxOf(1, next));
    QCOMPARE(boxOf(1, call)->height(), 15);
    QVERIFY(!boxOf(1, call)->geometry().intersects(boxOf(1, next)->geometry()));
}

// A task lives in the same document and here even has a date in the shown week, but the hour grid
// leaves it out.
void TestVelaDayView::todoTasksNeverShown()
{
    VelaEntry *task = m_host->doc.newEntry(VelaWire::Todo, dt(1, 0, 0), dt(1, 0, 0));
    m_host->doc.addEntry(task);
    m_host->doc.slotUpdateAllViews(nullptr);
    QVERIFY(column(1)->getBoxes().isEmpty());
}

// An end at exactly 0:00 does not count as being on the next day, so the first entry stands in one
// column. An end at 1:00 does count and gives a second box.
void TestVelaDayView::endingAtMidnight()
{
    // New Event at 23:40 makes one from 23:00 to 00:00 of the next day.
    VelaEntry *late = m_host->addEvent(dt(1, 23, 0), dt(2, 0, 0), QStringLiteral("late"));
    VelaEntry *night = m_host->addEvent(dt(3, 23, 0), dt(4, 1, 0), QStringLiteral("night"));
    m_host->doc.slotUpdateAllViews(nullptr);
    QVERIFY(boxOf(1, late));
    // 23:00 is at 23 * 34 = 782. The height is 33 and not the 34 of other hours, so the box ends
    // at 815, inside the 816 pixels of the column.
    QCOMPARE(boxOf(1, late)->geometry(), QRect(0, 782, column(1)->width(), 33));
    QVERIFY(column(2)->getBoxes().isEmpty());
    // One that goes on past midnight stands on both days.
    QVERIFY(boxOf(3, night));
    QVERIFY(boxOf(4, night));
    // A column rebuilt on its own follows the same rule.
    column(2)->updateData();
    QVERIFY(column(2)->getBoxes().isEmpty());
}

// Follows one pull at the top edge. The entry changes during the moves, in steps of a slot, but
// the host hears of it at the release, so a long pull gives one announcement. The edit lock is
// held from press to release.
void TestVelaDayView::topEdgeResize()
{
    VelaEntry *e = m_host->addEvent(dt(0, 10, 0), dt(0, 10, 30));
    m_host->doc.slotUpdateAllViews(nullptr);
    VelaDayEntry *box = boxOf(0, e);
    QVERIFY(box);
    QCOMPARE(box->height(), 17);

    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(20, 2));
    QCOMPARE(box->getDragMode(), int(VelaDayEntry::StartTime));
    QVERIFY(m_host->editLock);
    // Downwards: a 30-minute event cannot get shorter.
    moveHeld(box, QPoint(20, 14));
    QCOMPARE(e->start, dt(0, 10, 0));
    // Up by 8 pixels is not yet half an interval.
    moveHeld(box, QPoint(20, -8));
    QCOMPARE(e->start, dt(0, 10, 0));
    // Half a slot is 8.5 pixels, so 9 is the first whole number that moves the start by 30
    // minutes. The box grows upwards from 340 to 323 while its end stays where it was.
    moveHeld(box, QPoint(20, -9));
    QCOMPARE(e->start, dt(0, 9, 30));
    QCOMPARE(e->end, dt(0, 10, 30));
    QCOMPARE(box->geometry().top(), 323);
    QCOMPARE(box->height(), 34);
    QVERIFY(m_host->informed.isEmpty());

    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(20, -9));
    QCOMPARE(m_host->informed, QList<VelaEntry *>{e});
    QVERIFY(!m_host->editLock);
    QCOMPARE(box->getDragMode(), int(VelaDayEntry::NoDrag));
}

// The top of the box does not move in this gesture, so the positions can be read as distances from
// 10:00. At 43 the pointer is 9 below the bottom of 34 and the end goes to 11:30; at 42 it is 9
// above the new bottom of 51 and the end comes back; at 25 it goes to 10:30. Four moves later
// there is one announcement.
void TestVelaDayView::bottomEdgeResize()
{
    VelaEntry *e = m_host->addEvent(dt(0, 10, 0), dt(0, 11, 0));
    m_host->doc.slotUpdateAllViews(nullptr);
    VelaDayEntry *box = boxOf(0, e);
    QVERIFY(box);
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(20, box->height() - 2));
    QCOMPARE(box->getDragMode(), int(VelaDayEntry::EndTime));
    moveHeld(box, QPoint(20, 34 + 9));
    QCOMPARE(e->end, dt(0, 11, 30));
    // Back up by more than half an interval below the new bottom: shorter again.
    moveHeld(box, QPoint(20, 51 - 9));
    QCOMPARE(e->end, dt(0, 11, 0));
    moveHeld(box, QPoint(20, 34 - 9));
    QCOMPARE(e->end, dt(0, 10, 30));
    // Never shorter than one interval.
    moveHeld(box, QPoint(20, 0));
    QCOMPARE(e->end, dt(0, 10, 30));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(20, 0));
    QCOMPARE(m_host->informed.size(), 1);
}

// A plain click must not count as a change, although the press begins a gesture. The point (20,
// 15) is in the middle of the box, away from the bands at the edges that resize it. The click
// selects the entry and offers it for cut and copy, and a double-click opens it for editing.
void TestVelaDayView::pressWithoutMoveAnnouncesNothing()
{
    VelaEntry *e = m_host->addEvent(dt(0, 14, 0), dt(0, 15, 0));
    m_host->doc.slotUpdateAllViews(nullptr);
    m_view->setSelection(dt(3, 9, 0), dt(3, 10, 0), true, true);
    VelaDayEntry *box = boxOf(0, e);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(20, 15));
    QVERIFY(m_host->informed.isEmpty());
    QCOMPARE(e->start, dt(0, 14, 0));
    // Picking an entry drops the time selection.
    QCOMPARE(m_view->getSelectedEntry(), e);
    QVERIFY(!m_view->hasSelection());
    QCOMPARE(m_host->cutCopyEntry, e);

    QTest::mouseDClick(box, Qt::LeftButton, {}, QPoint(20, 15));
    QCOMPARE(m_host->editCalls, 1);
}

// Two reasons for a press on the top edge to start no gesture: the entry recurs, or the edit lock
// is already held. In both cases the drag mode stays NoDrag, and for the recurring one a move of
// 20 pixels, more than a slot, leaves the start alone.
void TestVelaDayView::recurringEntryNotResized()
{
    VelaEntry *e = m_host->addEvent(dt(0, 10, 0), dt(0, 11, 0));
    e->recurringtype = 1;
    e->occurevery = 1;
    e->occurendcount = 3;
    m_host->doc.addEntry(e);
    m_host->doc.slotUpdateAllViews(nullptr);
    VelaDayEntry *box = boxOf(0, e);
    QVERIFY(box);
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(20, 2));
    QCOMPARE(box->getDragMode(), int(VelaDayEntry::NoDrag));
    moveHeld(box, QPoint(20, -20));
    QCOMPARE(e->start, dt(0, 10, 0));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(20, -20));
    QVERIFY(m_host->informed.isEmpty());

    // The edit lock refuses changes as well.
    VelaEntry *plain = m_host->addEvent(dt(1, 10, 0), dt(1, 11, 0));
    m_host->doc.slotUpdateAllViews(nullptr);
    // Set by hand, as if another edit were going on. The entry is a plain one, so the lock is what
    // refuses the press.
    m_host->editLock = true;
    QTest::mousePress(boxOf(1, plain), Qt::LeftButton, {}, QPoint(20, 2));
    QCOMPARE(boxOf(1, plain)->getDragMode(), int(VelaDayEntry::NoDrag));
}

// Pulling the right edge past the border of the column makes the entry end a day later at the same
// time. 3 pixels beyond the edge are not enough, 6 are. Unlike the time edges, this one announces
// at the move and not at the release.
void TestVelaDayView::rightEdgeShiftsEndDate()
{
    VelaEntry *e = m_host->addEvent(dt(0, 10, 0), dt(0, 11, 0));
    m_host->doc.slotUpdateAllViews(nullptr);
    QPointer<VelaDayEntry> box = boxOf(0, e);
    QVERIFY(box);
    const int w = box->width();
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(w - 2, 15));
    QCOMPARE(box->getDragMode(), int(VelaDayEntry::EndDate));
    moveHeld(box, QPoint(w + 3, 15));
    QCOMPARE(e->end, dt(0, 11, 0));
    moveHeld(box, QPoint(w + 6, 15));
    QCOMPARE(e->end, dt(1, 11, 0));
    // Announced at once: the rebuild retires the box that saw the press.
    QCOMPARE(m_host->informed, QList<VelaEntry *>{e});
    QVERIFY(box); // still alive inside its own handler's aftermath
    QVERIFY(box->isHidden());
    // The release still reaches the retired box and must not announce the change again, hence the
    // count of one below.
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(w + 6, 15));
    QCOMPARE(m_host->informed.size(), 1);
    QTRY_VERIFY(!box);
    QVERIFY(boxOf(0, e));
    QVERIFY(boxOf(1, e));
}

// The box to pull stands on the day the entry starts, and each shift of the start retires it. So
// the old box is waited out, a new one is looked up in the next column, and the press is repeated.
// The end on 14 March stays fixed throughout.
void TestVelaDayView::leftEdgeShiftsStartDate()
{
    VelaEntry *e = m_host->addEvent(dt(2, 10, 0), dt(3, 11, 0));
    m_host->doc.slotUpdateAllViews(nullptr);
    QPointer<VelaDayEntry> box = boxOf(2, e);
    QVERIFY(box);
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(2, 15));
    QCOMPARE(box->getDragMode(), int(VelaDayEntry::StartDate));
    moveHeld(box, QPoint(-6, 15));
    QCOMPARE(e->start, dt(1, 10, 0));
    QCOMPARE(e->end, dt(3, 11, 0));
    QCOMPARE(m_host->informed, QList<VelaEntry *>{e});
    QTRY_VERIFY(!box);

    // The start never passes the end date.
    box = boxOf(1, e);
    // 6 pixels inwards move the start forward by one day, the mirror image of the pull to the left
    // above.
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(2, 15));
    moveHeld(box, QPoint(6, 15));
    QCOMPARE(e->start, dt(2, 10, 0));
    QTRY_VERIFY(!box);
    box = boxOf(2, e);
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(2, 15));
    moveHeld(box, QPoint(6, 15));
    QCOMPARE(e->start, dt(3, 10, 0));
    QTRY_VERIFY(!box);
    box = boxOf(3, e);
    // Start and end are now on the same day, so this last pull changes nothing. That leaves three
    // announcements for four gestures.
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(2, 15));
    moveHeld(box, QPoint(6, 15));
    QCOMPARE(e->start, dt(3, 10, 0));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(6, 15));
    QCOMPARE(m_host->informed.size(), 3);
}

// Runs a whole drag inside one mouse move: the box starts it, the runner stands in for the real
// drag and drops into Wednesday's column, and control comes back to the box's handler. While that
// goes on, the box is hidden and has no entry, and the edit lock is held. Afterwards the lock is
// free and the document still counts one entry.
void TestVelaDayView::dragBoxToAnotherTime()
{
    VelaEntry *e = m_host->addEvent(dt(0, 10, 0), dt(0, 11, 0), QStringLiteral("moved"));
    const quint32 id = e->localid;
    m_host->doc.slotUpdateAllViews(nullptr);
    // Cleared so that the modified flag checked at the end can come from nothing but the drop.
    m_host->doc.setModified(false);
    QPointer<VelaDayEntry> box = boxOf(0, e);
    QVERIFY(box);

    int drags = 0;
    bool lockedDuringDrag = false;
    bool hiddenDuringDrag = false;
    VelaDayEntry::setDragRunner([&](QDrag *drag) {
        ++drags;
        lockedDuringDrag = m_host->editLock;
        hiddenDuringDrag = box && box->isHidden() && !box->getEntry();
        // 14:10 lies in the slot that begins at 14:00, so the entry lands on 14:00 and not on the
        // exact minute.
        return deliverDrop(column(2), at(QTime(14, 10)), drag);
    });
    const int distance = QApplication::startDragDistance();
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(20, 15));
    QCOMPARE(box->getDragMode(), int(VelaDayEntry::Move));
    // Within the drag distance (inclusive) nothing happens.
    moveHeld(box, QPoint(20 + distance, 15 - distance));
    QCOMPARE(drags, 0);
    moveHeld(box, QPoint(20 + distance + 1, 15));
    QCOMPARE(drags, 1);
    QVERIFY(lockedDuringDrag);
    QVERIFY(hiddenDuringDrag);
    QVERIFY(!m_host->editLock);

    // Stored under its own id at the time under the pointer, keeping its length.
    QCOMPARE(m_host->doc.count(), 1);
    // Looked up by id and not through the old pointer, since the drop may have stored another
    // object under the same id.
    VelaEntry *stored = m_host->doc.getEntry(id);
    QVERIFY(stored);
    QCOMPARE(stored->title, QStringLiteral("moved"));
    QCOMPARE(stored->start, dt(2, 14, 0));
    QCOMPARE(stored->end, dt(2, 15, 0));
    QVERIFY(m_host->doc.isModified());
    QCOMPARE(m_host->informed, QList<VelaEntry *>{stored});
    QCOMPARE(m_view->getSelectedEntry(), stored);
    // The box that started the drag goes once its handler is done; the day shows the moved entry.
    QTRY_VERIFY(!box);
    QVERIFY(!boxOf(0, stored));
    QVERIFY(boxOf(2, stored));
    QCOMPARE(boxOf(2, stored)->geometry().top(), 14 * 34);
}

// The runner reports each of these results without dropping anything into the calendar. The move
// is the interesting one: a drag source commonly deletes its data after a move, and here it must
// not.
void TestVelaDayView::dragBoxEndsElsewhere_data()
{
    QTest::addColumn<int>("result");
    QTest::newRow("dropped nowhere") << int(Qt::IgnoreAction);
    QTest::newRow("copied by another program") << int(Qt::CopyAction);
    QTest::newRow("moved into another program") << int(Qt::MoveAction);
}

// After a drag that ended elsewhere the entry must be untouched, the document unmodified and
// nobody informed. The box is looked up anew at the end, since the one that started the drag was
// given up for it.
void TestVelaDayView::dragBoxEndsElsewhere()
{
    QFETCH(int, result);
    VelaEntry *e = m_host->addEvent(dt(1, 9, 0), dt(1, 10, 0), QStringLiteral("stays"));
    m_host->doc.slotUpdateAllViews(nullptr);
    m_host->doc.setModified(false);
    VelaDayEntry *box = boxOf(1, e);
    QVERIFY(box);
    QByteArray offered;
    VelaDayEntry::setDragRunner([&](QDrag *drag) {
        offered = drag->mimeData()->data(QStringLiteral("text/plain"));
        return Qt::DropAction(result);
    });
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(20, 15));
    moveHeld(box, QPoint(20, 15 + QApplication::startDragDistance() + 1));
    // Other programs get the entry as plain text in calendar form, so an editor can take it too.
    QVERIFY(offered.startsWith("BEGIN:VCALENDAR"));
    QVERIFY(!m_host->editLock);

    // Only a drop into this calendar moves an entry: wherever else it went, it is still here and shown.
    QCOMPARE(m_host->doc.count(), 1);
    QCOMPARE(m_host->doc.getEntries(QDate(), 1).first(), e);
    QCOMPARE(e->start, dt(1, 9, 0));
    QVERIFY(!m_host->doc.isModified());
    QVERIFY(m_host->informed.isEmpty());
    QTRY_VERIFY(boxOf(1, e));
    QVERIFY(boxOf(1, e)->isVisible());
}

// Sends the drag events by hand to look between them. The preview appears on the enter and follows
// the pointer by slots: 14:10 shows 14:00 and 15:05 shows 15:00. The drop then stores the entry
// where the preview stood, with its length of one hour and its own id.
void TestVelaDayView::dropMovesOwnEntry()
{
    VelaEntry *e = m_host->addEvent(dt(0, 10, 0), dt(0, 11, 0), QStringLiteral("moved"));
    const quint32 id = e->localid;
    m_host->doc.slotUpdateAllViews(nullptr);
    QVERIFY(boxOf(0, e));

    VelaDrag drag(&m_host->doc, e);
    VelaDay *target = column(2);
    const QPoint pos = at(QTime(14, 10));
    QDragEnterEvent enter(pos, Qt::MoveAction | Qt::CopyAction, &drag, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QVERIFY(target->getPreview());
    QCOMPARE(target->getPreview()->getEntry()->start, dt(2, 14, 0));

    const QPoint pos2 = at(QTime(15, 5));
    QDragMoveEvent move(pos2, Qt::MoveAction | Qt::CopyAction, &drag, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QCOMPARE(target->getPreview()->getEntry()->start, dt(2, 15, 0));

    QDropEvent drop(pos2, Qt::MoveAction | Qt::CopyAction, &drag, Qt::LeftButton, Qt::NoModifier);
    // A drag that a view of this calendar started is a move: no question is asked.
    VelaView::setDragInProgress(&drag, &m_host->doc);
    QApplication::sendEvent(target, &drop);
    // Taken back at once, because drag is a local object and the registered pointer must not
    // outlive it.
    VelaView::setDragInProgress(nullptr, nullptr);
    QVERIFY(drop.isAccepted());
    VelaEntry *stored = m_host->doc.getEntry(id);
    QVERIFY(stored);
    QCOMPARE(stored->start, dt(2, 15, 0));
    QCOMPARE(stored->end, dt(2, 16, 0));
    QCOMPARE(stored->title, QStringLiteral("moved"));
    QCOMPARE(m_host->doc.count(), 1);
    QVERIFY(m_host->doc.isModified());
    QCOMPARE(m_host->informed, QList<VelaEntry *>{stored});
    QCOMPARE(target->findBox(stored), target->getBoxes().last());
}

// The dialog offers two ways to take in a new entry. Keeping its own times puts it on 2 May,
// outside the shown week, so the controller must be sent to that date; at the drop position there
// is no need to go anywhere.
void TestVelaDayView::dropNewEntry_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<bool>("goesToDate");
    QTest::newRow("to this position") << QStringLiteral("Drop to this position") << dt(2, 14, 0) << false;
    QTest::newRow("own times") << QStringLiteral("Use original dates and times") << QDateTime(QDate(2024, 5, 2), QTime(8, 0)) << true;
}

// The dropped entry brings local id 42 and global id 900 from another calendar. Neither may be
// kept: the local id is already taken here, and the global one would tie the copy to someone
// else's entry. So the new one gets a fresh local id and global id 0, and the old entry 42 keeps
// its title.
void TestVelaDayView::dropNewEntry()
{
    QFETCH(QString, answer);
    QFETCH(QDateTime, start);
    QFETCH(bool, goesToDate);

    // An event from elsewhere: its local id belongs to another calendar.
    VelaEntry foreign(42, 1, QDateTime(QDate(2024, 5, 2), QTime(8, 0)), QDateTime(QDate(2024, 5, 2), QTime(9, 30)));
    foreign.globalid = 900;
    foreign.title = QStringLiteral("foreign");
    VelaEntry *mine = m_host->addEvent(dt(4, 8, 0), dt(4, 9, 0), QStringLiteral("mine"));
    // Adds entries until the document has one with local id 42, so that the two ids really
    // collide. Without this the check below would prove nothing.
    while (mine->localid < 42)
        mine = m_host->addEvent(dt(4, 8, 0), dt(4, 9, 0), QStringLiteral("mine"));
    QVERIFY(m_host->doc.getEntry(42));
    const int before = m_host->doc.count();

    VelaDrag drag(&m_host->doc, &foreign);
    VelaDay *target = column(2);
    const QPoint pos = at(QTime(14, 0));
    QDragEnterEvent enter(pos, Qt::CopyAction, &drag, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(target->getPreview());
    QDropEvent drop(pos, Qt::CopyAction, &drag, Qt::LeftButton, Qt::NoModifier);
    // Has to exist before the drop is sent, because sendEvent() comes back after the modal
    // question has been answered.
    ModalAnswerer caption(QDialog::staticMetaObject, ModalAnswerer::pressLabel(answer));
    QApplication::sendEvent(target, &drop);
    QCOMPARE(caption.title(), QStringLiteral("Dropping new entry"));

    QCOMPARE(m_host->doc.count(), before + 1);
    QCOMPARE(m_host->doc.getEntry(42)->title, QStringLiteral("mine"));
    const VelaEntryList all = m_host->doc.getEntries();
    const VelaEntry *added = nullptr;
    for (const VelaEntry *e : all) {
        if (e->title == QLatin1String("foreign"))
            added = e;
    }
    QVERIFY(added);
    QVERIFY(added->localid > 42);
    QCOMPARE(added->globalid, quint32(0));
    QCOMPARE(added->start, start);
    // 8:00 to 9:30 is 5400 seconds, and the length is kept with either answer.
    QCOMPARE(added->start.secsTo(added->end), qint64(5400));
    QVERIFY(m_host->informed.isEmpty());
    QCOMPARE(!m_controller->dates.isEmpty(), goesToDate);
    if (goesToDate)
        QCOMPARE(m_controller->dates.last(), start.date());
}

// The refusal comes on the enter, with no preview. The drop is sent all the same, although Qt
// would not deliver it after a refused enter, to show that the drop handler checks for itself.
void TestVelaDayView::dropOfTaskRefused()
{
    VelaEntry task(0, 2, dt(1, 0, 0), dt(1, 0, 0));
    VelaDrag drag(&m_host->doc, &task);
    QDragEnterEvent enter(at(QTime(9, 0)), Qt::CopyAction, &drag, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(column(1), &enter);
    QVERIFY(!enter.isAccepted());
    QVERIFY(!column(1)->getPreview());
    QDropEvent drop(at(QTime(9, 0)), Qt::CopyAction, &drag, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(column(1), &drop);
    QVERIFY(!drop.isAccepted());
    QCOMPARE(m_host->doc.count(), 0);
}

// Both formats hold the same two events, the first from 8:00 to 9:30, so one set of expectations
// fits the three rows. An empty format means that the content is offered as a file.
void TestVelaDayView::dropCalendar_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("content");
    const QByteArray vcs =
        "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n"
        "BEGIN:VEVENT\r\nSUMMARY:First\r\nDTSTART:20240502T080000\r\nDTEND:20240502T093000\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nSUMMARY:Second\r\nDTSTART:20240503T080000\r\nDTEND:20240503T090000\r\nEND:VEVENT\r\n"
        "END:VCALENDAR\r\n";
    const QByteArray ics =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\n"
        "BEGIN:VEVENT\r\nUID:1\r\nDTSTAMP:20240501T000000Z\r\nSUMMARY:First\r\nDTSTART:20240502T080000\r\nDTEND:20240502T093000\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:2\r\nDTSTAMP:20240501T000000Z\r\nSUMMARY:Second\r\nDTSTART:20240503T080000\r\nDTEND:20240503T090000\r\nEND:VEVENT\r\n"
        "END:VCALENDAR\r\n";
    // A file manager offers a file list and proposes a move; the file must stay where it is.
    QTest::newRow("vCalendar file") << QStringLiteral("two.vcs") << QString() << vcs;
    QTest::newRow("iCalendar file") << QStringLiteral("two.ics") << QString() << ics;
    // Another calendar program drags its events as text/calendar.
    QTest::newRow("iCalendar data") << QString() << QStringLiteral("text/calendar") << ics;
}

// Offers a calendar from outside, as a file or as raw data, and expects its first event at the
// drop position. The events carry their own dates in May, which the chosen answer replaces by
// Thursday 16:00; 90 minutes of length give an end at 17:30.
void TestVelaDayView::dropCalendar()
{
    QFETCH(QString, fileName);
    QFETCH(QString, format);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QMimeData data;
    if (format.isEmpty()) {
        QFile file(dir.filePath(fileName));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closed so that the content is on disk before the target opens the file. The folder lasts
        // until dir goes out of scope, which is after the drop.
        file.close();
        data.setUrls({QUrl::fromLocalFile(file.fileName())});
    } else {
        data.setData(format, content);
    }

    VelaDay *target = column(3);
    const QPoint pos = at(QTime(16, 0));
    // With Shift held and both actions possible Qt proposes a move. The target must answer with a
    // copy, because a source that hears of a completed move may remove its original.
    QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::ShiftModifier);
    QCOMPARE(enter.proposedAction(), Qt::MoveAction);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QCOMPARE(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::ShiftModifier);
    ModalAnswerer caption(QDialog::staticMetaObject, ModalAnswerer::pressLabel(QStringLiteral("Drop to this position")));
    QApplication::sendEvent(target, &drop);
    QCOMPARE(caption.title(), QStringLiteral("Dropping new entry"));
    QVERIFY(drop.isAccepted());
    QCOMPARE(drop.dropAction(), Qt::CopyAction);

    // The first entry of the file, at the drop position with its own length.
    const VelaEntryList all = m_host->doc.getEntries(QDate(), 1);
    QCOMPARE(all.size(), 1);
    QCOMPARE(all.first()->title, QStringLiteral("First"));
    QCOMPARE(all.first()->start, dt(3, 16, 0));
    QCOMPARE(all.first()->end, dt(3, 17, 30));
    QVERIFY(all.first()->localid != 0);
    QVERIFY(boxOf(3, all.first()));
}

// The icon row needs two things: a box higher than 40 pixels and something to show, here a
// reminder or an access of 2. The height is worked out at each call, so changing the entry or the
// size counts at once, without an update of the views.
void TestVelaDayView::iconRow()
{
    VelaEntry *e = m_host->addEvent(dt(0, 10, 0), dt(0, 11, 0));
    e->reminder = 15;
    m_host->doc.slotUpdateAllViews(nullptr);
    VelaDayEntry *box = boxOf(0, e);
    box->resize(box->width(), 40);
    QCOMPARE(box->getIconRowHeight(), 0);
    box->resize(box->width(), 41);
    QCOMPARE(box->getIconRowHeight(), 22);
    e->reminder = 0;
    QCOMPARE(box->getIconRowHeight(), 0);
    e->access = 2;
    QCOMPARE(box->getIconRowHeight(), 22);
}

// Reads two pixels of the left frame at a height of 30, well inside a box of 68. Selecting turns
// both lines from gray to shades of red, leaves the box of the other entry as it was, and clearing
// the selection brings the gray back.
void TestVelaDayView::selectedBoxFramedInRed()
{
    VelaEntry *e = m_host->addEvent(dt(0, 10, 0), dt(0, 12, 0));
    VelaEntry *other = m_host->addEvent(dt(1, 10, 0), dt(1, 12, 0));
    m_host->doc.slotUpdateAllViews(nullptr);
    // Looks the box up at each call, so a box replaced in between does no harm.
    const auto frame = [this, other](const VelaEntry *entry) {
        const QImage image = boxOf(entry == other ? 1 : 0, entry)->grab().toImage();
        // The outer line of the sunken frame on the left, and the middle one.
        return QPair<QColor, QColor>(image.pixelColor(0, 30), image.pixelColor(2, 30));
    };
    const QPair<QColor, QColor> plain(QColor(220, 220, 220), QColor(192, 192, 192));
    QCOMPARE(frame(e), plain);
    m_view->setSelectedEntry(e, false);
    QCOMPARE(frame(e), qMakePair(QColor(255, 192, 192), QColor(255, 0, 0)));
    QCOMPARE(frame(other), plain);
    m_view->clearSelectedEntry(false);
    QCOMPARE(frame(e), plain);
}

// Copies of a QPixmap share their cache key, while a picture read again from its source would get
// a new one. Equal keys therefore prove that the second call did not load anything.
void TestVelaDayView::picturesLoadedOnce()
{
    // Every repaint of a box with a reminder asks for the picture again.
    const QPixmap first = VelaApp::getPixmap(QStringLiteral("reminder"));
    QVERIFY(!first.isNull());
    QCOMPARE(VelaApp::getPixmap(QStringLiteral("reminder")).cacheKey(), first.cacheKey());
    QVERIFY(VelaApp::getPixmap(QStringLiteral("private")).cacheKey() != first.cacheKey());
}

// Makes the box wide enough for "Team mee" and then looks at pixels. Wrapping by letters would put
// "mee" on the first line, so the area right of "Team " must hold nothing but the fill colour, and
// the second line must have some ink.
void TestVelaDayView::titleWrapsBetweenWords()
{
    VelaEntry *e = m_host->addEvent(dt(0, 10, 0), dt(0, 12, 0), QStringLiteral("Team meeting"));
    m_host->doc.slotUpdateAllViews(nullptr);
    VelaDayEntry *box = boxOf(0, e);
    QVERIFY(box);
    const QFontMetrics metrics(m_host->settings.entryFont);
    // Room for "Team mee" on a line, not for the whole title.
    const int textWidth = metrics.horizontalAdvance(QStringLiteral("Team mee")) + 2;
    QVERIFY(textWidth < metrics.horizontalAdvance(QStringLiteral("Team meeting")));
    // 6 pixels on either side belong to the frame and margin, so the text keeps textWidth and one
    // pixel to spare. 68 is the height of two hours, enough for a second line.
    box->resize(textWidth + 2 * 6 + 1, 68);
    const QImage image = box->grab().toImage();
    const QColor background = box->getFillColor();
    // The first line holds "Team" alone: nothing is drawn to the right of it.
    const int from = 6 + metrics.horizontalAdvance(QStringLiteral("Team ")) + 1;
    int ink = 0;
    for (int y = 7; y < 6 + metrics.ascent(); ++y) {
        for (int x = from; x < box->width() - 7; ++x) {
            if (image.pixelColor(x, y) != background)
                ++ink;
        }
    }
    QCOMPARE(ink, 0);
    // The second line is not empty.
    bool secondLine = false;
    for (int y = 6 + metrics.lineSpacing() + 1; y < 6 + metrics.lineSpacing() + metrics.ascent() && !secondLine; ++y) {
        for (int x = 7; x < box->width() - 7 && !secondLine; ++x)
            secondLine = image.pixelColor(x, y) != background;
    }
    QVERIFY(secondLine);
}

namespace
{
/// Rows of the image, inside a margin, that hold pixels as dark as text.
int inkRows(const QImage &image, int margin)
{
    int rows = 0;
    for (int y = margin; y < image.height() - margin; ++y) {
        for (int x = margin; x < image.width() - margin; ++x) {
            if (qGray(image.pixel(x, y)) < 96) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}
}

// A box of 17 pixels has little room beside its frame. The number of dark rows must reach the
// height of a capital letter, which fails if the text is cut off at the top or bottom.
void TestVelaDayView::halfHourBoxShowsItsTitle()
{
    VelaEntry *e = m_host->addEvent(dt(0, 9, 0), dt(0, 9, 30), QStringLiteral("Stand-up"));
    m_host->doc.slotUpdateAllViews(nullptr);
    VelaDayEntry *box = boxOf(0, e);
    QVERIFY(box);
    QCOMPARE(box->height(), 17);
    const QImage image = box->grab().toImage();
    // The capitals of the title show whole: the text is at least as high as they are.
    const int rows = inkRows(image, 1);
    QVERIFY2(rows >= QFontMetrics(m_host->settings.entryFont).capHeight(), qPrintable(QStringLiteral("%1 rows of text").arg(rows)));
}

// text() takes the room in pixels and puts the start time first if there is space for it. Three
// times the width of "09:00 " is enough for both; one time the width leaves the title alone, so
// the title has priority over the time.
void TestVelaDayView::startTimeBeforeTitleWhereThereIsRoom()
{
    VelaEntry *e = m_host->addEvent(dt(0, 9, 0), dt(1, 9, 30), QStringLiteral("Stand-up"));
    m_host->doc.slotUpdateAllViews(nullptr);
    const QFontMetrics metrics(m_host->settings.entryFont);
    const int timeWidth = metrics.horizontalAdvance(QStringLiteral("09:00 "));
    QCOMPARE(boxOf(0, e)->text(3 * timeWidth), QStringLiteral("09:00 Stand-up"));
    QCOMPARE(boxOf(0, e)->text(timeWidth), QStringLiteral("Stand-up"));
    // On the following day the entry goes on from midnight: no time of its own.
    QCOMPARE(boxOf(1, e)->text(3 * timeWidth), QStringLiteral("Stand-up"));
}

// The area is half as wide as the word and two lines high, so a break inside the word would have
// somewhere to go. Ink must appear on the first line and none from the second line down.
void TestVelaDayView::longWordElidedNotBroken()
{
    // Two lines of room, a word wider than one: it is cut short on its line, not carried over.
    const QFont font = m_host->settings.entryFont;
    const QFontMetrics metrics(font);
    const QString word = QStringLiteral("Supercalifragilisticexpialidocious");
    const QRect area(0, 0, metrics.horizontalAdvance(word) / 2, metrics.lineSpacing() + metrics.height());
    // 4 rows more than the area, so that text drawn below it is caught as well.
    QImage image(area.size() + QSize(0, 4), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The block ends the painter before the pixels are read.
        QPainter p(&image);
        p.setFont(font);
        p.setPen(Qt::black);
        VelaBoxText::draw(p, area, word);
    }
    const auto inkIn = [&image](int top, int bottom) {
        int ink = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < image.width(); ++x)
                ink += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        }
        return ink;
    };
    QVERIFY(inkIn(0, metrics.height()) > 0);
    QCOMPARE(inkIn(metrics.lineSpacing(), image.height()), 0);
}

// A width is given as a sample text plus extra pixels, since the real number depends on the font
// of the machine. An extra of 1 makes the sample just fit and -1 makes it just too wide, which
// puts the rows on either side of the limit.
void TestVelaDayView::boxTextLines_data()
{
    QTest::addColumn<QString>("text");
    // The box is as wide as measure written in the entry font, plus extra pixels.
    QTest::addColumn<QString>("measure");
    QTest::addColumn<int>("extra");
    QTest::addColumn<int>("lines");
    // What each line shows, as one line of text cut to the width and drawn alone.
    QTest::addColumn<QStringList>("shown");
    const QString title = QStringLiteral("Stand-up meeting");
    const QString ellipsis(QChar(0x2026));
    // Spaces at the ends and doubled ones in between do not count, so the text fits where the tidy
    // title fits.
    QTest::newRow("fits one line") << QStringLiteral(" Stand-up  meeting ") << title << 1 << 1 << QStringList{title};
    QTest::newRow("cut on one line") << title << QStringLiteral("Stand") << 0 << 1 << QStringList{title};
    QTest::newRow("broken between words") << title << title << -1 << 2 << QStringList{QStringLiteral("Stand-up"), QStringLiteral("meeting")};
    QTest::newRow("last line cut") << QStringLiteral("Stand-up meeting with the whole team") << title << 1 << 2
                                   << QStringList{title, QStringLiteral("with the whole team")};
    QTest::newRow("long word cut on its line") << QStringLiteral("Supercalifragilistic Review") << QStringLiteral("Super") << 0 << 2
                                               << QStringList{QStringLiteral("Supercalifragilistic"), QStringLiteral("Review")};
    // One pixel less than an ellipsis leaves no room even for a cut-off sign. The expected list is
    // empty, which means that nothing at all is painted.
    QTest::newRow("narrower than an ellipsis") << QStringLiteral("Budget Review Board") << ellipsis << -1 << 3 << QStringList();
    QTest::newRow("short title in a narrow box") << QStringLiteral("Q3") << ellipsis << -1 << 1 << QStringList();
    QTest::newRow("no width") << QStringLiteral("Q3") << QString() << 0 << 2 << QStringList();
    QTest::newRow("only spaces") << QStringLiteral("   ") << title << 0 << 2 << QStringList();
}

// Paints the text once through VelaBoxText and once line by line by hand, with the same font and
// size, and compares the images pixel by pixel. The expected lines are written in full in the data
// and cut to the width here, so that they follow the font.
void TestVelaDayView::boxTextLines()
{
    QFETCH(QString, text);
    QFETCH(QString, measure);
    QFETCH(int, extra);
    QFETCH(int, lines);
    QFETCH(QStringList, shown);
    const QFont font = m_host->settings.entryFont;
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(measure) + extra;
    for (QString &line : shown)
        line = metrics.elidedText(line, Qt::ElideRight, width);
    // The first line takes the font height and each further one a line spacing, so exactly the
    // given number of lines fits. The image has a border of 2 pixels around the area, where text
    // that spills out would differ from the expected picture.
    const QRect area(2, 2, width, metrics.height() + (lines - 1) * metrics.lineSpacing());
    const auto paint = [&](const std::function<void(QPainter &)> &draw) {
        QImage image(QSize(width + 4, area.height() + 4), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setFont(font);
        p.setPen(Qt::black);
        draw(p);
        return image;
    };
    const QImage drawn = paint([&](QPainter &p) {
        VelaBoxText::draw(p, area, text);
    });
    const QImage expected = paint([&](QPainter &p) {
        for (int i = 0; i < shown.size(); ++i)
            p.drawText(QRect(area.left(), area.top() + i * metrics.lineSpacing(), width, metrics.height()),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                       shown.at(i));
    });
    QCOMPARE(drawn, expected);
    // Something shows exactly where a line was expected to.
    QCOMPARE(inkRows(drawn, 0) > 0, !shown.isEmpty());
}

// The tip carries the full title, which the small box cannot show. Times alone are enough when the
// entry starts and ends on one day; across midnight both dates are added. The second tip is taken
// from the box of the following day and still gives the true start, not midnight.
void TestVelaDayView::toolTipHasTitleAndTimes()
{
    VelaEntry *e = m_host->addEvent(dt(0, 9, 0), dt(0, 9, 30), QStringLiteral("A title far too long for a half-hour box"));
    VelaEntry *night = m_host->addEvent(dt(2, 23, 0), dt(3, 1, 0), QStringLiteral("Night"));
    m_host->doc.slotUpdateAllViews(nullptr);
    QCOMPARE(shownToolTip(boxOf(0, e)), QStringLiteral("A title far too long for a half-hour box\n09:00 – 09:30"));
    QCOMPARE(shownToolTip(boxOf(3, night)), QStringLiteral("Night\n13/03/2024 23:00 – 14/03/2024 01:00"));
}

// Entries marked as having no times stand in a band above the hours instead of in the grid. The
// band is hidden while there are none, and getEntries() has one list per shown day, so the trip of
// two days is in the lists of both.
void TestVelaDayView::eventsWithoutTimesInTheBand()
{
    VelaDayBand *band = m_view->getBand();
    QVERIFY(band);
    // Nothing without times: no band, the hours take the room.
    m_host->addEvent(dt(1, 9, 0), dt(1, 10, 0), QStringLiteral("Timed"));
    m_host->doc.slotUpdateAllViews(nullptr);
    QVERIFY(band->isHidden());

    VelaEntry *holiday = m_host->addEvent(dt(2, 0, 0), dt(2, 23, 59), QStringLiteral("Company holiday"));
    holiday->notime = true;
    VelaEntry *trip = m_host->addEvent(dt(3, 0, 0), dt(4, 23, 59), QStringLiteral("Trip"));
    trip->notime = true;
    m_host->doc.slotUpdateAllViews(nullptr);
    QTRY_VERIFY(band->isVisible());
    // Not in the hour grid, where it was an empty box at midnight.
    QVERIFY(!boxOf(2, holiday));
    QCOMPARE(band->getEntries().at(2), VelaEntryList{holiday});
    QCOMPARE(band->getEntries().at(3), VelaEntryList{trip});
    QCOMPARE(band->getEntries().at(4), VelaEntryList{trip});
    QVERIFY(band->getEntries().at(1).isEmpty());
    // One line, under its day column, above the hours.
    QCOMPARE(band->height(), band->lineHeight() + 2);
    QVERIFY(band->geometry().bottom() < m_view->getScroll()->geometry().top());
    const QRect line = band->lineRect(2, 0);
    // The band and the column have different parents, so both points are mapped to the view before
    // they are compared. The line is set in by one pixel on each side, hence + 1 here and - 2 for
    // the width.
    const QPoint columnLeft = column(2)->mapTo(m_view, QPoint(0, 0));
    QCOMPARE(band->mapTo(m_view, line.topLeft()).x(), columnLeft.x() + 1);
    QCOMPARE(line.width(), column(2)->width() - 2);
    QCOMPARE(band->entryAt(line.center()), holiday);
    // Its title can be read in the painted pixels.
    const QImage image = band->grab(line).toImage();
    QVERIFY2(inkRows(image, 2) >= QFontMetrics(m_host->settings.entryFont).capHeight(), "no title in the band");
}

// A line in the band must behave like a box in the grid: a click selects the entry and offers it
// for cut and copy, and a double-click edits it. The local point at hides the helper function of
// the same name inside this test.
void TestVelaDayView::bandSelectsAndEdits()
{
    VelaEntry *holiday = m_host->addEvent(dt(2, 0, 0), dt(2, 23, 59), QStringLiteral("Company holiday"));
    holiday->notime = true;
    m_host->doc.slotUpdateAllViews(nullptr);
    VelaDayBand *band = m_view->getBand();
    QTRY_VERIFY(band->isVisible());
    const QPoint at = band->lineRect(2, 0).center();
    QTest::mouseClick(band, Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(m_view->getSelectedEntry(), holiday);
    QCOMPARE(m_host->cutCopyEntry, holiday);
    QTest::mouseDClick(band, Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(m_host->editCalls, 1);
    // Beside the line nothing is hit.
    QVERIFY(!band->entryAt(band->lineRect(1, 0).center()));
}

// Six entries on one day are more than the band shows. The last of its four lines becomes the
// note, so three entries are visible and three are counted. A point on the note hits no entry.
void TestVelaDayView::bandTellsOfMore()
{
    for (int i = 0; i < 6; ++i) {
        VelaEntry *e = m_host->addEvent(dt(0, 0, 0), dt(0, 23, 59), QStringLiteral("Day %1").arg(i));
        e->notime = true;
    }
    m_host->doc.slotUpdateAllViews(nullptr);
    VelaDayBand *band = m_view->getBand();
    QTRY_VERIFY(band->isVisible());
    // Four lines at most: three events and the note of the other three.
    QCOMPARE(band->height(), VelaDayBand::MaxRows * band->lineHeight() + 2);
    QCOMPARE(band->moreCount(0), 3);
    QVERIFY(band->entryAt(band->lineRect(0, 2).center()));
    QVERIFY(!band->entryAt(band->lineRect(0, 3).center()));
}

// Column 2 is Wednesday, 13 March. The header picks the long or short weekday by measuring it in
// the calendar font against its width less 4 pixels, at the moment the text is asked for, so
// changing the setting is enough here.
void TestVelaDayView::narrowHeadersShortenWeekday()
{
    VelaDayHeader *header = m_view->getHeader(2);
    QTRY_VERIFY(header->width() > 60);
    const int room = header->width() - 4;
    QFont font = m_host->settings.calendarFont;
    font.setPixelSize(10);
    m_host->settings.calendarFont = font;
    QVERIFY(QFontMetrics(font).horizontalAdvance(QStringLiteral("Wednesday")) <= room);
    QCOMPARE(header->getText(), QStringLiteral("Wednesday\nMar 13"));
    // A font too large for the full name in this column.
    while (QFontMetrics(font).horizontalAdvance(QStringLiteral("Wednesday")) <= room)
        font.setPixelSize(font.pixelSize() + 1);
    QVERIFY(QFontMetrics(font).horizontalAdvance(QStringLiteral("Wed")) < room);
    m_host->settings.calendarFont = font;
    QCOMPARE(header->getText(), QStringLiteral("Wed\nMar 13"));
}

// The tentative colour has two sources. For an entry of the user, number 3, its display value of 3
// decides; for an entry of someone else, the status on the user's own account in the list of
// invited people does. Status 4 gives the normal fill again, with no update of the views in
// between, so the colour is read from the entry at each call.
void TestVelaDayView::tentativeInvitation()
{
    m_host->doc.setUserId(3);
    VelaEntry *own = m_host->addEvent(dt(0, 8, 0), dt(0, 9, 0));
    VelaEntry *ownTentative = m_host->addEvent(dt(0, 10, 0), dt(0, 11, 0));
    ownTentative->display = 3;
    VelaEntry *invited = m_host->addEvent(dt(0, 12, 0), dt(0, 13, 0));
    invited->user = 8;
    auto *me = new VelaAccount(QStringLiteral("me"), QString(), 3);
    me->status = 3;
    invited->accounts.append(me);
    m_host->doc.slotUpdateAllViews(nullptr);
    QCOMPARE(boxOf(0, own)->getFillColor(), m_host->settings.entryBackground);
    QCOMPARE(boxOf(0, ownTentative)->getFillColor(), m_host->settings.tentative);
    QCOMPARE(boxOf(0, invited)->getFillColor(), m_host->settings.tentative);
    me->status = 4;
    QCOMPARE(boxOf(0, invited)->getFillColor(), m_host->settings.entryBackground);
}

// If painting shares pictures between boxes, a key that leaves out the fill, the frame or the size
// would give one box the look of another. So the boxes are painted forwards, the pixmap cache is
// emptied, and they are painted again backwards, which changes who comes first. A box must look
// the same both times.
void TestVelaDayView::boxLooksAloneWhateverWasPaintedBefore()
{
    // Boxes of the same size and of other sizes, fills and frames: each shows its own look,
    // whichever of them was painted first.
    VelaEntry *hour = m_host->addEvent(dt(0, 8, 0), dt(0, 9, 0), QStringLiteral("a"));
    VelaEntry *tentative = m_host->addEvent(dt(1, 8, 0), dt(1, 9, 0), QStringLiteral("a"));
    tentative->display = 3;
    VelaEntry *selected = m_host->addEvent(dt(2, 8, 0), dt(2, 9, 0), QStringLiteral("a"));
    VelaEntry *low = m_host->addEvent(dt(3, 8, 0), dt(3, 8, 30), QStringLiteral("a"));
    VelaEntry *longer = m_host->addEvent(dt(4, 8, 0), dt(4, 11, 0), QStringLiteral("a"));
    m_host->doc.slotUpdateAllViews(nullptr);
    m_view->setSelectedEntry(selected, false);
    const QList<VelaDayEntry *> boxes{boxOf(0, hour), boxOf(1, tentative), boxOf(2, selected), boxOf(3, low), boxOf(4, longer)};
    for (VelaDayEntry *box : boxes)
        QVERIFY(box);
    // The hour, the tentative and the selected box have the same size and the same title, so
    // colour and frame are what tells them apart.
    QCOMPARE(boxes.at(0)->size(), boxes.at(1)->size());
    QCOMPARE(boxes.at(0)->size(), boxes.at(2)->size());
    QList<QImage> first;
    for (VelaDayEntry *box : boxes)
        first << box->grab().toImage();
    QPixmapCache::clear();
    for (int i = boxes.size() - 1; i >= 0; --i) {
        const QImage again = boxes.at(i)->grab().toImage();
        QVERIFY2(again == first.at(i), qPrintable(QStringLiteral("box %1").arg(i)));
    }
    // The fill inside the frame is the box's own.
    for (int i = 0; i < boxes.size(); ++i)
        QCOMPARE(first.at(i).pixelColor(first.at(i).width() - 7, first.at(i).height() / 2), boxes.at(i)->getFillColor());
    // Without these two checks the test would also pass if the boxes were painted alike both
    // times.
    QVERIFY(first.at(0) != first.at(1));
    QVERIFY(first.at(0) != first.at(2));
}

ORVIA_TEST_MAIN(TestVelaDayView)
#include "testveladayview.moc"

// SPDX-License-Identifier: GPL-2.0-or-later
#include <KConfig>
#include <KConfigGroup>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDomDocument>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

#include "model/veladrag.h"
#include "model/velawire.h"
#include "testsupport/modalanswerer.h"
#include "testsupport/showntooltip.h"
#include "testsupport/testcontroller.h"
#include "testsupport/testmain.h"
#include "testsupport/viewtesthost.h"
#include "views/veladaypicker.h"
#include "views/veladayview.h"
#include "views/velamainview.h"
#include "views/velamonthentry.h"
#include "views/velamonthview.h"
#include "widgets/uxpopupmenu.h"

namespace
{
// Exercises the month view from outside: grid arithmetic, boxes for entries, overflow notes,
// selection, drag and drop, and its place in the main view. A fresh host, controller and view are
// built for every test; entries go into the host's document, and setMonth or slotUpdateAllViews
// then makes the view rebuild its boxes. Tests read the result through findBox, getBoxes and the
// grid accessors, and send input as Qt events. Real drags are replaced by a function given to
// setDragRunner, which runs inside the mouse move that starts the drag. What the view asks of its
// surroundings is read back from the recording fields of host and controller.
const QDate Today(2024, 3, 13); // a Wednesday
// With weeks that begin on Monday, the grid of this month runs from 26 February to 31 March 2024
// in five rows. Many expected rows and columns below are counted from that 26 February.
const QDate March(2024, 3, 1);

// Sends a move with the left button held: no button causes the event, but the left one is in the
// set of pressed buttons, which is what drag detection looks at. sendEvent is synchronous, so a
// drag started by the move has already run to its end when this returns.
void moveHeld(QWidget *widget, const QPoint &pos)
{
    QMouseEvent event(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

QDateTime dt(const QDate &date, int h, int m = 0)
{
    return QDateTime(date, QTime(h, m));
}

/// Counts the rebuilds the document asks of it.
class CountingView : public VelaDocView
{
public:
    void updateView() override
    {
        ++updates;
    }
    // Compared with exact numbers: one update after a move inside the calendar, none when another
    // window merely takes a copy. Extra notifications therefore fail a test just as missing ones
    // do.
    int updates = 0;
};
}

// Qt Test runs init() and cleanup() around every test function, and for data-driven ones around
// every row, so rows do not see each other's entries or selection. A slot whose name ends in _data
// fills the table for the slot of the same name without that ending.
class TestVelaMonthView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void gridStart_data();
    void gridStart();
    void geometry();
    void buttons();
    void neighbourMonths();
    void overflowHidesLaterEvents();
    void moreShowsTheDay_data();
    void moreShowsTheDay();
    void multiDayEvent();
    void monthChangeReusesBoxes();
    void rebuildWhileHeld();
    void rebuildDuringDrag();
    void yearBoundary_data();
    void yearBoundary();
    void rebuildsFromDocument();
    void daySelection();
    void boxSelection();
    void emptyPlaceMenu();
    void doubleClickEdits();
    void dragToAnotherDay();
    void dragElsewhereLeavesCalendar();
    void notDraggable_data();
    void notDraggable();
    void dropNewEntry_data();
    void dropNewEntry();
    void dropOfTaskRefused();
    void readOnlyCalendarRefusesDrops();

    void mainViewMonth();
    void mainViewConfig();

private:
    // Turns a date into row and column by its distance from the first day of the grid. In March
    // 2024, the 19th is 22 days after 26 February, so 22 / 7 gives row 3 and 22 % 7 column 1. The
    // date must lie in the grid now shown, so call this after setMonth.
    QPoint cellCenter(const QDate &date) const
    {
        const qint64 offset = m_view->startDate().daysTo(date);
        return m_view->getRect(int(offset / 7), int(offset % 7)).center();
    }
    // Gives the boxes of one day from top to bottom. Boxes without an entry and boxes explicitly
    // hidden are left out, so the size of the list is the number of entries the user can see in
    // that cell.
    QList<VelaMonthEntry *> shownBoxes(const QDate &date) const
    {
        QList<VelaMonthEntry *> result;
        for (VelaMonthEntry *box : m_view->getBoxes()) {
            if (box->getDate() == date && box->getEntry() && !box->isHidden())
                result.append(box);
        }
        // Sorting by y makes the index the line in the cell, so tests need not rely on the order
        // in which the view keeps its boxes.
        std::sort(result.begin(), result.end(), [](const VelaMonthEntry *a, const VelaMonthEntry *b) {
            return a->y() < b->y();
        });
        return result;
    }

    // Owns the document in which the view is registered, so it is created before the view and
    // deleted after it.
    ViewTestHost *m_host = nullptr;
    TestController *m_controller = nullptr;
    VelaMonthView *m_view = nullptr;
};

void TestVelaMonthView::initTestCase()
{
    initViewTestEnvironment(Today);
}

void TestVelaMonthView::init()
{
    // The default locale belongs to the whole process, and gridStart changes it for its Sunday
    // rows. Setting it again here gives every test Monday weeks and the day/month/year dates that
    // the tool tips are compared with.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    m_host = new ViewTestHost;
    // daySelection relies on this value: a selected day proposes a start at 08:00.
    m_host->settings.workdayBegin = QTime(8, 0);
    m_controller = new TestController;
    m_view = new VelaMonthView(nullptr, m_controller);
    // Chosen to divide evenly: 707 / 7 gives columns of 101 pixels, and 640 less the 40 of the
    // title band gives five rows of 120.
    m_view->resize(707, 640);
    // Registration is what lets slotUpdateAllViews reach the view; without it the rebuild tests
    // would see stale boxes.
    m_host->doc.addView(m_view);
    m_view->setMonth(Today);
    m_view->show();
    // Tests click on boxes and ask whether they are visible, which needs a window that is really
    // on screen. A failure here keeps the test function from running at all.
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
}

void TestVelaMonthView::cleanup()
{
    // The runner is static and outlives the test, while several tests install lambdas that capture
    // their own local variables by reference. It has to be replaced before another test can start
    // a drag.
    VelaMonthEntry::setDragRunner(VelaMonthEntry::DragRunner());
    // The view is taken out of the document before it is deleted, so the document is not left with
    // a pointer to a dead view. After mainViewMonth the view has been removed already, so this
    // call must also cope with one that is not registered.
    m_host->doc.removeView(m_view);
    delete m_view;
    delete m_controller;
    delete m_host;
    QApplication::clipboard()->clear();
}

// The row count follows from the days before the 1st plus the days of the month. September 2024
// begins on a Sunday: with Monday weeks, 6 leading days and 30 of its own make 36, which needs six
// rows, while with Sunday weeks there is no leading day and five are enough. February 2021 begins
// on a Monday and has 28 days, the one case here that fills just four.
void TestVelaMonthView::gridStart_data()
{
    QTest::addColumn<bool>("sundayFirst");
    QTest::addColumn<QDate>("month");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<int>("weeks");
    QTest::newRow("April 2024 opens on its Monday") << false << QDate(2024, 4, 17) << QDate(2024, 4, 1) << 5;
    QTest::newRow("April 2024, Sunday weeks") << true << QDate(2024, 4, 17) << QDate(2024, 3, 31) << 5;
    QTest::newRow("February 2021 fills four weeks") << false << QDate(2021, 2, 1) << QDate(2021, 2, 1) << 4;
    QTest::newRow("February 2021, Sunday weeks") << true << QDate(2021, 2, 1) << QDate(2021, 1, 31) << 5;
    QTest::newRow("September 2024 needs six") << false << QDate(2024, 9, 30) << QDate(2024, 8, 26) << 6;
    QTest::newRow("September 2024 Sunday first stays") << true << QDate(2024, 9, 30) << QDate(2024, 9, 1) << 5;
    QTest::newRow("March 2024") << false << QDate(2024, 3, 1) << QDate(2024, 2, 26) << 5;
}

// The month is given by some day in it, such as 17 April or 30 September, and the grid must come
// out the same as for the 1st.
void TestVelaMonthView::gridStart()
{
    QFETCH(bool, sundayFirst);
    QFETCH(QDate, month);
    QFETCH(QDate, start);
    QFETCH(int, weeks);
    if (sundayFirst)
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Follows the locale change on purpose: the view already exists by then, so the first weekday
    // has to be looked up when the month is set and not once at construction.
    m_view->setMonth(month);
    QCOMPARE(m_view->startDate(), start);
    QCOMPARE(m_view->getWeeks(), weeks);
    QCOMPARE(m_view->getDate(m_view->getRect(0, 0).center()), start);
    // The last cell is the end of the week that holds the month's last day.
    const QDate last(month.year(), month.month(), month.daysInMonth());
    const QDate end = m_view->getDate(m_view->getRect(weeks - 1, 6).center());
    QVERIFY(end >= last);
    // Guards against a superfluous last row. April 2024 with Monday weeks ends on 5 May; a week
    // earlier is 28 April, still before the 30th, so the last row is needed.
    QVERIFY(end.addDays(-7) < last);
}

// Checks that getRect and getDate are inverse to each other. With c = 101 and r = 120, the cell in
// row 2 and column 3 is at x 303 and y 280, the latter being two rows plus the title band of 40.
void TestVelaMonthView::geometry()
{
    m_view->setMonth(March);
    const int c = 707 / 7;
    const int r = (640 - 40) / 5;
    QCOMPARE(m_view->getRect(2, 3), QRect(3 * c, 2 * r + 40, c, r));
    for (int w = 0; w < 5; ++w) {
        for (int d = 0; d < 7; ++d) {
            const QRect cell = m_view->getRect(w, d);
            QCOMPARE(m_view->getDate(cell.topLeft()), QDate(2024, 2, 26).addDays(w * 7 + d));
            // QRect's bottomRight is the last pixel inside the rectangle. Testing both corners of
            // each cell shows that neighbours neither overlap nor leave a gap where a click would
            // belong to no day.
            QCOMPARE(m_view->getDate(cell.bottomRight()), QDate(2024, 2, 26).addDays(w * 7 + d));
        }
    }
    // The title band and the strip right of the grid are no day.
    QVERIFY(m_view->getDate(QPoint(50, 30)).isNull());
    // Here x is 707, the first pixel after the seventh column; the next check uses y 640, the
    // first pixel below the fifth row. An invalid date is the answer for points outside the grid,
    // and callers have to expect it.
    QVERIFY(m_view->getDate(QPoint(7 * c, 100)).isNull());
    QVERIFY(m_view->getDate(QPoint(10, 40 + 5 * r)).isNull());
}

void TestVelaMonthView::buttons()
{
    QCOMPARE(m_view->getNextButton()->size(), QSize(20, 20));
    QCOMPARE(m_view->getNextButton()->pos(), QPoint(707 - 20, 0));
    QCOMPARE(m_view->getPrevButton()->pos(), QPoint(0, 0));
    QCOMPARE(m_view->getNextButton()->toolTip(), QStringLiteral("Next month"));
    QCOMPARE(m_view->getPrevButton()->toolTip(), QStringLiteral("Previous month"));
    m_view->resize(800, 640);
    // Waits because the button is moved in answer to the resize, which need not have been handled
    // when resize() returns.
    QTRY_COMPARE(m_view->getNextButton()->pos(), QPoint(800 - 20, 0));
    QTest::mouseClick(m_view->getNextButton(), Qt::LeftButton);
    QTest::mouseClick(m_view->getPrevButton(), Qt::LeftButton);
    QTest::mouseClick(m_view->getPrevButton(), Qt::LeftButton);
    // A click on a button goes to the controller, which just counts here. One click forward and
    // two back tell the buttons apart, so swapped connections would fail.
    QCOMPARE(m_controller->nextCalls, 1);
    QCOMPARE(m_controller->prevCalls, 2);
}

// Covers both edges of the grid: a February day in the first row, the last day of March in the
// last cell, and the day right after it, which must get no box.
void TestVelaMonthView::neighbourMonths()
{
    VelaEntry *before = m_host->addEvent(dt(QDate(2024, 2, 28), 9), dt(QDate(2024, 2, 28), 10), QStringLiteral("February"));
    VelaEntry *inside = m_host->addEvent(dt(QDate(2024, 3, 5), 9), dt(QDate(2024, 3, 5), 10), QStringLiteral("March"));
    VelaEntry *after = m_host->addEvent(dt(QDate(2024, 3, 31), 9), dt(QDate(2024, 3, 31), 10), QStringLiteral("Last"));
    VelaEntry *outside = m_host->addEvent(dt(QDate(2024, 4, 1), 9), dt(QDate(2024, 4, 1), 10), QStringLiteral("April"));
    m_view->setMonth(March);
    QCOMPARE(m_view->entryBackground(QDate(2024, 2, 28)), QColor(Qt::lightGray));
    QCOMPARE(m_view->entryBackground(QDate(2024, 3, 1)), QColor(Qt::white));
    // The colour depends on the month alone and not on whether the day is in the grid: 1 April is
    // gray although no cell shows it.
    QCOMPARE(m_view->entryBackground(QDate(2024, 4, 1)), QColor(Qt::lightGray));
    VelaMonthEntry *grayBox = m_view->findBox(before, QDate(2024, 2, 28));
    QVERIFY(grayBox);
    QTRY_VERIFY(grayBox->isVisible());
    QCOMPARE(grayBox->getColor(), QColor(Qt::lightGray));
    QCOMPARE(m_view->findBox(inside, QDate(2024, 3, 5))->getColor(), QColor(Qt::white));
    QVERIFY(m_view->findBox(after, QDate(2024, 3, 31)));
    // 1 April lies after the grid of March 2024, which ends on Sunday 31 March.
    QVERIFY(!m_view->findBox(outside, QDate(2024, 4, 1)));
    // The box stands in its cell, below the line of the day number.
    const QRect cell = m_view->getRect(0, 2);
    // 28 February is two days after the start of the grid, hence row 0 and column 2. With a cell
    // 101 pixels wide the box is 98, which leaves one pixel free on its left and two on its right.
    QCOMPARE(grayBox->geometry(), QRect(cell.x() + 1, cell.y() + m_view->lineHeight(), cell.width() - 3, m_view->lineHeight()));
}

// Checks which entries stay when a cell is too small: the earliest by start time, whatever the
// order in which they were stored. It then resizes the view both ways to see that boxes are made
// and removed to match.
void TestVelaMonthView::overflowHidesLaterEvents()
{
    const QDate day(2024, 3, 14);
    QList<VelaEntry *> events;
    // Stored in an order that differs from their times.
    for (int h : {15, 9, 20, 7, 11, 13, 8, 18, 10, 12, 16, 14}) {
        events.append(m_host->addEvent(dt(day, h), dt(day, h, 30), QStringLiteral("At %1").arg(h)));
    }
    // Rows of exactly four lines: the day number and three boxes.
    const int line = m_view->lineHeight();
    // Adding the title band of 40 to five rows of four lines makes the row height come out as
    // exactly 4 * line, whatever font the platform uses.
    m_view->resize(707, 40 + 5 * 4 * line);
    m_view->setMonth(March);
    QCOMPARE(m_view->getRect(0, 0).height(), 4 * line);
    // Two boxes, and the third line tells of the ten others.
    const int fit = 2;
    QTRY_COMPARE(shownBoxes(day).size(), fit);
    const QList<VelaMonthEntry *> shown = shownBoxes(day);
    const QList<int> hours = {7, 8, 9, 10, 11, 12, 13, 14};
    // The list of hours is longer than needed; just its first two, 7 and 8, are compared.
    for (int k = 0; k < fit; ++k)
        QCOMPARE(shown.at(k)->getEntry()->start.time().hour(), hours.at(k));
    QCOMPARE(m_view->getMoreCount(day), 10);
    QCOMPARE(m_view->getMoreText(day), QStringLiteral("+10 more"));
    QCOMPARE(m_view->getMoreCount(day.addDays(1)), 0);
    // Left out, not shrunk: each shown box takes a whole line, and the others have no box.
    for (const VelaMonthEntry *box : shown)
        QCOMPARE(box->height(), line);
    // Counts the boxes in the view and not just the visible ones, so a box that was made and then
    // hidden for lack of room would be noticed.
    QCOMPARE(m_view->getBoxes().size(), fit);
    // A larger view has room for more, and a smaller one again for fewer.
    m_view->resize(707, 840);
    // At a height of 840 the rows are (840 - 40) / 5 = 160 pixels high. The number of boxes that
    // fit depends on the font, so the checks hold to a rule: shown boxes and the hidden count add
    // up to 12.
    QTRY_VERIFY(shownBoxes(day).size() > fit);
    QCOMPARE(m_view->getBoxes().size(), shownBoxes(day).size());
    QCOMPARE(m_view->getMoreCount(day), 12 - shownBoxes(day).size());
    m_view->resize(707, 40 + 5 * 4 * line);
    QTRY_COMPARE(shownBoxes(day).size(), fit);
    QCOMPARE(m_view->getBoxes().size(), fit);
    QCOMPARE(m_view->getMoreCount(day), 10);
}

// The note itself takes a line. Three events fill the three lines under the day number; with four,
// one line goes to the note, so two are shown and two hidden. An overflow by one event thus reads
// "+2 more". Thirty events leave 28 hidden in the same way.
void TestVelaMonthView::moreShowsTheDay_data()
{
    QTest::addColumn<int>("events");
    QTest::addColumn<int>("hidden");
    QTest::addColumn<QString>("text");
    // Rows of four lines: three for boxes.
    QTest::newRow("all fit") << 3 << 0 << QString();
    QTest::newRow("one too many") << 4 << 2 << QStringLiteral("+2 more");
    QTest::newRow("many") << 30 << 28 << QStringLiteral("+28 more");
}

void TestVelaMonthView::moreShowsTheDay()
{
    QFETCH(int, events);
    QFETCH(int, hidden);
    QFETCH(QString, text);
    const QDate day(2024, 3, 14);
    // The remainder by 12 keeps starts between 8 and 19 o'clock and ends by 20, so even thirty
    // events stay within the one day. Some then share a start time, which must not lose any of
    // them from the count.
    for (int i = 0; i < events; ++i)
        m_host->addEvent(dt(day, 8 + i % 12), dt(day, 9 + i % 12), QStringLiteral("Meeting %1").arg(i));
    const int line = m_view->lineHeight();
    m_view->resize(707, 40 + 5 * 4 * line);
    m_view->setMonth(March);
    QTRY_COMPARE(shownBoxes(day).size(), events - hidden);
    QCOMPARE(m_view->getMoreCount(day), hidden);
    QCOMPARE(m_view->getMoreText(day), text);
    // Without hidden events the text is empty and the rectangle null, so there is nothing to look
    // for in the image or to click on.
    if (hidden == 0) {
        QVERIFY(m_view->getMoreRect(day).isNull());
        return;
    }
    // On the cell's last line, painted where the user sees it.
    const QRect cell = m_view->getRect(2, 3);
    const QRect more = m_view->getMoreRect(day);
    QVERIFY(cell.contains(more));
    // The cell is exactly four lines high and QRect's bottom is the last row inside, so the note
    // ends on the cell's last row of pixels.
    QCOMPARE(more.bottom(), cell.y() + 4 * line - 1);
    const QImage image = m_view->grab().toImage();
    const QColor link = m_view->palette().color(QPalette::Link);
    int ink = 0;
    for (int y = more.top(); y <= more.bottom(); ++y) {
        // Counts pixels that have exactly the link colour. Smoothed edges of the letters have
        // blended colours and do not count, which is why the test asks for just more than ten.
        for (int x = more.left(); x <= more.right(); ++x)
            ink += image.pixelColor(x, y) == link ? 1 : 0;
    }
    QVERIFY2(ink > 10, qPrintable(QStringLiteral("%1 pixels of the note").arg(ink)));
    // A click on it shows that day.
    QTest::mouseClick(m_view, Qt::LeftButton, Qt::NoModifier, more.center());
    QCOMPARE(m_controller->shownDays, QList<QDate>{day});
    // Elsewhere in the cell a click selects the day, as before.
    QTest::mouseClick(m_view, Qt::LeftButton, Qt::NoModifier, QPoint(cell.center().x(), cell.y() + line / 2));
    QCOMPARE(m_view->getSelectedDate(), day);
    QCOMPARE(m_controller->shownDays.size(), 1);
}

// An entry over several days gets a box on each day it touches, here 4, 5 and 6 March, and they
// all refer to the same entry. findBox therefore needs the date as well as the entry.
void TestVelaMonthView::multiDayEvent()
{
    VelaEntry *trip = m_host->addEvent(dt(QDate(2024, 3, 4), 10), dt(QDate(2024, 3, 6), 16), QStringLiteral("Trip"));
    VelaEntry *allDay = m_host->addEvent(dt(QDate(2024, 3, 8), 0), dt(QDate(2024, 3, 8), 0), QStringLiteral("Holiday"));
    // Set on the entry after it was added but before setMonth, which builds the boxes. The tool
    // tip then says "All day" in place of the times.
    allDay->notime = true;
    m_view->setMonth(March);
    for (int d = 4; d <= 6; ++d)
        QVERIFY(m_view->findBox(trip, QDate(2024, 3, d)));
    QVERIFY(!m_view->findBox(trip, QDate(2024, 3, 7)));
    VelaMonthEntry *first = m_view->findBox(trip, QDate(2024, 3, 4));
    QCOMPARE(first->text(), QStringLiteral("10:00 Trip"));
    // Every day's box tells the whole title and both ends.
    const QString tripTip = QStringLiteral("Trip\n04/03/2024 10:00 – 06/03/2024 16:00");
    QCOMPARE(shownToolTip(first), tripTip);
    QCOMPARE(shownToolTip(m_view->findBox(trip, QDate(2024, 3, 5))), tripTip);
    QCOMPARE(shownToolTip(m_view->findBox(allDay, QDate(2024, 3, 8))), QStringLiteral("Holiday\nAll day"));

    // It cannot be dragged: a press only selects it.
    QTRY_VERIFY(first->isVisible());
    QTest::mousePress(first, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(first->getDragMode(), int(VelaMonthEntry::NoDrag));
    QCOMPARE(m_view->getSelectedEntry(), trip);
    QTest::mouseRelease(first, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
}

// Boxes are kept and given new entries when the month changes, and those left over are deleted. A
// reused box must take on date, colour, text, tool tip and position of its new entry, since
// anything not set again would still show March.
void TestVelaMonthView::monthChangeReusesBoxes()
{
    VelaEntry *early = m_host->addEvent(dt(QDate(2024, 3, 5), 9), dt(QDate(2024, 3, 5), 10), QStringLiteral("Early"));
    VelaEntry *second = m_host->addEvent(dt(QDate(2024, 3, 6), 9), dt(QDate(2024, 3, 6), 10), QStringLiteral("Second"));
    // April's grid ends on Sunday 5 May.
    VelaEntry *may = m_host->addEvent(dt(QDate(2024, 5, 2), 14, 30), dt(QDate(2024, 5, 2), 15), QStringLiteral("Next month"));
    m_view->setMonth(March);
    // QPointer turns null when its widget is deleted, so these two tell later which box survived
    // the change of month.
    const QPointer<VelaMonthEntry> first = m_view->findBox(early, QDate(2024, 3, 5));
    const QPointer<VelaMonthEntry> next = m_view->findBox(second, QDate(2024, 3, 6));
    QVERIFY(first && next);
    QTRY_VERIFY(first->isVisible() && next->isVisible());
    m_view->setMonth(QDate(2024, 4, 1));
    // One of March's boxes shows the event of April's grid; the other is gone.
    VelaMonthEntry *box = m_view->findBox(may, QDate(2024, 5, 2));
    QVERIFY(box);
    QCOMPARE(m_view->getBoxes(), QList<VelaMonthEntry *>{box});
    // Looks at the child widgets as well as at the view's own list: a box dropped from the list
    // but still a child would remain on screen.
    QCOMPARE(m_view->findChildren<VelaMonthEntry *>(), QList<VelaMonthEntry *>{box});
    // Adds two truth values: exactly one of the boxes is deleted. Which one is left open, so the
    // view may choose either for reuse.
    QCOMPARE(first.isNull() + next.isNull(), 1);
    QCOMPARE(box, first ? first.data() : next.data());
    // Nothing of its March line is left.
    QVERIFY(box->isVisible());
    QCOMPARE(box->getDate(), QDate(2024, 5, 2));
    QCOMPARE(box->getColor(), QColor(Qt::lightGray));
    QCOMPARE(box->text(), QStringLiteral("14:30 Next month"));
    QCOMPARE(shownToolTip(box), QStringLiteral("Next month\n14:30 – 15:00"));
    // 2 May is 31 days after 1 April, where April's grid begins, and 31 = 4 * 7 + 3 gives row 4
    // and column 3.
    QVERIFY(m_view->getRect(4, 3).contains(box->geometry()));
    // Back in March, both events have boxes again.
    m_view->setMonth(March);
    QVERIFY(m_view->findBox(early, QDate(2024, 3, 5)));
    QVERIFY(m_view->findBox(second, QDate(2024, 3, 6)));
    QCOMPARE(m_view->findChildren<VelaMonthEntry *>().size(), 2);
}

// A rebuild between press and move can give the pressed box another entry. The press must not
// carry over to it, or the next move would drag an event the user never touched.
void TestVelaMonthView::rebuildWhileHeld()
{
    VelaEntry *held = m_host->addEvent(dt(QDate(2024, 3, 5), 14), dt(QDate(2024, 3, 5), 15), QStringLiteral("Held"));
    m_view->setMonth(March);
    bool ranDrag = false;
    // The runner notes that it was called and cancels, so a drag started by mistake shows up in
    // the flag without moving anything.
    VelaMonthEntry::setDragRunner([&ranDrag](QDrag *) {
        ranDrag = true;
        return Qt::IgnoreAction;
    });
    const QPointer<VelaMonthEntry> box = m_view->findBox(held, QDate(2024, 3, 5));
    QVERIFY(box);
    QTRY_VERIFY(box->isVisible());
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(box->getDragMode(), int(VelaMonthEntry::MayMove));
    // The calendar changes under the held button: the event goes, another comes and takes the box.
    m_host->doc.removeEntry(held->localid);
    VelaEntry *other = m_host->addEvent(dt(QDate(2024, 3, 20), 9), dt(QDate(2024, 3, 20), 10), QStringLiteral("Other"));
    m_host->doc.slotUpdateAllViews(nullptr);
    // The pointer is still set, so the box was reused and not deleted. That is the case this test
    // is about; with a new box the checks below would prove nothing.
    QVERIFY(box);
    QCOMPARE(box->getEntry(), other);
    // Moving on drags nothing: the press was on another event.
    QCOMPARE(box->getDragMode(), int(VelaMonthEntry::NoDrag));
    // One pixel more than the drag distance, enough to start a drag if the box still had its
    // earlier mode.
    moveHeld(box, QPoint(5 + QApplication::startDragDistance() + 1, 5));
    QVERIFY(!ranDrag);
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(m_host->doc.getEntry(other->localid)->start, dt(QDate(2024, 3, 20), 9));
}

// The rebuild happens in the runner, while the dragged box is still on the call stack in its mouse
// handler. That box can neither be deleted at once nor be reused, and its entry must get another
// box.
void TestVelaMonthView::rebuildDuringDrag()
{
    VelaEntry *dragged = m_host->addEvent(dt(QDate(2024, 3, 5), 14), dt(QDate(2024, 3, 5), 15), QStringLiteral("Dragged"));
    VelaEntry *stays = m_host->addEvent(dt(QDate(2024, 3, 6), 9), dt(QDate(2024, 3, 6), 10), QStringLiteral("Stays"));
    m_view->setMonth(March);
    // The view is rebuilt while the drag runs, then the drag is cancelled.
    VelaMonthEntry::setDragRunner([this](QDrag *) {
        m_host->doc.slotUpdateAllViews(nullptr);
        return Qt::IgnoreAction;
    });
    VelaMonthEntry *box = m_view->findBox(dragged, QDate(2024, 3, 5));
    QVERIFY(box);
    QTRY_VERIFY(box->isVisible());
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    moveHeld(box, QPoint(5 + QApplication::startDragDistance() + 1, 5));
    // The dragged box was retired, not given a line of the rebuilt view: each event shows once, on its day.
    QTRY_COMPARE(m_view->findChildren<VelaMonthEntry *>().size(), 2);
    QCOMPARE(shownBoxes(QDate(2024, 3, 5)).size(), 1);
    QCOMPARE(shownBoxes(QDate(2024, 3, 5)).first()->getEntry(), dragged);
    QCOMPARE(shownBoxes(QDate(2024, 3, 6)).size(), 1);
    QCOMPARE(shownBoxes(QDate(2024, 3, 6)).first()->getEntry(), stays);
}

// Rows have to be counted in days from the start of the grid, as day and week numbers start again
// in January. 1 January 2025 is 37 days after 25 November, and 37 = 5 * 7 + 2 gives row 5 and
// column 2.
void TestVelaMonthView::yearBoundary_data()
{
    QTest::addColumn<QDate>("month");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<int>("week");
    QTest::addColumn<int>("column");
    // December 2024 begins on Monday 25 November and ends on Sunday 5 January.
    QTest::newRow("new year in December's grid") << QDate(2024, 12, 1) << dt(QDate(2024, 12, 31), 22) << dt(QDate(2025, 1, 1), 2) << QDate(2025, 1, 1) << 5
                                                 << 2;
    QTest::newRow("last day of December's grid") << QDate(2024, 12, 1) << dt(QDate(2025, 1, 5), 9) << dt(QDate(2025, 1, 5), 10) << QDate(2025, 1, 5) << 5 << 6;
    // January 2025 begins on Monday 30 December 2024.
    QTest::newRow("December in January's grid") << QDate(2025, 1, 15) << dt(QDate(2024, 12, 30), 9) << dt(QDate(2024, 12, 30), 10) << QDate(2024, 12, 30) << 0
                                                << 0;
    QTest::newRow("1 January in its own grid") << QDate(2025, 1, 15) << dt(QDate(2025, 1, 1), 9) << dt(QDate(2025, 1, 1), 10) << QDate(2025, 1, 1) << 0 << 2;
}

void TestVelaMonthView::yearBoundary()
{
    QFETCH(QDate, month);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(QDate, day);
    QFETCH(int, week);
    QFETCH(int, column);
    VelaEntry *e = m_host->addEvent(start, end, QStringLiteral("Party"));
    // December 2024 needs six rows, and at this height each is (700 - 40) / 6 = 110 pixels high.
    m_view->resize(707, 700);
    m_view->setMonth(month);
    // The party that runs past midnight also has a box on 31 December, so the date is needed to
    // get the one in the new year.
    VelaMonthEntry *box = m_view->findBox(e, day);
    QVERIFY(box);
    QTRY_VERIFY(box->isVisible());
    QVERIFY(m_view->getRect(week, column).contains(box->geometry()));
    QCOMPARE(m_view->getDate(m_view->getRect(week, column).center()), day);
}

// The month is set while the document is empty, so the boxes that appear later come from the
// document's notification and not from setMonth.
void TestVelaMonthView::rebuildsFromDocument()
{
    m_view->setMonth(March);
    QVERIFY(m_view->getBoxes().isEmpty());
    VelaEntry *e = m_host->addEvent(dt(QDate(2024, 3, 20), 9), dt(QDate(2024, 3, 20), 10), QStringLiteral("New"));
    // A task on the same day as the event must not get a box, which the count of one below checks.
    VelaEntry *task = m_host->doc.newEntry(VelaWire::Todo, dt(QDate(2024, 3, 20), 0), dt(QDate(2024, 3, 20), 0));
    m_host->doc.addEntry(task);
    m_host->doc.slotUpdateAllViews(nullptr);
    QCOMPARE(m_view->getBoxes().size(), 1);
    QVERIFY(m_view->findBox(e, QDate(2024, 3, 20)));
    // Recurrence instances have boxes of their own: weekly, four times from 4 March.
    VelaEntry *weekly = m_host->addEvent(dt(QDate(2024, 3, 4), 8), dt(QDate(2024, 3, 4), 9), QStringLiteral("Weekly"));
    weekly->recurringtype = 1;
    weekly->occurevery = 7;
    weekly->occurendcount = 4;
    // The entry is handed to the document again after its recurrence fields were changed. With a
    // step of 7 days and 4 occurrences the boxes fall on 4, 11, 18 and 25 March, all within the
    // grid.
    m_host->doc.addEntry(weekly);
    m_host->doc.slotUpdateAllViews(nullptr);
    int weeklyBoxes = 0;
    for (VelaMonthEntry *box : m_view->getBoxes()) {
        // Counts by title, which the instances share, and so does not depend on which entry object
        // each box holds.
        if (box->getEntry()->title == QLatin1String("Weekly"))
            ++weeklyBoxes;
    }
    QCOMPARE(weeklyBoxes, 4);
}

// Follows the day selection through its life: set by a click, cleared by a second click on the
// same day, untouched by the title band and dropped with a change of month.
void TestVelaMonthView::daySelection()
{
    m_view->setMonth(March);
    const QDate day(2024, 3, 19);
    QTest::mouseClick(m_view, Qt::LeftButton, Qt::NoModifier, cellCenter(day));
    QCOMPARE(m_view->getSelectedDate(), day);
    QVERIFY(m_view->hasSelection());
    // New Event on the day proposes the working day's begin to two hours later.
    QCOMPARE(m_view->getSelectionStart(), dt(day, 8));
    QCOMPARE(m_view->getSelectionEnd(), dt(day, 10));
    // Clicking the selected day again clears the selection.
    QTest::mouseClick(m_view, Qt::LeftButton, Qt::NoModifier, cellCenter(day));
    QVERIFY(!m_view->hasSelection());
    QVERIFY(m_view->getSelectionStart().isNull());
    // A click in the title band selects nothing.
    QTest::mouseClick(m_view, Qt::LeftButton, Qt::NoModifier, QPoint(300, 30));
    QVERIFY(!m_view->hasSelection());
    // A new month drops the selection.
    QTest::mouseClick(m_view, Qt::LeftButton, Qt::NoModifier, cellCenter(day));
    QVERIFY(m_view->hasSelection());
    m_view->setMonth(QDate(2024, 4, 1));
    QVERIFY(!m_view->hasSelection());
    // A double click shows the day alone.
    QTest::mouseDClick(m_view, Qt::LeftButton, Qt::NoModifier, cellCenter(QDate(2024, 4, 10)));
    // One entry in the list means that the clicks belonging to the double click did not ask for
    // the day a second time.
    QCOMPARE(m_controller->shownDays, QList<QDate>{QDate(2024, 4, 10)});
}

// A selected day and a selected entry exclude each other. A day is selected first, so that picking
// the box has something to clear.
void TestVelaMonthView::boxSelection()
{
    VelaEntry *e = m_host->addEvent(dt(QDate(2024, 3, 20), 9), dt(QDate(2024, 3, 20), 10), QStringLiteral("Pick me"));
    m_view->setMonth(March);
    QTest::mouseClick(m_view, Qt::LeftButton, Qt::NoModifier, cellCenter(QDate(2024, 3, 21)));
    QVERIFY(m_view->hasSelection());
    VelaMonthEntry *box = m_view->findBox(e, QDate(2024, 3, 20));
    QTRY_VERIFY(box->isVisible());
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // Picking an entry drops the day selection and tells the window.
    QCOMPARE(m_view->getSelectedEntry(), e);
    QVERIFY(!m_view->hasSelection());
    // The host records what the view reports for cut and copy. The report has to come on
    // deselecting too, with a null entry, or those actions would keep pointing at the old one.
    QCOMPARE(m_host->cutCopyEntry, e);
    QVERIFY(m_host->cutCopySelected);
    // A click on an empty day drops the selected entry.
    QTest::mouseClick(m_view, Qt::LeftButton, Qt::NoModifier, cellCenter(QDate(2024, 3, 22)));
    QVERIFY(!m_view->hasSelectedEntry());
    QCOMPARE(m_host->cutCopyEntry, nullptr);
    QVERIFY(!m_host->cutCopySelected);
}

void TestVelaMonthView::emptyPlaceMenu()
{
    m_view->setMonth(March);
    const QDate day(2024, 3, 19);
    // Not on an unselected day.
    QTest::mousePress(m_view, Qt::RightButton, Qt::NoModifier, cellCenter(day));
    QTest::mouseRelease(m_view, Qt::RightButton, Qt::NoModifier, cellCenter(day));
    UxPopupMenu *menu = m_view->getPopup();
    QVERIFY(!menu->isVisible());
    // This click also shows that the right press before it did not select the day: clicking a
    // selected day clears it, and the menu would then stay away.
    QTest::mouseClick(m_view, Qt::LeftButton, Qt::NoModifier, cellCenter(day));
    QTest::mousePress(m_view, Qt::RightButton, Qt::NoModifier, cellCenter(day));
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(menu->itemOf(m_host->getAction(QStringLiteral("new_entry"))));
    // A popup left open would take the mouse input meant for other widgets.
    menu->hide();
}

void TestVelaMonthView::doubleClickEdits()
{
    VelaEntry *e = m_host->addEvent(dt(QDate(2024, 3, 20), 9), dt(QDate(2024, 3, 20), 10), QStringLiteral("Edit me"));
    m_view->setMonth(March);
    VelaMonthEntry *box = m_view->findBox(e, QDate(2024, 3, 20));
    QTRY_VERIFY(box->isVisible());
    // The editor must open once for the whole double click, while the press that is part of it
    // selects the entry.
    QTest::mouseDClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(m_host->editCalls, 1);
    QCOMPARE(m_view->getSelectedEntry(), e);
    // The right button opens the entry menu instead.
    QTest::mousePress(box, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    QTRY_VERIFY(m_view->getEntryPopup()->isVisible());
    m_view->getEntryPopup()->hide();
    QCOMPARE(m_host->editCalls, 1);
}

// Plays a whole move inside the calendar: press, move past the drag distance, enter, move and drop
// on another day. The date changes from 5 to 21 March, while the time 14:15 and the length of 90
// minutes stay.
void TestVelaMonthView::dragToAnotherDay()
{
    VelaEntry *e = m_host->addEvent(dt(QDate(2024, 3, 5), 14, 15), dt(QDate(2024, 3, 5), 15, 45), QStringLiteral("Move me"));
    const quint32 id = e->localid;
    m_view->setMonth(March);
    // The other views of the calendar follow a move.
    CountingView other;
    m_host->doc.addView(&other);
    const QPoint target = cellCenter(QDate(2024, 3, 21));
    bool ranDrag = false;
    // Stands in for the drag's own event loop by sending the drop events straight to the view.
    // QVERIFY cannot be used in it, as that macro returns without a value, so a failed condition
    // returns IgnoreAction and the checks after the drag fail instead.
    VelaMonthEntry::setDragRunner([this, target, &ranDrag](QDrag *drag) {
        ranDrag = true;
        // The entry is detached from its box for the drag, and the edit lock is on.
        if (!m_host->editLock)
            return Qt::IgnoreAction;
        QMimeData *data = drag->mimeData();
        QDragEnterEvent enter(target, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_view, &enter);
        QDragMoveEvent move(target, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_view, &move);
        if (!m_view->getPreview() || m_view->getPreview()->getDate() != QDate(2024, 3, 21))
            return Qt::IgnoreAction;
        QDropEvent drop(target, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_view, &drop);
        // The returned action is how the box that began the drag learns the outcome, as it would
        // from a real drag.
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    });
    VelaMonthEntry *box = m_view->findBox(e, QDate(2024, 3, 5));
    QTRY_VERIFY(box->isVisible());
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(box->getDragMode(), int(VelaMonthEntry::MayMove));
    // Within the drag distance nothing happens yet.
    moveHeld(box, QPoint(5 + QApplication::startDragDistance(), 5));
    QVERIFY(!ranDrag);
    moveHeld(box, QPoint(5 + QApplication::startDragDistance() + 1, 5));
    QVERIFY(ranDrag);
    // The lock is taken once and released once, in this order. A lock left on would block later
    // drags, as the "edit lock" row of notDraggable shows.
    QCOMPARE(m_host->lockHistory, QList<bool>({true, false}));
    // The same entry, under its own id, on the new day at its own time and with its duration.
    VelaEntry *moved = m_host->doc.getEntry(id);
    QVERIFY(moved);
    QCOMPARE(m_host->doc.count(), 1);
    QCOMPARE(moved->start, dt(QDate(2024, 3, 21), 14, 15));
    QCOMPARE(moved->end, dt(QDate(2024, 3, 21), 15, 45));
    QCOMPARE(m_host->informed.size(), 1);
    QVERIFY(m_host->doc.isModified());
    // Exactly one update for the whole move, although the entry is both taken from its day and put
    // on another.
    QCOMPARE(other.updates, 1);
    m_host->doc.removeView(&other);
    QVERIFY(m_view->findBox(moved, QDate(2024, 3, 21)));
    QVERIFY(!m_view->findBox(moved, QDate(2024, 3, 5)));
}

// The runner reports a copy without sending any event to the view, as when the drop lands in
// another window. The entry was detached for the drag, so it has to be put back unchanged, without
// marking the document modified or updating other views.
void TestVelaMonthView::dragElsewhereLeavesCalendar()
{
    VelaEntry *e = m_host->addEvent(dt(QDate(2024, 3, 5), 14), dt(QDate(2024, 3, 5), 15), QStringLiteral("Copied away"));
    m_view->setMonth(March);
    CountingView other;
    m_host->doc.addView(&other);
    // Clears the flag after the entry was added, so that the check below concerns the drag alone.
    m_host->doc.setModified(false);
    // Another window takes a copy: nothing is stored in this calendar.
    VelaMonthEntry::setDragRunner([](QDrag *) {
        return Qt::CopyAction;
    });
    VelaMonthEntry *box = m_view->findBox(e, QDate(2024, 3, 5));
    QTRY_VERIFY(box->isVisible());
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    moveHeld(box, QPoint(5, 5 + QApplication::startDragDistance() + 1));
    QVERIFY(!m_host->doc.isModified());
    QCOMPARE(other.updates, 0);
    QCOMPARE(m_host->doc.getEntry(e->localid), e);
    QCOMPARE(e->start, dt(QDate(2024, 3, 5), 14));
    // The rebuilt view shows the entry where it was.
    VelaMonthEntry *again = m_view->findBox(e, QDate(2024, 3, 5));
    QVERIFY(again);
    QTRY_VERIFY(again->isVisible());
    QVERIFY(!m_host->editLock);
    m_host->doc.removeView(&other);
}

void TestVelaMonthView::notDraggable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("recurring") << QStringLiteral("recurring");
    QTest::newRow("edit lock") << QStringLiteral("lock");
    QTest::newRow("right button") << QStringLiteral("right");
}

// Three reasons why a press starts no drag, with one demand in common: the entry is selected all
// the same.
void TestVelaMonthView::notDraggable()
{
    QFETCH(QString, kind);
    VelaEntry *e = m_host->addEvent(dt(QDate(2024, 3, 5), 14), dt(QDate(2024, 3, 5), 15), QStringLiteral("Stay"));
    if (kind == QLatin1String("recurring")) {
        e->recurringtype = 1;
        e->occurevery = 7;
        e->occurendcount = 2;
        m_host->doc.addEntry(e);
    }
    // Set before the press, since the check of the drag mode comes right after it, without a move.
    m_host->editLock = kind == QLatin1String("lock");
    m_view->setMonth(March);
    VelaMonthEntry *box = m_view->findBox(e, QDate(2024, 3, 5));
    QVERIFY(box);
    QTRY_VERIFY(box->isVisible());
    QTest::mousePress(box, kind == QLatin1String("right") ? Qt::RightButton : Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(box->getDragMode(), int(VelaMonthEntry::NoDrag));
    QCOMPARE(m_view->getSelectedEntry(), e);
    // In the "right button" row the press opens the entry menu, which must not stay open; in the
    // other rows hiding it does no harm.
    m_view->getEntryPopup()->hide();
}

// The first answer takes the day from the cell and the time from the entry, giving 27 March at
// 16:30. The second keeps 2 May, which the grid of March does not show, so the controller is asked
// to go to that date.
void TestVelaMonthView::dropNewEntry_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<bool>("dateRequested");
    QTest::newRow("to this position keeps the time of day") << QStringLiteral("Drop to this position") << dt(QDate(2024, 3, 27), 16, 30) << false;
    QTest::newRow("original dates") << QStringLiteral("Use original dates and times") << dt(QDate(2024, 5, 2), 16, 30) << true;
}

void TestVelaMonthView::dropNewEntry()
{
    QFETCH(QString, answer);
    QFETCH(QDateTime, start);
    QFETCH(bool, dateRequested);
    m_view->setMonth(March);
    // An entry of another calendar: its local id means nothing here.
    VelaEntry foreign(77, 1, dt(QDate(2024, 5, 2), 16, 30), dt(QDate(2024, 5, 2), 17, 0));
    // A nonzero id from the other calendar, so the check for 0 on the stored entry shows that it
    // was cleared and not merely never set.
    foreign.globalid = 400;
    foreign.title = QStringLiteral("From elsewhere");
    VelaDrag drag(nullptr, &foreign);
    const QPoint pos = cellCenter(QDate(2024, 3, 27));
    QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, &drag, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view, &enter);
    QVERIFY(enter.isAccepted());
    // Not this calendar's own entry: taken as a copy.
    QCOMPARE(enter.dropAction(), Qt::CopyAction);
    QVERIFY(m_view->getPreview());
    QCOMPARE(m_view->getPreview()->getDate(), QDate(2024, 3, 27));
    // Created before the drop, because the question is a modal dialog opened during sendEvent:
    // nothing after that call runs until the dialog has been answered.
    ModalAnswerer caption(QDialog::staticMetaObject, ModalAnswerer::pressLabel(answer));
    QDropEvent drop(pos, Qt::CopyAction | Qt::MoveAction, &drag, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view, &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(caption.title(), QStringLiteral("Dropping new entry"));
    QCOMPARE(m_host->doc.count(), 1);
    const VelaEntryList all = m_host->doc.getEntries();
    VelaEntry *stored = all.first();
    QCOMPARE(stored->title, QStringLiteral("From elsewhere"));
    QCOMPARE(stored->start, start);
    // 1800 seconds is the half hour from 16:30 to 17:00. The end has to move along with the start
    // when the entry is dropped on another day.
    QCOMPARE(stored->start.secsTo(stored->end), qint64(1800));
    // The stored copy is a new entry of this calendar: it has no global id and is marked dirty,
    // whereas a move keeps the entry's identity. Nobody is informed of it either, unlike after a
    // move.
    QCOMPARE(stored->globalid, quint32(0));
    QCOMPARE(stored->dirty, 1);
    QVERIFY(m_host->informed.isEmpty());
    QCOMPARE(!m_controller->dates.isEmpty(), dateRequested);
}

// A refused entry must leave no trace: no preview, no stored entry. The second half uses an event,
// which is accepted, to check that leaving the view removes the preview and leaves nothing
// selected.
void TestVelaMonthView::dropOfTaskRefused()
{
    m_view->setMonth(March);
    VelaEntry task(5, 2, dt(QDate(2024, 3, 5), 0), dt(QDate(2024, 3, 5), 0));
    VelaDrag drag(nullptr, &task);
    const QPoint pos = cellCenter(QDate(2024, 3, 12));
    QDragEnterEvent enter(pos, Qt::CopyAction, &drag, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view, &enter);
    QVERIFY(!enter.isAccepted());
    QVERIFY(!m_view->getPreview());
    // Sent although the enter was refused, which Qt would not do in a real drag. The drop handler
    // therefore has to check the entry itself and not rely on the earlier answer.
    QDropEvent drop(pos, Qt::CopyAction, &drag, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view, &drop);
    QVERIFY(!drop.isAccepted());
    QCOMPARE(m_host->doc.count(), 0);
    // An event that leaves again takes its preview along.
    VelaEntry event(6, 1, dt(QDate(2024, 3, 5), 9), dt(QDate(2024, 3, 5), 10));
    VelaDrag eventDrag(nullptr, &event);
    QDragEnterEvent enterEvent(pos, Qt::CopyAction, &eventDrag, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view, &enterEvent);
    QVERIFY(enterEvent.isAccepted());
    QVERIFY(m_view->getPreview());
    QDragLeaveEvent leave;
    QApplication::sendEvent(m_view, &leave);
    QVERIFY(!m_view->getPreview());
    QVERIFY(!m_view->hasSelectedEntry());
    QCOMPARE(m_host->doc.count(), 0);
}

// Drops the same kind of event that dropOfTaskRefused sees accepted, so the refusal here comes
// from the rights and not from the entry. Both enter and drop must refuse.
void TestVelaMonthView::readOnlyCalendarRefusesDrops()
{
    m_host->setRights(7, 2);
    QCOMPARE(m_host->doc.getOrigRight(), 2);
    m_view->setMonth(March);
    VelaEntry event(6, 1, dt(QDate(2024, 3, 5), 9), dt(QDate(2024, 3, 5), 10));
    VelaDrag drag(nullptr, &event);
    const QPoint pos = cellCenter(QDate(2024, 3, 12));
    QDragEnterEvent enter(pos, Qt::CopyAction, &drag, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view, &enter);
    QVERIFY(!enter.isAccepted());
    QDropEvent drop(pos, Qt::CopyAction, &drag, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view, &drop);
    QVERIFY(!drop.isAccepted());
    QCOMPARE(m_host->doc.count(), 0);
}

// Uses the month view inside the main view, which now plays the controller itself: buttons,
// navigator and showDay change its date or type, and the view shown has to follow. The order
// matters, as every step starts from the date and view the one before left.
void TestVelaMonthView::mainViewMonth()
{
    // SimpleConfig keeps system-wide and global settings out, so what is stored on the machine
    // cannot affect the test.
    KConfig config(QString(), KConfig::SimpleConfig);
    VelaMainView main(nullptr, &config, {500, 500, 500, 250}, {200, 400});
    main.resize(1000, 600);
    VelaEntry *e = m_host->addEvent(dt(QDate(2024, 3, 20), 9), dt(QDate(2024, 3, 20), 10), QStringLiteral("Seen"));
    main.setMainView(1, 0);
    QCOMPARE(main.getType(), 1);
    QCOMPARE(main.getCurrentView(), main.getMonthView());
    QCOMPARE(main.getMonthView()->getMonth(), Today);
    QCOMPARE(main.getDayPicker()->highlight(), 0);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // Boxes are made for the cells' room, which the view has once shown.
    QTRY_VERIFY(main.getMonthView()->findBox(e, QDate(2024, 3, 20)));
    QVERIFY(main.getMonthView()->isVisible());
    QVERIFY(!main.getDayView()->isVisible());
    // Next and previous step by a month, also from the view's own buttons.
    main.next();
    // A step moves by a calendar month and keeps the day: 13 March becomes 13 April, and two steps
    // back from there give 13 February.
    QCOMPARE(main.getDate(), QDate(2024, 4, 13));
    QCOMPARE(main.getMonthView()->startDate(), QDate(2024, 4, 1));
    QTest::mouseClick(main.getMonthView()->getPrevButton(), Qt::LeftButton);
    QTest::mouseClick(main.getMonthView()->getPrevButton(), Qt::LeftButton);
    QCOMPARE(main.getDate(), QDate(2024, 2, 13));
    // The shown view follows the calendar; the hidden day view does not.
    main.setDate(Today);
    VelaEntry *later = m_host->addEvent(dt(QDate(2024, 3, 22), 9), dt(QDate(2024, 3, 22), 10), QStringLiteral("Later"));
    m_host->doc.slotUpdateAllViews(nullptr);
    QVERIFY(main.getMonthView()->findBox(later, QDate(2024, 3, 22)));
    // A day picked in the navigator shows its month.
    main.getDayPicker()->emitDateSelected(QDate(2024, 7, 4));
    QCOMPARE(main.getMonthView()->getMonth(), QDate(2024, 7, 4));
    // "+N more" asks for one day in the day view.
    main.showDay(QDate(2024, 7, 9));
    // Type 0 is the day view and type 1 the month view. showDay switches the type as well as the
    // date, and sets the size to a single day.
    QCOMPARE(main.getType(), 0);
    QCOMPARE(main.getSize(), 1);
    QCOMPARE(main.getDayView()->getFirstDate(), QDate(2024, 7, 9));
    QVERIFY(main.getDayView()->isVisible());
    main.setMainView(1, 0);
    // Switching to the month again keeps it and drops the day selection.
    QTest::mouseClick(main.getMonthView(), Qt::LeftButton, Qt::NoModifier, main.getMonthView()->getRect(1, 1).center());
    // Confirms that there is a selection before the switch; without it, the check after
    // setMainView would pass for a view that never had one.
    QVERIFY(main.getMonthView()->hasSelection());
    main.setMainView(1, 0);
    QVERIFY(!main.getMonthView()->hasSelection());
    main.setMainView(0, 5);
    QVERIFY(!main.getMonthView()->isVisible());
    m_host->doc.removeView(m_view);
}

// A round trip of the chosen view: one main view writes it and a second one reads it when
// constructed, without a call to setMainView.
void TestVelaMonthView::mainViewConfig()
{
    KConfig config(QString(), KConfig::SimpleConfig);
    {
        VelaMainView main(nullptr, &config, {500, 500, 500, 250}, {200, 400});
        main.setMainView(1, 0);
        main.writeConfig(&config);
    }
    // The default of -1 is neither of the two types, so a key that was never written cannot pass
    // for a stored value.
    QCOMPARE(config.group("General Options").readEntry("MainViewType", -1), 1);
    VelaMainView again(nullptr, &config, {500, 500, 500, 250}, {200, 400});
    QCOMPARE(again.getType(), 1);
    QCOMPARE(again.getCurrentView(), again.getMonthView());
}

// The moc output is included below because the class with Q_OBJECT is declared in this source and
// not in a header.
ORVIA_TEST_MAIN(TestVelaMonthView)
#include "testvelamonthview.moc"

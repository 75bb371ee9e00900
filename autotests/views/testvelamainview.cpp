// SPDX-License-Identifier: GPL-2.0-or-later
#include <KConfig>
#include <KConfigGroup>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

#include "testsupport/testmain.h"
#include "testsupport/viewtesthost.h"
#include "views/veladay.h"
#include "views/veladaypicker.h"
#include "views/veladayview.h"
#include "views/velamainview.h"

namespace
{
// With weeks that start on Monday this date falls in 11 to 17 March, with weeks that start on
// Sunday in 10 to 16 March. The expected dates in the tests are worked out from it.
const QDate Today(2024, 3, 13); // a Wednesday
}

// Checks which days a VelaMainView shows for a given date, size, locale and configuration, and
// that its day view and day picker stay in step. QtTest calls init() and cleanup() around every
// test and every data row, so each row starts with a fresh host, configuration and view, and no
// row can rely on what an earlier one left behind.
class TestVelaMainView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void startsOnTodaysWorkWeek();
    void fiveDays_data();
    void fiveDays();
    void sevenDays_data();
    void sevenDays();
    void stepping_data();
    void stepping();
    void sameTypeRecomputes();
    void configRoundTrip();
    void unknownTypeFallsBack();
    void splitterSizes();
    void workWeek_data();
    void workWeek();
    void pickerFollows();
    void rebuildsOnChange();

private:
    VelaMainView *makeView();

    ViewTestHost *m_host = nullptr;
    KConfig *m_config = nullptr;
    VelaMainView *m_view = nullptr;
};

void TestVelaMainView::initTestCase()
{
    // New views are expected to open on this date without being told, so it has to be set before
    // the first one is built.
    initViewTestEnvironment(Today);
}

void TestVelaMainView::init()
{
    // The default locale is process-wide, and sevenDays() and workWeek() switch it to the US one.
    // Setting it again here gives the next row weeks that start on Monday.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    m_host = new ViewTestHost;
    m_config = new KConfig(QString(), KConfig::SimpleConfig);
    m_view = makeView();
}

// Needs m_config to exist already. Tests that call this a second time get a view built from
// whatever m_config holds by then, and delete it themselves.
VelaMainView *TestVelaMainView::makeView()
{
    auto *view = new VelaMainView(nullptr, m_config, {500, 500, 500, 250}, {200, 400});
    view->resize(1000, 600);
    return view;
}

void TestVelaMainView::cleanup()
{
    // The view goes first because it was built with a pointer to m_config and works alongside the
    // host.
    delete m_view;
    delete m_config;
    delete m_host;
}

void TestVelaMainView::startsOnTodaysWorkWeek()
{
    QCOMPARE(m_view->getType(), 0);
    QCOMPARE(m_view->getSize(), 5);
    QCOMPARE(m_view->getDate(), Today);
    QCOMPARE(m_view->getDayView()->getFirstDate(), QDate(2024, 3, 11));
    QCOMPARE(m_view->getDayView()->getSize(), 5);
    QCOMPARE(m_view->getCurrentView(), m_view->getDayView());
    QCOMPARE(m_view->getDayPicker()->highlightStart(), QDate(2024, 3, 11));
    QCOMPARE(m_view->getDayPicker()->highlight(), 5);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
    QVERIFY(m_view->getDayView()->isVisible());
}

void TestVelaMainView::fiveDays_data()
{
    QTest::addColumn<QDate>("date");
    // The rows run from Monday 11 to Sunday 17, so the weekend is covered too: Saturday 16 and
    // Sunday 17 must lead back to Monday 11, not on to the 18th.
    for (int d = 0; d < 7; ++d) {
        const QDate date = QDate(2024, 3, 11).addDays(d);
        QTest::newRow(qPrintable(date.toString(Qt::ISODate))) << date;
    }
}

void TestVelaMainView::fiveDays()
{
    QFETCH(QDate, date);
    m_view->setDate(date);
    QCOMPARE(m_view->getDayView()->getFirstDate(), QDate(2024, 3, 11));
    QCOMPARE(m_view->getDayView()->getSize(), 5);
    QCOMPARE(m_view->getDayView()->getDay(4)->getDate(), QDate(2024, 3, 15));
}

void TestVelaMainView::sevenDays_data()
{
    QTest::addColumn<bool>("sundayFirst");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QDate>("first");
    QTest::newRow("monday week, sunday") << false << QDate(2024, 3, 17) << QDate(2024, 3, 11);
    QTest::newRow("monday week, monday") << false << QDate(2024, 3, 11) << QDate(2024, 3, 11);
    QTest::newRow("sunday week, saturday") << true << QDate(2024, 3, 16) << QDate(2024, 3, 10);
    QTest::newRow("sunday week, sunday stays") << true << QDate(2024, 3, 17) << QDate(2024, 3, 17);
}

void TestVelaMainView::sevenDays()
{
    QFETCH(bool, sundayFirst);
    QFETCH(QDate, date);
    QFETCH(QDate, first);
    // The view was already built under the UK locale, so the expected dates hold only if the start
    // of the week is looked up when the days are computed.
    if (sundayFirst)
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m_view->setMainView(0, 7);
    m_view->setDate(date);
    QCOMPARE(m_view->getDayView()->getFirstDate(), first);
    QCOMPARE(m_view->getDayView()->getSize(), 7);
    QCOMPARE(m_view->getDayPicker()->highlightStart(), first);
    QCOMPARE(m_view->getDayPicker()->highlight(), 7);
}

void TestVelaMainView::stepping_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QDate>("afterNext");
    QTest::addColumn<QDate>("afterPrev");
    QTest::newRow("one day") << 1 << QDate(2024, 3, 14) << QDate(2024, 3, 12);
    // The step is a whole week although five days are shown: 13 + 7 = 20 and 13 - 7 = 6.
    QTest::newRow("work week steps a week") << 5 << QDate(2024, 3, 20) << QDate(2024, 3, 6);
    QTest::newRow("week") << 7 << QDate(2024, 3, 20) << QDate(2024, 3, 6);
}

void TestVelaMainView::stepping()
{
    QFETCH(int, size);
    QFETCH(QDate, afterNext);
    QFETCH(QDate, afterPrev);
    m_view->setMainView(0, size);
    m_view->next();
    QCOMPARE(m_view->getDate(), afterNext);
    // The first call undoes next(), the second lands one step before Today.
    m_view->prev();
    m_view->prev();
    QCOMPARE(m_view->getDate(), afterPrev);
    // The view's own buttons go the same way.
    m_view->getDayView()->getNextButton()->click();
    QCOMPARE(m_view->getDate(), Today);
}

void TestVelaMainView::sameTypeRecomputes()
{
    m_view->setMainView(0, 1);
    QCOMPARE(m_view->getDayView()->getSize(), 1);
    QCOMPARE(m_view->getDayView()->getFirstDate(), Today);
    m_view->setMainView(0, 7);
    QCOMPARE(m_view->getDayView()->getSize(), 7);
    QCOMPARE(m_view->getDayView()->getFirstDate(), QDate(2024, 3, 11));
    // The selection acts as a marker: the next call repeats the same type and size, and only a
    // real recompute clears it.
    m_view->getDayView()->setSelection(QDateTime(Today, QTime(9, 0)), QDateTime(Today, QTime(10, 0)), true, true);
    m_view->setMainView(0, 7);
    QVERIFY(!m_view->getDayView()->hasSelection());
}

void TestVelaMainView::configRoundTrip()
{
    m_view->setMainView(0, 7);
    m_view->writeConfig(m_config);
    const KConfigGroup group = m_config->group("General Options");
    // The default of -1 differs from the valid type 0, so a missing entry fails instead of passing
    // unnoticed.
    QCOMPARE(group.readEntry("MainViewType", -1), 0);
    QCOMPARE(group.readEntry("MainViewSize", -1), 7);
    VelaMainView *again = makeView();
    // A view with no stored size opens with 5, so 7 can only have come from the configuration.
    QCOMPARE(again->getSize(), 7);
    QCOMPARE(again->getDayView()->getSize(), 7);
    delete again;
}

void TestVelaMainView::unknownTypeFallsBack()
{
    KConfigGroup group = m_config->group("General Options");
    group.writeEntry("MainViewType", 9);
    group.writeEntry("MainViewSize", 0);
    VelaMainView *view = makeView();
    QCOMPARE(view->getType(), 0);
    QCOMPARE(view->getSize(), 5);
    QCOMPARE(view->getDayView()->getSize(), 5);
    delete view;
}

void TestVelaMainView::splitterSizes()
{
    m_view->show();
    // A splitter has its real sizes only once it has been laid out, hence the wait before reading
    // them.
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
    const QList<int> sizes1 = m_view->getSplitter1Sizes();
    QCOMPARE(sizes1.size(), 4);
    const QList<int> current = m_view->getSplitter1()->sizes();
    QCOMPARE(sizes1.at(0), current.at(0));
    // The last entry belongs to the nested splitter, whose position is looked up rather than
    // assumed to be 3.
    QCOMPARE(sizes1.at(3), current.at(m_view->getSplitter1()->indexOf(m_view->getSplitter2())));
    // The requested sizes add up to 1750 in a window 1000 wide, so only their order is compared,
    // not exact values.
    QVERIFY(sizes1.at(0) > sizes1.at(3));
    QCOMPARE(m_view->getSplitter2Sizes().size(), 2);
}

void TestVelaMainView::workWeek_data()
{
    QTest::addColumn<bool>("sundayFirst");
    QTest::addColumn<QList<int>>("workdays");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<int>("count");
    QTest::newRow("mon-fri from saturday") << false << QList<int>{1, 2, 3, 4, 5} << QDate(2024, 3, 16) << QDate(2024, 3, 11) << 5;
    QTest::newRow("tue-sat") << false << QList<int>{2, 3, 4, 5, 6} << QDate(2024, 3, 13) << QDate(2024, 3, 12) << 5;
    QTest::newRow("sunday week, sun-thu from sunday") << true << QList<int>{7, 1, 2, 3, 4} << QDate(2024, 3, 17) << QDate(2024, 3, 17) << 5;
    // Sunday 17 opens this week but is no workday, so the first day moves forward to Monday 18.
    QTest::newRow("sunday week, mon-fri from sunday") << true << QList<int>{1, 2, 3, 4, 5} << QDate(2024, 3, 17) << QDate(2024, 3, 18) << 5;
    QTest::newRow("sunday week, only sunday") << true << QList<int>{7} << QDate(2024, 3, 20) << QDate(2024, 3, 17) << 1;
}

void TestVelaMainView::workWeek()
{
    QFETCH(bool, sundayFirst);
    QFETCH(QList<int>, workdays);
    QFETCH(QDate, date);
    QFETCH(QDate, first);
    QFETCH(int, count);
    if (sundayFirst)
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    VelaSettings settings;
    settings.workdays = workdays;
    // getWorkWeek() takes the date as input and overwrites it with the first workday, returning
    // the number of days.
    QDate d = date;
    QCOMPARE(VelaMainView::getWorkWeek(&settings, d), count);
    QCOMPARE(d, first);
}

void TestVelaMainView::pickerFollows()
{
    m_view->getDayPicker()->nextMonth();
    // 13 April is a Saturday, so the work week shown starts on Monday 8 April.
    QCOMPARE(m_view->getDate(), QDate(2024, 4, 13));
    QCOMPARE(m_view->getDayView()->getFirstDate(), QDate(2024, 4, 8));
    m_view->getDayPicker()->emitDateSelected(QDate(2024, 5, 1));
    QCOMPARE(m_view->getDayView()->getFirstDate(), QDate(2024, 4, 29));
    QCOMPARE(m_view->getDayPicker()->highlightStart(), QDate(2024, 4, 29));
}

void TestVelaMainView::rebuildsOnChange()
{
    VelaEntry *e = m_host->addEvent(QDateTime(Today, QTime(9, 0)), QDateTime(Today, QTime(10, 0)));
    // Day 2 is Wednesday, counted from Monday as 0. Adding the event alone must not create a box;
    // it appears only after the update call below.
    QVERIFY(!m_view->getDayView()->getDay(2)->findBox(e));
    m_host->doc.slotUpdateAllViews(nullptr);
    QVERIFY(m_view->getDayView()->getDay(2)->findBox(e));
}

ORVIA_TEST_MAIN(TestVelaMainView)
#include "testvelamainview.moc"

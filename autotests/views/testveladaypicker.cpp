// SPDX-License-Identifier: GPL-2.0-or-later
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "testsupport/testmain.h"
#include "testsupport/viewtesthost.h"
#include "views/veladaypicker.h"
#include "views/veladaypickeritem.h"
#include "views/veladaypickerweek.h"
#include "widgets/uxpopupmenu.h"

// Drives a month grid of 42 day cells and six week cells from outside: it sets dates, clicks cells
// and buttons, answers the date dialog, and reads back dates, colours, signals and painted pixels.
// init() builds a new picker on 13 March 2024 for each test and data row, under a Monday-first
// locale, so the grid starts on 26 February and cell i holds that date plus i days. dateChanged
// and dateSelected are watched separately, because paging with a button changes the date without
// selecting it. The default locale and the test clock belong to the whole process, so a test that
// changes one depends on its being put back.
class TestVelaDayPicker : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void firstCell_data();
    void firstCell();
    void weekNumbers_data();
    void weekNumbers();
    void monthButtons_data();
    void monthButtons();
    void highlightAcrossMonthEnd();
    void unchangedHighlightRepaintsNothing();
    void pickGrayDay();
    void pickWeek();
    void todayFramedInGrayCell();
    void enterDate_data();
    void enterDate();
    void contextMenu();

private:
    ViewTestHost *m_host = nullptr;
    VelaDayPicker *m_picker = nullptr;
};

void TestVelaDayPicker::initTestCase()
{
    initViewTestEnvironment(QDate(2024, 3, 13));
}

void TestVelaDayPicker::init()
{
    // Set again for each run, before the picker is built, because firstCell() and enterDate()
    // leave another default locale behind. The United Kingdom starts its weeks on Monday.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    m_host = new ViewTestHost;
    m_picker = new VelaDayPicker(nullptr);
    m_picker->resize(280, 240);
    m_picker->setDate(QDate(2024, 3, 13));
    m_picker->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_picker));
}

void TestVelaDayPicker::cleanup()
{
    delete m_picker;
    delete m_host;
}

// The rows differ in how far back the grid reaches. With Sunday first, a month that begins on a
// Sunday still gets a full gray week before it, 25 to 31 August, while July 2024 with Monday first
// starts right at cell 0. With 1 March on a Friday, five gray days lead, 25 to 29 February.
void TestVelaDayPicker::firstCell_data()
{
    QTest::addColumn<bool>("sundayFirst");
    QTest::addColumn<QDate>("month");
    QTest::addColumn<QDate>("first");
    // September 2024 begins on a Sunday, July 2024 on a Monday.
    QTest::newRow("sunday first, month on sunday") << true << QDate(2024, 9, 10) << QDate(2024, 8, 25);
    QTest::newRow("monday first, month on monday") << false << QDate(2024, 7, 10) << QDate(2024, 7, 1);
    QTest::newRow("monday first, month on sunday") << false << QDate(2024, 9, 10) << QDate(2024, 8, 26);
    QTest::newRow("sunday first, month on friday") << true << QDate(2024, 3, 13) << QDate(2024, 2, 25);
}

void TestVelaDayPicker::firstCell()
{
    QFETCH(bool, sundayFirst);
    QFETCH(QDate, month);
    QFETCH(QDate, first);
    QLocale::setDefault(sundayFirst ? QLocale(QLocale::English, QLocale::UnitedStates) : QLocale(QLocale::English, QLocale::UnitedKingdom));
    // A picker of its own, built after the locale is switched; m_picker was built under the
    // Monday-first locale of init().
    VelaDayPicker picker(nullptr);
    picker.setDate(month);
    QCOMPARE(picker.getItem(0)->getDate(), first);
    QCOMPARE(picker.getItem(41)->getDate(), first.addDays(41));
    QCOMPARE(picker.getWeek(0)->getFirst(), first);
    QCOMPARE(picker.getWeek(5)->getFirst(), first.addDays(35));
    // Days of the shown month are white, the others gray.
    for (int i = 0; i < 42; ++i) {
        const VelaDayPickerItem *item = picker.getItem(i);
        // Comparing month numbers is enough, since 42 days cannot reach the same month of another
        // year.
        QCOMPARE(item->getBackground(), item->getDate().month() == month.month() ? QColor(Qt::white) : QColor(Qt::lightGray));
    }
}

void TestVelaDayPicker::weekNumbers_data()
{
    QTest::addColumn<QDate>("month");
    QTest::addColumn<QList<int>>("weeks");
    // Monday weeks: ISO numbers.
    QTest::newRow("march 2024") << QDate(2024, 3, 1) << QList<int>{9, 10, 11, 12, 13, 14};
    // 29 December 2003 opens ISO week 1 of 2004, so the numbers fall from 52 to 1 while the grid
    // is still in December.
    QTest::newRow("december 2003") << QDate(2003, 12, 1) << QList<int>{49, 50, 51, 52, 1, 2};
    // 1 January 2021 is a Friday, so row 0 starts on 28 December 2020 and carries week 53 of the
    // old year.
    QTest::newRow("january 2021") << QDate(2021, 1, 1) << QList<int>{53, 1, 2, 3, 4, 5};
}

void TestVelaDayPicker::weekNumbers()
{
    QFETCH(QDate, month);
    QFETCH(QList<int>, weeks);
    m_picker->setDate(month);
    for (int row = 0; row < 6; ++row) {
        QCOMPARE(m_picker->getWeek(row)->getWeek(), weeks.at(row));
        QCOMPARE(m_picker->getWeek(row)->toolTip(), QStringLiteral("Week %1").arg(weeks.at(row)));
    }
}

void TestVelaDayPicker::monthButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("label");
    QTest::newRow("next month") << QStringLiteral("nextMonth") << QDate(2024, 4, 13) << QStringLiteral("April 2024");
    QTest::newRow("previous month") << QStringLiteral("prevMonth") << QDate(2024, 2, 13) << QStringLiteral("February 2024");
    QTest::newRow("next year") << QStringLiteral("nextYear") << QDate(2025, 3, 13) << QStringLiteral("March 2025");
    QTest::newRow("previous year") << QStringLiteral("prevYear") << QDate(2023, 3, 13) << QStringLiteral("March 2023");
}

// Starts from 13 March 2024 and expects the 13th to be kept. A button has to announce the new date
// once through dateChanged and leave dateSelected silent, since nobody picked a day.
void TestVelaDayPicker::monthButtons()
{
    QFETCH(QString, button);
    QFETCH(QDate, date);
    QFETCH(QString, label);
    QSignalSpy changed(m_picker, &VelaDayPicker::dateChanged);
    QSignalSpy selected(m_picker, &VelaDayPicker::dateSelected);
    // The buttons are found by object name, so renaming them in the picker breaks this lookup.
    auto *b = m_picker->findChild<QToolButton *>(button);
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(m_picker->date(), date);
    QCOMPARE(m_picker->getMonthText(), label);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toDate(), date);
    QCOMPARE(selected.count(), 0);
}

void TestVelaDayPicker::highlightAcrossMonthEnd()
{
    // 29 March is cell 32, so the seven days fill cells 32 to 38 and run on into the gray days up
    // to 4 April.
    m_picker->setHighlight(QDate(2024, 3, 29), 7);
    QList<QDate> marked;
    for (int i = 0; i < 42; ++i) {
        if (m_picker->getItem(i)->isHighlighted())
            marked.append(m_picker->getItem(i)->getDate());
    }
    QList<QDate> expected;
    for (int d = 0; d < 7; ++d)
        expected.append(QDate(2024, 3, 29).addDays(d));
    // The grid of March 2024 ends on Sunday 7 April, so all seven days are visible.
    QCOMPARE(marked, expected);
    // A length of 0 removes the highlight, although the start date is the same as before.
    m_picker->setHighlight(QDate(2024, 3, 29), 0);
    for (int i = 0; i < 42; ++i)
        QVERIFY(!m_picker->getItem(i)->isHighlighted());
}

// Cell 14 is 11 March, the first highlighted day. Its flag comes back once the length goes from 5
// to 6, which shows that the length is compared as well as the start.
void TestVelaDayPicker::unchangedHighlightRepaintsNothing()
{
    m_picker->setHighlight(QDate(2024, 3, 11), 5);
    QVERIFY(m_picker->getItem(14)->isHighlighted());
    // Clear a flag behind the picker's back: an unchanged highlight must not touch the cells.
    m_picker->getItem(14)->setHighlighted(false);
    m_picker->setHighlight(QDate(2024, 3, 11), 5);
    QVERIFY(!m_picker->getItem(14)->isHighlighted());
    m_picker->setHighlight(QDate(2024, 3, 11), 6);
    QVERIFY(m_picker->getItem(14)->isHighlighted());
}

// Cell 35 is 1 April, so cell 40 is 6 April. Picking it moves date() into April while the title
// and cell 0 stay as they were for March, so the grid does not shift under the pointer.
void TestVelaDayPicker::pickGrayDay()
{
    QSignalSpy changed(m_picker, &VelaDayPicker::dateChanged);
    QSignalSpy selected(m_picker, &VelaDayPicker::dateSelected);
    VelaDayPickerItem *gray = m_picker->getItem(40);
    QCOMPARE(gray->getDate(), QDate(2024, 4, 6));
    QTest::mouseClick(gray, Qt::LeftButton);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.first().first().toDate(), QDate(2024, 4, 6));
    QCOMPARE(m_picker->date(), QDate(2024, 4, 6));
    QCOMPARE(m_picker->getMonthText(), QStringLiteral("March 2024"));
    QCOMPARE(m_picker->getItem(0)->getDate(), QDate(2024, 2, 26));
    // A right click picks nothing.
    QTest::mouseClick(m_picker->getItem(10), Qt::RightButton);
    QCOMPARE(selected.count(), 1);
}

// Row 2 begins 14 days after 26 February. A click on a week counts as picking its first day, 11
// March.
void TestVelaDayPicker::pickWeek()
{
    QSignalSpy selected(m_picker, &VelaDayPicker::dateSelected);
    QTest::mouseClick(m_picker->getWeek(2), Qt::LeftButton);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.first().first().toDate(), QDate(2024, 3, 11));
}

void TestVelaDayPicker::todayFramedInGrayCell()
{
    // Today on 2 April, seen in March: a gray cell of the last row.
    VelaClock::setNowForTesting(QDateTime(QDate(2024, 4, 2), QTime(12, 0)));
    m_picker->setDate(QDate(2024, 3, 13));
    VelaDayPickerItem *item = m_picker->getItem(36);
    QCOMPARE(item->getDate(), QDate(2024, 4, 2));
    const QImage image = item->grab().toImage();
    const QImage other = m_picker->getItem(37)->grab().toImage();
    // The clock goes back before the comparisons: a failed QCOMPARE returns at once, and neither
    // init() nor cleanup() resets the clock for the next test.
    VelaClock::setNowForTesting(QDateTime(QDate(2024, 3, 13), QTime(12, 0)));
    // Pixel (1, 1) lies on the frame of today's cell. In the neighbour, 3 April, the same spot
    // shows the gray fill.
    QCOMPARE(image.pixelColor(1, 1), QColor(Qt::red));
    QCOMPARE(other.pixelColor(1, 1), QColor(Qt::lightGray));
}

void TestVelaDayPicker::enterDate_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");
    const QLocale gb(QLocale::English, QLocale::UnitedKingdom);
    const QLocale de(QLocale::German, QLocale::Germany);
    QTest::newRow("a date") << gb << QStringLiteral("13/03/2024") << QStringLiteral("24/12/2024") << QDate(2024, 12, 24);
    QTest::newRow("not a date") << gb << QStringLiteral("13/03/2024") << QStringLiteral("someday") << QDate(2024, 3, 13);
    // The German short format has a two-digit year: "04" is 2004, not 1904.
    QTest::newRow("two-digit year") << de << QStringLiteral("13.03.24") << QStringLiteral("05.03.04") << QDate(2004, 3, 5);
    // 99 must not become 2099, and day and month are accepted without leading zeros.
    QTest::newRow("two-digit year, last century") << de << QStringLiteral("13.03.24") << QStringLiteral("1.7.99") << QDate(1999, 7, 1);
    QTest::newRow("full year") << de << QStringLiteral("13.03.24") << QStringLiteral("05.03.1904") << QDate(1904, 3, 5);
}

void TestVelaDayPicker::enterDate()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, shown);
    QFETCH(QString, text);
    QFETCH(QDate, date);
    QLocale::setDefault(locale);
    QSignalSpy selected(m_picker, &VelaDayPicker::dateSelected);
    QString caption;
    QString initial;
    // enterDate() returns after its dialog is closed, so the answer is queued first and runs in
    // the dialog's own event loop. Capturing by reference holds because the locals outlive that
    // call.
    QTimer::singleShot(0, this, [&]() {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        caption = dialog->windowTitle();
        auto *edit = dialog->findChild<QLineEdit *>();
        QVERIFY(edit);
        initial = edit->text();
        // Bypass the validator as a paste of any text would.
        edit->setValidator(nullptr);
        edit->setText(text);
        dialog->accept();
    });
    m_picker->enterDate();
    QCOMPARE(caption, QStringLiteral("Go to date"));
    QCOMPARE(initial, shown);
    QCOMPARE(m_picker->date(), date);
    // Text that is no date leaves 13 March in place and must not signal a selection.
    QCOMPARE(selected.count(), date == QDate(2024, 3, 13) ? 0 : 1);
    // A typed date also turns the grid to its month, unlike a click on a gray day.
    if (selected.count())
        QCOMPARE(m_picker->monthDate(), date);
}

void TestVelaDayPicker::contextMenu()
{
    UxPopupMenu *menu = m_picker->getPopup();
    // A second call hands back the same menu object instead of building another.
    QCOMPARE(m_picker->getPopup(), menu);
    QStringList texts;
    const QList<QAction *> items = menu->actions();
    for (const QAction *a : items)
        texts.append(a->text());
    QCOMPARE(texts, (QStringList{QStringLiteral("go_today"), QStringLiteral("Enter Date")}));
}

// The Q_OBJECT class is declared in a source file, so its moc output is included below, where the
// declaration is known.
ORVIA_TEST_MAIN(TestVelaDayPicker)
#include "testveladaypicker.moc"

// SPDX-License-Identifier: GPL-2.0-or-later
#include "widgets/uxdateformat.h"
#include "widgets/uxdatepickerframe.h"
#include "widgets/uxdatetimewidget.h"
#include "widgets/uxtimeinput.h"

#include "model/velaclock.h"
#include "testsupport/testmain.h"
#include "views/veladaypicker.h"
#include "views/veladaypickeritem.h"

#include <KLineEdit>

#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace
{
// Exercises a date and time editor together with the locale-dependent date text it reads and
// writes. Most widget tests set a start value, attach a signal spy, drive the line edit, the time
// field or the calendar button with simulated input, and compare the emitted old and new values
// with what the getters return. The default locale and the clock are process-wide: initTestCase()
// fixes the clock for the whole run, while init() and cleanup() set and reset the locale around
// each data row. Tests with a locale column set it before they create the widget.
QLocale localeNamed(const QString &name)
{
    if (name == QLatin1String("us"))
        return QLocale(QLocale::English, QLocale::UnitedStates);
    if (name == QLatin1String("gb"))
        return QLocale(QLocale::English, QLocale::UnitedKingdom);
    // Any other name, "de" included, gives German, so a mistyped key in a data row is not reported
    // here but runs as German.
    return QLocale(QLocale::German, QLocale::Germany);
}

// Replaces the text with key events instead of setText(), so the edit sees a user typing and
// passes through every intermediate text. Return is not pressed: the editing is still open when
// this returns, and the caller decides whether to finish it.
void typeDate(KLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}
}

// Each test that needs a widget creates it in m_widget rather than on the stack, because a failed
// QVERIFY or QCOMPARE returns from the test at once and cleanup() still has to find the widget.
class TestUxDateTimeWidget : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void dateFormat_data();
    void dateFormat();
    void dateReading_data();
    void dateReading();

    void setDateTimeIsQuiet_data();
    void setDateTimeIsQuiet();
    void typingDateEmitsOnce_data();
    void typingDateEmitsOnce();
    void shortYearWrittenOut();
    void destroyedWhileEditingIsQuiet();
    void timeChangeEmitsOnce();
    void setDateHidesTime();
    void hideDate();
    void unreadableText();
    void calendarPopup();
    void calendarOpensOnToday();

private:
    // Has no parent and is owned by this class. It is null between tests, so a test that never
    // creates a widget leaves nothing for cleanup() to delete.
    UxDateTimeWidget *m_widget = nullptr;
};

void TestUxDateTimeWidget::initTestCase()
{
    // Sends the standard paths to test locations, so that a run does not use the settings of the
    // user who starts it.
    QStandardPaths::setTestModeEnabled(true);
    // Makes 15 June 2004 the current day; calendarOpensOnToday() relies on exactly this date.
    VelaClock::setNowForTesting(QDateTime(QDate(2004, 6, 15), QTime(10, 0)));
}

void TestUxDateTimeWidget::init()
{
    // Tests without a locale column depend on this: their typed texts, such as 07.04.05, are meant
    // as day, month, year.
    QLocale::setDefault(localeNamed(QStringLiteral("de")));
}

void TestUxDateTimeWidget::cleanup()
{
    // The widget goes before the locale is reset, so it never outlives the locale it was tested
    // with.
    delete m_widget;
    m_widget = nullptr;
    QLocale::setDefault(QLocale::c());
}

// The sample date 5 March has one digit in both day and month, so the expected text shows whether
// a pattern pads: M/d gives 3/5, dd.MM gives 05.03. As day and month differ, a swapped order would
// show up too.
void TestUxDateTimeWidget::dateFormat_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::newRow("German") << "de"
                            << "dd.MM.yyyy"
                            << "05.03.2004";
    QTest::newRow("US") << "us"
                        << "M/d/yyyy"
                        << "3/5/2004";
    QTest::newRow("British, already in full") << "gb"
                                              << "dd/MM/yyyy"
                                              << "05/03/2004";
}

void TestUxDateTimeWidget::dateFormat()
{
    QFETCH(QString, locale);
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    // Overrides the German default from init(). The UxDateFormat calls below are given no locale,
    // so the default is the only way to choose one.
    QLocale::setDefault(localeNamed(locale));
    QCOMPARE(UxDateFormat::pattern(), pattern);
    QCOMPARE(UxDateFormat::toString(QDate(2004, 3, 5)), text);
    QCOMPARE(UxDateFormat::fromString(text), QDate(2004, 3, 5));
    // The century survives a round trip, which the locale's two-digit short format loses.
    QCOMPARE(UxDateFormat::fromString(UxDateFormat::toString(QDate(1999, 12, 31))), QDate(1999, 12, 31));
    QCOMPARE(UxDateFormat::fromString(UxDateFormat::toString(QDate(2068, 1, 1))), QDate(2068, 1, 1));
}

// Each text has two expected results, one with two-digit years allowed and one with full years
// only. An invalid QDate() stands for a text that must be refused.
void TestUxDateTimeWidget::dateReading_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("withShortYears");
    QTest::addColumn<QDate>("fullYearsOnly");
    QTest::newRow("full") << "de"
                          << "05.03.2004" << QDate(2004, 3, 5) << QDate(2004, 3, 5);
    QTest::newRow("one-digit day and month") << "de"
                                             << "5.3.2004" << QDate(2004, 3, 5) << QDate(2004, 3, 5);
    QTest::newRow("blanks") << "de"
                            << "  05.03.2004 " << QDate(2004, 3, 5) << QDate(2004, 3, 5);
    QTest::newRow("two-digit year 04") << "de"
                                       << "05.03.04" << QDate(2004, 3, 5) << QDate();
    // This row and the next sit on the two sides of the century switch: 68 is read as 2068, 69 as
    // 1969.
    QTest::newRow("two-digit year 68") << "de"
                                       << "05.03.68" << QDate(2068, 3, 5) << QDate();
    QTest::newRow("two-digit year 69") << "de"
                                       << "05.03.69" << QDate(1969, 3, 5) << QDate();
    // On the way to 05.03.2004 the text passes through 05.03.20, which is a complete date in 2020
    // if short years are allowed. Refusing it in full-year mode is what tells a half-typed year
    // from a finished one.
    QTest::newRow("year being typed") << "de"
                                      << "05.03.20" << QDate(2020, 3, 5) << QDate();
    QTest::newRow("US two-digit year") << "us"
                                       << "3/5/04" << QDate(2004, 3, 5) << QDate();
    // The text has the right shape, but February has no day 31; it must be refused, not rolled
    // over into March.
    QTest::newRow("no such day") << "de"
                                 << "31.02.2004" << QDate() << QDate();
    QTest::newRow("not a date") << "de"
                                << "morgen" << QDate() << QDate();
    QTest::newRow("empty") << "de"
                           << "" << QDate() << QDate();
}

void TestUxDateTimeWidget::dateReading()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(QDate, withShortYears);
    QFETCH(QDate, fullYearsOnly);
    QLocale::setDefault(localeNamed(locale));
    QCOMPARE(UxDateFormat::fromString(text), withShortYears);
    // False turns two-digit years off. Two invalid QDate values compare equal, so the rows that
    // expect a refusal can use the same comparison.
    QCOMPARE(UxDateFormat::fromString(text, false), fullYearsOnly);
}

// The afternoon time 14:30 is chosen because it looks different on a 12-hour clock, where it must
// read 02:30 pm.
void TestUxDateTimeWidget::setDateTimeIsQuiet_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("dateText");
    QTest::addColumn<QString>("timeText");
    QTest::newRow("24-hour") << "de"
                             << "05.03.2004"
                             << "14:30";
    QTest::newRow("12-hour") << "us"
                             << "3/5/2004"
                             << "02:30 pm";
}

// Values set by code must not emit dateChanged. The spy is attached before the first setter, so
// its count has to stay at zero through setDateTime() and setTime().
void TestUxDateTimeWidget::setDateTimeIsQuiet()
{
    QFETCH(QString, locale);
    QFETCH(QString, dateText);
    QFETCH(QString, timeText);
    QLocale::setDefault(localeNamed(locale));
    m_widget = new UxDateTimeWidget;
    QSignalSpy spy(m_widget, &UxDateTimeWidget::dateChanged);
    const QDateTime dt(QDate(2004, 3, 5), QTime(14, 30));
    m_widget->setDateTime(dt);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(m_widget->getDateEdit()->text(), dateText);
    QCOMPARE(m_widget->getTimeInput()->cleanText(), timeText);
    QCOMPARE(m_widget->getDateTime(), dt);
    QCOMPARE(m_widget->getDate(), dt.date());
    QCOMPARE(m_widget->getTime(), dt.time());

    // Replaces the time alone; the day from the earlier setDateTime() has to remain.
    m_widget->setTime(QTime(9, 0));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(m_widget->getDateTime(), QDateTime(QDate(2004, 3, 5), QTime(9, 0)));
}

void TestUxDateTimeWidget::typingDateEmitsOnce_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("date");
    QTest::newRow("German") << "de"
                            << "24.12.2004" << QDate(2004, 12, 24);
    // Day and month are typed without leading zeros, and the day comes first: 1 February, not 2
    // January.
    QTest::newRow("German short day") << "de"
                                      << "1.2.2005" << QDate(2005, 2, 1);
    QTest::newRow("US") << "us"
                        << "12/24/2004" << QDate(2004, 12, 24);
}

// Types a date with its full year and expects one signal for the whole text, not one for each
// readable stage: 24.12.20 on the way to 24.12.2004 could already pass for a day in 2020. The
// signal carries the value from before the typing and the new one, and the time 14:30 is kept in
// both.
void TestUxDateTimeWidget::typingDateEmitsOnce()
{
    QFETCH(QString, locale);
    QFETCH(QString, typed);
    QFETCH(QDate, date);
    QLocale::setDefault(localeNamed(locale));
    m_widget = new UxDateTimeWidget;
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget));
    const QDateTime start(QDate(2004, 3, 5), QTime(14, 30));
    // Set before the spy exists, so that the count covers the typing alone.
    m_widget->setDateTime(start);
    QSignalSpy spy(m_widget, &UxDateTimeWidget::dateChanged);
    typeDate(m_widget->getDateEdit(), typed);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().at(0).toDateTime(), start);
    QCOMPARE(spy.first().at(1).toDateTime(), QDateTime(date, QTime(14, 30)));
    QCOMPARE(m_widget->getDateTime(), QDateTime(date, QTime(14, 30)));
}

// A two-digit year is held back while it is typed, since more digits may follow. Return ends the
// editing: 07.04.05 is then written out as 07.04.2005 and the change is emitted, once.
void TestUxDateTimeWidget::shortYearWrittenOut()
{
    m_widget = new UxDateTimeWidget;
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget));
    const QDateTime start(QDate(2004, 3, 5), QTime(8, 0));
    m_widget->setDateTime(start);
    QSignalSpy spy(m_widget, &UxDateTimeWidget::dateChanged);
    typeDate(m_widget->getDateEdit(), QStringLiteral("07.04.05"));
    QCOMPARE(spy.count(), 0);
    // Read while typing is still going on, the date already has its century.
    QCOMPARE(m_widget->getDate(), QDate(2005, 4, 7));
    QTest::keyClick(m_widget->getDateEdit(), Qt::Key_Return);
    QCOMPARE(m_widget->getDateEdit()->text(), QStringLiteral("07.04.2005"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().at(1).toDateTime(), QDateTime(QDate(2005, 4, 7), QTime(8, 0)));
}

// Destroying the widget while its date is being typed takes the focus from the
// line edit, which finishes the editing: nothing of the half-destroyed widget may run.
void TestUxDateTimeWidget::destroyedWhileEditingIsQuiet()
{
    m_widget = new UxDateTimeWidget;
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget));
    // The edit can only hold the keyboard focus in the active window, and losing that focus during
    // destruction is what this test is about.
    m_widget->activateWindow();
    m_widget->setDateTime(QDateTime(QDate(2004, 3, 5), QTime(8, 0)));
    // The short year leaves a change pending: as shortYearWrittenOut() shows, it has not been
    // emitted yet and would be as soon as the editing is finished.
    typeDate(m_widget->getDateEdit(), QStringLiteral("07.04.05"));
    // Without the focus there would be nothing to lose on deletion, and the test would pass
    // without testing anything.
    QTRY_VERIFY2(m_widget->getDateEdit()->hasFocus(), "the date edit has the focus");
    int emitted = 0;
    // The counter is a local that outlives the widget, so a signal sent in the middle of the
    // destruction would still be counted.
    connect(m_widget, &UxDateTimeWidget::dateChanged, this, [&emitted]() {
        ++emitted;
    });
    delete m_widget;
    // Keeps cleanup() from deleting the widget a second time.
    m_widget = nullptr;
    QCOMPARE(emitted, 0);
}

void TestUxDateTimeWidget::timeChangeEmitsOnce()
{
    m_widget = new UxDateTimeWidget;
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget));
    const QDateTime start(QDate(2004, 3, 5), QTime(10, 45));
    m_widget->setDateTime(start);
    QSignalSpy spy(m_widget, &UxDateTimeWidget::dateChanged);
    // One press of Up adds thirty minutes and does not snap to a half hour: 10:45 becomes 11:15,
    // which also carries into the next hour.
    QTest::keyClick(m_widget->getTimeInput(), Qt::Key_Up);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().at(0).toDateTime(), start);
    QCOMPARE(spy.first().at(1).toDateTime(), QDateTime(QDate(2004, 3, 5), QTime(11, 15)));
    QCOMPARE(m_widget->getDateTime(), QDateTime(QDate(2004, 3, 5), QTime(11, 15)));
}

// Setting a date alone hides the time field, and while it is hidden the value takes its time from
// the default, here 23:59. Once the field is shown again its own content counts, which is 00:00:
// the default time is not copied into it.
void TestUxDateTimeWidget::setDateHidesTime()
{
    m_widget = new UxDateTimeWidget;
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget));
    m_widget->setDefaultTime(QTime(23, 59));
    QSignalSpy spy(m_widget, &UxDateTimeWidget::dateChanged);
    m_widget->setDate(QDate(2004, 3, 9));
    QCOMPARE(spy.count(), 0);
    QVERIFY(m_widget->isTimeHidden());
    QVERIFY(!m_widget->getTimeInput()->isVisible());
    QCOMPARE(m_widget->getDateTime(), QDateTime(QDate(2004, 3, 9), QTime(23, 59)));
    QCOMPARE(m_widget->getTime(), QTime(23, 59));

    m_widget->hideTime(false);
    QVERIFY(m_widget->getTimeInput()->isVisible());
    QCOMPARE(m_widget->getDateTime(), QDateTime(QDate(2004, 3, 9), QTime(0, 0)));
}

// The calendar button belongs to the date and goes and comes back with it, while the time field
// stays. The window has to be shown first, because isVisible() is false for every child of a
// hidden window.
void TestUxDateTimeWidget::hideDate()
{
    m_widget = new UxDateTimeWidget;
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget));
    m_widget->hideDate(true);
    QVERIFY(m_widget->isDateHidden());
    QVERIFY(!m_widget->getDateEdit()->isVisible());
    QVERIFY(!m_widget->getCalendarButton()->isVisible());
    QVERIFY(m_widget->getTimeInput()->isVisible());
    QCOMPARE(m_widget->getCalendarButton()->toolTip(), QStringLiteral("Opens Date Navigator"));
    m_widget->hideDate(false);
    QVERIFY(m_widget->getDateEdit()->isVisible());
    QVERIFY(m_widget->getCalendarButton()->isVisible());
}

// Text that is no date stays in the edit as typed and emits nothing. The getters return invalid
// values instead of falling back to the last good date, so callers have to check isValid().
void TestUxDateTimeWidget::unreadableText()
{
    m_widget = new UxDateTimeWidget;
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget));
    const QDateTime start(QDate(2004, 3, 5), QTime(8, 0));
    m_widget->setDateTime(start);
    QSignalSpy spy(m_widget, &UxDateTimeWidget::dateChanged);
    typeDate(m_widget->getDateEdit(), QStringLiteral("32.13.2004"));
    QCOMPARE(spy.count(), 0);
    QVERIFY(!m_widget->getDate().isValid());
    // The time field still holds a time, but without a readable date the combined value is invalid
    // as a whole.
    QVERIFY(!m_widget->getDateTime().isValid());
    QCOMPARE(m_widget->getDateEdit()->text(), QStringLiteral("32.13.2004"));
}

void TestUxDateTimeWidget::calendarPopup()
{
    m_widget = new UxDateTimeWidget;
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget));
    m_widget->setDateTime(QDateTime(QDate(2004, 3, 5), QTime(8, 0)));
    // The popup does not exist until the calendar button is first clicked.
    QCOMPARE(m_widget->getPopup(), nullptr);
    QSignalSpy spy(m_widget, &UxDateTimeWidget::dateChanged);

    QTest::mouseClick(m_widget->getCalendarButton(), Qt::LeftButton);
    UxDatePickerFrame *popup = m_widget->getPopup();
    QVERIFY(popup);
    QTRY_VERIFY(popup->isVisible());
    QVERIFY(popup->isModal());
    QCOMPARE(popup->windowTitle(), QStringLiteral("Select date"));
    VelaDayPicker *picker = popup->getPicker();
    QCOMPARE(picker->date(), QDate(2004, 3, 5));
    // The highlight covers one day, the one that stands in the date edit.
    QCOMPARE(picker->highlightStart(), QDate(2004, 3, 5));
    QCOMPARE(picker->highlight(), 1);

    // Pick the 18th of March in the navigator.
    VelaDayPickerItem *cell = nullptr;
    // Looks for the cell by its date, so the test does not depend on the weekday the grid starts
    // with. Only the indexes 0 to 41 are asked for, and the loop ends at the first match.
    for (int i = 0; i < 42 && !cell; ++i) {
        if (picker->getItem(i)->getDate() == QDate(2004, 3, 18))
            cell = picker->getItem(i);
    }
    QVERIFY(cell);
    QTest::mouseClick(cell, Qt::LeftButton);
    // Clicking a day is enough to choose it and close the popup; there is no separate
    // confirmation.
    QTRY_VERIFY(!popup->isVisible());
    QCOMPARE(m_widget->getDateEdit()->text(), QStringLiteral("18.03.2004"));
    // The whole trip through the calendar counts as one change, and the time 08:00 is kept.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().at(1).toDateTime(), QDateTime(QDate(2004, 3, 18), QTime(8, 0)));

    // The popup is kept and opens on the new date.
    QTest::mouseClick(m_widget->getCalendarButton(), Qt::LeftButton);
    QCOMPARE(m_widget->getPopup(), popup);
    QTRY_VERIFY(popup->isVisible());
    QCOMPARE(picker->date(), QDate(2004, 3, 18));
    popup->hide();
}

// With no readable date in the edit, the calendar falls back to the current day as fixed by
// initTestCase().
void TestUxDateTimeWidget::calendarOpensOnToday()
{
    m_widget = new UxDateTimeWidget;
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget));
    m_widget->getDateEdit()->setText(QStringLiteral("kein Datum"));
    QTest::mouseClick(m_widget->getCalendarButton(), Qt::LeftButton);
    QVERIFY(m_widget->getPopup());
    QTRY_VERIFY(m_widget->getPopup()->isVisible());
    QCOMPARE(m_widget->getPopup()->getPicker()->date(), QDate(2004, 6, 15));
    m_widget->getPopup()->hide();
}

ORVIA_TEST_MAIN(TestUxDateTimeWidget)
#include "testuxdatetimewidget.moc"

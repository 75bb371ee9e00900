// SPDX-License-Identifier: GPL-2.0-or-later
#include <QLocale>
#include <QTest>

#include "model/velaformat.h"
#include "testsupport/testmain.h"

// Checks how VelaFormat turns hours, times, dates and weekday lists into text, numbers and display
// order under several locales. Each test slot is paired with a _data slot of the same name, whose
// rows Qt Test feeds to it one at a time. The functions under test take no locale argument, so a
// test sets QLocale's process-wide default first and only then calls them. That default is the
// state the rows share, and cleanup() puts it back to the C locale.
class TestVelaFormat : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void getHour_data();
    void getHour();
    void getTime_data();
    void getTime();
    void dates_data();
    void dates();
    void getWeekDayNumber_data();
    void getWeekDayNumber();
    void weekOfYear_data();
    void weekOfYear();
    void weekdaysInDisplayOrder_data();
    void weekdaysInDisplayOrder();
};

// Qt Test runs this after each data row, not just once per slot, so a failed row cannot hand its
// locale on to the next.
void TestVelaFormat::cleanup()
{
    QLocale::setDefault(QLocale::c());
}

void TestVelaFormat::getHour_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("hour");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("twelveHour");

    QTest::newRow("de 9") << QStringLiteral("de_DE") << 9 << QStringLiteral("9:00") << false;
    QTest::newRow("de 0") << QStringLiteral("de_DE") << 0 << QStringLiteral("0:00") << false;
    QTest::newRow("de 13") << QStringLiteral("de_DE") << 13 << QStringLiteral("13:00") << false;
    QTest::newRow("en_GB 9") << QStringLiteral("en_GB") << 9 << QStringLiteral("9:00") << false;
    QTest::newRow("en_GB 23") << QStringLiteral("en_GB") << 23 << QStringLiteral("23:00") << false;
    QTest::newRow("en_US 9") << QStringLiteral("en_US") << 9 << QStringLiteral("9 AM") << true;
    // Midnight and noon are the edge cases of a 12-hour clock: hours 0 and 12 both read 12, with
    // AM and PM telling them apart, and 13 wraps to 1 PM.
    QTest::newRow("en_US 0") << QStringLiteral("en_US") << 0 << QStringLiteral("12 AM") << true;
    QTest::newRow("en_US 12") << QStringLiteral("en_US") << 12 << QStringLiteral("12 PM") << true;
    QTest::newRow("en_US 13") << QStringLiteral("en_US") << 13 << QStringLiteral("1 PM") << true;
    // The C locale's short time format carries seconds; rulers never show them.
    QTest::newRow("C 9") << QStringLiteral("C") << 9 << QStringLiteral("9:00") << false;
    QTest::newRow("C 17") << QStringLiteral("C") << 17 << QStringLiteral("17:00") << false;
}

void TestVelaFormat::getHour()
{
    QFETCH(QString, locale);
    QFETCH(int, hour);
    QFETCH(QString, label);
    QFETCH(bool, twelveHour);
    QLocale::setDefault(QLocale(locale));
    QCOMPARE(VelaFormat::uses12HourClock(), twelveHour);
    QCOMPARE(VelaFormat::getHour(hour), label);
}

void TestVelaFormat::getTime_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("text");

    // Seconds are cut off: 9:05:42 reads 09:05 in German and 9:05 AM in US English, where the hour
    // has no leading zero either.
    QTest::newRow("de, seconds dropped") << QStringLiteral("de_DE") << QTime(9, 5, 42) << QStringLiteral("09:05");
    QTest::newRow("de evening") << QStringLiteral("de_DE") << QTime(21, 30) << QStringLiteral("21:30");
    QTest::newRow("en_US morning") << QStringLiteral("en_US") << QTime(9, 5, 42) << QStringLiteral("9:05 AM");
    QTest::newRow("en_US evening") << QStringLiteral("en_US") << QTime(21, 30) << QStringLiteral("9:30 PM");
    QTest::newRow("C, seconds dropped") << QStringLiteral("C") << QTime(9, 5, 42) << QStringLiteral("09:05");
}

void TestVelaFormat::getTime()
{
    QFETCH(QString, locale);
    QFETCH(QTime, time);
    QFETCH(QString, text);
    QLocale::setDefault(QLocale(locale));
    QCOMPARE(VelaFormat::getTime(time), text);
}

void TestVelaFormat::dates_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDateTime>("dateTime");
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("weekDay");
    QTest::addColumn<QString>("shortMonth");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("dateTimeText");

    // The 59 seconds show that the time is truncated, not rounded: 14:05:59 has to read 14:05 and
    // not 14:06.
    const QDateTime dt(QDate(2024, 3, 7), QTime(14, 5, 59));
    QTest::newRow("de") << QStringLiteral("de_DE") << dt << QStringLiteral("07.03.24") << QStringLiteral("Donnerstag") << QStringLiteral("März")
                        << QStringLiteral("März") << QStringLiteral("07.03.24 14:05");
    QTest::newRow("en_GB") << QStringLiteral("en_GB") << dt << QStringLiteral("07/03/2024") << QStringLiteral("Thursday") << QStringLiteral("Mar")
                           << QStringLiteral("March") << QStringLiteral("07/03/2024 14:05");
    QTest::newRow("en_US") << QStringLiteral("en_US") << dt << QStringLiteral("3/7/24") << QStringLiteral("Thursday") << QStringLiteral("Mar")
                           << QStringLiteral("March") << QStringLiteral("3/7/24 2:05 PM");
    // This row takes its short date from QLocale itself, so the test does not fix that pattern;
    // only the time after the space is spelled out.
    QTest::newRow("C") << QStringLiteral("C") << dt << QLocale::c().toString(dt.date(), QLocale::ShortFormat) << QStringLiteral("Thursday")
                       << QStringLiteral("Mar") << QStringLiteral("March") << QLocale::c().toString(dt.date(), QLocale::ShortFormat) + QStringLiteral(" 14:05");
}

void TestVelaFormat::dates()
{
    QFETCH(QString, locale);
    QFETCH(QDateTime, dateTime);
    QLocale::setDefault(QLocale(locale));
    QTEST(VelaFormat::getDay(dateTime.date()), "day");
    QTEST(VelaFormat::getWeekDay(dateTime.date()), "weekDay");
    QTEST(VelaFormat::getMonth(dateTime.date(), true), "shortMonth");
    QTEST(VelaFormat::getMonth(dateTime.date(), false), "month");
    QTEST(VelaFormat::getDateTime(dateTime), "dateTimeText");
}

void TestVelaFormat::getWeekDayNumber_data()
{
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("name");

    QTest::newRow("1") << 1 << QStringLiteral("Monday");
    QTest::newRow("3") << 3 << QStringLiteral("Wednesday");
    QTest::newRow("7") << 7 << QStringLiteral("Sunday");
    // Weekdays run from 1 for Monday to 7 for Sunday, as in QDate::dayOfWeek(). The numbers just
    // outside must give an empty text; the comparison treats a null and an empty QString as equal.
    QTest::newRow("0") << 0 << QString();
    QTest::newRow("8") << 8 << QString();
}

void TestVelaFormat::getWeekDayNumber()
{
    QFETCH(int, day);
    QFETCH(QString, name);
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    QCOMPARE(VelaFormat::getWeekDay(day), name);
}

void TestVelaFormat::weekOfYear_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("week");

    // de_DE starts the week on Monday, en_US on Sunday.
    QTest::newRow("Sunday 7 Jan 2001, Monday start") << QStringLiteral("de_DE") << QDate(2001, 1, 7) << 1;
    // 1 January 2001 was a Monday. With a Monday start, 1 to 7 January form week 1; with a Sunday
    // start the 7th already opens the next week, hence 2.
    QTest::newRow("Sunday 7 Jan 2001, Sunday start") << QStringLiteral("en_US") << QDate(2001, 1, 7) << 2;
    QTest::newRow("Monday 8 Jan 2001") << QStringLiteral("de_DE") << QDate(2001, 1, 8) << 2;
    // The week of this Wednesday runs from 29 December to 4 January and its Thursday is 1 January
    // 2004, so it counts as week 1 of the new year.
    QTest::newRow("Wednesday 31 Dec 2003") << QStringLiteral("de_DE") << QDate(2003, 12, 31) << 1;
    // The values expected here are not ISO numbers: ISO puts both 1 and 3 January 2010 in week 53
    // of 2009, while these rows ask for 1 and 0. QDate::weekNumber() therefore cannot simply
    // replace the tested function.
    QTest::newRow("Sunday 3 Jan 2010, Monday start") << QStringLiteral("de_DE") << QDate(2010, 1, 3) << 0;
    QTest::newRow("Friday 1 Jan 2010") << QStringLiteral("de_DE") << QDate(2010, 1, 1) << 1;
    QTest::newRow("Monday 4 Jan 2010") << QStringLiteral("de_DE") << QDate(2010, 1, 4) << 1;
    QTest::newRow("Thursday 31 Dec 2009 is week 53") << QStringLiteral("de_DE") << QDate(2009, 12, 31) << 53;
    QTest::newRow("mid-year matches ISO") << QStringLiteral("de_DE") << QDate(2024, 6, 12) << QDate(2024, 6, 12).weekNumber();
}

void TestVelaFormat::weekOfYear()
{
    QFETCH(QString, locale);
    QFETCH(QDate, date);
    QFETCH(int, week);
    QLocale::setDefault(QLocale(locale));
    QCOMPARE(VelaFormat::weekOfYear(date), week);
}

void TestVelaFormat::weekdaysInDisplayOrder_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QList<int>>("days");
    QTest::addColumn<QList<int>>("ordered");

    QTest::newRow("Monday start") << QStringLiteral("de_DE") << QList<int>{7, 1, 3} << QList<int>{1, 3, 7};
    // Sunday is number 7 yet comes first where the week starts on Sunday, so a plain numeric sort
    // would fail this row.
    QTest::newRow("Sunday start") << QStringLiteral("en_US") << QList<int>{7, 1, 3} << QList<int>{7, 1, 3};
    QTest::newRow("Sunday start, unsorted") << QStringLiteral("en_US") << QList<int>{3, 1, 7} << QList<int>{7, 1, 3};
    // 0, 8 and -1 lie outside 1 to 7 and the second 5 is a repeat, which leaves 5 and 2, put in
    // order as 2, 5.
    QTest::newRow("junk and repeats dropped") << QStringLiteral("de_DE") << QList<int>{0, 5, 8, 5, -1, 2} << QList<int>{2, 5};
    QTest::newRow("empty") << QStringLiteral("en_US") << QList<int>{} << QList<int>{};
}

void TestVelaFormat::weekdaysInDisplayOrder()
{
    QFETCH(QString, locale);
    QFETCH(QList<int>, days);
    QFETCH(QList<int>, ordered);
    QLocale::setDefault(QLocale(locale));
    QCOMPARE(VelaFormat::weekdaysInDisplayOrder(days), ordered);
}

ORVIA_TEST_GUILESS_MAIN(TestVelaFormat)
#include "testvelaformat.moc"

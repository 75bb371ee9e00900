// SPDX-License-Identifier: GPL-2.0-or-later
// The meeting planner's free-time search without widgets: the free windows of
// one day, and the walk from day to day with its pauses and its limits.
#include <QMap>
#include <QTest>

#include "dialogs/velafindtimesearch.h"
#include "testsupport/testmain.h"

// QTest keeps table cells in QVariant, so Status needs a metatype: search_data() adds a column of
// this type and search() fetches it back with QFETCH.
Q_DECLARE_METATYPE(VelaFindTimeSearch::Status)

namespace
{
// A text that does not match "HH:mm", the empty one included, gives an invalid QTime and no error,
// so a typing slip in a table row shows up as a failed comparison.
QTime t(const QString &text)
{
    return QTime::fromString(text, QStringLiteral("HH:mm"));
}

/// "09:00-10:00,12:00-13:00"
QList<VelaTimeSlot> slotsOf(const QString &text)
{
    // The order of the text is kept and nothing is merged or sorted; the rows with busy times out
    // of order depend on that.
    QList<VelaTimeSlot> result;
    // Skipping empty parts turns an empty text into an empty list. Otherwise split() would return
    // one empty part without a '-', and ends.at(1) below would be out of range.
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QStringList ends = part.split(QLatin1Char('-'));
        result.append(VelaTimeSlot{t(ends.at(0)), t(ends.at(1))});
    }
    return result;
}

// The reverse of slotsOf(), so that a failed QCOMPARE prints readable times. The list is not
// sorted first: the order of the windows is part of what freeSlots() is checked for. An empty list
// gives an empty text.
QString textOf(const QList<VelaTimeSlot> &list)
{
    QStringList parts;
    for (const VelaTimeSlot &s : list)
        parts << s.start.toString(QStringLiteral("HH:mm")) + QLatin1Char('-') + s.end.toString(QStringLiteral("HH:mm"));
    return parts.join(QLatin1Char(','));
}

// 1 March 2031 is a Saturday, so march(3) is a Monday, march(7) a Friday, march(8) a Saturday and
// march(10) the Monday after. The weekend rows rest on these weekdays.
QDate march(int day)
{
    return QDate(2031, 3, day);
}

QDateTime dt(const QString &text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
}

/// A calendar of busy times by date: "2031-03-03 10:00-11:00"; dates listed as waiting answer "not yet".
struct FakeCalendar {
    // A date without an entry counts as entirely free.
    QMap<QDate, QList<VelaTimeSlot>> busy;
    // Looked up before unavailable, so a date in both lists answers Waiting.
    QList<QDate> waiting;
    QList<QDate> unavailable;
    // The digits are Qt's day numbers, 1 for Monday to 7 for Sunday; the default is Monday to
    // Friday, and an empty text leaves no working day at all.
    QString workdays = QStringLiteral("12345");
    // The dates passed to the visit callback, in the order of the calls; it grows over several
    // searches until a test clears it.
    QList<QDate> visited;

    // The first ten characters are the ISO date, the eleventh is the blank, and the rest goes to
    // slotsOf(). Lines for the same date are appended to one another, so two lines reach the
    // search in the order given here.
    void add(const QStringList &lines)
    {
        for (const QString &line : lines) {
            const QDate date = QDate::fromString(line.left(10), Qt::ISODate);
            busy[date] += slotsOf(line.mid(11));
        }
    }
    // The callbacks capture this, so the FakeCalendar has to outlive the returned Calendar. In
    // exchange they read the fields at the time of the call: changes made to waiting or workdays
    // later are seen as well.
    VelaFindTimeSearch::Calendar calendar()
    {
        VelaFindTimeSearch::Calendar c;
        c.isWorkingDay = [this](const QDate &d) {
            return workdays.contains(QString::number(d.dayOfWeek()));
        };
        // The list behind out is written for a Ready day only; with the two other answers it stays
        // as the caller passed it.
        c.busyTimes = [this](const QDate &d, QList<VelaTimeSlot> *out) {
            if (waiting.contains(d))
                return VelaFindTimeSearch::Waiting;
            if (unavailable.contains(d))
                return VelaFindTimeSearch::Unavailable;
            *out = busy.value(d);
            return VelaFindTimeSearch::Ready;
        };
        c.visit = [this](const QDate &d) {
            visited.append(d);
        };
        return c;
    }
};

// The common ground of the tests: a window from 09:00 to 17:00, which is eight hours, working days
// only, and a today of 1 March, from which the horizon is counted. A test that needs something
// else changes the returned copy.
VelaFindTimeSearch::Query query(int number, VelaFindTimeSearch::Unit unit, const QDate &from, const QDate &proposal)
{
    VelaFindTimeSearch::Query q;
    q.number = number;
    q.unit = unit;
    q.earliest = QTime(9, 0);
    q.latest = QTime(17, 0);
    q.searchFrom = from;
    q.proposalDate = proposal;
    q.workDaysOnly = true;
    q.today = march(1);
    return q;
}
}

// The first three tests are table driven: the _data() function fills the rows and its partner runs
// once for each of them. The last three call search() directly because they look at more than one
// result: the days visited, the state between two calls, or the number of days asked for.
class TestVelaFindTimeSearch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void freeSlots_data();
    void freeSlots();
    void wantedLength_data();
    void wantedLength();
    void search_data();
    void search();
    void skippedDaysAreNotLookedAt();
    void pauseKeepsTheRunOfFreeDays();
    void horizonEndsEvenWithoutWorkingDays();
};

// Busy times and expected windows are texts for slotsOf() and textOf(). The latest end is not a
// column; freeSlots() below passes 17:00 for all rows.
void TestVelaFindTimeSearch::freeSlots_data()
{
    QTest::addColumn<QString>("busy");
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("nothing busy") << QString() << "09:00" << 60 << "09:00-17:00";
    QTest::newRow("inside") << "10:00-11:00"
                            << "09:00" << 60 << "09:00-10:00,11:00-17:00";
    QTest::newRow("covers the window") << "08:00-18:00"
                                       << "09:00" << 60 << "";
    QTest::newRow("exactly the window") << "09:00-17:00"
                                        << "09:00" << 60 << "";
    QTest::newRow("over the beginning") << "08:00-10:00"
                                        << "09:00" << 60 << "10:00-17:00";
    QTest::newRow("from the beginning") << "09:00-10:00"
                                        << "09:00" << 60 << "10:00-17:00";
    QTest::newRow("over the end") << "16:00-18:00"
                                  << "09:00" << 60 << "09:00-16:00";
    QTest::newRow("to the end") << "16:00-17:00"
                                << "09:00" << 60 << "09:00-16:00";
    QTest::newRow("after the latest end") << "18:00-19:00"
                                          << "09:00" << 60 << "09:00-17:00";
    QTest::newRow("before the earliest") << "07:00-09:00"
                                         << "09:00" << 60 << "09:00-17:00";
    // A busy time that ends at 09:00 or starts at 17:00 shares just a moment with the window and
    // takes nothing from it.
    QTest::newRow("touching does not block") << "08:00-09:00,17:00-18:00"
                                             << "09:00" << 60 << "09:00-17:00";
    // The piece from 09:00 to 09:30 is shorter than 120 minutes and is dropped; 10:00-12:00 is
    // exactly 120 and stays.
    QTest::newRow("two hours, in order") << "09:30-10:00,12:00-13:00"
                                         << "09:00" << 120 << "10:00-12:00,13:00-17:00";
    // Out of order the later window stays first; the search picks the earliest.
    QTest::newRow("two hours, out of order") << "12:00-13:00,09:30-10:00"
                                             << "09:00" << 120 << "13:00-17:00,10:00-12:00";
    // Both remaining pieces last 30 minutes, half of what is asked for.
    QTest::newRow("both parts too short") << "09:30-16:30"
                                          << "09:00" << 60 << "";
    QTest::newRow("short part dropped") << "09:30-10:00"
                                        << "09:00" << 60 << "10:00-17:00";
    // The second busy time has to cut what the first one left: 12:00-17:00 becomes 13:00-17:00.
    QTest::newRow("overlapping busy times") << "10:00-12:00,11:00-13:00"
                                            << "09:00" << 60 << "09:00-10:00,13:00-17:00";
    // 11:00-12:00 falls into time already taken and must not bring any of it back.
    QTest::newRow("nested busy times") << "10:00-14:00,11:00-12:00"
                                       << "09:00" << 60 << "09:00-10:00,14:00-17:00";
    QTest::newRow("split twice") << "10:00-11:00,13:00-14:00"
                                 << "09:00" << 60 << "09:00-10:00,11:00-13:00,14:00-17:00";
    QTest::newRow("continuing later in the day") << "10:00-11:00"
                                                 << "10:00" << 60 << "11:00-17:00";
    // The start lies behind the latest end of 17:00, so the result is empty and not a window
    // running backwards.
    QTest::newRow("from past the latest end") << QString() << "17:30" << 60 << "";
    // The limit is inclusive: 60 free minutes are enough for 60 wanted ones.
    QTest::newRow("window exactly the length") << "10:00-16:00"
                                               << "09:00" << 60 << "09:00-10:00,16:00-17:00";
}

void TestVelaFindTimeSearch::freeSlots()
{
    QFETCH(QString, busy);
    QFETCH(QString, from);
    QFETCH(int, minutes);
    QFETCH(QString, expected);
    // The tables count in minutes, while freeSlots() takes the length in seconds.
    QCOMPARE(textOf(VelaFindTimeSearch::freeSlots(slotsOf(busy), t(from), QTime(17, 0), minutes * 60)), expected);
}

void TestVelaFindTimeSearch::wantedLength_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("seconds");
    QTest::newRow("one hour") << 1 << int(VelaFindTimeSearch::Hours) << 3600;
    QTest::newRow("three hours") << 3 << int(VelaFindTimeSearch::Hours) << 3 * 3600;
    // A free day is a day whose whole window is free, however many days are wanted.
    QTest::newRow("one day") << 1 << int(VelaFindTimeSearch::Days) << 8 * 3600;
    // The length stays at 28800 seconds for four days, since it is compared with the window of a
    // single day. How many such days follow one another is counted by search() through dayCount.
    QTest::newRow("four days") << 4 << int(VelaFindTimeSearch::Days) << 8 * 3600;
}

void TestVelaFindTimeSearch::wantedLength()
{
    QFETCH(int, number);
    QFETCH(int, unit);
    QFETCH(int, seconds);
    const VelaFindTimeSearch::Query q = query(number, VelaFindTimeSearch::Unit(unit), march(3), march(3));
    QCOMPARE(VelaFindTimeSearch::wantedLength(q), seconds);
}

// The columns date and time are where the walk starts, as a continuation would pass them, and an
// empty time means none was given. searchFrom and proposalDate go into the query; the time counts
// only if date is the proposal's day.
void TestVelaFindTimeSearch::search_data()
{
    QTest::addColumn<QStringList>("busy");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("unit");
    QTest::addColumn<bool>("workDaysOnly");
    QTest::addColumn<QDate>("searchFrom");
    QTest::addColumn<QDate>("proposalDate");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<VelaFindTimeSearch::Status>("status");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");

    // QTest checks that a cell has exactly the type of its column. The unit column is int, so the
    // enumerators are converted here, while found and none below stay of type Status.
    const int hours = VelaFindTimeSearch::Hours;
    const int days = VelaFindTimeSearch::Days;
    const auto found = VelaFindTimeSearch::Found;
    const auto none = VelaFindTimeSearch::NotFound;
    const QStringList oneBusy{QStringLiteral("2031-03-03 10:00-11:00")};

    QTest::newRow("another day than the proposal's: from the earliest beginning")
        << oneBusy << 1 << hours << true << march(3) << march(10) << march(3) << QString() << found << "2031-03-03 09:00"
        << "2031-03-03 10:00";
    // Going on from 10:00 meets the busy hour at once, so the next start is 11:00.
    QTest::newRow("find next after that proposal") << oneBusy << 1 << hours << true << march(3) << march(3) << march(3) << "10:00" << found
                                                   << "2031-03-03 11:00"
                                                   << "2031-03-03 12:00";
    QTest::newRow("two hours between two busy times") << QStringList{QStringLiteral("2031-03-03 09:30-10:00"), QStringLiteral("2031-03-03 12:00-13:00")} << 2
                                                      << hours << true << march(3) << march(10) << march(3) << QString() << found << "2031-03-03 10:00"
                                                      << "2031-03-03 12:00";
    // For these busy times freeSlots() returns 13:00-17:00 before 10:00-12:00, as its own table
    // shows. Taking the first entry would propose 13:00; the search has to compare the starts.
    QTest::newRow("busy times out of order: still the earliest window")
        << QStringList{QStringLiteral("2031-03-03 12:00-13:00"), QStringLiteral("2031-03-03 09:30-10:00")} << 2 << hours << true << march(3) << march(10)
        << march(3) << QString() << found << "2031-03-03 10:00"
        << "2031-03-03 12:00";
    QTest::newRow("the proposal's own day: after the proposal's end")
        << QStringList() << 1 << hours << true << march(4) << march(4) << march(4) << "14:00" << found << "2031-03-04 14:00"
        << "2031-03-04 15:00";
    QTest::newRow("a continuation time is only used on the proposal's day")
        << QStringList() << 1 << hours << true << march(4) << march(3) << march(4) << "14:00" << found << "2031-03-04 09:00"
        << "2031-03-04 10:00";
    QTest::newRow("never before the earliest beginning")
        << QStringList() << 1 << hours << true << march(4) << march(4) << march(4) << "07:00" << found << "2031-03-04 09:00"
        << "2031-03-04 10:00";
    // From 16:30 there are 30 minutes left until 17:00, too few for an hour. The next day starts
    // at 09:00 again; the continuation time is not carried over.
    QTest::newRow("continuing at the end of the day goes on the next day")
        << QStringList() << 1 << hours << true << march(4) << march(4) << march(4) << "16:30" << found << "2031-03-05 09:00"
        << "2031-03-05 10:00";
    QTest::newRow("busy all day: the next day") << QStringList{QStringLiteral("2031-03-03 08:00-18:00")} << 1 << hours << true << march(3) << march(10)
                                                << march(3) << QString() << found << "2031-03-04 09:00"
                                                << "2031-03-04 10:00";
    QTest::newRow("a day: busy after the latest end does not matter") << QStringList{QStringLiteral("2031-03-03 18:00-20:00")} << 1 << days << true << march(3)
                                                                      << march(10) << march(3) << QString() << found << "2031-03-03 09:00"
                                                                      << "2031-03-03 17:00";
    // Monday the 3rd is free and counts one, Tuesday's meeting sets the count back, and Wednesday
    // and Thursday make two. The result runs from 09:00 on the first day of the run to 17:00 on
    // its last.
    QTest::newRow("two days: a busy day restarts the count") << QStringList{QStringLiteral("2031-03-04 10:00-11:00")} << 2 << days << true << march(3)
                                                             << march(10) << march(3) << QString() << found << "2031-03-05 09:00"
                                                             << "2031-03-06 17:00";
    QTest::newRow("two days in a row") << QStringList() << 2 << days << true << march(3) << march(10) << march(3) << QString() << found << "2031-03-03 09:00"
                                       << "2031-03-04 17:00";
    // Friday the 7th is free, but Monday the 10th does not follow it directly. The skipped weekend
    // breaks the run, so counting starts anew on Monday and ends on Tuesday.
    QTest::newRow("two days: a weekend between ends the run")
        << QStringList() << 2 << days << true << march(7) << march(10) << march(7) << QString() << found << "2031-03-10 09:00"
        << "2031-03-11 17:00";
    QTest::newRow("working days only skips the weekend")
        << QStringList() << 1 << hours << true << march(8) << march(3) << march(8) << QString() << found << "2031-03-10 09:00"
        << "2031-03-10 10:00";
    QTest::newRow("every day otherwise") << QStringList() << 1 << hours << false << march(8) << march(3) << march(8) << QString() << found << "2031-03-08 09:00"
                                         << "2031-03-08 10:00";
    // Nine hours never fit into a window of eight, whatever the day, so the answer is NotFound
    // with both times left invalid.
    QTest::newRow("longer than the window") << QStringList() << 9 << hours << true << march(3) << march(3) << march(3) << QString() << none << QString()
                                            << QString();
}

void TestVelaFindTimeSearch::search()
{
    QFETCH(QStringList, busy);
    QFETCH(int, number);
    QFETCH(int, unit);
    QFETCH(bool, workDaysOnly);
    QFETCH(QDate, searchFrom);
    QFETCH(QDate, proposalDate);
    QFETCH(QDate, date);
    QFETCH(QString, time);
    QFETCH(VelaFindTimeSearch::Status, status);
    QFETCH(QString, start);
    QFETCH(QString, end);

    FakeCalendar calendar;
    calendar.add(busy);
    VelaFindTimeSearch::Query q = query(number, VelaFindTimeSearch::Unit(unit), searchFrom, proposalDate);
    q.workDaysOnly = workDaysOnly;
    int dayCount = 0;
    // dayCount is passed in and changed by the search; zero means that no run of free days is
    // under way. An empty time cell becomes an invalid QTime, the sign for starting at the
    // earliest beginning.
    const VelaFindTimeSearch::Result r = VelaFindTimeSearch::search(q, date, time.isEmpty() ? QTime() : t(time), dayCount, calendar.calendar());
    QCOMPARE(r.status, status);
    QCOMPARE(r.start, start.isEmpty() ? QDateTime() : dt(start));
    QCOMPARE(r.end, end.isEmpty() ? QDateTime() : dt(end));
}

// Friday the 7th is busy all day and Monday the 10th has room, so the walk passes a weekend. The
// visit callback must hear of the two working days and of neither day between.
void TestVelaFindTimeSearch::skippedDaysAreNotLookedAt()
{
    FakeCalendar calendar;
    calendar.add({QStringLiteral("2031-03-07 08:00-18:00")});
    int dayCount = 0;
    const VelaFindTimeSearch::Result r =
        VelaFindTimeSearch::search(query(1, VelaFindTimeSearch::Hours, march(7), march(3)), march(7), QTime(), dayCount, calendar.calendar());
    QCOMPARE(r.start, QDateTime(march(10), QTime(9, 0)));
    QCOMPARE(calendar.visited, (QList<QDate>{march(7), march(10)}));
}

// A search that meets a Waiting day returns to its caller, who calls again with continueDate,
// continueTime and the same dayCount. The test plays that caller.
void TestVelaFindTimeSearch::pauseKeepsTheRunOfFreeDays()
{
    FakeCalendar calendar;
    calendar.waiting = {march(4)};
    const VelaFindTimeSearch::Query q = query(2, VelaFindTimeSearch::Days, march(3), march(10));
    int dayCount = 0;
    // Monday the 3rd is free and brings dayCount to 1; Tuesday the 4th then answers Waiting.
    VelaFindTimeSearch::Result r = VelaFindTimeSearch::search(q, march(3), QTime(), dayCount, calendar.calendar());
    QCOMPARE(r.status, VelaFindTimeSearch::Paused);
    QCOMPARE(r.continueDate, march(4));
    // Only on the day to start from does the continuation keep its time.
    QVERIFY(!r.continueTime.isValid());
    QCOMPARE(dayCount, 1);

    calendar.waiting.clear();
    // This walk begins on the 4th, yet the result has to start on the 3rd. That works only because
    // dayCount still holds 1 from the first call.
    r = VelaFindTimeSearch::search(q, r.continueDate, r.continueTime, dayCount, calendar.calendar());
    QCOMPARE(r.status, VelaFindTimeSearch::Found);
    QCOMPARE(r.start, QDateTime(march(3), QTime(9, 0)));
    QCOMPARE(r.end, QDateTime(march(4), QTime(17, 0)));

    // Paused on the first day, the time to go on from is kept.
    calendar.waiting = {march(5)};
    // A new search has to begin at zero, or the run found above would be counted into it.
    dayCount = 0;
    r = VelaFindTimeSearch::search(query(1, VelaFindTimeSearch::Hours, march(5), march(5)), march(5), QTime(11, 0), dayCount, calendar.calendar());
    QCOMPARE(r.status, VelaFindTimeSearch::Paused);
    QCOMPARE(r.continueDate, march(5));
    QCOMPARE(r.continueTime, QTime(11, 0));

    calendar.waiting.clear();
    // Unlike Waiting, Unavailable ends the search with Failed, and no start may be reported.
    calendar.unavailable = {march(5)};
    r = VelaFindTimeSearch::search(query(1, VelaFindTimeSearch::Hours, march(5), march(5)), march(5), QTime(11, 0), dayCount, calendar.calendar());
    QCOMPARE(r.status, VelaFindTimeSearch::Failed);
    QVERIFY(!r.start.isValid());
}

void TestVelaFindTimeSearch::horizonEndsEvenWithoutWorkingDays()
{
    FakeCalendar calendar;
    VelaFindTimeSearch::Query q = query(1, VelaFindTimeSearch::Hours, march(3), march(10));
    // Busy every day: the walk stops a year after today.
    VelaFindTimeSearch::Calendar c = calendar.calendar();
    int looked = 0;
    // Replaces the fake's answer to count how many days are asked for. The visit callback of the
    // copy still writes to calendar.visited.
    c.busyTimes = [&looked](const QDate &, QList<VelaTimeSlot> *out) {
        ++looked;
        // Covers the whole window from 09:00 to 17:00, so no day can end the walk early.
        out->append(VelaTimeSlot{QTime(0, 0), QTime(23, 59)});
        return VelaFindTimeSearch::Ready;
    };
    // With weekends included the walk asks for each date, which makes the expected number a plain
    // difference of days.
    q.workDaysOnly = false;
    int dayCount = 0;
    VelaFindTimeSearch::Result r = VelaFindTimeSearch::search(q, march(3), QTime(), dayCount, c);
    QCOMPARE(r.status, VelaFindTimeSearch::NotFound);
    // From 3 March up to 365 days after 1 March, the last day included.
    QCOMPARE(looked, int(march(3).daysTo(march(1).addDays(365))) + 1);

    // No working day at all must not run for ever.
    calendar.workdays.clear();
    // The walk above may have left its days in the list, while the last check needs it to hold
    // those of the second walk alone.
    calendar.visited.clear();
    q.workDaysOnly = true;
    r = VelaFindTimeSearch::search(q, march(3), QTime(), dayCount, calendar.calendar());
    QCOMPARE(r.status, VelaFindTimeSearch::NotFound);
    QVERIFY(calendar.visited.isEmpty());
}

ORVIA_TEST_GUILESS_MAIN(TestVelaFindTimeSearch)

#include "testvelafindtimesearch.moc"

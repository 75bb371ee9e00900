// SPDX-License-Identifier: GPL-2.0-or-later
#include <QTest>

#include <ctime>

#include <unistd.h>

#include "model/velaclock.h"
#include "model/velaentry.h"
#include "testsupport/testmain.h"

namespace
{
// Names the zone for the C library, which Qt asks for local times.
void setZone(const char *zone)
{
    qputenv("TZ", zone);
    tzset();
}

// Everything a local date-time answers, so that a copy from the cache and a
// date-time built anew cannot differ unseen.
QString describe(const QDateTime &dt)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
        .arg(dt.isValid())
        .arg(dt.date().toString(Qt::ISODate), dt.time().toString(Qt::ISODateWithMs))
        .arg(dt.timeSpec())
        .arg(dt.offsetFromUtc())
        .arg(dt.isDaylightTime())
        .arg(dt.isValid() ? dt.toMSecsSinceEpoch() : 0);
}

// QDateTime(date, time), and where the time falls into Berlin's hour skipped
// in spring, the time it is read as: an hour later.
QDateTime existingTime(const QDate &date, const QTime &time)
{
    const QDateTime dt(date, time);
    return dt.isValid() || !date.isValid() || !time.isValid() ? dt : QDateTime(date, time.addSecs(3600));
}
}

class TestVelaClock : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        setZone("Europe/Berlin");
    }

    void keepTimeZoneFirst()
    {
        // The zone stays as it was named, now first in the environment, and nothing else is lost.
        qputenv("ORVIA_TEST_BEFORE", "1");
        setZone("Europe/Berlin");
        qputenv("ORVIA_TEST_AFTER", "2");
        int count = 0;
        while (environ[count])
            ++count;
        VelaClock::keepTimeZone();
        QCOMPARE(QByteArray(environ[0]), QByteArray("TZ=Europe/Berlin"));
        int after = 0;
        while (environ[after])
            ++after;
        QCOMPARE(after, count);
        QCOMPARE(qgetenv("ORVIA_TEST_BEFORE"), QByteArray("1"));
        QCOMPARE(qgetenv("ORVIA_TEST_AFTER"), QByteArray("2"));
        QCOMPARE(QDateTime(QDate(2026, 7, 1), QTime(12, 0)).offsetFromUtc(), 2 * 3600);
    }

    void localDateTime_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        // Where the wall-clock time does not exist: the time it is read as.
        QTest::addColumn<QTime>("existing");
        QTest::newRow("winter") << QDate(2026, 1, 12) << QTime(9, 30) << QTime();
        QTest::newRow("summer") << QDate(2026, 7, 1) << QTime(18, 45) << QTime();
        QTest::newRow("before the gap") << QDate(2026, 3, 29) << QTime(1, 59) << QTime();
        QTest::newRow("gap starts") << QDate(2026, 3, 29) << QTime(2, 0) << QTime(3, 0);
        QTest::newRow("in the gap") << QDate(2026, 3, 29) << QTime(2, 30) << QTime(3, 30);
        QTest::newRow("gap ends") << QDate(2026, 3, 29) << QTime(2, 59, 59, 999) << QTime(3, 59, 59, 999);
        QTest::newRow("after the gap") << QDate(2026, 3, 29) << QTime(3, 0) << QTime();
        QTest::newRow("fold starts") << QDate(2026, 10, 25) << QTime(2, 0) << QTime();
        QTest::newRow("twice") << QDate(2026, 10, 25) << QTime(2, 30) << QTime();
        QTest::newRow("after the fold") << QDate(2026, 10, 25) << QTime(3, 0) << QTime();
        QTest::newRow("midnight") << QDate(2026, 10, 25) << QTime(0, 0) << QTime();
        QTest::newRow("last minute") << QDate(2026, 12, 31) << QTime(23, 59, 59, 999) << QTime();
        QTest::newRow("leap day") << QDate(2028, 2, 29) << QTime(12, 0) << QTime();
        QTest::newRow("before 1970") << QDate(1960, 6, 1) << QTime(12, 0) << QTime();
        QTest::newRow("year one") << QDate(1, 1, 1) << QTime(8, 0) << QTime();
        QTest::newRow("far future") << QDate(400000, 1, 1) << QTime(8, 0) << QTime();
        QTest::newRow("invalid time") << QDate(2026, 5, 7) << QTime() << QTime();
        QTest::newRow("invalid date") << QDate() << QTime(8, 0) << QTime();
    }

    void localDateTime()
    {
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(QTime, existing);
        const QDateTime built(date, existing.isValid() ? existing : time);
        const QString expected = describe(built);
        QCOMPARE(describe(VelaClock::localDateTime(date, time)), expected);
        {
            const VelaClock::LocalTimes times;
            QCOMPARE(describe(VelaClock::localDateTime(date, time)), expected);
            // The second time from the cache.
            QCOMPARE(describe(VelaClock::localDateTime(date, time)), expected);
            QCOMPARE(VelaClock::localDateTime(date, time), built);
        }
        QCOMPARE(describe(VelaClock::localDateTime(date, time)), expected);
    }

    void manyTimes()
    {
        // Far more than the first table holds, asked for twice in another order:
        // every answer is the one for its own date and time.
        const VelaClock::LocalTimes times;
        const QDate first(2026, 3, 1);
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 12000; ++i) {
                const int k = round == 0 ? i : 11999 - i;
                const QDate date = first.addDays(k % 300);
                const QTime time(k / 300 % 24, (k * 7) % 60);
                QCOMPARE(describe(VelaClock::localDateTime(date, time)), describe(existingTime(date, time)));
            }
        }
    }

    void twiceTimeAsWithoutCache()
    {
        // The hour that exists twice gets the offset of the date-time built
        // before it (mktime() guesses from its last answer). With the cache,
        // which builds nothing for the times it holds, the choices stay those
        // made without it.
        const QDateTime summer(QDate(2026, 7, 1), QTime(9, 0));
        const QDateTime winter(QDate(2026, 12, 1), QTime(9, 0));
        const QDateTime twice(QDate(2026, 10, 25), QTime(2, 30));
        const QDateTime twiceToo(QDate(2026, 10, 25), QTime(2, 15));
        const QDateTime gap(QDate(2026, 3, 29), QTime(2, 30));
        const QList<QDateTime> asked =
            {summer, twice, winter, twice, summer, twice, winter, twice, twiceToo, summer, gap, twiceToo, winter, gap, summer, twice};
        const auto answers = [&asked]() {
            // Looked at only afterwards: asking for the offset converts too.
            QList<QDateTime> got;
            QDateTime(QDate(2026, 1, 1), QTime(12, 0)).toMSecsSinceEpoch();
            for (const QDateTime &dt : asked)
                got << VelaClock::localDateTime(dt.date(), dt.time());
            QStringList out;
            for (const QDateTime &dt : qAsConst(got))
                out << describe(dt);
            return out;
        };
        const QStringList anew = answers();
        // Both offsets occur, so the test sees a wrong choice.
        QVERIFY(anew.at(1) != anew.at(3));
        const VelaClock::LocalTimes times;
        QCOMPARE(answers(), anew);
        QCOMPARE(answers(), anew);
    }

    void moreTimesThanKept()
    {
        // Past the most it keeps (a run of days for each time of day), the
        // cache builds each date-time anew; the answers stay right.
        const VelaClock::LocalTimes times;
        const QDate date(2026, 5, 7);
        for (int round = 0; round < 2; ++round) {
            for (int ms = 0; ms < 20000; ++ms) {
                const QTime time = QTime(9, 0).addMSecs(ms * 7);
                QCOMPARE(VelaClock::localDateTime(date, time), QDateTime(date, time));
            }
        }
    }

    void scopeEndsWithZone()
    {
        // What one cache built is not handed out after it ends, when the zone may be another.
        const QDate date(2026, 7, 1);
        const QTime time(12, 0);
        {
            const VelaClock::LocalTimes times;
            QCOMPARE(VelaClock::localDateTime(date, time).offsetFromUtc(), 2 * 3600);
        }
        setZone("America/New_York");
        {
            const VelaClock::LocalTimes times;
            QCOMPARE(VelaClock::localDateTime(date, time).offsetFromUtc(), -4 * 3600);
        }
        setZone("Europe/Berlin");
        const VelaClock::LocalTimes outer;
        QCOMPARE(VelaClock::localDateTime(date, time).offsetFromUtc(), 2 * 3600);
        {
            const VelaClock::LocalTimes inner;
            QCOMPARE(VelaClock::localDateTime(date, time).offsetFromUtc(), 2 * 3600);
        }
        QCOMPARE(VelaClock::localDateTime(date, time).offsetFromUtc(), 2 * 3600);
    }

    void recurrenceAcrossDaylightSaving_data()
    {
        QTest::addColumn<QTime>("startTime");
        QTest::addColumn<QTime>("endTime");
        QTest::newRow("in the gap and twice") << QTime(2, 30) << QTime(3, 15);
        QTest::newRow("ordinary") << QTime(10, 0) << QTime(11, 0);
        QTest::newRow("around midnight") << QTime(23, 30) << QTime(0, 30);
    }

    void recurrenceAcrossDaylightSaving()
    {
        // Weekly on Sundays from before the spring change to after the autumn
        // one: the instances are the entry's times moved by setDate(), whether
        // or not a cache serves them.
        QFETCH(QTime, startTime);
        QFETCH(QTime, endTime);
        const QDate firstDay(2026, 3, 15);
        const QDate lastDay = endTime < startTime ? firstDay.addDays(1) : firstDay;
        VelaEntry entry(7, 1, QDateTime(firstDay, startTime), QDateTime(lastDay, endTime));
        entry.recurringtype = 2;
        entry.occurevery = 1;
        entry.occurdays = {7};
        entry.occurenddate = QDate(2026, 11, 8);

        QStringList expected;
        for (QDate day = firstDay.addDays(7); day < entry.occurenddate; day = day.addDays(7)) {
            QDateTime start = entry.start;
            start.setDate(day);
            // On the day of the change to summer time 02:30 does not exist: it is read as 03:30 (Berlin's gap is an hour).
            if (!start.isValid())
                start = QDateTime(day, startTime.addSecs(3600));
            QDateTime end = entry.end;
            end.setDate(day.addDays(firstDay.daysTo(lastDay)));
            expected << describe(start) + QLatin1Char('/') + describe(end);
        }
        QCOMPARE(expected.size(), 33);

        const auto instances = [&entry]() {
            entry.updRecurrence();
            QStringList out;
            const VelaEntryList made = entry.instances();
            for (const VelaEntry *i : made)
                out << describe(i->start) + QLatin1Char('/') + describe(i->end);
            return out;
        };
        QCOMPARE(instances(), expected);
        QDateTime(QDate(2026, 1, 1), QTime(12, 0)).toMSecsSinceEpoch();
        const VelaClock::LocalTimes times;
        QCOMPARE(instances(), expected);
        QCOMPARE(instances(), expected);
    }
};

ORVIA_TEST_GUILESS_MAIN(TestVelaClock)
#include "testvelaclock.moc"

// SPDX-License-Identifier: GPL-2.0-or-later
#include <QLocale>
#include <QTest>

#include <climits>
#include <memory>

#include "model/velaclock.h"
#include "model/velaentry.h"

namespace
{
struct Rule {
    int type = 0;
    int every = 1;
    QList<int> days;
    int dayNumber = 0;
    QDate endDate;
    int endCount = 0;
};

VelaEntry *makeEntry(const Rule &rule, const QDateTime &start, const QDateTime &end)
{
    auto *e = new VelaEntry(5, 1, start, end);
    e->recurringtype = rule.type;
    e->occurevery = rule.every;
    e->occurdays = rule.days;
    e->occurdaynumber = rule.dayNumber;
    e->occurenddate = rule.endDate;
    e->occurendcount = rule.endCount;
    return e;
}

QList<QDate> instanceDates(const VelaEntry *e, int max)
{
    QList<QDate> dates;
    for (const VelaEntry *instance : e->instances) {
        if (dates.size() == max)
            break;
        dates.append(instance->start.date());
    }
    return dates;
}
}

Q_DECLARE_METATYPE(Rule)

class TestVelaRecurrence : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void expand_data();
    void expand();
    void instanceFields();
    void multiDayInstance();
    void instanceIsNotExpanded();
    void reexpandReplaces();
    void horizonFollowsToday();
    void text_data();
    void text();
    void textSundayFirstKeepsListOrder();
};

void TestVelaRecurrence::initTestCase()
{
    VelaClock::setNowForTesting(QDateTime(QDate(2024, 1, 1), QTime(12, 0)));
}

void TestVelaRecurrence::cleanupTestCase()
{
    VelaClock::setNowForTesting(QDateTime());
}

void TestVelaRecurrence::init()
{
    QLocale::setDefault(QLocale(QStringLiteral("en_GB")));
}

void TestVelaRecurrence::expand_data()
{
    QTest::addColumn<Rule>("rule");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QList<QDate>>("first");
    QTest::addColumn<int>("count");

    const QDate mon(2024, 1, 1);
    // Today is pinned to 1 January 2024, so the horizon is 20 January 2026.
    QTest::newRow("count 1: the entry alone") << Rule{1, 1, {}, 0, {}, 1} << mon << QList<QDate>{} << 0;
    QTest::newRow("count 5: four instances") << Rule{1, 1, {}, 0, {}, 5} << mon << QList<QDate>{{2024, 1, 2}, {2024, 1, 3}, {2024, 1, 4}, {2024, 1, 5}} << 4;
    QTest::newRow("daily every 3") << Rule{1, 3, {}, 0, {}, 4} << mon << QList<QDate>{{2024, 1, 4}, {2024, 1, 7}, {2024, 1, 10}} << 3;
    QTest::newRow("daily to the horizon") << Rule{1, 1, {}, 0, {}, 0} << mon << QList<QDate>{{2024, 1, 2}} << 749;
    QTest::newRow("daily, none on the end date") << Rule{1, 1, {}, 0, QDate(2024, 1, 5), 0} << mon << QList<QDate>{{2024, 1, 2}, {2024, 1, 3}, {2024, 1, 4}}
                                                 << 3;
    QTest::newRow("end date before count") << Rule{1, 1, {}, 0, QDate(2024, 1, 4), 10} << mon << QList<QDate>{{2024, 1, 2}, {2024, 1, 3}} << 2;
    QTest::newRow("count before end date") << Rule{1, 1, {}, 0, QDate(2024, 6, 1), 3} << mon << QList<QDate>{{2024, 1, 2}, {2024, 1, 3}} << 2;

    QTest::newRow("weekly Mon+Wed from Monday") << Rule{2, 1, {1, 3}, 0, {}, 0} << mon << QList<QDate>{{2024, 1, 3}, {2024, 1, 8}, {2024, 1, 10}, {2024, 1, 15}}
                                                << 214;
    QTest::newRow("weekly Mon+Wed from Tuesday") << Rule{2, 1, {1, 3}, 0, {}, 3} << QDate(2024, 1, 2) << QList<QDate>{{2024, 1, 3}, {2024, 1, 8}} << 2;
    QTest::newRow("weekly Mon+Wed every 2 from Wednesday")
        << Rule{2, 2, {1, 3}, 0, {}, 4} << QDate(2024, 1, 3) << QList<QDate>{{2024, 1, 15}, {2024, 1, 17}, {2024, 1, 29}} << 3;
    QTest::newRow("weekly one day") << Rule{2, 1, {5}, 0, {}, 3} << QDate(2024, 1, 5) << QList<QDate>{{2024, 1, 12}, {2024, 1, 19}} << 2;
    // Lists stored Sunday first (a Sunday-start locale) step in calendar order.
    QTest::newRow("weekly Sun+Mon+Wed stored Sunday first, from Sunday")
        << Rule{2, 1, {7, 1, 3}, 0, {}, 5} << QDate(2024, 1, 7) << QList<QDate>{{2024, 1, 8}, {2024, 1, 10}, {2024, 1, 14}, {2024, 1, 15}} << 4;
    QTest::newRow("weekly Sun+Mon+Wed stored Sunday first, every 2")
        << Rule{2, 2, {7, 1, 3}, 0, {}, 5} << mon << QList<QDate>{{2024, 1, 3}, {2024, 1, 7}, {2024, 1, 15}, {2024, 1, 17}} << 4;

    QTest::newRow("monthly on the 31st") << Rule{3, 1, {31}, 0, {}, 5} << QDate(2024, 1, 31)
                                         << QList<QDate>{{2024, 2, 29}, {2024, 3, 31}, {2024, 4, 30}, {2024, 5, 31}} << 4;
    QTest::newRow("monthly on the 31st, common year") << Rule{3, 1, {31}, 0, {}, 3} << QDate(2023, 1, 31) << QList<QDate>{{2023, 2, 28}, {2023, 3, 31}} << 2;
    QTest::newRow("monthly every 2 on the 15th") << Rule{3, 2, {15}, 0, {}, 3} << QDate(2024, 1, 15) << QList<QDate>{{2024, 3, 15}, {2024, 5, 15}} << 2;
    QTest::newRow("monthly fifth Friday is the last") << Rule{3, 1, {5}, 5, {}, 5} << QDate(2024, 1, 26)
                                                      << QList<QDate>{{2024, 2, 23}, {2024, 3, 29}, {2024, 4, 26}, {2024, 5, 31}} << 4;
    QTest::newRow("monthly last Friday") << Rule{3, 1, {5}, -1, {}, 4} << QDate(2024, 1, 26) << QList<QDate>{{2024, 2, 23}, {2024, 3, 29}, {2024, 4, 26}} << 3;
    QTest::newRow("monthly second Tuesday") << Rule{3, 1, {2}, 2, {}, 4} << QDate(2024, 1, 9) << QList<QDate>{{2024, 2, 13}, {2024, 3, 12}, {2024, 4, 9}} << 3;
    QTest::newRow("monthly first Monday") << Rule{3, 1, {1}, 1, {}, 3} << QDate(2024, 1, 1) << QList<QDate>{{2024, 2, 5}, {2024, 3, 4}} << 2;

    QTest::newRow("yearly from 29 February") << Rule{4, 1, {}, 0, {}, 6} << QDate(2000, 2, 29)
                                             << QList<QDate>{{2001, 2, 28}, {2002, 2, 28}, {2003, 2, 28}, {2004, 2, 28}, {2005, 2, 28}} << 5;
    QTest::newRow("yearly every 2") << Rule{4, 2, {}, 0, QDate(2030, 1, 1), 0} << QDate(2024, 3, 1) << QList<QDate>{{2026, 3, 1}, {2028, 3, 1}} << 2;

    // Rules that cannot advance or have nothing to step to yield no instances.
    QTest::newRow("interval 0") << Rule{1, 0, {}, 0, {}, 0} << mon << QList<QDate>{} << 0;
    QTest::newRow("interval negative") << Rule{2, -1, {1}, 0, {}, 0} << mon << QList<QDate>{} << 0;
    QTest::newRow("weekly without days") << Rule{2, 1, {}, 0, {}, 0} << mon << QList<QDate>{} << 0;
    QTest::newRow("weekly with junk days") << Rule{2, 1, {0, 9}, 0, {}, 0} << mon << QList<QDate>{} << 0;
    QTest::newRow("monthly without day") << Rule{3, 1, {}, 0, {}, 0} << mon << QList<QDate>{} << 0;
    QTest::newRow("monthly on weekday 0") << Rule{3, 1, {0}, 2, {}, 0} << mon << QList<QDate>{} << 0;
    QTest::newRow("unknown rule") << Rule{5, 1, {1}, 0, {}, 0} << mon << QList<QDate>{} << 0;
    QTest::newRow("no rule") << Rule{0, 1, {1}, 0, {}, 5} << mon << QList<QDate>{} << 0;
    QTest::newRow("huge daily interval") << Rule{1, 2000000000, {}, 0, {}, 0} << mon << QList<QDate>{} << 0;
    // Steps past the date range give invalid dates; expansion must stop, not loop.
    QTest::newRow("huge weekly interval") << Rule{2, INT_MAX, {1}, 0, QDate(9999, 1, 1), 0} << mon << QList<QDate>{} << 0;
    QTest::newRow("huge monthly interval") << Rule{3, INT_MAX, {1}, 0, QDate(9999, 1, 1), 0} << mon << QList<QDate>{} << 0;
    QTest::newRow("huge monthly weekday interval") << Rule{3, INT_MAX, {1}, 1, QDate(9999, 1, 1), 0} << mon << QList<QDate>{} << 0;
    QTest::newRow("huge yearly interval") << Rule{4, INT_MAX, {}, 0, QDate(9999, 1, 1), 0} << mon << QList<QDate>{} << 0;
}

void TestVelaRecurrence::expand()
{
    QFETCH(Rule, rule);
    QFETCH(QDate, start);
    QFETCH(QList<QDate>, first);
    QFETCH(int, count);

    std::unique_ptr<VelaEntry> e(makeEntry(rule, QDateTime(start, QTime(9, 0)), QDateTime(start, QTime(10, 0))));
    e->updRecurrence();
    QCOMPARE(instanceDates(e.get(), first.size()), first);
    QCOMPARE(e->instances.size(), count);
    if (!e->instances.isEmpty()) {
        QVERIFY(e->instances.last()->start.date() < (rule.endDate.isValid() ? rule.endDate : QDate(2026, 1, 20)));
        for (int i = 1; i < e->instances.size(); ++i)
            QVERIFY(e->instances.at(i - 1)->start < e->instances.at(i)->start);
    }
}

void TestVelaRecurrence::instanceFields()
{
    std::unique_ptr<VelaEntry> e(makeEntry(Rule{1, 1, {}, 0, {}, 4}, QDateTime(QDate(2024, 1, 1), QTime(9, 15)), QDateTime(QDate(2024, 1, 1), QTime(10, 45))));
    e->globalid = 31;
    e->setTitle(QStringLiteral("Daily"));
    e->accounts.append(new VelaAccount(QStringLiteral("ann"), QString(), 1));
    e->updRecurrence();
    QCOMPARE(e->instances.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const VelaEntry *instance = e->instances.at(i);
        QCOMPARE(instance->localid, quint32(i + 1));
        QCOMPARE(instance->parentId, 5u);
        QVERIFY(instance->isInstance());
        QCOMPARE(instance->dirty, 0);
        QCOMPARE(instance->globalid, 31u);
        QCOMPARE(instance->title, QStringLiteral("Daily"));
        QCOMPARE(instance->recurringtype, 1);
        QCOMPARE(instance->start, QDateTime(QDate(2024, 1, 2 + i), QTime(9, 15)));
        QCOMPARE(instance->end, QDateTime(QDate(2024, 1, 2 + i), QTime(10, 45)));
        QCOMPARE(instance->accounts, e->accounts);
        QVERIFY(!instance->ownsAccounts);
        QVERIFY(instance->instances.isEmpty());
    }
    QCOMPARE(e->dirty, 1);
}

void TestVelaRecurrence::multiDayInstance()
{
    std::unique_ptr<VelaEntry> e(makeEntry(Rule{2, 1, {5}, 0, {}, 3}, QDateTime(QDate(2024, 1, 5), QTime(18, 0)), QDateTime(QDate(2024, 1, 7), QTime(12, 0))));
    e->updRecurrence();
    QCOMPARE(e->instances.size(), 2);
    QCOMPARE(e->instances.at(0)->start, QDateTime(QDate(2024, 1, 12), QTime(18, 0)));
    QCOMPARE(e->instances.at(0)->end, QDateTime(QDate(2024, 1, 14), QTime(12, 0)));
    QCOMPARE(e->instances.at(1)->end, QDateTime(QDate(2024, 1, 21), QTime(12, 0)));
}

void TestVelaRecurrence::instanceIsNotExpanded()
{
    std::unique_ptr<VelaEntry> e(makeEntry(Rule{1, 1, {}, 0, {}, 4}, QDateTime(QDate(2024, 1, 1), QTime(9, 0)), QDateTime(QDate(2024, 1, 1), QTime(10, 0))));
    e->parentId = 2;
    e->updRecurrence();
    QVERIFY(e->instances.isEmpty());
}

void TestVelaRecurrence::reexpandReplaces()
{
    std::unique_ptr<VelaEntry> e(makeEntry(Rule{1, 1, {}, 0, {}, 10}, QDateTime(QDate(2024, 1, 1), QTime(9, 0)), QDateTime(QDate(2024, 1, 1), QTime(10, 0))));
    e->updRecurrence();
    QCOMPARE(e->instances.size(), 9);
    e->occurendcount = 3;
    e->updRecurrence();
    QCOMPARE(e->instances.size(), 2);
    e->recurringtype = 0;
    e->updRecurrence();
    QVERIFY(e->instances.isEmpty());

    // A shallow copy does not own its instances; expanding it leaves the source's alone.
    e->recurringtype = 1;
    e->updRecurrence();
    VelaEntry copy(e.get(), false);
    copy.updRecurrence();
    QVERIFY(copy.ownsInstances);
    QCOMPARE(copy.instances.size(), 2);
    QVERIFY(copy.instances.at(0) != e->instances.at(0));
    QCOMPARE(e->instances.at(1)->start.date(), QDate(2024, 1, 3));
}

void TestVelaRecurrence::horizonFollowsToday()
{
    std::unique_ptr<VelaEntry> e(makeEntry(Rule{1, 1, {}, 0, {}, 0}, QDateTime(QDate(2024, 1, 1), QTime(9, 0)), QDateTime(QDate(2024, 1, 1), QTime(10, 0))));
    VelaClock::setNowForTesting(QDateTime(QDate(2024, 1, 11), QTime(8, 0)));
    e->updRecurrence();
    VelaClock::setNowForTesting(QDateTime(QDate(2024, 1, 1), QTime(12, 0)));
    QCOMPARE(e->instances.size(), 759);
    QCOMPARE(e->instances.last()->start.date(), QDate(2026, 1, 29));
}

void TestVelaRecurrence::text_data()
{
    QTest::addColumn<Rule>("rule");
    QTest::addColumn<QString>("text");

    QTest::newRow("none") << Rule{0, 1, {}, 0, {}, 5} << QString();
    QTest::newRow("daily") << Rule{1, 3, {}, 0, {}, 0} << QStringLiteral("Event will reoccur every 3 day(s).");
    QTest::newRow("weekly") << Rule{2, 2, {1, 3, 5}, 0, {}, 0}
                            << QStringLiteral("Event will reoccur every 2 week(s) on following day(s) Monday,Wednesday,Friday.");
    QTest::newRow("monthly on a day") << Rule{3, 1, {31}, 0, {}, 0} << QStringLiteral("Event will reoccur every 1 month(s) on 31 day of the month.");
    QTest::newRow("monthly first") << Rule{3, 2, {2}, 1, {}, 0} << QStringLiteral("Event will reoccur every 2 month(s) on first Tuesday.");
    QTest::newRow("monthly fourth") << Rule{3, 1, {4}, 4, {}, 0} << QStringLiteral("Event will reoccur every 1 month(s) on fourth Thursday.");
    QTest::newRow("monthly 5 is last") << Rule{3, 1, {5}, 5, {}, 0} << QStringLiteral("Event will reoccur every 1 month(s) on last Friday.");
    QTest::newRow("monthly -1 is last") << Rule{3, 1, {7}, -1, {}, 0} << QStringLiteral("Event will reoccur every 1 month(s) on last Sunday.");
    QTest::newRow("yearly") << Rule{4, 1, {}, 0, {}, 0} << QStringLiteral("Event will reoccur every 1 year(s) on 7 March.");
    QTest::newRow("count") << Rule{1, 1, {}, 0, {}, 4} << QStringLiteral("Event will reoccur every 1 day(s). Recurrence will end after 4 occurrences.");
    QTest::newRow("count and end date") << Rule{2, 1, {1}, 0, QDate(2024, 12, 24), 10}
                                        << QStringLiteral(
                                               "Event will reoccur every 1 week(s) on following day(s) Monday. Recurrence will end after 10 occurrences. "
                                               "Recurrence will end on 24/12/2024.");
    QTest::newRow("unknown rule keeps the end sentences") << Rule{6, 1, {}, 0, QDate(2024, 12, 24), 0} << QStringLiteral(" Recurrence will end on 24/12/2024.");
}

void TestVelaRecurrence::text()
{
    QFETCH(Rule, rule);
    std::unique_ptr<VelaEntry> e(makeEntry(rule, QDateTime(QDate(2024, 3, 7), QTime(9, 0)), QDateTime(QDate(2024, 3, 7), QTime(10, 0))));
    QTEST(e->getRecurrenceText(), "text");
}

void TestVelaRecurrence::textSundayFirstKeepsListOrder()
{
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    std::unique_ptr<VelaEntry> e(
        makeEntry(Rule{2, 1, {7, 1, 3}, 0, QDate(2024, 12, 24), 0}, QDateTime(QDate(2024, 3, 7), QTime(9, 0)), QDateTime(QDate(2024, 3, 7), QTime(10, 0))));
    e->updRecurrence();
    QCOMPARE(e->getRecurrenceText(),
             QStringLiteral("Event will reoccur every 1 week(s) on following day(s) Sunday,Monday,Wednesday. Recurrence will end on 12/24/24."));
    QCOMPARE(e->occurdays, (QList<int>{7, 1, 3}));
}

QTEST_GUILESS_MAIN(TestVelaRecurrence)
#include "testvelarecurrence.moc"

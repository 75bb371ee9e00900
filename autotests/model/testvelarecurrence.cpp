// SPDX-License-Identifier: GPL-2.0-or-later
#include <QLocale>
#include <QTest>

#include <climits>
#include <memory>

#include "model/velaclock.h"
#include "model/velaentry.h"
#include "model/velarecurrence.h"
#include "testsupport/testmain.h"

namespace
{
// One recurrence rule as a test row gives it. Rows fill it by position, in the order type,
// interval, days, day number, end date, count, so swapping two int fields would still compile and
// change what the rows mean. Rule{3, 1, {5}, -1, {}, 4} reads: monthly, every month, on the last
// Friday, no end date, four occurrences counting the entry itself.
struct Rule {
    int type = 0;
    int every = 1;
    QList<int> days;
    int dayNumber = 0;
    QDate endDate;
    int endCount = 0;
};

// The caller owns the result. Only the fields are set here; the caller runs updRecurrence()
// itself, so a test can still change the entry before that. The first constructor argument, 5,
// comes back as the parentId of the instances in instanceFields().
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

// The expansion as it was done before instances were made on demand: every
// occurrence at once, stepping from the start. The dates it gives are what the
// rule says, and what the instances made for any range must agree with.
QList<QDate> eagerDates(const VelaEntry &e)
{
    QList<QDate> dates;
    const QDate first = e.start.date();
    if (e.recurringtype <= 0 || e.occurevery < 1 || !first.isValid())
        return dates;
    QList<int> weekdays;
    int pos = 0;
    if (e.recurringtype == 2) {
        // The stored list may be in any order and hold junk or repeats. The stepping below needs a
        // clean ascending copy, because it goes round the list once per active week.
        for (int d : e.occurdays) {
            if (d >= 1 && d <= 7 && !weekdays.contains(d))
                weekdays.append(d);
        }
        std::sort(weekdays.begin(), weekdays.end());
        if (weekdays.isEmpty())
            return dates;
        // Finds the first listed day after the start's own weekday. With {1, 3, 7} and a Monday
        // start pos becomes 1, the Wednesday. With a Sunday start it runs to 3, past the end, and
        // the modulo takes it back to 0, the Monday.
        while (pos < weekdays.size() && weekdays.at(pos) <= first.dayOfWeek())
            ++pos;
        pos %= weekdays.size();
    } else if (e.recurringtype == 3) {
        // The first list element has two meanings: a day of the month when the day number is 0,
        // otherwise a weekday from 1 to 7. A monthly rule uses no later element.
        if (e.occurdays.isEmpty() || (e.occurdaynumber != 0 && (e.occurdays.first() < 1 || e.occurdays.first() > 7)))
            return dates;
    } else if (e.recurringtype != 1 && e.recurringtype != 4) {
        return dates;
    }
    // The count includes the entry itself, so a count of 5 leaves four instances and a count of 1
    // leaves none. Without a count the cap is 999999 instances.
    const int maxInstances = e.occurendcount > 0 ? e.occurendcount - 1 : 999999;
    const QDate horizon = e.occurenddate.isValid() ? e.occurenddate : VelaClock::today().addDays(750);
    QDate cur = first;
    while (dates.size() < maxInstances && cur < horizon) {
        QDate next;
        switch (e.recurringtype) {
        case 1:
            next = cur.addDays(e.occurevery);
            break;
        case 2: {
            const int d = weekdays.at(pos);
            const int w = cur.dayOfWeek();
            // A later weekday of the same week is reached directly; the interval counts only when
            // the step goes on to another week. Every 2 weeks, from Wednesday 3 January 2024 to a
            // Monday: 14 - 3 + 1 = 12 days, so 15 January. The product is taken in qint64 because
            // 7 times a large interval overflows an int.
            next = w < d ? cur.addDays(d - w) : cur.addDays(7 * qint64(e.occurevery) - w + d);
            pos = (pos + 1) % weekdays.size();
            break;
        }
        case 3: {
            const int day = e.occurdays.first();
            next = cur.addMonths(e.occurevery);
            if (e.occurdaynumber == 0) {
                // addMonths() shortens the day to fit the month, and that would stick: 31 January
                // gives 29 February, from which the next step gives 29 March. Setting the day
                // again restores 31 March. In April 31 does not fit, and the 30th stays.
                if (next.isValid() && next.day() != day && day >= 1 && day <= next.daysInMonth())
                    next.setDate(next.year(), next.month(), day);
            } else if (next.isValid()) {
                const int month = next.month();
                QDate date(next.year(), month, 1);
                const int w = date.dayOfWeek();
                // Goes to the first wanted weekday on or after the 1st. 1 February 2024 is a
                // Thursday (4), so Friday (5) is one day on, the 2nd.
                date = date.addDays(w <= day ? day - w : day + 7 - w);
                // Moves on week by week to the wanted occurrence, or with a negative number until
                // the month is left. The fifth Friday of February 2024 is sought through 9, 16 and
                // 23 February to 1 March; the step back below then gives the 23rd. So 5 means the
                // last one where a month has only four.
                for (int k = 1; (k < e.occurdaynumber || e.occurdaynumber < 0) && date.month() == month; ++k)
                    date = date.addDays(7);
                if (date.month() != month)
                    date = date.addDays(-7);
                next = date;
            }
            break;
        }
        case 4:
            // Steps from the date before, not from the start, so 29 February 2000 becomes 28
            // February 2001 and stays on the 28th, in leap years too.
            next = cur.addYears(e.occurevery);
            break;
        }
        // Ends the loop when a step leaves the range of QDate or does not advance; otherwise cur
        // could stay below the horizon for good.
        if (!next.isValid() || next <= cur)
            break;
        cur = next;
        if (next < horizon)
            dates.append(next);
    }
    return dates;
}

// max decides how strict a comparison is. expand() passes the number of dates it lists and so
// looks only at the leading ones, while agreesWithEagerExpansion() passes one more than it
// expects, so that a surplus instance shows up.
QList<QDate> instanceDates(const VelaEntry *e, int max)
{
    QList<QDate> dates;
    for (const VelaEntry *instance : e->instances()) {
        if (dates.size() == max)
            break;
        dates.append(instance->start.date());
    }
    return dates;
}
}

// Lets QVariant carry a Rule, which addColumn<Rule>() and QFETCH need. The macro specialises a
// template and has to stand at global scope, outside the namespace above.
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
    void agreesWithEagerExpansion_data();
    void agreesWithEagerExpansion();
    void hostileRuleCostsWhatIsAsked_data();
    void hostileRuleCostsWhatIsAsked();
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
    // Rules without an end date run to a horizon counted from today, so the clock is pinned for
    // the whole class. Expected counts such as 749 hold for this date only.
    VelaClock::setNowForTesting(QDateTime(QDate(2024, 1, 1), QTime(12, 0)));
}

void TestVelaRecurrence::cleanupTestCase()
{
    VelaClock::setNowForTesting(QDateTime());
}

void TestVelaRecurrence::init()
{
    // Dates in the recurrence text follow the default locale, and en_GB gives 24/12/2024. It is
    // set before each row because textSundayFirstKeepsListOrder() changes it.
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

    // From 2 January 2024 to 19 January 2026 there are 749 days, the count of the daily row above,
    // or exactly 107 weeks. Each has one Monday and one Wednesday, which makes 214.
    QTest::newRow("weekly Mon+Wed from Monday") << Rule{2, 1, {1, 3}, 0, {}, 0} << mon << QList<QDate>{{2024, 1, 3}, {2024, 1, 8}, {2024, 1, 10}, {2024, 1, 15}}
                                                << 214;
    QTest::newRow("weekly Mon+Wed from Tuesday") << Rule{2, 1, {1, 3}, 0, {}, 3} << QDate(2024, 1, 2) << QList<QDate>{{2024, 1, 3}, {2024, 1, 8}} << 2;
    QTest::newRow("weekly Mon+Wed every 2 from Wednesday")
        << Rule{2, 2, {1, 3}, 0, {}, 4} << QDate(2024, 1, 3) << QList<QDate>{{2024, 1, 15}, {2024, 1, 17}, {2024, 1, 29}} << 3;
    QTest::newRow("weekly one day") << Rule{2, 1, {5}, 0, {}, 3} << QDate(2024, 1, 5) << QList<QDate>{{2024, 1, 12}, {2024, 1, 19}} << 2;
    // Lists stored Sunday first (a Sunday-start locale) step in calendar order.
    QTest::newRow("weekly Sun+Mon+Wed stored Sunday first, from Sunday")
        << Rule{2, 1, {7, 1, 3}, 0, {}, 5} << QDate(2024, 1, 7) << QList<QDate>{{2024, 1, 8}, {2024, 1, 10}, {2024, 1, 14}, {2024, 1, 15}} << 4;
    // For stepping, the week runs from Monday to Sunday whatever the stored order. Sunday 7
    // January still belongs to the first week, and from there 14 - 7 + 1 = 8 days lead to Monday
    // 15 January.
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
    QCOMPARE(e->instances().size(), count);
    if (!e->instances().isEmpty()) {
        // The end is exclusive, whether it comes from the rule or from the horizon. 20 January
        // 2026 is written out here and has to change along with the date pinned in initTestCase().
        QVERIFY(e->instances().last()->start.date() < (rule.endDate.isValid() ? rule.endDate : QDate(2026, 1, 20)));
        for (int i = 1; i < e->instances().size(); ++i)
            QVERIFY(e->instances().at(i - 1)->start < e->instances().at(i)->start);
    }
}

void TestVelaRecurrence::agreesWithEagerExpansion_data()
{
    QTest::addColumn<Rule>("rule");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<int>("days");

    const QDate mon(2024, 1, 1);
    QTest::newRow("daily to the horizon") << Rule{1, 1, {}, 0, {}, 0} << mon << 0;
    QTest::newRow("daily since 1950 to 2100") << Rule{1, 1, {}, 0, QDate(2100, 1, 1), 0} << QDate(1950, 3, 4) << 0;
    // No end date is given, so the horizon stops this rule after 5115 instances, well short of
    // what the count allows.
    QTest::newRow("daily every 9, count 20000") << Rule{1, 9, {}, 0, {}, 20000} << QDate(1900, 1, 1) << 0;
    QTest::newRow("daily, three days long") << Rule{1, 2, {}, 0, QDate(2030, 1, 1), 0} << QDate(2020, 5, 5) << 2;
    QTest::newRow("weekly Mon+Wed+Fri every 2 since 1990") << Rule{2, 2, {1, 3, 5}, 0, QDate(2200, 1, 1), 0} << QDate(1990, 1, 3) << 0;
    QTest::newRow("weekly Sun+Mon stored Sunday first") << Rule{2, 1, {7, 1}, 0, QDate(2080, 1, 1), 0} << QDate(2001, 7, 8) << 0;
    QTest::newRow("weekly Fri, a week long") << Rule{2, 3, {5}, 0, {}, 4000} << QDate(1950, 1, 6) << 7;
    QTest::newRow("monthly on the 31st since 1600") << Rule{3, 1, {31}, 0, QDate(2800, 1, 1), 0} << QDate(1600, 1, 31) << 0;
    QTest::newRow("monthly every 7 on the 30th") << Rule{3, 7, {30}, 0, QDate(4000, 1, 1), 0} << QDate(1700, 2, 28) << 0;
    // Twelve-month steps stay in February, where 31 does not fit, so from 28 February 1605 on the
    // dates keep to the 28th, in leap years too.
    QTest::newRow("monthly on the 31st from the 29th") << Rule{3, 12, {31}, 0, QDate(3000, 1, 1), 0} << QDate(1604, 2, 29) << 0;
    QTest::newRow("monthly last Friday since 1700") << Rule{3, 1, {5}, -1, QDate(2600, 1, 1), 0} << QDate(1700, 1, 29) << 0;
    QTest::newRow("monthly second Tuesday every 5") << Rule{3, 5, {2}, 2, {}, 3000} << QDate(1801, 3, 10) << 1;
    QTest::newRow("monthly from year 1") << Rule{3, 1, {15}, 0, QDate(2100, 1, 1), 0} << QDate(1, 1, 15) << 0;
    QTest::newRow("yearly from 29 February 1600") << Rule{4, 1, {}, 0, QDate(3000, 1, 1), 0} << QDate(1600, 2, 29) << 0;
    QTest::newRow("yearly every 3 on 29 February") << Rule{4, 3, {}, 0, {}, 900} << QDate(1204, 2, 29) << 0;
    QTest::newRow("yearly every 4, to the horizon") << Rule{4, 4, {}, 0, {}, 0} << QDate(1000, 6, 1) << 0;
}

// Every instance, and the instances made for ranges spread over the rule's
// whole length (so that far ones are reached by whole periods), agree with
// the eager expansion: numbers, dates and times.
void TestVelaRecurrence::agreesWithEagerExpansion()
{
    QFETCH(Rule, rule);
    QFETCH(QDate, start);
    QFETCH(int, days);

    const auto entry = [&]() {
        auto *e = makeEntry(rule, QDateTime(start, QTime(9, 30)), QDateTime(start.addDays(days), QTime(11, 0)));
        e->updRecurrence();
        return std::unique_ptr<VelaEntry>(e);
    };
    const std::unique_ptr<VelaEntry> whole = entry();
    const QList<QDate> expected = eagerDates(*whole);
    // Keeps the test from passing on an empty or very short list, and makes last() and the
    // sampling below valid.
    QVERIFY(expected.size() > 100);
    const VelaEntryList all = whole->instances();
    QCOMPARE(instanceDates(whole.get(), expected.size() + 1), expected);
    for (int i = 0; i < all.size(); ++i) {
        // Instances are numbered from 1 in date order, so localid gives the position in the rule.
        // The range checks below identify instances by it.
        QCOMPARE(all.at(i)->localid, quint32(i + 1));
        QCOMPARE(all.at(i)->start, QDateTime(expected.at(i), QTime(9, 30)));
        QCOMPARE(all.at(i)->end, QDateTime(expected.at(i).addDays(days), QTime(11, 0)));
    }
    QCOMPARE(whole->recurrence()->last().number, expected.size());
    QCOMPARE(whole->recurrence()->last().date, expected.last());

    // Each range on an entry of its own, so that nothing made for another
    // range helps; and all of them, forwards then backwards, on one entry,
    // which starts from where the range before began.
    std::vector<std::pair<QDate, QDate>> ranges;
    // Samples 40 positions from the first date (k = 0) to the last (k = 39). Each gives three
    // ranges: a window from 3 days before to 40 days after, one without an end date, and the
    // single day after the occurrence, which for a sparse rule with one-day entries holds nothing.
    for (int k = 0; k < 40; ++k) {
        const QDate at = expected.at(int(qint64(expected.size() - 1) * k / 39));
        ranges.insert(ranges.end(), {{at.addDays(-3), at.addDays(40)}, {at, QDate()}, {at.addDays(1), at.addDays(1)}});
    }
    const std::unique_ptr<VelaEntry> shared = entry();
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t r = 0; r < ranges.size(); ++r) {
            const auto &range = ranges.at(pass == 0 ? r : ranges.size() - 1 - r);
            const std::unique_ptr<VelaEntry> e = entry();
            QList<int> wanted;
            // In UTC, where moving a date costs no time zone look-up.
            VelaEntry probe;
            probe.start = QDateTime(start, QTime(9, 30), Qt::UTC);
            probe.end = probe.start;
            // Works out the wanted numbers by putting each occurrence to touches() in turn, which
            // is slow but does not depend on how instances() finds its way to a range. The end
            // moves along with the start, since an instance that began earlier can still reach
            // into the range.
            for (int i = 0; i < expected.size(); ++i) {
                probe.start.setDate(expected.at(i));
                probe.end.setDate(expected.at(i).addDays(days));
                if (probe.touches(range.first, range.second))
                    wanted << i + 1;
            }
            const auto numbers = [&range](const VelaEntry *of) {
                QList<int> got;
                for (const VelaEntry *i : of->instances(range.first, range.second))
                    got << int(i->localid);
                return got;
            };
            QCOMPARE(numbers(e.get()), wanted);
            QCOMPARE(numbers(shared.get()), wanted);
        }
    }
}

void TestVelaRecurrence::hostileRuleCostsWhatIsAsked_data()
{
    QTest::addColumn<Rule>("rule");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("asked");
    QTest::addColumn<QDate>("expected");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("last");

    // Counts are days (weeks, months, years) from the start, worked out by hand.
    QTest::newRow("daily, count 2000000000, to year 100000")
        << Rule{1, 1, {}, 0, QDate(100000, 1, 1), 2000000000} << QDate(2024, 1, 1) << QDate(99999, 12, 31) << QDate(99999, 12, 31)
        << int(QDate(2024, 1, 1).daysTo(QDate(99999, 12, 31))) << int(QDate(2024, 1, 1).daysTo(QDate(99999, 12, 31)));
    // Without a count the cap of 999999 instances ends this series in the year 3737, long before
    // its end date.
    QTest::newRow("daily 1000-01-01 to 9999-12-31") << Rule{1, 1, {}, 0, QDate(9999, 12, 31), 0} << QDate(1000, 1, 1) << QDate(3000, 1, 1) << QDate(3000, 1, 1)
                                                    << int(QDate(1000, 1, 1).daysTo(QDate(3000, 1, 1))) << 999999;
    // Looks for the last Tuesday before the exclusive end date. The start is a Tuesday as well, so
    // the days between them divided by 7 give the last number exactly.
    QDate lastTuesday(99999, 12, 31);
    while (lastTuesday.dayOfWeek() != 2)
        lastTuesday = lastTuesday.addDays(-1);
    QTest::newRow("weekly Tuesday to year 100000") << Rule{2, 1, {2}, 0, QDate(100000, 1, 1), 2000000000} << QDate(2024, 1, 2) << QDate(50000, 1, 1)
                                                   << QDate(50000, 1, 4) << int(QDate(2024, 1, 2).daysTo(QDate(50000, 1, 4)) / 7)
                                                   << int(QDate(2024, 1, 2).daysTo(lastTuesday) / 7);
    QTest::newRow("monthly on the 1st to year 100000") << Rule{3, 1, {1}, 0, QDate(100000, 1, 1), 2000000000} << QDate(2024, 1, 1) << QDate(60000, 5, 1)
                                                       << QDate(60000, 5, 1) << (60000 - 2024) * 12 + 4 << (99999 - 2024) * 12 + 11;
    QTest::newRow("yearly to year 2000000") << Rule{4, 1, {}, 0, QDate(2000000, 1, 1), 0} << QDate(2024, 3, 1) << QDate(900000, 2, 25) << QDate(900000, 3, 1)
                                            << 900000 - 2024 << 999999;
}

// A rule that reaches far makes only the instances of the range asked for,
// and the first of them is the one the rule says.
void TestVelaRecurrence::hostileRuleCostsWhatIsAsked()
{
    QFETCH(Rule, rule);
    QFETCH(QDate, start);
    QFETCH(QDate, asked);
    QFETCH(QDate, expected);
    QFETCH(int, number);
    QFETCH(int, last);

    std::unique_ptr<VelaEntry> e(makeEntry(rule, QDateTime(start, QTime(9, 0)), QDateTime(start, QTime(10, 0))));
    e->updRecurrence();
    const VelaEntryList week = e->instances(asked, asked.addDays(6));
    QVERIFY(!week.isEmpty());
    // The range covers seven days with both ends included, and a rule gives a one-day entry at
    // most one instance per day.
    QVERIFY(week.size() <= 7);
    QCOMPARE(week.first()->start, QDateTime(expected, QTime(9, 0)));
    QCOMPARE(int(week.first()->localid), number);
    QCOMPARE(e->recurrence()->last().number, last);
    // The whole listing is bounded too.
    QCOMPARE(e->instances(QDate(), QDate(), 50).size(), 50);
}

void TestVelaRecurrence::instanceFields()
{
    std::unique_ptr<VelaEntry> e(makeEntry(Rule{1, 1, {}, 0, {}, 4}, QDateTime(QDate(2024, 1, 1), QTime(9, 15)), QDateTime(QDate(2024, 1, 1), QTime(10, 45))));
    e->globalid = 31;
    e->setTitle(QStringLiteral("Daily"));
    e->accounts.append(new VelaAccount(QStringLiteral("ann"), QString(), 1));
    e->updRecurrence();
    QCOMPARE(e->instances().size(), 3);
    for (int i = 0; i < 3; ++i) {
        const VelaEntry *instance = e->instances().at(i);
        QCOMPARE(instance->localid, quint32(i + 1));
        QCOMPARE(instance->parentId, 5u);
        QVERIFY(instance->isInstance());
        QCOMPARE(instance->dirty, 0);
        QCOMPARE(instance->globalid, 31u);
        QCOMPARE(instance->title, QStringLiteral("Daily"));
        QCOMPARE(instance->recurringtype, 1);
        QCOMPARE(instance->start, QDateTime(QDate(2024, 1, 2 + i), QTime(9, 15)));
        QCOMPARE(instance->end, QDateTime(QDate(2024, 1, 2 + i), QTime(10, 45)));
        // The list holds the same accounts as the entry's, and ownsAccounts, checked next, is
        // false: the instance only borrows them.
        QCOMPARE(instance->accounts, e->accounts);
        QVERIFY(!instance->ownsAccounts);
        QVERIFY(instance->instances().isEmpty());
    }
    QCOMPARE(e->dirty, 1);
}

void TestVelaRecurrence::multiDayInstance()
{
    std::unique_ptr<VelaEntry> e(makeEntry(Rule{2, 1, {5}, 0, {}, 3}, QDateTime(QDate(2024, 1, 5), QTime(18, 0)), QDateTime(QDate(2024, 1, 7), QTime(12, 0))));
    e->updRecurrence();
    QCOMPARE(e->instances().size(), 2);
    // The entry runs from Friday 18:00 to Sunday 12:00. Both times and the two-day distance carry
    // over, so the instance of 12 January ends on the 14th.
    QCOMPARE(e->instances().at(0)->start, QDateTime(QDate(2024, 1, 12), QTime(18, 0)));
    QCOMPARE(e->instances().at(0)->end, QDateTime(QDate(2024, 1, 14), QTime(12, 0)));
    QCOMPARE(e->instances().at(1)->end, QDateTime(QDate(2024, 1, 21), QTime(12, 0)));
}

void TestVelaRecurrence::instanceIsNotExpanded()
{
    std::unique_ptr<VelaEntry> e(makeEntry(Rule{1, 1, {}, 0, {}, 4}, QDateTime(QDate(2024, 1, 1), QTime(9, 0)), QDateTime(QDate(2024, 1, 1), QTime(10, 0))));
    // A parent id makes the entry an instance itself. updRecurrence() must then expand nothing,
    // though the rule alone would give three instances.
    e->parentId = 2;
    e->updRecurrence();
    QVERIFY(e->instances().isEmpty());
}

void TestVelaRecurrence::reexpandReplaces()
{
    std::unique_ptr<VelaEntry> e(makeEntry(Rule{1, 1, {}, 0, {}, 10}, QDateTime(QDate(2024, 1, 1), QTime(9, 0)), QDateTime(QDate(2024, 1, 1), QTime(10, 0))));
    e->updRecurrence();
    QCOMPARE(e->instances().size(), 9);
    // After a change to the rule fields updRecurrence() runs again. It replaces the earlier
    // instances, so 2 are expected and not 9 plus 2, and with type 0 none are left.
    e->occurendcount = 3;
    e->updRecurrence();
    QCOMPARE(e->instances().size(), 2);
    e->recurringtype = 0;
    e->updRecurrence();
    QVERIFY(e->instances().isEmpty());

    // A shallow copy does not own its instances; expanding it leaves the source's alone.
    e->recurringtype = 1;
    e->updRecurrence();
    VelaEntry copy(e.get(), false);
    copy.updRecurrence();
    QCOMPARE(copy.instances().size(), 2);
    // Different pointers show that the copy made instances of its own. Reading the second one of
    // the entry afterwards shows that expanding the copy left it in place.
    QVERIFY(copy.instances().at(0) != e->instances().at(0));
    QCOMPARE(e->instances().at(1)->start.date(), QDate(2024, 1, 3));
}

void TestVelaRecurrence::horizonFollowsToday()
{
    std::unique_ptr<VelaEntry> e(makeEntry(Rule{1, 1, {}, 0, {}, 0}, QDateTime(QDate(2024, 1, 1), QTime(9, 0)), QDateTime(QDate(2024, 1, 1), QTime(10, 0))));
    // Only updRecurrence() sees 11 January; the clock is back before instances() is read, so the
    // horizon must be the one fixed at expansion. 750 days from 11 January 2024 is 30 January
    // 2026, which gives 759 instances, ten more than from 1 January. init() does not pin the
    // clock, so it has to be put back here for later tests.
    VelaClock::setNowForTesting(QDateTime(QDate(2024, 1, 11), QTime(8, 0)));
    e->updRecurrence();
    VelaClock::setNowForTesting(QDateTime(QDate(2024, 1, 1), QTime(12, 0)));
    QCOMPARE(e->instances().size(), 759);
    QCOMPARE(e->instances().last()->start.date(), QDate(2026, 1, 29));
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
    // Day numbers 1 to 4 are named in order, while 5 and -1 both read "last". This matches the
    // expansion, where a missing fifth weekday falls back to the last one.
    QTest::newRow("monthly 5 is last") << Rule{3, 1, {5}, 5, {}, 0} << QStringLiteral("Event will reoccur every 1 month(s) on last Friday.");
    QTest::newRow("monthly -1 is last") << Rule{3, 1, {7}, -1, {}, 0} << QStringLiteral("Event will reoccur every 1 month(s) on last Sunday.");
    QTest::newRow("yearly") << Rule{4, 1, {}, 0, {}, 0} << QStringLiteral("Event will reoccur every 1 year(s) on 7 March.");
    // The text shows the count as stored, which includes the entry, although the expansion adds
    // only three instances to it.
    QTest::newRow("count") << Rule{1, 1, {}, 0, {}, 4} << QStringLiteral("Event will reoccur every 1 day(s). Recurrence will end after 4 occurrences.");
    QTest::newRow("count and end date") << Rule{2, 1, {1}, 0, QDate(2024, 12, 24), 10}
                                        << QStringLiteral(
                                               "Event will reoccur every 1 week(s) on following day(s) Monday. Recurrence will end after 10 occurrences. "
                                               "Recurrence will end on 24/12/2024.");
    // An end sentence brings its own leading space, so without a rule sentence in front the text
    // starts with a blank.
    QTest::newRow("unknown rule keeps the end sentences") << Rule{6, 1, {}, 0, QDate(2024, 12, 24), 0} << QStringLiteral(" Recurrence will end on 24/12/2024.");
}

void TestVelaRecurrence::text()
{
    QFETCH(Rule, rule);
    std::unique_ptr<VelaEntry> e(makeEntry(rule, QDateTime(QDate(2024, 3, 7), QTime(9, 0)), QDateTime(QDate(2024, 3, 7), QTime(10, 0))));
    // updRecurrence() is not called here: the rule fields and the start date are enough for the
    // text.
    QTEST(e->getRecurrenceText(), "text");
}

void TestVelaRecurrence::textSundayFirstKeepsListOrder()
{
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    std::unique_ptr<VelaEntry> e(
        makeEntry(Rule{2, 1, {7, 1, 3}, 0, QDate(2024, 12, 24), 0}, QDateTime(QDate(2024, 3, 7), QTime(9, 0)), QDateTime(QDate(2024, 3, 7), QTime(10, 0))));
    // Stepping needs the days in calendar order, but the text names them in stored order. Running
    // the expansion first shows that it does not sort occurdays in place.
    e->updRecurrence();
    QCOMPARE(e->getRecurrenceText(),
             QStringLiteral("Event will reoccur every 1 week(s) on following day(s) Sunday,Monday,Wednesday. Recurrence will end on 12/24/24."));
    QCOMPARE(e->occurdays, (QList<int>{7, 1, 3}));
}

ORVIA_TEST_GUILESS_MAIN(TestVelaRecurrence)
#include "testvelarecurrence.moc"

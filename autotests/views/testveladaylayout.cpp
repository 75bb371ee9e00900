// SPDX-License-Identifier: GPL-2.0-or-later
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <vector>

#include "model/velaentry.h"
#include "testsupport/testmain.h"
#include "views/veladaylayout.h"

namespace
{
// Checks the two stages of VelaDayLayout: calcOverlaps() gives each entry of a day a column
// record, and calcGeometry() turns an entry's record into its rectangle. Tables of rows pin exact
// columns and pixels for chosen days, written as time spans that makeEntry() and DayEntries turn
// into entries. Random days then check what must hold for any mix: no box too narrow, outside the
// column or over an entry it overlaps in time. The entries start on this fixed date, so that no
// result depends on the day of the run.
const QDate Day(2024, 3, 12);

// "HH:MM-HH:MM" on Day, or "HH:MM-HH:MM+1" to end on the next day; local ids count up from 1.
std::unique_ptr<VelaEntry> makeEntry(const QString &span, int localId = 1)
{
    const QStringList parts = span.split(QLatin1Char('-'));
    QString endText = parts.at(1);
    int endDays = 0;
    // "23:00-01:00+1" splits into "23:00" and "01:00+1"; the mark is cut off before the time is
    // parsed, and the end becomes 01:00 on 13 March.
    if (endText.endsWith(QLatin1String("+1"))) {
        endText.chop(2);
        endDays = 1;
    }
    const QDateTime start(Day, QTime::fromString(parts.at(0), QStringLiteral("HH:mm")));
    const QDateTime end(Day.addDays(endDays), QTime::fromString(endText, QStringLiteral("HH:mm")));
    return std::make_unique<VelaEntry>(localId, 1, start, end);
}

/// The entries of one day, given as spans, with local ids 1, 2, ... in the order given.
struct DayEntries {
    explicit DayEntries(const QStringList &spans)
    {
        // The id is taken from the size before the entry is added, so the first span gets 1.
        for (const QString &span : spans)
            add(makeEntry(span, entries.size() + 1));
    }
    void add(std::unique_ptr<VelaEntry> entry)
    {
        owned.push_back(std::move(entry));
        entries.append(owned.back().get());
    }
    // Owns the entries that the list below points to. Each is allocated on its own, so the
    // pointers stay valid when the vector grows and moves its elements.
    std::vector<std::unique_ptr<VelaEntry>> owned;
    QList<const VelaEntry *> entries;
};
}

class TestVelaDayLayout : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void overlaps_data();
    void overlaps();
    void geometry_data();
    void geometry();
    void pixelsPerInterval_data();
    void pixelsPerInterval();
    void missingRecordIsReported();
    void randomDaysNeverHideEntries();
    void shortEntryKeepsTheNextClear();
};

void TestVelaDayLayout::overlaps_data()
{
    QTest::addColumn<QStringList>("spans");
    QTest::addColumn<QList<int>>("columns");
    // The last column number in the entry's group, counted from 0: with 2, three columns share the
    // width.
    QTest::addColumn<QList<int>>("highest");
    // How many columns each entry covers; empty when every entry covers its own only.
    QTest::addColumn<QList<int>>("span");

    // All three run at 10:30, so none can reuse a column.
    QTest::newRow("three nested") << QStringList{QStringLiteral("09:00-11:00"), QStringLiteral("10:00-12:00"), QStringLiteral("10:30-11:30")}
                                  << QList<int>{0, 1, 2} << QList<int>{2, 2, 2} << QList<int>{};
    // The third starts at 10:30, after the first ended at 10:00, and takes column 0 again; two
    // columns are enough for three entries.
    QTest::newRow("first no longer overlapped") << QStringList{QStringLiteral("09:00-10:00"), QStringLiteral("09:30-11:00"), QStringLiteral("10:30-12:00")}
                                                << QList<int>{0, 1, 0} << QList<int>{1, 1, 1} << QList<int>{};
    // An end is not part of the entry: one that starts at 10:00 does not overlap one that ends
    // then, so each is a group of its own with the full width.
    QTest::newRow("touching") << QStringList{QStringLiteral("09:00-10:00"), QStringLiteral("10:00-11:00")} << QList<int>{0, 0} << QList<int>{0, 0}
                              << QList<int>{};
    QTest::newRow("alone") << QStringList{QStringLiteral("08:00-08:30")} << QList<int>{0} << QList<int>{0} << QList<int>{};
    // The long entry keeps column 0; the short ones take turns in column 1.
    QTest::newRow("gap filled") << QStringList{QStringLiteral("09:00-13:00"), QStringLiteral("09:00-10:00"), QStringLiteral("11:00-12:00")}
                                << QList<int>{0, 1, 1} << QList<int>{1, 1, 1} << QList<int>{};
    // Column 1 frees up at 10:00 while 0 and 2 are still taken: the fourth entry fills the gap.
    QTest::newRow("lowest free column") << QStringList{QStringLiteral("09:00-12:00"),
                                                       QStringLiteral("09:00-10:00"),
                                                       QStringLiteral("09:30-12:00"),
                                                       QStringLiteral("10:30-11:00")}
                                        << QList<int>{0, 1, 2, 1} << QList<int>{2, 2, 2, 2} << QList<int>{};
    // With equal starts the lower local id goes first, so the first in the list gets column 0.
    QTest::newRow("identical times") << QStringList{QStringLiteral("14:00-15:00"), QStringLiteral("14:00-15:00")} << QList<int>{0, 1} << QList<int>{1, 1}
                                     << QList<int>{};
    // Six short meetings, one all day and one at noon: the noon one overlaps only the long one
    // and must stay out of its column instead of taking half the width over it.
    QTest::newRow("long entry among short ones") << QStringList{QStringLiteral("09:00-09:30"),
                                                                QStringLiteral("09:00-17:00"),
                                                                QStringLiteral("09:00-09:30"),
                                                                QStringLiteral("09:00-09:30"),
                                                                QStringLiteral("09:00-09:30"),
                                                                QStringLiteral("09:00-09:30"),
                                                                QStringLiteral("12:00-13:00")}
                                                 << QList<int>{0, 1, 2, 3, 4, 5, 0} << QList<int>{5, 5, 5, 5, 5, 5, 5} << QList<int>{1, 1, 1, 1, 1, 1, 1};
    // The noon entry widens over the columns the morning ones have left; the long one keeps its own.
    QTest::newRow("widens into free columns") << QStringList{QStringLiteral("09:00-10:00"),
                                                             QStringLiteral("09:00-10:00"),
                                                             QStringLiteral("09:30-13:00"),
                                                             QStringLiteral("11:00-12:00")}
                                              << QList<int>{0, 1, 2, 0} << QList<int>{2, 2, 2, 2} << QList<int>{1, 1, 1, 2};
    // Entries are placed by start, whatever order they come in; equal starts by local id.
    QTest::newRow("by start, not by arrival") << QStringList{QStringLiteral("10:00-11:00"), QStringLiteral("09:00-10:30")} << QList<int>{1, 0}
                                              << QList<int>{1, 1} << QList<int>{};
    // The first and the last never meet, yet each overlaps its neighbour, so all four share one
    // highest column. The third reuses column 0, free since 10:00, and the fourth column 1, free
    // since 10:30.
    QTest::newRow("a chain is one group") << QStringList{QStringLiteral("09:00-10:00"),
                                                         QStringLiteral("09:30-10:30"),
                                                         QStringLiteral("10:15-11:00"),
                                                         QStringLiteral("10:45-11:30")}
                                          << QList<int>{0, 1, 0, 1} << QList<int>{1, 1, 1, 1} << QList<int>{};
    // The group ends when both first entries end at 10:00: the third starts a new one with highest
    // 0 and is not held to half the width.
    QTest::newRow("touching groups apart") << QStringList{QStringLiteral("09:00-10:00"), QStringLiteral("09:00-10:00"), QStringLiteral("10:00-11:00")}
                                           << QList<int>{0, 1, 0} << QList<int>{1, 1, 0} << QList<int>{};
}

void TestVelaDayLayout::overlaps()
{
    QFETCH(QStringList, spans);
    QFETCH(QList<int>, columns);
    QFETCH(QList<int>, highest);

    QFETCH(QList<int>, span);

    const DayEntries day(spans);
    const VelaOlTable table = VelaDayLayout::calcOverlaps(day.entries, Day);
    QCOMPARE(table.count(), day.entries.size());
    for (int i = 0; i < day.entries.size(); ++i) {
        // Looked up by the entry itself, so the expected values stand in the order of the spans,
        // even where the layout places the entries in another.
        const VelaOl *ol = table.get(day.entries.at(i));
        QVERIFY(ol);
        QCOMPARE(ol->column, columns.at(i));
        QCOMPARE(ol->highest, highest.at(i));
        // A row with an empty list expects a span of 1 throughout.
        QCOMPARE(ol->span, span.isEmpty() ? 1 : span.at(i));
    }
}

void TestVelaDayLayout::geometry_data()
{
    QTest::addColumn<QStringList>("spans");
    QTest::addColumn<int>("index");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QRect>("rect");

    // A column 300 wide at 34 pixels per hour.
    const QStringList three{QStringLiteral("09:00-11:00"), QStringLiteral("10:00-12:00"), QStringLiteral("10:30-11:30")};
    // Column 2 of three 100 wide starts at 200; 10:30 is 10.5 hours, times 34 is 357, and one hour
    // is 34 high.
    QTest::newRow("third of three") << three << 2 << Day << QRect(200, 357, 100, 34);
    QTest::newRow("first of three") << three << 0 << Day << QRect(0, 306, 100, 68);
    const QStringList chain{QStringLiteral("09:00-10:00"), QStringLiteral("09:30-11:00"), QStringLiteral("10:30-12:00")};
    // Two columns share the 300, so each is 150 wide; an hour and a half is 51 high.
    QTest::newRow("half width in column 0") << chain << 2 << Day << QRect(0, 357, 150, 51);
    const QStringList touching{QStringLiteral("09:00-10:00"), QStringLiteral("10:00-11:00")};
    QTest::newRow("touching full width") << touching << 1 << Day << QRect(0, 340, 300, 34);
    const QStringList night{QStringLiteral("23:00-01:00+1")};
    // 23:00 to 23:59 on the first day, 00:00 to 01:00 on the second.
    QTest::newRow("night, first day") << night << 0 << Day << QRect(0, 782, 300, 33);
    // The same entry asked for on the next day: its box starts at the top, for the part after
    // midnight only.
    QTest::newRow("night, second day") << night << 0 << Day.addDays(1) << QRect(0, 0, 300, 34);
    QTest::newRow("half hour") << QStringList{QStringLiteral("08:30-09:00")} << 0 << Day << QRect(0, 289, 300, 17);
    const QStringList widening{QStringLiteral("09:00-10:00"), QStringLiteral("09:00-10:00"), QStringLiteral("09:30-13:00"), QStringLiteral("11:00-12:00")};
    // Column 0 with a span of 2 covers two of the three columns, 200 wide; 11:00 is at 11 times
    // 34, 374.
    QTest::newRow("widened over two columns") << widening << 3 << Day << QRect(0, 374, 200, 34);
    // The long entry has column 2, at 200, where the widened one ends, so the two boxes touch
    // without covering each other. From 09:30 its three and a half hours are 119 high.
    QTest::newRow("beside the widened one") << widening << 2 << Day << QRect(200, 323, 100, 119);
}

void TestVelaDayLayout::geometry()
{
    QFETCH(QStringList, spans);
    QFETCH(int, index);
    QFETCH(QDate, date);
    QFETCH(QRect, rect);

    const DayEntries day(spans);
    // Uses the row's date and not Day, because the table and the box must be for the same day; the
    // second night row needs the day after.
    const VelaOlTable table = VelaDayLayout::calcOverlaps(day.entries, date);
    // The column is 816 high, 24 hours of 34 pixels.
    QCOMPARE(VelaDayLayout::calcGeometry(QRect(0, 0, 300, 816), table, 34, day.entries.at(index), date), rect);
    // The column's own offset moves the box with it.
    QCOMPARE(VelaDayLayout::calcGeometry(QRect(50, 10, 300, 816), table, 34, day.entries.at(index), date), rect.translated(50, 10));
}

void TestVelaDayLayout::pixelsPerInterval_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("hourHeight");
    QTest::addColumn<int>("pixels");
    QTest::newRow("hour") << 60 << 34 << 34;
    QTest::newRow("half hour") << 30 << 34 << 17;
    // 15 times 34 over 60 is 8.5; the fraction is dropped, not rounded.
    QTest::newRow("quarter truncated") << 15 << 34 << 8;
    QTest::newRow("nine hours") << 540 << 34 << 306;
    // 34 over 60 is less than one pixel, so a minute alone has no height.
    QTest::newRow("one minute") << 1 << 34 << 0;
    // 45 times 25 over 60 is 18.75, which rounding would make 19.
    QTest::newRow("odd height") << 45 << 25 << 18;
}

void TestVelaDayLayout::pixelsPerInterval()
{
    QFETCH(int, minutes);
    QFETCH(int, hourHeight);
    QFETCH(int, pixels);
    QCOMPARE(VelaDayLayout::pixelsPerInterval(minutes, hourHeight), pixels);
}

void TestVelaDayLayout::missingRecordIsReported()
{
    const auto entry = makeEntry(QStringLiteral("09:00-10:00"));
    const VelaOlTable empty;
    // Has to come before the call that warns. The test also fails when the message does not come,
    // so this line demands the warning as well as silencing it; the line number in it is left
    // open.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ASSERT: \"ol\" in .*veladaylayout\\.cpp \\(\\d+\\)$")));
    // An entry without a record in the table gets a null rectangle.
    QCOMPARE(VelaDayLayout::calcGeometry(QRect(0, 0, 300, 816), empty, 34, entry.get(), Day), QRect());
}

void TestVelaDayLayout::randomDaysNeverHideEntries()
{
    // A fixed seed, so that a failure can be replayed; every day is different.
    QRandomGenerator random(14);
    const QRect column(0, 0, 700, 816);
    for (int run = 0; run < 300; ++run) {
        DayEntries day({});
        // From 2 to 15 entries, as the upper bound is left out.
        const int count = 2 + int(random.bounded(14));
        for (int i = 0; i < count; ++i) {
            // In minutes since midnight, on quarter hours from 08:00 to 17:45.
            const int start = int(random.bounded(8 * 4, 18 * 4)) * 15;
            // From 15 to 225 minutes, so the latest end is 21:30 and no entry runs into the next
            // day.
            const int minutes = int(random.bounded(1, 16)) * 15;
            const QDateTime from(Day, QTime(0, 0).addSecs(start * 60));
            day.add(std::make_unique<VelaEntry>(quint32(i + 1), 1, from, from.addSecs(minutes * 60)));
        }
        const VelaOlTable table = VelaDayLayout::calcOverlaps(day.entries, Day);
        QCOMPARE(table.count(), count);
        for (const VelaEntry *a : std::as_const(day.entries)) {
            const QRect ra = VelaDayLayout::calcGeometry(column, table, 34, a, Day);
            // At most 15 entries need at most 15 columns, each at least 46 of the 700 pixels wide;
            // the limit, 700 over 16, is 43 and leaves room for rounding down.
            QVERIFY2(ra.width() >= column.width() / 16, qPrintable(QStringLiteral("run %1: entry %2 is %3 wide").arg(run).arg(a->localid).arg(ra.width())));
            QVERIFY2(column.contains(ra), qPrintable(QStringLiteral("run %1: entry %2 leaves the column").arg(run).arg(a->localid)));
            for (const VelaEntry *b : std::as_const(day.entries)) {
                // Only entries that share time must keep apart. The table is made from plain times
                // here, so the box of a quarter of an hour, raised to the least height, may reach
                // into the entry that follows it.
                if (a == b || !a->overlap(b))
                    continue;
                const QRect rb = VelaDayLayout::calcGeometry(column, table, 34, b, Day);
                QVERIFY2(!ra.intersects(rb), qPrintable(QStringLiteral("run %1: entries %2 and %3 cover each other").arg(run).arg(a->localid).arg(b->localid)));
            }
        }
    }
}

void TestVelaDayLayout::shortEntryKeepsTheNextClear()
{
    // Five minutes are 2 pixels at 34 pixels per hour, but the box is at least 15 high (27 minutes):
    // the next entry goes beside it instead of under it.
    const DayEntries day({QStringLiteral("09:00-09:05"), QStringLiteral("09:05-10:00"), QStringLiteral("09:30-10:00")});
    // The last argument is the least time an entry takes up, in seconds. The first then counts
    // until 09:27: the one at 09:05 has to go to column 1, while the one at 09:30 finds column 0
    // free again.
    const VelaOlTable shown = VelaDayLayout::calcOverlaps(day.entries, Day, 27 * 60);
    QCOMPARE(shown.get(day.entries.at(0))->column, 0);
    QCOMPARE(shown.get(day.entries.at(1))->column, 1);
    QCOMPARE(shown.get(day.entries.at(2))->column, 0);
    // By their times alone the three follow one another in one column.
    const VelaOlTable timed = VelaDayLayout::calcOverlaps(day.entries, Day);
    // Without a least time the first entry ends at 09:05, just as the second starts, and leaves
    // column 0 to it.
    QCOMPARE(timed.get(day.entries.at(1))->column, 0);
    // The third starts at 09:30 while the second runs until 10:00, so these two still need two
    // columns.
    QCOMPARE(timed.get(day.entries.at(1))->highest, 1);
}

// Layout works on times and rectangles alone, so the test runs without a QApplication or a
// display.
ORVIA_TEST_GUILESS_MAIN(TestVelaDayLayout)
#include "testveladaylayout.moc"

// SPDX-License-Identifier: GPL-2.0-or-later
#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <vector>

#include "model/velaentry.h"
#include "views/veladaylayout.h"

namespace
{
// Checks how a day's entries are given overlap columns, how an entry's box is placed in a day
// column, and how minutes become pixels. A data function fills a table of rows and the method of
// the same name without the suffix runs once per row. The overlap and geometry tests turn text
// spans into entries through makeEntry, pass them to calcOverlaps and read the resulting table,
// directly or through calcGeometry. The final test covers an entry that has no record in the
// table.
const QDate Day(2024, 3, 12);

// "HH:MM-HH:MM" on Day, or "HH:MM-HH:MM+1" to end on the next day.
std::unique_ptr<VelaEntry> makeEntry(const QString &span)
{
    // The suffix must be cut off before parsing, because QTime::fromString with "HH:mm" rejects
    // "01:00+1". So "23:00-01:00+1" becomes 12 March 23:00 to 13 March 01:00.
    const QStringList parts = span.split(QLatin1Char('-'));
    QString endText = parts.at(1);
    int endDays = 0;
    if (endText.endsWith(QLatin1String("+1"))) {
        endText.chop(2);
        endDays = 1;
    }
    const QDateTime start(Day, QTime::fromString(parts.at(0), QStringLiteral("HH:mm")));
    const QDateTime end(Day.addDays(endDays), QTime::fromString(endText, QStringLiteral("HH:mm")));
    // Entries share the id 1, so a table that told them apart by id alone would fail the tests
    // with several spans.
    return std::make_unique<VelaEntry>(1, 1, start, end);
}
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
};

void TestVelaDayLayout::overlaps_data()
{
    QTest::addColumn<QStringList>("spans");
    QTest::addColumn<QList<int>>("columns");
    // The highest column index of the group, not a count: three entries side by side give 2, and
    // the box width is then a third of the day.
    QTest::addColumn<QList<int>>("highest");

    QTest::newRow("three nested") << QStringList{QStringLiteral("09:00-11:00"), QStringLiteral("10:00-12:00"), QStringLiteral("10:30-11:30")}
                                  << QList<int>{0, 1, 2} << QList<int>{2, 2, 2};
    // The first entry ends at 10:00, so column 0 is free again at 10:30. The first and third
    // entries do not overlap, yet they share the highest index 1 through the second.
    QTest::newRow("first no longer overlapped") << QStringList{QStringLiteral("09:00-10:00"), QStringLiteral("09:30-11:00"), QStringLiteral("10:30-12:00")}
                                                << QList<int>{0, 1, 0} << QList<int>{1, 1, 1};
    // An end time is exclusive: an entry starting at 10:00 does not overlap one that ends at
    // 10:00.
    QTest::newRow("touching") << QStringList{QStringLiteral("09:00-10:00"), QStringLiteral("10:00-11:00")} << QList<int>{0, 0} << QList<int>{0, 0};
    QTest::newRow("alone") << QStringList{QStringLiteral("08:00-08:30")} << QList<int>{0} << QList<int>{0};
    // The long entry keeps column 0; the short ones take turns in column 1.
    QTest::newRow("gap filled") << QStringList{QStringLiteral("09:00-13:00"), QStringLiteral("09:00-10:00"), QStringLiteral("11:00-12:00")}
                                << QList<int>{0, 1, 1} << QList<int>{1, 1, 1};
    // Column 1 frees up at 10:00 while 0 and 2 are still taken: the fourth entry fills the gap.
    QTest::newRow("lowest free column") << QStringList{QStringLiteral("09:00-12:00"),
                                                       QStringLiteral("09:00-10:00"),
                                                       QStringLiteral("09:30-12:00"),
                                                       QStringLiteral("10:30-11:00")}
                                        << QList<int>{0, 1, 2, 1} << QList<int>{2, 2, 2, 2};
    QTest::newRow("identical times") << QStringList{QStringLiteral("14:00-15:00"), QStringLiteral("14:00-15:00")} << QList<int>{0, 1} << QList<int>{1, 1};
}

void TestVelaDayLayout::overlaps()
{
    QFETCH(QStringList, spans);
    QFETCH(QList<int>, columns);
    QFETCH(QList<int>, highest);

    // Owns the entries while the list holds plain pointers. Growth of the vector moves the owners,
    // not the entries, so the pointers stay valid.
    std::vector<std::unique_ptr<VelaEntry>> owned;
    QList<const VelaEntry *> entries;
    for (const QString &span : std::as_const(spans)) {
        owned.push_back(makeEntry(span));
        entries.append(owned.back().get());
    }
    const VelaOlTable table = VelaDayLayout::calcOverlaps(entries);
    QCOMPARE(table.count(), entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        const VelaOl *ol = table.get(entries.at(i));
        // QVERIFY leaves the method on failure, so a missing record is not dereferenced below.
        QVERIFY(ol);
        QCOMPARE(ol->column, columns.at(i));
        QCOMPARE(ol->highest, highest.at(i));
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
    // Column 2 of three starts at 2 * 100; 10:30 lies at 10.5 * 34 = 357, and one hour is 34 high.
    QTest::newRow("third of three") << three << 2 << Day << QRect(200, 357, 100, 34);
    QTest::newRow("first of three") << three << 0 << Day << QRect(0, 306, 100, 68);
    const QStringList chain{QStringLiteral("09:00-10:00"), QStringLiteral("09:30-11:00"), QStringLiteral("10:30-12:00")};
    // Two columns give 300 / 2 = 150, although the first entry is over by 10:30. The height is 1.5
    // * 34 = 51.
    QTest::newRow("half width in column 0") << chain << 2 << Day << QRect(0, 357, 150, 51);
    const QStringList touching{QStringLiteral("09:00-10:00"), QStringLiteral("10:00-11:00")};
    QTest::newRow("touching full width") << touching << 1 << Day << QRect(0, 340, 300, 34);
    const QStringList night{QStringLiteral("23:00-01:00+1")};
    // 23:00 to 23:59 on the first day, 00:00 to 01:00 on the second.
    QTest::newRow("night, first day") << night << 0 << Day << QRect(0, 782, 300, 33);
    QTest::newRow("night, second day") << night << 0 << Day.addDays(1) << QRect(0, 0, 300, 34);
    QTest::newRow("half hour") << QStringList{QStringLiteral("08:30-09:00")} << 0 << Day << QRect(0, 289, 300, 17);
}

void TestVelaDayLayout::geometry()
{
    QFETCH(QStringList, spans);
    QFETCH(int, index);
    QFETCH(QDate, date);
    QFETCH(QRect, rect);

    std::vector<std::unique_ptr<VelaEntry>> owned;
    QList<const VelaEntry *> entries;
    for (const QString &span : std::as_const(spans)) {
        owned.push_back(makeEntry(span));
        entries.append(owned.back().get());
    }
    const VelaOlTable table = VelaDayLayout::calcOverlaps(entries);
    QCOMPARE(VelaDayLayout::calcGeometry(QRect(0, 0, 300, 816), table, 34, entries.at(index), date), rect);
    // The column's own offset moves the box with it.
    QCOMPARE(VelaDayLayout::calcGeometry(QRect(50, 10, 300, 816), table, 34, entries.at(index), date), rect.translated(50, 10));
}

void TestVelaDayLayout::pixelsPerInterval_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("hourHeight");
    QTest::addColumn<int>("pixels");
    QTest::newRow("hour") << 60 << 34 << 34;
    QTest::newRow("half hour") << 30 << 34 << 17;
    // 15 * 34 / 60 is 8.5 and is cut to 8, not rounded; "odd height" likewise cuts 18.75 to 18.
    QTest::newRow("quarter truncated") << 15 << 34 << 8;
    QTest::newRow("nine hours") << 540 << 34 << 306;
    QTest::newRow("one minute") << 1 << 34 << 0;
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
    // Has to be registered before the call. QTest also fails the test if the announced warning
    // does not arrive, so this proves both the message and the empty rectangle returned after it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ASSERT: \"ol\" in .*veladaylayout\\.cpp \\(\\d+\\)$")));
    QCOMPARE(VelaDayLayout::calcGeometry(QRect(0, 0, 300, 816), empty, 34, entry.get(), Day), QRect());
}

QTEST_GUILESS_MAIN(TestVelaDayLayout)
#include "testveladaylayout.moc"

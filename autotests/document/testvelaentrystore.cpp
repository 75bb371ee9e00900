// SPDX-License-Identifier: GPL-2.0-or-later
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

#include "document/velaentrystore.h"
#include "model/velaentry.h"
#include "testsupport/testmain.h"

// Checks a container that maps numeric ids to entry pointers. The data-driven test feeds one id
// list per row through insert(), then compares iteration with a sorted copy and looks the ids up
// again. The other test takes one store through a fixed series of calls, where a check relies on
// the state left by the calls before it. The tests own the entries, as unique_ptrs or on the
// stack, and declare them ahead of the store, so the entries outlive it.
class TestVelaEntryStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void storesInIdOrder_data();
    void storesInIdOrder();
    void replaceAndRemove();
};

void TestVelaEntryStore::storesInIdOrder_data()
{
    QTest::addColumn<QList<quint32>>("ids");
    QTest::newRow("in order") << QList<quint32>{1, 2, 3, 4};
    QTest::newRow("backwards") << QList<quint32>{40, 30, 20, 10};
    // Far beyond twice the count: kept apart, then taken into the table as it grows.
    QTest::newRow("far ids") << QList<quint32>{4000000000u, 5, 3000, 1, 4294967295u};
    QList<quint32> growing;
    // Gives 1000 ids, 3000 down to 3. The first is far above twice the count; at the 601st
    // insertion the id is 1200 and twice the count 1202. The start must be a multiple of 3, or the
    // unsigned id would wrap instead of reaching 0.
    for (quint32 id = 3000; id > 0; id -= 3)
        growing << id;
    QTest::newRow("reached as the table grows") << growing;
}

void TestVelaEntryStore::storesInIdOrder()
{
    QFETCH(QList<quint32>, ids);
    std::vector<std::unique_ptr<VelaEntry>> entries;
    VelaEntryStore store;
    for (quint32 id : std::as_const(ids)) {
        entries.emplace_back(new VelaEntry(id, 1, QDateTime(), QDateTime()));
        store.insert(id, entries.back().get());
    }
    QCOMPARE(store.size(), ids.size());
    QList<quint32> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    QList<quint32> seen;
    for (const VelaEntry *e : store)
        seen << e->localid;
    QCOMPARE(seen, sorted);
    for (const auto &e : entries)
        QCOMPARE(store.value(e->localid), e.get());
    quint32 missing = 0;
    while (ids.contains(missing))
        ++missing;
    QCOMPARE(store.value(missing), nullptr);
}

void TestVelaEntryStore::replaceAndRemove()
{
    VelaEntry a(7, 1, QDateTime(), QDateTime());
    VelaEntry b(7, 1, QDateTime(), QDateTime());
    VelaEntry far(3000000000u, 1, QDateTime(), QDateTime());
    VelaEntryStore store;
    QVERIFY(store.isEmpty());
    QVERIFY(store.begin() == store.end());
    store.insert(7, &a);
    store.insert(7, &b);
    store.insert(far.localid, &far);
    QCOMPARE(store.size(), 2);
    QCOMPARE(store.value(7), &b);
    // Removing 7 again, or 8, which was not inserted, must change nothing: the count drops from 2
    // to 1 once.
    store.remove(7);
    store.remove(7);
    store.remove(8);
    QCOMPARE(store.size(), 1);
    QCOMPARE(store.value(7), nullptr);
    QCOMPARE(*store.begin(), &far);
    store.remove(far.localid);
    QVERIFY(store.isEmpty());
    QVERIFY(store.begin() == store.end());
    store.insert(2, &a);
    store.clear();
    QVERIFY(store.isEmpty());
    QCOMPARE(store.value(2), nullptr);
}

ORVIA_TEST_GUILESS_MAIN(TestVelaEntryStore)
#include "testvelaentrystore.moc"

// SPDX-License-Identifier: GPL-2.0-or-later
// The document's index by date: after every kind of change, getEntries() with a
// date must list exactly what a scan of every stored entry and instance lists.
#include <QDataStream>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>

#include <time.h>

#include "document/veladoc.h"
#include "document/velaquiethost.h"
#include "model/velaclock.h"
#include "model/velastream.h"
#include "model/velawire.h"
#include "testsupport/testmain.h"

namespace
{
// A Monday; times stay clear of the night hours a daylight saving change skips.
const QDate Base(2030, 3, 4);

// Day offsets count from Base, so 0 is Monday 4 March 2030, 2 the Wednesday after it and -1 the
// Sunday before it.
QDateTime at(int day, int hour, int minute = 0)
{
    return QDateTime(Base.addDays(day), QTime(hour, minute));
}

// The date filter as a scan applies it to every entry and instance.
bool scanTouches(const VelaEntry *e, const QDate &from, const QDate &to)
{
    // Only dates count here, not times: an event ending at 00:00 on day 6 still touches day 6. A
    // null QDate compares as earlier than any valid one, which decides the cases without a start
    // or an end.
    const QDate s = e->start.date();
    const QDate end = e->end.date();
    // A range takes an entry that starts inside it, or one that began earlier and ends on or after
    // its first day. With from later than to, only the second half can hold: an entry from day 12
    // to 140 matches from 20 to 17, a one-day entry never does.
    if (!to.isNull())
        return (s >= from || end >= from) && s <= to;
    // A single day asks for an end as well: an entry without one has a null end and matches no day
    // here, though a range finds it by its start. An entry without a start matches every day up to
    // its end.
    return s <= from && from <= end;
}

// What getEntries() must give: every stored entry in local id order, each followed by its instances.
VelaEntryList scan(const VelaDoc &doc, const QDate &from, int type, bool withInstances, const QDate &to)
{
    VelaEntryList stored = doc.getEntries();
    // The order matters, since the lists are later compared element by element.
    std::sort(stored.begin(), stored.end(), [](const VelaEntry *a, const VelaEntry *b) {
        return a->localid < b->localid;
    });
    VelaEntryList result;
    for (VelaEntry *e : std::as_const(stored)) {
        if (type != 0 && e->type != type)
            continue;
        if (scanTouches(e, from, to))
            result << e;
        // Instances are tested apart from their parent, so one may be listed while the parent
        // itself lies outside the dates. The type filter looks at the parent alone.
        if (withInstances) {
            for (VelaEntry *i : e->instances()) {
                if (scanTouches(i, from, to))
                    result << i;
            }
        }
    }
    return result;
}

// Text for failure messages. A stored entry prints as 7@start; instance 2 of entry 7 prints as
// 7#2@start, because an instance carries its own local id and refers to its parent by parentId.
QString describe(const VelaEntryList &list)
{
    QStringList parts;
    for (const VelaEntry *e : list)
        parts << QStringLiteral("%1%2@%3")
                     .arg(e->isInstance() ? e->parentId : e->localid)
                     .arg(e->isInstance() ? QStringLiteral("#%1").arg(e->localid) : QString())
                     .arg(e->start.toString(Qt::ISODate));
    return parts.join(QLatin1Char(' '));
}

/// The first query where the index and the scan disagree, or an empty string.
QString firstMismatch(const VelaDoc &doc, int firstDay, int lastDay, int step, int dayStep = 1)
{
    // Both lists hold pointers, so equality asks for the same objects in the same order. An index
    // that still gave a replaced object with equal dates would be caught.
    const auto check = [&doc](const QDate &from, int type, bool withInstances, const QDate &to) -> QString {
        const VelaEntryList indexed = doc.getEntries(from, type, withInstances, to);
        const VelaEntryList expected = scan(doc, from, type, withInstances, to);
        if (indexed == expected)
            return QString();
        return QStringLiteral("from %1 to %2 type %3 instances %4:\n  index: %5\n  scan:  %6")
            .arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate))
            .arg(type)
            .arg(withInstances)
            .arg(describe(indexed), describe(expected));
    };
    // Type 0 stands for all types. With days -5 to 145 and step 3, each pair of type and instance
    // flag gets 151 single days, 51 starts with five ranges each and one range over everything:
    // 407 queries, 2442 in all.
    for (int type : {0, 1, 2}) {
        for (bool withInstances : {true, false}) {
            for (int d = firstDay; d <= lastDay; d += dayStep) {
                const QString m = check(Base.addDays(d), type, withInstances, QDate());
                if (!m.isEmpty())
                    return m;
            }
            for (int d = firstDay; d <= lastDay; d += step) {
                // Length 0 is not the same as a single day: to is set, so the range rule applies
                // and an entry without an end is found on its start day.
                for (int length : {0, 1, 6, 41}) {
                    const QString m = check(Base.addDays(d), type, withInstances, Base.addDays(d + length));
                    if (!m.isEmpty())
                        return m;
                }
                // A range that ends before it begins.
                const QString m = check(Base.addDays(d + 3), type, withInstances, Base.addDays(d));
                if (!m.isEmpty())
                    return m;
            }
            // Wide enough to take in every entry that has a start or an end, so one missing from
            // the index altogether shows up here.
            const QString m = check(QDate(1900, 1, 1), type, withInstances, QDate(2200, 1, 1));
            if (!m.isEmpty())
                return m;
        }
    }
    return QString();
}

/// The entries of the fixture by role, found again by local id after a change.
struct Fixture {
    VelaDoc *doc = nullptr;
    // Ids are kept instead of pointers because some changes replace the objects, by reopening a
    // file or by adding another entry under the same id.
    quint32 timed = 0, overMidnight = 0, toMidnight = 0, allDay = 0, longEvent = 0;
    quint32 weekly = 0, daily = 0, weeklyAllDay = 0, recurringNoEnd = 0;
    quint32 task = 0, taskNoDue = 0, taskNoStart = 0, backwards = 0, dateless = 0;

    VelaEntry *get(quint32 id) const
    {
        return doc->getEntry(id);
    }
};

VelaEntry *add(VelaDoc &doc, int type, const QDateTime &start, const QDateTime &end, const std::function<void(VelaEntry *)> &setup = nullptr)
{
    // newEntry() has already given the entry its local id, which the title uses. The setup runs
    // before addEntry(), so a rule or the all-day flag is in place when the document takes the
    // entry.
    VelaEntry *e = doc.newEntry(type, start, end);
    e->title = QStringLiteral("entry %1").arg(e->localid);
    if (setup)
        setup(e);
    doc.addEntry(e);
    return e;
}

void weeklyRule(VelaEntry *e, QList<int> days, int count)
{
    e->recurringtype = 2;
    e->occurevery = 1;
    // Days run from 1 for Monday to 7 for Sunday.
    e->occurdays = days;
    // The count includes the entry itself: 12 gives 11 instances.
    e->occurendcount = count;
}

Fixture build(VelaDoc &doc)
{
    Fixture f;
    f.doc = &doc;
    f.timed = add(doc, 1, at(2, 9), at(2, 10))->localid;
    f.overMidnight = add(doc, 1, at(3, 23), at(4, 1))->localid;
    // Ends at the very start of day 6, and is expected on that day too.
    f.toMidnight = add(doc, 1, at(5, 22), at(6, 0))->localid;
    f.allDay = add(doc, 1, at(8, 0), at(10, 0), [](VelaEntry *e) {
                   e->notime = true;
               })->localid;
    // Longer than anything filed day by day.
    f.longEvent = add(doc, 1, at(12, 8), at(140, 18))->localid;
    f.weekly = add(doc, 1, at(0, 14), at(0, 15), [](VelaEntry *e) {
                   weeklyRule(e, {1, 3}, 12);
               })->localid;
    f.daily = add(doc, 1, at(20, 7), at(20, 8), [](VelaEntry *e) {
                  // One occurrence a day from day 20. fixtureIsListed() counts 29 instances, days
                  // 21 to 49, so the end date itself gets none.
                  e->recurringtype = 1;
                  e->occurevery = 1;
                  e->occurenddate = Base.addDays(50);
              })->localid;
    // Each occurrence covers Friday to Sunday, so the instances span several days as well.
    f.weeklyAllDay = add(doc, 1, at(4, 0), at(6, 0), [](VelaEntry *e) {
                         e->notime = true;
                         weeklyRule(e, {5}, 6);
                     })->localid;
    // Without an end, neither the entry nor its instances match a single day; only ranges list
    // them.
    f.recurringNoEnd = add(doc, 1, at(1, 11), QDateTime(), [](VelaEntry *e) {
                           weeklyRule(e, {2}, 5);
                       })->localid;
    f.task = add(doc, 2, at(7, 0), at(9, 0))->localid;
    f.taskNoDue = add(doc, 2, at(11, 0), QDateTime())->localid;
    f.taskNoStart = add(doc, 2, QDateTime(), at(15, 0))->localid;
    // The end lies two days before the start. No single day can match, but a range containing day
    // 25 does.
    f.backwards = add(doc, 1, at(25, 12), at(23, 12))->localid;
    // With both dates null it fails every query, and must stay out of the index until it is given
    // a date.
    f.dateless = add(doc, 2, QDateTime(), QDateTime())->localid;
    return f;
}

QByteArray recordOf(const VelaEntry &e)
{
    return VelaEntry::asByteArray(e);
}
}

class TestVelaDateIndex : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void fixtureIsListed();
    void agreesWithScanAfterChange_data();
    void agreesWithScanAfterChange();
    void openedThenChangedAgrees_data();
    void openedThenChangedAgrees();
    void orderIsLocalIdThenInstances();
    void randomChangesAgree();
    void skippedTimeMovesToNextDay();

private:
    std::unique_ptr<VelaQuietHost> m_host;
    // Declared after the host it was given a pointer to, so it is destroyed first; cleanup()
    // resets the two in the same order.
    std::unique_ptr<VelaDoc> m_doc;
};

using Change = std::function<void(Fixture &)>;
// Lets QTest carry the change through a data column, which stores its values as QVariant.
Q_DECLARE_METATYPE(Change)

void TestVelaDateIndex::initTestCase()
{
    // Keeps standard locations away from the user's own settings and data.
    QStandardPaths::setTestModeEnabled(true);
    // Rules without an end run to today + 750 days.
    VelaClock::setNowForTesting(at(0, 12));
}

void TestVelaDateIndex::init()
{
    m_host.reset(new VelaQuietHost);
    m_host->setPrintErrors(false);
    m_doc.reset(new VelaDoc(m_host.get()));
}

void TestVelaDateIndex::cleanup()
{
    m_doc.reset();
    m_host.reset();
}

void TestVelaDateIndex::fixtureIsListed()
{
    // Without this the comparisons below could agree on empty lists.
    const Fixture f = build(*m_doc);
    QVERIFY(m_doc->getEntries(Base.addDays(4), 0, true).contains(f.get(f.overMidnight)));
    QVERIFY(m_doc->getEntries(Base.addDays(9), 0, true).contains(f.get(f.allDay)));
    QVERIFY(m_doc->getEntries(Base.addDays(100), 0, true).contains(f.get(f.longEvent)));
    // The task has only a due date, day 15, and so counts on each day before it as well.
    QVERIFY(m_doc->getEntries(Base.addDays(13), 2, false).contains(f.get(f.taskNoStart)));
    QCOMPARE(f.get(f.weekly)->instances().size(), 11);
    // The rule names Monday and Wednesday and the entry itself is day 0, so the instances begin
    // with days 2, 7 and 9; index 2 is the one on day 9.
    QVERIFY(m_doc->getEntries(Base.addDays(9), 1, true).contains(f.get(f.weekly)->instances().at(2)));
    QVERIFY(!m_doc->getEntries(Base.addDays(9), 1, false).contains(f.get(f.weekly)->instances().at(2)));
    // 13 of the 14 stored entries, all but the one without dates, then the instances of the
    // weekly, daily, weekly all-day and endless recurring entries: 62 in all.
    QCOMPARE(m_doc->getEntries(Base.addDays(-3), 0, true, Base.addDays(150)).size(), 13 + 11 + 29 + 5 + 4);
    QCOMPARE(firstMismatch(*m_doc, -5, 145, 3), QString());
}

void TestVelaDateIndex::agreesWithScanAfterChange_data()
{
    QTest::addColumn<Change>("change");

    // Each row changes the fixture in one way and leaves the comparing to the test. Rows must look
    // entries up through the fixture, since the same table also runs on a document opened from a
    // file.
    QTest::newRow("moved forward past the filed days") << Change([](Fixture &f) {
        VelaEntry *e = f.get(f.timed);
        e->setStart(at(60, 9));
        e->setEnd(at(60, 10));
    });
    QTest::newRow("moved back over midnight") << Change([](Fixture &f) {
        VelaEntry *e = f.get(f.overMidnight);
        e->setStart(at(2, 23, 30));
        e->setEnd(at(3, 0, 30));
    });
    QTest::newRow("end made later, several days") << Change([](Fixture &f) {
        f.get(f.timed)->setEnd(at(6, 10));
    });
    QTest::newRow("all-day event shortened to its first day") << Change([](Fixture &f) {
        f.get(f.allDay)->setEnd(at(8, 0));
    });
    QTest::newRow("long event made short") << Change([](Fixture &f) {
        f.get(f.longEvent)->setEnd(at(13, 8));
    });
    QTest::newRow("short event made long") << Change([](Fixture &f) {
        f.get(f.timed)->setEnd(at(130, 8));
    });
    QTest::newRow("move undone") << Change([](Fixture &f) {
        VelaEntry *e = f.get(f.allDay);
        const QDateTime start = e->start;
        const QDateTime end = e->end;
        e->setStart(start.addDays(30));
        e->setEnd(end.addDays(30));
        // A query in between files the moved entry; the undo must move it back.
        QVERIFY(!f.doc->getEntries(Base.addDays(38), 0, false).isEmpty());
        e->setStart(start);
        e->setEnd(end);
    });
    QTest::newRow("dates written into the fields, then the document told") << Change([](Fixture &f) {
        VelaEntry *e = f.get(f.timed);
        // The query makes sure the entry is filed under its old day before the fields are written.
        // No setter runs afterwards, so setModified() is the only word the document gets of the
        // new dates.
        QVERIFY(!f.doc->getEntries(Base.addDays(2), 0, false).isEmpty());
        e->start = at(33, 9);
        e->end = at(33, 10);
        f.doc->setModified(true);
    });
    QTest::newRow("dates written into the fields, then the views updated") << Change([](Fixture &f) {
        VelaEntry *e = f.get(f.task);
        QVERIFY(!f.doc->getEntries(Base.addDays(8), 0, false).isEmpty());
        e->end = at(44, 0);
        f.doc->slotUpdateAllViews(nullptr);
    });
    QTest::newRow("rule edited and expanded again") << Change([](Fixture &f) {
        VelaEntry *e = f.get(f.weekly);
        e->occurdays = {2, 4};
        e->occurendcount = 20;
        e->updRecurrence();
    });
    QTest::newRow("rule expanded again with the same count") << Change([](Fixture &f) {
        // Same number of instances on other days.
        VelaEntry *e = f.get(f.weekly);
        // Monday and Wednesday become Tuesday and Friday. Comparing the number of instances would
        // not reveal this change.
        e->occurdays = {2, 5};
        e->updRecurrence();
    });
    QTest::newRow("recurring start moved and expanded") << Change([](Fixture &f) {
        VelaEntry *e = f.get(f.daily);
        e->setStart(at(30, 7));
        e->setEnd(at(30, 8));
        e->updRecurrence();
    });
    QTest::newRow("recurrence cleared") << Change([](Fixture &f) {
        f.get(f.weeklyAllDay)->clearRecurring();
    });
    QTest::newRow("recurrence given to a plain entry") << Change([](Fixture &f) {
        VelaEntry *e = f.get(f.overMidnight);
        weeklyRule(e, {4, 6}, 9);
        e->updRecurrence();
    });
    QTest::newRow("task given a due date") << Change([](Fixture &f) {
        f.get(f.taskNoDue)->setEnd(at(14, 0));
    });
    // With a start but still no end, the task now appears in ranges that hold day 3, and still on
    // no single day.
    QTest::newRow("task without dates given a start") << Change([](Fixture &f) {
        f.get(f.dateless)->setStart(at(3, 0));
    });
    // Only the end on day 9 remains, so the task goes from three days to every day up to day 9.
    QTest::newRow("task loses its start") << Change([](Fixture &f) {
        f.get(f.task)->setStart(QDateTime());
    });
    QTest::newRow("event loses its end") << Change([](Fixture &f) {
        f.get(f.allDay)->setEnd(QDateTime());
    });
    QTest::newRow("backwards entry put right") << Change([](Fixture &f) {
        f.get(f.backwards)->setEnd(at(27, 12));
    });
    QTest::newRow("replaced by another object under its local id") << Change([](Fixture &f) {
        // A new object takes over the id of the timed entry; the index must give this pointer and
        // no longer the old one.
        auto *e = new VelaEntry(f.timed, 1, at(45, 9), at(47, 9));
        weeklyRule(e, {1}, 3);
        f.doc->addEntry(e);
    });
    QTest::newRow("changed, then added again") << Change([](Fixture &f) {
        VelaEntry *e = f.get(f.timed);
        e->start = at(18, 9);
        e->end = at(18, 11);
        // The same object is added a second time under its own id, and must be listed on day 18
        // just as often as the scan lists it.
        f.doc->addEntry(e);
    });
    QTest::newRow("record read into the stored entry") << Change([](Fixture &f) {
        VelaEntry source(f.allDay, 1, at(70, 0), at(72, 0));
        source.notime = true;
        QByteArray bytes = recordOf(source);
        QDataStream stream(&bytes, QIODevice::ReadOnly);
        VelaStream::prepare(stream);
        // Overwrites the stored object in place. The source was built with the same local id, so
        // the entry can still be found by it afterwards.
        stream >> *f.get(f.allDay);
        QCOMPARE(f.get(f.allDay)->start, at(70, 0));
    });
    QTest::newRow("entry cleared with init") << Change([](Fixture &f) {
        VelaEntry *e = f.get(f.weekly);
        // The document still holds the entry under this id, so it is put back after init() for
        // lookups and for the scan's sorting.
        const quint32 id = e->localid;
        e->init();
        e->localid = id;
    });
    QTest::newRow("removed") << Change([](Fixture &f) {
        f.doc->removeEntry(f.daily);
        f.doc->removeEntry(f.overMidnight);
    });
    QTest::newRow("tombstone") << Change([](Fixture &f) {
        VelaEntry *e = f.get(f.weeklyAllDay);
        // With a global id and false as the second argument, deleteEntry() leaves the object in
        // place with type -1. Only queries for type 0 can then list it.
        e->globalid = 77;
        f.doc->deleteEntry(e, false);
        QCOMPARE(e->type, -1);
    });
    QTest::newRow("deleted for good") << Change([](Fixture &f) {
        f.doc->deleteEntry(f.get(f.weekly), true);
    });
    QTest::newRow("emptied and filled again") << Change([](Fixture &f) {
        f.doc->deleteContents();
        QVERIFY(f.doc->getEntries(Base.addDays(2), 0, true, Base.addDays(60)).isEmpty());
        // The new entries may have other local ids, so the fixture is replaced along with them.
        f = build(*f.doc);
    });
    QTest::newRow("closed, new document, filled again") << Change([](Fixture &f) {
        f.doc->closeDocument();
        f.doc->newDocument();
        QVERIFY(f.doc->getEntries(Base.addDays(2), 0, true, Base.addDays(60)).isEmpty());
        f = build(*f.doc);
        f.get(f.timed)->setStart(at(1, 9));
    });
    QTest::newRow("saved and opened") << Change([](Fixture &f) {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QUrl url = QUrl::fromLocalFile(dir.filePath(QStringLiteral("cal.xml")));
        QVERIFY(f.doc->saveDocument(url, true));
        // Something different in between, so stale filings would show.
        f.get(f.timed)->setStart(at(90, 9));
        f.get(f.timed)->setEnd(at(90, 10));
        QVERIFY(!f.doc->getEntries(Base.addDays(90), 0, false).isEmpty());
        QVERIFY(f.doc->openDocument(url));
        QCOMPARE(f.get(f.timed)->start, at(2, 9));
        // Of the reopened entries only the long event, days 12 to 140, covers day 90. The timed
        // entry is back on day 2, so its filing from before the reopening must be gone.
        QCOMPARE(f.doc->getEntries(Base.addDays(90), 0, false), VelaEntryList{f.get(f.longEvent)});
    });
    QTest::newRow("whole calendar replaced by a synchronisation") << Change([](Fixture &f) {
        VelaEntryList list;
        int result = 0;
        const QByteArray bytes =
            "<?xml version = '1.0' encoding = 'ISO-8859-15' ?>\n<calendar>\n<action><totalsync/></action>\n"
            "<entry><localid>3</localid><globalid>5</globalid><type>1</type><title>t</title>"
            "<start>2030-03-20 10:00</start><end>2030-03-22 11:00</end></entry>\n</calendar>\n";
        // A total synchronisation empties the document and hands the entries over in the list;
        // adding them is left to the caller. The entry given here covers days 16 to 18.
        QVERIFY(f.doc->readXml(bytes, &list, &result));
        QCOMPARE(f.doc->count(), 0);
        for (VelaEntry *e : std::as_const(list))
            f.doc->addEntry(e);
        QCOMPARE(f.doc->count(), list.size());
    });
}

void TestVelaDateIndex::agreesWithScanAfterChange()
{
    QFETCH(Change, change);
    Fixture f = build(*m_doc);
    // Every filing is made before the change, so a stale one would be found.
    QCOMPARE(firstMismatch(*m_doc, -5, 145, 3), QString());
    // A failed QVERIFY or QCOMPARE inside a change returns from that function alone. The test is
    // marked as failed, but the comparison below still runs.
    change(f);
    QCOMPARE(firstMismatch(*m_doc, -5, 145, 3), QString());
}

void TestVelaDateIndex::openedThenChangedAgrees_data()
{
    agreesWithScanAfterChange_data();
}

void TestVelaDateIndex::openedThenChangedAgrees()
{
    // An opened calendar is filed at its first date query: changes made
    // before it (a dialog, a synchronisation) must be seen by it all the same.
    QFETCH(Change, change);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QUrl url = QUrl::fromLocalFile(dir.filePath(QStringLiteral("fixture.xml")));
    VelaQuietHost host;
    VelaDoc saved(&host);
    Fixture f = build(saved);
    QVERIFY(saved.saveDocument(url, true));
    QVERIFY(m_doc->openDocument(url));
    // A file holds no entry without a start or an end: those come back as a
    // window adds them, before any date query.
    int added = 0;
    for (VelaEntry *e : saved.getEntries()) {
        if (!m_doc->getEntry(e->localid)) {
            // A copy made through the record keeps the local id, and the two documents share no
            // object.
            m_doc->addEntry(VelaEntry::fromByteArray(recordOf(*e)));
            ++added;
        }
    }
    // The recurring entry without an end, the tasks without a due date or a start, and the one
    // without dates.
    QCOMPARE(added, 4);
    QCOMPARE(m_doc->count(), saved.count());
    f.doc = m_doc.get();
    QCOMPARE(f.get(f.weekly)->instances().size(), 11);
    // No comparison is made before the change, unlike in the test above: it would query by date
    // and file everything too early.
    change(f);
    QCOMPARE(firstMismatch(*m_doc, -5, 145, 3), QString());
}

void TestVelaDateIndex::orderIsLocalIdThenInstances()
{
    // Added in another order than their local ids.
    for (quint32 id : {7u, 2u, 5u}) {
        auto *e = new VelaEntry(id, 1, at(1, 9), at(1, 10));
        if (id == 2)
            e->setEnd(at(2, 10));
        if (id == 5) {
            e->recurringtype = 1;
            e->occurevery = 1;
            e->occurendcount = 3;
        }
        m_doc->addEntry(e);
    }
    const VelaEntry *five = m_doc->getEntry(5);
    QCOMPARE(five->instances().size(), 2);
    // Entry 2 reaches into day 2 and entry 5 repeats daily on days 1 to 3. Its second instance, on
    // day 3, is outside the range, and the first comes right after its parent, ahead of entry 7.
    const VelaEntryList expected{m_doc->getEntry(2), m_doc->getEntry(5), five->instances().at(0), m_doc->getEntry(7)};
    QCOMPARE(m_doc->getEntries(Base.addDays(1), 0, true, Base.addDays(2)), expected);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(m_doc->getEntries(Base.addDays(2), 1, true), (VelaEntryList{m_doc->getEntry(2), five->instances().at(0)}));
}

void TestVelaDateIndex::randomChangesAgree()
{
    // Many entries on few days, so that buckets hold many and moves cross them often.
    std::mt19937 random(20301);
    const auto pick = [&random](int n) {
        return int(random() % quint32(n));
    };
    const auto randomDates = [&](VelaEntry *e) {
        // Days -10 to 109. Six kinds in ten stay ordinary: they start between 8:00 and 22:45 and
        // last 30 to 329 minutes, so a late one runs over midnight. The others last up to four
        // days, last 95 to 124 days, or lack a start or an end.
        const int day = pick(120) - 10;
        const int kind = pick(10);
        QDateTime start = at(day, 8 + pick(15), pick(4) * 15);
        QDateTime end = start.addSecs(60 * (30 + pick(300)));
        if (kind == 0)
            end = start.addDays(pick(5));
        else if (kind == 1)
            end = start.addDays(95 + pick(30));
        else if (kind == 2)
            start = QDateTime();
        else if (kind == 3)
            end = QDateTime();
        e->setStart(start);
        e->setEnd(end);
    };
    QList<quint32> ids;
    for (int i = 0; i < 200; ++i) {
        VelaEntry *e = m_doc->newEntry(1 + pick(2), QDateTime(), QDateTime());
        randomDates(e);
        // About one entry in six recurs. The two weekdays may turn out equal, and the rule may
        // land on an entry without a start or an end.
        if (pick(6) == 0)
            weeklyRule(e, {1 + pick(7), 1 + pick(7)}, 2 + pick(15));
        m_doc->addEntry(e);
        ids << e->localid;
    }
    QCOMPARE(firstMismatch(*m_doc, -12, 130, 11, 2), QString());
    for (int round = 0; round < 25; ++round) {
        for (int k = 0; k < 12; ++k) {
            VelaEntry *e = m_doc->getEntry(ids.at(pick(ids.size())));
            // Removed ids stay in the list, so a pick may find nothing stored.
            if (!e)
                continue;
            switch (pick(5)) {
            case 0:
            case 1:
                // Moves a recurring entry without calling updRecurrence(); the index must follow
                // whatever instances() holds at that moment.
                randomDates(e);
                break;
            case 2:
                // An entry that already recurs keeps its rule and is expanded again from its
                // present dates.
                if (e->recurringtype == 0)
                    weeklyRule(e, {1 + pick(7)}, 2 + pick(10));
                e->updRecurrence();
                break;
            case 3:
                m_doc->removeEntry(e->localid);
                break;
            case 4: {
                VelaEntry *n = m_doc->newEntry(VelaWire::Event, QDateTime(), QDateTime());
                randomDates(n);
                m_doc->addEntry(n);
                ids << n->localid;
                break;
            }
            }
        }
        // Single days are tried three apart and the first one shifts with the round, so three
        // rounds together cover them all.
        const QString mismatch = firstMismatch(*m_doc, -12 + round % 3, 130, 11, 3);
        QVERIFY2(mismatch.isEmpty(), qPrintable(QStringLiteral("round %1: %2").arg(round).arg(mismatch)));
    }
}

// Where the clock skips from 23:30 to 00:30, an occurrence at 23:45 starts
// (and ends) the next day: it is listed on that day, as a scan lists it.
void TestVelaDateIndex::skippedTimeMovesToNextDay()
{
    // Three hours behind UTC, two in summer, from Sunday 10 March 2030 at 23:30.
    const QByteArray zone = qgetenv("TZ");
    // Null means TZ was not set at all, and it is then removed instead of being left empty. The
    // guard also runs when a failed check returns early; otherwise later tests would run in this
    // zone.
    const auto restore = qScopeGuard([&zone] {
        if (zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone);
        tzset();
    });
    qputenv("TZ", "XST3XDT,M3.2.0/23:30,M11.1.0/1");
    // The C library takes up a changed TZ only once tzset() has been called.
    tzset();
    // Starts on Sunday 3 March at 23:45. The next occurrence falls on 10 March, where 23:45 does
    // not exist, and becomes 00:45 on Monday, day 7.
    const VelaEntry *e = add(*m_doc, 1, at(-1, 23, 45), at(-1, 23, 55), [](VelaEntry *e) {
        weeklyRule(e, {7}, 4);
    });
    const VelaEntryList instances = e->instances();
    QCOMPARE(instances.size(), 3);
    QCOMPARE(instances.first()->start, QDateTime(Base.addDays(7), QTime(0, 45)));
    QVERIFY(m_doc->getEntries(Base.addDays(7), 0, true).contains(instances.first()));
    QVERIFY(!m_doc->getEntries(Base.addDays(6), 0, true).contains(instances.first()));
    QCOMPARE(firstMismatch(*m_doc, -3, 24, 1), QString());
}

ORVIA_TEST_GUILESS_MAIN(TestVelaDateIndex)

#include "testveladateindex.moc"

// SPDX-License-Identifier: GPL-2.0-or-later
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

#include "model/velaentry.h"
#include "testsupport/testmain.h"
#include "views/velalistmodel.h"
#include "views/velalistview.h"

namespace
{
/// The titles of makeTasks' tasks in the order of the digits: "10" is {"T1", "T0"}.
QStringList order(const char *digits)
{
    QStringList titles;
    for (const char *d = digits; *d; ++d)
        titles << QStringLiteral("T%1").arg(QLatin1Char(*d));
    return titles;
}

// The index is the number in the task's title. 1 and 3 share a day but not a time, and 2 is the
// earliest although its day of the month is the highest, so sorting by text would give another
// order.
const QDateTime Times[] = {
    QDateTime(QDate(2004, 3, 10), QTime(8, 0)),
    QDateTime(QDate(2004, 3, 9), QTime(23, 59, 59)),
    QDateTime(QDate(2003, 12, 31), QTime(10, 0)),
    QDateTime(QDate(2004, 3, 9), QTime(9, 5)),
};
}

class TestVelaListModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void texts_data();
    void texts();
    void timeWithoutSeconds();
    void sortsByValue_data();
    void sortsByValue();
    void sortIsStable_data();
    void sortIsStable();
    void sortMovesPersistentIndexes();
    void completionBox_data();
    void completionBox();
    void headerData();

private:
    /// A task due at each of Times, titled "T0".."T3", priorities 10, 2, 2, 1, reminders 30, 5, 90, 5,
    /// T1 and T3 complete.
    VelaEntryList makeTasks()
    {
        const int priorities[] = {10, 2, 2, 1};
        const quint32 reminders[] = {30, 5, 90, 5};
        VelaEntryList list;
        for (int i = 0; i < 4; ++i) {
            // Each start is exactly one day before the due time, so sorting by start and by due
            // time must give the same order.
            auto e = std::make_unique<VelaEntry>(quint32(i + 1), 2, Times[i].addDays(-1), Times[i]);
            e->title = QStringLiteral("T%1").arg(i);
            e->priority = priorities[i];
            e->reminder = reminders[i];
            e->complete = i % 2;
            // The bare pointer has to be taken before the move below empties e.
            list << e.get();
            m_owned.push_back(std::move(e));
        }
        return list;
    }
    // Reads the titles row by row from the model, so the result is the order the last sort left.
    QStringList titles() const
    {
        QStringList result;
        for (int r = 0; r < m_model->rowCount(); ++r)
            result << m_model->index(r, VelaListModel::TitleColumn).data().toString();
        return result;
    }

    // Owns the tasks the model points to, so it may only be cleared after the model is gone.
    std::vector<std::unique_ptr<VelaEntry>> m_owned;
    VelaListModel *m_model = nullptr;
    QAbstractItemModelTester *m_tester = nullptr;
};

// The locale is set for each test and data row because timeWithoutSeconds changes the default.
// German gives the dd.MM.yy dates that texts() expects. The tester watches the model through every
// test, reports a broken model contract as a test failure, and goes with the model as its child.
void TestVelaListModel::init()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    m_model = new VelaListModel(VelaListView::TodoList);
    m_tester = new QAbstractItemModelTester(m_model, QAbstractItemModelTester::FailureReportingMode::QtTest, m_model);
}

void TestVelaListModel::cleanup()
{
    delete m_model;
    m_model = nullptr;
    m_owned.clear();
}

// Column 5 depends on the kind: it is the completion box of a task but the reminder of an event.
// The box has an empty text because its state is delivered through the check state role.
void TestVelaListModel::texts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::newRow("start") << 2 << 0 << QStringLiteral("04.03.24 09:30");
    QTest::newRow("start date") << 2 << 1 << QStringLiteral("04.03.24");
    QTest::newRow("due") << 2 << 2 << QStringLiteral("05.03.24 17:00");
    QTest::newRow("due date") << 2 << 3 << QStringLiteral("05.03.24");
    QTest::newRow("title") << 2 << 4 << QStringLiteral("Report");
    QTest::newRow("complete") << 2 << 5 << QString();
    QTest::newRow("priority") << 2 << 6 << QStringLiteral("3");
    QTest::newRow("task reminder") << 2 << 7 << QStringLiteral("15 minutes");
    QTest::newRow("event reminder") << 1 << 5 << QStringLiteral("15 minutes");
}

void TestVelaListModel::texts()
{
    QFETCH(int, kind);
    QFETCH(int, column);
    QFETCH(QString, text);
    VelaEntry entry(1, kind, QDateTime(QDate(2024, 3, 4), QTime(9, 30)), QDateTime(QDate(2024, 3, 5), QTime(17, 0)));
    entry.title = QStringLiteral("Report");
    entry.priority = 3;
    entry.reminder = 15;
    // m_model is always a to-do list model, so each row builds a model of its own kind here. The
    // entry is declared before it because the model keeps only a pointer.
    VelaListModel model(kind);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setEntries({&entry}, true);
    QCOMPARE(model.columnCount(), kind == 2 ? 8 : 6);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.entry(0), &entry);
    // Asking for a row past the end gives null and not a stale pointer.
    QCOMPARE(model.entry(1), nullptr);
    QCOMPARE(model.index(0, column).data().toString(), text);
    // Only the completion column of a task may return a check state. A valid value anywhere else
    // would make the table draw a box there.
    QCOMPARE(model.index(0, column).data(Qt::CheckStateRole).isValid(), kind == 2 && column == 5);
    QVERIFY(!(model.index(0, column).flags() & Qt::ItemIsEditable));
}

void TestVelaListModel::timeWithoutSeconds()
{
    // A locale whose short time format carries seconds (C) still shows none.
    QLocale::setDefault(QLocale::c());
    // With its seconds the start would read 14:30:05. Only the end of the text is compared, so the
    // form of the date in the C locale does not matter.
    VelaEntry entry(1, 1, QDateTime(QDate(2004, 3, 5), QTime(14, 30, 5)), QDateTime(QDate(2004, 3, 5), QTime(15, 0)));
    m_model->setEntries({&entry}, true);
    const QString text = m_model->index(0, VelaListModel::StartColumn).data().toString();
    QVERIFY2(text.endsWith(QLatin1String(" 14:30")), qPrintable(text));
}

void TestVelaListModel::sortsByValue_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("ascending");
    QTest::addColumn<QStringList>("descending");
    // By date and time, not by text: 31.12.03 before 09.03.04, 09:05 before 23:59:59.
    QTest::newRow("start") << 0 << order("2310") << order("0132");
    QTest::newRow("due") << 2 << order("2310") << order("0132");
    // The day alone: the two on 9 March keep the order they had, both ways.
    QTest::newRow("due date") << 3 << order("2130") << order("0132");
    // The unfinished 0 and 2 come first, then 1 and 3. Descending starts from that result and
    // swaps the two groups, but keeps the order inside each: 1302.
    QTest::newRow("complete") << 5 << order("0213") << order("1302");
    QTest::newRow("title") << 4 << order("0123") << order("3210");
    // As numbers: 2 before 10.
    QTest::newRow("priority") << 6 << order("3120") << order("0123");
    // The reminders are 30, 5, 90 and 5. Ascending gives 1 and 3 (5), 0 (30), 2 (90); descending
    // gives 2, 0 and then 1 before 3 again.
    QTest::newRow("reminder") << 7 << order("1302") << order("2013");
}

// The second sort works on the result of the first and not on the original order. With ties this
// matters: a descending sort has to compare the other way round, since merely reversing the rows
// would turn the ties around too.
void TestVelaListModel::sortsByValue()
{
    QFETCH(int, column);
    QFETCH(QStringList, ascending);
    QFETCH(QStringList, descending);
    m_model->setEntries(makeTasks(), true);
    m_model->sort(column, Qt::AscendingOrder);
    QCOMPARE(titles(), ascending);
    m_model->sort(column, Qt::DescendingOrder);
    QCOMPARE(titles(), descending);
}

void TestVelaListModel::sortIsStable_data()
{
    QTest::addColumn<int>("order");
    QTest::newRow("ascending") << int(Qt::AscendingOrder);
    QTest::newRow("descending") << int(Qt::DescendingOrder);
}

// An unstable sort can pass by luck on a few rows, hence twenty ties. Their times rise from 0:00
// to 20:00, so a descending sort that looked at the time as well as the day would reverse them and
// fail.
void TestVelaListModel::sortIsStable()
{
    QFETCH(int, order);
    // Twenty tasks due on the same day, and one a day later.
    VelaEntryList list;
    QStringList made;
    for (int i = 0; i < 21; ++i) {
        auto e = std::make_unique<VelaEntry>(quint32(i + 1),
                                             2,
                                             QDateTime(QDate(2024, 3, 1), QTime(9, 0)),
                                             QDateTime(QDate(2024, 3, i == 10 ? 16 : 15), QTime(i % 24, 0)));
        e->title = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        list << e.get();
        if (i != 10)
            made << e->title;
        m_owned.push_back(std::move(e));
    }
    m_model->setEntries(list, true);
    m_model->sort(VelaListModel::EndDateColumn, Qt::SortOrder(order));
    // Only task 10, due on the 16th, changes its place with the direction: last when ascending,
    // first when descending. The others stay in the order they were made.
    QStringList expected = made;
    if (order == Qt::AscendingOrder)
        expected.append(QStringLiteral("10"));
    else
        expected.prepend(QStringLiteral("10"));
    QCOMPARE(titles(), expected);
}

// Selections and the current cell of a view rest on persistent indexes. Sorting must move them
// along in a single layout change; a model reset would make them invalid.
void TestVelaListModel::sortMovesPersistentIndexes()
{
    m_model->setEntries(makeTasks(), true);
    const QPersistentModelIndex t0 = m_model->index(0, VelaListModel::TitleColumn);
    int layouts = 0;
    connect(m_model, &QAbstractItemModel::layoutChanged, this, [&layouts]() {
        ++layouts;
    });
    m_model->sort(VelaListModel::StartColumn);
    QCOMPARE(layouts, 1);
    // By start the order is 2, 3, 1, 0, so T0 goes from row 0 to row 3.
    QCOMPARE(t0.row(), 3);
    QCOMPARE(t0.data().toString(), QStringLiteral("T0"));
}

void TestVelaListModel::completionBox_data()
{
    // The box is offered only if the user may change tasks and the task is not a generated
    // occurrence. Both conditions have a row that breaks just that one.
    QTest::addColumn<bool>("mayComplete");
    QTest::addColumn<bool>("instance");
    QTest::addColumn<bool>("offered");
    QTest::newRow("own task") << true << false << true;
    QTest::newRow("no right to change tasks") << false << false << false;
    QTest::newRow("generated occurrence") << true << true << false;
}

void TestVelaListModel::completionBox()
{
    QFETCH(bool, mayComplete);
    QFETCH(bool, instance);
    QFETCH(bool, offered);
    VelaEntry task(1, 2, QDateTime(QDate(2024, 3, 4), QTime(0, 0)), QDateTime(QDate(2024, 3, 4), QTime(17, 0)));
    // A parent id other than 0 marks the entry as an occurrence generated from another task.
    if (instance)
        task.parentId = 7;
    m_model->setEntries({&task}, mayComplete);
    const QModelIndex box = m_model->index(0, VelaListModel::CompleteColumn);
    QCOMPARE(bool(box.flags() & Qt::ItemIsUserCheckable), offered);
    QCOMPARE(box.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // Whoever listens decides; the box then shows what the task holds.
    QSignalSpy asked(m_model, &VelaListModel::completionChanged);
    QSignalSpy changed(m_model, &QAbstractItemModel::dataChanged);
    // Takes the part of the listening view. The model does not write to the task itself: setData
    // announces the wish, this slot changes the task, and the box then reads the new value from
    // it.
    connect(m_model, &VelaListModel::completionChanged, this, [&task](int, bool on) {
        task.complete = on;
    });
    // setData is called even where the box is not checkable, so the model has to refuse by itself,
    // emitting neither signal.
    QCOMPARE(m_model->setData(box, Qt::Checked, Qt::CheckStateRole), offered);
    QCOMPARE(asked.count(), offered ? 1 : 0);
    QCOMPARE(task.complete, offered);
    QCOMPARE(changed.count(), offered ? 1 : 0);
    QCOMPARE(box.data(Qt::CheckStateRole).toInt(), int(offered ? Qt::Checked : Qt::Unchecked));
    // No other cell takes a check state or a text.
    QVERIFY(!m_model->setData(m_model->index(0, VelaListModel::TitleColumn), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(!m_model->setData(m_model->index(0, VelaListModel::TitleColumn), QStringLiteral("x"), Qt::EditRole));
}

void TestVelaListModel::headerData()
{
    QList<int> changed;
    connect(m_model, &QAbstractItemModel::headerDataChanged, this, [&changed](Qt::Orientation, int first, int last) {
        changed << first << last;
    });
    QVERIFY(m_model->setHeaderData(4, Qt::Horizontal, QStringLiteral("Title")));
    QVERIFY(m_model->setHeaderData(4, Qt::Horizontal, QIcon(), Qt::DecorationRole));
    // Each call adds its first and last section, so two calls on section 4 give four entries. The
    // icon is stored under its own role and leaves the text alone.
    QCOMPARE(changed, (QList<int>{4, 4, 4, 4}));
    QCOMPARE(m_model->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Title"));
    // A section nobody has named stays empty instead of showing the column number that
    // QAbstractItemModel supplies by default.
    QVERIFY(!m_model->headerData(5, Qt::Horizontal).isValid());
    // The to-do list has the columns 0 to 7, so 8 is the first one out of range.
    QVERIFY(!m_model->setHeaderData(8, Qt::Horizontal, QStringLiteral("None")));
}

ORVIA_TEST_MAIN(TestVelaListModel)
#include "testvelalistmodel.moc"

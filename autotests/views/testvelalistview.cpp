// SPDX-License-Identifier: GPL-2.0-or-later
#include <KActionCollection>
#include <KConfig>
#include <KConfigGroup>
#include <KLineEdit>
#include <KLocalizedString>
#include <KSharedConfig>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDomDocument>
#include <QHeaderView>
#include <QMimeData>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

#include "app/velaapp.h"
#include "model/veladrag.h"
#include "model/velawire.h"
#include "testsupport/itemcheck.h"
#include "testsupport/modalanswerer.h"
#include "testsupport/testcontroller.h"
#include "testsupport/testmain.h"
#include "testsupport/viewtesthost.h"
#include "views/velalistmodel.h"
#include "views/velalistview.h"
#include "views/velalistviewwidget.h"
#include "views/velamainview.h"
#include "views/velamonthview.h"
#include "widgets/uxdateformat.h"
#include "widgets/uxdatetimewidget.h"
#include "widgets/uxpopupmenu.h"
#include "widgets/uxtable.h"

namespace
{
const QDate Today(2024, 3, 13);

QDateTime dt(const QDate &date, int h, int m = 0)
{
    return QDateTime(date, QTime(h, m));
}

/// A double click as the window system delivers it: press, release, double click, release.
void doubleClick(QWidget *widget, const QPoint &pos)
{
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, pos);
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, pos);
}

/// Counts the rebuilds the document asks of it.
class CountingView : public VelaDocView
{
public:
    void updateView() override
    {
        ++updates;
    }
    int updates = 0;
};
}

class TestVelaListView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void columns_data();
    void columns();
    void eventRange();
    void invalidRangeListsNothing();
    void todoListShowsEveryTask();
    void sortByHeader();
    void sameDueDateByLocalId();
    void movedTitleColumn();
    void clickSelectsEvent();
    void completionToggle();
    void completionByKeyboard();
    void completionNotOffered_data();
    void completionNotOffered();
    void taskMenuRights_data();
    void taskMenuRights();
    void taskMenuWithoutRow();
    void deleteTask_data();
    void deleteTask();
    void deleteRecurringTask();
    void rebuildForgetsClickedRow();
    void rowOpensThroughHost();
    void drops_data();
    void drops();
    void dropKeepsOwnEntries();
    void missingRowWarns();

    void mainViewList();
    void windowViewsAndDialogs();

private:
    // Makes a task that runs from midnight to 17:00 on its due day and stores it in the document.
    // Tests that change the returned entry afterwards add it again, which stores the new state
    // without making a second entry. The lists show it after the next rebuild.
    VelaEntry *addTask(const QDate &due, const QString &title, int priority = 0)
    {
        VelaEntry *e = m_host->doc.newEntry(VelaWire::Todo, dt(due, 0), dt(due, 17));
        e->title = title;
        e->priority = priority;
        m_host->doc.addEntry(e);
        return e;
    }
    // Takes the model's own column number, so the result does not change when the user moves
    // columns about. The texts come in the current sort order.
    QStringList column(const VelaListView *view, int logical) const
    {
        QStringList texts;
        const VelaListModel *model = view->getModel();
        for (int r = 0; r < model->rowCount(); ++r)
            texts << model->index(r, logical).data().toString();
        return texts;
    }
    /// The text the table shows in a row at a display column.
    QString shownText(const VelaListView *view, int row, int dispColumn) const
    {
        return view->getModel()->index(row, view->getTable()->getOrigColumn(dispColumn)).data().toString();
    }
    // Gives -1 if no row has exactly this title. Row numbers hold only until the next sort or
    // rebuild, so look them up right before use.
    int rowOf(const VelaListView *view, const QString &title) const
    {
        return column(view, 4).indexOf(title);
    }
    // The middle of a cell in viewport coordinates, found through the model index and therefore
    // right for moved columns too.
    QPoint cellPoint(const VelaListView *view, int row, int logical) const
    {
        return view->getTable()->visualRect(view->getModel()->index(row, logical)).center();
    }
    void clickCheck(VelaListView *view, int row)
    {
        clickItemCheck(view->getTable(), view->getModel()->index(row, 5));
    }
    // pos is in the coordinates of the viewport, as cellPoint gives them. The event goes to the
    // viewport because that is the widget under the pointer in a scroll area.
    void contextMenu(VelaListView *view, const QPoint &pos)
    {
        QWidget *viewport = view->getTable()->viewport();
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, viewport->mapToGlobal(pos));
        QApplication::sendEvent(viewport, &event);
    }

    ViewTestHost *m_host = nullptr;
    TestController *m_controller = nullptr;
    VelaListView *m_events = nullptr;
    VelaListView *m_tasks = nullptr;
};

void TestVelaListView::initTestCase()
{
    initViewTestEnvironment(Today);
    // Plain i18n calls look for their translations in this domain. The tests compare the
    // untranslated English texts.
    KLocalizedString::setApplicationDomain("orvia");
}

// Each test starts with an empty document and two fresh lists, both shown as windows of their own.
// The settings are read from a new config before the views join the document, so column layout and
// sort order are the defaults and nothing carries over from the test before.
void TestVelaListView::init()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    m_host = new ViewTestHost;
    m_controller = new TestController;
    m_events = new VelaListView(nullptr, m_controller, VelaListView::EventList);
    m_tasks = new VelaListView(nullptr, m_controller, VelaListView::TodoList);
    KConfig config(QString(), KConfig::SimpleConfig);
    m_events->readConfig(&config);
    m_tasks->readConfig(&config);
    for (VelaListView *view : {m_events, m_tasks}) {
        view->resize(700, 400);
        m_host->doc.addView(view);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
    }
}

// The views go first: they are taken off the document before they are deleted, and they hold the
// controller's pointer. The clipboard belongs to the whole application, so its content would
// otherwise reach the next test.
void TestVelaListView::cleanup()
{
    for (VelaListView *view : {m_events, m_tasks}) {
        m_host->doc.removeView(view);
        delete view;
    }
    delete m_controller;
    delete m_host;
    QApplication::clipboard()->clear();
}

// The headings are listed in the order they appear on screen. The models have more columns, 6 and
// 8, and the remaining ones are hidden by default.
void TestVelaListView::columns_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("events") << 1 << QStringList{QStringLiteral("Start"), QStringLiteral("End"), QStringLiteral("Title"), QStringLiteral("Reminder")};
    QTest::newRow("tasks") << 2 << QStringList{QStringLiteral("Due"), QStringLiteral("Title"), QStringLiteral("Com"), QStringLiteral("Pri")};
}

void TestVelaListView::columns()
{
    QFETCH(int, kind);
    QFETCH(QStringList, shown);
    VelaListView *view = kind == 1 ? m_events : m_tasks;
    QCOMPARE(view->getFilterBar() != nullptr, kind == 1);
    const UxTable *table = view->getTable();
    QCOMPARE(table->columnCount(), kind == 1 ? 6 : 8);
    QStringList visible;
    // Walks over the display positions and turns each into the model's column. This checks the
    // order on screen as well as which columns are hidden.
    for (int d = 0; d < table->columnCount(); ++d) {
        const int logical = table->getOrigColumn(d);
        if (!table->isColumnHidden(logical))
            visible << table->model()->headerData(logical, Qt::Horizontal).toString();
    }
    QCOMPARE(visible, shown);
    QVERIFY(table->verticalHeader()->isHidden());
    // The table's own selection is off in both lists. The event list keeps track of its selected
    // entry itself, as clickSelectsEvent shows.
    QCOMPARE(table->selectionMode(), QAbstractItemView::NoSelection);
    if (kind == 1) {
        // The range starts today and runs 31 days.
        QCOMPARE(view->getFilterBar()->getStart(), Today);
        QCOMPARE(view->getFilterBar()->getEnd(), Today.addDays(31));
    }
}

void TestVelaListView::eventRange()
{
    // Begins before the range and ends inside it, so it must be listed: touching the range is
    // enough.
    m_host->addEvent(dt(QDate(2024, 2, 28), 9), dt(QDate(2024, 3, 2), 17), QStringLiteral("Fair"));
    m_host->addEvent(dt(QDate(2024, 3, 31), 9), dt(QDate(2024, 3, 31), 10), QStringLiteral("Last day"));
    m_host->addEvent(dt(QDate(2024, 4, 1), 9), dt(QDate(2024, 4, 1), 10), QStringLiteral("April"));
    m_host->addEvent(dt(QDate(2024, 2, 27), 9), dt(QDate(2024, 2, 27), 10), QStringLiteral("Before"));
    VelaEntry *task = addTask(QDate(2024, 3, 10), QStringLiteral("Task"));
    Q_UNUSED(task);
    m_events->setFilter(QDate(2024, 3, 1));
    // The range keeps its length of 31 days: 1 March to 1 April.
    QCOMPARE(m_events->getFilterBar()->getEnd(), QDate(2024, 4, 1));
    // Fair, Last day and April. The end date counts as part of the range, so the event on 1 April
    // is in. The one on 27 February is too early, and the task is left out although its date would
    // fit.
    QCOMPARE(m_events->getTable()->rowCount(), 3);
    // The user types the end date.
    KLineEdit *end = m_events->getFilterBar()->getEndInput()->getDateEdit();
    end->setFocus();
    end->selectAll();
    // The typed date replaces the selected text and takes effect without Enter. It is written in
    // the format of the current locale, the one the input reads.
    QTest::keyClicks(end, UxDateFormat::toString(QDate(2024, 3, 31)));
    QCOMPARE(m_events->getFilterBar()->getEnd(), QDate(2024, 3, 31));
    QStringList titles = column(m_events, 4);
    titles.sort();
    QCOMPARE(titles, QStringList({QStringLiteral("Fair"), QStringLiteral("Last day")}));
    // Sorted by start.
    QCOMPARE(column(m_events, 4), QStringList({QStringLiteral("Fair"), QStringLiteral("Last day")}));
    // The main view moves the start and the range keeps its new length of 30 days.
    m_events->setFilter(QDate(2024, 4, 1));
    // From 1 March to 31 March are 30 days, and 1 April plus 30 days is 1 May.
    QCOMPARE(m_events->getFilterBar()->getEnd(), QDate(2024, 5, 1));
    QCOMPARE(column(m_events, 4), QStringList({QStringLiteral("April")}));
}

// An end before the start is neither corrected nor swapped. The event on 20 March was listed
// before, so the empty table comes from the range alone.
void TestVelaListView::invalidRangeListsNothing()
{
    m_host->addEvent(dt(QDate(2024, 3, 20), 9), dt(QDate(2024, 3, 20), 10), QStringLiteral("Inside"));
    m_events->setFilter(QDate(2024, 3, 1));
    QCOMPARE(m_events->getTable()->rowCount(), 1);
    KLineEdit *end = m_events->getFilterBar()->getEndInput()->getDateEdit();
    end->setFocus();
    end->selectAll();
    QTest::keyClicks(end, UxDateFormat::toString(QDate(2024, 2, 1)));
    QCOMPARE(m_events->getTable()->rowCount(), 0);
    // A half-typed date keeps the last one that read.
    end->selectAll();
    QTest::keyClicks(end, QStringLiteral("3"));
    QCOMPARE(m_events->getFilterBar()->getEnd(), QDate(2024, 2, 1));
}

void TestVelaListView::todoListShowsEveryTask()
{
    addTask(QDate(2020, 1, 1), QStringLiteral("Old"));
    addTask(QDate(2031, 6, 1), QStringLiteral("Future"));
    VelaEntry *weekly = addTask(QDate(2024, 3, 4), QStringLiteral("Water plants"));
    weekly->recurringtype = 1;
    weekly->occurevery = 7;
    weekly->occurendcount = 3;
    // The recurrence was set after addTask had stored the task. Adding it again makes the document
    // generate the occurrences.
    m_host->doc.addEntry(weekly);
    m_host->addEvent(dt(Today, 9), dt(Today, 10), QStringLiteral("An event"));
    // Without this check the count below would also pass if no occurrence had been generated at
    // all.
    QVERIFY(!weekly->instances().isEmpty());
    m_host->doc.slotUpdateAllViews(nullptr);
    const QStringList titles = column(m_tasks, 4);
    QVERIFY(!titles.contains(QStringLiteral("An event")));
    QVERIFY(titles.contains(QStringLiteral("Old")));
    QVERIFY(titles.contains(QStringLiteral("Future")));
    // The task itself and each of its occurrences have a row of their own.
    QCOMPARE(titles.count(QStringLiteral("Water plants")), int(1 + weekly->instances().size()));
    // Sorted by due date by default, whatever the event list's range.
    QCOMPARE(titles.first(), QStringLiteral("Old"));
    QCOMPARE(titles.last(), QStringLiteral("Future"));
}

void TestVelaListView::sameDueDateByLocalId()
{
    // Twenty tasks due at the same moment come in the order they were made, not in the store's.
    QStringList made;
    for (int i = 0; i < 20; ++i) {
        made << QStringLiteral("Task %1").arg(i, 2, 10, QLatin1Char('0'));
        addTask(QDate(2024, 3, 15), made.last());
    }
    m_host->doc.slotUpdateAllViews(nullptr);
    QCOMPARE(column(m_tasks, 4), made);
    // Also after the order is reversed by the header and rebuilt.
    m_tasks->getTable()->sortBy(3);
    m_tasks->updateView();
    QCOMPARE(column(m_tasks, 4), made);
}

void TestVelaListView::sortByHeader()
{
    // Due date, title and priority each put these three in a different ascending order: Gamma,
    // Beta, Alpha by date, Alpha, Beta, Gamma by title, and Gamma, Alpha, Beta by priority.
    addTask(QDate(2024, 3, 9), QStringLiteral("Beta"), 10);
    addTask(QDate(2024, 3, 10), QStringLiteral("Alpha"), 2);
    addTask(QDate(2024, 2, 20), QStringLiteral("Gamma"), 1);
    m_host->doc.slotUpdateAllViews(nullptr);
    // 9 March before 10 March: dates sort as dates.
    QCOMPARE(column(m_tasks, 4), QStringList({QStringLiteral("Gamma"), QStringLiteral("Beta"), QStringLiteral("Alpha")}));
    QHeaderView *header = m_tasks->getTable()->horizontalHeader();
    auto clickHeader = [header, this](int logical) {
        const int d = m_tasks->getTable()->getDispColumn(logical);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(header->sectionViewportPosition(d) + 5, header->height() / 2));
    };
    clickHeader(4);
    QCOMPARE(column(m_tasks, 4), QStringList({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}));
    // A second click on the same heading turns the direction, while a click on another heading
    // starts ascending again.
    clickHeader(4);
    QCOMPARE(column(m_tasks, 4), QStringList({QStringLiteral("Gamma"), QStringLiteral("Beta"), QStringLiteral("Alpha")}));
    // Priorities sort as numbers: 2 before 10.
    clickHeader(6);
    QCOMPARE(column(m_tasks, 6), QStringList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("10")}));
    // A rebuild keeps the order the user chose.
    m_host->doc.slotUpdateAllViews(nullptr);
    QCOMPARE(column(m_tasks, 6), QStringList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("10")}));
}

// Moving a column changes only where it is shown. The model's column numbers, the lookup of a
// row's entry and the menu must all go on working with the title in front.
void TestVelaListView::movedTitleColumn()
{
    VelaEntry *a = addTask(QDate(2024, 3, 9), QStringLiteral("First"));
    VelaEntry *b = addTask(QDate(2024, 3, 10), QStringLiteral("Second"));
    m_host->doc.slotUpdateAllViews(nullptr);
    UxTable *table = m_tasks->getTable();
    // swapColumns counts display positions, so the title's model column 4 has to be translated
    // first.
    table->swapColumns(table->getDispColumn(4), 0);
    QCOMPARE(table->getDispColumn(4), 0);
    m_host->doc.slotUpdateAllViews(nullptr);
    QCOMPARE(shownText(m_tasks, 0, 0), QStringLiteral("First"));
    QCOMPARE(table->columnViewportPosition(4), 0);
    QCOMPARE(m_tasks->getEntry(0), a);
    QCOMPARE(m_tasks->getEntry(1), b);
    // The menu finds the row's entry too: Delete Task removes the second task.
    contextMenu(m_tasks, cellPoint(m_tasks, 1, 4));
    QCOMPARE(m_tasks->getClickedRow(), 1);
    // The clicked row has to outlast the closing of the menu, because the command runs after the
    // menu has gone.
    m_tasks->getTaskMenu()->hide();
    m_tasks->getDeleteItem()->trigger();
    QCOMPARE(m_host->doc.count(), 1);
    QCOMPARE(m_host->doc.getEntry(a->localid), a);
    QCOMPARE(column(m_tasks, 4), QStringList({QStringLiteral("First")}));
}

// Selecting an entry also hands it to the host as the one to cut or copy. The title column is
// moved to the front first, so the clicks on columns 0 and 2 land on cells that are not at their
// usual place.
void TestVelaListView::clickSelectsEvent()
{
    VelaEntry *a = m_host->addEvent(dt(Today, 9), dt(Today, 10), QStringLiteral("Nine"));
    VelaEntry *b = m_host->addEvent(dt(Today, 11), dt(Today, 12), QStringLiteral("Eleven"));
    m_events->setFilter(Today);
    UxTable *table = m_events->getTable();
    table->swapColumns(table->getDispColumn(4), 0);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cellPoint(m_events, rowOf(m_events, QStringLiteral("Eleven")), 0));
    QCOMPARE(m_events->getSelectedEntry(), b);
    QCOMPARE(m_host->cutCopyEntry, b);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cellPoint(m_events, rowOf(m_events, QStringLiteral("Nine")), 2));
    QCOMPARE(m_events->getSelectedEntry(), a);
    // The entry menu follows a right click, on the row under the pointer.
    contextMenu(m_events, cellPoint(m_events, rowOf(m_events, QStringLiteral("Eleven")), 4));
    QCOMPARE(m_events->getSelectedEntry(), b);
    // The popup may need a turn of the event loop to appear, so this waits for it instead of
    // looking once.
    QTRY_VERIFY(m_events->getEntryPopup()->isVisible());
    m_events->getEntryPopup()->hide();
    // The to-do list does not select.
    addTask(Today, QStringLiteral("Task"));
    m_host->doc.slotUpdateAllViews(nullptr);
    QTest::mouseClick(m_tasks->getTable()->viewport(), Qt::LeftButton, Qt::NoModifier, cellPoint(m_tasks, 0, 4));
    QVERIFY(!m_tasks->hasSelectedEntry());
}

void TestVelaListView::completionToggle()
{
    VelaEntry *task = addTask(QDate(2024, 3, 9), QStringLiteral("Tick me"));
    // Adding an entry may already have marked it as changed. Starting from 0 proves that it is the
    // tick that sets the mark.
    task->dirty = 0;
    CountingView other;
    m_host->doc.addView(&other);
    m_host->doc.slotUpdateAllViews(nullptr);
    // The rebuild above counts as an update too, so the flag and the counter are reset just before
    // the click.
    m_host->doc.setModified(false);
    other.updates = 0;
    QSignalSpy resets(m_tasks->getModel(), &QAbstractItemModel::modelReset);
    clickCheck(m_tasks, 0);
    QVERIFY(task->complete);
    QCOMPARE(task->dirty, 1);
    QVERIFY(m_host->doc.isModified());
    // One click leads to exactly one rebuild of the other views.
    QCOMPARE(other.updates, 1);
    // The other views are rebuilt, this list is not: its rows are the same, the box shows the tick.
    QCOMPARE(resets.count(), 0);
    QCOMPARE(m_tasks->getModel()->index(0, 5).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    clickCheck(m_tasks, 0);
    QVERIFY(!task->complete);
    QCOMPARE(other.updates, 2);
    // The counting view lives on the stack, so the document must let go of it before the function
    // ends.
    m_host->doc.removeView(&other);
}

void TestVelaListView::completionByKeyboard()
{
    VelaEntry *first = addTask(QDate(2024, 3, 9), QStringLiteral("First"));
    VelaEntry *second = addTask(QDate(2024, 3, 10), QStringLiteral("Second"));
    m_host->doc.slotUpdateAllViews(nullptr);
    UxTable *table = m_tasks->getTable();
    // Key events need an active window with the focus, and init has shown two windows. The test
    // waits for both conditions before it sends a key.
    QApplication::setActiveWindow(m_tasks);
    QVERIFY(QTest::qWaitForWindowActive(m_tasks));
    table->setFocus();
    QTRY_VERIFY(table->hasFocus());
    // The space bar acts on the current cell, so the current cell has to be in the completion
    // column. Down changes the row and keeps the column.
    table->setCurrentIndex(m_tasks->getModel()->index(0, 5));
    // The arrow moves to the next task, the space bar ticks its box.
    QTest::keyClick(table, Qt::Key_Down);
    QCOMPARE(table->currentIndex().row(), 1);
    QTest::keyClick(table, Qt::Key_Space);
    QVERIFY(second->complete);
    QVERIFY(!first->complete);
    QVERIFY(m_host->doc.isModified());
    QCOMPARE(m_tasks->getModel()->index(1, 5).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // A second press takes the tick away again.
    QTest::keyClick(table, Qt::Key_Space);
    QVERIFY(!second->complete);
}

void TestVelaListView::completionNotOffered_data()
{
    QTest::addColumn<bool>("instance");
    QTest::addColumn<int>("right");
    QTest::newRow("occurrence of a recurring task") << true << 4;
    QTest::newRow("another user's calendar, read access") << false << 2;
}

void TestVelaListView::completionNotOffered()
{
    QFETCH(bool, instance);
    QFETCH(int, right);
    VelaEntry *task = addTask(QDate(2024, 3, 9), QStringLiteral("Not mine"));
    if (instance) {
        task->recurringtype = 1;
        task->occurevery = 1;
        task->occurendcount = 2;
        // Adds the task again now that it recurs, so that its occurrences exist and the list has a
        // row for one.
        m_host->doc.addEntry(task);
    }
    // Level 4 stands for the user's own calendar here, which needs no setting up.
    if (right != 4) {
        m_host->settings.origUserid = 5;
        m_host->setRights(7, right);
    }
    m_host->doc.slotUpdateAllViews(nullptr);
    // Finds the row by its entry, since the order of a task and its occurrences is not fixed here.
    // The check after the loop catches the case that there is no such row.
    int row = -1;
    for (int r = 0; r < m_tasks->getTable()->rowCount(); ++r) {
        if (m_tasks->getEntry(r)->isInstance() == instance)
            row = r;
    }
    QVERIFY(row >= 0);
    VelaEntry *shown = m_tasks->getEntry(row);
    QVERIFY(!(m_tasks->getModel()->index(row, 5).flags() & Qt::ItemIsUserCheckable));
    // The click lands where the box would be. Neither the entry in the row nor the task it was
    // generated from may change.
    clickCheck(m_tasks, row);
    QVERIFY(!shown->complete);
    QVERIFY(!task->complete);
}

// Changing and deleting are separate rights: level 3 allows the first but not the second, and only
// level 4 allows both.
void TestVelaListView::taskMenuRights_data()
{
    QTest::addColumn<bool>("otherCalendar");
    QTest::addColumn<int>("right");
    QTest::addColumn<bool>("mayEdit");
    QTest::addColumn<bool>("mayDelete");
    QTest::newRow("own calendar") << false << 4 << true << true;
    QTest::newRow("read access") << true << 2 << false << false;
    QTest::newRow("write access, no deleting") << true << 3 << true << false;
    QTest::newRow("full access") << true << 4 << true << true;
}

void TestVelaListView::taskMenuRights()
{
    QFETCH(bool, otherCalendar);
    QFETCH(int, right);
    QFETCH(bool, mayEdit);
    QFETCH(bool, mayDelete);
    addTask(QDate(2024, 3, 9), QStringLiteral("Task"));
    if (otherCalendar) {
        m_host->settings.origUserid = 5;
        m_host->setRights(7, right);
    }
    m_host->doc.slotUpdateAllViews(nullptr);
    contextMenu(m_tasks, cellPoint(m_tasks, 0, 4));
    UxPopupMenu *menu = m_tasks->getTaskMenu();
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(m_tasks->getEditItem()->text(), QStringLiteral("Edit Task"));
    QCOMPARE(m_tasks->getDeleteItem()->text(), QStringLiteral("Delete Task"));
    QCOMPARE(m_tasks->getEditItem()->isEnabled(), mayEdit);
    QCOMPARE(m_tasks->getDeleteItem()->isEnabled(), mayDelete);
    menu->hide();
    // Disabled or not, the command itself checks the right.
    m_tasks->slotDelete();
    QCOMPARE(m_host->doc.getEntries(QDate(), 2).size(), mayDelete ? 0 : 1);
}

void TestVelaListView::taskMenuWithoutRow()
{
    addTask(QDate(2024, 3, 9), QStringLiteral("Task"));
    m_host->doc.slotUpdateAllViews(nullptr);
    // Five pixels above the lower edge is well below the only row, so the pointer is on no entry.
    contextMenu(m_tasks, QPoint(20, m_tasks->getTable()->viewport()->height() - 5));
    QTRY_VERIFY(m_tasks->getTaskMenu()->isVisible());
    // The menu still opens on the empty part, but without a row. Edit and Delete are then
    // disabled, and calling the delete slot anyway has no effect.
    QCOMPARE(m_tasks->getClickedRow(), -1);
    QVERIFY(!m_tasks->getEditItem()->isEnabled());
    QVERIFY(!m_tasks->getDeleteItem()->isEnabled());
    m_tasks->getTaskMenu()->hide();
    m_tasks->slotDelete();
    QCOMPARE(m_host->doc.count(), 1);
    // No entry menu on the empty part of the event list.
    contextMenu(m_events, QPoint(20, m_events->getTable()->viewport()->height() - 5));
    QVERIFY(!m_events->getEntryPopup()->isVisible());
}

void TestVelaListView::deleteTask_data()
{
    QTest::addColumn<quint32>("globalid");
    QTest::addColumn<int>("count");
    QTest::newRow("never synchronised: removed") << quint32(0) << 0;
    QTest::newRow("known to the server: a tombstone for the next synchronisation") << quint32(300) << 1;
}

// What deleting does depends on the global id. With 0 the entry goes at once and the count is 0.
// With 300 it stays in the document with type -1, so the count is still 1, but the list no longer
// shows it.
void TestVelaListView::deleteTask()
{
    QFETCH(quint32, globalid);
    QFETCH(int, count);
    VelaEntry *task = addTask(QDate(2024, 3, 9), QStringLiteral("Gone"));
    task->globalid = globalid;
    // Stores the task again with its global id set, before the list is rebuilt.
    m_host->doc.addEntry(task);
    m_host->doc.slotUpdateAllViews(nullptr);
    contextMenu(m_tasks, cellPoint(m_tasks, 0, 4));
    m_tasks->getTaskMenu()->hide();
    m_tasks->getDeleteItem()->trigger();
    QCOMPARE(m_host->doc.count(), count);
    if (count)
        QCOMPARE(m_host->doc.getEntries().first()->type, -1);
    QCOMPARE(m_tasks->getTable()->rowCount(), 0);
    QVERIFY(m_host->doc.isModified());
}

void TestVelaListView::deleteRecurringTask()
{
    VelaEntry *task = addTask(QDate(2024, 3, 9), QStringLiteral("Series"));
    task->recurringtype = 1;
    task->occurevery = 1;
    task->occurendcount = 3;
    m_host->doc.addEntry(task);
    m_host->doc.slotUpdateAllViews(nullptr);
    QVERIFY(m_tasks->getTable()->rowCount() > 1);
    int row = 0;
    // Looks for the first generated occurrence. The check on the row count above makes sure there
    // is one, otherwise the loop would run past the last row.
    while (!m_tasks->getEntry(row)->isInstance())
        ++row;
    contextMenu(m_tasks, cellPoint(m_tasks, row, 4));
    m_tasks->getTaskMenu()->hide();
    {
        // The question opens inside trigger(), so the answerer must be there first. The block ends
        // its life before the second one is made, so that the two never wait for a dialog
        // together.
        ModalAnswerer caption(QDialog::staticMetaObject, ModalAnswerer::pressLabel(QStringLiteral("Cancel")));
        m_tasks->getDeleteItem()->trigger();
        QCOMPARE(caption.title(), QStringLiteral("Recurring event"));
    }
    // Cancel keeps the task. The document counts the series as one entry, whatever number of
    // occurrences the list shows.
    QCOMPARE(m_host->doc.count(), 1);
    // Opens the menu on the row once more, so the second command does not depend on a row
    // remembered from the cancelled one.
    contextMenu(m_tasks, cellPoint(m_tasks, row, 4));
    m_tasks->getTaskMenu()->hide();
    ModalAnswerer deleteAll(QDialog::staticMetaObject, ModalAnswerer::pressLabel(QStringLiteral("Delete all occurrences")));
    m_tasks->getDeleteItem()->trigger();
    // Deleting all occurrences from one of them removes the task they were generated from too.
    QCOMPARE(m_host->doc.count(), 0);
    QCOMPARE(m_tasks->getTable()->rowCount(), 0);
}

// The list opens no dialog of its own. The host of the test only records which entry it was asked
// to edit or to show, so no window has to be answered here.
void TestVelaListView::rowOpensThroughHost()
{
    addTask(QDate(2024, 3, 9), QStringLiteral("First"));
    VelaEntry *second = addTask(QDate(2024, 3, 10), QStringLiteral("Second"));
    m_host->doc.slotUpdateAllViews(nullptr);
    // A double click edits the row's entry, View Task shows it: the window is asked through the host.
    doubleClick(m_tasks->getTable()->viewport(), cellPoint(m_tasks, 1, 4));
    QCOMPARE(m_host->dialogEntries, QList<VelaEntry *>{second});
    contextMenu(m_tasks, cellPoint(m_tasks, 1, 4));
    QCOMPARE(m_tasks->getClickedRow(), 1);
    m_tasks->getTaskMenu()->hide();
    m_tasks->slotView();
    QCOMPARE(m_host->infoEntries, QList<VelaEntry *>{second});
    // Still one: showing the task must not ask for the edit dialog as well.
    QCOMPARE(m_host->dialogEntries.size(), 1);
}

// The new task is due earlier and takes over row 0. If the list still remembered row 0 from the
// click, Delete Task would remove the wrong task, so a rebuild has to drop the remembered row and
// the command then does nothing.
void TestVelaListView::rebuildForgetsClickedRow()
{
    addTask(QDate(2024, 3, 9), QStringLiteral("First"));
    m_host->doc.slotUpdateAllViews(nullptr);
    contextMenu(m_tasks, cellPoint(m_tasks, 0, 4));
    m_tasks->getTaskMenu()->hide();
    // The calendar changes while the menu is open: the row may hold another task now.
    addTask(QDate(2024, 3, 1), QStringLiteral("Earlier"));
    m_host->doc.slotUpdateAllViews(nullptr);
    m_tasks->getDeleteItem()->trigger();
    QCOMPARE(m_host->doc.count(), 2);
}

// A list accepts only the kind of entry it shows. Each list is tried with both kinds.
void TestVelaListView::drops_data()
{
    QTest::addColumn<int>("listKind");
    QTest::addColumn<int>("entryType");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("task on the to-do list") << 2 << 2 << true;
    QTest::newRow("event on the event list") << 1 << 1 << true;
    QTest::newRow("event on the to-do list") << 2 << 1 << false;
    QTest::newRow("task on the event list") << 1 << 2 << false;
}

void TestVelaListView::drops()
{
    QFETCH(int, listKind);
    QFETCH(int, entryType);
    QFETCH(bool, accepted);
    VelaListView *view = listKind == 1 ? m_events : m_tasks;
    // Sets the range of the event list so that it covers 5 March; otherwise a stored event would
    // not show up in it.
    view->setFilter(QDate(2024, 3, 1));
    VelaEntry foreign(0, entryType, dt(QDate(2024, 3, 5), 9), dt(QDate(2024, 3, 5), 10));
    foreign.title = QStringLiteral("Dropped");
    VelaDrag drag(nullptr, &foreign);
    const QPoint pos(50, 50);
    // The enter event comes before the drop because QApplication delivers the drop to the widget
    // that accepted the drag.
    QDragEnterEvent enter(pos, Qt::CopyAction, &drag, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    QCOMPARE(enter.isAccepted(), accepted);
    QDropEvent drop(pos, Qt::CopyAction, &drag, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drop);
    QCOMPARE(drop.isAccepted(), accepted);
    QCOMPARE(m_host->doc.count(), accepted ? 1 : 0);
    // For a refused drop the empty document is all there is to check.
    if (!accepted)
        return;
    QVERIFY(m_host->doc.isModified());
    // The entry keeps its own dates and gets an id of this calendar.
    QCOMPARE(column(view, 4), QStringList({QStringLiteral("Dropped")}));
    VelaEntry *stored = view->getEntry(0);
    // The foreign entry came with local id 0, so a different value shows that this document gave
    // it one. The list shows it without a separate request to rebuild.
    QVERIFY(stored->localid != 0);
    QCOMPARE(stored->start, dt(QDate(2024, 3, 5), 9));
    // An entry from elsewhere is new here, and the host must not be told of it as a change to an
    // existing one.
    QVERIFY(m_host->informed.isEmpty());
}

void TestVelaListView::dropKeepsOwnEntries()
{
    VelaEntry *mine = addTask(QDate(2024, 3, 9), QStringLiteral("Mine"));
    // Another window's task that happens to have the same local id.
    VelaEntry foreign(mine->localid, 2, dt(QDate(2024, 4, 5), 0), dt(QDate(2024, 4, 5), 17));
    foreign.title = QStringLiteral("Theirs");
    foreign.globalid = 900;
    VelaDrag drag(nullptr, &foreign);
    // Offers copying as well as moving. The list has to choose the copy, since by Qt's convention
    // a move tells the source to remove its entry.
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction | Qt::MoveAction, &drag, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_tasks, &enter);
    QVERIFY(enter.isAccepted());
    QCOMPARE(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPoint(50, 50), Qt::CopyAction | Qt::MoveAction, &drag, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_tasks, &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(m_host->doc.count(), 2);
    // The clash of local ids must not overwrite the task that was here first; the dropped one is
    // stored beside it.
    QCOMPARE(m_host->doc.getEntry(mine->localid), mine);
    QCOMPARE(mine->title, QStringLiteral("Mine"));
    QStringList titles = column(m_tasks, 4);
    titles.sort();
    QCOMPARE(titles, QStringList({QStringLiteral("Mine"), QStringLiteral("Theirs")}));
    // The same entry dragged within this calendar replaces itself and is announced.
    VelaEntry copy(*mine);
    copy.title = QStringLiteral("Mine, moved");
    copy.accounts.clear();
    VelaDrag own(&m_host->doc, &copy);
    // Marks the drag as coming from this document, which turns the same gesture into a move. The
    // mark is static and shared by all views, so it is taken back after the drop.
    VelaView::setDragInProgress(&own, &m_host->doc);
    QDragEnterEvent ownEnter(QPoint(50, 50), Qt::MoveAction, &own, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_tasks, &ownEnter);
    QVERIFY(ownEnter.isAccepted());
    QCOMPARE(ownEnter.dropAction(), Qt::MoveAction);
    QDropEvent ownDrop(QPoint(50, 50), Qt::MoveAction, &own, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_tasks, &ownDrop);
    VelaView::setDragInProgress(nullptr, nullptr);
    QVERIFY(ownDrop.isAccepted());
    // Still two, since the copy has the local id of the task and takes its place. Only this second
    // drop is announced, and with the new title.
    QCOMPARE(m_host->doc.count(), 2);
    QCOMPARE(m_host->informed.size(), 1);
    QCOMPARE(m_host->informed.first()->title, QStringLiteral("Mine, moved"));
}

// A row outside the table gives null and a warning, not a crash. The list is empty, so both -1 and
// 5 are out of range. Each ignoreMessage covers a single warning, must come before the call, and
// fails the test if the warning does not appear. The pattern leaves the line number open.
void TestVelaListView::missingRowWarns()
{
    const QRegularExpression warning(QStringLiteral("^ASSERT: \"row >= 0 && row < m_model->rowCount\\(\\)\" in .*velalistview.cpp \\(\\d+\\)$"));
    QTest::ignoreMessage(QtWarningMsg, warning);
    QCOMPARE(m_tasks->getEntry(-1), nullptr);
    QTest::ignoreMessage(QtWarningMsg, warning);
    QCOMPARE(m_tasks->getEntry(5), nullptr);
    // A double click on no row does nothing.
    m_tasks->slotTableDoubleClicked(-1, 0, Qt::LeftButton, QPoint());
}

// Follows the list inside the main view: its range moves with the date, the to-do list beside it
// is kept up to date, and the table layouts are written to the config and read back.
void TestVelaListView::mainViewList()
{
    KConfig config(QString(), KConfig::SimpleConfig);
    VelaMainView main(nullptr, &config, {500, 500, 500, 250}, {200, 400});
    main.resize(1000, 600);
    VelaEntry *e = m_host->addEvent(dt(QDate(2024, 3, 20), 9), dt(QDate(2024, 3, 20), 10), QStringLiteral("Listed"));
    // Type 2 is the list. Its range starts at today's date, so the event on 20 March falls inside.
    main.setMainView(2, 0);
    QCOMPARE(main.getCurrentView(), main.getListView());
    QCOMPARE(main.getListView()->getFilterBar()->getStart(), Today);
    QCOMPARE(main.getListView()->getFilterBar()->getEnd(), Today.addDays(31));
    QCOMPARE(main.getListView()->getEntry(0), e);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QVERIFY(main.getListView()->isVisible());
    QVERIFY(main.getSmallView()->isVisible());
    // A new date moves the range and keeps its length.
    main.setDate(QDate(2024, 5, 1));
    QCOMPARE(main.getListView()->getFilterBar()->getStart(), QDate(2024, 5, 1));
    QCOMPARE(main.getListView()->getFilterBar()->getEnd(), QDate(2024, 6, 1));
    // The range now runs from 1 May to 1 June and no longer holds the event of 20 March.
    QCOMPARE(main.getListView()->getTable()->rowCount(), 0);
    // Next filters again on the same date.
    main.next();
    QCOMPARE(main.getDate(), QDate(2024, 5, 1));
    QCOMPARE(main.getListView()->getFilterBar()->getStart(), QDate(2024, 5, 1));
    // The to-do list follows the calendar while any view is shown.
    main.setMainView(0, 5);
    addTask(QDate(2024, 3, 9), QStringLiteral("New task"));
    m_host->doc.slotUpdateAllViews(nullptr);
    QCOMPARE(column(main.getSmallView(), 4), QStringList({QStringLiteral("New task")}));
    // The column layouts are stored with the view.
    main.getListView()->getTable()->sortBy(4);
    main.writeConfig(&config);
    QVERIFY(config.hasGroup("UxTable_ListView"));
    QVERIFY(config.hasGroup("UxTable_SmallView"));
    // The default of -1 would show that the key was never written. The two tables have groups of
    // their own, so sorting one by title leaves the other at its due date, column 3.
    QCOMPARE(config.group("UxTable_ListView").readEntry("SortColumn", -1), 4);
    QCOMPARE(config.group("UxTable_SmallView").readEntry("SortColumn", -1), 3);
    // A second main view built on the same config must come up with the stored sort columns.
    VelaMainView again(nullptr, &config, {500, 500, 500, 250}, {200, 400});
    QCOMPARE(again.getListView()->getTable()->sortColumn(), 4);
    QCOMPARE(again.getSmallView()->getTable()->sortColumn(), 3);
}

// Runs the real window in place of the test host, so a double click leads to the actual dialogs.
// Every dialog is answered with Cancel, and the document must come out with the same two entries.
void TestVelaListView::windowViewsAndDialogs()
{
    KSharedConfigPtr config = KSharedConfig::openConfig();
    // Empties the application's config first, so no window layout or sorting stored by an earlier
    // run changes what the window shows.
    for (const QString &group : config->groupList())
        config->deleteGroup(group);
    config->sync();
    auto *app = new VelaApp;
    QVERIFY(QTest::qWaitForWindowExposed(app));
    VelaMainView *main = app->getMainView();
    main->setDate(Today);
    VelaDoc *doc = app->getDocument();
    VelaEntry *event = doc->newEntry(VelaWire::Event, dt(Today, 9), dt(Today, 10));
    event->title = QStringLiteral("Window event");
    doc->addEntry(event);
    VelaEntry *task = doc->newEntry(VelaWire::Todo, dt(Today, 0), dt(Today, 17));
    task->title = QStringLiteral("Window task");
    doc->addEntry(task);
    doc->slotUpdateAllViews(nullptr);

    // The views are switched by the window's own actions, found by name. Type 1 is the month and 2
    // the list.
    app->actionCollection()->action(QStringLiteral("view_month"))->trigger();
    QCOMPARE(main->getType(), 1);
    QCOMPARE(app->getCurrentView(), main->getMonthView());
    QVERIFY(main->getMonthView()->isVisible());
    app->actionCollection()->action(QStringLiteral("view_list"))->trigger();
    QCOMPARE(main->getType(), 2);
    QCOMPARE(app->getCurrentView(), main->getListView());
    QVERIFY(main->getListView()->isVisible());
    QVERIFY(!main->getMonthView()->isVisible());

    // A double click opens the entry dialog: on an event, and on a task of the to-do list.
    VelaListView *list = main->getListView();
    // The splitter gives the list its width once the event loop has laid it out.
    QTRY_VERIFY(list->getTable()->viewport()->width() > 0);
    {
        // Created before the double click, since the dialog is modal and would otherwise wait for
        // a user. The title is polled because the dialog may open only after the click has been
        // handled.
        ModalAnswerer caption(QDialog::staticMetaObject, ModalAnswerer::pressLabel(QStringLiteral("Cancel")));
        doubleClick(list->getTable()->viewport(), cellPoint(list, 0, 4));
        QTRY_COMPARE(caption.title(), QStringLiteral("Event"));
    }
    VelaListView *small = main->getSmallView();
    {
        ModalAnswerer caption(QDialog::staticMetaObject, ModalAnswerer::pressLabel(QStringLiteral("Cancel")));
        doubleClick(small->getTable()->viewport(), cellPoint(small, 0, 4));
        QTRY_COMPARE(caption.title(), QStringLiteral("To-Do task"));
    }
    // Edit Task does the same; the menu offers the window's to-do commands.
    contextMenu(small, cellPoint(small, 0, 4));
    UxPopupMenu *menu = small->getTaskMenu();
    // itemOf gives null if the menu has no item for the action, so these lines prove that the
    // window's commands are in the list's menu.
    QVERIFY(menu->itemOf(app->actionCollection()->action(QStringLiteral("new_todo"))));
    QVERIFY(menu->itemOf(app->actionCollection()->action(QStringLiteral("purge_todo"))));
    menu->hide();
    {
        ModalAnswerer caption(QDialog::staticMetaObject, ModalAnswerer::pressLabel(QStringLiteral("Cancel")));
        small->getEditItem()->trigger();
        QTRY_COMPARE(caption.title(), QStringLiteral("To-Do task"));
    }
    QCOMPARE(doc->count(), 2);
    // Adding the entries left the document modified. The flag is cleared so that no unsaved change
    // is pending when the window is deleted.
    doc->setModified(false);
    delete app;
}

ORVIA_TEST_MAIN(TestVelaListView)
#include "testvelalistview.moc"

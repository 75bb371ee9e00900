// SPDX-License-Identifier: GPL-2.0-or-later
#include "testsupport/testmain.h"
#include "widgets/uxicon.h"
#include "widgets/uxpopupmenu.h"
#include "widgets/uxtable.h"

#include <KConfigGroup>
#include <KSharedConfig>

#include <QHeaderView>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace
{
// Checks a table whose columns can be hidden, moved, sorted and saved to a config. Tests fill a
// model, declare the columns with setColumns or readConfig, act through calls or mouse events on
// the header, and compare headers, cells, widths and config entries. Two numberings run through
// it: the declared column, which is also the model column, and the display column, its place on
// screen. getDispColumn goes from declared to display and getOrigColumn goes back; they agree
// until a column moves.
const QStringList titles{QStringLiteral("Start"), QStringLiteral("End"), QStringLiteral("Title"), QStringLiteral("Reminder")};
// These differ from the header titles, so a test can tell which of the two lists the column menu
// shows.
const QStringList names{QStringLiteral("Start date"), QStringLiteral("End date"), QStringLiteral("Title text"), QStringLiteral("Reminder time")};

/// The text a table shows in a row at a display column.
QString cellText(const UxTable &table, int row, int col)
{
    // Moving a column leaves the model as it is, so the display column has to be turned into a
    // model column before indexing.
    return table.model()->index(row, table.getOrigColumn(col)).data().toString();
}

QString headerText(const UxTable &table, int dispColumn)
{
    return table.model()->headerData(table.getOrigColumn(dispColumn), Qt::Horizontal).toString();
}

// A column without a decoration gives an invalid variant and so a null icon, which the tests take
// to mean no sort arrow.
QIcon headerIcon(const UxTable &table, int dispColumn)
{
    return table.model()->headerData(table.getOrigColumn(dispColumn), Qt::Horizontal, Qt::DecorationRole).value<QIcon>();
}

bool isShown(const UxTable &table, int dispColumn)
{
    return !table.isColumnHidden(table.getOrigColumn(dispColumn));
}

// Qt reports a width of 0 for a hidden column, so use this on shown columns and colWidths() for
// the recorded width of hidden ones.
int shownWidth(const UxTable &table, int dispColumn)
{
    return table.columnWidth(table.getOrigColumn(dispColumn));
}

/// A table over a model of its own holding rows of texts.
UxTable *makeTable(int columns, const QList<QStringList> &rows = {})
{
    // The caller owns the table. The model is its child, because setModel takes no ownership, so
    // deleting the table frees both.
    auto *table = new UxTable;
    auto *model = new QStandardItemModel(rows.count(), columns, table);
    // value(c) gives an empty text where a row has fewer entries than there are columns.
    for (int r = 0; r < rows.count(); ++r)
        for (int c = 0; c < columns; ++c)
            model->setItem(r, c, new QStandardItem(rows.at(r).value(c)));
    table->setModel(model);
    return table;
}

QStringList columnTexts(const UxTable &table, int col)
{
    QStringList result;
    for (int r = 0; r < table.rowCount(); ++r)
        result << cellText(table, r, col);
    return result;
}

// Icons cannot be compared directly, so both sides are drawn at the same fixed size and compared
// pixel by pixel.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(16, 16).toImage();
}

// The centre of a section keeps clear of its edges, where a press would start a resize instead of
// a click. The point is in header viewport coordinates, so events must go to the viewport and not
// to the header.
QPoint headerPoint(const UxTable &table, int dispColumn)
{
    const QHeaderView *header = table.horizontalHeader();
    return QPoint(header->sectionViewportPosition(dispColumn) + header->sectionSize(dispColumn) / 2, header->height() / 2);
}
}

class TestUxTable : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void setColumnsShowsDeclaredColumns();
    void setColumnsReportsMismatch_data();
    void setColumnsReportsMismatch();
    void headerClicksSort_data();
    void headerClicksSort();
    void headerClicksIgnoredWithoutAutoSort();
    void sortArrowsDiffer();
    void hideAndShowRestoresWidth();
    void repeatedHideKeepsWidth();
    void zeroWidthShowsAt100();
    void columnMenuHidesAndShows();
    void swapMovesCellsAndRecords();
    void headerDragMovesColumn();
    void untouchedWidthsSaveEmpty();
    void userResizeSavesWidths();
    void emptyActivesUseDefaults();
    void layoutRoundTrip();
    void badStoredLayoutFallsBack_data();
    void badStoredLayoutFallsBack();
    void hideFocusSuppressesFocusFrame();

private:
    // Created in init and deleted in cleanup, so it is null between tests.
    UxTable *m_table = nullptr;
    // Shared by the tests; init empties it so that no test sees another's entries.
    KSharedConfig::Ptr m_config;
};

void TestUxTable::initTestCase()
{
    // Must come before the config is opened, so that the file lies in the test location and not
    // among the user's own settings.
    QStandardPaths::setTestModeEnabled(true);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // SimpleConfig leaves out global and system-wide files, so the group list holds this file's
    // groups alone.
    m_config = KSharedConfig::openConfig(QStringLiteral("testuxtablerc"), KConfig::SimpleConfig);
}

// Qt Test runs init and cleanup around each data row, not just around each test function, so rows
// cannot affect one another.
void TestUxTable::init()
{
    // layoutRoundTrip syncs to disk, so groups may be left from an earlier run as well as from an
    // earlier test.
    for (const QString &group : m_config->groupList())
        m_config->deleteGroup(group);
    // The rows start as b, c, a, which is sorted in neither direction. Ascending by the first
    // column gives a, b, c, while ascending by the second or third gives c, b, a, so the first
    // column shows which order was applied.
    m_table = makeTable(4,
                        {
                            {QStringLiteral("b"), QStringLiteral("2"), QStringLiteral("Beta"), QStringLiteral("x")},
                            {QStringLiteral("c"), QStringLiteral("1"), QStringLiteral("Alpha"), QStringLiteral("y")},
                            {QStringLiteral("a"), QStringLiteral("3"), QStringLiteral("Gamma"), QStringLiteral("z")},
                        });
    m_table->resize(600, 300);
}

void TestUxTable::cleanup()
{
    delete m_table;
    m_table = nullptr;
}

void TestUxTable::setColumnsShowsDeclaredColumns()
{
    m_table->setColumns(titles, {true, false, true, true}, names);
    QCOMPARE(m_table->columnCount(), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(headerText(*m_table, i), titles.at(i));
    QVERIFY(!m_table->isColumnHidden(0));
    QVERIFY(m_table->isColumnHidden(1));
    QCOMPARE(m_table->colActives(), (QList<bool>{true, false, true, true}));
    QCOMPARE(m_table->colActivesInt(), (QList<int>{1, 0, 1, 1}));
    QCOMPARE(m_table->colTitles(), titles);
    QVERIFY(m_table->columnMenu());
    // No widths were passed, so the current sizes do not count as chosen ones.
    QVERIFY(!m_table->colWidthsSet());

    // A second call replaces the first declaration: column 1, hidden above, shows again, and
    // passing widths makes colWidthsSet true.
    m_table->setColumns(titles, {true, true, true, true}, names, {50, 60, 70, 80});
    QVERIFY(m_table->colWidthsSet());
    QCOMPARE(m_table->columnWidth(0), 50);
    QCOMPARE(m_table->columnWidth(3), 80);
    QVERIFY(!m_table->isColumnHidden(1));
}

void TestUxTable::setColumnsReportsMismatch_data()
{
    QTest::addColumn<QList<bool>>("actives");
    QTest::addColumn<QStringList>("menuNames");
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<QString>("condition");
    // The condition is the text of the assertion as the warning prints it, so rewording that
    // assertion means changing this row too. Here two states meet four titles.
    QTest::newRow("actives") << QList<bool>{true, false} << QStringList() << QList<int>() << QStringLiteral("titles.count() == actives.count()");
    QTest::newRow("names") << QList<bool>{true, true, true, true} << QStringList{QStringLiteral("x")} << QList<int>()
                           << QStringLiteral("names.isEmpty() || names.count() == titles.count()");
    QTest::newRow("widths") << QList<bool>{true, true, true, true} << QStringList() << QList<int>{10, 20}
                            << QStringLiteral("widths.isEmpty() || widths.count() == titles.count()");
}

void TestUxTable::setColumnsReportsMismatch()
{
    QFETCH(QList<bool>, actives);
    QFETCH(QStringList, menuNames);
    QFETCH(QList<int>, widths);
    QFETCH(QString, condition);
    // The expected message has to be registered before the call, and the test fails if it never
    // arrives. The condition is escaped because its brackets, dots and bars have a meaning in a
    // regular expression.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^ASSERT: \"%1\" in .*uxtable\\.cpp \\(\\d+\\)$").arg(QRegularExpression::escape(condition))));
    m_table->setColumns(titles, actives, menuNames, widths);
    // Work goes on with what fits: every column has a state, a menu name and no bad width.
    QCOMPARE(m_table->colActives().count(), 4);
    // In the widths row, 10 and 20 are dropped as a whole and not applied to the first two
    // columns.
    QVERIFY(!m_table->colWidthsSet());
    m_table->horizontalHeader()->show();
    m_table->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_table));
    QTest::mouseClick(m_table->horizontalHeader()->viewport(), Qt::RightButton, Qt::NoModifier, headerPoint(*m_table, 0));
    QTRY_VERIFY(m_table->columnMenu()->isVisible());
    // The menu has a row for all four columns even where a single name was passed.
    QCOMPARE(m_table->columnMenu()->actions().count(), 4);
    m_table->columnMenu()->hide();
}

void TestUxTable::headerClicksSort_data()
{
    // The header columns to click, in order. The sort column and the arrow describe the state
    // after the last click.
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<int>("sortColumn");
    QTest::addColumn<QStringList>("firstColumn");
    QTest::addColumn<QString>("icon");

    QTest::newRow("first click ascending") << QList<int>{0} << 0 << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}
                                           << QStringLiteral("ux_sortdown");
    QTest::newRow("second click descending") << QList<int>{0, 0} << 0 << QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}
                                             << QStringLiteral("ux_sortup");
    QTest::newRow("third click ascending again") << QList<int>{0, 0, 0} << 0 << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}
                                                 << QStringLiteral("ux_sortdown");
    // Column 0 has been left descending, yet the first click on another column starts ascending.
    // Alpha, Beta, Gamma belong to the rows c, b, a.
    QTest::newRow("other column ascending") << QList<int>{0, 0, 2} << 2 << QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}
                                            << QStringLiteral("ux_sortdown");
    // The texts 1, 2, 3 belong to the rows c, b, a.
    QTest::newRow("by number text") << QList<int>{1} << 1 << QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}
                                    << QStringLiteral("ux_sortdown");
}

void TestUxTable::headerClicksSort()
{
    QFETCH(QList<int>, clicks);
    QFETCH(int, sortColumn);
    QFETCH(QStringList, firstColumn);
    QFETCH(QString, icon);

    m_table->setColumns(titles, {true, true, true, true}, names);
    // Without this the header clicks below would be ignored.
    m_table->setAutoSort(true);
    m_table->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_table));
    for (int c : clicks)
        QTest::mouseClick(m_table->horizontalHeader()->viewport(), Qt::LeftButton, Qt::NoModifier, headerPoint(*m_table, c));

    QCOMPARE(m_table->sortColumn(), sortColumn);
    QCOMPARE(columnTexts(*m_table, 0), firstColumn);
    // Whole rows moved together.
    for (int r = 0; r < 3; ++r) {
        const QString first = cellText(*m_table, r, 0);
        const QString title = cellText(*m_table, r, 2);
        QCOMPARE(title, first == QLatin1String("a") ? QStringLiteral("Gamma") : first == QLatin1String("b") ? QStringLiteral("Beta") : QStringLiteral("Alpha"));
    }
    for (int c = 0; c < 4; ++c) {
        QCOMPARE(headerText(*m_table, c), titles.at(c));
        // The arrow must also leave the column sorted before: after clicks on 0, 0, 2 it shows on
        // column 2 and no longer on column 0. ux_sortdown stands for ascending, ux_sortup for
        // descending.
        if (c == sortColumn)
            QCOMPARE(iconImage(headerIcon(*m_table, c)), iconImage(uxIcon(icon)));
        else
            QVERIFY(headerIcon(*m_table, c).isNull());
    }
}

void TestUxTable::headerClicksIgnoredWithoutAutoSort()
{
    m_table->setColumns(titles, {true, true, true, true}, names);
    m_table->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_table));
    const QStringList before = columnTexts(*m_table, 0);
    QTest::mouseClick(m_table->horizontalHeader()->viewport(), Qt::LeftButton, Qt::NoModifier, headerPoint(*m_table, 0));
    // Direct calls are ignored like the click while auto sort is off.
    m_table->sortBy(0);
    m_table->sortBy();
    QCOMPARE(columnTexts(*m_table, 0), before);
    QVERIFY(headerIcon(*m_table, 0).isNull());
    // With auto sort on, sorting twice by one column turns the direction, so this shows that the
    // ignored requests did not change it in the background.
    QVERIFY(m_table->sortAscending());
}

void TestUxTable::sortArrowsDiffer()
{
    // The two directions must be told apart, and neither arrow may be blank.
    const QImage down = iconImage(uxIcon(QStringLiteral("ux_sortdown")));
    const QImage up = iconImage(uxIcon(QStringLiteral("ux_sortup")));
    // An icon that cannot be drawn gives a null image. Without these checks, comparing arrows in
    // the sort tests could succeed on two blanks.
    QVERIFY(!down.isNull());
    QVERIFY(!up.isNull());
    QVERIFY(down != up);
    // The names follow the arrow's direction and the theme names follow the order: down is
    // ascending.
    QCOMPARE(uxIconThemeName(QStringLiteral("ux_sortdown")), QStringLiteral("view-sort-ascending"));
    QCOMPARE(uxIconThemeName(QStringLiteral("ux_sortup")), QStringLiteral("view-sort-descending"));
}

void TestUxTable::hideAndShowRestoresWidth()
{
    m_table->setColumns(titles, {true, true, true, true}, names, {50, 60, 70, 80});
    m_table->hideColumn(1);
    QVERIFY(m_table->isColumnHidden(1));
    QVERIFY(!m_table->colActives().at(1));
    // The hidden column still reports 60. This is the recorded width, as Qt itself would say 0
    // while the column is hidden.
    QCOMPARE(m_table->colWidths(), (QList<int>{50, 60, 70, 80}));
    m_table->showColumn(1);
    QVERIFY(!m_table->isColumnHidden(1));
    QVERIFY(m_table->colActives().at(1));
    QCOMPARE(m_table->columnWidth(1), 60);
}

void TestUxTable::repeatedHideKeepsWidth()
{
    m_table->setColumns(titles, {true, false, true, true}, names, {50, 60, 70, 80});
    // A list refill runs setActives again on the hidden column.
    m_table->setActives();
    m_table->setActives();
    // Recording the width again while the column is hidden would replace 60 with 0, and showColumn
    // below could not restore it.
    QCOMPARE(m_table->colWidths(), (QList<int>{50, 60, 70, 80}));
    m_table->showColumn(1);
    QCOMPARE(m_table->columnWidth(1), 60);
}

void TestUxTable::zeroWidthShowsAt100()
{
    m_table->setColumns(titles, {true, true, true, true}, names);
    m_table->setColumnWidth(2, 0);
    QCOMPARE(m_table->columnWidth(2), 0);
    // Restoring a width of 0 would leave nothing to see, so showing the column gives it 100
    // instead.
    m_table->showColumn(2);
    QCOMPARE(m_table->columnWidth(2), 100);
}

void TestUxTable::columnMenuHidesAndShows()
{
    m_table->setColumns(titles, {true, false, true, true}, names);
    m_table->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_table));
    QWidget *header = m_table->horizontalHeader()->viewport();
    QTest::mouseClick(header, Qt::RightButton, Qt::NoModifier, headerPoint(*m_table, 2));
    UxPopupMenu *menu = m_table->columnMenu();
    QTRY_VERIFY(menu->isVisible());
    // These pointers are used again after the menu is opened a second time, so the menu must keep
    // its items as long as the column order is unchanged.
    QList<QAction *> rows = menu->actions();
    QCOMPARE(rows.count(), 4);
    QStringList labels;
    QList<bool> checked;
    for (QAction *row : rows) {
        labels << row->text();
        checked << row->isChecked();
    }
    QCOMPARE(labels, names);
    // The hidden column is listed too, unchecked; otherwise there would be no way to bring it
    // back.
    QCOMPARE(checked, (QList<bool>{true, false, true, true}));

    // Choosing "Title text" hides the column.
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(rows.at(2)).center());
    QTRY_VERIFY(!menu->isVisible());
    QVERIFY(m_table->isColumnHidden(2));
    QVERIFY(!rows.at(2)->isChecked());
    // Index 2 went from 1 to 0, and index 1 was 0 from the start.
    QCOMPARE(m_table->colActivesInt(), (QList<int>{1, 0, 0, 1}));

    // And choosing the hidden "End date" shows it.
    QTest::mouseClick(header, Qt::RightButton, Qt::NoModifier, headerPoint(*m_table, 0));
    QTRY_VERIFY(menu->isVisible());
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(rows.at(1)).center());
    QTRY_VERIFY(!menu->isVisible());
    QVERIFY(!m_table->isColumnHidden(1));
    QVERIFY(rows.at(1)->isChecked());
    QCOMPARE(m_table->colActivesInt(), (QList<int>{1, 1, 0, 1}));

    // An out-of-range row is reported and changes nothing.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ASSERT: .*uxtable")));
    // The menu has rows 0 to 3, so 7 is out of range.
    m_table->columnDisplayChange(7);
    QCOMPARE(m_table->colActivesInt(), (QList<int>{1, 1, 0, 1}));
}

void TestUxTable::swapMovesCellsAndRecords()
{
    m_table->setColumns(titles, {true, true, true, false}, names, {50, 60, 70, 80});
    // Column 3 is declared hidden and 80 wide, column 0 shown and 50 wide, so a state or width
    // that stays behind shows up below.
    m_table->swapColumns(0, 3);
    QCOMPARE(m_table->getDispColumn(0), 3);
    QCOMPARE(m_table->getDispColumn(3), 0);
    QCOMPARE(m_table->getOrigColumn(0), 3);
    QCOMPARE(m_table->getDispColumn(1), 1);
    QCOMPARE(headerText(*m_table, 0), QStringLiteral("Reminder"));
    QCOMPARE(headerText(*m_table, 3), QStringLiteral("Start"));
    // x is the first row's text in model column 3, now reached through display column 0.
    QCOMPARE(cellText(*m_table, 0, 0), QStringLiteral("x"));
    QCOMPARE(cellText(*m_table, 0, 3), QStringLiteral("b"));
    // The table shows them there.
    QCOMPARE(m_table->columnViewportPosition(0), m_table->columnViewportPosition(1) + 60 + 70);
    // The hidden column went with its cells, and its width with it.
    QVERIFY(!isShown(*m_table, 0));
    QVERIFY(isShown(*m_table, 3));
    QCOMPARE(shownWidth(*m_table, 3), 50);
    // Widths are listed in display order, so 80 and 50 have changed places.
    QCOMPARE(m_table->colWidths(), (QList<int>{80, 60, 70, 50}));
    // Active states are listed in declared order, so the 0 stays last although the hidden column
    // is now displayed first.
    QCOMPARE(m_table->colActivesInt(), (QList<int>{1, 1, 1, 0}));

    // The menu is rebuilt in the new order.
    m_table->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_table));
    // The click goes to column 1 because the column now at display place 0 is hidden and has no
    // header to hit.
    QTest::mouseClick(m_table->horizontalHeader()->viewport(), Qt::RightButton, Qt::NoModifier, headerPoint(*m_table, 1));
    QTRY_VERIFY(m_table->columnMenu()->isVisible());
    QCOMPARE(m_table->columnMenu()->actions().first()->text(), QStringLiteral("Reminder time"));
    QVERIFY(!m_table->columnMenu()->actions().first()->isChecked());
    m_table->columnMenu()->hide();

    // Sorting by a declared column uses its display column.
    m_table->setAutoSort(true);
    // sortBy takes the declared column 0, whose cells and arrow are now found at display column 3.
    m_table->sortBy(0);
    QCOMPARE(columnTexts(*m_table, 3), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    QCOMPARE(iconImage(headerIcon(*m_table, 3)), iconImage(uxIcon(QStringLiteral("ux_sortdown"))));
}

void TestUxTable::headerDragMovesColumn()
{
    m_table->setColumns(titles, {true, true, true, true}, names, {50, 60, 70, 80});
    // What a drag of the first header section behind the third does.
    m_table->horizontalHeader()->moveSection(0, 2);
    QStringList headers;
    for (int c = 0; c < 4; ++c)
        headers << headerText(*m_table, c);
    QCOMPARE(headers, (QStringList{QStringLiteral("End"), QStringLiteral("Title"), QStringLiteral("Start"), QStringLiteral("Reminder")}));
    QCOMPARE(cellText(*m_table, 0, 2), QStringLiteral("b"));
    QCOMPARE(cellText(*m_table, 0, 0), QStringLiteral("2"));
    QCOMPARE(m_table->getDispColumn(0), 2);
    QCOMPARE(m_table->getDispColumn(1), 0);
    QCOMPARE(m_table->getDispColumn(2), 1);
    QCOMPARE(m_table->getOrigColumn(2), 0);
    // Widths in display order: columns 1, 2, 0, 3 give 60, 70, 50, 80.
    QCOMPARE(m_table->colWidths(), (QList<int>{60, 70, 50, 80}));
}

void TestUxTable::untouchedWidthsSaveEmpty()
{
    m_table->setColumns(titles, {true, false, true, true}, names);
    // Fitting, hiding and showing may all change sizes, but none of them counts as the user
    // choosing a width, so nothing is stored as one.
    m_table->adjustAll();
    m_table->hideColumn(2);
    m_table->showColumn(2);
    m_table->writeConfig(m_config.data(), QStringLiteral("list"));
    const KConfigGroup group = m_config->group("UxTable_list");
    QVERIFY(group.hasKey("Widths"));
    // The default of -1 differs from the expected empty list, so a missing entry cannot pass for
    // an empty one. The reads below use telling defaults in the same way.
    QCOMPARE(group.readEntry("Widths", QList<int>{-1}), QList<int>());
    QCOMPARE(group.readEntry("ActiveColumns", QList<int>()), (QList<int>{1, 0, 1, 1}));
    // The order entries list moved columns, and here none has moved.
    QCOMPARE(group.readEntry("ColumnOrder1", QList<int>{-1}), QList<int>());
    QCOMPARE(group.readEntry("ColumnOrder2", QList<int>{-1}), QList<int>());
    QCOMPARE(group.readEntry("SortColumn", -1), 0);
    QCOMPARE(group.readEntry("SortOrder", false), true);
}

void TestUxTable::userResizeSavesWidths()
{
    m_table->setColumns(titles, {true, false, true, true}, names);
    QVERIFY(!m_table->colWidthsSet());
    m_table->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_table));
    // Drag the right edge of the first section 30 pixels to the right.
    QHeaderView *header = m_table->horizontalHeader();
    // The last pixel of the section lies within the resize handle, so a press there starts a
    // resize.
    const int edge = header->sectionViewportPosition(0) + header->sectionSize(0) - 1;
    const int before = header->sectionSize(0);
    const int y = header->height() / 2;
    QWidget *viewport = header->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(edge, y));
    // The move event is built by hand so that it carries the left button as held down; the header
    // stops a resize when a move arrives with no button.
    QMouseEvent move(QEvent::MouseMove, QPoint(edge + 30, y), viewport->mapToGlobal(QPoint(edge + 30, y)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(edge + 30, y));
    QCOMPARE(header->sectionSize(0), before + 30);
    // A drag by the user does count as choosing widths, unlike adjustAll.
    QVERIFY(m_table->colWidthsSet());
    const QList<int> widths = m_table->colWidths();
    // The list covers all four columns, including the hidden one.
    QCOMPARE(widths.count(), 4);
    QCOMPARE(widths.at(0), before + 30);
}

void TestUxTable::emptyActivesUseDefaults()
{
    // The entry exists but holds an empty list. It must count as nothing stored, not as all
    // columns hidden.
    m_config->group("UxTable_list").writeEntry("ActiveColumns", QList<int>());
    // The defaults differ from all shown and from all hidden, so the result shows that they were
    // really used.
    m_table->readConfig(m_config.data(), QStringLiteral("list"), titles, {false, true, false, true}, names);
    QCOMPARE(m_table->colActives(), (QList<bool>{false, true, false, true}));
    QVERIFY(m_table->isColumnHidden(0));
    QVERIFY(!m_table->isColumnHidden(1));
    QCOMPARE(m_table->sortColumn(), 0);
    QVERIFY(m_table->sortAscending());
    QVERIFY(!m_table->colWidthsSet());
}

void TestUxTable::layoutRoundTrip()
{
    m_table->setColumns(titles, {true, true, true, true}, names, {50, 60, 70, 80});
    m_table->setAutoSort(true);
    m_table->swapColumns(0, 2);
    // hideColumn takes a display column, hence the conversion. Column 3 has not moved, so this is
    // still place 3.
    m_table->hideColumn(m_table->getDispColumn(3));
    m_table->sortBy(1);
    // The second sort by the same column turns the order to descending, which is stored as false
    // below.
    m_table->sortBy(1);
    m_table->writeConfig(m_config.data(), QStringLiteral("events"));
    QVERIFY(m_config->sync());

    const KConfigGroup group = m_config->group("UxTable_events");
    QCOMPARE(group.readEntry("ActiveColumns", QList<int>()), (QList<int>{1, 1, 1, 0}));
    // Display order after the swap. The hidden column keeps its 80 instead of being stored as 0.
    QCOMPARE(group.readEntry("Widths", QList<int>()), (QList<int>{70, 60, 50, 80}));
    // The two lists are read in pairs, 0 with 2 and 2 with 0. Columns 1 and 3 have not moved and
    // are left out.
    QCOMPARE(group.readEntry("ColumnOrder1", QList<int>()), (QList<int>{0, 2}));
    QCOMPARE(group.readEntry("ColumnOrder2", QList<int>()), (QList<int>{2, 0}));
    QCOMPARE(group.readEntry("SortColumn", -1), 1);
    QCOMPARE(group.readEntry("SortOrder", true), false);

    // A second table without rows, since the layout concerns columns alone. Its state can come
    // only from the config and the arguments of readConfig.
    const std::unique_ptr<UxTable> table(makeTable(4));
    UxTable &restored = *table;
    // The defaults show all columns and give no widths, so the hidden column and the sizes checked
    // below must come from the stored entries.
    restored.readConfig(m_config.data(), QStringLiteral("events"), titles, {true, true, true, true}, names);
    QStringList headers;
    for (int c = 0; c < 4; ++c)
        headers << headerText(restored, c);
    QCOMPARE(headers, (QStringList{QStringLiteral("Title"), QStringLiteral("End"), QStringLiteral("Start"), QStringLiteral("Reminder")}));
    QCOMPARE(restored.getDispColumn(0), 2);
    QCOMPARE(restored.getDispColumn(2), 0);
    QVERIFY(!isShown(restored, 3));
    QVERIFY(isShown(restored, 0));
    // Display place 0 holds declared column 2, whose width is 70.
    QCOMPARE(shownWidth(restored, 0), 70);
    QCOMPARE(shownWidth(restored, 2), 50);
    QCOMPARE(restored.colActivesInt(), (QList<int>{1, 1, 1, 0}));
    QCOMPARE(restored.sortColumn(), 1);
    QVERIFY(!restored.sortAscending());

    // Saving the restored table writes the same layout again.
    restored.writeConfig(m_config.data(), QStringLiteral("again"));
    const KConfigGroup again = m_config->group("UxTable_again");
    // Entries are compared as stored text, so a difference in form would show as well as one in
    // value.
    for (const char *key : {"ActiveColumns", "Widths", "ColumnOrder1", "ColumnOrder2", "SortColumn", "SortOrder"})
        QCOMPARE(again.readEntry(key, QString()), group.readEntry(key, QString()));

    restored.showColumn(3);
    // The width of a column that was hidden when saved survives the round trip.
    QCOMPARE(shownWidth(restored, 3), 80);
}

void TestUxTable::badStoredLayoutFallsBack_data()
{
    // The list entries are texts so that a row can hold what a list of numbers could not. An empty
    // text stands for an entry without a value, so most rows break one thing at a time.
    QTest::addColumn<QString>("actives");
    QTest::addColumn<QString>("widths");
    QTest::addColumn<QString>("order1");
    QTest::addColumn<QString>("order2");
    QTest::addColumn<int>("sortColumn");
    QTest::newRow("too few actives") << QStringLiteral("1,0") << QString() << QString() << QString() << 0;
    QTest::newRow("too many widths") << QString() << QStringLiteral("1,2,3,4,5,6") << QString() << QString() << 0;
    QTest::newRow("negative width") << QString() << QStringLiteral("10,-5,10,10") << QString() << QString() << 0;
    // With four columns the valid numbers are 0 to 3, so 9 fits neither list.
    QTest::newRow("order out of range") << QString() << QString() << QStringLiteral("0,9") << QStringLiteral("9,0") << 0;
    // The lists are read in pairs, so a column without a partner makes the order unusable.
    QTest::newRow("order of unequal length") << QString() << QString() << QStringLiteral("0,1") << QStringLiteral("1") << 0;
    QTest::newRow("sort column out of range") << QString() << QString() << QString() << QString() << 12;
    QTest::newRow("not numbers") << QStringLiteral("a,b,c,d") << QStringLiteral("x") << QStringLiteral("y") << QStringLiteral("z") << 0;
}

void TestUxTable::badStoredLayoutFallsBack()
{
    QFETCH(QString, actives);
    QFETCH(QString, widths);
    QFETCH(QString, order1);
    QFETCH(QString, order2);
    QFETCH(int, sortColumn);
    KConfigGroup group = m_config->group("UxTable_bad");
    // KConfig keeps lists as comma-separated text, so a plain string can stand in for a stored
    // list.
    group.writeEntry("ActiveColumns", actives);
    group.writeEntry("Widths", widths);
    group.writeEntry("ColumnOrder1", order1);
    group.writeEntry("ColumnOrder2", order2);
    group.writeEntry("SortColumn", sortColumn);

    m_table->readConfig(m_config.data(), QStringLiteral("bad"), titles, {true, false, true, true}, names);
    // The defaults hide column 1, so this differs from both the stored states and a plain all
    // shown.
    QCOMPARE(m_table->colActives(), (QList<bool>{true, false, true, true}));
    QVERIFY(!m_table->colWidthsSet());
    for (int c = 0; c < 4; ++c) {
        // A bad order is dropped as a whole, which leaves each column at its declared place.
        QCOMPARE(m_table->getDispColumn(c), c);
        QCOMPARE(headerText(*m_table, c), titles.at(c));
    }
    // The stored 12 is beyond the last column, so sorting falls back to the first.
    QCOMPARE(m_table->sortColumn(), 0);
}

void TestUxTable::hideFocusSuppressesFocusFrame()
{
    m_table->setColumns(titles, {true, true, true, true}, names, {80, 80, 80, 80});
    // A selected cell would be highlighted and make the pictures differ for a reason other than
    // the focus frame.
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->show();
    // The frame is drawn only while the table has focus in an active window, so both are awaited
    // before any picture is taken.
    QApplication::setActiveWindow(m_table);
    QVERIFY(QTest::qWaitForWindowActive(m_table));
    m_table->setFocus();
    QTRY_VERIFY(m_table->hasFocus());

    m_table->setCurrentIndex(QModelIndex());
    // The reference picture: focused, but with no current cell and so no frame.
    const QImage noCurrent = m_table->viewport()->grab().toImage();
    m_table->setCurrentIndex(m_table->model()->index(1, 1));
    const QImage withFocus = m_table->viewport()->grab().toImage();
    // Proves that a frame is normally drawn. Without this the last comparison could succeed even
    // if hiding had no effect.
    QVERIFY(withFocus != noCurrent);

    m_table->setHideFocus(true);
    QVERIFY(m_table->hideFocus());
    // The current cell is still (1, 1), so the picture can match the reference only if the frame
    // is left out.
    const QImage hidden = m_table->viewport()->grab().toImage();
    QCOMPARE(hidden, noCurrent);
}

ORVIA_TEST_MAIN(TestUxTable)
#include "testuxtable.moc"

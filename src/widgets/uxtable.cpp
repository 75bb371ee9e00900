// SPDX-License-Identifier: GPL-2.0-or-later
#include "widgets/uxtable.h"

#include "model/velaassert.h"
#include "widgets/uxicon.h"
#include "widgets/uxpopupmenu.h"

#include <KConfig>
#include <KConfigGroup>

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace
{
// Extends a table view with columns that can be hidden, reordered, resized and sorted, and keeps
// that layout in a configuration group. readConfig checks the stored lists and hands them to
// setColumns, then restores the sort settings and the order; writeConfig stores the same state.
// Two column numberings meet here: the declared one, used by the model, m_colActives and
// m_colWidthList, and the display place, used by the menu rows, the stored widths, hideColumn and
// showColumn. getOrigColumn and getDispColumn convert between them. m_quiet marks resizes made by
// the table itself, so that m_widthsSet reflects deliberate widths.
const int defaultShownWidth = 100;

/// Paints cells like the standard delegate, without the focus frame while the table hides it.
class UxTableDelegate : public QStyledItemDelegate
{
public:
    explicit UxTableDelegate(UxTable *table)
        : QStyledItemDelegate(table)
        , m_table(table)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt(option);
        if (m_table->hideFocus())
            opt.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, opt, index);
    }

private:
    UxTable *m_table;
};

QString groupName(const QString &name)
{
    return QLatin1String("UxTable_") + name;
}

// KConfig reads a damaged number as 0; a list with any entry that is not a number counts as absent.
QList<int> readIntList(const KConfigGroup &group, const char *key)
{
    QList<int> result;
    const QStringList texts = group.readEntry(key, QStringList());
    for (const QString &text : texts) {
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        if (!ok)
            return QList<int>();
        result.append(value);
    }
    return result;
}
}

UxTable::UxTable(QWidget *parent)
    : QTableView(parent)
{
    setItemDelegate(new UxTableDelegate(this));
    QHeaderView *header = horizontalHeader();
    // Mouse events over the header reach its viewport, so the filter has to sit there rather than
    // on the header.
    header->viewport()->installEventFilter(this);
    header->setSectionsMovable(true);
    connect(header, &QHeaderView::sectionResized, this, &UxTable::slotSizeChange);
    connect(header, &QHeaderView::sectionClicked, this, &UxTable::columnClicked);
    // The column menu lists the columns in their display order.
    connect(header, &QHeaderView::sectionMoved, this, [this]() {
        // An emptied menu is rebuilt by fillColumnMenu the next time it opens, which also renews
        // the display places its rows hold.
        if (m_columnMenu)
            m_columnMenu->clear();
    });
}

UxTable::~UxTable() = default;

int UxTable::rowCount() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int UxTable::columnCount() const
{
    return model() ? model()->columnCount(rootIndex()) : 0;
}

void UxTable::setColumns(const QStringList &titles, const QList<bool> &actives, const QStringList &names, const QList<int> &widths)
{
    const int count = titles.count();
    VELA_ASSERT(titles.count() == actives.count());
    VELA_ASSERT(names.isEmpty() || names.count() == titles.count());
    VELA_ASSERT(widths.isEmpty() || widths.count() == titles.count());

    m_colTitles = titles;
    // The number of titles decides: surplus flags are cut and missing ones count as shown, so
    // three titles with the single flag false give false, true, true.
    m_colActives = actives.mid(0, count);
    while (m_colActives.count() < count)
        m_colActives.append(true);
    m_colNames = names.count() == count ? names : titles;

    if (m_columnMenu) {
        m_columnMenu->clear();
    } else {
        m_columnMenu = new UxPopupMenu(this);
    }

    VELA_ASSERT(columnCount() == count);
    if (QAbstractItemModel *m = model()) {
        for (int i = 0; i < count && i < columnCount(); ++i)
            m->setHeaderData(i, Qt::Horizontal, titles.at(i));
    }

    setActives();

    if (widths.count() == count && count > 0) {
        setDisplayWidths(widths);
        // Set by hand because setDisplayWidths resizes quietly and slotSizeChange therefore leaves
        // the flag alone.
        m_widthsSet = true;
    } else {
        adjustAll();
    }
}

void UxTable::readConfig(KConfig *config, const QString &name, const QStringList &titles, const QList<bool> &defaultActives, const QStringList &names)
{
    VELA_ASSERT(config);
    if (!config)
        return;
    const KConfigGroup group = config->group(groupName(name));
    const int count = titles.count();

    // The file may come from a version of the program with other columns: lists that do not
    // fit the columns are taken as absent.
    const QList<int> storedActives = readIntList(group, "ActiveColumns");
    QList<bool> actives;
    if (storedActives.count() == count && count > 0) {
        for (int a : storedActives)
            actives.append(a != 0);
    } else {
        actives = defaultActives;
    }
    QList<int> widths = readIntList(group, "Widths");
    if (widths.count() != count)
        widths.clear();
    // A single negative width discards the whole list, and setColumns then fits the columns to
    // their contents.
    for (int w : qAsConst(widths)) {
        if (w < 0) {
            widths.clear();
            break;
        }
    }

    setColumns(titles, actives, names, widths);

    // Nothing is sorted here. m_sortCol and m_sortAscending wait for the first sortBy call, and an
    // unusable column number falls back to 0.
    m_sortCol = group.readEntry("SortColumn", 0);
    if (m_sortCol < 0 || m_sortCol >= count)
        m_sortCol = 0;
    m_sortAscending = group.readEntry("SortOrder", true);

    const QList<int> order1 = readIntList(group, "ColumnOrder1");
    const QList<int> order2 = readIntList(group, "ColumnOrder2");
    if (!order1.isEmpty() && order1.count() == order2.count()) {
        const auto inRange = [count](int c) {
            return c >= 0 && c < count;
        };
        if (std::all_of(order1.cbegin(), order1.cend(), inRange) && std::all_of(order2.cbegin(), order2.cend(), inRange)) {
            // The place is looked up afresh at each step because earlier swaps may have moved the
            // column. With columns A, B, C, the lists 0,1,2 and 1,2,0 first swap places 0 and 1
            // (B, A, C), then places 0 and 2 (C, A, B); the last step finds C already at place 0.
            for (int i = 0; i < order1.count(); ++i)
                swapColumns(getDispColumn(order1.at(i)), order2.at(i));
            // The swaps carried each column's width along; the stored widths belong to the
            // display places they were saved from.
            if (!widths.isEmpty())
                setDisplayWidths(widths);
        }
    }
}

void UxTable::writeConfig(KConfig *config, const QString &name) const
{
    VELA_ASSERT(config);
    if (!config)
        return;
    KConfigGroup group = config->group(groupName(name));
    group.writeEntry("ActiveColumns", colActivesInt());
    // Until widths have been set this list is empty, which readConfig treats as absent, so the
    // columns are fitted to their contents next time.
    group.writeEntry("Widths", colWidths());
    // The moved columns and their display places, in declared order: moving each to its place
    // in turn restores the order.
    QList<int> moved;
    QList<int> places;
    for (int col = 0; col < columnCount(); ++col) {
        if (getDispColumn(col) != col) {
            moved.append(col);
            places.append(getDispColumn(col));
        }
    }
    group.writeEntry("ColumnOrder1", moved);
    group.writeEntry("ColumnOrder2", places);
    group.writeEntry("SortColumn", m_sortCol);
    group.writeEntry("SortOrder", m_sortAscending);
}

QStringList UxTable::colTitles() const
{
    return m_colTitles;
}

QList<bool> UxTable::colActives() const
{
    return m_colActives;
}

QList<int> UxTable::colActivesInt() const
{
    QList<int> result;
    result.reserve(m_colActives.count());
    for (bool active : m_colActives)
        result.append(active ? 1 : 0);
    return result;
}

QList<int> UxTable::colWidths() const
{
    QList<int> result;
    if (!m_widthsSet)
        return result;
    // Listed by display place, as setDisplayWidths expects them, not by declared column.
    for (int d = 0; d < columnCount(); ++d)
        result.append(displayWidth(d));
    return result;
}

int UxTable::displayWidth(int dispColumn) const
{
    const int col = getOrigColumn(dispColumn);
    const int w = columnWidth(col);
    // A hidden column has width 0 in the view, so its remembered width is reported and survives
    // being saved.
    return w == 0 ? m_colWidthList.value(col, 0) : w;
}

bool UxTable::colWidthsSet() const
{
    return m_widthsSet;
}

int UxTable::getOrigColumn(int dispColumn) const
{
    return horizontalHeader()->logicalIndex(dispColumn);
}

int UxTable::getDispColumn(int origColumn) const
{
    return horizontalHeader()->visualIndex(origColumn);
}

void UxTable::setActives()
{
    // The flags are in declared order while showColumn and hideColumn take display places, hence
    // the conversion. A flag without a column in the model gets place -1, which both ignore.
    for (int i = 0; i < m_colActives.count(); ++i) {
        if (m_colActives.at(i))
            showColumn(getDispColumn(i));
        else
            hideColumn(getDispColumn(i));
    }
}

void UxTable::adjustAll()
{
    // Resizing emits sectionResized at once, and slotSizeChange would take it for a deliberate
    // width. Being a counter, m_quiet allows such stretches to nest.
    ++m_quiet;
    for (int i = 0; i < m_colActives.count(); ++i) {
        if (m_colActives.at(i))
            resizeColumnToContents(i);
    }
    --m_quiet;
}

bool UxTable::autoSort() const
{
    return m_autoSort;
}

void UxTable::setAutoSort(bool on)
{
    m_autoSort = on;
}

int UxTable::sortColumn() const
{
    return m_sortCol;
}

bool UxTable::sortAscending() const
{
    return m_sortAscending;
}

bool UxTable::hideFocus() const
{
    return m_hideFocus;
}

void UxTable::setHideFocus(bool on)
{
    if (m_hideFocus == on)
        return;
    m_hideFocus = on;
    viewport()->update();
}

UxPopupMenu *UxTable::columnMenu() const
{
    return m_columnMenu;
}

void UxTable::sortBy()
{
    // The -1 means no column was clicked: it sorts again by the current column without reversing
    // the direction.
    sortBy(-1);
}

void UxTable::sortBy(int col)
{
    if (!m_autoSort)
        return;
    if (col >= columnCount())
        return;
    // A new column starts ascending and a repeated click reverses it. If column 2 was restored
    // from the configuration, the first click on it sorts in the stored direction and the second
    // reverses that.
    if (col >= 0) {
        if (col == m_sortCol) {
            // Before the first sort no arrow shows a direction to reverse.
            if (m_sorted)
                m_sortAscending = !m_sortAscending;
        } else {
            // The old arrow has to go before m_sortCol changes, as its column is not known
            // afterwards.
            setSortArrow(m_sortCol, QIcon());
            m_sortAscending = true;
            m_sortCol = col;
        }
    }
    // This also guards the model access below: without a model columnCount is 0, so no column
    // passes.
    if (m_sortCol < 0 || m_sortCol >= columnCount())
        return;
    model()->sort(m_sortCol, m_sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
    m_sorted = true;
    setSortArrow(m_sortCol, uxIcon(m_sortAscending ? QStringLiteral("ux_sortdown") : QStringLiteral("ux_sortup")));
}

void UxTable::setSortArrow(int col, const QIcon &icon)
{
    if (col >= 0 && col < columnCount())
        model()->setHeaderData(col, Qt::Horizontal, icon, Qt::DecorationRole);
}

void UxTable::swapColumns(int c1, int c2)
{
    const int count = columnCount();
    if (c1 < 0 || c2 < 0 || c1 >= count || c2 >= count || c1 == c2)
        return;
    // A column is moved whole: its cells, header, width, memory of a hidden width and whether it shows.
    horizontalHeader()->swapSections(c1, c2);
}

void UxTable::hideColumn(int dispColumn)
{
    if (dispColumn < 0 || dispColumn >= columnCount())
        return;
    const int orig = getOrigColumn(dispColumn);
    if (orig < m_colActives.count())
        m_colActives[orig] = false;
    setMenuRowChecked(dispColumn, false);
    // The list grows on demand, and 0 stands for no remembered width.
    while (m_colWidthList.count() <= orig)
        m_colWidthList.append(0);
    // Hiding a hidden column again (every refill of a list does) must not forget its width.
    if (!isColumnHidden(orig))
        m_colWidthList[orig] = columnWidth(orig);
    // The width has been saved above, since a hidden column reports 0. Hiding also emits
    // sectionResized, which must not count as a deliberate width.
    ++m_quiet;
    setColumnHidden(orig, true);
    --m_quiet;
}

void UxTable::showColumn(int dispColumn)
{
    if (dispColumn < 0 || dispColumn >= columnCount())
        return;
    const int orig = getOrigColumn(dispColumn);
    if (orig < m_colActives.count())
        m_colActives[orig] = true;
    setMenuRowChecked(dispColumn, true);
    ++m_quiet;
    setColumnHidden(orig, false);
    // If the column comes back without a width it would stay invisible, so it gets the remembered
    // one, or 100 when none is known.
    if (columnWidth(orig) == 0) {
        const int remembered = m_colWidthList.value(orig, 0);
        setColumnWidth(orig, remembered > 0 ? remembered : defaultShownWidth);
    }
    --m_quiet;
}

void UxTable::columnClicked(int col)
{
    sortBy(col);
}

void UxTable::slotSizeChange(int section, int oldSize, int newSize)
{
    Q_UNUSED(section);
    Q_UNUSED(oldSize);
    Q_UNUSED(newSize);
    // Resizes outside a quiet stretch, such as dragging a header edge, mark the widths as worth
    // saving; colWidths returns nothing before that.
    if (!m_quiet)
        m_widthsSet = true;
}

void UxTable::columnDisplayChange(int row)
{
    VELA_ASSERT(row >= 0 && row < m_colActives.count());
    if (row < 0 || row >= m_colActives.count() || row >= columnCount())
        return;
    // The row is a display place. The toggle follows the view's own hidden state rather than the
    // check mark, which the click has already flipped.
    if (isColumnHidden(getOrigColumn(row)))
        showColumn(row);
    else
        hideColumn(row);
}

void UxTable::fillColumnMenu()
{
    // A filled menu is kept as it is. Each row captures its display place, which holds until a
    // moved section empties the menu.
    if (!m_columnMenu || !m_columnMenu->isEmpty())
        return;
    for (int d = 0; d < columnCount() && d < m_colNames.count(); ++d) {
        QAction *row = m_columnMenu->addAction(m_colNames.at(getOrigColumn(d)));
        row->setCheckable(true);
        row->setChecked(!isColumnHidden(getOrigColumn(d)));
        // The row's check state is set by hideColumn and showColumn, not by the click.
        connect(row, &QAction::triggered, this, [this, d]() {
            columnDisplayChange(d);
        });
    }
}

void UxTable::setMenuRowChecked(int row, bool on)
{
    if (!m_columnMenu)
        return;
    const QList<QAction *> rows = m_columnMenu->actions();
    // Rows stand in display order, so the place serves as index. While the menu is still empty
    // nothing is marked; fillColumnMenu reads the hidden state itself.
    if (row < rows.count())
        rows.at(row)->setChecked(on);
}

void UxTable::setColumnWidthQuietly(int col, int width)
{
    ++m_quiet;
    setColumnWidth(col, width);
    --m_quiet;
}

void UxTable::setDisplayWidths(const QList<int> &widths)
{
    for (int d = 0; d < widths.count(); ++d) {
        const int col = getOrigColumn(d);
        setColumnWidthQuietly(col, widths.at(d));
        while (m_colWidthList.count() <= col)
            m_colWidthList.append(0);
        // Remembered for hidden columns too, whose width cannot be read back from the view;
        // displayWidth and showColumn rely on this entry.
        m_colWidthList[col] = widths.at(d);
    }
}

bool UxTable::eventFilter(QObject *watched, QEvent *event)
{
    // Titles are stored in setColumns, which also creates m_columnMenu, so the menu exists
    // whenever this test passes.
    if (watched == horizontalHeader()->viewport() && !m_colTitles.isEmpty()) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::RightButton) {
                fillColumnMenu();
                m_columnMenu->popup(mouse->globalPos());
                // Consumes the release so the header does not handle it as well.
                return true;
            }
        } else if (event->type() == QEvent::ContextMenu) {
            // The column menu answers the release; no second menu for the same click.
            return true;
        }
    }
    return QTableView::eventFilter(watched, event);
}

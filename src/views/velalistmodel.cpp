// SPDX-License-Identifier: GPL-2.0-or-later
#include "views/velalistmodel.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "model/velaformat.h"
#include "views/velalistview.h"
#include "widgets/velareminderwidget.h"

namespace
{
// Serves entries to a table cell by cell and sorts them by keys made beforehand. setEntries()
// swaps in a list of pointers under a model reset; the cell methods then reach an entry through
// entry(), which turns a row out of range into null. field() translates a visible column into what
// it shows, for cells and sorting alike. sort() picks the kind of key and sortRows() moves rows
// and persistent indexes together. A tick is not written to the entry here: setData() only
// announces it and then has the cell read again.
qint64 dayKey(const QDate &date)
{
    // The smallest value puts entries without a valid date first in ascending order and last in
    // descending order.
    return date.isValid() ? date.toJulianDay() : std::numeric_limits<qint64>::min();
}

/// The wall-clock time to the second, as the list shows it.
qint64 timeKey(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return std::numeric_limits<qint64>::min();
    // Julian day 2460000 at 01:00:00 gives 2460000 * 86400 + 3600. Milliseconds are cut off, so
    // two times within one second count as equal and keep their order.
    return dayKey(dateTime.date()) * 86400 + dateTime.time().msecsSinceStartOfDay() / 1000;
}
}

VelaListModel::VelaListModel(int kind, QObject *parent)
    : QAbstractTableModel(parent)
    , m_kind(kind)
    , m_header(kind == VelaListView::TodoList ? 8 : 6)
{
}

void VelaListModel::setEntries(const VelaEntryList &entries, bool mayComplete)
{
    beginResetModel();
    m_rows = QVector<VelaEntry *>(entries.cbegin(), entries.cend());
    m_mayComplete = mayComplete;
    endResetModel();
}

VelaEntry *VelaListModel::entry(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : nullptr;
}

int VelaListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int VelaListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_header.size();
}

VelaListModel::Field VelaListModel::field(int column) const
{
    // The last column is tested first because the kinds differ from column 5 on: with 8 columns, 5
    // is Complete and 7 the reminder; with 6 columns, 5 is already the reminder. The other columns
    // match the Field values one to one.
    if (column == columnCount() - 1)
        return Reminder;
    return Field(column);
}

bool VelaListModel::isCheckable(const VelaEntry *entry) const
{
    // A generated occurrence is made anew from its task; a tick on it alone would not last.
    return m_mayComplete && !entry->isInstance();
}

QVariant VelaListModel::data(const QModelIndex &index, int role) const
{
    const VelaEntry *e = entry(index.row());
    if (!e || index.column() < 0 || index.column() >= columnCount())
        return QVariant();
    const Field f = field(index.column());
    if (role == Qt::CheckStateRole)
        return f == Complete ? QVariant(e->complete ? Qt::Checked : Qt::Unchecked) : QVariant();
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (f) {
    case StartTime:
    case EndTime: {
        const QDateTime &dt = f == StartTime ? e->start : e->end;
        return QString(VelaFormat::getDay(dt.date()) + QLatin1Char(' ') + VelaFormat::getTime(dt.time()));
    }
    case StartDate:
        return QLocale().toString(e->start.date(), QLocale::ShortFormat);
    case EndDate:
        return QLocale().toString(e->end.date(), QLocale::ShortFormat);
    case Title:
        return e->title;
    case Complete:
        return QVariant();
    case Priority:
        return QString::number(e->priority);
    case Reminder:
        return VelaReminderWidget::toString(int(e->reminder));
    }
    return QVariant();
}

Qt::ItemFlags VelaListModel::flags(const QModelIndex &index) const
{
    const VelaEntry *e = entry(index.row());
    if (!e)
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (field(index.column()) == Complete && isCheckable(e))
        result |= Qt::ItemIsUserCheckable;
    return result;
}

bool VelaListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const VelaEntry *e = entry(index.row());
    if (role != Qt::CheckStateRole || !e || field(index.column()) != Complete || !isCheckable(e))
        return false;
    // Copied before the signal, since a handler that resets the model leaves index stale.
    const int row = index.row();
    const int column = index.column();
    Q_EMIT completionChanged(row, value.toInt() == Qt::Checked);
    // Whoever handled the change may have listed the rows anew.
    if (row < m_rows.size()) {
        const QModelIndex cell = this->index(row, column);
        // Sent even if the handler refused the change, so that the box goes back to the state the
        // entry holds.
        Q_EMIT dataChanged(cell, cell, {Qt::CheckStateRole});
    }
    return true;
}

QVariant VelaListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_header.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return m_header.at(section).value(role);
}

bool VelaListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_header.size())
        return false;
    // EditRole, the default, is filed under DisplayRole, the role a header's text is read with.
    m_header[section].insert(role == Qt::EditRole ? int(Qt::DisplayRole) : role, value);
    Q_EMIT headerDataChanged(orientation, section, section);
    return true;
}

template<typename Key, typename MakeKey>
void VelaListModel::sortRows(Qt::SortOrder order, MakeKey key)
{
    std::vector<std::pair<Key, int>> keyed;
    keyed.reserve(m_rows.size());
    for (int row = 0; row < m_rows.size(); ++row)
        keyed.emplace_back(key(m_rows.at(row)), row);
    // Descending order swaps the operands instead of reversing the result, which keeps equal rows
    // in their order both ways: keys 3, 1, 3 in rows 0, 1, 2 come out as rows 0, 2, 1.
    if (order == Qt::AscendingOrder)
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
            return a.first < b.first;
        });
    else
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
            return b.first < a.first;
        });

    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QVector<int> newRow(m_rows.size());
    QVector<VelaEntry *> rows;
    rows.reserve(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i) {
        // newRow is the inverse of the sorted order: if old rows 2, 0, 1 now stand in that order,
        // newRow[2] is 0, newRow[0] is 1 and newRow[1] is 2.
        newRow[keyed[i].second] = i;
        rows.append(m_rows.at(keyed[i].second));
    }
    m_rows = std::move(rows);
    // Read only after layoutAboutToBeChanged, because selections are turned into persistent
    // indexes in answer to that signal and would otherwise stay on the old rows.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &index : before)
        after.append(index.isValid() ? this->index(newRow.at(index.row()), index.column()) : index);
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

qint64 VelaListModel::numberKey(Field field, const VelaEntry *entry)
{
    switch (field) {
    case StartTime:
        return timeKey(entry->start);
    case EndTime:
        return timeKey(entry->end);
    case StartDate:
        return dayKey(entry->start.date());
    case EndDate:
        return dayKey(entry->end.date());
    case Complete:
        return entry->complete;
    case Priority:
        return entry->priority;
    case Reminder:
        return entry->reminder;
    case Title:
        break;
    }
    return 0;
}

void VelaListModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columnCount())
        return;
    const Field f = field(column);
    if (f == Title) {
        const QCollator collator;
        sortRows<QCollatorSortKey>(order, [&collator](const VelaEntry *e) {
            return collator.sortKey(e->title);
        });
    } else {
        sortRows<qint64>(order, [f](const VelaEntry *e) {
            return numberKey(f, e);
        });
    }
}

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELALISTMODEL_H
#define VELALISTMODEL_H

#include <QAbstractTableModel>
#include <QHash>
#include <QVector>

#include "model/velaentry.h"

/**
 * The rows of a list view, one entry a row: start, start date, end (due), end date, title,
 * then for the to-do list completion and priority, then the reminder. A cell's text is made
 * when the view asks for it, so that a change of the list costs its rows once and a repaint
 * the rows shown; a sort makes one key a row.
 */
class VelaListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { StartColumn, StartDateColumn, EndColumn, EndDateColumn, TitleColumn, CompleteColumn, PriorityColumn };

    /// kind is VelaListView::Kind: the to-do list has the completion and priority columns.
    VelaListModel(int kind, QObject *parent = nullptr);

    /// Lists entries in this order; mayComplete offers the completion box of every task but
    /// the generated occurrences.
    void setEntries(const VelaEntryList &entries, bool mayComplete);
    /// The entry of a row, or null.
    VelaEntry *entry(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    /// A new check state of the completion box is offered to completionChanged; the box then
    /// shows what the entry holds.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role = Qt::EditRole) override;
    /// A stable sort: rows equal in the column keep their order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

Q_SIGNALS:
    /// The user ticked (on) or cleared the completion box of a row.
    void completionChanged(int row, bool on);

private:
    enum Field { StartTime, StartDate, EndTime, EndDate, Title, Complete, Priority, Reminder };
    Field field(int column) const;
    bool isCheckable(const VelaEntry *entry) const;
    /// The sort key of every column but the title's.
    static qint64 numberKey(Field field, const VelaEntry *entry);
    /// Sorts the rows by keys, one a row, made by key(entry).
    template<typename Key, typename MakeKey>
    void sortRows(Qt::SortOrder order, MakeKey key);

    int m_kind;
    bool m_mayComplete = false;
    QVector<VelaEntry *> m_rows;
    QVector<QHash<int, QVariant>> m_header;
};

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELALISTVIEW_H
#define VELALISTVIEW_H

#include <QList>
#include <QStringList>

#include "views/velaprint.h"
#include "views/velaview.h"

class KConfig;
class QAction;
class UxTable;
class VelaListModel;
class VelaListViewWidget;

/**
 * Entries as rows of a sortable table: the event list (kind 1), which lists
 * the events touching the date range of its filter bar, or the to-do list
 * (kind 2), which lists every task with its completion box and priority.
 */
class VelaListView : public VelaView
{
    Q_OBJECT
public:
    enum Kind { EventList = 1, TodoList = 2 };

    /// kind is also the entry type the list shows and accepts.
    VelaListView(QWidget *parent, QObject *controller, int kind, const char *name = nullptr);
    ~VelaListView() override;

    int getKind() const
    {
        return m_kind;
    }

    /// Declares the columns with the layout stored under group.
    void readConfig(KConfig *config, const QString &group, const QStringList &headers, const QList<bool> &actives, const QStringList &names);
    /// The same with the kind's own columns and group ("ListView" or "SmallView").
    void readConfig(KConfig *config);
    void writeConfig(KConfig *config) const;
    static QString configGroup(int kind);
    static QStringList headers(int kind);
    static QList<bool> defaultActives(int kind);
    static QStringList longNames(int kind);

    /// Moves the event list's range to start on date, keeping its length, and rebuilds the list.
    void setFilter(const QDate &date);
    void updateView() override;
    /// Nothing when the table has no rows; more pages as the rows need.
    void print(QPainter &p, QPrinter &printer) const override;
    /// The list is rebuilt by updateView; its rows need no repainting of their own.
    void updateAllEntries(const VelaEntry *entry) override;

    /// The entry of a row, or null.
    VelaEntry *getEntry(int row) const;
    UxTable *getTable() const
    {
        return m_table;
    }
    VelaListModel *getModel() const
    {
        return m_model;
    }
    /// The filter bar of the event list; null in the to-do list.
    VelaListViewWidget *getFilterBar() const
    {
        return m_filterBar;
    }
    int getClickedRow() const
    {
        return m_clickedRow;
    }
    /// The to-do list's context menu, null before its first use.
    UxPopupMenu *getTaskMenu() const
    {
        return m_taskMenu;
    }
    QAction *getEditItem() const
    {
        return m_editItem;
    }
    QAction *getDeleteItem() const
    {
        return m_deleteItem;
    }

public Q_SLOTS:
    void slotTableClicked(int row, int column, int button, const QPoint &pos);
    void slotTableDoubleClicked(int row, int column, int button, const QPoint &pos);
    /// The user ticked (on) or cleared the completion box of a task's row.
    void slotCompletionChanged(int row, bool on);
    void slotPopup(int row, int column, const QPoint &pos);
    void slotEdit();
    void slotView();
    void slotDelete();
    /// Prints the clicked row's entry as a card.
    void slotPrintEntry();
    /// Shows the clicked row's card in the print preview.
    void slotPreviewEntry();
    /// Prints the list after the print dialog.
    void slotPrint();
    /// Shows the list's print in the print preview.
    void slotPreview();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    VelaPrint::Painter listPainter() const;
    /// Whether the user may change the tasks of the open calendar.
    bool mayEditTasks() const;
    /// Whether the user may delete them: their own calendar or full access.
    bool mayDeleteTasks() const;
    /// Whether data holds an entry of this list's type that may be dropped here.
    bool acceptsDrop(const QMimeData *data) const;
    void buildTaskMenu();

    int m_kind;
    VelaListModel *m_model;
    UxTable *m_table;
    VelaListViewWidget *m_filterBar = nullptr;
    int m_clickedRow = -1;
    UxPopupMenu *m_taskMenu = nullptr; // child
    QAction *m_editItem = nullptr;
    QAction *m_deleteItem = nullptr;
};

#endif

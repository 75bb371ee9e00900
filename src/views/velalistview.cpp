// SPDX-License-Identifier: GPL-2.0-or-later
#include "views/velalistview.h"

#include <KConfig>
#include <KConfigGroup>
#include <KGuiItem>
#include <KLocalizedString>
#include <KMessageBox>
#include <KStandardGuiItem>
#include <QCursor>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QVBoxLayout>
#include <algorithm>

#include "app/velasettings.h"
#include "document/veladoc.h"
#include "model/velaassert.h"
#include "model/veladrag.h"
#include "model/velaentry.h"
#include "model/velawire.h"
#include "views/veladrophandler.h"
#include "views/velalistmodel.h"
#include "views/velalistviewwidget.h"
#include "views/velaviewhost.h"
#include "widgets/uxpopupmenu.h"
#include "widgets/uxtable.h"
#include "widgets/velapicture.h"

// Shows events or tasks in a sortable table and turns clicks, ticks, menu commands and drops into
// actions on the entries. updateView() is the centre: it fetches the entries of the kind, puts
// them in a fixed order and hands them to the model before the table sorts; filter changes, a
// newly read layout and drops lead back to it. The context menu works through m_clickedRow, which
// slotPopup() sets, the menu's commands read and updateView() clears. Ticking and deleting check
// the user's rights again before they touch an entry.
VelaListView::VelaListView(QWidget *parent, QObject *controller, int kind, const char *name)
    : VelaView(parent, controller, name)
    , m_kind(kind == TodoList ? TodoList : EventList)
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    if (m_kind == EventList) {
        m_filterBar = new VelaListViewWidget(this);
        m_filterBar->setObjectName(QStringLiteral("filterBar"));
        box->addWidget(m_filterBar);
        connect(m_filterBar, &VelaListViewWidget::filterChanged, this, &VelaListView::updateView);
    }
    m_model = new VelaListModel(m_kind, this);
    m_table = new UxTable(this);
    m_table->setObjectName(QStringLiteral("table"));
    m_table->setModel(m_model);
    m_table->verticalHeader()->hide();
    // The table keeps no selection of its own; the chosen entry belongs to the view and is set in
    // slotTableClicked().
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    m_table->setAutoSort(true);
    box->addWidget(m_table, 1);
    m_table->setColumns(headers(m_kind), defaultActives(m_kind), longNames(m_kind));
    if (m_kind == TodoList)
        m_table->sortBy(VelaListModel::EndDateColumn);

    connect(m_table, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        slotTableClicked(index.row(), index.column(), Qt::LeftButton, QCursor::pos());
    });
    connect(m_table, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        slotTableDoubleClicked(index.row(), index.column(), Qt::LeftButton, QCursor::pos());
    });
    connect(m_model, &VelaListModel::completionChanged, this, &VelaListView::slotCompletionChanged);
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // For a scroll area this position is already in viewport coordinates, as rowAt() and
        // columnAt() expect. Below the last row rowAt() gives -1, which slotPopup() takes as no
        // row.
        slotPopup(m_table->rowAt(pos.y()), m_table->columnAt(pos.x()), m_table->viewport()->mapToGlobal(pos));
    });
    setAcceptDrops(true);
}

VelaListView::~VelaListView() = default;

// Columns

QString VelaListView::configGroup(int kind)
{
    return kind == TodoList ? QStringLiteral("SmallView") : QStringLiteral("ListView");
}

// headers(), defaultActives() and longNames() run in parallel, one item a column in the model's
// order: 8 for the to-do list, 6 for the event list. A new column has to go into all three, and
// into the model's fields and header size.
QStringList VelaListView::headers(int kind)
{
    if (kind == TodoList)
        return {i18n("Start"), i18n("Start"), i18n("Due"), i18n("Due"), i18n("Title"), i18n("Com"), i18n("Pri"), i18n("Reminder")};
    return {i18n("Start"), i18n("Start"), i18n("End"), i18n("End"), i18n("Title"), i18n("Reminder")};
}

QList<bool> VelaListView::defaultActives(int kind)
{
    // Each date has two columns, with and without the time. The to-do list starts with the plain
    // due date and no start at all, the event list with date and time for both ends.
    if (kind == TodoList)
        return {false, false, false, true, true, true, true, false};
    return {true, false, true, false, true, true};
}

QStringList VelaListView::longNames(int kind)
{
    // The doubled ampersand comes out as a single one in a menu item, where one alone would mark a
    // shortcut key.
    if (kind == TodoList)
        return {i18n("Start date && time"),
                i18n("Start date"),
                i18n("Due date && time"),
                i18n("Due date"),
                i18n("Title"),
                i18n("Complete"),
                i18n("Priority"),
                i18n("Reminder")};
    return {i18n("Start date && time"), i18n("Start date"), i18n("End date && time"), i18n("End date"), i18n("Title"), i18n("Reminder")};
}

void VelaListView::readConfig(KConfig *config, const QString &group, const QStringList &headers, const QList<bool> &actives, const QStringList &names)
{
    if (!config)
        return;
    m_table->readConfig(config, group, headers, actives, names);
    // The to-do list goes by due date until the user has chosen an order of their own.
    if (m_kind == TodoList && !config->group(QStringLiteral("UxTable_") + group).hasKey("SortColumn"))
        m_table->sortBy(VelaListModel::EndDateColumn);
    updateView();
}

void VelaListView::readConfig(KConfig *config)
{
    readConfig(config, configGroup(m_kind), headers(m_kind), defaultActives(m_kind), longNames(m_kind));
}

void VelaListView::writeConfig(KConfig *config) const
{
    if (config)
        m_table->writeConfig(config, configGroup(m_kind));
}

// Contents

void VelaListView::setFilter(const QDate &date)
{
    if (m_filterBar)
        m_filterBar->setFilter(date);
    // Called directly, because the bar is declared to move its range without announcing it, and
    // the to-do list has no bar at all.
    updateView();
}

void VelaListView::updateView()
{
    // A menu opened on a row must not act on whatever entry moves into that row.
    m_clickedRow = -1;
    const VelaDoc *doc = getDocument();
    VelaEntryList entries;
    if (doc) {
        if (m_kind == EventList) {
            const QDate start = m_filterBar->getStart();
            const QDate end = m_filterBar->getEnd();
            // An invalid or reversed range leaves the list empty instead of asking the document. A
            // single day, with start equal to end, passes.
            if (start.isValid() && end.isValid() && start <= end)
                entries = doc->getEntries(start, EventList, true, end);
        } else {
            entries = doc->getEntries(QDate(), TodoList, true);
        }
    }
    // The table's sort is stable: rows equal in the sorted column keep this order, the same on every start.
    std::sort(entries.begin(), entries.end(), [](const VelaEntry *a, const VelaEntry *b) {
        // An occurrence sorts under the id of the entry it comes from. Entry 7 and the occurrences
        // with parentId 7 form one block, ordered by start, and entry 8 follows after them,
        // whatever localid the occurrences have.
        const quint32 ida = a->parentId ? a->parentId : a->localid;
        const quint32 idb = b->parentId ? b->parentId : b->localid;
        return ida != idb ? ida < idb : a->start < b->start;
    });
    // Entries and the right to tick them go in together, so a change of rights shows in the
    // completion boxes from the next rebuild on.
    m_model->setEntries(entries, mayEditTasks());
    m_table->sortBy(-1);
    m_table->setActives();
    // Widths that are already set survive the rebuild.
    if (!m_table->colWidthsSet())
        m_table->adjustAll();
}

void VelaListView::updateAllEntries(const VelaEntry *entry)
{
    Q_UNUSED(entry);
}

VelaEntry *VelaListView::getEntry(int row) const
{
    // Callers sort out a negative row before they come here, as the assertion does not admit -1.
    // Where the row may be stale, the model's own entry() is the call that takes any number.
    VELA_ASSERT(row >= 0 && row < m_model->rowCount());
    return m_model->entry(row);
}

// Rights

bool VelaListView::mayEditTasks() const
{
    const VelaDoc *doc = getDocument();
    // A matching user id is enough by itself; only for another user's calendar does the right
    // stored in the document decide. Without a document nothing may be edited, and
    // mayDeleteTasks() follows the same pattern with the right to delete.
    return doc && (getSettings()->origUserid == doc->getUserId() || VelaWire::mayWrite(doc->getOrigRight()));
}

bool VelaListView::mayDeleteTasks() const
{
    const VelaDoc *doc = getDocument();
    return doc && (getSettings()->origUserid == doc->getUserId() || VelaWire::mayDelete(doc->getOrigRight()));
}

// Mouse

void VelaListView::slotTableClicked(int row, int column, int button, const QPoint &pos)
{
    Q_UNUSED(column);
    Q_UNUSED(button);
    Q_UNUSED(pos);
    // slotPopup() comes through here too, so a right click on an event selects it before the entry
    // commands are offered. In the to-do list a click selects nothing.
    if (m_kind != EventList || row < 0)
        return;
    if (VelaEntry *entry = getEntry(row))
        setSelectedEntry(entry, true);
}

void VelaListView::slotTableDoubleClicked(int row, int column, int button, const QPoint &pos)
{
    Q_UNUSED(column);
    Q_UNUSED(button);
    Q_UNUSED(pos);
    if (row < 0)
        return;
    VelaEntry *entry = getEntry(row);
    VelaViewHost *host = getHost();
    // The dialog edits the entry an occurrence was generated from, as Edit Event does.
    if (entry && host)
        host->showEntryDialog(entry);
}

void VelaListView::slotCompletionChanged(int row, bool on)
{
    VelaEntry *entry = m_kind == TodoList ? m_model->entry(row) : nullptr;
    VelaDoc *doc = getDocument();
    // The model offers the box by the rights known at the last rebuild, so they are tested again
    // here. A state the entry already holds is dropped, as it would open a change with nothing in
    // it.
    if (!entry || !doc || on == entry->complete || !mayEditTasks() || entry->isInstance())
        return;
    // Needs a name and a place before the first assignment: the object lives to the end of the
    // method and so spans both the change and the update of the views. An unnamed temporary would
    // be gone at the semicolon.
    const VelaDoc::ChangeScope change(doc,
                                      on ? i18nc("@action undoable, %1 the task's title", "Complete '%1'", entry->title)
                                         : i18nc("@action undoable, %1 the task's title", "Reopen '%1'", entry->title),
                                      {entry->localid});
    entry->complete = on;
    entry->uDirty(1);
    doc->slotUpdateAllViews(this);
}

// Context menu

void VelaListView::buildTaskMenu()
{
    m_taskMenu = new UxPopupMenu(this);
    m_taskMenu->setObjectName(QStringLiteral("taskMenu"));
    VelaViewHost *host = getHost();
    // The host is asked only once, when the menu is built. Without a host, or if it has no such
    // action, the menu stays without the item.
    if (QAction *a = host ? host->getAction(QStringLiteral("new_todo")) : nullptr)
        m_taskMenu->insertAction(a);
    m_taskMenu->addSeparator();
    m_editItem = m_taskMenu->addAction(VelaPicture::icon(QStringLiteral("edit")), i18n("Edit Task"), this, &VelaListView::slotEdit);
    m_deleteItem = m_taskMenu->addAction(VelaPicture::icon(QStringLiteral("editdelete")), i18n("Delete Task"), this, &VelaListView::slotDelete);
    m_taskMenu->addSeparator();
    m_taskMenu->addAction(VelaPicture::icon(QStringLiteral("fileprint")), i18n("Print Task"), this, &VelaListView::slotPrintEntry)
        ->setObjectName(QStringLiteral("printTaskItem"));
    m_taskMenu->addAction(VelaPicture::icon(QStringLiteral("document-print-preview")), i18n("Print Preview of Task"), this, &VelaListView::slotPreviewEntry)
        ->setObjectName(QStringLiteral("previewTaskItem"));
    m_taskMenu->addAction(VelaPicture::icon(QStringLiteral("fileprint")), i18n("Print To-Do List"), this, &VelaListView::slotPrint)
        ->setObjectName(QStringLiteral("printListItem"));
    m_taskMenu->addAction(VelaPicture::icon(QStringLiteral("document-print-preview")), i18n("Print Preview of To-Do List"), this, &VelaListView::slotPreview)
        ->setObjectName(QStringLiteral("previewListItem"));
    m_taskMenu->addSeparator();
    if (QAction *a = host ? host->getAction(QStringLiteral("purge_todo")) : nullptr)
        m_taskMenu->insertAction(a);
}

void VelaListView::slotPopup(int row, int column, const QPoint &pos)
{
    slotTableClicked(row, column, Qt::RightButton, pos);
    UxPopupMenu *menu = nullptr;
    if (m_kind == TodoList) {
        if (!m_taskMenu)
            buildTaskMenu();
        const bool onRow = row >= 0 && row < m_table->rowCount();
        // The menu is built once and used again, while rows and rights change, so both items are
        // set afresh each time it opens.
        m_editItem->setEnabled(onRow && mayEditTasks());
        m_deleteItem->setEnabled(onRow && mayDeleteTasks());
        menu = m_taskMenu;
    } else if (row >= 0) {
        // The entry commands act on the selected entry: without a row there is none to offer them for.
        menu = getEntryPopup();
    }
    // The menu's commands are given no row and read it from here, so it has to be set before the
    // menu opens. A click off the rows stores -1, and Edit and Delete then do nothing.
    m_clickedRow = row;
    if (menu)
        menu->popup(pos);
}

void VelaListView::slotEdit()
{
    if (m_clickedRow >= 0)
        slotTableDoubleClicked(m_clickedRow, 0, Qt::LeftButton, QCursor::pos());
}

void VelaListView::slotView()
{
    VelaEntry *entry = m_clickedRow >= 0 ? getEntry(m_clickedRow) : nullptr;
    VelaViewHost *host = getHost();
    if (entry && host)
        host->showEntryInfo(entry);
}

void VelaListView::slotDelete()
{
    VelaEntry *entry = m_clickedRow >= 0 ? getEntry(m_clickedRow) : nullptr;
    VelaDoc *doc = getDocument();
    if (!entry || !doc || !mayDeleteTasks())
        return;
    // Asked before anything changes: on a refusal the entry and the clicked row stay as they were.
    if (!mayDeleteSeries(entry))
        return;
    // An occurrence goes with its task. A task the server knows becomes a tombstone, so
    // that the next synchronisation deletes it there too.
    m_clickedRow = -1;
    // The clicked row is forgotten first, since another entry may move into it. The title goes
    // into the text before the call starts, while the entry is sure to exist.
    deleteStored(doc, entry, i18nc("@action undoable, %1 the entry's title", "Delete '%1'", entry->title));
}

// Drops

bool VelaListView::acceptsDrop(const QMimeData *data) const
{
    if (!VelaDropHandler::mayDrop(this) || !VelaDrag::canDecode(data))
        return false;
    // decode() yields an entry that this method has to delete; it is needed only for its type.
    // Since this runs again for each drag move, the tests that need no decoding come first.
    VelaEntry *e = VelaDrag::decode(data);
    // The kind doubles as the entry type, so a task (2) held over the event list (1) is refused.
    const bool fits = e && e->type == m_kind;
    delete e;
    return fits;
}

void VelaListView::dragEnterEvent(QDragEnterEvent *event)
{
    if (acceptsDrop(event->mimeData()))
        VelaDropHandler::acceptDrag(event, this);
    else
        event->ignore();
}

void VelaListView::dragMoveEvent(QDragMoveEvent *event)
{
    if (acceptsDrop(event->mimeData()))
        VelaDropHandler::acceptDrag(event, this);
    else
        event->ignore();
}

void VelaListView::dropEvent(QDropEvent *event)
{
    VelaViewHost *host = getHost();
    VelaDoc *doc = host ? host->getDocument() : nullptr;
    if (!doc || !VelaDropHandler::mayDrop(this)) {
        event->ignore();
        return;
    }
    VelaEntry *e = VelaDrag::decode(event->mimeData());
    if (!e || e->type != m_kind) {
        // e may be null here, when nothing could be decoded; deleting null does nothing.
        delete e;
        event->ignore();
        return;
    }
    VelaDropHandler::acceptDrag(event, this);
    // The decoded entry is handed over here and no longer deleted by this method. The callback
    // lets the handler have this list rebuilt.
    VelaDropHandler::store(this, host, event, e, false, nullptr, [this]() {
        updateView();
    });
}

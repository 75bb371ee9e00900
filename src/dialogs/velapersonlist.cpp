// SPDX-License-Identifier: GPL-2.0-or-later
#include "dialogs/velapersonlist.h"

#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>

#include <KLocalizedString>

#include <memory>

#include "dialogs/velapersonlistitem.h"
#include "model/velaassert.h"
#include "model/velawire.h"
#include "widgets/velapicture.h"

// Keeps account rows in a tree view and passes accounts between such lists by drag and drop. A
// drag carries the selected row's account as bytes; the target decodes them in acceptDrag to judge
// the drop and again in slotDropped, so the new row gets an account object of its own. The source
// then removes its row in finishDrag if the drop was a move. m_items records the rows in the order
// they were registered, so a new row has to go through addItem and leave through removeItem or
// clearItems, which also emit listChanged.
const char *const VelaPersonList::mimeType = "application/velaaccount";

static QString mimeTypeName()
{
    return QString::fromLatin1(VelaPersonList::mimeType);
}

// The mode fixes the columns: 3 has just the name, 2 a picture and the name, the others a picture,
// the name and the e-mail. VelaPersonListItem::init writes to the same column numbers, so the two
// have to change together.
VelaPersonList::VelaPersonList(QWidget *parent, int mode, bool dragAndDrop)
    : QTreeWidget(parent)
    , m_mode(mode)
{
    setRootIsDecorated(false);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);

    switch (mode) {
    case 3:
        setHeaderLabels({i18n("Name")});
        break;
    case 2:
        setHeaderLabels({QString(), i18n("Name")});
        break;
    default:
        setHeaderLabels({QString(), i18n("Name"), i18n("Email")});
        break;
    }
    if (mode != 3) {
        header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        // The lists are narrow: the name takes what it needs up to half of
        // them, the e-mail the rest (elided; a row's tool tip tells both).
        header()->setMinimumSectionSize(24);
        header()->setDefaultSectionSize(70);
        header()->setStretchLastSection(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // The attendee page's source list reads best by name; the attendee lists
    // keep the order in which the user chose the people, the calendar
    // chooser the server's.
    if (mode == 0) {
        // Column 1 is the name, since column 0 holds the picture.
        setSortingEnabled(true);
        sortByColumn(1, Qt::AscendingOrder);
    }

    if (dragAndDrop) {
        setAcceptDrops(true);
        viewport()->setAcceptDrops(true);
        setDropIndicatorShown(false);
        setDragEnabled(true);
        setDragDropMode(QAbstractItemView::DragDrop);
    }
}

VelaPersonList::~VelaPersonList()
{
    // The view deletes the rows itself; the rows delete the accounts they own.
    m_items.clear();
}

void VelaPersonList::clearItems()
{
    // The pointers go first, because clear() deletes the rows they point to.
    m_items.clear();
    clear();
    Q_EMIT listChanged();
}

void VelaPersonList::addItem(VelaPersonListItem *item)
{
    VELA_ASSERT(item && item->treeWidget() == this);
    if (!item || item->treeWidget() != this)
        return;
    // Adding a row twice keeps its first place but still emits listChanged.
    if (!m_items.contains(item))
        m_items.append(item);
    Q_EMIT listChanged();
}

void VelaPersonList::removeItem(VelaPersonListItem *item)
{
    VELA_ASSERT(item && m_items.contains(item));
    if (!item || !m_items.contains(item))
        return;
    m_items.removeOne(item);
    // deleteAccount forgets the pointer, so the row's destructor, which calls it again, finds
    // nothing left to delete.
    if (m_mode == 1 || m_mode == 2)
        item->deleteAccount();
    delete item;
    Q_EMIT listChanged();
}

VelaPersonListItem *VelaPersonList::getSelectedItem() const
{
    const QList<QTreeWidgetItem *> selected = selectedItems();
    return selected.isEmpty() ? nullptr : dynamic_cast<VelaPersonListItem *>(selected.first());
}

bool VelaPersonList::containsAccount(const VelaAccount *account) const
{
    if (!account)
        return false;
    for (const VelaPersonListItem *item : m_items) {
        if (item->getAccount() && *item->getAccount() == *account)
            return true;
    }
    return false;
}

bool VelaPersonList::checkBuddies(const VelaAccount *account) const
{
    for (const VelaPersonList *buddy : m_buddies) {
        if (buddy->containsAccount(account))
            return false;
    }
    return true;
}

bool VelaPersonList::checkType(const VelaAccount *account) const
{
    if (!account)
        return false;
    switch (m_mode) {
    case 0:
        return true;
    case 1:
        return account->type == VelaWire::Person;
    case 2:
        return account->type == VelaWire::Resource;
    default:
        return false;
    }
}

VelaAccountList VelaPersonList::getAccounts() const
{
    VelaAccountList accounts;
    for (const VelaPersonListItem *item : m_items) {
        if (item->getAccount())
            accounts.append(item->getAccount());
    }
    return accounts;
}

void VelaPersonList::addBuddy(VelaPersonList *buddy)
{
    if (buddy && buddy != this && !m_buddies.contains(buddy))
        m_buddies.append(buddy);
}

QIcon VelaPersonList::picture(const QString &name)
{
    return name.isEmpty() ? QIcon() : VelaPicture::icon(name);
}

bool VelaPersonList::acceptDrag(const QMimeData *data, Qt::DropAction action) const
{
    if (!data || !data->hasFormat(mimeTypeName()))
        return false;
    // Decoded afresh on each call, so for every enter and move event of a drag; the copy is freed
    // on return.
    const std::unique_ptr<VelaAccount> account(VelaAccount::fromByteArray(data->data(mimeTypeName())));
    if (!account)
        return false;

    bool ok = true;
    if (!m_acceptDuplicates)
        ok = !containsAccount(account.get());
    // A move between sister lists takes the account out of the other list,
    // so only a copy has to be kept out of them.
    if (!m_buddies.isEmpty() && action == Qt::CopyAction) {
        // A copy must pass both tests: if X sits in a sister list, copying X here from the source
        // list is refused, while moving X over from that sister needs only the duplicate and type
        // tests.
        if (!ok)
            return false;
        ok = checkBuddies(account.get());
    }
    if (ok)
        ok = checkType(account.get());
    return ok;
}

bool VelaPersonList::acceptDrag(QDropEvent *event) const
{
    return event && acceptDrag(event->mimeData(), event->dropAction());
}

QMimeData *VelaPersonList::dragObject() const
{
    const VelaPersonListItem *item = getSelectedItem();
    if (!item || !item->getAccount())
        return nullptr;
    auto *data = new QMimeData;
    data->setData(mimeTypeName(), VelaAccount::asByteArray(*item->getAccount()));
    return data;
}

void VelaPersonList::startDrag(Qt::DropActions supportedActions)
{
    Q_UNUSED(supportedActions)
    VelaPersonListItem *item = getSelectedItem();
    QMimeData *data = dragObject();
    if (!item || !data)
        return;

    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    const QIcon icon = item->icon(0);
    if (!icon.isNull())
        drag->setPixmap(icon.pixmap(16, 16));

    // A list that takes duplicates offers only a copy, so its rows survive the drag; the others
    // offer only a move.
    if (m_acceptDuplicates) {
        drag->exec(Qt::CopyAction);
        return;
    }
    finishDrag(item, drag->exec(Qt::MoveAction));
}

void VelaPersonList::finishDrag(VelaPersonListItem *dragged, Qt::DropAction performed)
{
    // The row may have gone while the drag ran; only a drop that took the
    // account as a move takes it out of this list.
    if (performed == Qt::MoveAction && !m_acceptDuplicates && m_items.contains(dragged))
        removeItem(dragged);
}

void VelaPersonList::dragEnterEvent(QDragEnterEvent *event)
{
    if (acceptDrag(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void VelaPersonList::dragMoveEvent(QDragMoveEvent *event)
{
    if (acceptDrag(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void VelaPersonList::dropEvent(QDropEvent *event)
{
    if (!acceptDrag(event)) {
        event->ignore();
        return;
    }
    // itemAt gives null below the last row, and the new row then goes to the end.
    slotDropped(event, itemAt(event->pos()));
}

void VelaPersonList::slotDropped(QDropEvent *event, QTreeWidgetItem *after)
{
    if (!event || !event->mimeData())
        return;
    const QByteArray bytes = event->mimeData()->data(mimeTypeName());
    if (bytes.isEmpty())
        return;
    std::unique_ptr<VelaAccount> account(VelaAccount::fromByteArray(bytes));
    if (!account)
        return;
    event->setDropAction(event->dropAction());
    event->accept();
    // A list that takes duplicates accepts the drop but makes no row, and the decoded account is
    // freed here. Accepting still matters: a source that offered a move then removes its row,
    // which is how dropping an attendee on such a list takes it off its own.
    if (m_acceptDuplicates)
        return;

    // The constructor runs init, which leaves ownership off in modes 0 and 3; without the explicit
    // call below, the account would leak there.
    auto *item = new VelaPersonListItem(this, account.release(), after);
    // The decoded account belongs to nobody else.
    item->setOwnsAccount(true);
    // Registered last whatever its visible place: in an unsorted list with rows A and B, dropping
    // C on A shows A, C, B, while getAccounts gives A, B, C.
    addItem(item);
}

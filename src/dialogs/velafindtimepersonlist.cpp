// SPDX-License-Identifier: GPL-2.0-or-later
#include "dialogs/velafindtimepersonlist.h"

#include <KLocalizedString>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "dialogs/velafindtimepersonlistitem.h"

// Builds a tree with three fixed group rows, whose position in m_groups is the attendee value they
// stand for. setAccounts() replaces the person rows below them, and getSelected() and findItem()
// walk those rows to get back to the accounts. Check changes arrive through slotItemChanged(),
// which passes them on as selectionChanged() unless m_filling is set. Rows keep plain account
// pointers, so the accounts must outlive them or be replaced first.
VelaFindTimePersonList::VelaFindTimePersonList(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("personList"));
    m_list->setColumnCount(1);
    m_list->header()->hide();
    m_list->setRootIsDecorated(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    layout->addWidget(m_list);
    for (const QString &title : {i18n("Attendees"), i18n("Optional"), i18n("Resources")}) {
        auto *group = new QTreeWidgetItem(m_list, QStringList{title});
        group->setFlags(Qt::ItemIsEnabled);
        QFont font = group->font(0);
        font.setBold(true);
        group->setFont(0, font);
        m_groups.append(group);
    }
    connect(m_list, &QTreeWidget::itemChanged, this, &VelaFindTimePersonList::slotItemChanged);
}

QTreeWidgetItem *VelaFindTimePersonList::getGroup(int attendee) const
{
    // An attendee value outside 0 to 2 gives null, and setAccounts() then leaves that account out
    // of the list.
    return m_groups.value(attendee);
}

void VelaFindTimePersonList::setAccounts(const QList<VelaAccount *> &accounts)
{
    // New rows set their text and check state while already in the tree, which fires itemChanged;
    // the flag keeps that from being reported as a user's change.
    m_filling = true;
    // takeChildren() hands over ownership, so the old rows must be deleted here; the group rows
    // stay.
    for (QTreeWidgetItem *group : std::as_const(m_groups))
        qDeleteAll(group->takeChildren());
    for (VelaAccount *account : accounts) {
        if (QTreeWidgetItem *group = getGroup(account->attendee))
            new VelaFindTimePersonListItem(group, account);
    }
    for (QTreeWidgetItem *group : std::as_const(m_groups))
        group->setExpanded(true);
    m_filling = false;
}

VelaAccountList VelaFindTimePersonList::getSelected() const
{
    VelaAccountList selected;
    for (const QTreeWidgetItem *group : m_groups) {
        for (int i = 0; i < group->childCount(); ++i) {
            // The cast holds because setAccounts() puts nothing but person rows under a group.
            const auto *row = static_cast<const VelaFindTimePersonListItem *>(group->child(i));
            if (row->isChecked() && row->getAccount()->id != 0)
                selected.append(row->getAccount());
        }
    }
    return selected;
}

VelaFindTimePersonListItem *VelaFindTimePersonList::findItem(const VelaAccount *account) const
{
    for (const QTreeWidgetItem *group : m_groups) {
        for (int i = 0; i < group->childCount(); ++i) {
            auto *row = static_cast<VelaFindTimePersonListItem *>(group->child(i));
            if (row->getAccount() == account)
                return row;
        }
    }
    return nullptr;
}

void VelaFindTimePersonList::slotItemChanged(QTreeWidgetItem *item, int column)
{
    // Group rows carry no check box; only a person's check changes the selection.
    if (m_filling || column != 0 || !item->parent())
        return;
    Q_EMIT selectionChanged();
}

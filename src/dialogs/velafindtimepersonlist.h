// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAFINDTIMEPERSONLIST_H
#define VELAFINDTIMEPERSONLIST_H

#include <QList>
#include <QWidget>

#include "model/velaaccount.h"

class QTreeWidget;
class QTreeWidgetItem;
class VelaFindTimePersonListItem;

/**
 * The meeting planner's check list of persons: the accounts under the group
 * rows "Attendees", "Optional" and "Resources"; a checked person has a column
 * in the busy-time display and takes part in the search.
 */
class VelaFindTimePersonList : public QWidget
{
    Q_OBJECT
public:
    explicit VelaFindTimePersonList(QWidget *parent = nullptr);

    /// One row per account under the group of its attendee field; the accounts are not owned.
    void setAccounts(const QList<VelaAccount *> &accounts);
    /// The checked accounts that have a server id, group by group in list order.
    VelaAccountList getSelected() const;

    QTreeWidget *getListView() const
    {
        return m_list;
    }
    /// The group row of the attendee field 0, 1 or 2.
    QTreeWidgetItem *getGroup(int attendee) const;
    /// The row of the account, or null.
    VelaFindTimePersonListItem *findItem(const VelaAccount *account) const;

Q_SIGNALS:
    /// The user checked or unchecked a person.
    void selectionChanged();

private:
    void slotItemChanged(QTreeWidgetItem *item, int column);

    QTreeWidget *m_list;
    QList<QTreeWidgetItem *> m_groups; // owned by the list view
    bool m_filling = false;
};

#endif

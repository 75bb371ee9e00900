// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAFINDTIMEPERSONLISTITEM_H
#define VELAFINDTIMEPERSONLISTITEM_H

#include <QTreeWidgetItem>

class VelaAccount;

/// One row of the meeting planner's person list: a check box with the account's name. The account is not owned.
class VelaFindTimePersonListItem : public QTreeWidgetItem
{
public:
    /// Checked, unless the account has no server id: then it cannot be checked at all.
    VelaFindTimePersonListItem(QTreeWidgetItem *group, VelaAccount *account);

    VelaAccount *getAccount() const
    {
        return m_account;
    }
    bool isChecked() const
    {
        return checkState(0) == Qt::Checked;
    }
    void setChecked(bool checked)
    {
        setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    }

private:
    VelaAccount *m_account;
};

#endif

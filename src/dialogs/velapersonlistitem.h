// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAPERSONLISTITEM_H
#define VELAPERSONLISTITEM_H

#include <QTreeWidgetItem>

class VelaAccount;
class VelaPersonList;

namespace KContacts
{
class Addressee;
}

/**
 * One row of a VelaPersonList: an account shown with its picture, name and
 * e-mail. Rows of attendee and resource lists own their account; rows of the
 * source list show accounts that belong to the window.
 */
class VelaPersonListItem : public QTreeWidgetItem
{
public:
    /// A new person account (id 0) made from an address book entry; the row owns it.
    VelaPersonListItem(VelaPersonList *list, const KContacts::Addressee &addressee);
    /// Shows the account; whether the row owns it follows the list's mode.
    VelaPersonListItem(VelaPersonList *list, VelaAccount *account);
    /// As above, placed after the given row (at the end when it is null).
    VelaPersonListItem(VelaPersonList *list, VelaAccount *account, QTreeWidgetItem *after);
    ~VelaPersonListItem() override;

    /// The person account (id 0) an address book entry stands for; the caller owns it.
    static VelaAccount *accountOf(const KContacts::Addressee &addressee);

    VelaAccount *getAccount() const
    {
        return m_account;
    }
    bool ownsAccount() const
    {
        return m_ownsAccount;
    }
    void setOwnsAccount(bool owns)
    {
        m_ownsAccount = owns;
    }
    /// Deletes the account when the row owns it, and forgets it in any case.
    void deleteAccount();

    /// Fills the columns from the account as the list's mode says.
    void init(VelaPersonList *list);

private:
    VelaAccount *m_account = nullptr;
    bool m_ownsAccount = false;
};

#endif

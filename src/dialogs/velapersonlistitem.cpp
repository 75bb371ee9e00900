// SPDX-License-Identifier: GPL-2.0-or-later
#include "dialogs/velapersonlistitem.h"

#include <KContacts/Addressee>
#include <KLocalizedString>

#include "dialogs/velapersonlist.h"
#include "document/veladoc.h"
#include "model/velaaccount.h"
#include "model/velawire.h"

// Ties one account to one row of a person list and settles who deletes it. Each constructor puts
// the row into the list and then calls init, which fills the columns and sets ownership by the
// list's mode; a caller that needs other ownership has to set it afterwards, as this constructor
// does.
VelaPersonListItem::VelaPersonListItem(VelaPersonList *list, const KContacts::Addressee &addressee)
    : QTreeWidgetItem(list)
    , m_account(accountOf(addressee))
{
    init(list);
    m_ownsAccount = true;
}

VelaAccount *VelaPersonListItem::accountOf(const KContacts::Addressee &addressee)
{
    auto *account = new VelaAccount(addressee.realName(), addressee.preferredEmail(), 0);
    // Without this type, a list in mode 1 would refuse the account in checkType.
    account->type = VelaWire::Person;
    return account;
}

VelaPersonListItem::VelaPersonListItem(VelaPersonList *list, VelaAccount *account)
    : QTreeWidgetItem(list)
    , m_account(account)
{
    init(list);
}

VelaPersonListItem::VelaPersonListItem(VelaPersonList *list, VelaAccount *account, QTreeWidgetItem *after)
    : QTreeWidgetItem()
    , m_account(account)
{
    // The row is built without a parent so that it can be inserted at a chosen place: after index
    // 2 it goes to 3. A null or nested row gives -1 and the end of the list.
    const int index = after ? list->indexOfTopLevelItem(after) : -1;
    if (index >= 0)
        list->insertTopLevelItem(index + 1, this);
    else
        list->addTopLevelItem(this);
    init(list);
}

VelaPersonListItem::~VelaPersonListItem()
{
    deleteAccount();
}

void VelaPersonListItem::deleteAccount()
{
    if (m_ownsAccount)
        delete m_account;
    // Cleared so that a second call, such as the destructor's after removeItem, does nothing.
    m_account = nullptr;
    m_ownsAccount = false;
}

void VelaPersonListItem::init(VelaPersonList *list)
{
    m_ownsAccount = false;
    if (!m_account)
        return;
    const int mode = list->getMode();
    if (mode == 3) {
        setText(0, m_account->name);
        return;
    }

    if (mode == 1 || mode == 2)
        m_ownsAccount = true;

    // The organiser always shows as accepted, even before the first answer.
    const VelaDoc *doc = list->getDocument();
    // This changes the account itself, not just the display, and comes before the status picture
    // is picked.
    if (m_account->status == VelaWire::Unanswered && m_account->id != 0 && doc && doc->isOwner(m_account))
        m_account->status = VelaWire::Accepted;

    const QString pictureName = mode == 0 ? m_account->getTypePixName() : m_account->getStatusPixName();
    setIcon(0, VelaPersonList::picture(pictureName));
    setText(1, m_account->name);
    // Mode 2 has no e-mail column; the address still appears in the tool tip.
    if (mode != 2)
        setText(2, m_account->email);
    const QString tip = m_account->email.isEmpty() ? m_account->name : i18nc("account name <e-mail>", "%1 <%2>", m_account->name, m_account->email);
    // Names come from other users and the address book: shown as text, never as markup.
    const QString shown = QStringLiteral("<qt>") + tip.toHtmlEscaped() + QStringLiteral("</qt>");
    for (int column = 0; column < list->columnCount(); ++column)
        setToolTip(column, shown);
}

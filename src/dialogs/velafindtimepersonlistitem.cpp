// SPDX-License-Identifier: GPL-2.0-or-later
#include "dialogs/velafindtimepersonlistitem.h"

#include <KLocalizedString>

#include "model/velaaccount.h"
#include "widgets/velapicture.h"

// Builds a person's row from the account, checked at first if the account has a server id and
// otherwise greyed out and unchecked.
VelaFindTimePersonListItem::VelaFindTimePersonListItem(QTreeWidgetItem *group, VelaAccount *account)
    : QTreeWidgetItem(group)
    , m_account(account)
{
    const bool known = account->id != 0;
    setText(0, account->name);
    const QString picture = account->getTypePixName();
    if (!picture.isEmpty())
        setIcon(0, VelaPicture::icon(picture));
    setCheckState(0, known ? Qt::Checked : Qt::Unchecked);
    // Without these flags the user can neither select nor tick the row.
    if (!known)
        setFlags(flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable));
    // Names come from other users and the address book: shown as text, never as markup.
    QString tip = account->email.isEmpty() ? account->name : i18nc("account name <e-mail>", "%1 <%2>", account->name, account->email);
    if (!known)
        tip = i18nc("@info:tooltip", "%1 (not a user of the server; busy times unknown)", tip);
    // Escaping comes after the text is put together, because the angle brackets around the e-mail
    // would otherwise be read as a tag.
    setToolTip(0, QStringLiteral("<qt>") + tip.toHtmlEscaped() + QStringLiteral("</qt>"));
}

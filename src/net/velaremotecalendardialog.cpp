// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/velaremotecalendardialog.h"

#include "dialogs/velapersonlist.h"
#include "dialogs/velapersonlistitem.h"
#include "model/velaaccount.h"
#include "net/velaaccounthost.h"

#include <KLocalizedString>
#include <KMessageBox>

#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Lets the user pick one account from a list and asks the window's account host to open that
// account's calendar. The constructor leaves the list empty; update() fills it, called directly or
// through the host's accountsReady signal. slotOk() accepts the dialog and then hands the selected
// id to openRemote(). The host is looked up from the parent widget, and without one the list stays
// empty.
VelaRemoteCalendarDialog::VelaRemoteCalendarDialog(QWidget *parent, const char *name)
    : QDialog(parent)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("remoteCalendarDialog"));
    setModal(true);
    setWindowTitle(i18n("Open calendar from server"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(i18n("Select calendar to open"), this));
    m_list = new VelaPersonList(this, 3, false);
    m_list->setObjectName(QStringLiteral("accountList"));
    layout->addWidget(m_list);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setDefault(true);
    // Without autoDefault, Ok does not take over the default role when it gets the focus; the role
    // stays with Cancel.
    buttons->button(QDialogButtonBox::Ok)->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &VelaRemoteCalendarDialog::slotOk);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    if (VelaAccountHost *host = VelaAccountHost::find(parent))
        connect(host, &VelaAccountHost::accountsReady, this, &VelaRemoteCalendarDialog::update);
}

void VelaRemoteCalendarDialog::update()
{
    // Cleared before the host is looked up, so a missing host leaves no old rows behind.
    m_list->clearItems();
    VelaAccountHost *host = VelaAccountHost::find(parentWidget());
    if (!host)
        return;
    const VelaAccountList *accounts = host->getAccounts();
    for (VelaAccount *account : *accounts) {
        if (account)
            m_list->addItem(new VelaPersonListItem(m_list, account));
    }
}

void VelaRemoteCalendarDialog::slotOk()
{
    const VelaPersonListItem *item = m_list->getSelectedItem();
    if (!item || !item->getAccount()) {
        KMessageBox::error(this, i18n("Nothing is selected."));
        return;
    }
    // Copied out first, so that openRemote() needs neither the item nor its account after accept()
    // has run.
    const int id = int(item->getAccount()->id);
    accept();
    if (VelaAccountHost *host = VelaAccountHost::find(parentWidget()))
        host->openRemote(id);
}

// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/velaappentryhost.h"

#include <KMessageBox>

#include "app/velaapp.h"
#include "app/velasettings.h"
#include "dialogs/velaentrydialog.h"

// Gives the entry dialog its access to a VelaApp window: forApp() finds or makes the adapter, and
// the overrides pass the dialog's calls on to the window. The adapter is a QObject child of that
// window, which therefore owns it. The last function is the dialog's overload for callers that
// hold a window, not a host.
VelaAppEntryHost::VelaAppEntryHost(VelaApp *app)
    : QObject(app)
    , m_app(app)
{
}

VelaAppEntryHost *VelaAppEntryHost::forApp(VelaApp *app)
{
    if (!app)
        return nullptr;
    if (auto *host = app->findChild<VelaAppEntryHost *>(QString(), Qt::FindDirectChildrenOnly))
        return host;
    return new VelaAppEntryHost(app);
}

VelaDoc *VelaAppEntryHost::getDocument() const
{
    return m_app->getDocument();
}

QWidget *VelaAppEntryHost::getWindow() const
{
    return m_app;
}

VelaAccountList *VelaAppEntryHost::getAccounts()
{
    return m_app->getAccounts();
}

bool VelaAppEntryHost::getEditLock() const
{
    return m_app->getEditLock();
}

void VelaAppEntryHost::setEditLock(bool lock)
{
    m_app->setEditLock(lock);
}

int VelaAppEntryHost::getReminderDefault() const
{
    const VelaSettings *settings = m_app->getSettings();
    return settings ? settings->reminderDefault : 0;
}

void VelaAppEntryHost::informChanges(VelaEntry *entry)
{
    m_app->informChanges(entry);
}

void VelaAppEntryHost::showEntryInfo(VelaEntry *entry)
{
    // Mode 0 lets VelaApp::showEntryInfo() change to mode 1 when the user does not own the entry.
    m_app->showEntryInfo(entry, 0, QString());
}

void VelaAppEntryHost::showInputError(QWidget *dialog, const QString &text)
{
    KMessageBox::error(dialog ? dialog : m_app, text);
}

void VelaAppEntryHost::dialogCreated(VelaEntryDialog *dialog)
{
    // getAccounts() can return a list that is still empty while its request runs; this signal
    // tells the dialog once the reply has been applied.
    connect(m_app, &VelaApp::accountsReady, dialog, &VelaEntryDialog::slotAccountsReady);
}

int VelaEntryDialog::showEntryDialog(VelaApp *app, VelaEntry *entry, bool isNew, QPointer<QDialog> &last)
{
    return showEntryDialog(VelaAppEntryHost::forApp(app), entry, isNew, last);
}

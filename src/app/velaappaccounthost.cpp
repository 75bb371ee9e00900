// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/velaappaccounthost.h"

#include "app/velaapp.h"

// Gives a calendar window its account host and passes each account request on to that window. The
// lookup returns a host that is already a direct child, otherwise it constructs one, which relays
// the window's accountsReady signal and registers itself as the window's host; the destructor
// registers null instead.
VelaAppAccountHost *VelaAppAccountHost::forApp(VelaApp *app)
{
    if (auto *host = app->findChild<VelaAppAccountHost *>(QString(), Qt::FindDirectChildrenOnly))
        return host;
    return new VelaAppAccountHost(app);
}

VelaAppAccountHost::VelaAppAccountHost(VelaApp *app)
    : VelaAccountHost(app)
    , m_app(app)
{
    connect(app, &VelaApp::accountsReady, this, &VelaAccountHost::accountsReady);
    VelaAccountHost::setWindowHost(app, this);
}

VelaAppAccountHost::~VelaAppAccountHost()
{
    VelaAccountHost::setWindowHost(m_app, nullptr);
}

const VelaDoc *VelaAppAccountHost::getDocument() const
{
    return m_app->getDocument();
}

const VelaAccountList *VelaAppAccountHost::getAccounts()
{
    return m_app->getAccounts();
}

QString VelaAppAccountHost::getAccountName(quint32 id) const
{
    return m_app->getAccountName(id);
}

void VelaAppAccountHost::openRemote(int id)
{
    m_app->openRemote(id);
}

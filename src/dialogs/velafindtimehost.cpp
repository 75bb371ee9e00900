// SPDX-License-Identifier: GPL-2.0-or-later
#include "dialogs/velafindtimehost.h"

#include "app/velaapp.h"
#include "dialogs/velafindtimeapphost.h"

namespace
{
VelaFindTimeHost *s_default = nullptr;
}

VelaFindTimeHost::VelaFindTimeHost(QObject *parent)
    : QObject(parent)
{
}

VelaFindTimeHost::~VelaFindTimeHost()
{
    // Only the current default clears the pointer, so destroying a host that was replaced leaves
    // its successor in place.
    if (s_default == this)
        s_default = nullptr;
}

VelaFindTimeHost *VelaFindTimeHost::find(const QWidget *widget)
{
    // Inside a calendar window the default is not consulted, even when one is set.
    if (VelaApp *app = VelaApp::getApp(widget))
        return VelaFindTimeAppHost::forApp(app);
    return s_default;
}

void VelaFindTimeHost::setDefault(VelaFindTimeHost *host)
{
    s_default = host;
}

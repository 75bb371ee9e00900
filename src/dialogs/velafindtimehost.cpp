// SPDX-License-Identifier: GPL-2.0-or-later
#include "dialogs/velafindtimehost.h"

#include "widgets/velawindowhosts.h"

namespace
{
// The fallback for widgets whose window has no host: find() asks the windows' registry first and
// returns this pointer, which may be null, only when that yields nothing.
VelaFindTimeHost *s_default = nullptr;
}

VelaFindTimeHost::VelaFindTimeHost(QObject *parent)
    : QObject(parent)
{
}

VelaFindTimeHost::~VelaFindTimeHost()
{
    // Another host may have become the default meanwhile; it must stay.
    if (s_default == this)
        s_default = nullptr;
}

VelaFindTimeHost *VelaFindTimeHost::find(const QWidget *widget)
{
    if (VelaFindTimeHost *host = VelaWindowHosts<VelaFindTimeHost>::find(widget))
        return host;
    return s_default;
}

void VelaFindTimeHost::setWindowHost(const QWidget *window, VelaFindTimeHost *host)
{
    VelaWindowHosts<VelaFindTimeHost>::set(window, host);
}

void VelaFindTimeHost::setDefault(VelaFindTimeHost *host)
{
    s_default = host;
}

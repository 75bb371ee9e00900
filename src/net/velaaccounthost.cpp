// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/velaaccounthost.h"

#include "widgets/velawindowhosts.h"

VelaAccountHost::VelaAccountHost(QObject *parent)
    : QObject(parent)
{
}

VelaAccountHost *VelaAccountHost::find(const QWidget *widget)
{
    return VelaWindowHosts<VelaAccountHost>::find(widget);
}

void VelaAccountHost::setWindowHost(const QWidget *window, VelaAccountHost *host)
{
    VelaWindowHosts<VelaAccountHost>::set(window, host);
}

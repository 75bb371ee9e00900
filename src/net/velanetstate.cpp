// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/velanetstate.h"

VelaNetState::VelaNetState(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("netState"));
    timeout.setSingleShot(true);
    idle.setSingleShot(true);
}

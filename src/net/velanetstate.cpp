// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/velanetstate.h"

#include <QAbstractSocket>

// Makes both timers single-shot and, on destruction, drops the socket's connections to the parent
// if socket and parent still exist.
VelaNetState::VelaNetState(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("netState"));
    timeout.setSingleShot(true);
    idle.setSingleShot(true);
}

VelaNetState::~VelaNetState()
{
    if (m_socket && parent())
        m_socket->disconnect(parent());
}

void VelaNetState::setSocket(QAbstractSocket *socket)
{
    m_socket = socket;
}

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef TESTWINDOW_H
#define TESTWINDOW_H

#include "app/velaapp.h"
#include "app/velasettings.h"
#include "net/uxsecurity.h"

#include <QString>

/// The window synchronises and saves only when the test tells it to.
inline void stopAutomaticSyncAndSave(VelaApp *window)
{
    VelaSettings *s = window->getSettings();
    s->autoSync = false;
    s->autoSave = false;
    s->autoSaveSync = false;
    window->setAutoSyncTimer();
    window->setAutoSaveTimer();
}

/// The window signs in as user to a server on this machine's loopback port.
inline void signInForTest(VelaApp *window, quint16 port, const QString &user, const QString &password)
{
    VelaSettings *s = window->getSettings();
    s->server = QStringLiteral("127.0.0.1");
    s->port = port;
    s->user = user;
    window->signIn(UxSecurity::md5(password));
}

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELASERVERLOG_H
#define VELASERVERLOG_H

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcServer)

/// Log lines of the server: time, level and text on standard error, one line each.
class VelaServerLog
{
public:
    /// Installs the message handler; with timestamps false (under systemd, whose
    /// journal stamps every line) lines start with the level.
    static void install(bool timestamps);
};

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELASERVERCLI_H
#define VELASERVERCLI_H

#include <QStringList>

#include <cstdio>
#include <memory>

#include "velaserverconfig.h"

class QCommandLineParser;
class QTextStream;
class VelaStore;

/**
 * The command line of orvia-server: serving, and the administration
 * commands (user, maintenance, purge, resync, backup, migrate-to) that work on the database
 * directly, also while servers are running on it.
 */
class VelaServerCli
{
public:
    /// Parses the arguments of the application and runs; returns the exit code.
    int run();

    /// A name the client can send unescaped: no markup characters, no
    /// control characters, representable in ISO-8859-15.
    static bool validUserName(const QString &name, QString *why);
    /// One line of the stream, without its line end; false at end of input before any line.
    static bool readPasswordLine(FILE *in, QString *password);

private:
    int serve(const QString &portFile, bool demo);
    int userCommand(const QStringList &args, const QCommandLineParser &parser);
    int maintenanceCommand(const QStringList &args);
    int purgeCommand(const QStringList &args);
    int resyncCommand();
    int backupCommand(const QString &path);
    int migrateCommand(const QString &url);
    bool openStore(std::unique_ptr<VelaStore> *store);
    bool readPassword(QString *password);
    int fail(const QString &message);
    /// A command line that cannot be what was meant: the message, a pointer to --help, exit code 2.
    int usage(const QString &message);

    VelaServerConfig m_config;
};

#endif

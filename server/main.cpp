// SPDX-License-Identifier: GPL-2.0-or-later
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#include "model/velaclock.h"
#include "velaauth.h"
#include "velaservercli.h"
#include "velaserverlog.h"

int main(int argc, char **argv)
{
    VelaClock::keepTimeZone();
    // The database and the files next to it hold password hashes.
    ::umask(077);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvia-server"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVIA_VERSION));
    // The journal stamps every line itself.
    VelaServerLog::install(qEnvironmentVariableIsEmpty("JOURNAL_STREAM"));
    if (!VelaAuth::initialise()) {
        std::fprintf(stderr, "orvia-server: libsodium cannot be initialised\n");
        return 1;
    }
    VelaServerCli cli;
    return cli.run();
}

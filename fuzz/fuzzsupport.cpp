// SPDX-License-Identifier: GPL-2.0-or-later
#include "fuzzsupport.h"

#include <QCoreApplication>
#include <QLocale>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace FuzzSupport
{
void initialise(int *argc, char ***argv)
{
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QLocale::setDefault(QLocale::c());
    // Warnings about refused input are expected by the thousand; they would only slow the run down.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", qPrintable(message));
            std::abort();
        }
    });
    static QCoreApplication app(*argc, *argv);
    Q_UNUSED(app)
}

void fail(const char *target, const QString &what)
{
    std::fprintf(stderr, "%s: %s\n", target, qPrintable(what));
    std::abort();
}
}

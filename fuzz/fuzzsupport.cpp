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

Calendar::Calendar()
    : doc(&host)
{
    host.setPrintErrors(false);
}

void fail(const char *target, const QString &what)
{
    // Control characters are what such texts often differ in: they are shown, not sent to the terminal.
    QString shown;
    for (const QChar c : what) {
        if (c.unicode() < 0x20 && c != QLatin1Char('\n'))
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    std::fprintf(stderr, "%s: %s\n", target, shown.toUtf8().constData());
    std::abort();
}
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialise(argc, argv);
    return 0;
}

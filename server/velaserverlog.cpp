// SPDX-License-Identifier: GPL-2.0-or-later
#include "velaserverlog.h"

#include <QDateTime>
#include <QMutex>

#include <cstdio>

// Sends Qt's messages to standard error, one flushed line each with its level and, if wanted, the
// local time. The category lets messages from info upwards through by default, so debug output has
// to be enabled by a logging rule.
Q_LOGGING_CATEGORY(lcServer, "orvia.server", QtInfoMsg)

namespace
{
bool s_timestamps = true;
QMutex s_mutex;

void handler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    const char *level = "info";
    switch (type) {
    case QtDebugMsg:
        level = "debug";
        break;
    case QtInfoMsg:
        level = "info";
        break;
    case QtWarningMsg:
        level = "warning";
        break;
    case QtCriticalMsg:
        level = "error";
        break;
    case QtFatalMsg:
        level = "fatal";
        break;
    }
    // One line per message, so a log line cannot be forged by text a client sent.
    QString text = message;
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    text.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    const QByteArray line = text.toUtf8();
    // Messages can come from several threads; the lock keeps their lines whole and in sequence.
    QMutexLocker lock(&s_mutex);
    if (s_timestamps)
        std::fprintf(stderr, "%s %s: %s\n", QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8().constData(), level, line.constData());
    else
        std::fprintf(stderr, "%s: %s\n", level, line.constData());
    std::fflush(stderr);
}
}

void VelaServerLog::install(bool timestamps)
{
    // Set first, so that the handler's first line already has the right form.
    s_timestamps = timestamps;
    qInstallMessageHandler(handler);
}

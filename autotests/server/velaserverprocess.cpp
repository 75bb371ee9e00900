// SPDX-License-Identifier: GPL-2.0-or-later
#include "velaserverprocess.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <csignal>

// Runs the server binary in two ways. run() and addUser() launch a short-lived command in a
// process of its own and wait for it to end, while start() and stop() control one long-running
// server held in m_process. start() learns the port from the server's standard output, so port()
// is 0 until a start has succeeded; standard error goes to a temporary file that log() reads back.
// Destruction goes through stop(), so it can block while the server shuts down.
VelaServerProcess::~VelaServerProcess()
{
    stop();
}

QString VelaServerProcess::binary()
{
    return QStringLiteral(ORVIA_SERVER_BIN);
}

int VelaServerProcess::run(const QStringList &arguments, const QByteArray &input, QByteArray *out, QByteArray *err)
{
    QProcess p;
    p.start(binary(), arguments);
    if (!p.waitForStarted(10000))
        return -1;
    p.write(input);
    // Gives the child end-of-file, without which a command reading its input to the end would wait
    // until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    if (out)
        *out = p.readAllStandardOutput();
    if (err)
        *err = p.readAllStandardError();
    // A crash has no meaningful exit code, so it is reported as -1 like a timeout.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

quint32 VelaServerProcess::addUser(const QString &db, const QString &name, const QString &password, bool resource)
{
    QStringList args{QStringLiteral("--db"), db, QStringLiteral("user"), QStringLiteral("add"), name};
    if (resource)
        args << QStringLiteral("--resource");
    if (!password.isEmpty())
        args << QStringLiteral("--password-stdin");
    QByteArray out;
    // The password travels on standard input with a newline, which keeps it off the command line.
    if (run(args, password.toUtf8() + '\n', &out) != 0)
        return 0;
    // Output containing "with id 12" gives 12; output without that phrase gives 0, the same as a
    // failed command.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("with id (\\d+)")).match(QString::fromUtf8(out));
    return m.hasMatch() ? m.captured(1).toUInt() : 0;
}

bool VelaServerProcess::start(const QString &db, const QStringList &extra)
{
    QStringList args{QStringLiteral("--db"), db, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")};
    args << extra;
    // A file, not a pipe: a pipe nobody reads while the test blocks on a
    // socket would stall the server once full.
    if (!m_logFile.open())
        return false;
    // Needs the open() above, since the temporary file has its real name only from then on, and
    // must come before start() to take effect.
    m_process.setStandardErrorFile(m_logFile.fileName());
    m_process.start(binary(), args);
    if (!m_process.waitForStarted(10000))
        return false;
    QByteArray out;
    QDeadlineTimer deadline(30000);
    static const QRegularExpression listening(QStringLiteral("Listening on 127\\.0\\.0\\.1:(\\d+)"));
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        const QRegularExpressionMatch m = listening.match(QString::fromUtf8(out));
        if (m.hasMatch()) {
            m_output = out;
            m_port = quint16(m.captured(1).toUInt());
            return m_port != 0;
        }
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        out += m_process.readAllStandardOutput();
    }
    qWarning("orvia-server did not start: %s", log().constData());
    return false;
}

int VelaServerProcess::stop()
{
    // Makes a second stop(), or the one from the destructor, harmless: no signal is sent to a
    // process that has ended.
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitCode();
    ::kill(pid_t(m_process.processId()), SIGTERM);
    if (!m_process.waitForFinished(20000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
        return -1;
    }
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

QByteArray VelaServerProcess::log()
{
    // Reads through a separate handle, so m_logFile stays open and its position is not moved.
    QFile file(m_logFile.fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

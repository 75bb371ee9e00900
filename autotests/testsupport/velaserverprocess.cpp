// SPDX-License-Identifier: GPL-2.0-or-later
#include "testsupport/velaserverprocess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>

#include <csignal>
#include <sys/prctl.h>

namespace
{
// Runs orvia-server as a child process in two ways: run() takes one command to its end and hands
// back what it printed, while start() leaves a server running until stop() or the destructor ends
// it. Both launch it through Process, which ties the child's life to the test's. startAlone()
// joins the two: a user added by a command, then a server on the same database. The limit here, in
// milliseconds, bounds a command and, separately, the wait for a server's port.
const int Patience = 30000;
}

class VelaServerProcess::Process : public QProcess
{
protected:
    // Called in the child between fork and exec, so only async-signal-safe calls belong here.
    void setupChildProcess() override
    {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    }
};

VelaServerProcess::VelaServerProcess()
    : m_process(std::make_unique<Process>())
{
}

// Stops the server before the members go, so that it has ended when its log file and port folder
// are removed.
VelaServerProcess::~VelaServerProcess()
{
    stop();
}

QString VelaServerProcess::binary()
{
    return QStringLiteral(ORVIA_SERVER_BIN);
}

QProcess &VelaServerProcess::process()
{
    return *m_process;
}

int VelaServerProcess::run(const QStringList &arguments, const QByteArray &input, QByteArray *out, QByteArray *err)
{
    Process p;
    p.start(binary(), arguments);
    if (!p.waitForStarted(10000))
        return -1;
    p.write(input);
    // Ends the input: a command that reads to the end of standard input would otherwise wait until
    // the limit.
    p.closeWriteChannel();
    if (!p.waitForFinished(Patience)) {
        qWarning("orvia-server %s did not end within %d ms", qPrintable(arguments.join(QLatin1Char(' '))), Patience);
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    if (out)
        *out = p.readAllStandardOutput();
    if (err)
        *err = p.readAllStandardError();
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
    if (run(args, password.toUtf8() + '\n', &out) != 0)
        return 0;
    // "with id 12" gives 12; output without such a text counts as a failure, 0.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("with id (\\d+)")).match(QString::fromUtf8(out));
    return m.hasMatch() ? m.captured(1).toUInt() : 0;
}

bool VelaServerProcess::startAlone(const QTemporaryDir &folder, const QString &name, const QString &password)
{
    if (!folder.isValid())
        return false;
    const QString db = QStringLiteral("sqlite:") + folder.filePath(QStringLiteral("server.db"));
    return addUser(db, name, password) != 0 && start(db);
}

bool VelaServerProcess::start(const QString &db, const QStringList &extra)
{
    const QString portFile = m_dir.filePath(QStringLiteral("port"));
    // A port left by an earlier start must not be taken for this one's.
    QFile::remove(portFile);
    QStringList args{QStringLiteral("--db"), db, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--port-file"), portFile};
    args << extra;
    // A file, not a pipe: a pipe nobody reads while the test blocks on a
    // socket would stall the server once full.
    if (!m_dir.isValid() || !m_logFile.open())
        return false;
    m_process->setStandardErrorFile(m_logFile.fileName());
    m_process->start(binary(), args);
    if (!m_process->waitForStarted(10000)) {
        qWarning("orvia-server did not start: %s", qPrintable(m_process->errorString()));
        return false;
    }
    // The port file is written first, then "Listening on" after what the start printed.
    QDeadlineTimer deadline(Patience);
    QByteArray out;
    while (!deadline.hasExpired() && m_process->state() == QProcess::Running) {
        QFile file(portFile);
        // An empty or half-written file does no harm: it is read again on each turn, and
        // "Listening on" is looked for only after that read, so the number accepted comes from the
        // finished file.
        if (file.open(QIODevice::ReadOnly))
            m_port = quint16(file.readAll().trimmed().toUInt());
        if (m_port != 0 && out.contains("Listening on ")) {
            m_output = out;
            return true;
        }
        // Waits 50 ms at most, to look at the port file again soon; with 20 ms left it waits 20.
        m_process->waitForReadyRead(int(qBound<qint64>(1, deadline.remainingTime(), 50)));
        out += m_process->readAllStandardOutput();
    }
    qWarning("orvia-server did not write its port within %d ms (%s): %s",
             Patience,
             m_process->state() == QProcess::Running ? "running" : "ended",
             log().constData());
    m_port = 0;
    return false;
}

int VelaServerProcess::stop()
{
    // This check must come before the signal: without a running process processId() is 0, and
    // kill() with 0 signals the test's own process group.
    if (m_process->state() == QProcess::NotRunning)
        return m_process->exitCode();
    ::kill(pid_t(m_process->processId()), SIGTERM);
    if (!m_process->waitForFinished(20000)) {
        qWarning("orvia-server did not stop within 20 s of SIGTERM: killed");
        m_process->kill();
        m_process->waitForFinished(5000);
        return -1;
    }
    // A server that SIGTERM killed outright gives -1; an exit code means that it shut down by
    // itself.
    return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
}

QByteArray VelaServerProcess::log()
{
    QFile file(m_logFile.fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELASERVERPROCESS_H
#define VELASERVERPROCESS_H

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <memory>

/**
 * The real orvia-server, started for a test on a free loopback port
 * (--listen 127.0.0.1:0, the port read from the file it writes) and stopped
 * with SIGTERM; it gets SIGTERM as well when the test process dies, so that no
 * server outlives a test that crashed. Also runs its administration commands.
 * Every wait is bounded.
 */
class VelaServerProcess
{
public:
    VelaServerProcess();
    ~VelaServerProcess();

    static QString binary();
    /// Runs one command to its end; returns the exit code, -1 when it did not finish.
    static int run(const QStringList &arguments, const QByteArray &input = QByteArray(), QByteArray *out = nullptr, QByteArray *err = nullptr);
    /// Adds a person (or a resource) with a password; returns its id, 0 on failure.
    static quint32 addUser(const QString &db, const QString &name, const QString &password, bool resource = false);

    bool start(const QString &db, const QStringList &extra = QStringList());
    /// Starts on a new SQLite database in folder that knows one person alone; false when anything failed.
    bool startAlone(const QTemporaryDir &folder, const QString &name, const QString &password);
    /// SIGTERM and wait; returns the exit code.
    int stop();
    quint16 port() const
    {
        return m_port;
    }
    QProcess &process();
    /// What it wrote on standard output up to "Listening on".
    QByteArray output() const
    {
        return m_output;
    }
    /// Everything it wrote on standard error so far.
    QByteArray log();

private:
    class Process;
    std::unique_ptr<Process> m_process;
    quint16 m_port = 0;
    QByteArray m_output;
    QTemporaryDir m_dir;
    QTemporaryFile m_logFile;
};

#endif

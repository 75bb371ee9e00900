// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELASERVERPROCESS_H
#define VELASERVERPROCESS_H

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryFile>

/**
 * The real orvia-server, started for a test on a free loopback port
 * (--listen 127.0.0.1:0, the port read from its first output line) and
 * stopped with SIGTERM. Also runs its administration commands.
 */
class VelaServerProcess
{
public:
    ~VelaServerProcess();

    static QString binary();
    /// Runs one command to its end; returns the exit code, -1 when it did not finish.
    static int run(const QStringList &arguments, const QByteArray &input = QByteArray(), QByteArray *out = nullptr, QByteArray *err = nullptr);
    /// Adds a person (or a resource) with a password; returns its id, 0 on failure.
    static quint32 addUser(const QString &db, const QString &name, const QString &password, bool resource = false);

    bool start(const QString &db, const QStringList &extra = QStringList());
    /// SIGTERM and wait; returns the exit code.
    int stop();
    quint16 port() const
    {
        return m_port;
    }
    QProcess &process()
    {
        return m_process;
    }
    /// What it wrote on standard output up to "Listening on".
    QByteArray output() const
    {
        return m_output;
    }
    /// Everything it wrote on standard error so far.
    QByteArray log();

private:
    QProcess m_process;
    quint16 m_port = 0;
    QByteArray m_output;
    QTemporaryFile m_logFile;
};

#endif

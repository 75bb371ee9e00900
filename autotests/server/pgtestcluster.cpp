// SPDX-License-Identifier: GPL-2.0-or-later
#include "pgtestcluster.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <csignal>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

namespace
{
// Runs a private PostgreSQL server for tests. start() finds the server programs, creates a
// temporary folder, sets up a data directory in it with initdb and hands over to launch(), which
// starts postgres and reads its output until it accepts connections. createDatabase() and url()
// reach the server through the socket in that folder, so they need a successful start() first.
// restart() keeps the folder, while stop() and the destructor also delete it.
QString findBinDir()
{
    const QByteArray given = qgetenv("ORVIA_PG_BINDIR");
    if (!given.isEmpty())
        return QString::fromLocal8Bit(given);
    QDir root(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Folder names are compared as numbers, newest first: as text, "9" would come before "16". A
    // name that is not a number converts to 0 and goes last.
    std::sort(versions.begin(), versions.end(), [](const QString &a, const QString &b) {
        return a.toInt() > b.toInt();
    });
    for (const QString &v : qAsConst(versions)) {
        const QString dir = root.filePath(v + QStringLiteral("/bin"));
        if (QFileInfo::exists(dir + QStringLiteral("/initdb")) && QFileInfo::exists(dir + QStringLiteral("/postgres")))
            return dir;
    }
    return QString();
}
}

PgTestCluster::PgTestCluster() = default;

PgTestCluster::~PgTestCluster()
{
    stop();
}

bool PgTestCluster::mustRun()
{
    // Exactly "true" counts: CI=1 or an unset variable gives false.
    return qgetenv("CI") == "true";
}

// setpriv replaces itself with the given program, so the process id QProcess knows is the
// program's own and the SIGINT from halt() reaches postgres directly. The "--" keeps options such
// as -D from being read by setpriv.
QStringList PgTestCluster::wrap(const QString &program, const QStringList &arguments) const
{
    // setpriv gives PostgreSQL a parent-death signal, so that a test killed
    // by a time-out does not leave its cluster running.
    QStringList command{QStringLiteral("setpriv")};
    if (m_asPostgres)
        command << QStringLiteral("--reuid=postgres") << QStringLiteral("--regid=postgres") << QStringLiteral("--init-groups");
    command << QStringLiteral("--pdeathsig=INT") << QStringLiteral("--") << program << arguments;
    return command;
}

bool PgTestCluster::runTool(const QString &tool, const QStringList &arguments, QString *error)
{
    const QStringList command = wrap(m_binDir + QLatin1Char('/') + tool, arguments);
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(m_dir->path());
    p.start(command.first(), command.mid(1));
    // A tool that cannot be started ends up here too, as waitForFinished() then returns false.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("%1 failed: %2").arg(tool, QString::fromLocal8Bit(p.readAll()).right(2000));
        return false;
    }
    return true;
}

bool PgTestCluster::start(QString *error)
{
    m_binDir = findBinDir();
    if (m_binDir.isEmpty()) {
        *error = QStringLiteral("no PostgreSQL server binaries under /usr/lib/postgresql (scripts/install-deps.sh installs them)");
        return false;
    }
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/orvia-pg-XXXXXX"));
    if (!m_dir->isValid()) {
        *error = QStringLiteral("cannot create a temporary folder");
        return false;
    }
    QFile::setPermissions(m_dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // All of this has to happen before initdb runs: wrap() reads m_asPostgres, and the postgres
    // user must own the folder to create the data directory and the socket in it.
    if (::geteuid() == 0) {
        const passwd *pw = ::getpwnam("postgres");
        if (!pw) {
            *error = QStringLiteral("running as root, but there is no postgres user to run PostgreSQL as");
            return false;
        }
        if (::chown(QFile::encodeName(m_dir->path()).constData(), pw->pw_uid, pw->pw_gid) != 0) {
            *error = QStringLiteral("cannot hand the temporary folder to the postgres user");
            return false;
        }
        m_asPostgres = true;
    }
    const QString data = m_dir->path() + QStringLiteral("/data");
    // The superuser made here, orvia, is the one url() and createDatabase() log in as. The C
    // locale also keeps the server's messages in English, which launch() needs when it searches
    // the log.
    if (!runTool(QStringLiteral("initdb"),
                 {QStringLiteral("-D"),
                  data,
                  QStringLiteral("-U"),
                  QStringLiteral("orvia"),
                  QStringLiteral("--auth=trust"),
                  QStringLiteral("-E"),
                  QStringLiteral("UTF8"),
                  QStringLiteral("--locale=C"),
                  QStringLiteral("--no-sync")},
                 error))
        return false;
    return launch(error);
}

bool PgTestCluster::restart(QString *error)
{
    halt();
    return launch(error);
}

bool PgTestCluster::launch(QString *error)
{
    // The port number is just part of the socket's file name here, so several clusters can use
    // 5432 at once, each in its own folder.
    const QString data = m_dir->path() + QStringLiteral("/data");
    // No TCP at all: the socket lives in the private folder.
    const QStringList command = wrap(m_binDir + QStringLiteral("/postgres"),
                                     {QStringLiteral("-D"),
                                      data,
                                      QStringLiteral("-k"),
                                      m_dir->path(),
                                      QStringLiteral("-p"),
                                      QString::number(m_port),
                                      QStringLiteral("-c"),
                                      QStringLiteral("listen_addresses="),
                                      QStringLiteral("-c"),
                                      QStringLiteral("fsync=off"),
                                      QStringLiteral("-c"),
                                      QStringLiteral("full_page_writes=off"),
                                      QStringLiteral("-c"),
                                      QStringLiteral("max_connections=60"),
                                      QStringLiteral("-c"),
                                      QStringLiteral("logging_collector=off")});
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.setWorkingDirectory(m_dir->path());
    m_server.start(command.first(), command.mid(1));
    if (!m_server.waitForStarted(30000)) {
        *error = QStringLiteral("cannot start postgres: %1").arg(m_server.errorString());
        return false;
    }
    // Output arrives in pieces and is gathered in one buffer, because the awaited message may be
    // split between two reads.
    QByteArray log;
    QDeadlineTimer deadline(60000);
    while (!log.contains("ready to accept connections")) {
        if (m_server.state() != QProcess::Running || deadline.hasExpired()) {
            log += m_server.readAll();
            *error = QStringLiteral("postgres did not come up: %1").arg(QString::fromLocal8Bit(log).right(2000));
            // This deletes the folder as well, so after such a failure the cluster must begin
            // again with start(), not restart().
            stop();
            return false;
        }
        // Returns early when output arrives or the process ends; the loop then looks at the log
        // and the state again.
        m_server.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        log += m_server.readAll();
    }
    return true;
}

void PgTestCluster::stop()
{
    // The server has to be down before the folder holding its data and socket is removed.
    halt();
    m_dir.reset();
}

void PgTestCluster::halt()
{
    // Without a process processId() is 0, and kill() on 0 would signal the test's own process
    // group.
    if (m_server.state() != QProcess::NotRunning) {
        // SIGINT: fast shutdown, which does not wait for clients to leave.
        ::kill(pid_t(m_server.processId()), SIGINT);
        if (!m_server.waitForFinished(30000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
}

QString PgTestCluster::url(const QString &database) const
{
    return QStringLiteral("postgresql:///%1?host=%2&port=%3&user=orvia").arg(database, m_dir->path()).arg(m_port);
}

bool PgTestCluster::createDatabase(const QString &name, QString *error)
{
    const QString connection = QStringLiteral("pgtestcluster-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        // The inner block destroys db and the query before removeDatabase(), which complains about
        // a connection still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        db.setHostName(m_dir->path());
        db.setPort(m_port);
        db.setUserName(QStringLiteral("orvia"));
        // CREATE DATABASE has to be sent from an existing database; initdb always makes this one.
        db.setDatabaseName(QStringLiteral("postgres"));
        if (!db.open()) {
            *error = db.lastError().text();
        } else {
            QSqlQuery q(db);
            // The name is the test's own, made of letters, digits and underscores.
            ok = q.exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(name));
            if (!ok)
                *error = q.lastError().text();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

// SPDX-License-Identifier: GPL-2.0-or-later
#include "fuzzserver.h"

#include <QFile>
#include <QTemporaryDir>

#include "fuzzsupport.h"
#include "net/uxsecurity.h"

namespace
{
// Lives as a function static in made(). The folder goes when QTemporaryDir is destroyed, and
// database stays empty until the template is complete.
struct Template {
    QTemporaryDir dir{QFile::exists(QStringLiteral("/dev/shm")) ? QStringLiteral("/dev/shm/orvia-fuzz-XXXXXX") : QString()};
    QString database;
};

// The password hash is taken over an MD5 digest, for example that of "anna's password", because
// VelaAuth checks digests and not plain passwords.
void addAccount(const char *target, VelaStore *store, VelaAuth *auth, const QString &name, int type = 1)
{
    VelaStoredAccount account;
    account.name = name;
    account.type = type;
    account.passHash = auth->hashDigest(UxSecurity::md5(name + QStringLiteral("'s password")));
    if (!store->addAccount(&account))
        FuzzSupport::fail(target, store->lastError());
}

// Builds the template on the first call and returns the same one afterwards, so the accounts are
// hashed once per run and not once per input.
Template *made(const char *target)
{
    static Template t;
    if (!t.database.isEmpty())
        return &t;
    const std::unique_ptr<VelaAuth> auth = FuzzServer::newAuth(target);
    const QString build = t.dir.filePath(QStringLiteral("build.db"));
    VelaSqliteStore store(build);
    if (!store.open())
        FuzzSupport::fail(target, store.lastError());
    addAccount(target, &store, auth.get(), QStringLiteral("anna"));
    addAccount(target, &store, auth.get(), QStringLiteral("ben"));
    addAccount(target, &store, auth.get(), QStringLiteral("Room 1"), 2);
    const QString database = t.dir.filePath(QStringLiteral("template.db"));
    // The store is still open here, and with SQLite its latest writes may sit in a -wal file. The
    // backup is one complete file that can be copied by itself.
    if (!store.backupTo(database))
        FuzzSupport::fail(target, store.lastError());
    // Set last, since a non-empty path is what tells later calls that the template is ready.
    t.database = database;
    return &t;
}
}

namespace FuzzServer
{
std::unique_ptr<VelaAuth> newAuth(const char *target)
{
    if (!VelaAuth::initialise())
        FuzzSupport::fail(target, QStringLiteral("libsodium does not initialise"));
    VelaAuth::Params params;
    // One pass over 1 MiB. The constructor itself computes one hash, so this cost is paid at every
    // call, even if nobody signs in.
    params.memLimit = 1024 * 1024;
    params.opsLimit = 1;
    return std::make_unique<VelaAuth>(params);
}

std::unique_ptr<VelaSqliteStore> openCopy(const char *target, const QString &name)
{
    const Template *t = made(target);
    const QString path = t->dir.filePath(name);
    // QFile::copy does not overwrite, so the copy of the previous input has to go first. Its -wal
    // and -shm files go too, or SQLite could apply them to the new database.
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    if (!QFile::copy(t->database, path))
        FuzzSupport::fail(target, QStringLiteral("cannot copy the database to %1").arg(path));
    auto store = std::make_unique<VelaSqliteStore>(path);
    if (!store->open())
        FuzzSupport::fail(target, store->lastError());
    return store;
}
}

// SPDX-License-Identifier: GPL-2.0-or-later
// Requests from the network, as far as the terminator splits them, handled
// by orvia-server on copies of one small database: once by the handler that
// reads synchronisations in one pass, once by one that builds a DOM of every
// request. Both answer every request, and alike.
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "fuzzsupport.h"
#include "net/uxsecurity.h"
#include "velaauth.h"
#include "velarequesthandler.h"
#include "velasqlitestore.h"

namespace
{
const char Target[] = "request";
// The requests of one input: enough for a sync, its answer and a look at the result.
const int MaxRequests = 8;

struct Server {
    QTemporaryDir dir{QFile::exists(QStringLiteral("/dev/shm")) ? QStringLiteral("/dev/shm/orvia-fuzz-XXXXXX") : QString()};
    std::unique_ptr<VelaAuth> auth;
    QString database;
};

Server *server()
{
    static Server s;
    return &s;
}

void addAccount(VelaStore *store, const QString &name, int type = 1)
{
    VelaStoredAccount account;
    account.name = name;
    account.type = type;
    account.passHash = server()->auth->hashDigest(UxSecurity::md5(name + QStringLiteral("'s password")));
    if (!store->addAccount(&account))
        FuzzSupport::fail(Target, store->lastError());
}

std::unique_ptr<VelaSqliteStore> openCopy(const QString &name)
{
    const QString path = server()->dir.filePath(name);
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    if (!QFile::copy(server()->database, path))
        FuzzSupport::fail(Target, QStringLiteral("cannot copy the database to %1").arg(path));
    auto store = std::make_unique<VelaSqliteStore>(path);
    if (!store->open())
        FuzzSupport::fail(Target, store->lastError());
    return store;
}
}

namespace
{
/// The hash and the database every input starts from, made once.
void setUp()
{
    if (!VelaAuth::initialise())
        FuzzSupport::fail(Target, QStringLiteral("libsodium does not initialise"));
    // A hash as cheap as the library allows: the inputs are about what follows it.
    VelaAuth::Params params;
    params.memLimit = 1024 * 1024;
    params.opsLimit = 1;
    server()->auth = std::make_unique<VelaAuth>(params);
    const QString build = server()->dir.filePath(QStringLiteral("build.db"));
    {
        VelaSqliteStore store(build);
        if (!store.open())
            FuzzSupport::fail(Target, store.lastError());
        addAccount(&store, QStringLiteral("anna"));
        addAccount(&store, QStringLiteral("ben"));
        addAccount(&store, QStringLiteral("Room 1"), 2);
        server()->database = server()->dir.filePath(QStringLiteral("template.db"));
        if (!store.backupTo(server()->database))
            FuzzSupport::fail(Target, store.lastError());
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = (setUp(), true);
    Q_UNUSED(ready)
    const QList<QByteArray> requests = FuzzSupport::bytes(data, size).split('\x1a').mid(0, MaxRequests);
    std::unique_ptr<VelaSqliteStore> fastStore = openCopy(QStringLiteral("fast.db"));
    std::unique_ptr<VelaSqliteStore> domStore = openCopy(QStringLiteral("dom.db"));
    VelaRequestHandler::Options options;
    options.maxRequestSize = 1024 * 1024;
    VelaRequestHandler fast(fastStore.get(), server()->auth.get(), options);
    options.directRequests = false;
    VelaRequestHandler dom(domStore.get(), server()->auth.get(), options);
    for (const QByteArray &request : requests) {
        if (request.trimmed().isEmpty())
            continue;
        const QByteArray expected = dom.handle(request);
        FUZZ_CHECK(Target, !expected.isEmpty(), QStringLiteral("a request got no reply"));
        const QByteArray reply = fast.handle(request);
        FUZZ_CHECK(Target,
                   reply == expected,
                   QStringLiteral("the one-pass reader answered\n%1\nthe DOM\n%2").arg(QString::fromLatin1(reply), QString::fromLatin1(expected)));
    }
    return 0;
}

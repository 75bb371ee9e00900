// SPDX-License-Identifier: GPL-2.0-or-later
// Requests from the network, as far as the terminator splits them, handled
// by orvia-server on copies of one small database: once by the handler that
// reads synchronisations in one pass, once by one that builds a DOM of every
// request. Both answer every request, and alike.
#include <memory>

#include "fuzzserver.h"
#include "fuzzsupport.h"
#include "velarequesthandler.h"

namespace
{
const char Target[] = "request";
// The requests of one input: enough for a sync, its answer and a look at the result.
const int MaxRequests = 8;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> requests = FuzzSupport::bytes(data, size).split('\x1a').mid(0, MaxRequests);
    std::unique_ptr<VelaSqliteStore> fastStore = FuzzServer::openCopy(Target, QStringLiteral("fast.db"));
    std::unique_ptr<VelaSqliteStore> domStore = FuzzServer::openCopy(Target, QStringLiteral("dom.db"));
    // Each handler counts failed sign-ins of its own, from nothing at every input.
    const std::unique_ptr<VelaAuth> fastAuth = FuzzServer::newAuth(Target);
    const std::unique_ptr<VelaAuth> domAuth = FuzzServer::newAuth(Target);
    VelaRequestHandler::Options options;
    options.maxRequestSize = 1024 * 1024;
    VelaRequestHandler fast(fastStore.get(), fastAuth.get(), options);
    options.directRequests = false;
    VelaRequestHandler dom(domStore.get(), domAuth.get(), options);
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

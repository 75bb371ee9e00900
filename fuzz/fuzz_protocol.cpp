// SPDX-License-Identifier: GPL-2.0-or-later
// The bytes of a connection to orvia-server, arriving in pieces, read by the
// server's framing (VelaProtocol) as a connection reads them, and answered by
// the handler that reads synchronisations in one pass. Every request up to
// the size limit is answered once and in order, as the DOM handler answers
// the same bytes taken by themselves; a larger one gets the error reply and
// ends the connection; what is left after the last terminator waits.
#include <QBuffer>

#include <cstring>
#include <memory>

#include "fuzzserver.h"
#include "fuzzsupport.h"
#include "model/velawire.h"
#include "velaprotocol.h"
#include "velarequesthandler.h"

namespace
{
const char Target[] = "protocol";
// The requests of one input: enough for a sync, its answer and a look at the result.
const int MaxRequests = 8;
// Small, so that inputs reach it.
const qint64 MaxRequestSize = 4096;

/// What a connection reads: a sequential device holding the bytes that have arrived and not been read.
class Arrivals : public QIODevice
{
public:
    Arrivals()
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    void arrive(const QByteArray &bytes)
    {
        m_data += bytes;
    }
    bool isSequential() const override
    {
        return true;
    }
    qint64 bytesAvailable() const override
    {
        return m_data.size() - m_read;
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin(maxSize, bytesAvailable());
        std::memcpy(data, m_data.constData() + m_read, size_t(n));
        m_read += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override
    {
        return -1;
    }

private:
    QByteArray m_data;
    qint64 m_read = 0;
};

// What a connection skips between requests.
bool blank(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
            return false;
    }
    return true;
}

QByteArray framed(const QByteArray &reply)
{
    return reply + VelaWire::Terminator;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte says in what pieces the bytes arrive; 0: all at once.
    QByteArray stream = FuzzSupport::bytes(data + 1, size - 1);
    const int piece = data[0] == 0 ? qMax(1, stream.size()) : data[0];
    int ends = 0;
    for (int at = 0; at < stream.size(); ++at) {
        if (stream.at(at) == VelaWire::Terminator && ++ends == MaxRequests) {
            stream.truncate(at + 1);
            break;
        }
    }

    // What the connection must write: each request's reply, taken by itself.
    std::unique_ptr<VelaSqliteStore> domStore = FuzzServer::openCopy(Target, QStringLiteral("dom.db"));
    const std::unique_ptr<VelaAuth> domAuth = FuzzServer::newAuth(Target);
    VelaRequestHandler::Options options;
    options.maxRequestSize = MaxRequestSize;
    options.directRequests = false;
    VelaRequestHandler dom(domStore.get(), domAuth.get(), options);
    const QList<QByteArray> parts = stream.split(VelaWire::Terminator);
    QByteArray expected;
    int answered = 0;
    bool refused = false;
    for (int i = 0; i < parts.size(); ++i) {
        if (parts.at(i).size() > MaxRequestSize) {
            expected += framed(VelaRequestHandler::tooLargeReply(MaxRequestSize));
            refused = true;
            break;
        }
        if (i + 1 == parts.size() || blank(parts.at(i)))
            continue;
        expected += framed(dom.handle(parts.at(i)));
        ++answered;
    }

    std::unique_ptr<VelaSqliteStore> store = FuzzServer::openCopy(Target, QStringLiteral("server.db"));
    const std::unique_ptr<VelaAuth> auth = FuzzServer::newAuth(Target);
    options.directRequests = true;
    VelaRequestHandler handler(store.get(), auth.get(), options);
    Arrivals input;
    QBuffer output;
    output.open(QIODevice::WriteOnly);
    VelaProtocol::Limits limits;
    limits.maxRequestSize = MaxRequestSize;
    VelaProtocol protocol(&input, &output, &handler, limits);
    bool closeRequested = false;
    QObject::connect(&protocol, &VelaProtocol::closeRequested, [&closeRequested]() {
        closeRequested = true;
    });
    for (int at = 0; at < stream.size(); at += piece) {
        input.arrive(stream.mid(at, piece));
        protocol.processInput();
    }

    FUZZ_CHECK(
        Target,
        output.data() == expected,
        QStringLiteral("the connection wrote\n%1\nthe requests by themselves give\n%2").arg(QString::fromLatin1(output.data()), QString::fromLatin1(expected)));
    FUZZ_CHECK(Target, protocol.requestCount() == answered, QStringLiteral("%1 requests answered, not %2").arg(protocol.requestCount()).arg(answered));
    FUZZ_CHECK(Target, closeRequested == refused, QLatin1String(refused ? "an oversized request left the connection open" : "the connection closed"));
    FUZZ_CHECK(Target,
               protocol.hasPartialRequest() == (!refused && !blank(parts.last())),
               QStringLiteral("the bytes after the last request are %1").arg(QLatin1String(protocol.hasPartialRequest() ? "held" : "not held")));
    return 0;
}

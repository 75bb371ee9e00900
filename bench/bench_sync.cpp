// SPDX-License-Identifier: GPL-2.0-or-later
// Load client for orvia-server: K clients, each on its own connection as a
// calendar window keeps one, repeat a synchronisation that carries one
// changed entry and takes back the changes since their last one. Prints one
// JSON line: throughput and latency percentiles.
//
//   bench_sync --port P [--host 127.0.0.1] [--clients K] [--seconds S]
//              [--user-prefix bench] [--password-prefix pw] [--user-offset N]
// Users are PREFIX(N+1)..PREFIX(N+K) with the passwords PASSWORDPREFIX(N+1)..
// The first synchronisation of every client (connection and sign-in) starts
// at one moment and is not part of the measured phase; how long the clients
// waited for it is printed as the cold figures.

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDomDocument>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTextCodec>
#include <QTextStream>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "document/velaxml.h"
#include "model/velaentry.h"

namespace
{
using Clock = std::chrono::steady_clock;

// Filled once by parseOptions before any thread starts, then shared by reference and only read, so
// the clients need no lock for it.
struct Options {
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 0;
    int clients = 1;
    double seconds = 5;
    QString userPrefix = QStringLiteral("bench");
    QString passwordPrefix = QStringLiteral("pw");
    int userOffset = 0;
};

// Each client thread writes only its own Result, and main reads them after joining the threads,
// which is why no field is locked.
struct Result {
    double cold = 0; // milliseconds from the common start to the first reply
    std::vector<double> latencies; // milliseconds, measured syncs only
    // Ends as 0 or 1, because a client stops at its first failure; the sum over the results is
    // therefore the number of failed clients.
    int errors = 0;
    QString error;
    Clock::time_point start;
    Clock::time_point last;
};

// Start line for the measured phase: every client has made its first sync.
class Gate
{
public:
    explicit Gate(int n)
        : m_waiting(n)
    {
    }
    // Blocks until as many threads have arrived as the constructor was told, then hands all of
    // them the same time point. The count never goes back up, so a gate serves once, and one
    // missing arrival would leave the others waiting forever.
    Clock::time_point arriveAndWait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (--m_waiting == 0) {
            // Taken under the lock by the last to arrive, before the others can see the count at
            // zero, so no waiter returns an unset start.
            m_start = Clock::now();
            m_cv.notify_all();
        } else {
            // The condition is tested again after each wake-up, so a spurious one doesn't let a
            // client through early.
            m_cv.wait(lock, [this] {
                return m_waiting == 0;
            });
        }
        return m_start;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_waiting;
    Clock::time_point m_start;
};

// One simulated window: a socket, one entry and the sync state carried from reply to request. It
// runs without an event loop, so the blocking waitFor calls drive the socket, and it has to be
// created in the thread that uses it.
class SyncClient
{
public:
    // Spreads the clients' entries over 1 to 28 March: index 30 gives 1 + 30 % 28 = 3 March, index
    // 28 gives 1 March. The password is hashed here, before the clock of the cold figure starts.
    SyncClient(const Options &options, int index)
        : m_options(options)
        , m_user(options.userPrefix + QString::number(index))
        , m_digest(QString::fromLatin1(QCryptographicHash::hash((options.passwordPrefix + QString::number(index)).toLatin1(), QCryptographicHash::Md5).toHex()))
        , m_codec(QTextCodec::codecForName("ISO-8859-15"))
        , m_entry(1, 1, QDateTime(QDate(2027, 3, 1 + index % 28), QTime(9, 30)), QDateTime(QDate(2027, 3, 1 + index % 28), QTime(10, 45)))
    {
        m_entry.description = QStringLiteral("Tagesordnung: Budget & Planung für Zürich, €-Beträge prüfen.");
    }

    bool connectToServer(QString *error)
    {
        m_socket.connectToHost(m_options.host, m_options.port);
        if (!m_socket.waitForConnected(5000)) {
            *error = QStringLiteral("connect: ") + m_socket.errorString();
            return false;
        }
        // Without this, Nagle's algorithm could hold back small writes and the delay would show up
        // as server latency. It is set once the connection stands, as the option needs an open
        // socket.
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        return true;
    }

    // One synchronisation: the changed entry out, the reply in and read.
    bool sync(int round, QString *error)
    {
        // The round number makes the title differ each time, so there is a real change to send.
        m_entry.title = QStringLiteral("Réunion d'équipe Nr. %1 – Łódź").arg(round);
        m_entry.dirty = 1;
        if (m_socket.write(request()) < 0) {
            *error = QStringLiteral("write: ") + m_socket.errorString();
            return false;
        }
        QByteArray reply;
        // Byte 26 ends a message. Looking at the last byte is enough because the client has only
        // one request outstanding, so no second reply can follow in the same buffer.
        while (reply.isEmpty() || reply.at(reply.size() - 1) != 26) {
            // Buffered bytes are checked first, since waitForReadyRead waits for new data and
            // could time out on a reply that has already arrived. The ten seconds limit one wait,
            // not the whole reply.
            if (!m_socket.bytesAvailable() && !m_socket.waitForReadyRead(10000)) {
                *error = QStringLiteral("read: ") + m_socket.errorString();
                return false;
            }
            reply += m_socket.readAll();
        }
        // The end byte is not part of the XML and must go before parsing.
        reply.chop(1);
        return readReply(reply, error);
    }

private:
    // Builds the text in Unicode and encodes it at the end with the codec that matches the
    // encoding named in the XML declaration. The end byte is added after encoding.
    QByteArray request() const
    {
        QString text;
        QTextStream out(&text);
        out << "<?xml version = '1.0' encoding = 'ISO-8859-15' ?>\n<calendar>\n<action type=\"sync\">\n <version>1.0</version>\n";
        out << " <user>" << m_user << "</user>\n <pass>" << m_digest << "</pass>\n";
        out << " <userid>" << m_userId << "</userid>\n <synctime>" << m_synctime << "</synctime>\n</action>\n";
        VelaXml::writeEntry(out, m_entry);
        out << "</calendar>\n";
        out.flush();
        QByteArray bytes = m_codec->fromUnicode(text);
        bytes.append(char(26));
        return bytes;
    }

    // Keeps the sync time and user id for the next request; when a reply lacks one, the old value
    // stays. An error element makes the round fail.
    bool readReply(const QByteArray &reply, QString *error)
    {
        QDomDocument document;
        QString parseError;
        if (!VelaXml::parse(reply, &document, &parseError)) {
            *error = QStringLiteral("reply: ") + parseError;
            return false;
        }
        for (QDomElement child = document.documentElement().firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
            if (child.tagName() == QLatin1String("action")) {
                const QDomElement err = child.firstChildElement(QStringLiteral("error"));
                if (!err.isNull()) {
                    *error = QStringLiteral("server error ") + err.text();
                    return false;
                }
                const QDomElement stamp = child.firstChildElement(QStringLiteral("synctime"));
                if (!stamp.isNull())
                    m_synctime = stamp.text();
                const QDomElement uid = child.firstChildElement(QStringLiteral("userid"));
                if (!uid.isNull())
                    m_userId = uid.text().toUInt();
            } else if (child.tagName() == QLatin1String("entry") && m_entry.globalid == 0) {
                // Our own entry comes back with the global id the server gave it.
                const QString localid = child.firstChildElement(QStringLiteral("localid")).text();
                // Tried only while no global id is held; after a non-zero one is stored, later
                // entries are skipped.
                if (localid.toUInt() == m_entry.localid || localid.isEmpty() || localid == QLatin1String("0"))
                    m_entry.globalid = child.firstChildElement(QStringLiteral("globalid")).text().toUInt();
            }
        }
        return true;
    }

    const Options &m_options;
    QString m_user;
    QString m_digest;
    QTextCodec *m_codec;
    QTcpSocket m_socket;
    VelaEntry m_entry;
    quint32 m_userId = 0;
    QString m_synctime = QStringLiteral("0");
};

// Thread body. Index counts from 1, so with an offset of 100 three clients sign in as users 101 to
// 103.
void runClient(const Options &options, int index, Gate *ready, Gate *gate, Result *result)
{
    SyncClient client(options, options.userOffset + index);
    QString error;
    const Clock::time_point begin = ready->arriveAndWait();
    // A failed connection skips the sync, and the cold time then measures how long the failure
    // took.
    bool ok = client.connectToServer(&error) && client.sync(0, &error);
    result->cold = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    // Reached even after a failure, because the gate counts every client and the rest would
    // otherwise hang.
    const Clock::time_point start = gate->arriveAndWait();
    result->start = start;
    // A client without a measured sync thus leaves the end of the measured phase where it was.
    result->last = start;
    if (!ok) {
        result->errors = 1;
        result->error = error;
        return;
    }
    // Checked only before a round begins, so a sync under way at the deadline still finishes and
    // counts, and the phase may run longer than asked.
    const Clock::time_point deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.seconds));
    for (int round = 1; Clock::now() < deadline; ++round) {
        const Clock::time_point t0 = Clock::now();
        if (!client.sync(round, &error)) {
            ++result->errors;
            result->error = error;
            return;
        }
        result->last = Clock::now();
        result->latencies.push_back(std::chrono::duration<double, std::milli>(result->last - t0).count());
    }
}

// Nearest rank on an ascending list: for 10 values, p = 0.95 gives int(0.95 * 9 + 0.5) = 9, the
// largest. The empty case returns first because size() - 1 would wrap around.
double percentile(const std::vector<double> &sorted, double p)
{
    if (sorted.empty())
        return 0;
    const size_t i = std::min(sorted.size() - 1, size_t(p * double(sorted.size() - 1) + 0.5));
    return sorted[i];
}

// Arguments come in name and value pairs after the program name, so a valid count is odd. Numbers
// that don't parse become 0, which the final test refuses for port, clients and seconds. A host
// name such as localhost fails too, as QHostAddress takes only numeric addresses.
bool parseOptions(const QStringList &args, Options *o)
{
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString &name = args.at(i);
        const QString &value = args.at(i + 1);
        if (name == QLatin1String("--host"))
            o->host = value;
        else if (name == QLatin1String("--port"))
            o->port = quint16(value.toUInt());
        else if (name == QLatin1String("--clients"))
            o->clients = value.toInt();
        else if (name == QLatin1String("--seconds"))
            o->seconds = value.toDouble();
        else if (name == QLatin1String("--user-prefix"))
            o->userPrefix = value;
        else if (name == QLatin1String("--password-prefix"))
            o->passwordPrefix = value;
        else if (name == QLatin1String("--user-offset"))
            o->userOffset = value.toInt();
        else
            return false;
    }
    // Loopback only: this is a load generator.
    return args.size() % 2 == 1 && o->port != 0 && o->clients >= 1 && o->clients <= 1000 && o->seconds > 0 && o->seconds <= 600 && o->userOffset >= 0
        && QHostAddress(o->host).isLoopback();
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    if (!parseOptions(app.arguments(), &options)) {
        std::fprintf(stderr,
                     "usage: %s --port P [--host 127.0.0.1] [--clients K] [--seconds S] [--user-prefix bench] [--password-prefix pw] [--user-offset N]\n"
                     "(the host must be a loopback address)\n",
                     argv[0]);
        return 2;
    }

    // Two gates, as each opens once: the first lines up the cold start, the second the measured
    // phase.
    Gate ready(options.clients);
    Gate gate(options.clients);
    // Full size from the beginning, since the threads hold pointers to the elements and growth
    // would move them.
    std::vector<Result> results(size_t(options.clients));
    std::vector<std::thread> threads;
    for (int i = 0; i < options.clients; ++i)
        threads.emplace_back(runClient, std::cref(options), i + 1, &ready, &gate, &results[size_t(i)]);
    for (std::thread &t : threads)
        t.join();

    std::vector<double> all;
    std::vector<double> cold;
    // Any result would do, as all clients got the same start from the gate.
    Clock::time_point last = results.front().start;
    int errors = 0;
    QString firstError;
    for (const Result &r : results) {
        all.insert(all.end(), r.latencies.begin(), r.latencies.end());
        cold.push_back(r.cold);
        errors += r.errors;
        // First in client order, not necessarily first in time.
        if (firstError.isEmpty())
            firstError = r.error;
        last = std::max(last, r.last);
    }
    std::sort(all.begin(), all.end());
    std::sort(cold.begin(), cold.end());
    // The measured phase ends with the last reply of any client.
    const double measured = std::max(std::chrono::duration<double>(last - results.front().start).count(), 1e-9);
    // Printed even when clients failed. The cold list has one value per client, so back() is valid
    // there, while the measured list may be empty.
    std::printf(
        "{\"clients\": %d, \"syncs\": %zu, \"seconds\": %.3f, \"throughput\": %.2f, \"median_ms\": %.4f, \"p95_ms\": %.4f, \"max_ms\": %.4f, "
        "\"cold_median_ms\": %.3f, \"cold_max_ms\": %.3f, \"errors\": %d, \"error\": \"%s\"}\n",
        options.clients,
        all.size(),
        measured,
        double(all.size()) / measured,
        percentile(all, 0.5),
        percentile(all, 0.95),
        all.empty() ? 0.0 : all.back(),
        percentile(cold, 0.5),
        cold.back(),
        errors,
        qPrintable(firstError.replace(QLatin1Char('"'), QLatin1Char('\''))));
    return errors ? 1 : 0;
}

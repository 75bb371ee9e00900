// SPDX-License-Identifier: GPL-2.0-or-later
// A whole calendar through orvia-server, the way a calendar window sends and
// receives it (VelaRequest, VelaSyncLedger, VelaReplyCollector,
// VelaDoc::readParts, VelaSyncMerge):
//
//   bench_firstsync --port P --user U --password W --upload CALENDAR.xml
//       sends every entry of the file, in the requests a window would send;
//   bench_firstsync --port P --user U --password W
//       a first synchronisation into an empty calendar; prints one JSON line
//       with its time, the entries received and the process's peak memory.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QUrl>

#include <sys/resource.h>

#include <cstdio>

#include "document/veladoc.h"
#include "document/velaquiethost.h"
#include "model/velaclock.h"
#include "model/velawire.h"
#include "net/uxsecurity.h"
#include "net/velareplycollector.h"
#include "net/velarequest.h"
#include "net/velasyncledger.h"
#include "net/velasyncmerge.h"

namespace
{
// Invitations are not answered: nobody is asked.
class QuietMergeHost : public VelaMergeHost
{
public:
    int showEntryInfo(VelaEntry *, int, const QString &) override
    {
        return 0;
    }
};

// One synchronisation of doc as a window makes it; false with a message on failure.
bool synchronise(QTcpSocket &socket, VelaDoc &doc, VelaSyncLedger &ledger, const VelaRequest::Header &credential)
{
    VelaRequest::Header header = credential;
    header.userId = doc.getUserId();
    header.synctime = doc.getSynctime();
    bool more = false;
    const VelaEntryList sent = ledger.entriesToSend(&doc, &more);
    if (!VelaRequest::write(&socket, VelaWire::Sync, header, VelaRequest::entriesData(sent))) {
        std::fprintf(stderr, "write: %s\n", qPrintable(socket.errorString()));
        return false;
    }
    ledger.recordSent(sent, more);
    VelaReplyCollector collector(qint64(1) << 31);
    VelaReplyCollector::Status status;
    while ((status = collector.read(&socket)) == VelaReplyCollector::Incomplete) {
        if (!socket.waitForReadyRead(120000)) {
            std::fprintf(stderr, "read: %s\n", qPrintable(socket.errorString()));
            return false;
        }
    }
    if (status != VelaReplyCollector::Complete) {
        std::fputs("reply too large\n", stderr);
        return false;
    }
    std::vector<VelaDoc::Part> parts;
    QString error;
    VelaXmlLimits limits;
    limits.maxBytes = collector.limit();
    if (!VelaDoc::readParts(collector.takeReply(), &parts, &error, limits)) {
        std::fprintf(stderr, "reply: %s\n", qPrintable(error));
        return false;
    }
    QuietMergeHost host;
    VelaSyncMerge merge(&doc, &ledger, &host);
    const int r = merge.apply(parts);
    if (r < 0) {
        std::fprintf(stderr, "server error %d\n", -r);
        return false;
    }
    ledger.replyMerged();
    return true;
}
}

int main(int argc, char **argv)
{
    VelaClock::keepTimeZone();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    quint16 port = 0;
    VelaRequest::Header credential;
    QString upload;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--port"))
            port = quint16(args.at(i + 1).toUInt());
        else if (args.at(i) == QLatin1String("--user"))
            credential.user = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--password"))
            credential.pass = UxSecurity::md5(args.at(i + 1));
        else if (args.at(i) == QLatin1String("--upload"))
            upload = args.at(i + 1);
    }
    if (port == 0 || credential.user.isEmpty() || args.size() % 2 == 0) {
        std::fputs("usage: bench_firstsync --port P --user U --password W [--upload CALENDAR.xml]\n", stderr);
        return 2;
    }
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000)) {
        std::fprintf(stderr, "connect: %s\n", qPrintable(socket.errorString()));
        return 1;
    }
    VelaQuietHost docHost;
    VelaDoc doc(&docHost);
    VelaSyncLedger ledger;
    if (!upload.isEmpty()) {
        if (!doc.openDocument(QUrl::fromLocalFile(upload)))
            return 1;
        // As new entries of this user, in the requests the ledger cuts them into, as
        // from a calendar made offline. Each is stored again as a copy without server
        // id, so that the calendar's index of server ids forgets the file's: a reply's
        // new ids would otherwise name other entries.
        QList<quint32> ids;
        for (VelaEntry *e : doc.getEntries()) {
            auto *copy = new VelaEntry(e, true);
            copy->globalid = 0;
            copy->user = 0;
            copy->dirty = 1;
            ids << copy->localid;
            doc.addEntry(copy);
        }
        doc.setSynctime(QStringLiteral("0"));
        doc.setUserId(0);
        do {
            if (!synchronise(socket, doc, ledger, credential))
                return 1;
        } while (ledger.hasMoreToSend());
        if (doc.count() != ids.size()) {
            std::fprintf(stderr, "%d of %d entries left after the upload\n", doc.count(), int(ids.size()));
            return 1;
        }
        std::printf("{\"uploaded\": %d}\n", ids.size());
        return 0;
    }
    QElapsedTimer timer;
    timer.start();
    if (!synchronise(socket, doc, ledger, credential))
        return 1;
    const double ms = timer.nsecsElapsed() / 1e6;
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("{\"entries\": %d, \"ms\": %.1f, \"maxrss_kib\": %ld}\n", doc.count(), ms, usage.ru_maxrss);
    return 0;
}

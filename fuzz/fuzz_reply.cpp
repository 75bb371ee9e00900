// SPDX-License-Identifier: GPL-2.0-or-later
// A server's reply to a synchronisation, arriving in pieces, collected and
// merged into a calendar holding entries of its own, as the window does.
// The merged calendar saves and opens again.
#include <QBuffer>
#include <QDomDocument>

#include "document/veladoc.h"
#include "document/velaquiethost.h"
#include "document/velaxml.h"
#include "fuzzsupport.h"
#include "net/velareplycollector.h"
#include "net/velasyncledger.h"
#include "net/velasyncmerge.h"

namespace
{
const char Target[] = "reply";
const quint32 Me = 7;

/// Answers invitations in turn with accept, decline and close, as a user might.
class TurnHost : public VelaMergeHost
{
public:
    explicit TurnHost(VelaDoc *doc)
        : m_doc(doc)
    {
    }
    int showEntryInfo(VelaEntry *e, int, const QString &) override
    {
        const int choice = m_turn++ % 3;
        if (choice > 0) {
            if (VelaAccount *own = e->accounts.get(m_doc->getUserId())) {
                own->status = choice;
                e->uDirty(1);
            }
        }
        return choice;
    }

private:
    VelaDoc *m_doc;
    int m_turn = 0;
};

void addOwn(VelaDoc *doc, quint32 globalid, int dirty, int day)
{
    VelaEntry *e = doc->newEntry(1, QDateTime(QDate(2002, 5, day), QTime(9, 0)), QDateTime(QDate(2002, 5, day), QTime(10, 0)));
    e->title = QStringLiteral("own %1").arg(globalid);
    e->globalid = globalid;
    e->dirty = dirty;
    e->user = Me;
    doc->addEntry(e);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte says in what pieces the reply arrives.
    const int piece = 1 + data[0] % 64;
    const QByteArray bytes = FuzzSupport::bytes(data + 1, size - 1);

    VelaReplyCollector collector(4 * 1024 * 1024);
    VelaReplyCollector::Status status = VelaReplyCollector::Incomplete;
    for (int at = 0; at < bytes.size() && status == VelaReplyCollector::Incomplete; at += piece)
        status = collector.append(bytes.mid(at, piece));
    if (status != VelaReplyCollector::Complete)
        return 0;
    const QByteArray reply = collector.takeReply();
    QDomDocument document;
    VelaXmlLimits limits;
    limits.maxBytes = collector.limit();
    if (!VelaXml::parse(reply, &document, nullptr, limits))
        return 0;

    FuzzSupport::Calendar calendar;
    VelaDoc &doc = calendar.doc;
    doc.setUserId(Me);
    addOwn(&doc, 11, 0, 6);
    addOwn(&doc, 12, 1, 7);
    addOwn(&doc, 0, 1, 8);
    VelaSyncLedger ledger;
    ledger.recordSent(ledger.entriesToSend(&doc));
    TurnHost answers(&doc);
    VelaSyncMerge merge(&doc, &ledger, &answers);
    merge.apply(document);

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    FUZZ_CHECK(Target, doc.writeXml(&out, calendar.host.getAccountsForSave()), QStringLiteral("writing to a buffer failed"));
    FuzzSupport::Calendar reopened;
    VelaEntryList list;
    int result = 0;
    FUZZ_CHECK(Target, reopened.doc.readXml(out.data(), &list, &result), QStringLiteral("a merged calendar the program saved does not read"));
    qDeleteAll(list);
    return 0;
}

// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/velarequest.h"

#include <QIODevice>
#include <QTextStream>

#include <algorithm>

#include "document/veladoc.h"
#include "document/velaxml.h"
#include "model/velaentry.h"
#include "model/velawire.h"

// Builds the text of requests to the server and writes it to a device. build() puts the sender's
// header and the data into one calendar element and ends it with the terminator byte. The data
// comes from the other functions as finished markup, so free text has to be encoded there, as
// changePassData() does with the digest. write() is build() followed by a check that the device
// took it all.
QByteArray VelaRequest::build(int type, const Header &header, const QString &data)
{
    // The header values are escaped: a user name or a stamp holding "<" or "&"
    // must not be able to change the structure of the request.
    QByteArray bytes = VelaWire::Declaration;
    bytes += "\n<calendar>\n<action type=\"";
    bytes += VelaWire::requestName(type).toLatin1();
    bytes += "\">\n <version>1.0</version>\n <user>";
    VelaXml::appendEncoded(bytes, header.user);
    bytes += "</user>\n <pass>";
    VelaXml::appendEncoded(bytes, header.pass);
    bytes += "</pass>\n";
    if (type == VelaWire::Sync || type == VelaWire::GetUserRights)
        bytes += " <userid>" + QByteArray::number(header.userId) + "</userid>\n";
    if (type == VelaWire::Sync) {
        bytes += " <synctime>";
        VelaXml::appendEncoded(bytes, header.synctime);
        bytes += "</synctime>\n";
    }
    // The action element ends here, so the data becomes its sibling inside the calendar element
    // and not a part of it.
    bytes += "</action>\n";
    // Everything outside ISO-8859-15 has become a character reference already.
    VelaXml::appendLatin9(bytes, data);
    bytes += "</calendar>\n";
    bytes.append(VelaWire::Terminator);
    return bytes;
}

bool VelaRequest::write(QIODevice *device, int type, const Header &header, const QString &data)
{
    if (!device || !device->isWritable())
        return false;
    const QByteArray bytes = build(type, header, data);
    // A failed write returns -1 and so compares unequal too. True means that the device took the
    // bytes; a buffering socket may still have to send them.
    return device->write(bytes) == bytes.size();
}

QString VelaRequest::syncData(const VelaDoc *doc)
{
    VelaEntryList dirty;
    if (doc) {
        const VelaEntryList all = doc->getEntries(QDate(), 0, true);
        for (VelaEntry *e : all) {
            if (e->dirty && !e->isInstance())
                dirty << e;
        }
    }
    // Local id order, so that the same calendar always makes the same request.
    std::sort(dirty.begin(), dirty.end(), [](const VelaEntry *a, const VelaEntry *b) {
        return a->localid < b->localid;
    });
    return entriesData(dirty);
}

QString VelaRequest::entriesData(const VelaEntryList &entries)
{
    QString text;
    QTextStream out(&text);
    for (const VelaEntry *e : entries) {
        // writeEntry() takes a reference, so a null entry has to be skipped before the pointer is
        // dereferenced.
        if (e)
            VelaXml::writeEntry(out, *e);
    }
    out.flush();
    return text;
}

QString VelaRequest::userBusyData(const QList<quint32> &ids, const QDate &monday)
{
    QString text;
    for (quint32 id : ids) {
        if (id != 0)
            text += QStringLiteral("<id>%1</id>\n").arg(id);
    }
    text += QStringLiteral("<start>%1</start>\n").arg(VelaXml::toStringDate(monday));
    // The end is the following Monday: a week from Monday the 6th is written with the 13th as its
    // end.
    text += QStringLiteral("<end>%1</end>\n").arg(VelaXml::toStringDate(monday.addDays(7)));
    return text;
}

QString VelaRequest::setRightsData(int defaultLevel, const VelaAccountList &accounts, const QMap<quint32, int> &levels, quint32 userId)
{
    // Id 0 carries the default level, which is held to 1 to 4, so a 0 passed in goes out as 1.
    QString text = QStringLiteral("<right id=\"0\" right=\"%1\"/>\n").arg(qBound(1, defaultLevel, 4));
    for (const VelaAccount *a : accounts) {
        if (!a || a->id == userId)
            continue;
        // An account missing from levels is written with 0, which is allowed here though not as
        // the default.
        text += QStringLiteral("<right id=\"%1\" right=\"%2\"/>\n").arg(a->id).arg(qBound(0, levels.value(a->id, 0), 4));
    }
    return text;
}

QString VelaRequest::changePassData(const QString &digest)
{
    return QStringLiteral("<newpass>") + VelaXml::encode(digest) + QStringLiteral("</newpass>");
}

QString VelaRequest::getEntriesData(quint32 globalid)
{
    return QStringLiteral("<globalid>%1</globalid>").arg(globalid);
}

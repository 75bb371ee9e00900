// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAREQUEST_H
#define VELAREQUEST_H

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>

class QIODevice;
class VelaAccountList;
class VelaDoc;
class VelaEntryList;

/**
 * The requests a calendar window sends to the server: the envelope with the
 * credential and the data of each kind of request (VelaWire::Request), framed
 * as VelaWire says.
 */
class VelaRequest
{
public:
    /// What the envelope says about the sender.
    struct Header {
        QString user;
        /// The password digest, never the password.
        QString pass;
        quint32 userId = 0;
        QString synctime;
    };

    /// The whole request, terminator included, in ISO-8859-15.
    static QByteArray build(int type, const Header &header, const QString &data);
    /// Writes build() to device; false when it did not take every byte.
    static bool write(QIODevice *device, int type, const Header &header, const QString &data);

    /// The sync data: every dirty stored entry of doc (tombstones too), in the document's order.
    static QString syncData(const VelaDoc *doc);
    /// The sync data for exactly these entries.
    static QString entriesData(const VelaEntryList &entries);
    /// The userbusy data: the persons with an id, and the week from monday.
    static QString userBusyData(const QList<quint32> &ids, const QDate &monday);
    /// The setuserrights data: the default level, then the level of every account but the user's own.
    static QString setRightsData(int defaultLevel, const VelaAccountList &accounts, const QMap<quint32, int> &levels, quint32 userId);
    static QString changePassData(const QString &digest);
    static QString getEntriesData(quint32 globalid);
};

#endif

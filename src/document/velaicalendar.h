// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAICALENDAR_H
#define VELAICALENDAR_H

#include <QByteArray>

#include "document/velaimportreport.h"

class QIODevice;
class VelaDoc;
class VelaEntry;

/**
 * iCalendar (RFC 5545) files as a whole, read and written by KCalendarCore's
 * ICalFormat; one entry's event or to-do is VelaIncidence's.
 */
class VelaICalendar
{
public:
    /// Larger files are refused before they are read: the whole file is held in memory several times over.
    static constexpr int MaxFileSize = 32 * 1024 * 1024;

    /// Writes every event and task of doc in local id order as UTF-8. False when the device failed.
    static bool exportCalendar(const VelaDoc *doc, QIODevice *device);

    /**
     * The UID an entry of doc is written with, the same at every export: an
     * entry the server knows is named by its server id and owner (as in every
     * calendar it appears in), any other by its local id and its calendar
     * file. Empty for an occurrence of a repeating entry, and for an entry
     * of a calendar without a file: they get a new UID each time.
     */
    static QString uid(const VelaDoc *doc, const VelaEntry &entry);
    /// The entry of doc (not a tombstone) that uid() names, or null.
    static VelaEntry *entryOfUid(const VelaDoc *doc, const QString &uid);

    /**
     * Adds the events and tasks read from device to doc as new local entries
     * (VelaDoc::importEntries()), reporting what had to be changed or
     * skipped; an entry whose UID names one doc holds is skipped. A file that is too large or no iCalendar is refused whole
     * with the report's error, and doc is left alone. A vCalendar 1.0 file
     * goes to VelaVCalendar.
     */
    static VelaImportReport importCalendar(VelaDoc *doc, QIODevice *device);

    /// One entry as a whole iCalendar text, as a drag carries it; doc (may be null) knows its organiser.
    static QByteArray entryText(const VelaDoc *doc, const VelaEntry &entry);
    /// The first event or task of an iCalendar text, owned by the caller, or null.
    static VelaEntry *readFirstEntry(const QByteArray &bytes);
};

#endif

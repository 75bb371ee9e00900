// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAVCALENDAR_H
#define VELAVCALENDAR_H

#include <QString>

#include "document/velaimportreport.h"

class QByteArray;
class QIODevice;
class QTextStream;
class VelaDoc;
class VelaEntry;

/**
 * vCalendar 1.0 files as a whole: the calendar header and tail, and the core
 * of the Import and Export commands. One entry's text is VelaEntry's
 * asvCalendar() and fromvCalendar().
 */
class VelaVCalendar
{
public:
    /// The program's product identifier, "-//Tarnwick/Orvia 1.0//EN", in vCalendar and iCalendar files alike.
    static QString productId();
    /// "BEGIN:VCALENDAR", the PRODID line and "VERSION:1.0", each ended by a line feed.
    static QString head();
    /// "END:VCALENDAR" and a line feed.
    static QString tail();

    /**
     * Writes every event and task of doc (no tombstones, no generated
     * occurrences; a recurring entry once, with its rule) in local id order,
     * between head() and tail(), as UTF-8. False when the device failed.
     */
    static bool exportCalendar(const VelaDoc *doc, QIODevice *device);

    /**
     * Adds every valid event and task read from device to doc as new local
     * entries (VelaDoc::importEntries()). A component without a valid start
     * and end is skipped and reported; reading goes on after it. A repeat
     * interval of 0 or less is read as 1 and reported as a change.
     */
    static VelaImportReport importCalendar(VelaDoc *doc, QIODevice *device);

    /**
     * The text of a vCalendar file: UTF-8, as this program writes it, unless
     * the bytes are no valid UTF-8; then ISO-8859-1, as older programs wrote
     * theirs. A byte-order mark is dropped.
     */
    static QString decodeFile(const QByteArray &bytes);

    enum ReadResult {
        Entry, ///< a valid entry was read
        Invalid, ///< a component was read but has no valid start and end
        Nothing, ///< no component began before an empty line or the end
    };
};

#endif

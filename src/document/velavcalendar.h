// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAVCALENDAR_H
#define VELAVCALENDAR_H

#include <QString>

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
     * entries (dirty, no global id, no owner). A component without a valid
     * start and end is skipped and counted in *skipped; reading goes on after
     * it. Announces the change to the views when anything was added.
     * Returns the number of entries imported.
     */
    static int importCalendar(VelaDoc *doc, QIODevice *device, int *skipped = nullptr);

    /// What the user is told when an import skipped entries.
    static QString skippedText(int skipped);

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

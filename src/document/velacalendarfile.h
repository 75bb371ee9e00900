// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELACALENDARFILE_H
#define VELACALENDARFILE_H

#include <QString>

#include "document/velaimportreport.h"

class QIODevice;
class VelaDoc;

/**
 * The calendar files of other programs that Import and Export read and
 * write, vCalendar 1.0 and iCalendar: which one a file is, the one door to
 * either codec for the window and the command-line tools, and the file
 * dialogs' filters for them and for Orvia's own calendar files.
 */
class VelaCalendarFile
{
public:
    enum Format {
        VCalendar,
        ICalendar,
    };

    /// The format a file name's suffix names (".vcs", ".vcal"; ".ics", ".ical", ".ifb"), else fallback.
    static Format formatOf(const QString &fileName, Format fallback);
    /// The format the data on device says it is (iCalendar's "VERSION:2.0" near its start), without reading it.
    static Format contentFormat(QIODevice *device);
    /// ".vcs" or ".ics".
    static QString suffix(Format format);

    /// Filter for Orvia's calendar files (and all files), in QFileDialog's syntax.
    static QString calendarFilter();
    /// Filter for the files of other programs (vCalendar, iCalendar, all files), in QFileDialog's syntax.
    static QString otherFilter();
    /// The entry of otherFilter() for files of that format.
    static QString otherFilter(Format format);

    static bool exportCalendar(Format format, const VelaDoc *doc, QIODevice *device);
    static VelaImportReport importCalendar(Format format, VelaDoc *doc, QIODevice *device);
};

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#include "document/velacalendarfile.h"

#include <KLocalizedString>

#include <QFileInfo>
#include <QIODevice>

#include "document/velaicalendar.h"
#include "document/velavcalendar.h"

// Chooses between the vCalendar and iCalendar codecs and builds the filters for the file dialogs.
// A format comes from a file name's suffix or from a look at the data, and is then handed to
// export or import, which pass the work to the matching codec. No state is kept between calls.
VelaCalendarFile::Format VelaCalendarFile::formatOf(const QString &fileName, Format fallback)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("vcs") || suffix == QLatin1String("vcal"))
        return VCalendar;
    if (suffix == QLatin1String("ics") || suffix == QLatin1String("ical") || suffix == QLatin1String("ifb"))
        return ICalendar;
    return fallback;
}

VelaCalendarFile::Format VelaCalendarFile::contentFormat(QIODevice *device)
{
    // Peeking leaves the data in place for a later import. Only the first 64 KiB count, in either
    // letter case; a null device or no match gives VCalendar.
    return device && device->peek(64 * 1024).toUpper().contains("VERSION:2.0") ? ICalendar : VCalendar;
}

QString VelaCalendarFile::suffix(Format format)
{
    // The dot is included here, whereas formatOf() compares suffixes without it.
    return format == ICalendar ? QStringLiteral(".ics") : QStringLiteral(".vcs");
}

QString VelaCalendarFile::calendarFilter()
{
    // The patterns stay outside i18n(), so a translation cannot change which files match.
    return i18n("Calendar files") + QStringLiteral(" (*.xml);;") + i18n("All files") + QStringLiteral(" (*)");
}

QString VelaCalendarFile::otherFilter()
{
    return otherFilter(VCalendar) + QStringLiteral(";;") + otherFilter(ICalendar) + QStringLiteral(";;") + i18n("All files") + QStringLiteral(" (*)");
}

QString VelaCalendarFile::otherFilter(Format format)
{
    if (format == ICalendar)
        return i18n("iCalendar files") + QStringLiteral(" (*.ics)");
    return i18n("vCalendar files") + QStringLiteral(" (*.vcs)");
}

bool VelaCalendarFile::exportCalendar(Format format, const VelaDoc *doc, QIODevice *device)
{
    return format == ICalendar ? VelaICalendar::exportCalendar(doc, device) : VelaVCalendar::exportCalendar(doc, device);
}

VelaImportReport VelaCalendarFile::importCalendar(Format format, VelaDoc *doc, QIODevice *device)
{
    // The data is not checked against format here, so the caller must settle it first.
    return format == ICalendar ? VelaICalendar::importCalendar(doc, device) : VelaVCalendar::importCalendar(doc, device);
}

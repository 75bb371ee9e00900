// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/velasettings.h"

#include <KConfigGroup>

#include <QFontDatabase>

#include "model/velaformat.h"

namespace
{
// A date is needed to store a time as a KConfig date-time; only the time is ever used.
const QDate s_timeCarrierDate(2000, 1, 1);

// Turns a stored string into a URL. Text that starts with a slash, such as "/home/a/bell.wav", is
// taken as a local path and gets the file scheme; parsed as a plain URL it would have no scheme.
// Other text is parsed as a URL, and empty text gives an empty one.
QUrl urlFromEntry(const QString &text)
{
    if (text.isEmpty())
        return QUrl();
    if (text.startsWith(QLatin1Char('/')))
        return QUrl::fromLocalFile(text);
    return QUrl(text);
}

QFont generalFont()
{
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}
}

// Sets the fonts, which have no initialiser in the class. The colours stay invalid, the working
// times null and the list of working days empty until readPreferences() has run.
VelaSettings::VelaSettings()
    : calendarFont(generalFont())
    , entryFont(generalFont())
{
}

// Overwrites the fields whatever they held, so it may be called again on a used object. The
// interval, the splitter sizes and the planner's size and position are not touched.
void VelaSettings::readPreferences(const KConfigGroup &group)
{
    // The type of the default selects the readEntry() overload, and so how the stored text is
    // parsed; a changed default must keep the type of its field.
    dayOffHour = group.readEntry("DayOffHour", QColor(Qt::gray));
    dayHour = group.readEntry("DayHour", QColor(226, 226, 226));
    mainColor1 = group.readEntry("MainColor1", QColor(255, 238, 153));
    mainColor2 = group.readEntry("MainColor2", QColor(255, 255, 204));
    entryBackground = group.readEntry("EntryBackground", QColor(Qt::white));
    entryText = group.readEntry("EntryText", QColor(Qt::black));
    tentative = group.readEntry("Tentative", QColor(Qt::lightGray));
    selection = group.readEntry("Selection", QColor(Qt::blue));
    calendarFont = group.readEntry("CalendarFont", generalFont());
    entryFont = group.readEntry("EntryFont", generalFont());
    workdayBegin = group.readEntry("WorkdayBegin", QDateTime(s_timeCarrierDate, QTime(9, 0))).time();
    workdayEnd = group.readEntry("WorkdayEnd", QDateTime(s_timeCarrierDate, QTime(17, 0))).time();

    // A missing key and an empty stored list look the same here: both give Monday to Friday, in
    // Qt's count from 1 for Monday to 7 for Sunday.
    QList<int> days = group.readEntry("Workdays", QList<int>());
    if (days.isEmpty())
        days << 1 << 2 << 3 << 4 << 5;
    // getFirstWorkingDay() and getLastWorkingDay() take the two ends of this list, so its order
    // matters and not just its contents.
    workdays = VelaFormat::weekdaysInDisplayOrder(days);

    user = group.readEntry("User", QString());
    server = group.readEntry("Server", QString());
    origUserid = group.readEntry("OrigUserid", 0u);
    port = group.readEntry("Port", 7070);
    autoSave = group.readEntry("AutoSave", true);
    autoSaveInterval = group.readEntry("AutoSaveInterval", 10);
    autoSaveSync = group.readEntry("AutoSaveSync", true);
    autoSync = group.readEntry("AutoSync", true);
    autoSyncInterval = group.readEntry("AutoSyncInterval", 10);
    dock = group.readEntry("Dock", false);
    archiveFile = urlFromEntry(group.readEntry("ArchiveFile", QString()));
    doReminderDialog = group.readEntry("DoReminderDialog", true);
    doReminderSound = group.readEntry("DoReminderSound", false);
    doReminderExec = group.readEntry("DoReminderExec", false);
    reminderSound = urlFromEntry(group.readEntry("ReminderSound", QString()));
    reminderExec = urlFromEntry(group.readEntry("ReminderExec", QString()));
    reminderDefault = group.readEntry("ReminderDefault", 10);

    // The fields from here on have no key of their own. The last two are copies of dayHour and
    // mainColor1, so this block has to follow the reading of those.
    hourCount = 24;
    lineColor = QColor(Qt::black);
    halfHourLineColor = QColor(Qt::gray);
    dayHourAlt = dayHour;
    rulerColor = mainColor1;
}

// The key names and value types must match those in readPreferences(), or a setting falls back to
// its default at the next start. Fields derived there, such as rulerColor, are not written. The
// group is not synced here.
void VelaSettings::writePreferences(KConfigGroup &group) const
{
    group.writeEntry("DayOffHour", dayOffHour);
    group.writeEntry("DayHour", dayHour);
    group.writeEntry("MainColor1", mainColor1);
    group.writeEntry("MainColor2", mainColor2);
    group.writeEntry("EntryBackground", entryBackground);
    group.writeEntry("EntryText", entryText);
    group.writeEntry("Tentative", tentative);
    group.writeEntry("Selection", selection);
    const QFont general = generalFont();
    if (calendarFont != general)
        group.writeEntry("CalendarFont", calendarFont);
    if (entryFont != general)
        group.writeEntry("EntryFont", entryFont);
    group.writeEntry("WorkdayBegin", QDateTime(s_timeCarrierDate, workdayBegin));
    group.writeEntry("WorkdayEnd", QDateTime(s_timeCarrierDate, workdayEnd));
    group.writeEntry("Workdays", workdays);
    group.writeEntry("User", user);
    group.writeEntry("Server", server);
    group.writeEntry("OrigUserid", origUserid);
    group.writeEntry("Port", port);
    group.writeEntry("AutoSave", autoSave);
    group.writeEntry("AutoSaveInterval", autoSaveInterval);
    group.writeEntry("AutoSaveSync", autoSaveSync);
    group.writeEntry("AutoSync", autoSync);
    group.writeEntry("AutoSyncInterval", autoSyncInterval);
    group.writeEntry("Dock", dock);
    // A local file is written with its scheme, so urlFromEntry() later reads it back through its
    // last branch, not the one for bare paths.
    group.writeEntry("ArchiveFile", archiveFile.toString());
    group.writeEntry("DoReminderDialog", doReminderDialog);
    group.writeEntry("DoReminderSound", doReminderSound);
    group.writeEntry("DoReminderExec", doReminderExec);
    group.writeEntry("ReminderSound", reminderSound.toString());
    group.writeEntry("ReminderExec", reminderExec.toString());
    group.writeEntry("ReminderDefault", reminderDefault);
}

// Static, because the digest is not among the fields of a settings object. A missing key gives an
// empty string.
QString VelaSettings::readDigest(const KConfigGroup &group)
{
    return group.readEntry("Pass", QString());
}

void VelaSettings::writeDigest(KConfigGroup &group, const QString &digest)
{
    group.writeEntry("Pass", digest);
}

// Day 7 is Sunday in Qt's count; public holidays are not considered.
bool VelaSettings::isRedDay(const QDate &date) const
{
    return date.dayOfWeek() == 7;
}

int VelaSettings::weekOfYear(const QDate &date) const
{
    return VelaFormat::weekOfYear(date);
}

bool VelaSettings::isWorkingDay(const QDate &date) const
{
    return workdays.contains(date.dayOfWeek());
}

// Compares whole hours, with the end excluded: from 9:00 to 17:00, the time 16:59 counts and 17:00
// does not. The minutes of the limits play no part, so an end of 17:30 acts like 17:00.
bool VelaSettings::isWorkingHour(const QDate &date, const QTime &time) const
{
    return isWorkingDay(date) && time.hour() >= workdayBegin.hour() && time.hour() < workdayEnd.hour();
}

bool VelaSettings::isWorkingHour(const QDateTime &dateTime) const
{
    return isWorkingHour(dateTime.date(), dateTime.time());
}

// Returns a weekday number, not a position in the list. The test for an empty list is needed
// because first() must not be called on one.
int VelaSettings::getFirstWorkingDay() const
{
    return workdays.isEmpty() ? 1 : workdays.first();
}

int VelaSettings::getLastWorkingDay() const
{
    return workdays.isEmpty() ? 5 : workdays.last();
}

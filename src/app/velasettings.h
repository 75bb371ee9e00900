// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELASETTINGS_H
#define VELASETTINGS_H

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QTime>
#include <QUrl>

class KConfigGroup;

/**
 * The preferences of one calendar window: colours and fonts of the views,
 * working hours and days, the server and user name, automatic saving and
 * synchronisation, reminders and the meeting planner's remembered sizes.
 * Views read the fields directly; the window reads and writes them.
 */
class VelaSettings
{
public:
    VelaSettings();

    /// Fills every "Preferences" field from group, with the program's defaults for missing keys.
    void readPreferences(const KConfigGroup &group);
    /// Writes every "Preferences" key; fonts only when they differ from the desktop's general font.
    void writePreferences(KConfigGroup &group) const;
    /// The password digest of the "Pass" key; the connection's credential holds it (VelaConnection::credential()).
    static QString readDigest(const KConfigGroup &group);
    static void writeDigest(KConfigGroup &group, const QString &digest);

    bool isRedDay(const QDate &date) const;
    int weekOfYear(const QDate &date) const;
    bool isWorkingDay(const QDate &date) const;
    bool isWorkingHour(const QDate &date, const QTime &time) const;
    bool isWorkingHour(const QDateTime &dateTime) const;
    /// The first working day in display order; Monday when there is none.
    int getFirstWorkingDay() const;
    /// The last working day in display order; Friday when there is none.
    int getLastWorkingDay() const;

    int hourCount = 24;
    int interval = 30;
    QColor dayOffHour;
    QColor dayHour;
    QColor dayHourAlt;
    QColor rulerColor;
    QColor mainColor1;
    QColor mainColor2;
    QColor entryBackground;
    QColor entryText;
    QColor tentative;
    QColor selection;
    QColor lineColor;
    QColor halfHourLineColor;
    QFont calendarFont;
    QFont entryFont;
    QTime workdayBegin;
    QTime workdayEnd;
    QString user;
    QString server;
    QUrl archiveFile;
    int port = 7070;
    bool autoSave = true;
    int autoSaveInterval = 10;
    bool autoSaveSync = true;
    bool autoSync = true;
    int autoSyncInterval = 10;
    bool dock = false;
    bool doReminderDialog = true;
    bool doReminderSound = false;
    bool doReminderExec = false;
    QUrl reminderSound;
    QUrl reminderExec;
    int reminderDefault = 10;
    quint32 origUserid = 0;
    QList<int> workdays;
    QList<int> splitterSizesFind1;
    QList<int> splitterSizesFind2;
    QSize findTimeGeometry = QSize(-1, -1);
    /// Within this run only; (0, 0) means the planner was not placed yet.
    QPoint findTimePosition = QPoint(0, 0);
};

#endif

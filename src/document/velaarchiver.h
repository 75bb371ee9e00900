// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAARCHIVER_H
#define VELAARCHIVER_H

#include <QDate>
#include <QDateTime>
#include <QUrl>

#include <functional>

#include "model/velaentry.h"

class VelaDoc;

/**
 * Moves the entries of a calendar that ended before a cut-off day into an
 * archive calendar file of the same format. Nothing leaves the calendar
 * before the archive file has been written in full.
 */
class VelaArchiver
{
public:
    enum Result {
        Archived, ///< count() entries were moved
        NothingArchived, ///< no entry ended before the cut-off
        Cancelled, ///< no archive file given, or the untitled calendar was not saved
        SameFile, ///< the archive file is the calendar's own file
        NotYours, ///< the archive file belongs to another user
        ArchiveNotRead, ///< the existing archive file could not be read; its error was shown
        CalendarNotSaved, ///< the calendar could not be saved before archiving; its error was shown
        ArchiveNotSaved, ///< the archive file could not be written; its error was shown
    };

    /// calendar must outlive the archiver; its host shows the file errors.
    explicit VelaArchiver(VelaDoc *calendar);

    /// Runs the whole command: url is the archive file, before the first day that is kept.
    Result archive(const QUrl &url, const QDate &before);

    /// Entries moved by the last archive().
    int count() const
    {
        return m_count;
    }
    /// Whether the calendar was saved again after the entries had left it.
    bool isCalendarSaved() const
    {
        return m_calendarSaved;
    }
    /// Called with the entries about to leave the calendar, while they still exist.
    void setAboutToRemove(std::function<void(const VelaEntryList &)> callback)
    {
        m_aboutToRemove = std::move(callback);
    }

    /// When the last occurrence of e ends; invalid for a rule that runs on without an end.
    static QDateTime lastOccurrenceEnd(const VelaEntry *e);
    /// The stored entries (events, tasks and tombstones) whose last occurrence ended before 00:00 of before.
    static VelaEntryList select(const VelaDoc *calendar, const QDate &before);
    /// url with ".xml" appended to a file name without a ".".
    static QUrl withSuffix(const QUrl &url);
    /// Whether a and b name one file, also through another spelling of its path or a link.
    static bool isSameFile(const QUrl &a, const QUrl &b);

private:
    VelaDoc *m_calendar;
    int m_count = 0;
    bool m_calendarSaved = false;
    std::function<void(const VelaEntryList &)> m_aboutToRemove;
};

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAIMPORTREPORT_H
#define VELAIMPORTREPORT_H

#include <QFlags>
#include <QMap>
#include <QString>
#include <QStringList>

/**
 * What an import of another program's calendar file did: the entries added,
 * those of them changed on the way because this calendar cannot hold what
 * the file said, the entries skipped, each with the reasons, or the error
 * that refused the whole file. messages() tells the user.
 */
class VelaImportReport
{
public:
    /// Why an imported entry differs from the file's; an entry may have several.
    enum Change {
        NoInterval = 0x1, ///< a repeat interval of 0 or less, read as 1
        RuleSimplified = 0x2, ///< a repeat rule this calendar cannot express, reduced to one it can
        RuleDropped = 0x4, ///< a rule repeating more often than daily, dropped
        ExtraDates = 0x8, ///< extra dates of a rule (RDATE), dropped
        ExceptionDates = 0x10, ///< dates left out of a rule (EXDATE), dropped
        ExtraAlarms = 0x20, ///< more than one alarm; the first is kept
        AlarmMoved = 0x40, ///< an alarm at or after the start: one minute before, or dropped
        OtherTimeZone = 0x80, ///< a repeating entry of another time zone, placed by its first start
        LocationInDescription = 0x100, ///< the location, added to the description
        SeparateOccurrence = 0x200, ///< a changed occurrence, imported as an entry of its own
    };
    Q_DECLARE_FLAGS(Changes, Change)

    /// Why an entry of the file was not imported.
    enum Skip {
        NoValidTimes, ///< no valid start or end
        Journal, ///< a journal entry (a note)
        Cancelled, ///< cancelled
        AlreadyStored, ///< the file's copy of an entry this calendar holds (its UID names it)
    };

    void addImported(Changes changes = {});
    void addSkipped(Skip why);
    /// The whole file is refused: nothing was imported.
    void setError(const QString &text);

    int imported() const
    {
        return m_imported;
    }
    int changed() const
    {
        return m_changed;
    }
    int skipped() const;
    QString error() const
    {
        return m_error;
    }
    bool isEmpty() const;

    /// How many entries were changed for why (an entry counts once for each of its reasons).
    int count(Change why) const
    {
        return m_changes.value(why);
    }
    int count(Skip why) const
    {
        return m_skips.value(why);
    }

    /// The sentences for the user: the error, or what was changed and skipped and why; empty when all went in as written.
    QStringList messages() const;

private:
    int m_imported = 0;
    int m_changed = 0;
    QMap<Change, int> m_changes;
    QMap<Skip, int> m_skips;
    QString m_error;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(VelaImportReport::Changes)

#endif

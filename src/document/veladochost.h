// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELADOCHOST_H
#define VELADOCHOST_H

#include <QString>

#include <memory>

class QUrl;
class VelaAccountList;
class VelaDocChange;
class VelaEntryList;

/**
 * What a calendar document needs from the window that holds it: message
 * boxes, the window's actions and account list, the preferences it consults.
 * VelaApp implements it; command-line tools and tests use a quiet host that
 * answers without a display.
 */
class VelaDocHost
{
public:
    enum Answer { Yes, No, Cancel };

    virtual ~VelaDocHost() = default;

    /// An error box with a one-line text (a message on standard error without a window).
    virtual void showError(const QString &text) = 0;
    /// A Yes/No question; the answer is Yes or No.
    virtual Answer askYesNo(const QString &caption, const QString &text) = 0;
    /// A warning with Yes, No and Cancel.
    virtual Answer askYesNoCancel(const QString &caption, const QString &text) = 0;

    /// The Save action follows the document's modified flag.
    virtual void setSaveEnabled(bool enabled) = 0;
    /// Locks editing in the window (read access or less).
    virtual void setEditLock(bool locked) = 0;
    /// Runs the window's Save As command; true when the calendar was saved.
    virtual bool runSaveAs() = 0;

    /// The window's list of persons and resources; the window owns the accounts.
    virtual VelaAccountList *getAccounts() = 0;
    /// The accounts as they should be written to a file: may queue a user-list request.
    virtual VelaAccountList *getAccountsForSave() = 0;
    /// The OrigUserid preference, set from server replies.
    virtual void setOrigUserId(quint32 id) = 0;
    /// Whether the network task now running shows no error boxes.
    virtual bool isQuietTask() const = 0;
    /// The AutoSave preference.
    virtual bool isAutoSave() const = 0;

    /// Reminders are due for these entries, earliest first (window, sound, program as configured);
    /// the host tells VelaDoc::setRemindersShown() which of them the user was shown.
    virtual void fireReminders(const VelaEntryList &entries) = 0;

    /// The user made a change of entries, which can be undone; without a window it is let go.
    virtual void changeMade(std::unique_ptr<VelaDocChange> change)
    {
        Q_UNUSED(change)
    }
    /// The changes handed over so far no longer apply: another calendar takes the document's place.
    virtual void changesForgotten()
    {
    }
};

#endif

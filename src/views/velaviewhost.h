// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAVIEWHOST_H
#define VELAVIEWHOST_H

#include <QString>

#include <functional>

class QAction;
class QObject;
class QWidget;
class VelaDoc;
class VelaEntry;
class VelaSettings;

/**
 * What the calendar views need from the window that holds them: its
 * document and settings, the edit lock, the entry commands' state, a few
 * commands, and the entries of other calendars that the server keeps. Inside a calendar window the host the window registered
 * answers; elsewhere, such as in tests, a host set with setDefault() does.
 */
class VelaViewHost
{
public:
    virtual ~VelaViewHost() = default;

    virtual VelaDoc *getDocument() = 0;
    virtual VelaSettings *getSettings() = 0;
    virtual bool getEditLock() const = 0;
    virtual void setEditLock(bool lock) = 0;
    /// The view's selected entry changed (null and false when none is selected).
    virtual void setCutCopy(VelaEntry *entry, bool selected) = 0;
    /// The paste state may have changed.
    virtual void clipboardChanged() = 0;
    /// An entry was changed by the user in a view.
    virtual void informChanges(VelaEntry *entry) = 0;
    /// A window action by name ("edit_entry", "edit_cut", "go_today", ...), or null.
    virtual QAction *getAction(const QString &name) = 0;
    /// Opens the selected entry of the current view for editing.
    virtual void editEntry() = 0;
    /// Opens the entry dialog on entry (on the entry an occurrence was generated from).
    virtual void showEntryDialog(VelaEntry *entry) = 0;
    /// Shows entry in the entry information window.
    virtual void showEntryInfo(VelaEntry *entry) = 0;
    /// Shows an entry of the meeting planner's busy times in the entry information window, with no answer to give.
    virtual void showBusyEntry(VelaEntry *entry) = 0;
    /// Asks the server for the entry with that global id of another user's calendar; done runs once
    /// the entries are received, unless receiver has gone. Asking again for the same receiver before
    /// then replaces the earlier done.
    virtual void fetchEntry(quint32 globalId, QObject *receiver, const std::function<void()> &done) = 0;
    /// The entry with that global id that the server sent for fetchEntry(), or null.
    virtual VelaEntry *fetchedEntry(quint32 globalId) = 0;

    /// The host of the window that holds widget, else the default host, else null.
    static VelaViewHost *find(const QWidget *widget);
    /// host answers for window and everything inside it; null forgets the window. Not owned.
    static void setWindowHost(const QWidget *window, VelaViewHost *host);
    /// The host for widgets outside a calendar window; not owned.
    static void setDefault(VelaViewHost *host);
    /// The settings of the window that holds widget, or the program's defaults outside one.
    static VelaSettings *settingsFor(const QWidget *widget);
};

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAENTRYDIALOGHOST_H
#define VELAENTRYDIALOGHOST_H

#include <QString>

class QWidget;
class VelaAccountList;
class VelaDoc;
class VelaEntry;
class VelaEntryDialog;

/**
 * What the entry dialog needs from its calendar window: the document, the
 * server's accounts, the edit lock, the change notice and the information
 * window. VelaApp provides it through VelaAppEntryHost; tests use their own.
 */
class VelaEntryDialogHost
{
public:
    virtual ~VelaEntryDialogHost() = default;

    virtual VelaDoc *getDocument() const = 0;
    /// The window, as parent of the dialog and of its message boxes.
    virtual QWidget *getWindow() const = 0;
    /// The persons and resources known to the server; the window owns them.
    virtual VelaAccountList *getAccounts() = 0;
    virtual bool getEditLock() const = 0;
    virtual void setEditLock(bool lock) = 0;
    /// The default reminder lead time for new entries, in minutes.
    virtual int getReminderDefault() const = 0;
    /// Offers the e-mail invitation after the entry was stored with new contents.
    virtual void informChanges(VelaEntry *entry) = 0;
    /// Shows an entry that may not be edited now, read-only.
    virtual void showEntryInfo(VelaEntry *entry) = 0;
    /// An error box with a one-line text over the dialog that refused the input.
    virtual void showInputError(QWidget *dialog, const QString &text) = 0;
    /// A new dialog was made; the window connects what it offers (accountsReady()).
    virtual void dialogCreated(VelaEntryDialog *dialog) = 0;
};

#endif

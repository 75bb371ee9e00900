// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef DIALOGTESTHOST_H
#define DIALOGTESTHOST_H

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "dialogs/velaentrydialoghost.h"
#include "document/veladoc.h"
#include "document/veladochost.h"
#include "model/velaaccount.h"
#include "model/velaentry.h"

/**
 * A calendar window for the dialog tests: a real document, an account list
 * owned here, and a record of every call the dialogs make on their window.
 */
class DialogTestHost : public VelaDocHost, public VelaEntryDialogHost
{
public:
    // The document receives this host while the constructor is still running. Members are
    // initialised in declaration order, so accounts, editLock, the recorded lists and onInform do
    // not exist yet when VelaDoc's own constructor runs.
    DialogTestHost()
        : window(new QWidget)
        , doc(new VelaDoc(this))
    {
    }
    ~DialogTestHost() override
    {
        // The document holds a pointer back to this host, so it goes first, while the account list
        // it can ask for is still filled.
        delete doc;
        delete window;
        qDeleteAll(accounts);
    }

    /// A server account owned by the host.
    VelaAccount *addAccount(quint32 id, const QString &name, const QString &email, int type)
    {
        // VelaAccount takes name, email, id, whereas addAccount() takes the id first.
        auto *account = new VelaAccount(name, email, id);
        account->type = type;
        accounts.append(account);
        return account;
    }

    // VelaDocHost and VelaEntryDialogHost
    void showError(const QString &text) override
    {
        errors.append(text);
    }
    Answer askYesNo(const QString &, const QString &) override
    {
        // Answering at once keeps a test from stopping at a question nobody would click away.
        return Yes;
    }
    Answer askYesNoCancel(const QString &, const QString &) override
    {
        return Yes;
    }
    void setSaveEnabled(bool) override
    {
    }
    void setEditLock(bool lock) override
    {
        editLock = lock;
        // editLock shows just the final state. The list also proves that a lock was taken and
        // released, as in {true, false}, or never touched.
        lockCalls.append(lock);
    }
    bool runSaveAs() override
    {
        return false;
    }
    VelaAccountList *getAccounts() override
    {
        // Both getters hand out the same live list, so an account added later is there the next
        // time a dialog reads it.
        return &accounts;
    }
    VelaAccountList *getAccountsForSave() override
    {
        return &accounts;
    }
    void setOrigUserId(quint32) override
    {
    }
    bool isQuietTask() const override
    {
        return true;
    }
    bool isAutoSave() const override
    {
        return false;
    }
    void fireReminders(const VelaEntryList &) override
    {
    }

    // VelaEntryDialogHost only
    VelaDoc *getDocument() const override
    {
        return doc;
    }
    QWidget *getWindow() const override
    {
        return window;
    }
    bool getEditLock() const override
    {
        return editLock;
    }
    int getReminderDefault() const override
    {
        return reminderDefault;
    }
    void informChanges(VelaEntry *entry) override
    {
        // Recorded before the callback runs, so a check made inside onInform already finds the
        // entry here.
        informed.append(entry);
        if (onInform)
            onInform(entry);
    }
    void showEntryInfo(VelaEntry *entry) override
    {
        shownInfo.append(entry);
    }
    void showInputError(QWidget *, const QString &text) override
    {
        // Shares the list with showError(): a test sees the text and the number of messages, not
        // which of the two calls brought them.
        errors.append(text);
    }
    void dialogCreated(VelaEntryDialog *dialog) override
    {
        created.append(dialog);
    }

    QWidget *window;
    VelaDoc *doc;
    VelaAccountList accounts; // owned
    bool editLock = false;
    QList<bool> lockCalls;
    int reminderDefault = 10;
    QStringList errors;
    QList<VelaEntry *> informed;
    /// Runs where the window would ask about invitations (a modal question).
    std::function<void(VelaEntry *)> onInform;
    QList<VelaEntry *> shownInfo;
    // Plain pointers for comparing. A recorded dialog may be gone later, so they are not to be
    // followed blindly.
    QList<VelaEntryDialog *> created;
};

#endif

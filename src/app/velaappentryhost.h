// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAAPPENTRYHOST_H
#define VELAAPPENTRYHOST_H

#include <QObject>

#include "dialogs/velaentrydialoghost.h"

class VelaApp;

/**
 * The entry dialog's view of a calendar window: a child of the window,
 * made once per window by forApp().
 */
class VelaAppEntryHost : public QObject, public VelaEntryDialogHost
{
    Q_OBJECT
public:
    /// The window's host, made on first use.
    static VelaAppEntryHost *forApp(VelaApp *app);

    VelaDoc *getDocument() const override;
    QWidget *getWindow() const override;
    VelaAccountList *getAccounts() override;
    bool getEditLock() const override;
    void setEditLock(bool lock) override;
    int getReminderDefault() const override;
    void informChanges(VelaEntry *entry) override;
    void showEntryInfo(VelaEntry *entry) override;
    void showInputError(QWidget *dialog, const QString &text) override;
    void dialogCreated(VelaEntryDialog *dialog) override;

private:
    explicit VelaAppEntryHost(VelaApp *app);

    VelaApp *m_app;
};

#endif

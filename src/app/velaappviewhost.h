// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAAPPVIEWHOST_H
#define VELAAPPVIEWHOST_H

#include <QHash>
#include <QObject>

#include "views/velaviewhost.h"

class VelaApp;

/// The views' host inside a calendar window: forwards to the window. A child of the window, registered for it.
class VelaAppViewHost : public QObject, public VelaViewHost
{
    Q_OBJECT
public:
    /// The window's host, created on first use.
    static VelaAppViewHost *forApp(VelaApp *app);
    ~VelaAppViewHost() override;

    VelaDoc *getDocument() override;
    VelaSettings *getSettings() override;
    bool getEditLock() const override;
    void setEditLock(bool lock) override;
    void setCutCopy(VelaEntry *entry, bool selected) override;
    void clipboardChanged() override;
    void informChanges(VelaEntry *entry) override;
    QAction *getAction(const QString &name) override;
    void editEntry() override;
    void showEntryDialog(VelaEntry *entry) override;
    void showEntryInfo(VelaEntry *entry) override;
    void showBusyEntry(VelaEntry *entry) override;
    void fetchEntry(quint32 globalId, QObject *receiver, const std::function<void()> &done) override;
    VelaEntry *fetchedEntry(quint32 globalId) override;

private:
    explicit VelaAppViewHost(VelaApp *app);
    VelaApp *m_app;
    /// Who waits for the entries received, and how it is told.
    QHash<QObject *, QMetaObject::Connection> m_fetches;
};

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAFINDTIMEAPPHOST_H
#define VELAFINDTIMEAPPHOST_H

#include <QList>
#include <QPointer>
#include <QTimer>

#include "dialogs/velafindtimehost.h"

class VelaApp;

/**
 * The meeting planner's view of a calendar window: userbusy requests go into
 * the window's task queue, and each reply goes to the planner that asked, in
 * the order of the requests. A child of the window, made once by forApp().
 */
class VelaFindTimeAppHost : public VelaFindTimeHost
{
    Q_OBJECT
public:
    /// The window's host, made on first use.
    static VelaFindTimeAppHost *forApp(VelaApp *app);
    ~VelaFindTimeAppHost() override;

    bool requestBusy(QObject *requester, const QString &data, QString *reason) override;
    QString getAccountName(quint32 id) const override;

    /// Requests sent and neither answered nor given up yet.
    int openRequests() const
    {
        return m_requesters.size();
    }

private:
    explicit VelaFindTimeAppHost(VelaApp *app);
    void slotBusyReady(VelaEntryList *entries);
    /// Gives up the open requests once the window has nothing in progress any more.
    void checkQueue();

    VelaApp *m_app;
    /// Who asked, one per open request, oldest first; a planner may be gone by the time its reply comes.
    QList<QPointer<QObject>> m_requesters;
    QTimer m_watch;
};

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/velafindtimeapphost.h"

#include <KLocalizedString>

#include "app/velaapp.h"
#include "app/velasettings.h"
#include "model/velaentry.h"
#include "model/velawire.h"
#include "net/velaconnection.h"
#include "net/velarequest.h"

namespace
{
// How often the window's queue is looked at while requests are open.
constexpr int WatchInterval = 250;
}

VelaFindTimeAppHost *VelaFindTimeAppHost::forApp(VelaApp *app)
{
    if (!app)
        return nullptr;
    if (auto *host = app->findChild<VelaFindTimeAppHost *>(QString(), Qt::FindDirectChildrenOnly))
        return host;
    return new VelaFindTimeAppHost(app);
}

VelaFindTimeAppHost::VelaFindTimeAppHost(VelaApp *app)
    : VelaFindTimeHost(app)
    , m_app(app)
{
    connect(app, &VelaApp::taskUserBusyReady, this, &VelaFindTimeAppHost::slotBusyReady);
    m_watch.setInterval(WatchInterval);
    connect(&m_watch, &QTimer::timeout, this, &VelaFindTimeAppHost::checkQueue);
    VelaFindTimeHost::setWindowHost(app, this);
}

VelaFindTimeAppHost::~VelaFindTimeAppHost()
{
    VelaFindTimeHost::setWindowHost(m_app, nullptr);
}

bool VelaFindTimeAppHost::requestBusy(QObject *requester, const QString &data, QString *reason)
{
    const VelaSettings *settings = m_app->getSettings();
    if (settings->server.isEmpty() || settings->user.isEmpty()) {
        // The window would drop the request without a word.
        if (reason)
            *reason = i18n("Please set server connection settings in Settings -> Configuring Orvia.");
        return false;
    }
    m_requesters.append(requester);
    m_app->netTask(VelaWire::UserBusy, data, false);
    m_watch.start();
    return true;
}

QString VelaFindTimeAppHost::getAccountName(quint32 id) const
{
    return m_app->getAccountName(id);
}

void VelaFindTimeAppHost::slotBusyReady(VelaEntryList *entries)
{
    QObject *requester = m_requesters.isEmpty() ? nullptr : m_requesters.takeFirst().data();
    if (m_requesters.isEmpty())
        m_watch.stop();
    if (!requester) {
        // Asked for by a planner that has gone since.
        qDeleteAll(*entries);
        delete entries;
        return;
    }
    Q_EMIT busyReady(requester, entries);
}

void VelaFindTimeAppHost::checkQueue()
{
    // The window ends a failed request, and on an error reply the whole queue,
    // without a signal; once nothing is in progress, no reply is coming.
    const VelaConnection *net = m_app->getNetState();
    if (m_requesters.isEmpty() || net->timeout.isActive() || net->isInReply())
        return;
    m_watch.stop();
    const QList<QPointer<QObject>> lost = m_requesters;
    m_requesters.clear();
    QList<QObject *> told;
    for (const QPointer<QObject> &requester : lost) {
        if (requester && !told.contains(requester.data())) {
            told.append(requester.data());
            Q_EMIT busyFailed(requester.data());
        }
    }
}

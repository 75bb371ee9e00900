// SPDX-License-Identifier: GPL-2.0-or-later
// VelaApp: the server connection, its queue of requests, and what the
// replies do to the calendar and the window.
//
// One request is in progress at a time. Every request ends, whatever the
// server does: with its reply, an error reply, a failed or closed
// connection, or the time-out. Without a configured server (the Server or
// User preference empty) every request is dropped and nothing touches the
// network.
#include "app/velaapp.h"

#include "app/velaonlinewidget.h"
#include "app/velasettings.h"
#include "document/veladoc.h"
#include "document/velaxml.h"
#include "model/velaclock.h"
#include "model/velawire.h"
#include "net/uxsecurity.h"
#include "net/velaconnection.h"
#include "net/velapassword.h"
#include "net/velaremotecalendardialog.h"
#include "net/velarequest.h"
#include "net/velasyncmerge.h"

#include <KConfigGroup>
#include <KLocalizedString>
#include <KMessageBox>

#include <QAction>
#include <QMetaMethod>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace
{
// The merge asks the user through the window; a window that goes away
// while one of its windows is open ends the merge.
class AppMergeHost : public VelaMergeHost
{
public:
    explicit AppMergeHost(VelaApp *app)
        : m_app(app)
    {
    }
    int showEntryInfo(VelaEntry *e, int mode, const QString &text) override
    {
        if (!m_app)
            return -1;
        const int answer = m_app->showEntryInfo(e, mode, text);
        return m_app ? answer : -1;
    }

private:
    QPointer<VelaApp> m_app;
};
}

void VelaApp::netTask(int type, const QString &data, bool quiet)
{
    if (m_settings->server.isEmpty() || m_settings->user.isEmpty()) {
        clearNet();
        return;
    }
    // The account list a synchronisation needs first is as quiet as the
    // synchronisation: an automatic one must not bring up error boxes.
    if (type == VelaWire::Sync && m_accounts.isEmpty())
        netTask(VelaWire::UserList, QString(), quiet);
    m_net->request(type, data, quiet);
    m_onlineWidget->update();
}

void VelaApp::startConnect(int type, const QString &data, bool quiet)
{
    m_net->startTask(type, data, quiet);
}

void VelaApp::clearNet()
{
    if (m_net->currentTask() == VelaWire::Sync) {
        const bool mayWrite = VelaWire::mayWrite(m_doc->getOrigRight());
        if (mayWrite)
            setEditLock(false);
        else
            m_synchronize->setEnabled(true);
        m_newEntry->setEnabled(mayWrite);
        m_newTodo->setEnabled(mayWrite);
        m_purgeTodo->setEnabled(mayWrite);
        slotStatusMsg(i18n("Ready."));
        setAutoSyncTimer();
    }
    m_net->endTask();
    m_onlineWidget->update();
    if (m_quitAfterNet && m_net->currentTask() == 0) {
        // Often called from a socket handler: the window goes from the event loop.
        QTimer::singleShot(0, this, &VelaApp::slotFileQuit);
    }
}

void VelaApp::slotSocketConnect()
{
    m_net->connected();
}

void VelaApp::slotSocketSend()
{
    m_net->sendRequest();
}

void VelaApp::slotSocketRead()
{
    m_net->readReply();
}

void VelaApp::slotSocketError(int code)
{
    m_net->connectionFailed(code);
}

void VelaApp::slotSocketClose()
{
    m_net->connectionClosed();
}

VelaConnectionHost::Server VelaApp::server() const
{
    return {m_settings->server, quint16(m_settings->port)};
}

VelaRequest::Header VelaApp::requestHeader() const
{
    VelaRequest::Header header;
    header.userId = m_doc->getUserId();
    header.synctime = m_doc->getSynctime();
    return header;
}

int VelaApp::requestTimeout() const
{
    return KConfigGroup(m_config, "Preferences").readEntry("ServerTimeout", int(VelaConnection::DefaultTimeout));
}

void VelaApp::replyReceived(std::vector<VelaDoc::Part> &parts)
{
    processReply(parts);
}

void VelaApp::finishTask()
{
    clearNet();
}

QString VelaApp::failureText(Failure failure, bool box) const
{
    switch (failure) {
    case CannotConnect:
        return i18n("Cannot connect to server.");
    case HostNotFound:
        return i18n("Host name not found.");
    case ReadError:
        return i18n("Error reading data from the server.");
    case OtherError:
        return box ? QString() : i18n("The connection to the server failed.");
    case Closed:
        return box ? QString() : i18n("The server closed the connection.");
    case TimedOut:
        return box ? i18n("Error reading data from the server.") : i18n("The server did not answer in time.");
    case TooLarge:
        return box ? i18n("Error receiving data from server.") : i18n("The reply of the server was too large.");
    case Unreadable:
        return box ? i18n("Error receiving data from server.") : i18n("The reply of the server could not be read.");
    }
    return QString();
}

void VelaApp::showFailure(const QString &box)
{
    KMessageBox::error(this, box);
}

void VelaApp::statusChanged(int status)
{
    setNetStatus(status);
}

void VelaApp::keepDigest(const QString &digest)
{
    // Stored at once, not with the other options at exit: windows opened later read it from there.
    KConfigGroup group(m_config, "Preferences");
    VelaSettings::writeDigest(group, digest);
    syncConfig();
}

VelaCredential::Account VelaApp::account() const
{
    return {m_settings->server, quint16(m_settings->port), m_settings->user};
}

void VelaApp::signIn(const QString &digest)
{
    m_net->signIn(account(), m_net->credential().digest());
    if (!digest.isEmpty())
        m_net->setDigest(digest);
}

void VelaApp::processReply(std::vector<VelaDoc::Part> &parts)
{
    QPointer<VelaApp> self(this);
    const int task = m_net->currentTask();
    VelaEntryList received;
    bool heldBack = false;
    int refused = 0;
    int r = 0;

    // What a synchronisation brings into an untitled calendar is the server's, which keeps it; only
    // the user's own changes are worth the save question.
    const bool serverChangesOnly = m_doc->isUntitled() && !m_doc->isModified();
    m_net->setInReply(true);
    if (task == VelaWire::Sync) {
        AppMergeHost host(this);
        VelaSyncMerge merge(m_doc, &m_net->ledger, &host);
        r = merge.apply(parts);
        // The window went away while the user was asked.
        if (!self || merge.wasAborted())
            return;
        heldBack = merge.hasHeldBack();
        refused = merge.refusedCount();
    } else {
        r = m_doc->applyXml(parts, &received);
    }
    m_net->setInReply(false);

    if (r >= 0) {
        switch (task) {
        case VelaWire::Sync:
            m_doc->slotUpdateAllViews(nullptr);
            m_doc->updateAlarm();
            if (m_settings->autoSaveSync && !m_doc->isUntitled()) {
                QUrl url = m_doc->URL();
                m_doc->saveDocument(url, true);
            }
            if (serverChangesOnly)
                m_doc->setModified(false);
            m_doc->setModsSynced(true);
            setDocCaption(m_doc->URL(), m_doc->isModified());
            m_net->lastSuccess = VelaClock::now();
            // Refused entries stay told until a synchronisation that does not continue one succeeds.
            if (refused > 0)
                m_net->lastError = i18np("The server refused an entry; it was removed from the calendar.",
                                         "The server refused %1 entries; they were removed from the calendar.",
                                         refused);
            else if (!m_net->ledger.continuesRequest())
                m_net->lastError.clear();
            break;
        case VelaWire::UserList:
            // The owner of a remote calendar now has a name.
            setDocCaption(m_doc->URL(), m_doc->isModified());
            Q_EMIT accountsReady();
            break;
        case VelaWire::UserBusy: {
            // The receiver, the meeting planner, takes the list and its entries.
            auto *list = new VelaEntryList(received);
            received.clear();
            if (isSignalConnected(QMetaMethod::fromSignal(&VelaApp::taskUserBusyReady))) {
                Q_EMIT taskUserBusyReady(list);
            } else {
                qDeleteAll(*list);
                delete list;
            }
            break;
        }
        case VelaWire::GetUserRights:
            Q_EMIT rightsReady();
            break;
        case VelaWire::ChangePass:
            // Only now, with the server's consent, does the new digest take over.
            m_net->newDigestAccepted();
            break;
        case VelaWire::GetEntries:
            m_recEntries.append(received);
            received.clear();
            Q_EMIT entriesReceived();
            break;
        default:
            break;
        }
        if (!self)
            return;
    }
    // Entries in a reply that does not carry any are nobody's.
    qDeleteAll(received);

    if (r < 0) {
        m_net->refuse(i18n("The server refused the request (error %1).", -r));
        setEditLock(false);
        if (r == -VelaWire::AccessDenied) {
            // The calendar may not be used; the window goes once this handler has returned,
            // asking to save only when it holds changes the server does not have.
            if (getPendingChanges() == 0)
                m_doc->setModified(false);
            clearNet();
            QTimer::singleShot(0, this, &VelaApp::slotFileClose);
            return;
        }
    }
    const bool quiet = m_net->isQuiet();
    m_net->finishReply();
    if (refused > 0 && !quiet) {
        KMessageBox::error(this, m_net->lastError);
        if (!self)
            return;
    }

    if (task == VelaWire::Sync && r >= 0 && m_net->ledger.hasMoreToSend() && !m_quitAfterNet) {
        // The request carried only the first of the entries waiting; the next
        // follow at once, unless the window waits to close: they stay for next time.
        setEditLock(true);
        netTask(VelaWire::Sync, QString(), quiet);
    } else if (heldBack && r >= 0) {
        // New entries were held back until this reply showed whether an
        // earlier, unanswered request had stored them; now they go.
        setEditLock(true);
        netTask(VelaWire::Sync, QString(), true);
    }
}

void VelaApp::setNetStatus(int status)
{
    m_netStatus = status;
    m_onlineWidget->update();
}

int VelaApp::getPendingChanges() const
{
    int count = 0;
    const VelaEntryList entries = m_doc->getEntries();
    for (const VelaEntry *e : entries) {
        if (e->dirty)
            ++count;
    }
    return count;
}

void VelaApp::slotSynchronize()
{
    if (m_settings->server.isEmpty() || m_settings->user.isEmpty()) {
        KMessageBox::information(this, i18n("Please set server connection settings in Settings -> Configuring Orvia."));
        return;
    }
    setEditLock(true);
    slotStatusMsg(i18n("Synchronizing with server"));
    netTask(VelaWire::Sync, QString(), false);
}

void VelaApp::slotAutoSync()
{
    if (!m_settings->autoSync)
        return;
    if (m_editLock) {
        m_autoSyncTimer->start(1000);
        return;
    }
    if (m_settings->server.isEmpty() || m_settings->user.isEmpty())
        return;
    setEditLock(true);
    slotStatusMsg(i18n("Synchronizing with server."));
    netTask(VelaWire::Sync, QString(), true);
}

void VelaApp::setAutoSyncTimer()
{
    if (m_settings->autoSync)
        m_autoSyncTimer->start(m_settings->autoSyncInterval * 60000);
    else
        m_autoSyncTimer->stop();
}

VelaAccountList *VelaApp::getAccounts()
{
    if (m_accounts.isEmpty())
        netTask(VelaWire::UserList, QString(), false);
    return &m_accounts;
}

QString VelaApp::getAccountName(quint32 id) const
{
    const VelaAccount *account = m_accounts.get(id);
    return account ? account->name : QString();
}

void VelaApp::openRemote(int id)
{
    auto *window = new VelaApp;
    window->show();
    window->getDocument()->setUserId(quint32(id));
    window->slotSynchronize();
}

void VelaApp::slotFileRemote()
{
    auto *dialog = qobject_cast<VelaRemoteCalendarDialog *>(m_remoteDialog.data());
    if (!dialog) {
        dialog = new VelaRemoteCalendarDialog(this);
        m_remoteDialog = dialog;
    }
    dialog->update();
    dialog->show();
}

void VelaApp::slotChangePass()
{
    QPointer<VelaApp> self(this);
    VelaPassword dialog(this, 1);
    dialog.setOldPass(m_net->credential().digest());
    const int result = dialog.exec();
    if (!self || result != QDialog::Accepted)
        return;
    // The credential changes only when the server consents (processReply).
    m_net->setNewDigest(dialog.getNewPass());
    netTask(VelaWire::ChangePass, VelaRequest::changePassData(dialog.getNewPass()), false);
}

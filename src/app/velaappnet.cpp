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

#include "app/velanettask.h"
#include "app/velaonlinewidget.h"
#include "app/velasettings.h"
#include "document/veladoc.h"
#include "document/velaxml.h"
#include "model/velaclock.h"
#include "model/velawire.h"
#include "net/uxsecurity.h"
#include "net/velanetstate.h"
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
#include <QTcpSocket>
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
    // One account list is enough: later callers wait for the one on its way.
    if (type == VelaWire::UserList && isAsked(VelaWire::UserList))
        return;
    if (m_currentTask != 0 || !m_netTasks.isEmpty())
        m_netTasks.append(new VelaNetTask(type, data, quiet));
    else
        startConnect(type, data, quiet);
    m_onlineWidget->update();
}

bool VelaApp::isAsked(int type) const
{
    if (m_currentTask == type)
        return true;
    return std::any_of(m_netTasks.cbegin(), m_netTasks.cend(), [type](const VelaNetTask *task) {
        return task->type == type;
    });
}

void VelaApp::startConnect(int type, const QString &data, bool quiet)
{
    m_currentTask = type;
    m_currentData = data;
    m_currentQuiet = quiet;
    m_net->collector.clear();
    m_net->requestWritten = false;
    m_net->idle.stop();
    m_net->timeoutSeconds = qMax(1, KConfigGroup(m_config, "Preferences").readEntry("ServerTimeout", int(VelaNetState::DefaultTimeout)));
    m_net->timeout.start(m_net->timeoutSeconds * 1000);

    switch (m_socket->state()) {
    case QAbstractSocket::ConnectedState:
        slotSocketSend();
        return;
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
        // connected() sends it; writing now as well would send it twice.
        return;
    default:
        break;
    }
    m_socket->connectToHost(m_settings->server, quint16(m_settings->port));
    setNetStatus(1);
}

void VelaApp::clearNet()
{
    if (m_currentTask == VelaWire::Sync) {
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
    m_net->timeout.stop();
    m_net->collector.clear();
    m_net->requestWritten = false;
    m_currentTask = 0;
    m_currentQuiet = false;
    if (!m_netTasks.isEmpty()) {
        VelaNetTask *task = m_netTasks.takeFirst();
        startConnect(task->type, task->data, task->quiet);
        delete task;
    } else if (m_socket->state() == QAbstractSocket::ConnectedState) {
        m_net->idle.start(VelaNetState::IdleSeconds * 1000);
    }
    m_onlineWidget->update();
    if (m_quitAfterNet && m_currentTask == 0) {
        // Often called from a socket handler: the window goes from the event loop.
        QTimer::singleShot(0, this, &VelaApp::slotFileQuit);
    }
}

void VelaApp::slotSocketConnect()
{
    if (m_currentTask != 0 && !m_net->requestWritten)
        slotSocketSend();
    setNetStatus(2);
}

void VelaApp::slotSocketSend()
{
    if (m_currentTask == 0 || m_net->requestWritten)
        return;
    VelaRequest::Header header;
    header.user = m_settings->user;
    header.pass = m_settings->pass;
    header.userId = m_doc->getUserId();
    header.synctime = m_doc->getSynctime();

    VelaEntryList sent;
    QString data = m_currentData;
    if (m_currentTask == VelaWire::Sync) {
        sent = m_net->ledger.entriesToSend(m_doc);
        data = VelaRequest::entriesData(sent);
    }
    if (!VelaRequest::write(m_socket, m_currentTask, header, data)) {
        slotSocketError(2);
        return;
    }
    m_net->requestWritten = true;
    if (m_currentTask == VelaWire::Sync)
        m_net->ledger.recordSent(sent);
}

void VelaApp::slotSocketRead()
{
    // One reply at a time: while one is being merged its windows run the
    // event loop, and the next bytes wait in the socket.
    if (m_net->inReply)
        return;
    if (m_currentTask == 0) {
        // Nobody asked; bytes without a request cannot be attributed.
        m_socket->readAll();
        return;
    }
    const VelaReplyCollector::Status status = m_net->collector.read(m_socket);
    if (status == VelaReplyCollector::Incomplete)
        return;
    m_net->timeout.stop();
    if (status == VelaReplyCollector::TooLarge) {
        qWarning("The server's reply exceeds %lld bytes; the request is abandoned.", m_net->collector.limit());
        failTask(i18n("The reply of the server was too large."), i18n("Error receiving data from server."), true);
        return;
    }
    std::vector<VelaDoc::Part> parts;
    QString error;
    VelaXmlLimits limits;
    limits.maxBytes = m_net->collector.limit();
    if (!VelaDoc::readParts(m_net->collector.takeReply(), &parts, &error, limits)) {
        qDebug("XML error %s", qPrintable(error));
        failTask(i18n("The reply of the server could not be read."), i18n("Error receiving data from server."), true);
        return;
    }
    processReply(parts);
}

void VelaApp::processReply(std::vector<VelaDoc::Part> &parts)
{
    QPointer<VelaApp> self(this);
    const int task = m_currentTask;
    VelaEntryList received;
    bool heldBack = false;
    int r = 0;

    // What a synchronisation brings into an untitled calendar is the server's, which keeps it; only
    // the user's own changes are worth the save question.
    const bool serverChangesOnly = m_doc->isUntitled() && !m_doc->isModified();
    m_net->inReply = true;
    if (task == VelaWire::Sync) {
        AppMergeHost host(this);
        VelaSyncMerge merge(m_doc, &m_net->ledger, &host);
        r = merge.apply(parts);
        // The window went away while the user was asked.
        if (!self || merge.wasAborted())
            return;
        heldBack = merge.hasHeldBack();
    } else {
        r = m_doc->applyXml(parts, &received);
    }
    m_net->inReply = false;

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
            if (!m_settings->newPass.isEmpty())
                sharePassword(m_settings->newPass);
            m_settings->newPass.clear();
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
        m_net->ledger.requestRefused();
        m_net->lastError = i18n("The server refused the request (error %1).", -r);
        if (task == VelaWire::ChangePass)
            m_settings->newPass.clear();
        qDeleteAll(m_netTasks);
        m_netTasks.clear();
        setEditLock(false);
        dropConnection();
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
    const int failure = m_net->pendingFailure;
    m_net->pendingFailure = -1;
    clearNet();
    if (failure == -2)
        slotSocketClose();
    else if (failure >= 0)
        slotSocketError(failure);

    if (heldBack && r >= 0) {
        // New entries were held back until this reply showed whether an
        // earlier, unanswered request had stored them; now they go.
        setEditLock(true);
        netTask(VelaWire::Sync, QString(), true);
    }
}

void VelaApp::failTask(const QString &reason, const QString &box, bool evenQuiet)
{
    if (m_currentTask == VelaWire::Sync && m_net->requestWritten)
        m_net->ledger.requestFailed();
    if (m_currentTask != 0)
        m_net->lastError = reason;
    const bool show = !box.isEmpty() && m_currentTask != 0 && (evenQuiet || !m_currentQuiet);
    dropConnection();
    if (show)
        KMessageBox::error(this, box);
    clearNet();
}

void VelaApp::dropConnection()
{
    // abort() may emit disconnected(); that is not the server closing.
    m_net->dropping = true;
    m_socket->abort();
    m_net->dropping = false;
    m_net->idle.stop();
    setNetStatus(0);
}

void VelaApp::slotSocketError(int code)
{
    if (m_net->dropping)
        return;
    if (m_net->inReply) {
        m_net->pendingFailure = code;
        return;
    }
    QString box;
    QString reason;
    switch (code) {
    case 0:
        box = i18n("Cannot connect to server.");
        reason = box;
        break;
    case 1:
        box = i18n("Host name not found.");
        reason = box;
        break;
    case 2:
        box = i18n("Error reading data from the server.");
        reason = box;
        break;
    default:
        reason = i18n("The connection to the server failed.");
        break;
    }
    failTask(reason, box, false);
}

void VelaApp::slotSocketClose()
{
    if (m_net->dropping)
        return;
    if (m_net->inReply) {
        m_net->pendingFailure = -2;
        return;
    }
    if (m_currentTask == VelaWire::Sync && m_net->requestWritten)
        m_net->ledger.requestFailed();
    if (m_currentTask != 0)
        m_net->lastError = i18n("The server closed the connection.");
    m_net->idle.stop();
    clearNet();
    setNetStatus(0);
}

void VelaApp::slotNetTimeout()
{
    if (m_net->inReply || m_currentTask == 0)
        return;
    // Ends like a read error; a quiet task ends without a word.
    qWarning("No reply from the server within %d seconds; the request is abandoned.", m_net->timeoutSeconds);
    failTask(i18n("The server did not answer in time."), i18n("Error reading data from the server."), false);
}

void VelaApp::slotNetIdle()
{
    if (m_currentTask == 0 && m_netTasks.isEmpty())
        dropConnection();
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

void VelaApp::sharePassword(const QString &digest)
{
    // Stored at once, not with the other options at exit: windows opened later read it from there.
    KConfigGroup group(m_config, "Preferences");
    group.writeEntry("Pass", digest);
    m_config->sync();
    const QList<KMainWindow *> windows = KMainWindow::memberList();
    for (KMainWindow *window : windows) {
        auto *app = qobject_cast<VelaApp *>(window);
        if (app && app->m_settings->user == m_settings->user && app->m_settings->server == m_settings->server)
            app->m_settings->pass = digest;
    }
}

void VelaApp::slotChangePass()
{
    QPointer<VelaApp> self(this);
    VelaPassword dialog(this, 1);
    dialog.setOldPass(m_settings->pass);
    const int result = dialog.exec();
    if (!self || result != QDialog::Accepted)
        return;
    // The stored digest changes only when the server confirms (processReply).
    m_settings->newPass = dialog.getNewPass();
    netTask(VelaWire::ChangePass, VelaRequest::changePassData(m_settings->newPass), false);
}

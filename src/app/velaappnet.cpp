// SPDX-License-Identifier: GPL-2.0-or-later
// VelaApp: the server connection and its queue of requests.
//
// Without a configured server (the Server or User preference empty) every
// request is dropped and nothing touches the network. The request writer and
// the reply reader of the protocol come with the network work; until then a
// request that reaches the server waits until the connection fails or closes.
#include "app/velaapp.h"

#include "app/velanettask.h"
#include "app/velaonlinewidget.h"
#include "app/velasettings.h"
#include "document/veladoc.h"

#include <KLocalizedString>
#include <KMessageBox>

#include <QAction>
#include <QTcpSocket>
#include <QTimer>

namespace
{
const int s_taskSync = 1;
const int s_taskUserList = 2;
}

void VelaApp::netTask(int type, const QString &data, bool quiet)
{
    if (m_settings->server.isEmpty() || m_settings->user.isEmpty()) {
        clearNet();
        return;
    }
    if (type == s_taskSync && m_accounts.isEmpty())
        netTask(s_taskUserList, QString(), false);
    if (m_currentTask != 0 || !m_netTasks.isEmpty())
        m_netTasks.append(new VelaNetTask(type, data, quiet));
    else
        startConnect(type, data, quiet);
}

void VelaApp::startConnect(int type, const QString &data, bool quiet)
{
    m_currentTask = type;
    m_currentData = data;
    m_currentQuiet = quiet;
    const QAbstractSocket::SocketState state = m_socket->state();
    if (state != QAbstractSocket::UnconnectedState && state != QAbstractSocket::ClosingState) {
        slotSocketSend();
        return;
    }
    m_socket->connectToHost(m_settings->server, quint16(m_settings->port));
    setNetStatus(1);
}

void VelaApp::clearNet()
{
    if (m_currentTask == s_taskSync) {
        const bool mayWrite = m_doc->getOrigRight() >= 3;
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
    m_recvCount = 0;
    m_currentTask = 0;
    m_currentQuiet = false;
    if (!m_netTasks.isEmpty()) {
        VelaNetTask *task = m_netTasks.takeFirst();
        startConnect(task->type, task->data, task->quiet);
        delete task;
    }
    if (m_quitAfterNet && m_currentTask == 0) {
        // Often called from a socket handler: the window goes from the event loop.
        QTimer::singleShot(0, this, &VelaApp::slotFileQuit);
    }
}

void VelaApp::slotSocketConnect()
{
    slotSocketSend();
    setNetStatus(2);
}

void VelaApp::slotSocketSend()
{
    // The request writer of the protocol comes with the network work.
}

void VelaApp::slotSocketRead()
{
    // The reply reader of the protocol comes with the network work; nothing is read yet.
}

void VelaApp::slotSocketError(int code)
{
    if (!m_currentQuiet) {
        switch (code) {
        case 0:
            KMessageBox::error(this, i18n("Cannot connect to server."));
            break;
        case 1:
            KMessageBox::error(this, i18n("Host name not found."));
            break;
        case 2:
            KMessageBox::error(this, i18n("Error reading data from the server."));
            break;
        default:
            break;
        }
    }
    m_socket->abort();
    setNetStatus(0);
    clearNet();
}

void VelaApp::slotSocketClose()
{
    clearNet();
    setNetStatus(0);
}

void VelaApp::setNetStatus(int status)
{
    m_netStatus = status;
    m_onlineWidget->update();
}

void VelaApp::slotSynchronize()
{
    if (m_settings->server.isEmpty() || m_settings->user.isEmpty()) {
        KMessageBox::information(this, i18n("Please set server connection settings in Settings -> Configuring Orvia."));
        return;
    }
    setEditLock(true);
    slotStatusMsg(i18n("Synchronizing with server"));
    netTask(s_taskSync, QString(), false);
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
    netTask(s_taskSync, QString(), true);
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
        netTask(s_taskUserList, QString(), false);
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

// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/velaapp.h"

#include "app/velanettask.h"
#include "app/velasettings.h"

#include <KConfigGroup>
#include <KLocalizedString>
#include <QIcon>
#include <QTemporaryFile>
#include <QTextStream>

VelaApp::VelaApp(QWidget *parent)
    : KXmlGuiWindow(parent)
    , m_settings(new VelaSettings)
{
}

VelaApp::~VelaApp()
{
    delete m_settings;
}

VelaApp *VelaApp::getApp(const QWidget *)
{
    return nullptr;
}

VelaDoc *VelaApp::getDocument(const QWidget *)
{
    return nullptr;
}

VelaSettings *VelaApp::getSettings(const QWidget *)
{
    return nullptr;
}

VelaView *VelaApp::getCurrentView() const
{
    return nullptr;
}

void VelaApp::readPreferences()
{
}

void VelaApp::readOptions()
{
}

void VelaApp::saveOptions()
{
}

QString VelaApp::getHour(int)
{
    return QString();
}

QString VelaApp::getTime(const QTime &)
{
    return QString();
}

QString VelaApp::getDay(const QDate &)
{
    return QString();
}

QString VelaApp::getWeekDay(const QDate &)
{
    return QString();
}

QString VelaApp::getWeekDay(int)
{
    return QString();
}

QString VelaApp::getMonth(const QDate &, bool)
{
    return QString();
}

QString VelaApp::getDateTime(const QDateTime &)
{
    return QString();
}

QPixmap VelaApp::getPixmap(const QString &)
{
    return QPixmap();
}

QString VelaApp::picturePath(const QString &)
{
    return QString();
}

QIcon VelaApp::getIcon(const QString &)
{
    return QIcon();
}

QString VelaApp::vCalendarHead()
{
    return QString();
}

QString VelaApp::vCalendarTail()
{
    return QString();
}

QString VelaApp::getFilter()
{
    return QString();
}

QString VelaApp::getExtFilter()
{
    return QString();
}

QString VelaApp::setSuffix(QUrl &, const QString &)
{
    return QString();
}

QDateTime VelaApp::currentDateTime()
{
    return QDateTime();
}

void VelaApp::setCurrentDateTimeForTesting(const QDateTime &)
{
}

QTemporaryFile *VelaApp::createTempFile()
{
    return nullptr;
}

void VelaApp::showEntryDialog(VelaEntry *, bool)
{
}

int VelaApp::showEntryInfo(VelaEntry *, int, const QString &)
{
    return 0;
}

void VelaApp::informChanges(VelaEntry *)
{
}

void VelaApp::alarm(VelaEntry *)
{
}

void VelaApp::openRemote(int)
{
}

void VelaApp::netTask(int, const QString &, bool)
{
}

void VelaApp::setNetStatus(int)
{
}

QString VelaApp::getAccountName(quint32) const
{
    return QString();
}

void VelaApp::showError(const QString &)
{
}

VelaDocHost::Answer VelaApp::askYesNo(const QString &, const QString &)
{
    return No;
}

VelaDocHost::Answer VelaApp::askYesNoCancel(const QString &, const QString &)
{
    return No;
}

void VelaApp::setSaveEnabled(bool)
{
}

bool VelaApp::runSaveAs()
{
    return false;
}

VelaAccountList *VelaApp::getAccounts()
{
    return nullptr;
}

VelaAccountList *VelaApp::getAccountsForSave()
{
    return nullptr;
}

void VelaApp::setOrigUserId(quint32)
{
}

bool VelaApp::isQuietTask() const
{
    return false;
}

bool VelaApp::isAutoSave() const
{
    return false;
}

void VelaApp::fireReminder(VelaEntry *)
{
}

void VelaApp::slotFileNewWindow()
{
}

void VelaApp::slotFileNew()
{
}

void VelaApp::slotFileOpen()
{
}

void VelaApp::slotFileOpenRecent(const QUrl &)
{
}

void VelaApp::slotFileRemote()
{
}

void VelaApp::slotFileSave()
{
}

void VelaApp::slotFileSaveAs()
{
}

void VelaApp::slotFileImport()
{
}

void VelaApp::slotFileExport()
{
}

void VelaApp::slotFileArchive()
{
}

void VelaApp::slotFileClose()
{
}

void VelaApp::slotFilePrint()
{
}

void VelaApp::slotFileQuit()
{
}

void VelaApp::slotEditCut()
{
}

void VelaApp::slotEditCopy()
{
}

void VelaApp::slotEditPaste()
{
}

void VelaApp::slotEditDelete()
{
}

void VelaApp::slotGoToday()
{
}

void VelaApp::slotViewToolBar()
{
}

void VelaApp::slotViewStatusBar()
{
}

void VelaApp::slotView1Day()
{
}

void VelaApp::slotView5Day()
{
}

void VelaApp::slotView7Day()
{
}

void VelaApp::slotViewMonth()
{
}

void VelaApp::slotViewList()
{
}

void VelaApp::slotStatusMsg(const QString &)
{
}

void VelaApp::slotEditEntry()
{
}

void VelaApp::slotViewEntry()
{
}

void VelaApp::slotNewEntry()
{
}

void VelaApp::slotNewTodo()
{
}

void VelaApp::slotPurgeCompleted()
{
}

void VelaApp::slotSynchronize()
{
}

void VelaApp::slotAutoSync()
{
}

void VelaApp::slotChangePass()
{
}

void VelaApp::slotPreferences()
{
}

void VelaApp::slotAccels()
{
}

void VelaApp::slotToolbar()
{
}

void VelaApp::slotClipboardChanged()
{
}

void VelaApp::slotAutoSave()
{
}

void VelaApp::setAutoSaveTimer()
{
}

void VelaApp::setAutoSyncTimer()
{
}

void VelaApp::updateAll()
{
}

void VelaApp::setCutCopy(VelaEntry *, bool)
{
}

void VelaApp::setEditLock(bool)
{
}

void VelaApp::dock()
{
}

void VelaApp::initStatusBar()
{
}

void VelaApp::initActions()
{
}

void VelaApp::initDocument()
{
}

void VelaApp::initView()
{
}

bool VelaApp::queryClose()
{
    return false;
}

bool VelaApp::queryExit()
{
    return false;
}

void VelaApp::closeEvent(QCloseEvent *)
{
}

void VelaApp::hideEvent(QHideEvent *)
{
}

void VelaApp::saveProperties(KConfigGroup &)
{
}

void VelaApp::readProperties(const KConfigGroup &)
{
}

void VelaApp::startConnect(int, const QString &, bool)
{
}

void VelaApp::clearNet()
{
}

void VelaApp::slotSocketConnect()
{
}

void VelaApp::slotSocketRead()
{
}

void VelaApp::slotSocketSend()
{
}

void VelaApp::slotSocketError(int)
{
}

void VelaApp::slotSocketClose()
{
}

void VelaApp::setDocCaption(const QUrl &, bool)
{
}

VelaEntry *VelaApp::selectedStoredEntry() const
{
    return nullptr;
}

void VelaApp::startNewEntry(VelaEntry *)
{
}

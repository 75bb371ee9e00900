// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/velaapp.h"

#include "app/velaappaccounthost.h"
#include "app/velaappviewhost.h"
#include "app/velafindtimeapphost.h"
#include "app/velaonlinewidget.h"
#include "app/velasettings.h"
#include "document/veladoc.h"
#include "document/velaprefetch.h"
#include "model/veladesktop.h"
#include "model/velaformat.h"
#include "net/velaconnection.h"
#include "views/velamainview.h"
#include "views/velaview.h"
#include "widgets/velapicture.h"

#include <KActionCollection>
#include <KConfigGroup>
#include <KLocalizedString>
#include <KMessageBox>
#include <KRecentFilesAction>
#include <KStatusNotifierItem>
#include <KToolBar>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPixmapCache>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryFile>
#include <QTimer>
#include <QUndoStack>

namespace
{
// Read by the constructor alone, so a window built while this is false gets no quit hook, even if
// setQuitWithLastWindow(true) is called later.
bool s_quitWithLastWindow = false;
}

// Nothing else refers to the resource's object file, so the linker could drop it from the static
// library. The macro declares an external function and therefore has to be used outside any
// namespace, which is why this is a plain static function.
static void initOrviaResources()
{
    // The XML GUI description is compiled into the static library.
    Q_INIT_RESOURCE(orviaapp);
}

VelaApp::VelaApp(QWidget *parent)
    : KXmlGuiWindow(parent)
    // The program's own configuration: orviarc, after the application's name.
    , m_config(KSharedConfig::openConfig())
    , m_settings(new VelaSettings)
{
    initOrviaResources();
    setAttribute(Qt::WA_DeleteOnClose);
    // Before the views: they find the window through the hosts it registers.
    VelaAppViewHost::forApp(this);
    VelaAppAccountHost::forApp(this);
    VelaFindTimeAppHost::forApp(this);
    if (s_quitWithLastWindow) {
        connect(this, &QObject::destroyed, qApp, []() {
            QTimer::singleShot(0, qApp, []() {
                if (KMainWindow::memberList().isEmpty())
                    QCoreApplication::quit();
            });
        });
    }
    // Before anything writes the file: it will hold the password digest.
    protectConfigFile();

    // Rich text anywhere in the program can show the pictures as "orvia:yes.svg".
    const QString yes = picturePath(QStringLiteral("yes"));
    if (!yes.isEmpty() && !QDir::searchPaths(QStringLiteral("orvia")).contains(QFileInfo(yes).absolutePath()))
        QDir::addSearchPath(QStringLiteral("orvia"), QFileInfo(yes).absolutePath());

    m_autoSaveTimer = new QTimer(this);
    m_autoSaveTimer->setObjectName(QStringLiteral("autoSaveTimer"));
    m_autoSaveTimer->setSingleShot(true);
    connect(m_autoSaveTimer, &QTimer::timeout, this, &VelaApp::slotAutoSave);
    m_autoSyncTimer = new QTimer(this);
    m_autoSyncTimer->setObjectName(QStringLiteral("autoSyncTimer"));
    m_autoSyncTimer->setSingleShot(true);
    connect(m_autoSyncTimer, &QTimer::timeout, this, &VelaApp::slotAutoSync);

    m_onlineWidget = new VelaOnlineWidget(statusBar(), this);

    initStatusBar();
    initActions();
    initDocument();
    m_net = new VelaConnection(this, m_doc, this);
    readPreferences();
    initView();
    readOptions();
    setNetStatus(0);

    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &VelaApp::slotClipboardChanged);
    setCutCopy(nullptr, false);
    slotClipboardChanged();

    netTask(2, QString(), true);

    // A window that starts shown registers its tray icon after its first paint (see event()):
    // the registration talks to the session bus and creates the native window early.
    // Without a tray the icon would be nowhere and the window out of reach: it shows itself instead.
    if (KConfigGroup(m_config, "General Options").readEntry("Docked", false) && trayAvailable())
        dock();
    else
        show();
}

// Builds the tray icon on the first call and returns the same one afterwards, so calling it is
// what makes the icon appear. The icon is a child of the window and dies with it.
KStatusNotifierItem *VelaApp::systemTray()
{
    if (m_systemTray)
        return m_systemTray;
    m_systemTray = new KStatusNotifierItem(this);
    m_systemTray->setObjectName(QStringLiteral("systemTray"));
    m_systemTray->setIconByPixmap(getIcon(QStringLiteral("orvia")));
    m_systemTray->setTitle(i18n("Orvia"));
    m_systemTray->setToolTipTitle(i18n("Orvia"));
    m_systemTray->setCategory(KStatusNotifierItem::ApplicationStatus);
    m_systemTray->setStatus(KStatusNotifierItem::Passive);
    // The tray's own Quit would end the process past the save question; ours asks first.
    m_systemTray->setStandardActionsEnabled(false);
    m_systemTray->contextMenu()->addAction(m_fileQuit);
    connect(m_systemTray, &KStatusNotifierItem::activateRequested, this, [this](bool active, const QPoint &) {
        // A hidden window is brought back whatever the request says; for a visible one a request
        // with active set to false changes nothing here. Showing the window also returns the icon
        // to its passive state.
        if (active || isHidden()) {
            show();
            raise();
            activateWindow();
            m_systemTray->setStatus(KStatusNotifierItem::Passive);
        }
    });
    return m_systemTray;
}

VelaApp::~VelaApp()
{
    // The undo stack tells this window about its last commands as it empties:
    // it goes while the window is whole, not among the children ~QWidget deletes.
    delete m_undoStack;
    m_undoStack = nullptr;
    // The document may still ask its host while it dies; it goes first.
    delete m_doc;
    m_doc = nullptr;
    qDeleteAll(m_accounts);
    qDeleteAll(m_recEntries);
    qDeleteAll(m_tempFiles);
    delete m_settings;
}

void VelaApp::initDocument()
{
    m_doc = new VelaDoc(this, this);
    m_doc->newDocument();
}

void VelaApp::initView()
{
    const KConfigGroup group(m_config, "General Options");
    QList<int> sizes1 = group.readEntry("SplitterSizes1", QList<int>());
    QList<int> sizes2 = group.readEntry("SplitterSizes2", QList<int>());
    // An empty list means that no sizes were stored, as on a first start; the defaults then take
    // their place.
    if (sizes1.isEmpty())
        sizes1 = {500, 500, 500, 250};
    if (sizes2.isEmpty())
        sizes2 = {200, 400};
    m_mainView = new VelaMainView(this, m_config.data(), sizes1, sizes2);
    setCentralWidget(m_mainView);
    setDocCaption(m_doc->URL(), false);
}

bool VelaApp::openUrl(const QUrl &url)
{
    if (url.isLocalFile() || url.isRelative()) {
        // The start calendar may have been read while the window was built.
        if (VelaPrefetch *prefetch = VelaPrefetch::pending()) {
            VelaPrefetch::setPending(nullptr);
            if (std::unique_ptr<VelaPrefetched> read = prefetch->take(url.isLocalFile() ? url.toLocalFile() : url.path()))
                return m_doc->adoptPrefetched(*read, url);
        }
        return m_doc->openDocument(url);
    }

    QByteArray data;
    if (!VelaDesktop::fetch(url, &data)) {
        showError(i18n("Cannot open the file."));
        return false;
    }
    QTemporaryFile copy;
    if (!copy.open() || copy.write(data) != data.size() || !copy.flush()) {
        showError(i18n("Cannot open the file."));
        return false;
    }
    return m_doc->openLocalCopy(copy.fileName(), url);
}

void VelaApp::openDocumentFile(const QUrl &url)
{
    // Under an edit lock the status bar is left alone, so that the waiting message from
    // queryClose() is not overwritten.
    if (!m_editLock)
        slotStatusMsg(i18n("Opening file..."));
    const QUrl target = startUrl(m_config, url);
    if (!target.isEmpty()) {
        openUrl(target);
        m_fileOpenRecent->addUrl(target);
        setDocCaption(target, false);
    }
    if (!m_editLock)
        slotStatusMsg(i18n("Ready."));
}

// A given URL wins; otherwise the configured DocURL is used, and an empty result means there is
// nothing to open.
QUrl VelaApp::startUrl(const KSharedConfigPtr &config, const QUrl &url)
{
    if (!url.isEmpty())
        return url;
    const QString docUrl = KConfigGroup(config, "General Options").readEntry("DocURL", QString());
    return docUrl.isEmpty() ? QUrl() : QUrl::fromUserInput(docUrl, QDir::currentPath(), QUrl::AssumeLocalFile);
}

void VelaApp::setDocCaption(const QUrl &url, bool modified)
{
    const quint32 owner = m_doc ? m_doc->getUserId() : 0;
    if (owner == 0 || m_settings->origUserid == 0 || owner == m_settings->origUserid) {
        setCaption(url.fileName(), modified);
        return;
    }
    // Another user's calendar: whose it is and what the user may do with it.
    QString name = getAccountName(owner);
    if (name.isEmpty())
        name = i18nc("@title:window a user known only by id", "user %1", owner);
    setCaption(i18nc("@title:window owner of a remote calendar (access level)", "%1 (%2)", name, accessLevelText(m_doc->getOrigRight())), modified);
}

QString VelaApp::accessLevelText(int level)
{
    switch (level) {
    case 1:
        return i18nc("@title:window access to a remote calendar", "no access");
    case 2:
        return i18nc("@title:window access to a remote calendar", "read only");
    case 3:
        return i18nc("@title:window access to a remote calendar", "write access");
    default:
        return i18nc("@title:window access to a remote calendar", "full access");
    }
}

void VelaApp::setQuitWithLastWindow(bool quit)
{
    s_quitWithLastWindow = quit;
}

// Builds the same name from the same two strings each time. saveProperties() and readProperties()
// rely on that to find the copy again, so both must pass the stored URL text and the group name,
// and a change here orphans copies already written.
QString VelaApp::recoveryFileName(const QString &url, const QString &window)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/recovery");
    // Hashing the window together with the URL keeps apart two windows on one calendar, and two
    // calendars with the same file name in different directories. The newline keeps the parts
    // distinct: "a1" with "b" and "a" with "1b" would otherwise give the same input. Sixteen hex
    // digits keep 64 bits of the hash.
    const QByteArray hash = QCryptographicHash::hash((window + QLatin1Char('\n') + url).toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    QString name = QUrl(url).fileName();
    if (name.isEmpty())
        name = QStringLiteral("calendar");
    return dir + QLatin1Char('/') + QString::fromLatin1(hash) + QLatin1Char('-') + name;
}

void VelaApp::saveProperties(KConfigGroup &group)
{
    const QUrl url = m_doc->URL();
    const bool modified = m_doc->isModified();
    group.writeEntry("filename", url.toString());
    group.writeEntry("modified", modified);
    if (!modified)
        return;

    // An untitled calendar has no file of its own to save to, so it always goes to the recovery copy.
    if (m_settings->autoSave && !m_doc->isUntitled()) {
        QUrl target = url;
        if (m_doc->saveDocument(target, true)) {
            group.writeEntry("modified", false);
            return;
        }
        // The file could not be written (the document said so): the changes go to the recovery copy instead.
    }

    // The copy is written beside the document, which keeps its own location and modified flag.
    const QString recovery = recoveryFileName(url.toString(), group.name());
    QDir().mkpath(QFileInfo(recovery).absolutePath());
    // Like the calendar itself, the copy is replaced only once the new one is complete.
    QSaveFile file(recovery);
    if (!file.open(QIODevice::WriteOnly)) {
        showError(i18n("Cannot write to the file."));
        return;
    }
    if (!m_doc->writeXml(&file, getAccountsForSave()) || !file.commit())
        showError(i18n("Cannot write to the file."));
}

// Counterpart of saveProperties(): the "modified" entry decides between the calendar's own file
// and the recovery copy.
void VelaApp::readProperties(const KConfigGroup &group)
{
    const QString filename = group.readEntry("filename", QString());
    const bool modified = group.readEntry("modified", false);
    if (!modified) {
        // An untitled calendar that was not changed is the empty one this window already shows.
        if (!filename.isEmpty() && !VelaDoc::isUntitledUrl(QUrl(filename))) {
            const QUrl url(filename);
            openUrl(url);
            setDocCaption(url, false);
        }
        return;
    }

    const QString recovery = recoveryFileName(filename, group.name());
    const bool exists = QFile::exists(recovery);
    KMessageBox::information(this, i18n("recover:%1-%2", exists ? 1 : 0, recovery));
    if (!exists)
        return;
    // The recovered calendar keeps the location of the file it belongs to, so that Save writes there.
    const QUrl url(filename);
    if (m_doc->openLocalCopy(recovery, url)) {
        // The recovered changes are not in the calendar's own file yet, so the document has to
        // count as changed or closing would drop them without a question.
        m_doc->setModified(true);
        setDocCaption(url, true);
        // Removed only after it was read successfully; a copy that failed to open stays on disk.
        QFile::remove(recovery);
    }
}

bool VelaApp::queryClose()
{
    if (!m_doc->saveModified())
        return false;
    if (m_settings->autoSync && m_settings->autoSave && !m_doc->isModsSynced() && !m_quitAfterNet)
        slotAutoSync();
    if (m_net->isIdle())
        return true;
    m_quitAfterNet = true;
    setEditLock(true);
    slotStatusMsg(i18n("Waiting for network operations to finish..."));
    return false;
}

bool VelaApp::queryExit()
{
    saveOptions();
    return true;
}

void VelaApp::closeEvent(QCloseEvent *event)
{
    KXmlGuiWindow::closeEvent(event);
    // The closing window is still in the member list, because deletion on close is deferred, so a
    // count of 1 means it is the last one. With two windows open the count is 2 and the options
    // are not saved here.
    if (event->isAccepted() && !qApp->isSavingSession() && KMainWindow::memberList().count() == 1)
        queryExit();
}

// Finds the main window a widget belongs to, also from inside a dialog: window() stops at the
// dialog, and the loop then climbs its parents to the topmost object. The result is null if that
// object is not a VelaApp, so callers must check it.
VelaApp *VelaApp::getApp(const QWidget *widget)
{
    if (!widget)
        return nullptr;
    QObject *object = widget->window();
    while (object->parent())
        object = object->parent();
    return qobject_cast<VelaApp *>(object);
}

VelaDoc *VelaApp::getDocument(const QWidget *widget)
{
    VelaApp *app = getApp(widget);
    return app ? app->m_doc : nullptr;
}

VelaSettings *VelaApp::getSettings(const QWidget *widget)
{
    VelaApp *app = getApp(widget);
    return app ? app->m_settings : nullptr;
}

VelaView *VelaApp::getCurrentView() const
{
    // Null until initView() has created the main view.
    return m_mainView ? m_mainView->getCurrentView() : nullptr;
}

// Formatting is shared with the code that has no window; see VelaFormat.
QString VelaApp::getHour(int hour)
{
    return VelaFormat::getHour(hour);
}

QString VelaApp::getTime(const QTime &time)
{
    return VelaFormat::getTime(time);
}

QString VelaApp::getDay(const QDate &date)
{
    return VelaFormat::getDay(date);
}

QString VelaApp::getWeekDay(const QDate &date)
{
    return VelaFormat::getWeekDay(date);
}

QString VelaApp::getWeekDay(int day)
{
    return VelaFormat::getWeekDay(day);
}

QString VelaApp::getMonth(const QDate &date, bool shortName)
{
    return VelaFormat::getMonth(date, shortName);
}

QString VelaApp::getDateTime(const QDateTime &dateTime)
{
    return VelaFormat::getDateTime(dateTime);
}

QString VelaApp::picturePath(const QString &name)
{
    return VelaPicture::path(name);
}

QIcon VelaApp::getIcon(const QString &name)
{
    return VelaPicture::icon(name);
}

QPixmap VelaApp::getPixmap(const QString &name)
{
    return VelaPicture::pixmap(name);
}

QString VelaApp::getFilter()
{
    return VelaCalendarFile::calendarFilter();
}

QString VelaApp::getExtFilter()
{
    return VelaCalendarFile::otherFilter();
}

QString VelaApp::getExtFilter(VelaCalendarFile::Format format)
{
    return VelaCalendarFile::otherFilter(format);
}

// Changes the URL in place and returns its path. The suffix must bring its own dot: "work" with
// ".xml" becomes "work.xml", while "work.v2" already contains a dot and stays as it is, as does a
// URL without a file name.
QString VelaApp::setSuffix(QUrl &url, const QString &suffix)
{
    const QString name = url.fileName();
    if (!name.isEmpty() && !name.contains(QLatin1Char('.'))) {
        QString path = url.path();
        path += suffix;
        url.setPath(path);
    }
    return url.isLocalFile() ? url.toLocalFile() : url.path();
}

// The window keeps ownership: callers must not delete the file, which lives until the destructor.
// Opening is what creates it on disk and gives it a name; null means that failed.
QTemporaryFile *VelaApp::createTempFile()
{
    auto *file = new QTemporaryFile;
    file->setAutoRemove(true);
    if (!file->open()) {
        delete file;
        return nullptr;
    }
    m_tempFiles.append(file);
    return file;
}

// A relative name is resolved in the user's configuration directory, an absolute one is used as it
// stands.
QString VelaApp::configFilePath() const
{
    const QString name = m_config->name();
    if (QDir::isAbsolutePath(name))
        return name;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + name;
}

void VelaApp::protectConfigFile() const
{
    const QString path = configFilePath();
    QFile file(path);
    if (!file.exists()) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Created empty and private, so no write ever leaves it readable by others;
        // KConfig keeps the mode of an existing file.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return;
        file.close();
    }
    // Applies to a file that already existed as well, narrowing a wider mode to reading and
    // writing by the owner.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// VelaDocHost

void VelaApp::showError(const QString &text)
{
    KMessageBox::error(this, text);
}

VelaDocHost::Answer VelaApp::askYesNo(const QString &caption, const QString &text)
{
    const int answer = KMessageBox::questionTwoActions(this,
                                                       text,
                                                       caption,
                                                       KGuiItem(i18nc("@action:button", "&Yes"), QStringLiteral("dialog-ok")),
                                                       KGuiItem(i18nc("@action:button", "&No"), QStringLiteral("dialog-cancel")));
    // Whatever is not the first button counts as No, including a box closed without a choice.
    return answer == KMessageBox::PrimaryAction ? Yes : No;
}

VelaDocHost::Answer VelaApp::askYesNoCancel(const QString &caption, const QString &text)
{
    const int answer = KMessageBox::warningTwoActionsCancel(this,
                                                            text,
                                                            caption,
                                                            KGuiItem(i18nc("@action:button", "&Yes"), QStringLiteral("document-save")),
                                                            KGuiItem(i18nc("@action:button", "&No"), QStringLiteral("edit-delete")),
                                                            KStandardGuiItem::cancel());
    if (answer == KMessageBox::PrimaryAction)
        return Yes;
    if (answer == KMessageBox::SecondaryAction)
        return No;
    // Closing the box without choosing lands here too, so it never passes for a decision to
    // discard the changes.
    return Cancel;
}

void VelaApp::setSaveEnabled(bool enabled)
{
    if (m_fileSave)
        m_fileSave->setEnabled(enabled);
}

bool VelaApp::runSaveAs()
{
    slotFileSaveAs();
    // Success is read from the document itself: after a cancelled or failed save a changed
    // document is still modified, which gives false.
    return !m_doc->isModified();
}

VelaAccountList *VelaApp::getAccountsForSave()
{
    return getAccounts();
}

void VelaApp::setOrigUserId(quint32 id)
{
    m_settings->origUserid = id;
}

bool VelaApp::isQuietTask() const
{
    return m_net->isQuiet();
}

bool VelaApp::isAutoSave() const
{
    return m_settings->autoSave;
}

void VelaApp::fireReminders(const VelaEntryList &entries)
{
    // Reminders due as the window opens wait for its first paint: the reminder window would
    // otherwise come first and keep the calendar from being drawn until it was built.
    if (isVisible() && !isMinimized() && !m_painted) {
        for (const VelaEntry *e : entries)
            m_heldReminders.append(e->localid);
        return;
    }
    alarm(entries);
}

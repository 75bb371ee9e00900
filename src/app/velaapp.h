// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAAPP_H
#define VELAAPP_H

#include <KSharedConfig>
#include <KXmlGuiWindow>

#include <QByteArray>
#include <QDateTime>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <vector>

#include "app/velareminderdialog.h"
#include "document/velacalendarfile.h"
#include "document/veladoc.h"
#include "document/veladochost.h"
#include "model/velaaccount.h"
#include "model/velaentry.h"
#include "net/velaconnection.h"

class KConfigGroup;
class KRecentFilesAction;
class KStatusNotifierItem;
class KToggleAction;
class QAction;
class QCloseEvent;
class QDialog;
class QEvent;
class QHideEvent;
class QLabel;
class QTemporaryFile;
class QTimer;
class QUndoStack;
class VelaMainView;
class VelaOnlineWidget;
class VelaSettings;
class VelaView;

/**
 * One calendar window: it owns its calendar document, settings record, main
 * view, server connection with its task queue, timers and tray icon, and
 * offers the program's commands as actions. Any widget of the window finds
 * it with getApp().
 */
class VelaApp : public KXmlGuiWindow, public VelaDocHost, private VelaConnectionHost
{
    Q_OBJECT
public:
    /// Creates the window top-level; it shows itself (or docks) before returning and deletes itself when closed.
    explicit VelaApp(QWidget *parent = nullptr);
    ~VelaApp() override;

    /// Opens a calendar in this window; an empty url means the "DocURL" entry of "General Options".
    void openDocumentFile(const QUrl &url = QUrl());
    /// The calendar openDocumentFile(url) opens, with config the program's configuration; empty for none.
    static QUrl startUrl(const KSharedConfigPtr &config, const QUrl &url);

    // Look-ups from any widget of a calendar window (null outside one).
    static VelaApp *getApp(const QWidget *widget);
    static VelaDoc *getDocument(const QWidget *widget);
    static VelaSettings *getSettings(const QWidget *widget);

    VelaDoc *getDocument() const
    {
        return m_doc;
    }
    VelaSettings *getSettings() const
    {
        return m_settings;
    }
    VelaMainView *getMainView() const
    {
        return m_mainView;
    }
    /// Entries fetched by getentries requests, oldest first; the window owns them until it goes
    /// (an information window may still show an earlier copy of an entry fetched again).
    VelaEntryList *getRecEntries()
    {
        return &m_recEntries;
    }
    int getNetStatus() const
    {
        return m_netStatus;
    }
    bool getEditLock() const
    {
        return m_editLock;
    }
    /// The view the main view shows now, or null.
    VelaView *getCurrentView() const;

    // Settings and window options
    void readPreferences();
    void readOptions();
    void saveOptions();
    /// Writes the preferences and the password digest to the configuration file now.
    void savePreferences();

    // Shared formatting, the same in every view (forwarded to VelaFormat).
    static QString getHour(int hour);
    static QString getTime(const QTime &time);
    static QString getDay(const QDate &date);
    static QString getWeekDay(const QDate &date);
    static QString getWeekDay(int day);
    static QString getMonth(const QDate &date, bool shortName);
    static QString getDateTime(const QDateTime &dateTime);
    /// The program's own picture or the theme icon of that name, 16 pixels.
    static QPixmap getPixmap(const QString &name);
    /// Path of the program's own SVG picture of that name, or empty.
    static QString picturePath(const QString &name);
    /// The program's own picture, else the theme's icon of that name (old names mapped to freedesktop ones).
    static QIcon getIcon(const QString &name);

    // vCalendar and file-dialog helpers
    static QString vCalendarHead();
    static QString vCalendarTail();
    // The file dialogs' filters (forwarded to VelaCalendarFile).
    static QString getFilter();
    static QString getExtFilter();
    static QString getExtFilter(VelaCalendarFile::Format format);
    /// Appends suffix to the file name of url when it holds no "."; returns the local path.
    static QString setSuffix(QUrl &url, const QString &suffix);

    /// Where a session save puts the recovery copy of the calendar at url; window is the
    /// session group of the window, so that two windows on the same (or no) file keep apart.
    static QString recoveryFileName(const QString &url, const QString &window = QString());
    /// The full path of the program's configuration file.
    QString configFilePath() const;

    /// When set, the process quits once its last calendar window is gone (the program sets it; tests do not).
    static void setQuitWithLastWindow(bool quit);

    /// A temporary file (0600) that the window removes when it is destroyed; owned by the window.
    QTemporaryFile *createTempFile();

    // Entries shown and edited by dialogs
    /// Opens the entry dialog on entry; isNew means the entry was just created.
    void showEntryDialog(VelaEntry *entry, bool isNew);
    /// Shows entry in the entry information window; returns the answer given (0 none).
    int showEntryInfo(VelaEntry *entry, int mode, const QString &text);
    /// Offers the e-mail invitation for a changed entry.
    void informChanges(VelaEntry *entry);
    /// Reminds the user of the entries due together (one window lists them) and marks them given.
    void alarm(const VelaEntryList &entries);
    /// The window listing the reminders given and not dismissed; null before the first.
    VelaReminderDialog *reminderDialog() const
    {
        return m_reminderDialog;
    }
    /// Opens the calendar of the account id in a new window.
    void openRemote(int id);

    // Server connection
    /// Queues a request of that type; quiet requests show no error boxes.
    void netTask(int type, const QString &data, bool quiet);
    void setNetStatus(int status);
    QString getAccountName(quint32 id) const;
    /// Entries whose changes the server has not confirmed yet.
    int getPendingChanges() const;
    /// The connection signs in as the settings' Server, Port and User (after they changed), with the
    /// credential of the account's other windows, else with the digest it had. A digest given becomes the
    /// password every window of the account signs in with, and is stored at once.
    void signIn(const QString &digest = QString());
    /// The connection: its queue, time-outs, credential, the last synchronisation's outcome.
    const VelaConnection *getNetState() const
    {
        return m_net;
    }

    // VelaDocHost
    void showError(const QString &text) override;
    Answer askYesNo(const QString &caption, const QString &text) override;
    Answer askYesNoCancel(const QString &caption, const QString &text) override;
    void setSaveEnabled(bool enabled) override;
    bool runSaveAs() override;
    /// The window's persons and resources; asks the server for them while the list is empty.
    VelaAccountList *getAccounts() override;
    VelaAccountList *getAccountsForSave() override;
    void setOrigUserId(quint32 id) override;
    bool isQuietTask() const override;
    bool isAutoSave() const override;
    void fireReminders(const VelaEntryList &entries) override;
    void changeMade(std::unique_ptr<VelaDocChange> change) override;
    void changesForgotten() override;

    /// The user's changes of this window's calendar, for Edit → Undo and Redo.
    QUndoStack *undoStack() const
    {
        return m_undoStack;
    }

Q_SIGNALS:
    void accountsReady();
    void taskUserBusyReady(VelaEntryList *entries);
    void rightsReady();
    void entriesReceived();

public Q_SLOTS:
    // File
    void slotFileNewWindow();
    void slotFileNew();
    void slotFileOpen();
    void slotFileOpenRecent(const QUrl &url);
    void slotFileRemote();
    void slotFileSave();
    void slotFileSaveAs();
    void slotFileImport();
    void slotFileExport();
    void slotFileArchive();
    void slotFileClose();
    void slotFilePrint();
    /// The current view's print in the print preview.
    void slotFilePrintPreview();
    /// Asks for a file and writes the current view's print to it as PDF.
    void slotFileExportPdf();
    void slotFileQuit();
    // Edit
    void slotEditCut();
    void slotEditCopy();
    void slotEditPaste();
    /// Opens the search of the calendar's entries.
    void slotEditFind();
    /// Shows the day of the entry with that local id in the current view and selects it there.
    void showEntry(quint32 localid, const QDate &date);
    void slotEditDelete();
    void slotEditUndo();
    void slotEditRedo();
    // View
    void slotGoToday();
    void slotViewToolBar();
    void slotViewStatusBar();
    void slotView1Day();
    void slotView5Day();
    void slotView7Day();
    void slotViewMonth();
    void slotViewList();
    void slotStatusMsg(const QString &text);
    // Entries
    void slotEditEntry();
    void slotViewEntry();
    void slotNewEntry();
    void slotNewTodo();
    void slotPurgeCompleted();
    // Server
    void slotSynchronize();
    void slotAutoSync();
    void slotChangePass();
    // Configuration
    void slotPreferences();
    void slotAccels();
    void slotToolbar();
    void slotClipboardChanged();
    // Timers
    void slotAutoSave();
    void setAutoSaveTimer();
    void setAutoSyncTimer();

    /// Applies changed settings to the whole window.
    void updateAll();
    /// The views report their selected entry (or null and false when none is selected).
    void setCutCopy(VelaEntry *entry, bool selected);
    void setEditLock(bool lock) override;
    /// Hides the window into the system tray.
    void dock();
    /// Whether the desktop shows tray icons, so that a docked window can be reached again.
    static bool trayAvailable();
    /// Replaces the desktop's answer to trayAvailable() (tests); an empty function restores it.
    static void setTrayCheck(const std::function<bool()> &check);

protected:
    void initStatusBar();
    void initActions();
    void initDocument();
    void initView();

    bool queryClose() override;
    /// Minimising docks: the preference is on and there is a tray to dock into.
    bool docksToTray() const;
    /// Called when the last window of the process closes; stores the options.
    bool queryExit();
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void saveProperties(KConfigGroup &group) override;
    void readProperties(const KConfigGroup &group) override;

    // Server connection internals
    void startConnect(int type, const QString &data, bool quiet);
    void clearNet();
    /// Acts on a complete reply to the task in progress, then ends the task.
    void processReply(std::vector<VelaDoc::Part> &parts);

protected Q_SLOTS:
    void slotSocketConnect();
    void slotSocketRead();
    void slotSocketSend();
    void slotSocketError(int code);
    void slotSocketClose();

private:
    // VelaConnectionHost
    Server server() const override;
    VelaRequest::Header requestHeader() const override;
    int requestTimeout() const override;
    void replyReceived(std::vector<VelaDoc::Part> &parts) override;
    void finishTask() override;
    QString failureText(Failure failure, bool box) const override;
    void showFailure(const QString &box) override;
    void statusChanged(int status) override;
    void keepDigest(const QString &digest) override;
    /// The settings' Server, Port and User.
    VelaCredential::Account account() const;

    /// Opens url in the document, fetching a copy first when it is not a local file.
    bool openUrl(const QUrl &url);
    /// Makes the configuration file readable by the user alone (it holds the password digest).
    void protectConfigFile() const;
    /// Writes the configuration file, keeping it private.
    void syncConfig();
    /// The file name as caption, or for another user's calendar the owner and the access level.
    void setDocCaption(const QUrl &url, bool modified);
    /// How a user may use a remote calendar of the given access level, for its caption.
    static QString accessLevelText(int level);
    /// The entry selected in the current view, resolved to its stored entry for a recurrence instance.
    VelaEntry *selectedStoredEntry() const;
    /// Adds a new entry to the document and opens the entry dialog on it.
    void startNewEntry(VelaEntry *entry);
    /// The main toolbar's position in the code of the configuration file (2 top).
    int toolBarPosCode() const;
    /// Gives the reminders that waited for the window's first paint.
    void giveHeldReminders();
    /// Shows the entry of a reminder: a task in the entry dialog, an event on its day and in the information window.
    void showReminded(quint32 localid);
    /// The window's tray icon, registered on the first call: after the first paint, or on docking.
    KStatusNotifierItem *systemTray();
    /// Undo and Redo name the command they run, and wait while editing is locked.
    void updateUndoActions();
    /// Why a recorded change may not be undone (redone) on this calendar now, or empty.
    QString undoRefusal(const VelaDocChange &change, bool undo) const;
    /// No view keeps pointing at an entry that is about to be replaced or to leave the calendar.
    void clearSelections();

    KSharedConfigPtr m_config;
    VelaMainView *m_mainView = nullptr;
    VelaDoc *m_doc = nullptr;
    VelaSettings *m_settings = nullptr; // owned
    QUndoStack *m_undoStack = nullptr; // a child

    // Actions, owned by the action collection
    QAction *m_fileNewWindow = nullptr;
    QAction *m_fileNew = nullptr;
    QAction *m_fileOpen = nullptr;
    KRecentFilesAction *m_fileOpenRecent = nullptr;
    QAction *m_fileRemote = nullptr;
    QAction *m_fileSave = nullptr;
    QAction *m_fileSaveAs = nullptr;
    QAction *m_fileImport = nullptr;
    QAction *m_fileExport = nullptr;
    QAction *m_fileArchive = nullptr;
    QAction *m_fileClose = nullptr;
    QAction *m_filePrint = nullptr;
    QAction *m_filePrintPreview = nullptr;
    QAction *m_fileExportPdf = nullptr;
    QAction *m_fileQuit = nullptr;
    QAction *m_editCut = nullptr;
    QAction *m_editCopy = nullptr;
    QAction *m_editPaste = nullptr;
    QAction *m_editFind = nullptr;
    QAction *m_editDelete = nullptr;
    QAction *m_editUndo = nullptr;
    QAction *m_editRedo = nullptr;
    QAction *m_goToday = nullptr;
    QAction *m_view1Day = nullptr;
    QAction *m_view5Day = nullptr;
    QAction *m_view7Day = nullptr;
    QAction *m_viewMonth = nullptr;
    QAction *m_viewList = nullptr;
    QAction *m_newEntry = nullptr;
    QAction *m_newTodo = nullptr;
    QAction *m_purgeTodo = nullptr;
    QAction *m_editEntry = nullptr;
    QAction *m_viewEntry = nullptr;
    QAction *m_synchronize = nullptr;
    QAction *m_changePass = nullptr;
    QAction *m_preferencesAction = nullptr;
    QAction *m_keyBindings = nullptr;
    QAction *m_configureToolbars = nullptr;
    KToggleAction *m_viewToolBar = nullptr;
    KToggleAction *m_viewStatusBar = nullptr;

    QLabel *m_statusLabel = nullptr;
    VelaOnlineWidget *m_onlineWidget = nullptr;

    // Server connection
    VelaConnection *m_net = nullptr; // child
    int m_netStatus = 0;

    VelaAccountList m_accounts; // owns its accounts
    VelaEntryList m_recEntries; // owns its entries
    QList<QTemporaryFile *> m_tempFiles; // owned
    QTimer *m_autoSaveTimer = nullptr; // child
    QTimer *m_autoSyncTimer = nullptr; // child
    KStatusNotifierItem *m_systemTray = nullptr; // child
    bool m_quitAfterNet = false;
    bool m_editLock = false;
    bool m_painted = false;
    QList<quint32> m_heldReminders; // local ids of the entries
    QPointer<VelaReminderDialog> m_reminderDialog; // child

    // Dialogs of the window; parented to it
    QPointer<QDialog> m_entryDialog;
    QPointer<QDialog> m_entryInfo;
    QPointer<QDialog> m_remoteDialog;
    QPointer<QDialog> m_preferences;
    QPointer<QDialog> m_search;
};

#endif

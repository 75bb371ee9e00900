// SPDX-License-Identifier: GPL-2.0-or-later
// VelaApp: actions, status bar, tray docking and the commands behind the actions.
#include "app/velaapp.h"

#include "app/velaappentryhost.h"
#include "dialogs/velaentrydialog.h"
#include "dialogs/velasearchdialog.h"

#include "app/velaonlinewidget.h"
#include "app/velapreferences.h"
#include "app/velasettings.h"
#include "app/velaundocommand.h"
#include "document/velaarchive.h"
#include "document/velaarchiver.h"
#include "document/veladoc.h"
#include "document/veladocchange.h"
#include "model/velaclock.h"
#include "model/veladesktop.h"
#include "model/veladrag.h"
#include "model/velawire.h"
#include "views/veladayview.h"
#include "views/velalistview.h"
#include "views/velamainview.h"
#include "views/velamonthview.h"
#include "views/velaprint.h"
#include "views/velaview.h"

#include <KActionCollection>
#include <KLocalizedString>
#include <KMessageBox>
#include <KRecentFilesAction>
#include <KShortcutsDialog>
#include <KStandardAction>
#include <KStatusNotifierItem>
#include <KToggleAction>
#include <KToolBar>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSaveFile>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>

namespace
{
/// What the print commands of the window paint: the view as it is on screen.
VelaPrint::Painter viewPainter(const VelaView *view)
{
    // Nothing is painted here: the returned function draws when the print code calls it. It holds
    // the bare view pointer, so it must not be kept longer than the view lives.
    return [view](QPainter &p, QPrinter &printer) {
        view->print(p, printer);
    };
}
}

// The online widget is only placed here, so it has to exist before this runs. It is added as a
// permanent widget, which temporary status messages do not cover, while the label takes the spare
// width through its stretch of 10.
void VelaApp::initStatusBar()
{
    m_statusLabel = new QLabel(i18n("Ready."), statusBar());
    m_statusLabel->setObjectName(QStringLiteral("statusMessage"));
    m_statusLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    statusBar()->addWidget(m_statusLabel, 10);
    statusBar()->addPermanentWidget(m_onlineWidget, 0);
}

// Fills the action collection, then builds the menus and toolbars from it. The rules further down
// (updateUndoActions(), setEditLock(), setCutCopy(), slotClipboardChanged()) use the action
// pointers without a null check, so this has to run before any of them.
void VelaApp::initActions()
{
    KActionCollection *ac = actionCollection();

    // A plain action of our own, with its label, picture, single-key shortcut and tool tip.
    auto add = [this, ac](const char *name, const QString &text, const char *icon, int key, void (VelaApp::*slot)(), const QString &tip) {
        // The name is the key under which the XML description and the saved shortcuts find the
        // action, so renaming one detaches it from both.
        QAction *action = ac->addAction(QString::fromLatin1(name));
        action->setText(text);
        if (icon)
            action->setIcon(getIcon(QString::fromLatin1(icon)));
        // A key of 0 leaves the action without a shortcut. The key is set as the default one, so
        // that the shortcuts dialog can tell it from the user's own choice and go back to it.
        if (key)
            ac->setDefaultShortcut(action, QKeySequence(key));
        action->setToolTip(tip);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };

    // A standard action, its connection type given: KStandardAction::create()'s
    // default, -1, is no Qt::ConnectionType, and the sanitizers say so. As
    // there, the toolbar dialog is opened queued (it rebuilds the toolbars).
    auto standard = [this, ac](KStandardAction::StandardAction id, auto slot) {
        return KStandardAction::create(id, this, slot, ac, id == KStandardAction::ConfigureToolbars ? Qt::QueuedConnection : Qt::AutoConnection);
    };

    m_fileNewWindow = add("file_new_window", i18n("New &Window"), "window_new", 0, &VelaApp::slotFileNewWindow, i18n("Opens a new calendar window"));
    m_fileNew = standard(KStandardAction::New, &VelaApp::slotFileNew);
    m_fileNew->setText(i18n("New calendar"));
    m_fileNew->setToolTip(i18n("Creates a new calendar"));
    m_fileOpen = standard(KStandardAction::Open, &VelaApp::slotFileOpen);
    m_fileOpen->setToolTip(i18n("Opens an existing calendar"));
    m_fileOpenRecent = KStandardAction::openRecent(this, &VelaApp::slotFileOpenRecent, ac);
    m_fileOpenRecent->setToolTip(i18n("Opens a recently used calendar file"));
    m_fileRemote = add("file_remote", i18n("Open Remote &Calendar..."), nullptr, 0, &VelaApp::slotFileRemote, i18n("Opens a calendar from the server"));
    m_fileSave = standard(KStandardAction::Save, &VelaApp::slotFileSave);
    m_fileSave->setToolTip(i18n("Saves the actual calendar"));
    m_fileSaveAs = standard(KStandardAction::SaveAs, &VelaApp::slotFileSaveAs);
    m_fileSaveAs->setToolTip(i18n("Saves the actual calendar as..."));
    m_fileImport =
        add("file_import", i18n("&Import..."), "fileimport", 0, &VelaApp::slotFileImport, i18n("Import calendar entries from an iCalendar or vCalendar file"));
    m_fileExport =
        add("file_export", i18n("&Export..."), "fileexport", 0, &VelaApp::slotFileExport, i18n("Export the calendar to an iCalendar or vCalendar file"));
    m_fileArchive = add("file_archive", i18n("&Archive Old Entries..."), nullptr, 0, &VelaApp::slotFileArchive, i18n("Archive old calendar entries"));
    m_fileClose = standard(KStandardAction::Close, &VelaApp::slotFileClose);
    m_fileClose->setToolTip(i18n("Closes the actual calendar"));
    m_filePrint = standard(KStandardAction::Print, &VelaApp::slotFilePrint);
    m_filePrint->setToolTip(i18n("Prints out the current calendar view"));
    m_filePrintPreview = standard(KStandardAction::PrintPreview, &VelaApp::slotFilePrintPreview);
    m_filePrintPreview->setToolTip(i18n("Shows the print of the current calendar view before it is printed"));
    m_fileExportPdf = add("file_export_pdf",
                          i18n("Export as &PDF..."),
                          "application-pdf",
                          0,
                          &VelaApp::slotFileExportPdf,
                          i18n("Writes the print of the current calendar view to a PDF file"));
    m_fileQuit = standard(KStandardAction::Quit, &VelaApp::slotFileQuit);
    m_fileQuit->setToolTip(i18n("Quits the application"));

    m_editCut = standard(KStandardAction::Cut, &VelaApp::slotEditCut);
    m_editCut->setToolTip(i18n("Cuts the selected entry and puts it to the clipboard"));
    m_editCopy = standard(KStandardAction::Copy, &VelaApp::slotEditCopy);
    m_editCopy->setToolTip(i18n("Copies the selected entry to the clipboard"));
    m_editPaste = standard(KStandardAction::Paste, &VelaApp::slotEditPaste);
    m_editPaste->setToolTip(i18n("Pastes the clipboard contents to actual position"));
    m_editFind = standard(KStandardAction::Find, &VelaApp::slotEditFind);
    m_editFind->setToolTip(i18n("Finds entries by their title, description or attendees"));
    // Has to exist before the connections and the updateUndoActions() call below, which read it.
    // As a child of the window it is deleted with it, and so are the commands on it, whose
    // callbacks point to the window.
    m_undoStack = new QUndoStack(this);
    m_editUndo = standard(KStandardAction::Undo, &VelaApp::slotEditUndo);
    m_editUndo->setToolTip(i18n("Takes back the last change of entries"));
    m_editRedo = standard(KStandardAction::Redo, &VelaApp::slotEditRedo);
    m_editRedo->setToolTip(i18n("Makes the change taken back last again"));
    // The signals are connected in two loops because the text signals carry a string and the
    // others a bool, and one braced list can hold only one pointer type. updateUndoActions() takes
    // no argument, so it serves both kinds and reads the state from the stack.
    for (auto changed : {&QUndoStack::undoTextChanged, &QUndoStack::redoTextChanged})
        connect(m_undoStack, changed, this, &VelaApp::updateUndoActions);
    for (auto changed : {&QUndoStack::canUndoChanged, &QUndoStack::canRedoChanged})
        connect(m_undoStack, changed, this, &VelaApp::updateUndoActions);
    // The stack signals only changes, so the labels and the disabled state for the still empty
    // stack must be set once by hand.
    updateUndoActions();
    m_editDelete = add("edit_delete", i18n("&Delete Event"), "editdelete", Qt::Key_Delete, &VelaApp::slotEditDelete, i18n("Delete the selected event"));

    m_goToday = add("go_today", i18n("&Go to Today"), "gotoday", Qt::Key_G, &VelaApp::slotGoToday, i18n("Go to todays date"));
    m_view1Day = add("view_1_day", i18n("View &1 Day"), "view1", Qt::Key_1, &VelaApp::slotView1Day, i18n("View 1 calendar day"));
    m_view5Day = add("view_5_day", i18n("View &5 Days"), "view5", Qt::Key_5, &VelaApp::slotView5Day, i18n("View 5 calendar days"));
    m_view7Day = add("view_7_day", i18n("View &7 Days"), "view7", Qt::Key_7, &VelaApp::slotView7Day, i18n("View 7 calendar days"));
    m_viewMonth = add("view_month", i18n("View &Month"), "viewmonth", Qt::Key_M, &VelaApp::slotViewMonth, i18n("View calendar month"));
    m_viewList = add("view_list", i18n("View &List"), "viewlist", Qt::Key_L, &VelaApp::slotViewList, i18n("View list of calendar entries"));

    m_newEntry = add("new_entry", i18n("&New Event"), "newappointment", Qt::Key_N, &VelaApp::slotNewEntry, i18n("Create a new event"));
    m_newTodo = add("new_todo", i18n("New &To-Do Task"), "newtodo", Qt::Key_T, &VelaApp::slotNewTodo, i18n("Create a new to-do task"));
    m_purgeTodo = add("purge_todo", i18n("&Purge To-Do Tasks"), "edittrash", 0, &VelaApp::slotPurgeCompleted, i18n("Remove completed To-Do tasks"));
    m_editEntry = add("edit_entry", i18n("&Edit Event"), "edit", Qt::Key_E, &VelaApp::slotEditEntry, i18n("Edit the selected event"));
    m_viewEntry = add("view_entry", i18n("&View Event"), "info", Qt::Key_I, &VelaApp::slotViewEntry, i18n("View the selected event"));
    m_synchronize = add("synchronize", i18n("&Synchronize"), "synchronize", Qt::Key_S, &VelaApp::slotSynchronize, i18n("Synchronize calendar with the server"));
    m_changePass = add("changepass", i18n("&Change Password..."), nullptr, 0, &VelaApp::slotChangePass, i18n("Change password on the server"));

    m_preferencesAction = standard(KStandardAction::Preferences, &VelaApp::slotPreferences);
    m_preferencesAction->setToolTip(i18n("Change settings in preferences"));
    m_keyBindings = standard(KStandardAction::KeyBindings, &VelaApp::slotAccels);
    m_keyBindings->setToolTip(i18n("Change configured shortcuts"));
    m_configureToolbars = standard(KStandardAction::ConfigureToolbars, &VelaApp::slotToolbar);
    m_configureToolbars->setToolTip(i18n("Change toolbar contents"));
    // The standard action for showing a toolbar is created as a toggle but returned as a plain
    // QAction. The cast gives back the type whose checked state slotViewToolBar() reads.
    m_viewToolBar = qobject_cast<KToggleAction *>(standard(KStandardAction::ShowToolbar, &VelaApp::slotViewToolBar));
    m_viewToolBar->setToolTip(i18n("Enables/disables the toolbar"));
    m_viewStatusBar = qobject_cast<KToggleAction *>(standard(KStandardAction::ShowStatusbar, &VelaApp::slotViewStatusBar));
    m_viewStatusBar->setToolTip(i18n("Enables/disables the statusbar"));

    // Nothing to save in a new, untitled calendar.
    m_fileSave->setEnabled(false);

    // The component name decides where the XML description is looked up, so it must be set before
    // createGUI().
    setComponentName(QStringLiteral("orvia"), i18n("Orvia"));
    // Comes after all actions are in the collection, because the description refers to them by
    // name and a name not yet registered would get no menu item or button.
    createGUI(QStringLiteral("orviaui.rc"));
}

void VelaApp::slotStatusMsg(const QString &text)
{
    // A temporary message hides the normal widgets of a status bar, this label among them, so it
    // is cleared first or the new text would stay covered.
    statusBar()->clearMessage();
    m_statusLabel->setText(text);
}

// Both follow-ups start from the hidden window: held reminders are given from the event loop,
// after this event is finished, and a minimised window is docked. dock() takes the minimised state
// away before it hides, so a hide event it causes fails the isMinimized() test and does not dock
// again.
void VelaApp::hideEvent(QHideEvent *event)
{
    KXmlGuiWindow::hideEvent(event);
    // A window hidden before its first paint does not hold back its reminders.
    if (!m_heldReminders.isEmpty())
        QTimer::singleShot(0, this, &VelaApp::giveHeldReminders);
    if (isMinimized() && docksToTray())
        dock();
}

void VelaApp::changeEvent(QEvent *event)
{
    KXmlGuiWindow::changeEvent(event);
    // Not every platform hides a window it minimises; docking must not depend on that.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && isVisible() && docksToTray())
        QTimer::singleShot(0, this, [this]() {
            // Everything is tested again because the timer fires later: by then the user may have
            // restored the window, or hideEvent() may already have docked it. With the window as
            // the timer's context the function is not called once the window is gone.
            if (isMinimized() && isVisible() && docksToTray())
                dock();
        });
}

namespace
{
// Replaces the platform test for all windows of the process while it is set. An empty function
// means that the platform is asked.
std::function<bool()> s_trayCheck;
}

bool VelaApp::trayAvailable()
{
    if (s_trayCheck)
        return s_trayCheck();
    // KStatusNotifierItem shows its icon through a StatusNotifier host, else in a legacy system tray.
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // The connection is tested first because the bus interface is null without one. Asking whether
    // the watcher is registered avoids building a proxy for a service that is not there.
    if (bus.isConnected() && bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        QDBusInterface watcher(QStringLiteral("org.kde.StatusNotifierWatcher"),
                               QStringLiteral("/StatusNotifierWatcher"),
                               QStringLiteral("org.kde.StatusNotifierWatcher"),
                               bus);
        // A running watcher is not enough: without a registered host nobody draws the icon. If the
        // property cannot be read, the invalid value converts to false and the legacy tray is
        // tried next.
        if (watcher.property("IsStatusNotifierHostRegistered").toBool())
            return true;
    }
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void VelaApp::setTrayCheck(const std::function<bool()> &check)
{
    s_trayCheck = check;
}

// Both are needed, since a window hidden without a tray would leave no icon to bring it back. The
// setting is tested first, so no D-Bus call is made when docking is switched off.
bool VelaApp::docksToTray() const
{
    return m_settings->dock && trayAvailable();
}

void VelaApp::dock()
{
    // The icon is made active before the window is hidden, so that there is something to click
    // once the window has gone.
    systemTray()->setStatus(KStatusNotifierItem::Active);
    // Coming back from the tray the window must not reappear minimised.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    hide();
}

// File commands

void VelaApp::slotFileNewWindow()
{
    // The new window gets no parent and its pointer is not kept, so it does not depend on this one
    // and stays open when this one closes.
    auto *window = new VelaApp;
    window->show();
}

void VelaApp::slotFileNew()
{
    // A false answer stops the command before the document is touched, so the calendar that is
    // open stays as it was.
    if (!m_doc->saveModified())
        return;
    m_doc->newDocument();
    setDocCaption(m_doc->URL(), false);
    // An index of -1 unselects the recent file, as the new calendar belongs to none of them.
    m_fileOpenRecent->setCurrentItem(-1);
}

// The question about unsaved changes comes before the file dialog, so a user who cancels there is
// not asked for a file. The label keeps its text until the next message, which is why the last
// line runs on every path, cancelled ones included.
void VelaApp::slotFileOpen()
{
    slotStatusMsg(i18n("Opening file..."));
    if (m_doc->saveModified()) {
        const QUrl url = QFileDialog::getOpenFileUrl(this, i18n("Open File..."), QUrl(), getFilter());
        if (!url.isEmpty()) {
            openUrl(url);
            setDocCaption(url, false);
            m_fileOpenRecent->addUrl(url);
        }
    }
    slotStatusMsg(i18n("Ready."));
}

void VelaApp::slotFileOpenRecent(const QUrl &url)
{
    slotStatusMsg(i18n("Opening file..."));
    if (m_doc->saveModified()) {
        openUrl(url);
        setDocCaption(url, false);
    }
    slotStatusMsg(i18n("Ready."));
}

void VelaApp::slotFileSave()
{
    // An untitled calendar has no file to write to, so the user is asked for one. slotFileSaveAs()
    // sets its own status messages, so this method returns before setting any.
    if (m_doc->isUntitled()) {
        slotFileSaveAs();
        return;
    }
    slotStatusMsg(i18n("Saving file..."));
    QUrl url = m_doc->URL();
    m_doc->saveDocument(url, true);
    slotStatusMsg(i18n("Ready."));
}

void VelaApp::slotFileSaveAs()
{
    slotStatusMsg(i18n("Saving file with a new filename..."));
    // The document asks before it overwrites, so the file dialog must not ask as well.
    QUrl url = QFileDialog::getSaveFileUrl(this,
                                           i18n("Save as..."),
                                           QUrl::fromLocalFile(QDir::currentPath() + QLatin1Char('/')),
                                           getFilter(),
                                           nullptr,
                                           QFileDialog::DontConfirmOverwrite);
    // An empty URL means that the dialog was cancelled; document, caption and recent files then
    // stay as they are.
    if (!url.isEmpty()) {
        m_doc->saveDocument(url, false);
        m_fileOpenRecent->addUrl(url);
        // The modified state is read after the save, so the caption shows what the save left
        // behind and does not assume that it succeeded.
        setDocCaption(url, m_doc->isModified());
    }
    slotStatusMsg(i18n("Ready."));
}

void VelaApp::slotFileClose()
{
    close();
}

void VelaApp::slotFileQuit()
{
    slotStatusMsg(i18n("Exiting..."));
    // Counted before close(), while this window is surely still in the list. Options are saved and
    // the clipboard is cleared only when the last window goes; with others open, copied entries
    // must stay available to them.
    const bool last = KMainWindow::memberList().count() == 1;
    if (last)
        saveOptions();
    // Only once the window really closes: cancelling the save question keeps what was copied.
    if (!close()) {
        // Unless the window waits for the network, the user chose to stay.
        if (!m_quitAfterNet)
            slotStatusMsg(i18n("Ready."));
        return;
    }
    if (!last)
        return;
    // Where the platform cannot tell who owns the clipboard, our own transfer object says it.
    QClipboard *clipboard = QApplication::clipboard();
    // The cast gives null for data of another program and for no data at all, so a clipboard that
    // is not known to be ours is left alone.
    if (clipboard->ownsClipboard() || qobject_cast<const VelaDrag *>(clipboard->mimeData()))
        clipboard->clear();
}

namespace
{
// The format the file dialog's chosen filter names; fallback for all files.
VelaCalendarFile::Format filterFormat(const QString &filter, VelaCalendarFile::Format fallback)
{
    // The chosen filter is compared as a whole string with the ones getExtFilter() gives for each
    // format, so both sides must come from that function. An empty filter matches neither and
    // yields the fallback, just as the filter for all files does.
    for (VelaCalendarFile::Format format : {VelaCalendarFile::VCalendar, VelaCalendarFile::ICalendar}) {
        if (filter == VelaApp::getExtFilter(format))
            return format;
    }
    return fallback;
}
}

void VelaApp::slotFileImport()
{
    QString filter;
    const QUrl url = QFileDialog::getOpenFileUrl(this, i18n("Import from file..."), QUrl(), getExtFilter(), &filter);
    if (url.isEmpty())
        return;
    // The file is fetched whole into memory, so remote and local URLs are handled alike and the
    // buffer can serve both the format test and the import. The array must outlive the buffer,
    // which only refers to it.
    QByteArray data;
    if (!VelaDesktop::fetch(url, &data))
        return;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // The file's suffix, else the filter chosen, else what the file says it is.
    const VelaCalendarFile::Format format = VelaCalendarFile::formatOf(url.fileName(), filterFormat(filter, VelaCalendarFile::contentFormat(&buffer)));
    // The function exists to end the ChangeScope as soon as the import returns, before a message
    // box starts its own event loop. The whole import runs within one scope, whose undo text for a
    // file named plan.ics reads "Import 'plan.ics'".
    const VelaImportReport report = [&]() {
        const VelaDoc::ChangeScope change(m_doc, i18nc("@action undoable, %1 a file name", "Import '%1'", url.fileName()), {});
        return VelaCalendarFile::importCalendar(format, m_doc, &buffer);
    }();
    // An error is shown alone; the list of changed or left out entries appears only when there was
    // none. An import without either ends silently.
    if (!report.error().isEmpty())
        showError(report.error());
    // What was imported stays; the user must still learn what was changed or left out.
    else if (!report.isEmpty())
        KMessageBox::information(this, report.messages().join(QLatin1Char('\n')));
}

void VelaApp::slotFileExport()
{
    QString filter;
    QUrl url = QFileDialog::getSaveFileUrl(this,
                                           i18n("Export to file..."),
                                           QUrl::fromLocalFile(QDir::currentPath() + QLatin1Char('/')),
                                           getExtFilter(),
                                           &filter,
                                           QFileDialog::DontConfirmOverwrite);
    if (url.isEmpty())
        return;
    // QSaveFile writes to a path in the local file system, so a remote target is refused before a
    // path is formed.
    if (!url.isLocalFile()) {
        showError(i18n("Cannot write to the file."));
        return;
    }
    // The suffix typed decides, else the filter chosen.
    const VelaCalendarFile::Format format = VelaCalendarFile::formatOf(url.fileName(), filterFormat(filter, VelaCalendarFile::VCalendar));
    // The overwrite question is asked about the path that comes out of setSuffix(), which can
    // differ from the name the dialog saw. That is why the dialog was told not to ask: it might
    // have asked about another file.
    const QString path = setSuffix(url, VelaCalendarFile::suffix(format));
    if (QFile::exists(path) && askYesNo(i18n("File exists"), i18n("Do you want to overwrite existing file?")) != Yes)
        return;
    // QSaveFile writes to a temporary file and puts it in place of the target only in commit().
    // The tests run from left to right and stop at the first failure, so a failed export never
    // reaches commit() and an existing file keeps its old contents.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !VelaCalendarFile::exportCalendar(format, m_doc, &file) || !file.commit())
        showError(i18n("Cannot write to the file."));
}

void VelaApp::slotFileArchive()
{
    VelaArchive dialog(this);
    dialog.setURL(m_settings->archiveFile);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QUrl url = dialog.getURL();
    if (url.isEmpty())
        return;
    VelaArchiver archiver(m_doc);
    // Called before the archiver removes entries from the document: the views hold pointers to
    // their selected entries, which must be dropped while those entries still exist.
    archiver.setAboutToRemove([this](const VelaEntryList &) {
        clearSelections();
    });
    const VelaArchiver::Result result = archiver.archive(url, dialog.getDate());
    // A cancelled run and an archive that was not read end without a message from here. The two
    // refusals name their reason, and the other results go on below.
    switch (result) {
    case VelaArchiver::Cancelled:
    case VelaArchiver::ArchiveNotRead:
        return;
    case VelaArchiver::SameFile:
        showError(i18n("You cannot archive to same file."));
        return;
    case VelaArchiver::NotYours:
        showError(i18n("Selected archive file is not yours."));
        return;
    default:
        break;
    }
    // Reached only when the run was neither cancelled nor refused, so a rejected file does not
    // become the next suggestion. A run that found nothing to archive still keeps its file.
    m_settings->archiveFile = url;
    if (result == VelaArchiver::NothingArchived)
        KMessageBox::information(this, i18n("No calendar entries matched the archive criteria. Nothing archived."));
    else if (result == VelaArchiver::Archived)
        KMessageBox::information(this, i18np("%1 calendar entry was archived.", "%1 calendar entries were archived.", archiver.count()));
}

void VelaApp::slotFilePrint()
{
    slotStatusMsg(i18n("Printing..."));
    // Without a current view nothing is printed, but the status text is still set back.
    if (VelaView *view = getCurrentView())
        VelaPrint::print(this, viewPainter(view));
    slotStatusMsg(i18n("Ready."));
}

void VelaApp::slotFilePrintPreview()
{
    if (VelaView *view = getCurrentView())
        VelaPrint::preview(this, viewPainter(view));
}

void VelaApp::slotFileExportPdf()
{
    VelaView *view = getCurrentView();
    if (!view)
        return;
    // Beside the calendar and named after it, where it has a file.
    const QFileInfo calendar(m_doc->URL().toLocalFile());
    // completeBaseName() cuts off only the last suffix, so for plan.old.ics the suggestion is
    // plan.old.pdf in the same directory. An untitled calendar gets just the current directory,
    // without a name.
    const QString suggested =
        m_doc->isUntitled() ? QDir::currentPath() + QLatin1Char('/') : calendar.absoluteDir().filePath(calendar.completeBaseName() + QStringLiteral(".pdf"));
    const QString chosen = QFileDialog::getSaveFileName(this, i18n("Export as PDF"), suggested, i18n("PDF files") + QStringLiteral(" (*.pdf)"));
    if (chosen.isEmpty())
        return;
    QUrl url = QUrl::fromLocalFile(chosen);
    const QString path = setSuffix(url, QStringLiteral(".pdf"));
    slotStatusMsg(i18n("Printing..."));
    // Filled in by the export when it fails; it is shown only after a false return.
    QString error;
    if (!VelaPrint::exportPdf(path, viewPainter(view), &error))
        showError(error);
    slotStatusMsg(i18n("Ready."));
}

void VelaApp::slotPreferences()
{
    // Made on first use and kept; every opening starts again from the settings.
    auto *dialog = qobject_cast<VelaPreferences *>(m_preferences.data());
    if (!dialog) {
        dialog = new VelaPreferences(this);
        m_preferences = dialog;
    }
    dialog->updateData();
    dialog->show();
    // show() does nothing for a dialog that is already open, perhaps behind other windows, so it
    // is raised and activated as well.
    dialog->raise();
    dialog->activateWindow();
}

// Edit commands

void VelaApp::slotEditCut()
{
    if (VelaView *view = getCurrentView())
        view->cut();
}

void VelaApp::slotEditCopy()
{
    if (VelaView *view = getCurrentView())
        view->copy();
}

void VelaApp::slotEditPaste()
{
    if (VelaView *view = getCurrentView())
        view->paste();
}

void VelaApp::slotEditFind()
{
    // Made on first use and kept with its text and range, like the preferences.
    auto *dialog = qobject_cast<VelaSearchDialog *>(m_search.data());
    if (!dialog) {
        dialog = new VelaSearchDialog(m_doc, this);
        // Connected only where the dialog is made; doing it at each opening would add a connection
        // every time, and one chosen entry would call showEntry() repeatedly.
        connect(dialog, &VelaSearchDialog::entryChosen, this, &VelaApp::showEntry);
        m_search = dialog;
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    dialog->searchField()->setFocus();
    // With the old text selected, typing replaces it, while leaving it alone repeats the last
    // search.
    dialog->searchField()->selectAll();
}

void VelaApp::showEntry(quint32 localid, const QDate &date)
{
    // The dialog stays open while the calendar changes, so it hands over an id and not a pointer.
    // If the entry has been deleted meanwhile, nothing happens and the view keeps its date.
    VelaEntry *entry = m_doc->getEntry(localid);
    if (!entry)
        return;
    m_mainView->setDate(date);
    // Of a series, the occurrence of that day is the one the view shows.
    VelaEntry *shown = entry;
    // Skipped when the stored entry itself starts on that day. For a weekly series that began on 3
    // March and a date of 17 March, the occurrence starting on the 17th is taken. If one covers
    // the day but began on the 16th, no start matches and the first occurrence is used; with none
    // at all the stored entry is selected.
    if (entry->recurringtype != 0 && entry->start.date() != date) {
        const VelaEntryList occurrences = entry->instances(date, date);
        auto it = std::find_if(occurrences.cbegin(), occurrences.cend(), [&date](const VelaEntry *e) {
            return e->start.date() == date;
        });
        if (it != occurrences.cend())
            shown = *it;
        else if (!occurrences.isEmpty())
            shown = occurrences.first();
    }
    if (VelaView *view = getCurrentView())
        view->setSelectedEntry(shown, true);
}

void VelaApp::slotEditDelete()
{
    if (VelaView *view = getCurrentView())
        view->del();
}

void VelaApp::slotEditUndo()
{
    // The lock is tested here as well as in the action's enabled state, so a call that does not
    // come through the action is held back too.
    if (m_editLock || !m_undoStack->canUndo())
        return;
    // Undoing can remove entries that a view has selected, so the views let go of their pointers
    // first. slotEditRedo() does the same.
    clearSelections();
    m_undoStack->undo();
}

void VelaApp::slotEditRedo()
{
    if (m_editLock || !m_undoStack->canRedo())
        return;
    clearSelections();
    m_undoStack->redo();
}

// Takes over the change and hands it to a command that the stack then owns. push() discards
// commands that were undone and calls redo() on the new one at once. The two callbacks let the
// command ask this window for permission and show an error without knowing the window class.
void VelaApp::changeMade(std::unique_ptr<VelaDocChange> change)
{
    auto refusal = [this](const VelaDocChange &c, bool undo) {
        return undoRefusal(c, undo);
    };
    auto report = [this](const QString &text) {
        showError(text);
    };
    m_undoStack->push(new VelaUndoCommand(std::move(change), m_doc, refusal, report));
}

void VelaApp::changesForgotten()
{
    // Deletes the commands along with the changes they hold. The signals this sends bring the menu
    // texts and the enabled state up to date.
    m_undoStack->clear();
}

// An empty string means that the step is allowed. The rights are read at the moment of the undo or
// redo, so one that was allowed when the change was made can be refused later. If a step needs
// both writing and deleting and the user may only write, the second test refuses it.
QString VelaApp::undoRefusal(const VelaDocChange &change, bool undo) const
{
    const int needs = change.needs(undo);
    const int right = m_doc->getOrigRight();
    if (((needs & VelaDocChange::Writes) && !VelaWire::mayWrite(right)) || ((needs & VelaDocChange::Deletes) && !VelaWire::mayDelete(right))) {
        return undo ? i18n("Cannot undo %1: your access to this calendar does not allow it.", change.text())
                    : i18n("Cannot redo %1: your access to this calendar does not allow it.", change.text());
    }
    return QString();
}

// An action is usable only if the stack has a step and the edit lock is off. The lock is no part
// of the stack and sends no signal from it, so setEditLock() has to call this itself.
void VelaApp::updateUndoActions()
{
    const QString undo = m_undoStack->undoText();
    const QString redo = m_undoStack->redoText();
    m_editUndo->setText(undo.isEmpty() ? i18n("&Undo") : i18nc("@action %1 is what the user did", "&Undo %1", undo));
    m_editRedo->setText(redo.isEmpty() ? i18n("Re&do") : i18nc("@action %1 is what the user did", "Re&do %1", redo));
    m_editUndo->setEnabled(m_undoStack->canUndo() && !m_editLock);
    m_editRedo->setEnabled(m_undoStack->canRedo() && !m_editLock);
}

void VelaApp::clearSelections()
{
    // The document can report changes when there is no main view, and then there is nothing to
    // clear.
    if (!m_mainView)
        return;
    // All four views are cleared, not only the current one, because a hidden view can also hold a
    // selected entry.
    const QList<VelaView *> views = {m_mainView->getDayView(), m_mainView->getMonthView(), m_mainView->getListView(), m_mainView->getSmallView()};
    for (VelaView *view : views) {
        if (view)
            view->clearSelectedEntry(false);
    }
}

// View commands

void VelaApp::slotGoToday()
{
    m_mainView->setDate(VelaClock::today());
}

void VelaApp::slotViewToolBar()
{
    // A toggle changes its state before it sends triggered, so isChecked() already gives the new
    // state; slotViewStatusBar() relies on this too.
    toolBar(QStringLiteral("mainToolBar"))->setVisible(m_viewToolBar->isChecked());
}

void VelaApp::slotViewStatusBar()
{
    statusBar()->setVisible(m_viewStatusBar->isChecked());
}

void VelaApp::slotView1Day()
{
    // The first number picks the view (0 for days, 1 for month, 2 for list), the second the number
    // of days; month and list pass 0 for it.
    m_mainView->setMainView(0, 1);
}

void VelaApp::slotView5Day()
{
    m_mainView->setMainView(0, 5);
}

void VelaApp::slotView7Day()
{
    m_mainView->setMainView(0, 7);
}

void VelaApp::slotViewMonth()
{
    m_mainView->setMainView(1, 0);
}

void VelaApp::slotViewList()
{
    m_mainView->setMainView(2, 0);
}

// Entry commands

VelaEntry *VelaApp::selectedStoredEntry() const
{
    VelaView *view = getCurrentView();
    VelaEntry *entry = view ? view->getSelectedEntry() : nullptr;
    // The views also select single occurrences of a series, which are not stored themselves. One
    // with a parentId of 12 leads to the stored entry 12, so editing and viewing work on the whole
    // series. The result is null without a view or a selection.
    if (entry && entry->parentId != 0)
        entry = m_doc->getEntry(entry->parentId);
    return entry;
}

void VelaApp::startNewEntry(VelaEntry *entry)
{
    // Taken before the dialog runs, because a cancelled dialog deletes the entry and the pointer
    // may then only be compared, not followed. The lookup by id afterwards tells whether the entry
    // still exists.
    const quint32 localid = entry->localid;
    // Remembered before addEntry() so that a cancelled dialog can put the state back. A calendar
    // that already had unsaved changes stays marked as modified.
    const bool wasModified = m_doc->isModified();
    m_doc->addEntry(entry);
    m_doc->slotUpdateAllViews(nullptr);
    showEntryDialog(entry, true);
    // A cancelled dialog deletes the entry; only a stored one may be selected.
    if (m_doc->getEntry(localid) == entry) {
        if (VelaView *view = getCurrentView())
            view->setSelectedEntry(entry, true);
    } else if (!wasModified) {
        // Nothing was made: the calendar is as it was, with nothing to save.
        m_doc->setModified(false);
    }
}

void VelaApp::slotNewEntry()
{
    VelaView *view = getCurrentView();
    // A time range marked in the view gives start and end; the next full hour is used only when
    // there is none.
    if (view && view->hasSelection()) {
        startNewEntry(m_doc->newEntry(VelaWire::Event, view->getSelectionStart(), view->getSelectionEnd()));
        return;
    }
    const QDateTime now = VelaClock::now();
    // At 14:20 the event runs from 15:00 to 16:00. From 23:00 on the hour stays 23, because 24 is
    // no valid QTime hour; the event then starts at 23:00 today and ends at midnight.
    const int hour = now.time().hour() == 23 ? 23 : now.time().hour() + 1;
    const QDateTime start(now.date(), QTime(hour, 0));
    startNewEntry(m_doc->newEntry(VelaWire::Event, start, start.addSecs(3600)));
}

void VelaApp::slotNewTodo()
{
    // Start and end are the same moment, midnight at the beginning of tomorrow.
    const QDateTime tomorrow(VelaClock::today().addDays(1), QTime(0, 0));
    startNewEntry(m_doc->newEntry(VelaWire::Todo, tomorrow, tomorrow));
}

void VelaApp::slotEditEntry()
{
    if (VelaEntry *entry = selectedStoredEntry())
        showEntryDialog(entry, false);
}

void VelaApp::slotViewEntry()
{
    if (VelaEntry *entry = selectedStoredEntry())
        showEntryInfo(entry, 0, QString());
}

void VelaApp::slotPurgeCompleted()
{
    VelaEntryList completed = m_doc->getEntries(QDate(), VelaWire::Todo, false);
    // Drops the open tasks from this local list only, leaving the completed ones; the document is
    // not changed yet.
    completed.erase(std::remove_if(completed.begin(),
                                   completed.end(),
                                   [](const VelaEntry *task) {
                                       return !task->complete;
                                   }),
                    completed.end());
    // The ids are collected before anything is deleted: the scope needs them when it is made, and
    // the entry pointers must not be followed after deletion.
    QList<quint32> ids;
    for (const VelaEntry *task : std::as_const(completed))
        ids << task->localid;
    // Lives until the method returns, so all deletions belong to one change and are not undone
    // task by task.
    const VelaDoc::ChangeScope change(m_doc, i18nc("@action undoable", "Purge To-Do Tasks"), ids);
    for (VelaEntry *task : std::as_const(completed))
        m_doc->deleteEntry(task, false);
    // The views are told once after the loop, when no deleted task is left in the document for
    // them to show.
    m_doc->slotUpdateAllViews(nullptr);
}

void VelaApp::showEntryDialog(VelaEntry *entry, bool isNew)
{
    VelaEntryDialog::showEntryDialog(VelaAppEntryHost::forApp(this), entry, isNew, m_entryDialog);
}

// Configuration commands

void VelaApp::slotAccels()
{
    // Letters alone must be allowed, since actions here use such keys as G, N and T; the editor
    // would otherwise refuse them.
    KShortcutsDialog::showDialog(actionCollection(), KShortcutsEditor::LetterShortcutsAllowed, this);
}

void VelaApp::slotToolbar()
{
    // Saves the changed description and rebuilds menus and toolbars when the user accepts.
    configureToolbars();
}

void VelaApp::slotClipboardChanged()
{
    VelaView *view = getCurrentView();
    // Pasting depends on the current view as well as on the clipboard, and without a view it is
    // switched off.
    m_editPaste->setEnabled(view && view->mayPaste());
}

// Automatic saving

void VelaApp::setAutoSaveTimer()
{
    // The interval is set in minutes and the timer counts milliseconds, so 5 becomes 300000.
    // Starting a running timer begins its interval anew, which lets a changed setting take effect
    // at once.
    if (m_settings->autoSave)
        m_autoSaveTimer->start(m_settings->autoSaveInterval * 60000);
    else
        m_autoSaveTimer->stop();
}

void VelaApp::slotAutoSave()
{
    // An untitled calendar is left out because slotFileSave() would open a file dialog for it,
    // unasked, while the user is working.
    if (m_doc->isModified() && !m_doc->isUntitled())
        slotFileSave();
    // Started again after the save, so the next interval counts from its end and follows the
    // current settings.
    setAutoSaveTimer();
}

void VelaApp::updateAll()
{
    m_mainView->updateColors();
    setAutoSaveTimer();
    setAutoSyncTimer();
    // Covers the widgets of the whole application, so other open windows and dialogs are repainted
    // with the new settings too.
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets)
        widget->update();
}

// Enabling rules

void VelaApp::setEditLock(bool lock)
{
    // Worked out before the member is overwritten. Only a change from locked to unlocked counts;
    // switching off a lock that was not on refreshes nothing.
    const bool released = m_editLock && !lock;
    m_editLock = lock;
    m_synchronize->setEnabled(!lock);
    updateUndoActions();
    // An entry picked while the lock was on (the box pressed for a resize or a move, say)
    // would otherwise keep Edit, Cut and Delete disabled until it is picked again.
    if (released) {
        if (VelaView *view = getCurrentView())
            setCutCopy(view->getSelectedEntry(), view->hasSelectedEntry());
    }
}

// Works in two passes: the first sets all five actions by ownership, lock and rights, the second
// only switches Copy and View on again. Without an entry everything ends up disabled, even if
// selected is true.
void VelaApp::setCutCopy(VelaEntry *entry, bool selected)
{
    bool mayEdit = false;
    bool restricted = false;
    const int right = m_doc->getOrigRight();
    // Editing needs both ownership of the entry and a free lock, which is why setEditLock() must
    // store the new lock before it calls this.
    if (entry)
        mayEdit = m_doc->isOwner(entry) && !m_editLock;
    const bool otherCalendar = m_settings->origUserid != m_doc->getUserId();
    // In another user's calendar the rights can withdraw what ownership gave. An entry with access
    // 2 needs the right to delete as well as to write: with writing alone it is restricted, while
    // an entry with another access value is not.
    if (otherCalendar && entry && (!VelaWire::mayWrite(right) || (entry->access == 2 && !VelaWire::mayDelete(right)))) {
        mayEdit = false;
        restricted = true;
    }
    m_editEntry->setEnabled(mayEdit);
    m_viewEntry->setEnabled(mayEdit);
    m_editCopy->setEnabled(mayEdit);
    // Cutting removes the entry, so Cut follows the same rule as Delete and needs the right to
    // delete on top of mayEdit.
    m_editDelete->setEnabled(VelaWire::mayDelete(right) && mayEdit);
    m_editCut->setEnabled(VelaWire::mayDelete(right) && mayEdit);
    if (selected) {
        if (!entry)
            return;
        // A selected entry can be copied and viewed even while the lock is on, or if it is
        // restricted or owned by someone else, since neither changes the calendar. Edit, Cut and
        // Delete keep the result of the first pass.
        m_editCopy->setEnabled(true);
        m_viewEntry->setEnabled(true);
    }
    // Covers an entry that is passed without being selected: it can be viewed unless the rights
    // restricted it, but Copy stays as the first pass left it.
    if (entry && !restricted)
        m_viewEntry->setEnabled(true);
}

// SPDX-License-Identifier: GPL-2.0-or-later
#include "views/velaview.h"

#include <KGuiItem>
#include <KLocalizedString>
#include <KMessageBox>
#include <KStandardGuiItem>
#include <QApplication>
#include <QClipboard>
#include <QMetaObject>

#include "model/veladrag.h"
#include "model/velaentry.h"
#include "model/velawire.h"
#include "views/velaviewhost.h"
#include "widgets/uxpopupmenu.h"
#include "widgets/velapicture.h"

namespace
{
// Keeps the selected entry of a view and carries out the clipboard, delete and context menu
// commands on it, reaching the document, settings and window actions through the host found for
// the widget. Cut copies first and then deletes along the same path as Delete. Paste stores the
// decoded entry, goes to its date and selects it. Deleting and pasting each run inside a named
// change scope and finish by updating the views. The drag state here is shared by all views, so a
// drop in one can recognise a drag begun in another.
const QMimeData *s_dragData = nullptr;
const VelaDoc *s_dragDoc = nullptr;
bool s_dragStored = false;
}

VelaView::VelaView(QWidget *parent, QObject *controller, const char *name)
    : QWidget(parent)
    , m_controller(controller)
{
    if (name)
        setObjectName(QLatin1String(name));
    // The controller is a main view or a meeting planner: both offer setDate(QDate) as a slot.
    connect(this, &VelaView::setDateInternal, this, [this](const QDate &date) {
        // The guarded pointer turns null once the controller is destroyed. The direct call means
        // setDate() has finished when the signal returns, and paste() depends on that order.
        if (m_controller)
            QMetaObject::invokeMethod(m_controller, "setDate", Qt::DirectConnection, Q_ARG(QDate, date));
    });
}

VelaView::~VelaView() = default;

void VelaView::clearSelection()
{
}

QDateTime VelaView::getSelectionStart() const
{
    return QDateTime();
}

QDateTime VelaView::getSelectionEnd() const
{
    return QDateTime();
}

// A view that returns true here must also override getSelectionStart(), because paste() then takes
// the new start from it.
bool VelaView::hasSelection() const
{
    return false;
}

VelaViewHost *VelaView::getHost() const
{
    return VelaViewHost::find(this);
}

VelaDoc *VelaView::getDocument() const
{
    VelaViewHost *host = getHost();
    return host ? host->getDocument() : nullptr;
}

VelaSettings *VelaView::getSettings() const
{
    return VelaViewHost::settingsFor(this);
}

bool VelaView::getEditLock() const
{
    VelaViewHost *host = getHost();
    return host && host->getEditLock();
}

void VelaView::setEditLock(bool lock)
{
    if (VelaViewHost *host = getHost())
        host->setEditLock(lock);
}

void VelaView::clipboardChanged()
{
    if (VelaViewHost *host = getHost())
        host->clipboardChanged();
}

// Null counts as not recurring.
bool VelaView::isRecurring(const VelaEntry *entry)
{
    return entry && (entry->recurringtype != 0 || entry->isInstance());
}

void VelaView::setDate(const QDate &date)
{
    Q_EMIT setDateInternal(date);
}

// With update set, both the entry losing the selection and the one gaining it are passed to
// updateAllEntries(). The old entry is read only after clearSelection(), which a view may
// override.
void VelaView::setSelectedEntry(VelaEntry *entry, bool update)
{
    clearSelection();
    VelaEntry *old = m_selectedEntry;
    if (update && old)
        updateAllEntries(old);
    m_selectedEntry = entry;
    if (update && entry)
        updateAllEntries(entry);
    if (VelaViewHost *host = getHost())
        host->setCutCopy(entry, true);
}

void VelaView::clearSelectedEntry(bool update)
{
    if (!m_selectedEntry)
        return;
    VelaEntry *old = m_selectedEntry;
    // Reset before the update, so that widgets asking isSelectedEntry() already find the entry
    // unselected.
    m_selectedEntry = nullptr;
    if (update)
        updateAllEntries(old);
    if (VelaViewHost *host = getHost())
        host->setCutCopy(nullptr, false);
}

QMimeData *VelaView::createDrag(const VelaEntry *entry) const
{
    return new VelaDrag(getDocument(), entry);
}

void VelaView::setDragInProgress(const QMimeData *data, const VelaDoc *doc)
{
    s_dragData = data;
    s_dragDoc = data ? doc : nullptr;
    // Cleared at the start and at the end of a drag, so isDragStored() has to be read before the
    // drag is ended with null data.
    s_dragStored = false;
}

bool VelaView::isOwnDrag(const QMimeData *data, const VelaDoc *doc)
{
    // Compares addresses, not contents. Null never matches, so the answer is false while no drag
    // is running.
    return data && doc && data == s_dragData && doc == s_dragDoc;
}

void VelaView::setDragStored(const QMimeData *data)
{
    // A report about data other than the running drag is ignored.
    if (data && data == s_dragData)
        s_dragStored = true;
}

bool VelaView::isDragStored()
{
    return s_dragStored;
}

void VelaView::cut()
{
    if (!m_selectedEntry)
        return;
    if (isRecurring(m_selectedEntry)) {
        const int answer = KMessageBox::questionTwoActions(this,
                                                           i18n("Cutting this event to clipboard will also cut all recurring events based on it."),
                                                           i18n("Recurring event"),
                                                           KGuiItem(i18n("Cut all occurrences")),
                                                           KStandardGuiItem::cancel());
        if (answer != KMessageBox::PrimaryAction)
            return;
    }
    // Copying must come first: delInternal() drops the selection and may free the entry.
    copy();
    delInternal(i18nc("@action undoable, %1 the entry's title", "Cut '%1'", m_selectedEntry->title));
}

void VelaView::copy()
{
    if (!m_selectedEntry)
        return;
    VelaDoc *doc = getDocument();
    // For an occurrence the entry it was generated from goes to the clipboard, not the single
    // occurrence. If that entry cannot be found, the clipboard keeps what it had.
    VelaEntry *base = m_selectedEntry->getOriginalEntry(doc);
    if (!base)
        return;
    // The clipboard takes ownership of the transfer object.
    QApplication::clipboard()->setMimeData(createDrag(base));
}

void VelaView::del()
{
    if (!m_selectedEntry)
        return;
    // Asks only for a recurring entry; a refusal leaves both the entry and the selection as they
    // were.
    if (!mayDeleteSeries(m_selectedEntry))
        return;
    delInternal(i18nc("@action undoable, %1 the entry's title", "Delete '%1'", m_selectedEntry->title));
}

bool VelaView::mayDeleteSeries(const VelaEntry *entry)
{
    if (!isRecurring(entry))
        return true;
    const int answer = KMessageBox::questionTwoActions(this,
                                                       i18n("Deleting this event will also delete all recurring events based on it."),
                                                       i18n("Recurring event"),
                                                       KGuiItem(i18n("Delete all occurrences")),
                                                       KStandardGuiItem::cancel());
    // Any answer but the first button, closing the dialog included, counts as a refusal.
    return answer == KMessageBox::PrimaryAction;
}

void VelaView::delInternal(const QString &action)
{
    VelaDoc *doc = getDocument();
    if (!m_selectedEntry || !doc)
        return;
    VelaEntry *entry = m_selectedEntry;
    // Forget the pointer first: deleting may free the entry.
    clearSelectedEntry(false);
    deleteStored(doc, entry, action);
}

void VelaView::deleteStored(VelaDoc *doc, VelaEntry *entry, const QString &action)
{
    VelaEntry *base = entry->getOriginalEntry(doc);
    if (!base)
        return;
    // Takes the id while the entry still exists, and stays open to the end of the function, so the
    // alarm and view updates happen within it.
    const VelaDoc::ChangeScope change(doc, action, {base->localid});
    // Read before the deletion, after which base may no longer be valid.
    const bool hadReminder = base->reminder != 0;
    doc->deleteEntry(base, false);
    if (hadReminder)
        doc->updateAlarm();
    doc->slotUpdateAllViews(nullptr);
}

bool VelaView::mayPaste() const
{
    const VelaDoc *doc = getDocument();
    if (!doc || !VelaWire::mayWrite(doc->getOrigRight()))
        return false;
    return VelaDrag::canDecode(QApplication::clipboard()->mimeData());
}

void VelaView::paste()
{
    if (!mayPaste())
        return;
    VelaDoc *doc = getDocument();
    VelaEntry *e = VelaDrag::decode(QApplication::clipboard()->mimeData());
    if (!e)
        return;
    // A local id of 0 means there is nothing to look up.
    const VelaEntry *stored = e->localid ? doc->getEntry(e->localid) : nullptr;
    const bool hasReminder = e->reminder != 0;
    const VelaDoc::ChangeScope change(doc, i18nc("@action undoable, %1 the entry's title", "Paste '%1'", e->title), {stored ? stored->localid : 0});

    if (hasSelection()) {
        // The length is taken before the start moves. An event from 10:00 to 11:30 pasted at 14:00
        // gives 5400 seconds and so ends at 15:30.
        const qint64 duration = e->start.secsTo(e->end);
        QDateTime start = getSelectionStart();
        // An entry without a time takes only the date of the selection and keeps its own start
        // time.
        if (e->notime)
            start = QDateTime(start.date(), e->start.time());
        e->setStart(start);
        e->setEnd(start.addSecs(duration));
    }

    // Only the tombstone of this very entry (same server id) may be brought back under its
    // old ids; a local id alone could come from another window's calendar.
    const bool restoresCut = stored && stored->type == VelaWire::Tombstone && stored->globalid != 0 && stored->globalid == e->globalid;
    // Pasting a copy of an entry that is still in the calendar comes here too, as the stored one
    // is no tombstone. Without its old ids the pasted entry becomes a separate one, and dirty
    // marks it as not yet synchronised.
    if (!restoresCut) {
        e->localid = 0;
        e->globalid = 0;
        e->parentId = 0;
        e->dirty = 1;
        doc->newEntry(e);
        doc->addEntry(e);
    } else {
        doc->addEntry(e);
        if (VelaViewHost *host = getHost())
            host->informChanges(e);
    }
    // Someone else's entry becomes the user's own when pasted, and the account statuses it carried
    // are dropped.
    if (!doc->isOwner(e)) {
        e->user = doc->getUserId();
        e->clearAccountStatuses();
    }
    doc->setModified(true);
    // Going to the date drops the selected entry, so the pasted entry is picked after it.
    setDate(e->start.date());
    setSelectedEntry(e, false);
    if (hasReminder)
        doc->updateAlarm();
    doc->slotUpdateAllViews(nullptr);
}

UxPopupMenu *VelaView::getEntryPopup()
{
    // The menu is built on the first call and kept, with the actions of the host found at that
    // time.
    if (m_entryPopup)
        return m_entryPopup;
    m_entryPopup = new UxPopupMenu(this);
    VelaViewHost *host = getHost();
    // An action the host does not know, or a missing host, gives null, and its menu item is left
    // out.
    auto action = [host](const char *name) -> QAction * {
        return host ? host->getAction(QLatin1String(name)) : nullptr;
    };
    for (const char *name : {"edit_entry", "view_entry", "edit_delete"}) {
        if (QAction *a = action(name))
            m_entryPopup->insertAction(a);
    }
    m_entryPopup->addSeparator();
    // Cut and copy are tied to this view, so they act on its own selection.
    if (QAction *a = action("edit_cut"))
        m_entryPopup->insertAction(a, this, &VelaView::cut);
    if (QAction *a = action("edit_copy"))
        m_entryPopup->insertAction(a, this, &VelaView::copy);
    m_entryPopup->addSeparator();
    QAction *printItem = m_entryPopup->addAction(VelaPicture::icon(QStringLiteral("fileprint")), i18n("Print Event"), this, &VelaView::slotPrintEntry);
    printItem->setObjectName(QStringLiteral("printEntryItem"));
    m_entryPopup->addAction(VelaPicture::icon(QStringLiteral("document-print-preview")), i18n("Print Preview of Event"), this, &VelaView::slotPreviewEntry)
        ->setObjectName(QStringLiteral("previewEntryItem"));
    return m_entryPopup;
}

void VelaView::entryRemoved(const VelaEntry *entry)
{
    // Removing a series also drops a selected occurrence: with parentId 12 it goes when entry 12
    // goes. Only the pointer is reset here, with no repaint of the entry.
    if (m_selectedEntry && (m_selectedEntry == entry || (m_selectedEntry->isInstance() && m_selectedEntry->parentId == entry->localid)))
        m_selectedEntry = nullptr;
}

UxPopupMenu *VelaView::getPopup()
{
    // As with the entry menu, the first call decides which actions it holds.
    if (m_popup)
        return m_popup;
    m_popup = new UxPopupMenu(this);
    VelaViewHost *host = getHost();
    if (host) {
        if (QAction *a = host->getAction(QStringLiteral("new_entry")))
            m_popup->insertAction(a);
    }
    m_popup->addSeparator();
    if (host) {
        if (QAction *a = host->getAction(QStringLiteral("edit_paste")))
            m_popup->insertAction(a, this, &VelaView::paste);
    }
    return m_popup;
}

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAVIEW_H
#define VELAVIEW_H

#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include "document/veladoc.h"

class QMimeData;
class QPainter;
class QPrinter;
class UxPopupMenu;
class VelaEntry;
class VelaSettings;
class VelaViewHost;

/**
 * Base of the calendar views: the selected entry, the clipboard commands
 * with their recurring-entry questions, the two context menus, and the way
 * a view asks its controller to go to another date.
 */
class VelaView : public QWidget, public VelaDocView
{
    Q_OBJECT
public:
    /// The controller receives setDate(QDate) through its meta-object; it is not owned.
    VelaView(QWidget *parent, QObject *controller, const char *name = nullptr);
    ~VelaView() override;

    void updateView() override = 0;
    /// Prints the view as it is on screen, starting on the printer's current page.
    virtual void print(QPainter &p, QPrinter &printer) const = 0;
    virtual void clearSelection();
    virtual QDateTime getSelectionStart() const;
    virtual QDateTime getSelectionEnd() const;
    virtual bool hasSelection() const;
    /// The clipboard holds an entry and the user may write to the calendar.
    virtual bool mayPaste() const;
    virtual UxPopupMenu *getEntryPopup();
    /// Repaints every widget that shows this entry.
    virtual void updateAllEntries(const VelaEntry *entry) = 0;

    /// Makes the whole window go to date.
    void setDate(const QDate &date);

    bool hasSelectedEntry() const
    {
        return m_selectedEntry != nullptr;
    }
    bool isSelectedEntry(const VelaEntry *entry) const
    {
        return entry && entry == m_selectedEntry;
    }
    VelaEntry *getSelectedEntry() const
    {
        return m_selectedEntry;
    }
    void setSelectedEntry(VelaEntry *entry, bool update);
    void clearSelectedEntry(bool update);
    /// The selection goes with the entry, or the series, it points at.
    void entryRemoved(const VelaEntry *entry) override;
    UxPopupMenu *getPopup();

    /// Deletes the selected entry without asking, as one change named action (Delete, Cut) that can be undone.
    void delInternal(const QString &action);

    QObject *getController() const
    {
        return m_controller;
    }
    VelaViewHost *getHost() const;
    VelaDoc *getDocument() const;
    /// The window's settings, or the defaults outside a window.
    VelaSettings *getSettings() const;
    bool getEditLock() const;
    void setEditLock(bool lock);

    /// An entry is recurring when it has a rule or is a generated instance.
    static bool isRecurring(const VelaEntry *entry);
    /// The transfer object for entry, as the clipboard and drags carry it.
    QMimeData *createDrag(const VelaEntry *entry) const;
    /// Notes the drag a view of doc is running (null data when it ends), so drops know it.
    static void setDragInProgress(const QMimeData *data, const VelaDoc *doc);
    /// Whether data is a drag started by a view of doc.
    static bool isOwnDrag(const QMimeData *data, const VelaDoc *doc);
    /// A drop target of the dragging calendar stored the dragged entry under its own id.
    static void setDragStored(const QMimeData *data);
    /// Whether the drag in progress was stored so, which changed the calendar it came from.
    static bool isDragStored();

public Q_SLOTS:
    void cut();
    void copy();
    void paste();
    void del();
    /// Prints the selected entry as a card.
    void slotPrintEntry();
    /// Shows the selected entry's card in the print preview.
    void slotPreviewEntry();

Q_SIGNALS:
    void setDateInternal(const QDate &date);

protected:
    /// Tells the window that the paste state may have changed.
    void clipboardChanged();
    /// The card of entry, if any, in the print preview.
    void previewCard(const VelaEntry *entry);
    /// Whether entry may go: at once when it stands alone, on the user's word when its whole series goes with it.
    bool mayDeleteSeries(const VelaEntry *entry);
    /**
     * Deletes the stored entry of entry (its series for an occurrence) as one change
     * named action that can be undone: a tombstone where the server knows it.
     * The caller has let go of entry, which may be freed.
     */
    static void deleteStored(VelaDoc *doc, VelaEntry *entry, const QString &action);

private:
    QPointer<QObject> m_controller;
    VelaEntry *m_selectedEntry = nullptr; // not owned
    UxPopupMenu *m_entryPopup = nullptr; // child
    UxPopupMenu *m_popup = nullptr; // child
};

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAPREVIEWDROP_H
#define VELAPREVIEWDROP_H

class QDate;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QPoint;
class QWidget;
class VelaEntry;

/**
 * A drop target that shows a dragged event where it would land, in a box of
 * its own, before it is dropped: the day columns and the month view. The
 * drag's enter, move, leave and drop, with the rights check, are handled
 * here once; the target places the entry and keeps the preview box.
 */
class VelaPreviewDrop
{
public:
    virtual ~VelaPreviewDrop() = default;

    /// Moves entry to where a drop at pos puts it, keeping its duration.
    virtual void moveEntry(const QPoint &pos, VelaEntry *entry) = 0;
    /// A layout pass now.
    virtual void relayout() = 0;

protected:
    void previewEnter(QWidget *target, QDragEnterEvent *event);
    void previewMove(QWidget *target, QDragMoveEvent *event);
    /// The drag left: the preview goes.
    void previewLeave();
    void previewDrop(QWidget *target, QDropEvent *event);

    /// Whether the target takes events at all (a day column of the hours does).
    virtual bool takesDrops() const
    {
        return true;
    }
    virtual bool hasPreview() const = 0;
    /// The entry of the preview box, or null.
    virtual VelaEntry *previewEntry() const = 0;
    /// Shows entry, which it takes over, in a new preview box and selects it.
    virtual void showPreview(VelaEntry *entry) = 0;
    /// The preview's entry moved for a drag at pos.
    virtual void previewMoved(const QPoint &pos) = 0;
    /// Unselects the preview's entry and lets the box forget it.
    virtual void releasePreview() = 0;
    /// Takes the preview box away.
    virtual void removePreviewBox() = 0;
    /// The stored entry has taken the preview's place.
    virtual void forgetPreview() = 0;
    /// A copy kept its own times: its date is shown.
    virtual void showDate(const QDate &date) = 0;

private:
    bool takes(QWidget *target, QDropEvent *event) const;
};

#endif

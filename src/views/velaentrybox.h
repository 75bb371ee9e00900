// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAENTRYBOX_H
#define VELAENTRYBOX_H

#include <QWidget>

#include <functional>

class QDrag;
class VelaEntry;

/**
 * What every entry box of a view shares, the day columns' and the month's:
 * the entry it shows, and its life cycle. A rebuilt view retires its boxes;
 * a box whose own mouse handler still runs goes only once the handler has
 * returned. Move drags run through one runner that tests may replace.
 */
class VelaEntryBox : public QWidget
{
    Q_OBJECT
public:
    /// Runs a drag to its end and returns the action the target took.
    using DragRunner = std::function<Qt::DropAction(QDrag *drag)>;
    /// Runs move drags through runner instead of QDrag::exec (an empty one restores it). The
    /// offscreen platform ends every drag at once, so tests deliver the drop themselves.
    static void setDragRunner(const DragRunner &runner);

    VelaEntry *getEntry() const
    {
        return m_entry;
    }
    /// Deletes the entry object (a drag preview's decoded copy) and forgets it.
    void deleteEntryInternal();
    /// The view was rebuilt: forget the entry and go, after a running mouse handler has returned.
    void retire();
    /// Whether one of the box's own mouse handlers is running.
    bool inHandler() const
    {
        return m_handlerDepth != 0;
    }
    /// What the box's tool tip shows, made when it is asked for: the entry's title and times.
    virtual QString toolTipText() const;

protected:
    /// Whether a retired box is deleted at once (or from the event loop) when no handler of its own runs.
    enum Deletion { DeleteLater, DeleteAtOnce };

    VelaEntryBox(VelaEntry *entry, Deletion deletion, QWidget *parent);

    bool event(QEvent *event) override;

    static const DragRunner &dragRunner();
    /// Brackets a mouse handler that may retire the box.
    void enterHandler();
    void leaveHandler();

    VelaEntry *m_entry; // not owned, except a drag preview's copy (deleteEntryInternal)
    bool m_retired = false;

private:
    Deletion m_deletion;
    int m_handlerDepth = 0;
};

#endif

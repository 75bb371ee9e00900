// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef UXPOPUPMENU_H
#define UXPOPUPMENU_H

#include <QHash>
#include <QMenu>

/// A context menu that shows desktop actions as items of its own and keeps each item's
/// enabled state in step with its action.
class UxPopupMenu : public QMenu
{
    Q_OBJECT
public:
    explicit UxPopupMenu(QWidget *parent = nullptr);

    using QMenu::insertAction;

    /// Adds an item with the action's icon, text and first shortcut; choosing it triggers the action.
    /// Returns the new item.
    QAction *insertAction(QAction *action);

    /// Adds an item for the action whose choice calls member on receiver instead of triggering the action.
    template<typename Receiver, typename Slot>
    QAction *insertAction(QAction *action, const Receiver *receiver, Slot member)
    {
        QAction *item = addItemFor(action);
        if (item)
            connect(item, &QAction::triggered, receiver, member);
        return item;
    }

    /// The item that shows the action, or null.
    QAction *itemOf(const QAction *action) const;

public Q_SLOTS:
    /// Enables or disables the item of the sending action.
    void actionEnabled(bool on);

private:
    QAction *addItemFor(QAction *action);
    void setItemEnabled(const QAction *action, bool on);

    // Menu items are children of the menu; the actions belong to their window.
    QHash<const QAction *, QAction *> m_itemOfAction;
};

#endif

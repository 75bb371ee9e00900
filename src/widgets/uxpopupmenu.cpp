// SPDX-License-Identifier: GPL-2.0-or-later
#include "widgets/uxpopupmenu.h"

#include "model/velaassert.h"

// Mirrors actions as separate menu items and records the pairs in m_itemOfAction. Both
// insertAction forms build the item with addItemFor and differ only in what its triggered signal
// is connected to. Later changes of an action reach the item's enabled state; its icon, text and
// shortcut stay as copied.
UxPopupMenu::UxPopupMenu(QWidget *parent)
    : QMenu(parent)
{
}

QAction *UxPopupMenu::insertAction(QAction *action)
{
    QAction *item = addItemFor(action);
    if (item)
        connect(item, &QAction::triggered, action, &QAction::trigger);
    return item;
}

QAction *UxPopupMenu::itemOf(const QAction *action) const
{
    return m_itemOfAction.value(action);
}

QAction *UxPopupMenu::addItemFor(QAction *action)
{
    VELA_ASSERT(action);
    if (!action)
        return nullptr;

    QAction *item = addAction(action->icon(), action->text());
    const QList<QKeySequence> shortcuts = action->shortcuts();
    if (!shortcuts.isEmpty()) {
        // Shown as a hint only: the window's action already owns the key.
        item->setShortcut(shortcuts.first());
        item->setShortcutContext(Qt::WidgetShortcut);
    }
    item->setEnabled(action->isEnabled());
    m_itemOfAction.insert(action, item);

    // QAction has no signal for its enabled state alone; changed() covers it.
    connect(action, &QAction::changed, item, [item, action]() {
        item->setEnabled(action->isEnabled());
    });
    // By now the QAction part is already destroyed, so the pointer serves only as the key to
    // remove.
    connect(action, &QObject::destroyed, this, [this, action]() {
        m_itemOfAction.remove(action);
    });
    return item;
}

void UxPopupMenu::actionEnabled(bool on)
{
    // Outside a signal sender() is null, so the look-up finds no item and nothing changes.
    setItemEnabled(qobject_cast<const QAction *>(sender()), on);
}

void UxPopupMenu::setItemEnabled(const QAction *action, bool on)
{
    if (QAction *item = m_itemOfAction.value(action))
        item->setEnabled(on);
}

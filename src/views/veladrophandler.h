// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELADROPHANDLER_H
#define VELADROPHANDLER_H

#include <functional>

class QDropEvent;
class QWidget;
class VelaEntry;
class VelaViewHost;

/**
 * What every calendar widget does with a dropped entry: a move when the drag is an entry of
 * the widget's own calendar, a copy of anything else, and the question whether a copied
 * entry keeps its original times.
 */
class VelaDropHandler
{
public:
    /// Whether the calendar shown by target takes dropped entries: it is open with write access.
    static bool mayDrop(const QWidget *target);
    /// Whether the drag on target comes from a widget that shows target's calendar.
    static bool isOwnDrag(const QDropEvent *event, const QWidget *target);
    /// Accepts a drag on target: as a move for an entry of its calendar, else as a copy where the source allows one.
    static void acceptDrag(QDropEvent *event, const QWidget *target);

    /**
     * Stores e, dropped on target, in the calendar of host, which takes it over: under its
     * own id when the drag moved an entry of that calendar, else as a new entry. With
     * askTimes the user may keep a copied entry's original times; discardPreview then runs
     * before the original takes e's place. refresh runs unless it did. Returns the stored
     * entry; ownTimes, when given, tells whether it kept its original times.
     */
    static VelaEntry *store(QWidget *target,
                            VelaViewHost *host,
                            QDropEvent *event,
                            VelaEntry *e,
                            bool askTimes,
                            const std::function<void()> &discardPreview,
                            const std::function<void()> &refresh,
                            bool *ownTimes = nullptr);
};

#endif

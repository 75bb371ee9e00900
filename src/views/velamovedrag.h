// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAMOVEDRAG_H
#define VELAMOVEDRAG_H

#include <Qt>
#include <functional>

class QDrag;
class QWidget;
class VelaDoc;
class VelaEntry;
class VelaView;

/**
 * The move drag of an entry box in the day and month views: the drag carries the entry
 * while the box hides, and the view shows the calendar as the drop left it.
 */
class VelaMoveDrag
{
public:
    /// Runs a drag in place of QDrag::exec, so that tests can drop without a window system.
    using Runner = std::function<Qt::DropAction(QDrag *drag)>;

    /**
     * Drags boxEntry out of box, shown in view of doc, with runner where one is set. The box
     * lets go of its entry (boxEntry is null) for the drag, and takes it back when the drag
     * is cancelled unless retired has been set meanwhile.
     */
    static void run(QWidget *box, VelaView *view, VelaDoc *doc, VelaEntry *&boxEntry, const bool &retired, const Runner &runner);
};

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#include "views/velamovedrag.h"

#include <QDrag>
#include <QMimeData>
#include <QWidget>

#include "document/veladoc.h"
#include "views/velaview.h"

void VelaMoveDrag::run(QWidget *box, VelaView *view, VelaDoc *doc, VelaEntry *&boxEntry, const bool &retired, const Runner &runner)
{
    view->setEditLock(true);
    auto *drag = new QDrag(box);
    QMimeData *data = view->createDrag(boxEntry);
    drag->setMimeData(data);
    VelaView::setDragInProgress(data, doc);
    VelaEntry *entry = boxEntry;
    boxEntry = nullptr;
    box->hide();
    const Qt::DropAction result = runner ? runner(drag) : drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    const bool stored = VelaView::isDragStored();
    VelaView::setDragInProgress(nullptr, nullptr);
    if (result == Qt::IgnoreAction) {
        // The entry is back where it was; a rebuild during the drag has retired the box.
        if (!retired) {
            boxEntry = entry;
            box->show();
        }
    } else {
        // A move within this calendar replaced the entry (the pointer above may be gone); a drop
        // anywhere else took a copy and left it here. Either way the boxes show the calendar
        // as it is now; the rebuild retires the box once its handler has returned.
        if (stored)
            doc->slotUpdateAllViews(view);
        view->updateView();
    }
    view->setEditLock(false);
}

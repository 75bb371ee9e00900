// SPDX-License-Identifier: GPL-2.0-or-later
#include "views/velapreviewdrop.h"

#include <QDropEvent>

#include "model/veladrag.h"
#include "model/velaentry.h"
#include "model/velawire.h"
#include "views/veladrophandler.h"
#include "views/velaviewhost.h"

// Turns the drag events of a target widget into one preview entry that follows the pointer.
// Entering decodes the dragged data and shows it, moving shifts that same entry, and leaving or
// dropping ends it. The target's virtual methods place the entry and hold its box, so whether a
// preview exists is asked of the target and not kept here.
bool VelaPreviewDrop::takes(QWidget *target, QDropEvent *event) const
{
    return takesDrops() && VelaDropHandler::mayDrop(target) && VelaDrag::canDecode(event->mimeData());
}

void VelaPreviewDrop::previewEnter(QWidget *target, QDragEnterEvent *event)
{
    if (!takes(target, event)) {
        event->ignore();
        return;
    }
    // A further enter while a preview is up is accepted without decoding again, so there is still
    // one entry and one box.
    if (hasPreview()) {
        VelaDropHandler::acceptDrag(event, target);
        return;
    }
    VelaEntry *e = VelaDrag::decode(event->mimeData());
    if (!e || e->type != VelaWire::Event) {
        delete e;
        event->ignore();
        return;
    }
    // The entry gets its new time before its box is made, so the layout pass below already finds
    // it there.
    moveEntry(event->pos(), e);
    showPreview(e);
    relayout();
    VelaDropHandler::acceptDrag(event, target);
}

void VelaPreviewDrop::previewMove(QWidget *target, QDragMoveEvent *event)
{
    if (!takes(target, event)) {
        event->ignore();
        return;
    }
    VelaDropHandler::acceptDrag(event, target);
    VelaEntry *e = previewEntry();
    if (!e)
        return;
    moveEntry(event->pos(), e);
    previewMoved(event->pos());
}

void VelaPreviewDrop::previewLeave()
{
    if (!hasPreview())
        return;
    releasePreview();
    removePreviewBox();
    relayout();
}

void VelaPreviewDrop::previewDrop(QWidget *target, QDropEvent *event)
{
    VelaViewHost *host = VelaViewHost::find(target);
    VelaEntry *e = previewEntry();
    if (!e || !host || !host->getDocument() || !VelaDropHandler::mayDrop(target)) {
        event->ignore();
        return;
    }
    VelaDropHandler::acceptDrag(event, target);
    moveEntry(event->pos(), e);
    bool ownTimes = false;
    // The result replaces e, and the date shown at the end is read from it.
    e = VelaDropHandler::store(
        target,
        host,
        event,
        e,
        true,
        [this]() {
            releasePreview();
        },
        [this]() {
            relayout();
        },
        &ownTimes);
    forgetPreview();
    if (ownTimes)
        showDate(e->start.date());
}

// SPDX-License-Identifier: GPL-2.0-or-later
#include "views/veladrophandler.h"

#include <KGuiItem>
#include <KLocalizedString>
#include <KMessageBox>
#include <QDropEvent>
#include <QMimeData>

#include "document/veladoc.h"
#include "model/veladrag.h"
#include "model/velaentry.h"
#include "model/velaformat.h"
#include "model/velawire.h"
#include "views/velaview.h"
#include "views/velaviewhost.h"

// Decides whether a calendar widget takes a drop, whether the drag counts as a move or a copy, and
// puts the dropped entry into the document. The document is found through the view host of the
// target widget. The same ownership test, isOwnDrag, serves acceptDrag while the drag is answered
// and store when the entry is saved, so both judge the source alike.
bool VelaDropHandler::mayDrop(const QWidget *target)
{
    VelaViewHost *host = VelaViewHost::find(target);
    const VelaDoc *doc = host ? host->getDocument() : nullptr;
    return doc && VelaWire::mayWrite(doc->getOrigRight());
}

bool VelaDropHandler::isOwnDrag(const QDropEvent *event, const QWidget *target)
{
    VelaViewHost *mine = VelaViewHost::find(target);
    const VelaDoc *doc = mine ? mine->getDocument() : nullptr;
    if (!doc)
        return false;
    if (VelaView::isOwnDrag(event->mimeData(), doc))
        return true;
    // The source is null when the drag began in another application. Two widgets under different
    // hosts still count as one calendar if their hosts share the document.
    const auto *source = qobject_cast<const QWidget *>(event->source());
    VelaViewHost *theirs = source ? VelaViewHost::find(source) : nullptr;
    return theirs && theirs->getDocument() == doc;
}

void VelaDropHandler::acceptDrag(QDropEvent *event, const QWidget *target)
{
    // Only a drag of this calendar's own entry is a move. Anything else is copied in, so that
    // the source (another window, a file manager) keeps what it offered.
    if (!isOwnDrag(event, target) && (event->possibleActions() & Qt::CopyAction)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        // Besides own drags, this takes foreign ones whose source offers no copy; they get the
        // action Qt proposed.
        event->acceptProposedAction();
    }
}

VelaEntry *VelaDropHandler::store(QWidget *target,
                                  VelaViewHost *host,
                                  QDropEvent *event,
                                  VelaEntry *e,
                                  bool askTimes,
                                  const std::function<void()> &discardPreview,
                                  const std::function<void()> &refresh,
                                  bool *ownTimes)
{
    VelaDoc *doc = host->getDocument();
    // A local id only means "ours" when the drag started in a widget showing this calendar:
    // entries from another window carry the ids of their own calendar, and would otherwise
    // replace whatever entry of ours has the same number.
    const bool moved = e->localid != 0 && isOwnDrag(event, target) && doc->getEntry(e->localid);
    if (moved)
        VelaView::setDragStored(event->mimeData());
    bool kept = false;
    if (!moved) {
        // With askTimes set, the entry is decoded afresh from the drag, because e may already
        // carry the times of the drop position. A null result skips the question and e is stored
        // as it is.
        VelaEntry *original = askTimes ? VelaDrag::decode(event->mimeData()) : nullptr;
        if (original) {
            const QString text = i18n("Original event starts:") + QLatin1Char(' ') + VelaFormat::getDateTime(original->start) + QLatin1Char('\n')
                + i18n("Original event ends:") + QLatin1Char(' ') + VelaFormat::getDateTime(original->end) + QLatin1Char('\n')
                + i18n("Do you want to drop this event to the selected position or use original start and end date/time?");
            const int answer = KMessageBox::questionTwoActions(target,
                                                               text,
                                                               i18n("Dropping new entry"),
                                                               KGuiItem(i18n("Drop to this position")),
                                                               KGuiItem(i18n("Use original dates and times")));
            // Any answer but the second button, closing the dialog included, keeps e at the drop
            // position.
            if (answer == KMessageBox::SecondaryAction) {
                kept = true;
                if (discardPreview)
                    discardPreview();
                // From here on e is the decoded original, so a caller must go on with the returned
                // pointer and not the one it passed in.
                e = original;
            } else {
                delete original;
            }
        }
        // Without its old ids the copy cannot be taken for an existing entry: one dragged in with
        // localid 12 reaches newEntry with 0.
        e->localid = 0;
        e->globalid = 0;
        e->parentId = 0;
        e->dirty = 1;
        doc->newEntry(e);
    }
    {
        // Built after the copy branch, which may have replaced e and changed its id. A move passes
        // the id in the first list of the scope, a copy in the second.
        const QList<quint32> entry = {e->localid};
        const VelaDoc::ChangeScope change(doc,
                                          moved ? i18nc("@action undoable, %1 the entry's title", "Move '%1'", e->title)
                                                : i18nc("@action undoable, %1 the entry's title", "Drop '%1'", e->title),
                                          moved ? entry : QList<quint32>(),
                                          moved ? QList<quint32>() : entry);
        doc->addEntry(e);
        doc->setModified(true);
        if (!kept && refresh)
            refresh();
        if (e->reminder)
            doc->updateAlarm();
    }
    // Runs after the block above has closed the change scope, and only for moves.
    if (moved)
        host->informChanges(e);
    if (ownTimes)
        *ownTimes = kept;
    return e;
}

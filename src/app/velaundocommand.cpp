// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/velaundocommand.h"

#include <KLocalizedString>

#include "document/veladoc.h"
#include "document/veladocchange.h"

// Carries out the undo and redo of one document change, asking the refusal callback first. The
// redo() that comes with the push only clears m_made; later calls reach run(), which applies the
// change or drops the command with a report.
VelaUndoCommand::VelaUndoCommand(std::unique_ptr<VelaDocChange> change, VelaDoc *doc, Refusal refusal, Report report)
    : QUndoCommand(change->text())
    , m_change(std::move(change))
    , m_doc(doc)
    , m_refusal(std::move(refusal))
    , m_report(std::move(report))
{
}

VelaUndoCommand::~VelaUndoCommand() = default;

void VelaUndoCommand::undo()
{
    run(true);
}

void VelaUndoCommand::redo()
{
    if (m_made) {
        m_made = false;
        return;
    }
    run(false);
}

void VelaUndoCommand::run(bool undo)
{
    // The callback is asked first, so a refused change never reaches apply().
    QString refusal = m_refusal(*m_change, undo);
    if (refusal.isEmpty() && m_change->apply(m_doc, undo))
        return;
    if (refusal.isEmpty()) {
        refusal = undo ? i18n("Cannot undo %1: the entry has been changed or removed since.", text())
                       : i18n("Cannot redo %1: the entry has been changed or removed since.", text());
    }
    // QUndoStack looks at this flag once undo() or redo() has returned, and then deletes the
    // command.
    setObsolete(true);
    m_report(refusal);
}

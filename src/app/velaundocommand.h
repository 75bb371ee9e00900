// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAUNDOCOMMAND_H
#define VELAUNDOCOMMAND_H

#include <QUndoCommand>

#include <functional>
#include <memory>

class VelaDoc;
class VelaDocChange;

/**
 * One change of the user's on a window's undo stack. It is pushed once the
 * change is made, so the push does not make it again. A change that no
 * longer applies, or that the rights do not allow, marks itself obsolete
 * (QUndoStack then drops it) and is reported instead.
 */
class VelaUndoCommand : public QUndoCommand
{
public:
    /// Why the change may not be undone (redone) now, or empty when it may.
    using Refusal = std::function<QString(const VelaDocChange &change, bool undo)>;
    /// Tells the user that a command was dropped, and why.
    using Report = std::function<void(const QString &text)>;

    VelaUndoCommand(std::unique_ptr<VelaDocChange> change, VelaDoc *doc, Refusal refusal, Report report);
    ~VelaUndoCommand() override;

    void undo() override;
    void redo() override;

private:
    void run(bool undo);

    std::unique_ptr<VelaDocChange> m_change;
    VelaDoc *m_doc;
    Refusal m_refusal;
    Report m_report;
    bool m_made = true; // the change is in the calendar already: the push does not make it again
};

#endif

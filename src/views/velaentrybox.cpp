// SPDX-License-Identifier: GPL-2.0-or-later
#include "views/velaentrybox.h"

#include <QHelpEvent>
#include <QToolTip>

#include "model/velaentry.h"
#include "views/velaboxtext.h"

namespace
{
// Ties an entry box's end to the depth of its running handlers. retire() drops the entry and hides
// the box, then destroys it only at depth zero; otherwise the last leaveHandler() does so. The
// drag runner is one variable shared by every box.
VelaEntryBox::DragRunner s_dragRunner;
}

VelaEntryBox::VelaEntryBox(VelaEntry *entry, Deletion deletion, QWidget *parent)
    : QWidget(parent)
    , m_entry(entry)
    , m_deletion(deletion)
{
}

QString VelaEntryBox::toolTipText() const
{
    return VelaBoxText::toolTip(this, m_entry);
}

bool VelaEntryBox::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    const QString tip = toolTipText();
    if (tip.isEmpty())
        event->ignore();
    else
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), tip, this, QRect(), toolTipDuration());
    return true;
}

void VelaEntryBox::setDragRunner(const DragRunner &runner)
{
    s_dragRunner = runner;
}

const VelaEntryBox::DragRunner &VelaEntryBox::dragRunner()
{
    return s_dragRunner;
}

void VelaEntryBox::deleteEntryInternal()
{
    delete m_entry;
    m_entry = nullptr;
    hide();
}

void VelaEntryBox::retire()
{
    m_entry = nullptr;
    m_retired = true;
    hide();
    if (m_handlerDepth != 0)
        return;
    if (m_deletion == DeleteAtOnce)
        delete this;
    else
        deleteLater();
}

void VelaEntryBox::enterHandler()
{
    ++m_handlerDepth;
}

void VelaEntryBox::leaveHandler()
{
    // At depth 2 the first leave gives 1 and nothing happens; the second gives 0 and schedules the
    // deletion. Even a DeleteAtOnce box waits for the event loop here, because its handler is
    // still on the stack.
    if (--m_handlerDepth == 0 && m_retired)
        deleteLater();
}

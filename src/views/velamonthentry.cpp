// SPDX-License-Identifier: GPL-2.0-or-later
#include "views/velamonthentry.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include "app/velasettings.h"
#include "document/veladoc.h"
#include "model/velaentry.h"
#include "views/velaboxtext.h"
#include "views/velamonthview.h"
#include "views/velamovedrag.h"
#include "views/velasyncmark.h"
#include "views/velaviewhost.h"
#include "widgets/uxpopupmenu.h"

// Paints one event line of a month cell and turns mouse input on it into a selection, a context
// menu, a move drag or an edit. A left press selects the entry and may arm the drag; a move beyond
// the start distance runs it, and a release or double click disarms it. Press, drag and double
// click work between enterHandler() and leaveHandler(), because the layout retires rather than
// reuses a box that reports inHandler(). The entry can be null while the box still exists, so
// painting and the handlers that use it test it first.
VelaMonthEntry::VelaMonthEntry(VelaEntry *entry, const QDate &date, const QColor &color, VelaMonthView *parent)
    // Deleted at once when retired: a month change leaves no boxes for the event loop to delete.
    : VelaEntryBox(entry, DeleteAtOnce, parent)
    , m_color(color)
    , m_date(date)
{
    // Qt does not erase the background for this widget, so the fill with m_color in paintEvent()
    // has to cover the whole box.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

VelaMonthView *VelaMonthEntry::getView() const
{
    // Null when the parent is not a month view; callers must test the result.
    return qobject_cast<VelaMonthView *>(parentWidget());
}

QString VelaMonthEntry::text() const
{
    return VelaBoxText::label(m_entry, m_date);
}

void VelaMonthEntry::setDate(const QDate &date, const QColor &color)
{
    reuse(m_entry, date, color);
    // The update() in reuse() merely queues a paint; repaint() paints before returning, without
    // waiting for the event loop.
    repaint();
}

void VelaMonthEntry::reuse(VelaEntry *entry, const QDate &date, const QColor &color)
{
    m_entry = entry;
    // A drag armed by a press on the previous entry must not carry over to the new one.
    m_dragMode = NoDrag;
    m_date = date;
    m_color = color;
    update();
}

void VelaMonthEntry::paintEvent(QPaintEvent *)
{
    if (!m_entry)
        return;
    const VelaSettings *settings = VelaViewHost::settingsFor(this);
    const VelaMonthView *view = getView();
    QPainter p(this);
    p.setFont(settings->entryFont);
    p.fillRect(rect(), m_color);
    if (view && view->isSelectedEntry(m_entry)) {
        p.setPen(QPen(Qt::red, 2));
        p.drawRect(1, 1, width() - 1, height() - 1);
        p.setPen(settings->entryText.isValid() ? settings->entryText : QColor(Qt::black));
    } else {
        p.setPen(palette().color(QPalette::WindowText));
    }
    // Corner points are inclusive: a box 100 pixels wide gives text the columns 1 to 97 and keeps
    // two free on the right.
    const QRect textRect(QPoint(1, 1), QPoint(width() - 3, height()));
    p.setClipRect(textRect);
    VelaBoxText::draw(p, textRect, text());
    if (VelaSyncMark::isPending(this, m_entry)) {
        // The mark's rectangle is larger than the text clip, which would cut it off.
        p.setClipping(false);
        VelaSyncMark::paint(p, rect().adjusted(0, -2, 0, 0));
    }
}

void VelaMonthEntry::mousePressEvent(QMouseEvent *event)
{
    VelaMonthView *view = getView();
    if (!m_entry || !view)
        return;
    enterHandler();
    // Recurring entries, entries with a nonzero spanDays() and a view under edit lock still allow
    // selection below, but no drag is armed.
    if (event->button() == Qt::LeftButton && !VelaView::isRecurring(m_entry) && !view->getEditLock() && !m_entry->spanDays()) {
        m_dragMode = MayMove;
        m_pressPos = event->pos();
    }
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
        view->setSelectedEntry(m_entry, true);
        // popup(), not exec(): the menu's commands must run after this handler has returned.
        if (event->button() == Qt::RightButton)
            view->getEntryPopup()->popup(event->globalPos());
    }
    leaveHandler();
}

void VelaMonthEntry::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragMode != MayMove || !m_entry || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint d = event->pos() - m_pressPos;
    const int distance = QApplication::startDragDistance();
    // One axis beyond the distance is enough: with a distance of 10, a move by (10, 4) is ignored
    // and one by (11, 0) starts the drag.
    if (qAbs(d.x()) <= distance && qAbs(d.y()) <= distance)
        return;
    enterHandler();
    runMoveDrag();
    leaveHandler();
}

void VelaMonthEntry::runMoveDrag()
{
    VelaMonthView *view = getView();
    VelaViewHost *host = VelaViewHost::find(this);
    VelaDoc *doc = host ? host->getDocument() : nullptr;
    // Disarmed before the drag runs, so a later move event cannot start a second one from the same
    // press.
    m_dragMode = NoDrag;
    if (!view || !doc)
        return;
    VelaMoveDrag::run(this, view, doc, m_entry, m_retired, dragRunner());
}

void VelaMonthEntry::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragMode = NoDrag;
}

void VelaMonthEntry::mouseDoubleClickEvent(QMouseEvent *event)
{
    VelaMonthView *view = getView();
    if (!m_entry || !view || event->button() != Qt::LeftButton)
        return;
    enterHandler();
    m_dragMode = NoDrag;
    // editEntry() takes no argument, so the entry has to be selected before the call.
    view->setSelectedEntry(m_entry, true);
    // Edit Event opens the entry a recurrence instance was generated from; so does this.
    if (VelaViewHost *host = VelaViewHost::find(this))
        host->editEntry();
    leaveHandler();
}

// SPDX-License-Identifier: GPL-2.0-or-later
#include "views/veladay.h"

#include <KGuiItem>
#include <KLocalizedString>
#include <KMessageBox>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <utility>

#include "app/velasettings.h"
#include "document/veladoc.h"
#include "model/velaformat.h"
#include "views/veladayentry.h"
#include "views/veladayheader.h"
#include "views/veladaylayout.h"
#include "views/veladayplanner.h"
#include "views/veladayview.h"
#include "views/velaviewhost.h"
#include "widgets/uxpopupmenu.h"

namespace
{
// Earlier starts first; ties by local id so the placement does not follow the store's hash order.
bool placedBefore(const VelaEntry *a, const VelaEntry *b)
{
    if (a->start != b->start)
        return a->start < b->start;
    // Two entries can start at the same moment, so parentId decides next and localid last; equal
    // starts thus keep the same order from one rebuild to the next.
    if (a->parentId != b->parentId)
        return a->parentId < b->parentId;
    return a->localid < b->localid;
}
}

VelaDay::VelaDay(const QDate &date, QWidget *parent, int mode, QObject *controller, VelaDayHeader *header, int index, const char *name)
    : QWidget(parent)
    , m_date(date)
    , m_mode(mode)
    , m_layout(nullptr)
    , m_controller(controller)
    , m_header(header)
    , m_index(index)
{
    if (name)
        setObjectName(QLatin1String(name));
    else
        setObjectName(QStringLiteral("day%1").arg(index));
    // Qt no longer clears the background before painting, so paintEvent has to cover the whole
    // column, including any strip below the last hour.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(50, 600);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAcceptDrops(mode == 1);
    if (mode == 2) {
        if (auto *planner = dynamic_cast<VelaDayPlanner *>(controller))
            m_layout = planner->createLayout(this);
    }
    // Reached without a layout when the mode is not 2, the controller is no planner, or the
    // planner returned none. Later code uses m_layout without a null check.
    if (!m_layout)
        m_layout = new VelaDayLayout;
    // The widget takes ownership of the layout here, which is why the destructor has nothing to
    // delete.
    setLayout(m_layout);
    if (m_header)
        m_header->updateData(date);
}

VelaDay::~VelaDay() = default;

VelaSettings *VelaDay::settings() const
{
    return VelaViewHost::settingsFor(this);
}

// Climbs the parent chain, since scroll area widgets can lie between the column and its view.
// Returns null for a column outside a day view, so callers check the result.
VelaDayView *VelaDay::getView() const
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *view = qobject_cast<VelaDayView *>(w))
            return view;
    }
    return nullptr;
}

QScrollArea *VelaDay::getScroll() const
{
    VelaDayView *view = getView();
    return view ? view->getScroll() : nullptr;
}

QSize VelaDay::sizeHint() const
{
    // An invalid size states no preference: the minimum size and the expanding policy set in the
    // constructor decide instead.
    return QSize(-1, -1);
}

void VelaDay::setDate(const QDate &date)
{
    m_date = date;
}

void VelaDay::updateData(const QDate &date)
{
    m_date = date;
    updateData();
}

// Mode 1 reads the document, other modes ask the planner. With neither at hand the list stays
// empty, and setEntries() then clears the column.
void VelaDay::updateData()
{
    VelaEntryList entries;
    if (m_mode == 1) {
        if (const VelaDoc *doc = VelaViewHost::find(this) ? VelaViewHost::find(this)->getDocument() : nullptr)
            entries = doc->getEntries(m_date, 1, true);
    } else if (auto *planner = dynamic_cast<VelaDayPlanner *>(m_controller.data())) {
        entries = planner->getEntries(m_date);
    }
    setEntries(entries);
}

bool VelaDay::showsOn(const VelaEntry *entry, const QDate &date)
{
    // Compares whole days, both ends included. The midnight rule below applies just to days after
    // the first, so an entry from 00:00 to 00:00 on one day still shows there.
    if (entry->start.date() > date || entry->end.date() < date)
        return false;
    // 23:00 to 00:00 is an hour of its first day, not an empty box on the next one.
    return !(date > entry->start.date() && date == entry->end.date() && entry->end.time() == QTime(0, 0));
}

void VelaDay::setEntries(const VelaEntryList &entries)
{
    if (m_header)
        m_header->updateData(m_date);
    VelaEntryList sorted;
    // Events without times stand in the view's band above the hours.
    for (VelaEntry *e : entries) {
        if (m_mode != 1 || (showsOn(e, m_date) && !e->notime))
            sorted.append(e);
    }
    std::stable_sort(sorted.begin(), sorted.end(), placedBefore);
    // Showing a box in a visible day lays out every box placed so far; once at the end is enough.
    m_layout->setEnabled(false);
    // The idle boxes take the new entries in their stacking order, so later entries still lie on top; a
    // box in the middle of a gesture, the drop preview and what is left over go.
    const QList<VelaDayEntry *> old = std::exchange(m_boxes, {});
    // m_boxes was emptied above and grows again here, so its size is also the index of the next
    // entry to place. With five idle boxes and three entries, the first three boxes are refilled
    // and the other two retired.
    for (VelaDayEntry *box : old) {
        if (box != m_preview && box->isIdle() && m_boxes.size() < sorted.size()) {
            box->setEntry(sorted.at(m_boxes.size()), m_date);
            box->show();
            m_boxes.append(box);
        } else {
            m_layout->removeWidget(box);
            box->retire();
        }
    }
    m_preview = nullptr;
    // Starts after the reused boxes: two refilled boxes and five entries leave indexes 2 to 4 to
    // be created.
    for (int i = m_boxes.size(); i < sorted.size(); ++i)
        addEntry(sorted.at(i));
    m_layout->setEnabled(true);
    relayout();
    update();
}

VelaDayEntry *VelaDay::addEntry(VelaEntry *entry)
{
    // The new box is a child of this column and lies above its older siblings, so appending it
    // keeps m_boxes in stacking order. It needs an explicit show(), because Qt does not show
    // children added to a visible parent.
    auto *box = new VelaDayEntry(entry, m_date, this);
    m_boxes.append(box);
    m_layout->addWidget(box);
    box->show();
    return box;
}

VelaDayEntry *VelaDay::findBox(const VelaEntry *entry) const
{
    for (VelaDayEntry *box : m_boxes) {
        // isHidden() is true for a box hidden explicitly, not for one whose column is merely off
        // screen, so boxes are found before the view is shown too.
        if (box->getEntry() == entry && !box->isHidden())
            return box;
    }
    return nullptr;
}

void VelaDay::relayout()
{
    m_layout->setGeometry(rect());
}

void VelaDay::updateAllEntries(const VelaEntry *entry)
{
    for (VelaDayEntry *box : std::as_const(m_boxes)) {
        if (box->getEntry() == entry)
            box->update();
    }
}

QTime VelaDay::getTime(const QPoint &p) const
{
    const VelaSettings *s = settings();
    const int h = qMax(1, m_hourHeight);
    const int i = qMax(1, s->interval);
    // Points above or below the grid are pulled to its first or last pixel, so a drag outside
    // still gives a valid time. With 24 hours of 34 pixels, y stays within 0 to 815.
    const int y = qBound(0, p.y(), qMax(0, s->hourCount * h - 1));
    const int hours = qMin(23, y / h);
    // Rounds down to the slot start. At 34 pixels an hour and a 15 minute interval, y = 60 is hour
    // 1 with 26 pixels over: 26 * 60 / (34 * 15) = 3 steps, hence 01:45.
    const int steps = (y % h) * 60 / (h * i);
    return QTime(hours, 0).addSecs(steps * i * 60);
}

QTime VelaDay::addInterval(const QTime &t) const
{
    const int i = settings()->interval;
    // QTime wraps at midnight, which would put the end of a slot before its start. With 15
    // minutes, 23:30 gives 23:45, but 23:45 gives 23:59.
    if (t.hour() == 23 && t.minute() + i > 59)
        return QTime(23, 59);
    return t.addSecs(i * 60);
}

void VelaDay::ensureVisible(const QPoint &p)
{
    QScrollArea *scroll = getScroll();
    if (!scroll)
        return;
    const QPoint v = mapTo(scroll->viewport(), p);
    QScrollBar *bar = scroll->verticalScrollBar();
    const int s = bar->singleStep();
    // Scrolls one step per call once the point is within a step plus 10 pixels of an edge, so a
    // continued drag moves the view gradually. With a step of 20 and a viewport 400 high, that
    // begins below y = 370 or above y = 30.
    if (v.y() + s + 10 > scroll->viewport()->height())
        bar->setValue(bar->value() + s);
    else if (v.y() < s + 10)
        bar->setValue(bar->value() - s);
}

void VelaDay::moveEntry(const QPoint &p, VelaEntry *entry)
{
    // Taken before the start changes, or the length would be lost: 09:00 to 10:30 moved to 14:00
    // ends at 15:30.
    const qint64 duration = entry->start.secsTo(entry->end);
    const QDateTime start(m_date, getTime(p));
    entry->setStart(start);
    entry->setEnd(start.addSecs(duration));
}

void VelaDay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const VelaSettings *s = settings();
    const int count = qMax(1, s->hourCount);
    m_hourHeight = height() / count;
    // Hours need a whole number of pixels. A height of 1000 with 24 hours gives 41 per hour, so
    // the column resizes itself to 984; the resize event that follows divides evenly and ends the
    // adjustment.
    if (count * m_hourHeight == height()) {
        if (m_header) {
            int w = width();
            VelaDayView *view = getView();
            if (view && m_index == view->getSize() - 1)
                w -= view->getLastColumnSize() + 2;
            m_header->setFixedWidth(qMax(w, 1));
        }
    } else if (m_hourHeight > 0) {
        resize(width(), count * m_hourHeight);
    }
    relayout();
}

void VelaDay::paintEvent(QPaintEvent *)
{
    const VelaSettings *s = settings();
    VelaDayView *view = getView();
    const int h = m_hourHeight;
    const int i = qMax(1, s->interval);
    QPainter p(this);
    const QPen linePen(s->lineColor, 1, Qt::SolidLine);
    p.setPen(linePen);
    // Working hours alternate between two colours. Starting from the alternate one makes the first
    // working hour take dayHour.
    QColor fill = s->dayHourAlt;
    // Without a view both ends are 00:00, an empty range, so no slot is painted as selected.
    const QTime selStart = view ? view->getSelectionStart(m_date) : QTime(0, 0);
    const QTime selEnd = view ? view->getSelectionEnd(m_date) : QTime(0, 0);
    for (int k = 0; k < s->hourCount; ++k) {
        QTime t(k % 24, 0);
        const bool working = s->isWorkingHour(m_date, t);
        if (!working)
            fill = s->dayOffHour;
        else
            fill = fill == s->dayHour ? s->dayHourAlt : s->dayHour;
        p.fillRect(0, k * h, width(), h, fill);
        for (int slot = 0; slot < 60 / i; ++slot) {
            // The end is exclusive, so a selection from 09:00 to 09:15 marks one quarter-hour
            // slot. The product needs 64 bits: 34 pixels times the 82,800,000 milliseconds of
            // 23:00 exceeds a 32-bit int.
            if (selStart <= t && t < selEnd)
                p.fillRect(0, int(qint64(h) * t.msecsSinceStartOfDay() / 3600000), width(), i * h / 60, s->selection);
            t = t.addSecs(i * 60);
        }
        p.drawRect(0, k * h, width() - 1, h);
        if (working) {
            p.setPen(QPen(s->halfHourLineColor, 1, Qt::DashLine));
            p.drawLine(0, k * h + h / 2, width() - 1, k * h + h / 2);
            // Back to the solid pen, or the next hour's frame would be dashed.
            p.setPen(linePen);
        }
    }
    if (s->hourCount * h < height())
        p.fillRect(0, s->hourCount * h, width(), height() - s->hourCount * h, s->dayOffHour);
}

void VelaDay::mousePressEvent(QMouseEvent *event)
{
    VelaDayView *view = getView();
    if (!view)
        return;
    const QTime t = getTime(event->pos());
    if (event->button() == Qt::LeftButton) {
        view->setSelection(QDateTime(m_date, t), QDateTime(m_date, addInterval(t)), true, false);
        // Remembered so that mouseMoveEvent() ignores movement within the slot just pressed.
        m_lastTime = t;
    } else if (event->button() == Qt::RightButton && m_mode == 1) {
        // A right click outside the selection opens no menu and leaves the selection as it is.
        if (view->isSelected(QDateTime(m_date, t)))
            view->getPopup()->popup(event->globalPos());
    }
}

void VelaDay::mouseMoveEvent(QMouseEvent *event)
{
    VelaDayView *view = getView();
    if (!view || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint pos = event->pos();
    if (pos.y() < 0 || pos.y() >= height())
        return;
    const QTime t = getTime(pos);
    if (t == m_lastTime)
        return;
    // The view returns the direction of the change, which is handed back with the next slot the
    // pointer reaches.
    m_toggleDirection = view->toggleSelection(QDateTime(m_date, t), QDateTime(m_date, addInterval(t)), m_toggleDirection);
    ensureVisible(pos);
    view->updateAll();
    m_lastTime = t;
}

// Drops

void VelaDay::dragEnterEvent(QDragEnterEvent *event)
{
    // The drag handlers pass their events to VelaPreviewDrop, which drives the drop through the
    // overrides further down.
    previewEnter(this, event);
}

void VelaDay::dragMoveEvent(QDragMoveEvent *event)
{
    previewMove(this, event);
}

void VelaDay::dragLeaveEvent(QDragLeaveEvent *event)
{
    previewLeave();
    QWidget::dragLeaveEvent(event);
}

void VelaDay::dropEvent(QDropEvent *event)
{
    previewDrop(this, event);
}

bool VelaDay::takesDrops() const
{
    return m_mode == 1;
}

bool VelaDay::hasPreview() const
{
    return m_preview;
}

VelaEntry *VelaDay::previewEntry() const
{
    return m_preview ? m_preview->getEntry() : nullptr;
}

void VelaDay::showPreview(VelaEntry *entry)
{
    // The preview also joins m_boxes and the layout like an ordinary box, so setEntries() has to
    // exclude it from reuse.
    m_preview = addEntry(entry);
    if (VelaDayView *view = getView())
        view->setSelectedEntry(entry, false);
}

void VelaDay::previewMoved(const QPoint &pos)
{
    // Before the first layout pass the layout has no valid geometry, so the column's own rectangle
    // stands in. The caller must have a preview showing, as m_preview is used unchecked.
    m_layout->setGeometry(m_layout->geometry().isValid() ? m_layout->geometry() : rect());
    m_preview->update();
    ensureVisible(pos);
}

void VelaDay::releasePreview()
{
    // The view lets go of its selection before the preview's entry is dealt with. m_preview itself
    // stays set until removePreviewBox() or forgetPreview().
    if (VelaDayView *view = getView())
        view->clearSelectedEntry(false);
    m_preview->deleteEntryInternal();
}

void VelaDay::removePreviewBox()
{
    // Taken out of the list and the layout before it is retired, so neither findBox() nor a layout
    // pass meets a retired box.
    m_boxes.removeOne(m_preview);
    m_layout->removeWidget(m_preview);
    m_preview->retire();
    m_preview = nullptr;
}

void VelaDay::forgetPreview()
{
    // Just the pointer is cleared: the box stays in m_boxes and the layout, and the next rebuild
    // may reuse it like any other.
    m_preview = nullptr;
}

void VelaDay::showDate(const QDate &date)
{
    if (VelaDayView *view = getView())
        view->setDate(date);
}

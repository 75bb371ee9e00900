// SPDX-License-Identifier: GPL-2.0-or-later
#include "views/veladayentry.h"

#include <KLocalizedString>
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <qdrawutil.h>

#include <iterator>

#include "app/velasettings.h"
#include "document/veladoc.h"
#include "document/veladocchange.h"
#include "model/velaentry.h"
#include "model/velawire.h"
#include "views/velaboxtext.h"
#include "views/veladay.h"
#include "views/veladaylayout.h"
#include "views/veladayview.h"
#include "views/velamovedrag.h"
#include "views/velasyncmark.h"
#include "views/velaviewhost.h"
#include "widgets/uxpopupmenu.h"
#include "widgets/velapicture.h"

namespace
{
// Paints one entry as a box in a day column and turns mouse gestures on it into changes of that
// entry. In calendar mode a press picks a drag mode from the edge under the pointer, moves then
// shift the start or end step by step, and finishChange() records and announces the result; a
// press away from the edges can become a drag and drop instead. In the other mode the box is a
// plain coloured rectangle whose menu or double click shows the entry. The press sets up
// m_dragMode, m_changed and m_change, and a gesture that took the view's edit lock must end in
// finishChange(), which releases it.
constexpr int EdgeWidth = 4;
// Serves both as the height of the icon strip and as the distance from one icon to the next.
constexpr int IconRow = 22;
constexpr int Inset = 6;
constexpr int SmallInset = 3;

/// The colours of a calendar box's frame, red while its entry is selected.
QPalette makeFramePalette(bool selected)
{
    QPalette pal;
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Button, QPalette::Text, QPalette::BrightText, QPalette::Base})
        pal.setColor(role, Qt::black);
    pal.setColor(QPalette::Window, Qt::white);
    if (selected) {
        pal.setColor(QPalette::Light, QColor(192, 0, 0));
        pal.setColor(QPalette::Dark, QColor(255, 192, 192));
        pal.setColor(QPalette::Mid, QColor(255, 0, 0));
    } else {
        pal.setColor(QPalette::Light, QColor(128, 128, 128));
        pal.setColor(QPalette::Dark, QColor(220, 220, 220));
        pal.setColor(QPalette::Mid, QColor(192, 192, 192));
    }
    return pal;
}

/// Made once: a busy week paints thousands of boxes.
const QPalette &framePalette(bool selected)
{
    // Built at the first paint rather than at program start, and shared by all boxes from then on.
    static const QPalette plain = makeFramePalette(false);
    static const QPalette marked = makeFramePalette(true);
    return selected ? marked : plain;
}

/// The fill and the sunken frame of a calendar box in rect: a thin frame in a box too low for the full one.
void paintFrame(QPainter &p, const QRect &rect, const QColor &fill, bool selected, bool roomy)
{
    p.fillRect(rect, fill);
    // The full frame is 2 + 1 + 2 = 5 pixels deep and the thin one 1 + 1 = 2, so Inset (6) and
    // SmallInset (3) each clear theirs by a pixel at the sides. The null brush leaves the fill
    // painted above untouched.
    qDrawShadeRect(&p, rect, framePalette(selected), true, roomy ? 2 : 1, roomy ? 1 : 0, nullptr);
}

/**
 * Paints the fill and frame of a box of widget's size: drawn once for each size and look and
 * copied from then on, since the frame's lines cost more to draw than the copy (a busy week
 * shows thousands of boxes of a few sizes). A fill that is not opaque is drawn each time.
 */
void paintCachedFrame(QPainter &p, const QWidget *widget, const QColor &fill, bool selected, bool roomy)
{
    const QRect rect = widget->rect();
    const qreal ratio = widget->devicePixelRatioF();
    // A new pixmap starts with undefined content, which a translucent fill would let through.
    // Sides above 0xffff do not fit the 16 bits that the key has for each of them.
    if (fill.alpha() != 255 || rect.width() > 0xffff || rect.height() > 0xffff) {
        paintFrame(p, rect, fill, selected, roomy);
        return;
    }
    const QRgb rgb = fill.rgba();
    // Everything that changes the picture must be in the key, or a box would be given the frame of
    // another look. The colour takes two units, a ratio of 1.25 is stored as 125, and the last
    // unit runs from 0 to 3. The fixed first character sets these keys apart in a cache the whole
    // application shares.
    const QChar key[] = {QChar(0x2302),
                         QChar(rect.width()),
                         QChar(rect.height()),
                         QChar(ushort(rgb >> 16)),
                         QChar(ushort(rgb & 0xffff)),
                         QChar(ushort(ratio * 100)),
                         QChar(ushort(selected * 2 + roomy))};
    const QString name(key, int(std::size(key)));
    QPixmap pixmap;
    if (!QPixmapCache::find(name, &pixmap)) {
        // The pixmap is sized in device pixels: a box of 100 x 40 at ratio 2 needs 200 x 80.
        // Setting the ratio before the painter starts lets paintFrame() go on using widget
        // coordinates.
        pixmap = QPixmap(rect.size() * ratio);
        pixmap.setDevicePixelRatio(ratio);
        QPainter frame(&pixmap);
        paintFrame(frame, rect, fill, selected, roomy);
        // The painter must have let go of the pixmap before it is copied into the cache.
        frame.end();
        QPixmapCache::insert(name, pixmap);
    }
    // Draws the local pixmap, so the box is painted even if the cache did not take the new one.
    p.drawPixmap(0, 0, pixmap);
}
}

// The mode is read from the column once, so a box keeps the behaviour it was made with.
VelaDayEntry::VelaDayEntry(VelaEntry *entry, const QDate &date, VelaDay *parent, const char *name)
    : VelaEntryBox(entry, DeleteLater, parent)
    , m_calendarMode(parent->getMode() == 1)
    , m_column(parent)
{
    if (name)
        setObjectName(QLatin1String(name));
    // With an entry, paintEvent() fills the whole rectangle itself, so Qt need not erase the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // updateCursor() depends on moves that arrive while no button is held.
    setMouseTracking(true);
    // VelaDayLayout also reads this minimum height, to work out how much time a short entry takes
    // up on screen.
    setMinimumSize(15, 15);
    setEntry(entry, date);
}

// Defined here because destroying m_change needs the complete VelaDocChange, which the header only
// declares.
VelaDayEntry::~VelaDayEntry() = default;

// Leaves m_dragMode, m_changed and m_change alone, so call it on an idle box only: a gesture under
// way would carry on with the new entry.
void VelaDayEntry::setEntry(VelaEntry *entry, const QDate &date)
{
    m_entry = entry;
    m_date = date;
    // The pointer's shape told of the edges of the last entry.
    if (testAttribute(Qt::WA_SetCursor))
        unsetCursor();
    update();
}

QString VelaDayEntry::toolTipText() const
{
    // In the meeting planner the busy time's owner is the tip, set by the planner.
    return m_calendarMode ? VelaEntryBox::toolTipText() : toolTip();
}

VelaDayView *VelaDayEntry::getView() const
{
    return m_column->getView();
}

// A box of 40 pixels has no strip; one of 41 gives up 22 and keeps 19 for the text. The three
// conditions here match the three icons in paintEvent() and must be changed together with them.
int VelaDayEntry::getIconRowHeight() const
{
    if (!m_entry || !m_calendarMode || height() <= 40)
        return 0;
    if (m_entry->reminder != 0 || m_entry->recurringtype != 0 || m_entry->access == 2)
        return IconRow;
    return 0;
}

QColor VelaDayEntry::getFillColor() const
{
    return m_calendarMode ? calendarFill(this, m_entry) : m_bgColor;
}

// For the user's own entry the display value decides, 2 or 3 meaning tentative; for someone else's
// it is the user's own status in it, 3 meaning tentative. Without an entry, a host or a document
// the normal background is used.
QColor VelaDayEntry::calendarFill(const QWidget *widget, const VelaEntry *entry)
{
    const VelaSettings *settings = VelaViewHost::settingsFor(widget);
    VelaViewHost *host = VelaViewHost::find(widget);
    const VelaDoc *doc = host ? host->getDocument() : nullptr;
    if (entry && doc) {
        if (doc->isOwner(entry)) {
            if (entry->display == 3 || entry->display == 2)
                return settings->tentative;
        } else if (entry->getAccountStatus(doc->getUserId()) == 3) {
            return settings->tentative;
        }
    }
    return settings->entryBackground;
}

void VelaDayEntry::paintEvent(QPaintEvent *)
{
    if (!m_entry)
        return;
    QPainter p(this);
    if (!m_calendarMode) {
        p.fillRect(rect(), getFillColor());
        p.setPen(Qt::black);
        // The outline is drawn one pixel beyond the given width and height, hence the - 1 to keep
        // it inside the box.
        p.drawRect(0, 0, width() - 1, height() - 1);
        return;
    }
    const VelaDayView *view = getView();
    const bool selected = view && view->isSelectedEntry(m_entry);
    const VelaSettings *settings = VelaViewHost::settingsFor(this);
    const int iconRow = getIconRowHeight();
    // Must come before the height test below, which measures the painter's current font. With
    // lines of 16 pixels and no icons, a box of 28 still gets the full frame and one of 27 does
    // not.
    p.setFont(settings->entryFont);
    // A box too low for a line inside the full frame gets a thin frame and small insets.
    const bool roomy = height() - iconRow - 2 * Inset >= p.fontMetrics().height();
    paintCachedFrame(p, this, getFillColor(), selected, roomy);
    if (VelaSyncMark::isPending(this, m_entry))
        VelaSyncMark::paint(p, rect());

    p.setPen(settings->entryText.isValid() ? settings->entryText : QColor(Qt::black));
    const int inset = roomy ? Inset : SmallInset;
    // The second point is the last pixel inside, hence the - 1. A roomy box of 100 x 60 without
    // icons gives (6, 6) to (93, 53), which is 88 x 48.
    const QRect textRect(QPoint(inset, roomy ? Inset : 1), QPoint(width() - 1 - inset, height() - 1 - iconRow - (roomy ? Inset : 1)));
    p.save();
    // Keeps text that is too tall for the box off its outermost pixels. The restore afterwards
    // lifts the clip for the icons.
    p.setClipRect(rect().adjusted(1, 1, -1, -1));
    VelaBoxText::draw(p, textRect, text(textRect.width()));
    p.restore();

    if (iconRow == 0)
        return;
    // Icons close up to the left: with a reminder the next one stands at 6 + 22 = 28 and the third
    // at 50, without it the next one takes 6. An icon is left out once its left side would reach
    // the right inset, though one that starts before that may be cut off.
    int x = Inset;
    const int top = height() - IconRow;
    if (m_entry->reminder != 0 && x < width() - Inset) {
        p.drawPixmap(x, top, VelaPicture::pixmap(QStringLiteral("reminder")));
        x = 28;
    }
    if (m_entry->recurringtype != 0 && x < width() - Inset) {
        p.drawPixmap(x, top, VelaPicture::pixmap(QStringLiteral("reoccurring")));
        x += IconRow;
    }
    if (m_entry->access == 2 && x < width() - Inset)
        p.drawPixmap(x, top, VelaPicture::pixmap(QStringLiteral("private")));
}

QString VelaDayEntry::text(int width) const
{
    const QString title = m_entry ? m_entry->title : QString();
    const QString withTime = VelaBoxText::label(m_entry, m_date);
    if (withTime == title)
        return title;
    // The time goes first when it leaves the title at least as much of the line as it takes itself.
    const QFontMetrics metrics(VelaViewHost::settingsFor(this)->entryFont);
    // Measures what the label puts in front of the title, which relies on the title being its last
    // part. A time 40 pixels wide is shown from a line width of 80 on.
    const int timeWidth = metrics.horizontalAdvance(withTime.left(withTime.size() - title.size()));
    return 2 * timeWidth <= width ? withTime : title;
}

// Only the box on the entry's first day has a left edge to drag, and only the one on its last day
// a right edge. In an entry from Monday to Wednesday, Tuesday's box has neither.
bool VelaDayEntry::onLeftEdge(const QPoint &p) const
{
    return m_entry && p.x() <= EdgeWidth && m_date == m_entry->start.date();
}

bool VelaDayEntry::onRightEdge(const QPoint &p) const
{
    return m_entry && p.x() >= width() - EdgeWidth && m_date == m_entry->end.date();
}

// An entry without times has no start or end time to stretch, so its top and bottom are not edges.
bool VelaDayEntry::onTopEdge(const QPoint &p) const
{
    return m_entry && !m_entry->notime && p.y() <= EdgeWidth;
}

bool VelaDayEntry::onBottomEdge(const QPoint &p) const
{
    return m_entry && !m_entry->notime && p.y() >= height() - EdgeWidth;
}

// Guards the resize cursors as well as the drags, so a recurring entry never shows a shape for a
// gesture it would refuse.
bool VelaDayEntry::mayChange() const
{
    return m_entry && !VelaView::isRecurring(m_entry);
}

// Qt::WA_SetCursor doubles as the note that a shape is already set, which spares setting it again
// on each move. The side edges are tested before top and bottom, as in mousePressEvent(), so a
// corner shows the shape of the drag it starts.
void VelaDayEntry::updateCursor(const QPoint &p)
{
    VelaDayView *view = getView();
    const bool locked = view && view->getEditLock();
    if (onLeftEdge(p) || onRightEdge(p)) {
        if (!testAttribute(Qt::WA_SetCursor) && !locked)
            setCursor(Qt::SizeHorCursor);
    } else if (onTopEdge(p) || onBottomEdge(p)) {
        if (!testAttribute(Qt::WA_SetCursor) && !locked)
            setCursor(Qt::SizeVerCursor);
    } else if (testAttribute(Qt::WA_SetCursor)) {
        unsetCursor();
    }
}

void VelaDayEntry::mousePressEvent(QMouseEvent *event)
{
    if (!m_entry || !m_calendarMode) {
        if (!m_calendarMode && m_entry && event->button() == Qt::RightButton) {
            if (!m_plannerMenu) {
                // Built at the first right click and kept as a child for the later ones.
                m_plannerMenu = new UxPopupMenu(this);
                m_plannerMenu->addAction(QIcon::fromTheme(QStringLiteral("documentinfo")), i18n("View Event"), this, &VelaDayEntry::slotViewCommonEntry);
            }
            m_plannerMenu->popup(event->globalPos());
        }
        return;
    }
    // Until leaveHandler() the box does not count as idle, so a column rebuilt by one of the calls
    // below cannot give it another entry in the middle of the gesture. Each path from here on has
    // to reach leaveHandler().
    enterHandler();
    VelaDayView *view = getView();
    const QPoint p = event->pos();
    if (event->button() == Qt::LeftButton && mayChange() && view && !view->getEditLock()) {
        m_changed = false;
        // The order decides the corners: a press at the top left changes the date, not the time.
        // An entry that spans days and is pressed away from its edges starts no gesture.
        if (onLeftEdge(p)) {
            m_dragMode = StartDate;
        } else if (onRightEdge(p)) {
            m_dragMode = EndDate;
        } else if (onTopEdge(p)) {
            m_dragMode = StartTime;
        } else if (onBottomEdge(p)) {
            m_dragMode = EndTime;
        } else if (!m_entry->spanDays()) {
            // This only arms the move; mouseMoveEvent() starts the drag once the pointer is far
            // enough from m_pressPos.
            m_dragMode = Move;
            m_pressPos = p;
        }
        const bool times = m_dragMode == StartTime || m_dragMode == EndTime;
        // Taken at the press, before anything has changed, and given back by finishChange().
        if (times)
            view->setEditLock(true);
        VelaViewHost *host = VelaViewHost::find(this);
        // The change object is made before the first step alters the entry. finishChange() passes
        // it to the document, or drops it if no step was made. A move gets none here, as
        // VelaMoveDrag handles it.
        if (host && host->getDocument() && m_dragMode != NoDrag && m_dragMode != Move) {
            const QString text = times ? i18nc("@action undoable, %1 the entry's title", "Resize '%1'", m_entry->title)
                                       : i18nc("@action undoable, %1 the entry's title", "Change Dates of '%1'", m_entry->title);
            m_change = std::make_unique<VelaDocChange>(host->getDocument(), text, QList<quint32>{m_entry->localid});
        }
    }
    // Selecting and the menu also work for recurring entries and while the view is locked; only
    // the gestures above are barred then.
    if (view && (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)) {
        view->setSelectedEntry(m_entry, true);
        // popup(), not exec(): the menu's commands must run after this handler has returned.
        if (event->button() == Qt::RightButton)
            view->getEntryPopup()->popup(event->globalPos());
    }
    leaveHandler();
}

void VelaDayEntry::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_calendarMode || !m_entry)
        return;
    enterHandler();
    const QPoint p = event->pos();
    switch (m_dragMode) {
    case NoDrag:
        if (mayChange())
            updateCursor(p);
        break;
    case StartTime:
    case EndTime:
        dragTime(p);
        break;
    case StartDate:
    case EndDate:
        dragDate(p);
        break;
    case Move:
        // Either direction is enough: with a drag distance of 10 pixels, 11 to one side start the
        // drag and 10 do not.
        if (qAbs(p.x() - m_pressPos.x()) > QApplication::startDragDistance() || qAbs(p.y() - m_pressPos.y()) > QApplication::startDragDistance())
            runMoveDrag();
        break;
    }
    leaveHandler();
}

// Makes at most one step per move event, and p is relative to the box, which moves with its edge.
// With 30 minute intervals and 34 pixels per hour a step is 17 pixels and half is 8: at y = -9 the
// start goes back 30 minutes, the box grows up by 17, and the same pointer is now at y = 8, which
// asks for no further step.
void VelaDayEntry::dragTime(const QPoint &p)
{
    VelaDayView *view = getView();
    VelaViewHost *host = VelaViewHost::find(this);
    VelaDoc *doc = host ? host->getDocument() : nullptr;
    if (!view || !doc)
        return;
    const int i = VelaViewHost::settingsFor(this)->interval;
    const int half = m_column->getDayLayout()->pixelsPerInterval(i) / 2;
    const qint64 step = qint64(i) * 60;
    // An edge moves inwards only while more than one step is left, so the length stays above zero:
    // with steps of 30 minutes, 60 can shrink to 30, but 30 stays as it is.
    const bool longer = m_entry->start.secsTo(m_entry->end) > step;
    bool change = false;
    if (m_dragMode == StartTime) {
        if (p.y() < -half) {
            m_entry->setStart(m_entry->start.addSecs(-step));
            change = true;
        } else if (p.y() > half && longer) {
            m_entry->setStart(m_entry->start.addSecs(step));
            change = true;
        }
    } else {
        if (p.y() > height() + half) {
            m_entry->setEnd(m_entry->end.addSecs(step));
            change = true;
        } else if (p.y() < height() - half && longer) {
            m_entry->setEnd(m_entry->end.addSecs(-step));
            change = true;
        }
    }
    if (!change)
        return;
    // Unlike dragDate(), this passes the view and lays out its own column directly, because the
    // box has to survive for the next move of the same gesture.
    doc->slotUpdateAllViews(view);
    m_column->relayout();
    m_changed = true;
}

// Moves the start or end by one day once the pointer is more than 5 pixels past the edge, and
// never lets the start date pass the end date. Each gesture makes a single step, so shifting by
// two days takes two drags.
void VelaDayEntry::dragDate(const QPoint &p)
{
    VelaViewHost *host = VelaViewHost::find(this);
    VelaDoc *doc = host ? host->getDocument() : nullptr;
    if (!doc)
        return;
    bool change = false;
    if (m_dragMode == StartDate) {
        if (p.x() < -5) {
            m_entry->setStart(m_entry->start.addDays(-1));
            change = true;
        } else if (p.x() > 5 && m_entry->start.date() < m_entry->end.date()) {
            m_entry->setStart(m_entry->start.addDays(1));
            change = true;
        }
    } else {
        if (p.x() < width() - 5 && m_entry->end.date() > m_entry->start.date()) {
            m_entry->setEnd(m_entry->end.addDays(-1));
            change = true;
        } else if (p.x() > width() + 5) {
            m_entry->setEnd(m_entry->end.addDays(1));
            change = true;
        }
    }
    if (!change)
        return;
    m_changed = true;
    // The refresh below rebuilds this box's own column, which retires this box: the
    // step ends the gesture, so announce it now rather than on a release it will not see.
    finishChange();
    doc->slotUpdateAllViews(nullptr);
}

void VelaDayEntry::finishChange()
{
    // The state of the gesture is taken into locals and cleared before the document and the host
    // are called, so whatever they set off finds the gesture already closed.
    VelaDayView *view = getView();
    const int mode = m_dragMode;
    m_dragMode = NoDrag;
    std::unique_ptr<VelaDocChange> change = std::move(m_change);
    // Comes before the return below, since a press on a time edge takes the lock even if no step
    // follows.
    if (view && (mode == StartTime || mode == EndTime))
        view->setEditLock(false);
    if (!m_changed || !m_entry)
        return;
    m_changed = false;
    VelaViewHost *host = VelaViewHost::find(this);
    if (!host)
        return;
    if (change && host->getDocument())
        host->getDocument()->recordChange(std::move(change));
    host->informChanges(m_entry);
    // A new start or end can alter when the reminder is due.
    if (m_entry->reminder != 0) {
        if (VelaDoc *doc = host->getDocument())
            doc->updateAlarm();
    }
}

void VelaDayEntry::runMoveDrag()
{
    VelaDayView *view = getView();
    VelaViewHost *host = VelaViewHost::find(this);
    VelaDoc *doc = host ? host->getDocument() : nullptr;
    // Cleared before the checks, or each further move of the pointer would try to start the drag
    // again.
    m_dragMode = NoDrag;
    if (!view || !doc)
        return;
    VelaMoveDrag::run(this, view, doc, m_entry, m_retired, dragRunner());
}

// A date drag that made its step has already finished itself, so its release stops at the first
// test. For an armed move that never became a drag, finishChange() only clears the mode.
void VelaDayEntry::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_calendarMode || event->button() != Qt::LeftButton || m_dragMode == NoDrag)
        return;
    enterHandler();
    finishChange();
    leaveHandler();
}

void VelaDayEntry::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!m_entry)
        return;
    if (!m_calendarMode) {
        slotViewCommonEntry();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    enterHandler();
    // The release that follows the double click then finds no gesture to finish.
    m_dragMode = NoDrag;
    // editEntry() is not told which entry to edit, so the selection has to be set first.
    if (VelaDayView *view = getView())
        view->setSelectedEntry(m_entry, true);
    if (VelaViewHost *host = VelaViewHost::find(this))
        host->editEntry();
    leaveHandler();
}

// Planner mode

void VelaDayEntry::slotViewCommonEntry()
{
    VelaViewHost *host = VelaViewHost::find(this);
    if (!m_entry || !host)
        return;
    VelaDoc *doc = host->getDocument();
    // Entries with any other display or access value are shown straight from what the box holds.
    // For these, one of another user has to be fetched by its global id first, while one of the
    // user's own is looked up in the document.
    if (m_entry->display == 0 && m_entry->access == 0) {
        if (doc && m_entry->user != doc->getUserId()) {
            // Returns at once; the display goes on in the callback when the entry has arrived.
            host->fetchEntry(m_entry->globalid, this, [this]() {
                slotDisplayCommonEntry();
            });
            return;
        }
        VelaEntry *local = doc ? doc->getEntry(doc->getLocalId(m_entry->globalid)) : nullptr;
        if (!local)
            return;
        m_entry = local;
    }
    slotDisplayCommonEntry();
}

// Can run long after the click that asked for it, so the entry and the host are looked up and
// checked again. If the host has no fetched entry under the global id, nothing is shown.
void VelaDayEntry::slotDisplayCommonEntry()
{
    VelaViewHost *host = VelaViewHost::find(this);
    if (!m_entry || !host)
        return;
    VelaEntry *shown = m_entry;
    if (m_entry->display == 0 && m_entry->access == 0) {
        shown = host->fetchedEntry(m_entry->globalid);
        if (!shown)
            return;
    }
    host->showBusyEntry(shown);
}

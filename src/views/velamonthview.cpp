// SPDX-License-Identifier: GPL-2.0-or-later
#include "views/velamonthview.h"

#include <KGuiItem>
#include <KLocalizedString>
#include <KMessageBox>
#include <QDragEnterEvent>
#include <QFontMetrics>
#include <QMetaObject>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

#include "app/velasettings.h"
#include "document/veladoc.h"
#include "model/velaentry.h"
#include "model/velaformat.h"
#include "views/velaboxtext.h"
#include "views/velamonthentry.h"
#include "views/velamonthlayout.h"
#include "views/velaviewhost.h"
#include "widgets/uxpopupmenu.h"
#include "widgets/velapicture.h"

namespace
{
// Draws a month as a grid of week rows, lets the user select or open a day, and accepts dropped
// events. setMonth() sets the number of rows; updateView() then reads the document once and hands
// the layout a line for every entry and day. The layout places the boxes and reports through
// setMore() what did not fit, which paintEvent() draws as notes. Painting, hit tests and layout
// share one geometry based on startDate(), columnWidth(), rowHeight() and the week count, so a
// change to one affects them all. During a drag, m_preview is a box in the same layout, but one
// the view made itself.
QIcon arrowIcon(const QString &name, QStyle::StandardPixmap fallback, const QStyle *style)
{
    const QIcon icon = VelaPicture::icon(name);
    return icon.isNull() ? style->standardIcon(fallback) : icon;
}
}

VelaMonthView::VelaMonthView(QWidget *parent, QObject *controller, const char *name)
    : VelaView(parent, controller, name)
    , m_layout(std::make_unique<VelaMonthLayout>(this))
{
    // Without background erasing, paintEvent() has to fill all of the widget, including the strips
    // beside the grid.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 200);
    setAcceptDrops(true);

    m_prevButton = new QToolButton(this);
    m_prevButton->setObjectName(QStringLiteral("prevButton"));
    m_prevButton->setFixedSize(ButtonSize, ButtonSize);
    m_prevButton->setIcon(arrowIcon(QStringLiteral("1leftarrow"), QStyle::SP_ArrowLeft, style()));
    m_prevButton->setToolTip(i18n("Previous month"));
    m_nextButton = new QToolButton(this);
    m_nextButton->setObjectName(QStringLiteral("nextButton"));
    m_nextButton->setFixedSize(ButtonSize, ButtonSize);
    m_nextButton->setIcon(arrowIcon(QStringLiteral("1rightarrow"), QStyle::SP_ArrowRight, style()));
    m_nextButton->setToolTip(i18n("Next month"));
    connect(m_prevButton, &QToolButton::clicked, this, [this]() {
        callController("prev");
    });
    connect(m_nextButton, &QToolButton::clicked, this, [this]() {
        callController("next");
    });
    m_prevButton->move(0, 0);
    m_nextButton->move(width() - ButtonSize, 0);
}

VelaMonthView::~VelaMonthView()
{
    // The decoded copy of a drag still over the view belongs to its preview box.
    if (m_preview)
        m_preview->deleteEntryInternal();
}

void VelaMonthView::callController(const char *slot)
{
    // The slot is looked up by name at run time, so renaming it in the controller would still
    // compile and leave the button dead. The direct connection runs it before this call returns.
    if (QObject *controller = getController())
        QMetaObject::invokeMethod(controller, slot, Qt::DirectConnection);
}

// Geometry

int VelaMonthView::columnWidth() const
{
    return width() / 7;
}

int VelaMonthView::rowHeight() const
{
    // Zero weeks would divide by zero. The division drops the remainder: 503 pixels below the band
    // and 5 weeks give rows of 100, with 3 pixels left under the grid.
    return m_weeks > 0 ? (height() - BandHeight) / m_weeks : 0;
}

QDate VelaMonthView::startDate() const
{
    if (!m_month.isValid())
        return QDate();
    const QDate first(m_month.year(), m_month.month(), 1);
    // If the 1st is a Thursday and weeks start on Monday, its column is 3 and the grid starts
    // three days earlier, in the previous month.
    return first.addDays(-columnOf(first));
}

int VelaMonthView::columnOf(const QDate &date) const
{
    // Qt numbers Monday 1 to Sunday 7, so the remainder puts Sunday in column 0 and Saturday in
    // column 6. Otherwise subtracting 1 puts Monday in column 0.
    if (VelaFormat::weekStartsOnSunday())
        return date.dayOfWeek() % 7;
    return date.dayOfWeek() - 1;
}

QRect VelaMonthView::getRect(int week, int day) const
{
    const int c = columnWidth();
    const int r = rowHeight();
    return QRect(c * day, r * week + BandHeight, c, r);
}

QDate VelaMonthView::getDate(const QPoint &p) const
{
    const int c = columnWidth();
    const int r = rowHeight();
    if (!m_month.isValid() || c <= 0 || r <= 0)
        return QDate();
    // The title band and the strips right of and below the grid hold no day.
    if (p.x() < 0 || p.x() >= 7 * c || p.y() < BandHeight || p.y() >= BandHeight + m_weeks * r)
        return QDate();
    // The row division must come before the multiplication. With cells of 100 by 100, a point at x
    // 250 and 220 pixels below the band is in row 2, column 2: 2 * 7 + 2 = 16 days after the
    // start.
    return startDate().addDays((p.y() - BandHeight) / r * 7 + p.x() / c);
}

QColor VelaMonthView::entryBackground(const QDate &date) const
{
    const bool inMonth = date.year() == m_month.year() && date.month() == m_month.month();
    // Cells and the boxes on them use the same colour, so a box blends into its day.
    return inMonth ? QColor(Qt::white) : QColor(Qt::lightGray);
}

int VelaMonthView::lineHeight() const
{
    // The layout and paintEvent() both use this height, which keeps day numbers, boxes and notes
    // on the same lines.
    return QFontMetrics(getSettings()->entryFont).height() + 2;
}

int VelaMonthView::getMoreCount(const QDate &date) const
{
    return m_more.value(date).count;
}

QRect VelaMonthView::getMoreRect(const QDate &date) const
{
    // A day without a note gives a null rectangle, which contains no point, so a press there goes
    // on to select the day.
    return m_more.value(date).rect;
}

QString VelaMonthView::getMoreText(const QDate &date) const
{
    const int count = getMoreCount(date);
    return count > 0 ? VelaBoxText::moreText(count) : QString();
}

void VelaMonthView::clearMore()
{
    m_more.clear();
}

void VelaMonthView::setMore(const QDate &date, int count, const QRect &rect)
{
    m_more.insert(date, {count, rect});
}

void VelaMonthView::relayout()
{
    m_layout->place();
}

// Contents

void VelaMonthView::setMonth(const QDate &date)
{
    // The selected day may not be in the new grid.
    clearSelection();
    m_month = date;
    m_weeks = 0;
    if (date.isValid()) {
        const QDate last(date.year(), date.month(), date.daysInMonth());
        // Counts the week starts up to the month's last day: 31 days beginning in column 6 need 6
        // rows, while 28 days beginning in column 0 need 4.
        for (QDate d = startDate(); d <= last; d = d.addDays(7))
            ++m_weeks;
    }
    updateView();
}

void VelaMonthView::clearData()
{
    if (m_preview && m_preview->getEntry()) {
        // The selection must let go of the preview's entry before that entry is deleted, or it
        // would point to freed memory.
        if (isSelectedEntry(m_preview->getEntry()))
            clearSelectedEntry(false);
        m_preview->deleteEntryInternal();
    }
    // The box itself is retired by the layout's clear() below, since it was added as a box of the
    // caller.
    m_preview = nullptr;
    clearMore();
    m_layout->clear();
}

void VelaMonthView::updateView()
{
    clearData();
    const VelaDoc *doc = getDocument();
    if (m_weeks > 0 && doc) {
        const QDate first = startDate();
        // The last day is inclusive: 5 weeks end 34 days after the first.
        const QDate last = first.addDays(qint64(m_weeks) * 7 - 1);
        // One scan for the whole grid; each entry then takes a line on every day it covers.
        const VelaEntryList entries = doc->getEntries(first, 1, true, last);
        for (VelaEntry *e : entries) {
            // Clipped to the grid, so an entry that began before it gets its first line on the
            // grid's first day.
            const QDate from = qMax(first, e->start.date());
            const QDate to = qMin(last, e->end.date());
            for (QDate d = from; d <= to; d = d.addDays(1))
                m_layout->add(e, d);
        }
    }
    // Needed even when no line was added, because place() is what retires the boxes clearData()
    // set aside.
    relayout();
    update();
}

VelaMonthEntry *VelaMonthView::addEntry(VelaEntry *entry, const QDate &date)
{
    auto *box = new VelaMonthEntry(entry, date, entryBackground(date), this);
    // The box gets its position in the next relayout(); until then it is merely registered and
    // shown.
    m_layout->add(box);
    box->show();
    return box;
}

QList<VelaMonthEntry *> VelaMonthView::getBoxes() const
{
    return m_layout->boxes();
}

VelaMonthEntry *VelaMonthView::findBox(const VelaEntry *entry, const QDate &date) const
{
    return m_layout->find(entry, date);
}

void VelaMonthView::updateAllEntries(const VelaEntry *entry)
{
    // An entry that covers several days can have a box on each, so the search does not stop at the
    // first match.
    for (VelaMonthEntry *box : getBoxes()) {
        if (box->getEntry() == entry)
            box->update();
    }
}

void VelaMonthView::moveEntry(const QPoint &p, VelaEntry *entry)
{
    const QDate date = getDate(p);
    if (!date.isValid() || !entry)
        return;
    // Taken before the start changes, to keep the length: an entry from 14:00 to 15:30 dropped on
    // another day still runs from 14:00 to 15:30.
    const qint64 duration = entry->start.secsTo(entry->end);
    const QDateTime start(date, entry->start.time());
    entry->setStart(start);
    entry->setEnd(start.addSecs(duration));
}

// Day selection

void VelaMonthView::clearSelection()
{
    if (!m_selectedDate.isValid())
        return;
    m_selectedDate = QDate();
    update();
}

bool VelaMonthView::hasSelection() const
{
    return m_selectedDate.isValid();
}

QDateTime VelaMonthView::getSelectionStart() const
{
    if (!hasSelection())
        return QDateTime();
    return QDateTime(m_selectedDate, getSettings()->workdayBegin);
}

QDateTime VelaMonthView::getSelectionEnd() const
{
    if (!hasSelection())
        return QDateTime();
    // A selected day stands for two hours from the start of the workday: with a start at 08:00 it
    // ends at 10:00.
    return getSelectionStart().addSecs(2 * 3600);
}

// Painting and mouse

void VelaMonthView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int W = width();
    const int H = height();
    if (!m_month.isValid() || m_weeks <= 0) {
        p.fillRect(rect(), palette().window());
        return;
    }
    const VelaSettings *settings = getSettings();
    const int c = columnWidth();
    const int r = rowHeight();
    const int line = lineHeight();
    // Width 0 is Qt's cosmetic pen, one pixel wide under any scaling.
    const QPen black(Qt::black, 0);

    p.fillRect(0, 0, W, BandHeight, settings->mainColor2);
    p.setPen(black);
    // The title takes rows 0 to 19 of the band and the weekday names rows 20 to 39.
    p.drawText(QRect(QPoint(0, 0), QPoint(W - 1, 19)),
               Qt::AlignCenter,
               VelaFormat::getMonth(m_month, false) + QLatin1Char(' ') + QString::number(m_month.year()));

    const bool sundayFirst = VelaFormat::weekStartsOnSunday();
    for (int i = 0; i < 7; ++i) {
        const int x = getRect(0, i).x();
        p.drawRect(x, 20, c, 20);
        // Uses Qt's day numbers, Monday 1 to Sunday 7: with Sunday first, columns 0, 1 and 6
        // become 7, 1 and 6.
        const int k = sundayFirst ? (i == 0 ? 7 : i) : i + 1;
        p.drawText(QRect(QPoint(x + 1, 20), QPoint(x + c - 2, 39)), Qt::AlignCenter, VelaFormat::getWeekDay(k));
    }

    // Remembered and framed after the loop, since the fills of neighbouring cells would paint over
    // part of the frame.
    QRect selected;
    const QDate first = startDate();
    for (int w = 0; w < m_weeks; ++w) {
        for (int i = 0; i < 7; ++i) {
            const QDate date = first.addDays(w * 7 + i);
            const QRect cell = getRect(w, i);
            p.fillRect(cell, entryBackground(date));
            p.setPen(black);
            // drawRect() puts its right and bottom lines one pixel beyond the cell, so
            // neighbouring cells share their border lines.
            p.drawRect(cell);
            p.setPen(settings->isRedDay(date) ? QColor(Qt::red) : QColor(Qt::black));
            // The position is the text's baseline, so the number stands within the cell's first
            // line.
            p.drawText(cell.x() + 2, cell.y() + line, QString::number(date.day()));
            if (date == m_selectedDate)
                selected = cell;
        }
    }

    // The grid is drawn with its outer lines on x = 7c and y = 40 + n r; the rest is background.
    const QBrush background = palette().window();
    // Starts one pixel past the last grid line: a width of 703 gives columns of 100, a line at x
    // 700 and background from 701.
    p.fillRect(QRect(QPoint(7 * c + 1, BandHeight), QPoint(W - 1, H - 1)), background);
    p.fillRect(QRect(QPoint(0, BandHeight + m_weeks * r + 1), QPoint(W - 1, H - 1)), background);

    if (selected.isValid()) {
        p.setPen(QPen(settings->selection, 2));
        p.drawRect(selected.adjusted(1, 1, 0, 0));
    }

    // Looks like a link: a click shows the day with all its events.
    QFont font = settings->entryFont;
    // The note keeps the entry font, the one lineHeight() measures, so it fits its line.
    font.setUnderline(true);
    p.setFont(font);
    p.setPen(palette().color(QPalette::Link));
    for (auto it = m_more.constBegin(); it != m_more.constEnd(); ++it)
        p.drawText(it->rect.adjusted(1, 0, 0, 0), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, getMoreText(it.key()));
}

void VelaMonthView::resizeEvent(QResizeEvent *event)
{
    VelaView::resizeEvent(event);
    m_prevButton->move(0, 0);
    m_nextButton->move(width() - ButtonSize, 0);
    // New cell heights change how many lines fit, so boxes and notes both have to be worked out
    // again.
    relayout();
}

void VelaMonthView::mousePressEvent(QMouseEvent *event)
{
    const QDate date = getDate(event->pos());
    if (!date.isValid())
        return;
    if (event->button() == Qt::LeftButton && getMoreRect(date).contains(event->pos())) {
        showDay(date);
        return;
    }
    if (event->button() == Qt::LeftButton) {
        // A second click on the selected day clears the selection.
        m_selectedDate = date == m_selectedDate ? QDate() : date;
        clearSelectedEntry(true);
        update();
    } else if (event->button() == Qt::RightButton) {
        // A right click does not select, so the menu opens just for the day that is already
        // selected.
        if (date == m_selectedDate)
            getPopup()->popup(event->globalPos());
    }
}

void VelaMonthView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QDate date = getDate(event->pos());
    // The first press of the double click has already toggled the day's selection by now.
    if (event->button() == Qt::LeftButton && date.isValid())
        showDay(date);
}

void VelaMonthView::showDay(const QDate &date)
{
    // The name and argument type must match a slot of the controller, such as showDay(const QDate
    // &) in VelaMainView.
    if (QObject *controller = getController())
        QMetaObject::invokeMethod(controller, "showDay", Qt::DirectConnection, Q_ARG(QDate, date));
}

// Drops

void VelaMonthView::dragEnterEvent(QDragEnterEvent *event)
{
    // The drag handlers pass their events on; the hooks from hasPreview() to forgetPreview()
    // manage the preview box itself.
    previewEnter(this, event);
}

void VelaMonthView::dragMoveEvent(QDragMoveEvent *event)
{
    previewMove(this, event);
}

void VelaMonthView::dragLeaveEvent(QDragLeaveEvent *event)
{
    previewLeave();
    VelaView::dragLeaveEvent(event);
}

void VelaMonthView::dropEvent(QDropEvent *event)
{
    previewDrop(this, event);
}

bool VelaMonthView::hasPreview() const
{
    return m_preview;
}

VelaEntry *VelaMonthView::previewEntry() const
{
    return m_preview ? m_preview->getEntry() : nullptr;
}

void VelaMonthView::showPreview(VelaEntry *entry)
{
    // The preview takes a single line, on the day its entry starts, even if the entry covers more
    // days.
    m_preview = addEntry(entry, entry->start.date());
    setSelectedEntry(entry, false);
}

void VelaMonthView::previewMoved(const QPoint &)
{
    // Expects a preview with an entry whose start has already been changed; movement within the
    // same day needs no new layout.
    const QDate date = m_preview->getEntry()->start.date();
    if (date != m_preview->getDate()) {
        // The order matters: moved() copies the date from the box, and relayout() sorts by that
        // copy.
        m_preview->setDate(date, entryBackground(date));
        m_layout->moved(m_preview);
        relayout();
    }
}

void VelaMonthView::releasePreview()
{
    // Deselected first, because the entry is deleted on the next line. The box stays until
    // removePreviewBox() or clearData().
    clearSelectedEntry(false);
    m_preview->deleteEntryInternal();
}

void VelaMonthView::removePreviewBox()
{
    // The layout has to forget the box before it is retired, or its line would keep a pointer to a
    // deleted widget.
    m_layout->remove(m_preview);
    m_preview->retire();
    m_preview = nullptr;
}

void VelaMonthView::forgetPreview()
{
    // Drops just the pointer: the box keeps its line in the layout until the next clear() retires
    // it.
    m_preview = nullptr;
}

void VelaMonthView::showDate(const QDate &date)
{
    setDate(date);
}

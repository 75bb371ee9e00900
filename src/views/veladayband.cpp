// SPDX-License-Identifier: GPL-2.0-or-later
#include "views/veladayband.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "app/velasettings.h"
#include "views/velaboxtext.h"
#include "views/veladay.h"
#include "views/veladayentry.h"
#include "views/veladayview.h"
#include "views/velaviewhost.h"
#include "widgets/uxpopupmenu.h"

VelaDayBand::VelaDayBand(VelaDayView *view)
    : QWidget(view)
    , m_view(view)
{
    setObjectName(QStringLiteral("allDayBand"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Stays hidden until setEntries() brings a day with something to show.
    hide();
}

void VelaDayBand::setEntries(const QList<VelaEntryList> &days)
{
    m_days = days;
    // A band with nothing in it takes no room from the hours.
    setVisible(rows() > 0);
    // The height depends on the number of rows, so the parent layout has to ask for the size hint
    // again.
    updateGeometry();
    update();
}

int VelaDayBand::lineHeight() const
{
    return QFontMetrics(VelaViewHost::settingsFor(this)->entryFont).height() + 4;
}

int VelaDayBand::rows() const
{
    int rows = 0;
    // The fullest day sets the height for all columns, up to MaxRows.
    for (const VelaEntryList &day : m_days)
        rows = qMax(rows, int(day.size()));
    return qMin(rows, MaxRows);
}

int VelaDayBand::shownCount(int day) const
{
    const int count = m_days.value(day).size();
    // When a day overflows, its last row is given up for the "more" note. If MaxRows were 4, four
    // entries would all show, while five would show three and a note for the other two. A day
    // outside the list counts as empty.
    return count <= MaxRows ? count : MaxRows - 1;
}

int VelaDayBand::moreCount(int day) const
{
    return m_days.value(day).size() - shownCount(day);
}

QSize VelaDayBand::sizeHint() const
{
    // One pixel of margin above the first row and one below the last; lineRect() starts its rows
    // at 1 to match.
    return QSize(-1, rows() * lineHeight() + 2);
}

QSize VelaDayBand::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

QRect VelaDayBand::lineRect(int day, int row) const
{
    const VelaDay *column = m_view->getDay(day);
    // Under its day column, wherever the scroll area has put it.
    const int x = column->mapTo(m_view, QPoint(0, 0)).x() - mapTo(m_view, QPoint(0, 0)).x();
    // Two pixels narrower than the column and one lower than the row, which leaves gaps between
    // neighbouring boxes.
    return QRect(x + 1, 1 + row * lineHeight(), column->width() - 2, lineHeight() - 1);
}

VelaEntry *VelaDayBand::entryAt(const QPoint &p) const
{
    for (int day = 0; day < m_days.size(); ++day) {
        // Stops at the entries that have a line, so a point on the "more" note yields null and
        // clicks there do nothing.
        for (int row = 0; row < shownCount(day); ++row) {
            if (lineRect(day, row).contains(p))
                return m_days.at(day).at(row);
        }
    }
    return nullptr;
}

bool VelaDayBand::event(QEvent *event)
{
    // Tool tips are handled here because the text depends on the line under the pointer, not on
    // the widget as a whole.
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    QString tip;
    if (const VelaEntry *entry = entryAt(help->pos())) {
        tip = VelaBoxText::toolTip(this, entry);
    } else {
        for (int day = 0; day < m_days.size() && tip.isEmpty(); ++day) {
            if (moreCount(day) > 0 && lineRect(day, MaxRows - 1).contains(help->pos())) {
                // Lists the whole day, including the entries that already have a line.
                QStringList titles;
                for (const VelaEntry *entry : m_days.at(day))
                    titles << entry->title;
                tip = titles.join(QLatin1Char('\n'));
            }
        }
    }
    // Over an empty part of the band, a tip left from another line must go.
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), tip, this);
    return true;
}

void VelaDayBand::paintEvent(QPaintEvent *)
{
    const VelaSettings *settings = VelaViewHost::settingsFor(this);
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.setFont(settings->entryFont);
    const QColor text = settings->entryText.isValid() ? settings->entryText : QColor(Qt::black);
    for (int day = 0; day < m_days.size(); ++day) {
        for (int row = 0; row < shownCount(day); ++row) {
            const VelaEntry *entry = m_days.at(day).at(row);
            const QRect box = lineRect(day, row);
            p.fillRect(box, VelaDayEntry::calendarFill(this, entry));
            const bool selected = m_view->isSelectedEntry(entry);
            p.setPen(selected ? QPen(QColor(255, 0, 0), 2) : QPen(QColor(128, 128, 128), 1));
            // A one-pixel outline drawn with drawRect() reaches one pixel beyond the given width
            // and height, so the unselected frame is shrunk to stay inside its box.
            p.drawRect(selected ? box.adjusted(1, 1, 0, 0) : box.adjusted(0, 0, -1, -1));
            p.setPen(text);
            VelaBoxText::draw(p, box.adjusted(4, 0, -4, 0), entry->title);
        }
        // This row is free: with more entries than MaxRows, shownCount() ends the loop above one
        // row earlier.
        if (moreCount(day) > 0) {
            p.setPen(palette().color(QPalette::Link));
            p.drawText(lineRect(day, MaxRows - 1).adjusted(4, 0, -4, 0),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       VelaBoxText::moreText(moreCount(day)));
        }
    }
}

void VelaDayBand::mousePressEvent(QMouseEvent *event)
{
    VelaEntry *entry = entryAt(event->pos());
    if (!entry || (event->button() != Qt::LeftButton && event->button() != Qt::RightButton))
        return;
    // Selected before the menu opens, so that the view already has the clicked entry as its
    // selection when a command runs.
    m_view->setSelectedEntry(entry, true);
    // popup(), not exec(): the menu's commands must run after this handler has returned.
    if (event->button() == Qt::RightButton)
        m_view->getEntryPopup()->popup(event->globalPos());
}

void VelaDayBand::mouseDoubleClickEvent(QMouseEvent *event)
{
    VelaEntry *entry = entryAt(event->pos());
    if (!entry || event->button() != Qt::LeftButton)
        return;
    // editEntry() takes no argument, so the selection has to be set first to say which entry is
    // meant.
    m_view->setSelectedEntry(entry, true);
    if (VelaViewHost *host = VelaViewHost::find(this))
        host->editEntry();
}

// SPDX-License-Identifier: GPL-2.0-or-later
#include "views/veladaypickeritem.h"

#include <QMouseEvent>
#include <QPainter>

#include "app/velasettings.h"
#include "model/velaclock.h"
#include "views/veladaypicker.h"

// Draws one day of the navigator and reports a left click on it to the picker. The picker calls
// setDate and then setHighlighted; painting reads that state and asks the picker for the settings
// each time.
VelaDayPickerItem::VelaDayPickerItem(VelaDayPicker *picker, QWidget *parent)
    : QWidget(parent)
    , m_picker(picker)
{
    // Qt does not erase the background first, so paintEvent has to fill the whole cell on both of
    // its paths.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void VelaDayPickerItem::setDate(const QDate &date, int month)
{
    m_date = date;
    m_highlighted = false;
    // Comparing month numbers without the year is enough, as the grid spans only days close to the
    // month shown.
    m_background = date.month() == month ? QColor(Qt::white) : QColor(Qt::lightGray);
    update();
}

void VelaDayPickerItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QPen textPen = p.pen();
    if (m_highlighted) {
        p.fillRect(rect(), Qt::blue);
        textPen = QPen(Qt::white);
    } else {
        p.fillRect(rect(), m_background);
    }
    if (!m_date.isValid())
        return;
    if (m_date == VelaClock::today()) {
        // The inset of 1 keeps the 2 pixel frame inside the cell.
        p.setPen(QPen(Qt::red, 2));
        p.drawRect(1, 1, width() - 2, height() - 2);
    }
    const VelaSettings *settings = m_picker->getSettings();
    // Comes after the highlight, so a red day keeps red digits even on blue.
    if (settings->isRedDay(m_date))
        textPen = QPen(Qt::red);
    p.setPen(textPen);
    p.drawText(rect(), Qt::AlignCenter, QString::number(m_date.day()));
}

void VelaDayPickerItem::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the cell that was pressed, so dragging off it before letting go
    // picks nothing.
    if (event->button() == Qt::LeftButton && m_date.isValid() && rect().contains(event->pos()))
        m_picker->emitDateSelected(m_date);
    QWidget::mouseReleaseEvent(event);
}

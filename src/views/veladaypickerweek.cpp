// SPDX-License-Identifier: GPL-2.0-or-later
#include "views/veladaypickerweek.h"

#include <KLocalizedString>
#include <QMouseEvent>
#include <QPainter>

#include "views/veladaypicker.h"

// Paints one week-number cell and turns a left click on it into a date pick. The picker fills the
// cell through setWeek and setBackground, which schedule a repaint; a click hands the stored first
// day to emitDateSelected.
VelaDayPickerWeek::VelaDayPickerWeek(VelaDayPicker *picker, QWidget *parent)
    : QWidget(parent)
    , m_picker(picker)
{
    // Qt no longer erases the cell before painting, so paintEvent must fill the whole rectangle
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("53")) + 8);
}

void VelaDayPickerWeek::setWeek(const QDate &first, int week)
{
    m_first = first;
    m_week = week;
    setToolTip(i18n("Week %1", week));
    update();
}

void VelaDayPickerWeek::setBackground(const QColor &color)
{
    m_background = color;
    update();
}

void VelaDayPickerWeek::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_background);
    p.drawLine(width() - 1, 0, width() - 1, height() - 1);
    if (m_first.isValid())
        p.drawText(rect(), Qt::AlignCenter, QString::number(m_week));
}

void VelaDayPickerWeek::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the pressed widget even after the pointer has left it, so dragging
    // off the cell cancels the pick.
    if (event->button() == Qt::LeftButton && m_first.isValid() && rect().contains(event->pos()))
        m_picker->emitDateSelected(m_first);
    QWidget::mouseReleaseEvent(event);
}

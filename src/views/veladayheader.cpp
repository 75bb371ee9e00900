// SPDX-License-Identifier: GPL-2.0-or-later
#include "views/veladayheader.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>

#include "app/velasettings.h"
#include "model/velaformat.h"
#include "views/velaviewhost.h"

// Shows the weekday and date over a day column, centred in a thin frame. updateData() stores the
// date and schedules a repaint, and paintEvent() takes its text from getText(), which depends on
// the current width and calendar font.
VelaDayHeader::VelaDayHeader(QWidget *parent)
    : QWidget(parent)
{
    setMinimumHeight(40);
}

void VelaDayHeader::updateData(const QDate &date)
{
    m_date = date;
    update();
}

QString VelaDayHeader::getText() const
{
    if (!m_date.isValid())
        return QString();
    QString weekDay = VelaFormat::getWeekDay(m_date);
    // In narrow columns (a week in a small window) the full name would be cut off on both sides.
    const QFontMetrics metrics(VelaViewHost::settingsFor(this)->calendarFont);
    // Measured in the font paintEvent() draws with; the two have to stay the same. In a header 60
    // wide, a name of more than 56 pixels is shortened.
    if (metrics.horizontalAdvance(weekDay) > width() - 4)
        weekDay = QLocale().dayName(m_date.dayOfWeek(), QLocale::ShortFormat);
    return weekDay + QLatin1Char('\n') + VelaFormat::getMonth(m_date, true) + QLatin1Char(' ') + QString::number(m_date.day());
}

void VelaDayHeader::paintEvent(QPaintEvent *)
{
    const VelaSettings *settings = VelaViewHost::settingsFor(this);
    QPainter p(this);
    p.setPen(settings->lineColor);
    p.drawRect(0, 0, width() - 1, height() - 1);
    p.setFont(settings->calendarFont);
    p.drawText(rect(), Qt::AlignCenter, getText());
}

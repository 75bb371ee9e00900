// SPDX-License-Identifier: GPL-2.0-or-later
#include "views/veladayheader.h"

#include <QPainter>

#include "app/velasettings.h"
#include "model/velaformat.h"
#include "views/velaviewhost.h"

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
    return VelaFormat::getWeekDay(m_date) + QLatin1Char('\n') + VelaFormat::getMonth(m_date, true) + QLatin1Char(' ') + QString::number(m_date.day());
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

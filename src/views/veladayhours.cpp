// SPDX-License-Identifier: GPL-2.0-or-later
#include "views/veladayhours.h"

#include <QPainter>

#include "app/velasettings.h"
#include "model/velaformat.h"
#include "views/velaviewhost.h"

// Paints the hour ruler as equal rows, one for each configured hour, with the label at the right.
// The background is not cleared by Qt, so paintEvent() has to fill the whole widget.
VelaDayHours::VelaDayHours(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(50, 100);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void VelaDayHours::paintEvent(QPaintEvent *)
{
    const VelaSettings *settings = VelaViewHost::settingsFor(this);
    const int count = qMax(1, settings->hourCount);
    // Whole pixels per row: at a height of 800, 24 rows get 33 each and cover 792. The fill after
    // the loop paints the remaining 8.
    const int r = height() / count;
    QPainter p(this);
    p.setFont(settings->calendarFont);
    p.setPen(settings->lineColor);
    for (int k = 0; k < count; ++k) {
        const QRect row(0, k * r, width(), r);
        p.fillRect(row, settings->rulerColor);
        p.drawRect(row.adjusted(0, 0, -1, -1));
        p.drawText(QRect(0, k * r, width() - 5, r - 1), Qt::AlignRight | Qt::AlignVCenter, VelaFormat::getHour(k % 24));
    }
    if (count * r < height())
        p.fillRect(0, count * r, width(), height() - count * r, settings->rulerColor);
}

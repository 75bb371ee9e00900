// SPDX-License-Identifier: GPL-2.0-or-later
// The print of the day view: the hour ruler and one column per shown day, as on screen.
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

#include "app/velasettings.h"
#include "model/velaentry.h"
#include "model/velaformat.h"
#include "views/velaboxtext.h"
#include "views/veladay.h"
#include "views/veladayband.h"
#include "views/veladayentry.h"
#include "views/veladaylayout.h"
#include "views/veladayview.h"
#include "views/velaprint.h"
#include "views/velaviewhost.h"

// Draws the day view on one page: hour ruler at the left, a column per day beside it and the
// footer at the bottom. The view works out the measures from the painter's font and the page, then
// hands them to each day, which draws its header, its events without times, its hour rows and its
// event boxes. Both methods derive the hour height by the same formula, and the two must stay
// equal or the columns no longer line up with the ruler.
void VelaDayView::print(QPainter &p, QPrinter &printer) const
{
    const int W = printer.width();
    const int H = printer.height();
    const VelaSettings *settings = getSettings();
    const int hours = qMax(1, settings->hourCount);
    const QFontMetrics fm = p.fontMetrics();
    // The events without times stand between the headers and the hours, as on screen.
    const int B = m_band ? m_band->rows() * (fm.height() + 2) : 0;
    // Two and a half lines leave room for the two-line day header above the band. With a font
    // height of 16 and two band rows, B is 2 * 18 = 36 and T is 40 + 36 = 76.
    const int T = int(fm.height() * 2.5) + B;
    const int F = VelaPrint::footerFontHeight(p) + 2;
    const int hourWidth = fm.horizontalAdvance(VelaFormat::getHour(23));
    const int R = hourWidth + 10;
    // Rounded down to whole pixels: (1000 - 76 - 18) / 24 gives 37, and the 18 pixels left over
    // stay blank above the footer.
    const int r = (H - T - F) / hours;

    p.setPen(QPen(Qt::black, 0));
    p.setBrush(Qt::NoBrush);
    const QDate first = getFirstDate();
    if (first.isValid())
        p.drawText(QRect(QPoint(0, 0), QPoint(hourWidth + 5, T - 3)), Qt::AlignRight | Qt::AlignBottom, QString::number(first.year()));

    for (int k = 0; k < hours; ++k) {
        const int y = T + k * r;
        p.fillRect(0, y, R, r, Qt::white);
        // The outline reaches one pixel past the filled area, so neighbouring rows share a border
        // line. The fill has to come first or it would cover the outline.
        p.drawRect(0, y, R, r);
        p.drawText(QRect(QPoint(0, y), QPoint(hourWidth + 5, y + r - 1)), Qt::AlignRight | Qt::AlignVCenter, VelaFormat::getHour(k));
    }

    const int days = getSize();
    if (days > 0) {
        // Division is safe from zero by the check above; pixels lost in rounding stay blank at the
        // right edge.
        const int c = (W - R) / days;
        for (int i = 0; i < days; ++i) {
            // A missing day leaves its column empty, and the others keep their places.
            if (const VelaDay *day = getDay(i))
                day->print(p, R + i * c, c, H, T, F, B);
        }
    }

    VelaPrint::drawFooter(p, QRect(QPoint(0, H - F), QPoint(W - 1, H - F + VelaPrint::footerFontHeight(p) + 1)), Qt::AlignRight | Qt::AlignVCenter);
}

void VelaDay::print(QPainter &p, int x, int c, int H, int T, int F, int B) const
{
    const VelaSettings *s = settings();
    const int hours = qMax(1, s->hourCount);
    const int r = (H - T - F) / hours;
    p.setPen(QPen(Qt::black, 0));
    p.setBrush(Qt::NoBrush);

    const QString header =
        VelaFormat::getWeekDay(m_date) + QLatin1Char('\n') + VelaFormat::getMonth(m_date, true) + QLatin1Char(' ') + QString::number(m_date.day());
    p.drawText(QRect(QPoint(x, 0), QPoint(x + c - 1, T - B - 1)), Qt::AlignCenter, header);
    const VelaDayView *view = getView();
    if (const VelaDayBand *band = B > 0 && view ? view->getBand() : nullptr) {
        // Dividing the band height by its rows gives back the line height the view used, font
        // height plus 2.
        const int line = B / qMax(1, band->rows());
        const VelaEntryList allDay = band->getEntries().value(m_index);
        for (int k = 0; k < band->shownCount(m_index); ++k) {
            const QRect box(x + 1, T - B + k * line, c - 2, line - 1);
            p.drawRect(box);
            VelaBoxText::draw(p, box.adjusted(2, 0, -2, 0), allDay.at(k)->title);
        }
        // The count of hidden events takes the band's last line, which ends at T where the hours
        // begin.
        if (band->moreCount(m_index) > 0)
            p.drawText(QRect(x + 3, T - line, c - 6, line),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       VelaBoxText::moreText(band->moreCount(m_index)));
    }

    for (int k = 0; k < hours; ++k) {
        const QRect row(x, T + k * r, c, r);
        p.fillRect(row, QColor(229, 229, 229));
        p.drawRect(row);
    }

    // The boxes of the screen column, placed again at the print's hour height.
    VelaOlTable table;
    // The overlaps go into a table local to this print.
    m_layout->calcOverlaps(table);
    const QRect area(QPoint(x, T + 1), QPoint(x + c - 1, H + T));
    for (const VelaEntry *entry : table.placed()) {
        const QRect box = VelaDayLayout::calcGeometry(area, table, r, entry, m_date);
        // A null rectangle means there is nothing to draw for this entry on this day.
        if (box.isNull())
            continue;
        p.fillRect(box, Qt::white);
        p.drawRect(box);
        const QRect text(QPoint(box.left() + 2, box.top() + 2), QPoint(box.right() - 4, box.bottom() - 4));
        VelaBoxText::draw(p, text, entry->title);
    }
}

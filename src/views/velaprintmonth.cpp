// SPDX-License-Identifier: GPL-2.0-or-later
// The print of the month view: title, weekday row and the weeks with each day's events.
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

#include "app/velasettings.h"
#include "document/veladoc.h"
#include "model/velaentry.h"
#include "model/velaformat.h"
#include "views/velaboxtext.h"
#include "views/velamonthview.h"
#include "views/velaprint.h"

// Draws the month as a grid of seven columns and m_weeks rows under a title and a weekday line,
// with a footer below. Cell sizes come from the page size and the footer font, so the grid always
// takes one page. Each cell gets its background, day number and then as many of the day's sorted
// events as its height allows. Without a valid month or any weeks nothing is drawn.
void VelaMonthView::print(QPainter &p, QPrinter &printer) const
{
    if (!m_month.isValid() || m_weeks <= 0)
        return;
    const int W = printer.width();
    const int H = printer.height();
    const VelaSettings *settings = getSettings();
    const VelaDoc *doc = getDocument();
    const QFontMetrics fm = p.fontMetrics();
    const int h = fm.height();
    const int s = VelaPrint::footerFontHeight(p);
    // The 42 is 40 for the title and weekday lines plus 2 for the footer's margin. With H = 1000,
    // s = 18 and 5 weeks, r is 188 and the grid ends at 980, just where the footer starts.
    const int r = (H - (s + 42)) / m_weeks;
    const int c = W / 7;
    const QPen black(Qt::black, 0);

    p.setPen(black);
    p.setBrush(Qt::NoBrush);
    p.eraseRect(0, 0, W, 40);
    p.drawText(QRect(QPoint(0, 0), QPoint(W - 1, 19)),
               Qt::AlignCenter,
               VelaFormat::getMonth(m_month, false) + QLatin1Char(' ') + QString::number(m_month.year()));

    const bool sundayFirst = VelaFormat::weekStartsOnSunday();
    for (int i = 0; i < 7; ++i) {
        p.drawRect(i * c, 20, c, 20);
        // Weekdays count from 1 for Monday to 7 for Sunday, so a week starting on Sunday runs 7,
        // 1, 2 up to 6.
        const int weekday = sundayFirst ? (i == 0 ? 7 : i) : i + 1;
        p.drawText(QRect(QPoint(i * c + 3, 20), QPoint(i * c + c - 4, 39)), Qt::AlignCenter, VelaFormat::getWeekDay(weekday));
    }

    const QDate first = startDate();
    for (int w = 0; w < m_weeks; ++w) {
        for (int i = 0; i < 7; ++i) {
            const QDate date = first.addDays(w * 7 + i);
            const bool inMonth = date.year() == m_month.year() && date.month() == m_month.month();
            const QRect cell(i * c, 40 + w * r, c, r);
            p.fillRect(cell, inMonth ? settings->entryBackground : settings->tentative);
            p.setPen(black);
            p.drawRect(cell);
            p.setPen(date.dayOfWeek() == 7 ? QColor(Qt::red) : QColor(Qt::black));
            p.drawText(i * c + 3, w * r + h + 40, QString::number(date.day()));
            p.setPen(black);
            // Without a document the grid still shows its dates.
            if (!doc)
                continue;
            VelaEntryList events = doc->getEntries(date, 1, true);
            // Events with the same start are ordered by local id, which keeps their order the same
            // from one print to the next.
            std::stable_sort(events.begin(), events.end(), [](const VelaEntry *a, const VelaEntry *b) {
                return a->start != b->start ? a->start < b->start : a->localid < b->localid;
            });
            const int width = c - 8;
            int lines = 0;
            // One line of the cell goes to the day number. With h = 16 and r = 100 the loop stops
            // at 5, since six lines take 96 and seven would take 112.
            while ((lines + 2) * h < r)
                ++lines;
            // As on screen: when not all fit, the last line tells how many more there are.
            const int shown = int(events.size()) <= lines ? int(events.size()) : qMax(0, lines - 1);
            for (int k = 0; k < shown; ++k) {
                const VelaEntry *e = events.at(k);
                const QString text = VelaBoxText::label(e, date);
                p.drawText(QRect(i * c + 3, 40 + w * r + (k + 1) * h, width, h),
                           Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                           fm.elidedText(text, Qt::ElideRight, width));
            }
            // With room for 5 lines and 7 events, four are drawn and the fifth line reports the
            // other 3. A cell with no room for a line gets neither events nor a count.
            if (shown < events.size() && lines > 0)
                p.drawText(QRect(i * c + 3, 40 + w * r + lines * h, width, h),
                           Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                           VelaBoxText::moreText(int(events.size()) - shown));
        }
    }

    VelaPrint::drawFooter(p, QRect(QPoint(0, H - s - 2), QPoint(W - 1, H - 1)), Qt::AlignRight | Qt::AlignVCenter);
}

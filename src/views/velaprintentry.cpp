// SPDX-License-Identifier: GPL-2.0-or-later
// The entry card of VelaEntry, and the views' commands that print one entry.
// It paints, so it lives with the views and not with the records.
#include <KLocalizedString>

#include <QFontMetrics>
#include <QIcon>
#include <QPainter>
#include <QPrinter>

#include "model/velaentry.h"
#include "model/velawire.h"
#include "views/velaprint.h"
#include "views/velaview.h"
#include "widgets/velapicture.h"

namespace
{
// Sizes the count array below, bounds the roles it accepts and divides the page width into
// attendee columns.
constexpr int Kinds = VelaWire::AttendeeRoles;

QColor bandColor()
{
    return QColor(229, 229, 229);
}
}

void VelaEntry::print(QWidget *parent) const
{
    // The card is drawn by the overload below, called back once the dialog is accepted and the
    // printer has started.
    VelaPrint::print(parent, [this](QPainter &p, QPrinter &printer) {
        print(p, printer);
    });
}

void VelaEntry::print(QPainter &p, QPrinter &printer) const
{
    const int W = printer.width();
    const int H = printer.height();
    const QFont font = p.font();
    // The card is built in rows of this height, the font height plus 6, so a font of 16 gives rows
    // of 22. It is taken before the larger title font is set, which would change every row.
    const int L = p.fontMetrics().height() + 6;

    p.setPen(QPen(Qt::black, 0));
    p.setBrush(Qt::NoBrush);

    QFont titleFont = VelaPrint::sized(font, 3);
    titleFont.setWeight(QFont::Bold);
    p.setFont(titleFont);
    const QRect band(0, 0, W, 2 * L);
    p.fillRect(band, bandColor());
    p.drawRect(band);
    const QRect titleRect(QPoint(3, 3), QPoint(W - 4, 2 * L + 2));
    // The metrics are read after setFont(), so the title is shortened by the width of its own bold
    // font.
    p.drawText(titleRect, Qt::AlignCenter | Qt::TextSingleLine, p.fontMetrics().elidedText(title, Qt::ElideRight, titleRect.width()));

    QFont normal = font;
    normal.setWeight(QFont::Normal);
    p.setFont(normal);
    const bool task = type == VelaWire::Todo;
    const QString startLabel = task ? i18n("Task starts:") : i18n("Event starts:");
    const QString endLabel = task ? i18n("Task due:") : i18n("Event ends:");
    p.drawRect(0, 2 * L, W, L);
    p.drawLine(W / 2, 2 * L, W / 2, 3 * L);
    const int half = W / 2 - 6;
    const QString startText = startLabel + QLatin1Char(' ') + getStartStr();
    const QString endText = endLabel + QLatin1Char(' ') + getEndStr();
    p.drawText(QRect(3, 2 * L + 3, half, L - 3),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
               p.fontMetrics().elidedText(startText, Qt::ElideRight, half));
    p.drawText(QRect(W / 2 + 3, 2 * L + 3, half, L - 3),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
               p.fontMetrics().elidedText(endText, Qt::ElideRight, half));
    // Rows used so far, in units of L: two for the title band and one for the times. The
    // description starts below them.
    int lines = 3;

    if (type == VelaWire::Event) {
        // Sorting a copy leaves the entry's own list in its order, as this const method must.
        VelaAccountList sorted = accounts;
        sorted.sort();
        // Each count starts at 1 for the heading line of its column.
        int counts[Kinds] = {1, 1, 1};
        for (const VelaAccount *a : std::as_const(sorted)) {
            // Accounts with a role outside the columns are skipped, which also keeps the index
            // inside the array.
            if (a && a->attendee >= 0 && a->attendee < Kinds)
                ++counts[a->attendee];
        }
        // The longest column sets the height. Two accounts of role 0 and none of the others give
        // counts of 3, 1 and 1, so m is 3: the frame covers the times row and three more, and the
        // description starts at row 6. With m at 1 there is no attendee and no frame.
        const int m = qMax(counts[0], qMax(counts[1], counts[2]));
        if (m > 1) {
            p.drawRect(0, 2 * L, W, (m + 1) * L);
            printAccount(sorted, 0, L, 2, 3, printer, p);
            printAccount(sorted, 1, L, 2, W / 3 + 3, printer, p);
            printAccount(sorted, 2, L, 2, 2 * W / 3 + 3, printer, p);
            lines = m + 3;
        }
    }

    // The box grows with the text, at least one line, and stops where the footer line still fits.
    const int top = L * lines;
    // Measured at the same width and wrapping as the drawing below, and with ample height, so the
    // result is the height the whole text needs.
    const QRect measure = p.boundingRect(QRect(3, top + 3, W - 7, qMax(H, L)), Qt::TextWordWrap | Qt::TextExpandTabs, description);
    // One row is kept back for the footer. With H 1000, L 22 and six rows used, top is 132 and the
    // limit is 846.
    const int limit = qMax(0, H - top - L);
    const int height = qMin(limit, qMax(measure.height(), p.fontMetrics().height()) + 6);
    const QRect box(0, top, W, height);
    p.drawRect(box);
    // Text beyond the rectangle is clipped; a cut description ends with its last whole line.
    int textHeight = height - 6;
    // Rounded down to a multiple of the line spacing: 100 pixels at a spacing of 16 become 96, six
    // full lines.
    if (measure.height() > textHeight)
        textHeight = textHeight / p.fontMetrics().lineSpacing() * p.fontMetrics().lineSpacing();
    p.drawText(QRect(3, top + 3, W - 7, qMax(0, textHeight)), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs, description);

    VelaPrint::drawFooter(p, QRect(0, top + height + 3, W, L - 3), Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine);
    // The caller gets its font back; the pen and brush set above remain.
    p.setFont(font);
}

// Draws the accounts of one role as a column at x. The row is raised before each line is drawn, so
// passing 2, the times row, puts the heading on row 3 and the first account on row 4. As row is a
// copy, the columns all start level.
void VelaEntry::printAccount(const VelaAccountList &list, int kind, int lineHeight, int row, int x, QPrinter &printer, QPainter &p) const
{
    const int columnWidth = printer.width() / Kinds - 6;
    // At most 16 pixels, and less in low rows so that 4 pixels stay free: a row of 18 gives 14.
    const int pictureSize = qMin(16, lineHeight - 4);
    const int textX = x + pictureSize + 3;
    bool first = true;
    for (const VelaAccount *a : list) {
        if (!a || a->attendee != kind)
            continue;
        // The heading is the role text of the first match, so a role without accounts prints
        // nothing.
        if (first) {
            ++row;
            p.drawText(QRect(x, row * lineHeight + 3, columnWidth, lineHeight - 3),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                       p.fontMetrics().elidedText(a->getAttendeeStr(), Qt::ElideRight, columnWidth));
            first = false;
        }
        ++row;
        const int y = row * lineHeight;
        const QString picture = a->getStatusPixName();
        if (!picture.isEmpty()) {
            // Drawn from a larger rendering, so that the picture stays sharp on paper.
            const QPixmap pixmap = VelaPicture::icon(picture).pixmap(64, 64);
            // Centred in the row: 3 pixels down for a picture of 16 in a row of 22. The text
            // starts at textX with or without a picture, which keeps the names aligned.
            if (!pixmap.isNull())
                p.drawPixmap(QRect(x, y + (lineHeight - pictureSize) / 2, pictureSize, pictureSize), pixmap);
        }
        const QString text = a->email.isEmpty() ? a->name : a->name + QStringLiteral(" <") + a->email + QLatin1Char('>');
        const int textWidth = columnWidth - (textX - x);
        p.drawText(QRect(textX, y + 3, textWidth, lineHeight - 3),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   p.fontMetrics().elidedText(text, Qt::ElideRight, textWidth));
    }
}

void VelaView::slotPrintEntry()
{
    if (const VelaEntry *entry = getSelectedEntry())
        entry->print(window());
}

void VelaView::slotPreviewEntry()
{
    previewCard(getSelectedEntry());
}

void VelaView::previewCard(const VelaEntry *entry)
{
    if (!entry)
        return;
    // Only the pointer is captured, and the preview may draw repeatedly, so the entry must live
    // until the dialog closes.
    VelaPrint::preview(window(), [entry](QPainter &p, QPrinter &printer) {
        entry->print(p, printer);
    });
}

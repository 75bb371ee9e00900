// SPDX-License-Identifier: GPL-2.0-or-later
#include "views/velaboxtext.h"

#include <KLocalizedString>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include "model/velaentry.h"
#include "model/velaformat.h"
#include "views/velasyncmark.h"

QString VelaBoxText::label(const VelaEntry *entry, const QDate &date)
{
    if (!entry)
        return QString();
    if (!entry->notime && entry->start.date() == date)
        return VelaFormat::getTime(entry->start.time()) + QLatin1Char(' ') + entry->title;
    return entry->title;
}

namespace
{
/// Draws part on one line of rect's width, cut short with an ellipsis where it is wider; fits tells it is not.
void drawLine(QPainter &painter, const QFontMetrics &metrics, const QRect &line, const QString &part, bool fits = false)
{
    painter.drawText(line, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, fits ? part : metrics.elidedText(part, Qt::ElideRight, line.width()));
}

/// The least width an ellipsis takes on the painter's device, whichever form the font gives it.
qreal ellipsisWidth(const QPainter &painter)
{
    const QFontMetricsF metrics(painter.font(), painter.device());
    return qMin(metrics.horizontalAdvance(QChar(0x2026)), metrics.horizontalAdvance(QStringLiteral("...")));
}
}

void VelaBoxText::draw(QPainter &painter, const QRect &rect, const QString &text)
{
    const QString flat = text.simplified();
    // Each line is clipped to the box's width: a box without width shows nothing.
    if (flat.isEmpty() || rect.width() <= 0)
        return;
    const QFontMetrics metrics = painter.fontMetrics();
    const int lines = qMax(1, (rect.height() - metrics.height()) / metrics.lineSpacing() + 1);
    int y = lines == 1 && rect.height() < metrics.height() ? rect.top() + (rect.height() - metrics.height()) / 2 : rect.top();
    if (lines == 1) {
        drawLine(painter, metrics, QRect(rect.left(), y, rect.width(), metrics.height()), flat);
        return;
    }
    // A part of four characters or more that is cut short in a box narrower than an ellipsis shows nothing.
    const bool narrow = rect.width() < ellipsisWidth(painter);
    QTextLayout layout(flat, painter.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (int i = 0; i < lines; ++i, y += metrics.lineSpacing()) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(rect.width());
        // The last line takes what is left; a line too long for the box is cut with an ellipsis.
        const bool last = i == lines - 1;
        const QString part = (last ? flat.mid(line.textStart()) : flat.mid(line.textStart(), line.textLength())).trimmed();
        if (narrow && part.size() >= 4 && line.naturalTextWidth() > rect.width() + 1)
            continue;
        // A line that holds all of its part with a pixel to spare needs no elision.
        const bool fits = (!last || line.textStart() + line.textLength() >= flat.size()) && line.naturalTextWidth() <= rect.width() - 1;
        drawLine(painter, metrics, QRect(rect.left(), y, rect.width(), metrics.height()), part, fits);
    }
    layout.endLayout();
}

QString VelaBoxText::times(const VelaEntry *entry)
{
    const QDate first = entry->start.date();
    const QDate last = entry->end.date();
    if (entry->notime) {
        if (first >= last)
            return i18nc("@info:tooltip an event without times", "All day");
        return i18nc("@info:tooltip first and last day", "%1 – %2", VelaFormat::getDay(first), VelaFormat::getDay(last));
    }
    if (first == last)
        return i18nc("@info:tooltip start and end time", "%1 – %2", VelaFormat::getTime(entry->start.time()), VelaFormat::getTime(entry->end.time()));
    return i18nc("@info:tooltip start and end", "%1 – %2", VelaFormat::getDateTime(entry->start), VelaFormat::getDateTime(entry->end));
}

QString VelaBoxText::moreText(int count)
{
    return i18ncp("@action events that have no line of their own", "+%1 more", "+%1 more", count);
}

QString VelaBoxText::toolTip(const QWidget *box, const VelaEntry *entry)
{
    if (!entry)
        return QString();
    QString tip = entry->title + QLatin1Char('\n') + times(entry);
    if (VelaSyncMark::isPending(box, entry))
        tip += QLatin1Char('\n') + VelaSyncMark::toolTipText();
    return tip;
}

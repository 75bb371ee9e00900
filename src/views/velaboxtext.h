// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELABOXTEXT_H
#define VELABOXTEXT_H

#include <QString>

class QDate;
class QPainter;
class QRect;
class QWidget;
class VelaEntry;

/**
 * The text of an entry box in the day and month views: what the box shows,
 * how it fits into the box, and the tool tip that tells what does not fit.
 */
class VelaBoxText
{
public:
    /// The title, after the start time when the entry starts on date at a time of its own.
    static QString label(const VelaEntry *entry, const QDate &date);
    /**
     * Draws text into rect with the painter's font: lines break between words, and the last
     * line that fits, or a word wider than the box, ends in an ellipsis. A rect lower than a
     * line still shows one, centred on it.
     */
    static void draw(QPainter &painter, const QRect &rect, const QString &text);
    /// The whole title and the times of the entry, and the synchronisation mark's note when box shows it.
    static QString toolTip(const QWidget *box, const VelaEntry *entry);
    /// "+N more": the note of a cell or band line that stands for count events without a line of their own.
    static QString moreText(int count);
    /// "09:00 – 10:30", with the dates when the entry spans days; "All day" for an entry without times.
    static QString times(const VelaEntry *entry);
};

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAMONTHLAYOUT_H
#define VELAMONTHLAYOUT_H

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QTime>

#include <vector>

class VelaEntry;
class VelaMonthEntry;
class VelaMonthView;

/**
 * The lines of the month view's day cells: each event on each day takes one
 * line of its cell, in start-time order below the day number. Only the lines
 * that fit their cell have a box; when not all fit, the cell's last line tells
 * how many more there are. The order: by date, start time on that date, then
 * local id.
 */
class VelaMonthLayout
{
public:
    explicit VelaMonthLayout(VelaMonthView *view);

    /// A line for entry on date; its box is made when a pass finds room for it.
    void add(VelaEntry *entry, const QDate &date);
    /// A line for box, made by the caller: hidden, not retired, while it finds no room.
    void add(VelaMonthEntry *box);
    /// The line of box moved to the box's date.
    void moved(VelaMonthEntry *box);
    /// Forgets the line of box; the box stays.
    void remove(VelaMonthEntry *box);
    /// Forgets every line. The next pass gives their boxes to the lines it finds room for;
    /// the caller's boxes and those whose own handler runs are retired at once.
    void clear();
    /// A layout pass: places the boxes of the lines that fit, giving the others' boxes or new
    /// ones to those without, and retires the boxes no line took.
    void place();

    QList<VelaMonthEntry *> boxes() const;
    /// The box of entry on date, or null when it has none.
    VelaMonthEntry *find(const VelaEntry *entry, const QDate &date) const;

private:
    struct Line {
        // Read when the box is made; later the entry may be gone (replaced by a drop) while its
        // detached box waits for the rebuild, so the order below is taken once.
        VelaEntry *entry;
        QDate date;
        QTime time;
        quint32 localid;
        QDateTime start;
        VelaMonthEntry *box;
        bool kept; // the caller's box: hidden, not retired
    };
    static Line lineOf(VelaEntry *entry, const QDate &date, VelaMonthEntry *box);
    static bool less(const Line &a, const Line &b);
    /// A box whose entry was taken away (a move drag runs) neither shows nor takes a line.
    static bool detached(const Line &line);
    void placeLines();
    /// A spare box given entry on date, or a new one.
    VelaMonthEntry *boxFor(VelaEntry *entry, const QDate &date);
    /// The line's box goes to the spares; the caller's stays, hidden.
    void release(Line &line);

    VelaMonthView *m_view;
    std::vector<Line> m_lines;
    // Boxes no line holds, for the lines of this pass: a reused box is already shown, and showing
    // one has Qt ask the X server where the pointer is.
    std::vector<VelaMonthEntry *> m_spare;
};

#endif

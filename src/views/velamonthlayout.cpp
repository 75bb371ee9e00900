// SPDX-License-Identifier: GPL-2.0-or-later
#include "views/velamonthlayout.h"

#include <algorithm>

#include "model/velaentry.h"
#include "views/velamonthentry.h"
#include "views/velamonthview.h"

// Sorts the event lines of a month view by day, gives boxes to those that fit their cell and
// counts the rest for the view's notes. The view calls clear(), which sets reusable boxes aside as
// spares, then add() for the new lines, then place(). That pass sorts, takes boxes from the spares
// before making new ones, positions them and reports the overflow through setMore(). Spares last
// no longer than the end of the next place().
VelaMonthLayout::VelaMonthLayout(VelaMonthView *view)
    : m_view(view)
{
}

VelaMonthLayout::Line VelaMonthLayout::lineOf(VelaEntry *entry, const QDate &date, VelaMonthEntry *box)
{
    return {entry, date, entry->getStartTime(date), entry->localid, entry->start, box, box != nullptr};
}

bool VelaMonthLayout::less(const Line &a, const Line &b)
{
    if (a.date != b.date)
        return a.date < b.date;
    if (a.time != b.time)
        return a.time < b.time;
    if (a.localid != b.localid)
        return a.localid < b.localid;
    // Lines equal in this too stay in the order they were added, since the sort is stable.
    return a.start < b.start;
}

bool VelaMonthLayout::detached(const Line &line)
{
    return line.box && !line.box->getEntry();
}

void VelaMonthLayout::add(VelaEntry *entry, const QDate &date)
{
    m_lines.push_back(lineOf(entry, date, nullptr));
}

void VelaMonthLayout::add(VelaMonthEntry *box)
{
    m_lines.push_back(lineOf(box->getEntry(), box->getDate(), box));
}

void VelaMonthLayout::moved(VelaMonthEntry *box)
{
    for (Line &line : m_lines) {
        if (line.box == box) {
            // Passing a box also marks the line as kept, so this suits boxes the caller made, such
            // as the view's preview. The order is not restored here; the next place() sorts again.
            line = lineOf(box->getEntry(), box->getDate(), box);
            return;
        }
    }
}

void VelaMonthLayout::remove(VelaMonthEntry *box)
{
    m_lines.erase(std::remove_if(m_lines.begin(),
                                 m_lines.end(),
                                 [box](const Line &line) {
                                     return line.box == box;
                                 }),
                  m_lines.end());
}

void VelaMonthLayout::clear()
{
    for (const Line &line : m_lines) {
        if (!line.box)
            continue;
        // A box inside its own handler cannot be given another entry, because the handler would
        // carry on with the wrong one.
        if (line.kept || line.box->inHandler())
            line.box->retire();
        else
            m_spare.push_back(line.box);
    }
    m_lines.clear();
}

VelaMonthEntry *VelaMonthLayout::boxFor(VelaEntry *entry, const QDate &date)
{
    const QColor color = m_view->entryBackground(date);
    if (m_spare.empty())
        return new VelaMonthEntry(entry, date, color, m_view);
    VelaMonthEntry *box = m_spare.back();
    m_spare.pop_back();
    box->reuse(entry, date, color);
    return box;
}

void VelaMonthLayout::release(Line &line)
{
    if (line.kept) {
        // The line keeps its pointer, so a later pass that finds room can show the same box again.
        line.box->hide();
        return;
    }
    if (line.box->inHandler())
        line.box->retire();
    else
        m_spare.push_back(line.box);
    // Null makes a later pass fetch a box again if the line then fits.
    line.box = nullptr;
}

QList<VelaMonthEntry *> VelaMonthLayout::boxes() const
{
    QList<VelaMonthEntry *> result;
    for (const Line &line : m_lines) {
        if (line.box)
            result.append(line.box);
    }
    return result;
}

VelaMonthEntry *VelaMonthLayout::find(const VelaEntry *entry, const QDate &date) const
{
    for (const Line &line : m_lines) {
        if (line.box && line.box->getEntry() == entry && line.box->getDate() == date)
            return line.box;
    }
    return nullptr;
}

void VelaMonthLayout::place()
{
    // Done before the test below, so that notes from the last pass also go when no lines are left.
    m_view->clearMore();
    if (!m_lines.empty() && m_view->getWeeks() > 0) {
        placeLines();
        m_view->update();
    }
    // This has to follow placeLines(), which both takes spares and adds those released by lines
    // that no longer fit.
    for (VelaMonthEntry *box : m_spare)
        box->retire();
    m_spare.clear();
}

void VelaMonthLayout::placeLines()
{
    VelaMonthView *v = m_view;
    // Most passes find the order of the last one.
    if (!std::is_sorted(m_lines.begin(), m_lines.end(), less))
        std::stable_sort(m_lines.begin(), m_lines.end(), less);
    const int line = v->lineHeight();
    const QDate first = v->startDate();
    const qint64 days = qint64(v->getWeeks()) * 7;
    // Line k of a cell; line 0 holds the day number.
    const auto lineRect = [line](const QRect &cell, int k) {
        return QRect(QPoint(cell.x() + 1, cell.y() + k * line), QPoint(cell.x() + cell.width() - 3, cell.y() + k * line + line - 1));
    };
    // The lines are sorted by date: each run of one date fills its cell.
    const size_t end = m_lines.size();
    for (size_t from = 0; from < end;) {
        const QDate date = m_lines[from].date;
        size_t to = from;
        int count = 0;
        for (; to < end && m_lines[to].date == date; ++to)
            count += detached(m_lines[to]) ? 0 : 1;
        // The grid starts on the first day of a week: a day's column is its distance from there.
        const qint64 offset = first.daysTo(date);
        // A date 16 days after the first lies in row 2, column 2. Lines outside the grid get no
        // room, so they lose their boxes and produce no note.
        const bool inGrid = offset >= 0 && offset < days;
        const QRect cell = inGrid ? v->getRect(int(offset / 7), int(offset % 7)) : QRect();
        // A cell 100 pixels high with 17-pixel lines has room for 83 / 17 = 4 lines below the day
        // number. Five events then get 3 boxes, and the fourth line says that 2 more exist.
        const int lines = inGrid ? qMax(0, (cell.height() - line) / line) : 0;
        // When not all fit, the last line tells how many more there are.
        const int shown = count <= lines ? count : qMax(0, lines - 1);
        int k = 0;
        for (size_t i = from; i < to; ++i) {
            Line &l = m_lines[i];
            if (detached(l))
                continue;
            if (k < shown) {
                if (!l.box)
                    l.box = boxFor(l.entry, date);
                l.box->setGeometry(lineRect(cell, k + 1));
                if (l.box->isHidden())
                    l.box->show();
            } else if (l.box) {
                // A box freed here can serve a later cell in the same pass.
                release(l);
            }
            ++k;
        }
        if (inGrid && shown < count) {
            // Without a free line the note shares the day number's, to its right.
            const QRect more = lines > 0 ? lineRect(cell, lines) : lineRect(cell, 0).adjusted(cell.width() / 3, 0, 0, 0);
            v->setMore(date, count - shown, more);
        }
        from = to;
    }
}

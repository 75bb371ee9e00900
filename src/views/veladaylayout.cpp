// SPDX-License-Identifier: GPL-2.0-or-later
#include "views/veladaylayout.h"

#include <QWidget>
#include <algorithm>

#include "model/velaassert.h"
#include "model/velaentry.h"
#include "views/veladay.h"
#include "views/veladayentry.h"

// Places a day column's boxes by time, side by side where their entries overlap. setGeometry()
// collects the visible boxes, lets calcOverlaps() record a column and the highest column beside it
// for each entry, and has calcGeometry() turn these records into rectangles. The static versions
// work on entries alone, without widgets. Records are found by entry address, so a table is valid
// only while its entries live.
const VelaOl *VelaOlTable::get(const VelaEntry *entry) const
{
    const auto it = m_index.constFind(entry);
    return it == m_index.constEnd() ? nullptr : &m_records.at(*it);
}

VelaOl *VelaOlTable::get(const VelaEntry *entry)
{
    const auto it = m_index.constFind(entry);
    return it == m_index.constEnd() ? nullptr : &m_records[*it];
}

// A repeated entry overwrites its record and keeps its place in the order. Otherwise the list of
// entries and the records grow together, so one index serves both.
void VelaOlTable::insert(const VelaEntry *entry, const VelaOl &record)
{
    if (VelaOl *old = get(entry)) {
        *old = record;
        return;
    }
    m_index.insert(entry, m_placed.size());
    m_placed.append(entry);
    m_records.append(record);
}

VelaDayLayout::VelaDayLayout(QWidget *parent)
    : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

// Frees the layout items; the box widgets belong to their parent.
VelaDayLayout::~VelaDayLayout()
{
    qDeleteAll(m_items);
}

void VelaDayLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *VelaDayLayout::itemAt(int index) const
{
    return m_items.value(index);
}

QLayoutItem *VelaDayLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

int VelaDayLayout::count() const
{
    return m_items.size();
}

QSize VelaDayLayout::sizeHint() const
{
    QSize size(50, 70);
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->sizeHint());
    const int s = qMax(0, spacing());
    return size + QSize(m_items.size() * s, m_items.size() * s);
}

// A retired box may still have its item here until its deferred delete runs; having no entry, it
// gets no space.
QList<VelaDayEntry *> VelaDayLayout::placedBoxes() const
{
    QList<VelaDayEntry *> boxes;
    for (QLayoutItem *item : m_items) {
        auto *box = qobject_cast<VelaDayEntry *>(item->widget());
        if (box && box->getEntry() && !box->isHidden())
            boxes.append(box);
    }
    return boxes;
}

// Falls back to the height a VelaDay starts with.
int VelaDayLayout::columnHourHeight() const
{
    const auto *column = qobject_cast<const VelaDay *>(parentWidget());
    return column ? column->getHourInterval() : 34;
}

void VelaDayLayout::setGeometry(const QRect &r)
{
    QLayout::setGeometry(r);
    if (m_items.isEmpty())
        return;
    VelaOlTable table;
    calcOverlaps(table);
    const int h = columnHourHeight();
    const QList<VelaDayEntry *> boxes = placedBoxes();
    for (VelaDayEntry *box : boxes)
        box->setGeometry(calcGeometry(r, table, h, box));
}

void VelaDayLayout::calcOverlaps(VelaOlTable &table) const
{
    QList<const VelaEntry *> entries;
    const QList<VelaDayEntry *> boxes = placedBoxes();
    for (const VelaDayEntry *box : boxes)
        entries.append(box->getEntry());
    table = calcOverlaps(entries);
}

QRect VelaDayLayout::calcGeometry(const QRect &r, const VelaOlTable &table, int hourHeight, const VelaDayEntry *box) const
{
    return calcGeometry(r, table, hourHeight, box->getEntry(), box->getDate());
}

int VelaDayLayout::pixelsPerInterval(int minutes) const
{
    return pixelsPerInterval(minutes, columnHourHeight());
}

// Places entries in the given order, each beside the earlier ones it overlaps. Take A 9:00-11:00,
// B 10:00-12:00 and C 11:30-13:00: A gets column 0, B overlaps A and gets 1, and C overlaps just
// B, so it reuses column 0. All three end with highest 1, half the width each.
VelaOlTable VelaDayLayout::calcOverlaps(const QList<const VelaEntry *> &entries)
{
    VelaOlTable table;
    QVector<int> columns;
    columns.reserve(entries.size());
    for (const VelaEntry *e : entries) {
        if (table.get(e))
            continue; // placed already; a second box for it would only shadow the first
        VelaOl r;
        columns.clear();
        int m = 0;
        for (const VelaEntry *p : table.placed()) {
            if (!e->overlap(p))
                continue;
            const int c = table.get(p)->column;
            columns.append(c);
            m = qMax(m, c);
            if (r.highest <= m)
                ++r.highest;
        }
        if (r.highest != 0) {
            // The lowest column none of the overlapped entries uses, gaps included.
            std::sort(columns.begin(), columns.end());
            for (int c : std::as_const(columns)) {
                if (c == r.column)
                    ++r.column;
            }
            r.highest = qMax(r.highest, r.column);
        }
        // Earlier entries learn of the new column here; otherwise they would keep their old width
        // and cover it.
        for (const VelaEntry *p : table.placed()) {
            VelaOl *pr = table.get(p);
            if (e->overlap(p) && pr->highest < r.column)
                pr->highest = r.column;
        }
        table.insert(e, r);
    }
    return table;
}

QRect VelaDayLayout::calcGeometry(const QRect &r, const VelaOlTable &table, int hourHeight, const VelaEntry *entry, const QDate &date)
{
    const QTime s = entry->getStartTime(date);
    const int y = r.top() + pixelsPerInterval(s.hour() * 60, hourHeight) + pixelsPerInterval(s.minute(), hourHeight);
    const QTime e = entry->getEndTime(date);
    const int height = pixelsPerInterval(s.secsTo(e) / 60, hourHeight);
    const VelaOl *ol = table.get(entry);
    VELA_ASSERT(ol);
    if (!ol)
        return QRect();
    // The division drops the remainder: a width of 201 with highest 1 gives 100 per column, column
    // 1 starts 100 from the left, and one pixel stays free at the right.
    const int w = r.width() / (ol->highest + 1);
    const int x = r.left() + ol->column * w;
    return QRect(x, y, w, height);
}

// At 34 pixels an hour 15 minutes give 8, and four such steps make 32, not 34. Convert a whole
// span at once instead of adding up steps.
int VelaDayLayout::pixelsPerInterval(int minutes, int hourHeight)
{
    if (minutes == 60)
        return hourHeight;
    // Integer arithmetic: the truncated product without the rounding errors of h / 60.0.
    return minutes * hourHeight / 60;
}

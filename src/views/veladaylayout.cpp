// SPDX-License-Identifier: GPL-2.0-or-later
#include "views/veladaylayout.h"

#include <QSet>
#include <QWidget>
#include <algorithm>

#include "model/velaassert.h"
#include "model/velaentry.h"
#include "views/veladay.h"
#include "views/veladayentry.h"

// Places overlapping entries of a day side by side and turns their times into box rectangles.
// setGeometry() takes the boxes that hold an entry and are not hidden, calcOverlaps() gives each
// entry a column, a span and the column count of its group, and calcGeometry() makes y and height
// from the times and x and width from that record. The static functions work on entries alone; the
// members add the boxes, their date and the hour height of the parent column. The records travel
// between the two steps in a VelaOlTable, whose hash leads from an entry to its index in two
// parallel vectors.
const VelaOl *VelaOlTable::get(const VelaEntry *entry) const
{
    const auto it = m_index.constFind(entry);
    return it == m_index.constEnd() ? nullptr : &m_records.at(*it);
}

// The pointer leads into m_records, so it must not be kept across an insert() that adds an entry.
VelaOl *VelaOlTable::get(const VelaEntry *entry)
{
    const auto it = m_index.constFind(entry);
    return it == m_index.constEnd() ? nullptr : &m_records[*it];
}

void VelaOlTable::insert(const VelaEntry *entry, const VelaOl &record)
{
    // A repeated entry gets the new record but keeps its place in the order.
    if (VelaOl *old = get(entry)) {
        *old = record;
        return;
    }
    // The size before the appends is the index of the new element in both vectors, which must grow
    // together.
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

VelaDayLayout::~VelaDayLayout()
{
    // Deletes the layout items only; the boxes are widgets and belong to their parent.
    qDeleteAll(m_items);
}

void VelaDayLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *VelaDayLayout::itemAt(int index) const
{
    // Gives null for an index out of range, which is how Qt's walks over a layout find its end.
    return m_items.value(index);
}

// The caller owns the item afterwards.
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

QList<VelaDayEntry *> VelaDayLayout::placedBoxes() const
{
    QList<VelaDayEntry *> boxes;
    for (QLayoutItem *item : m_items) {
        auto *box = qobject_cast<VelaDayEntry *>(item->widget());
        // isHidden() is true only for boxes hidden on purpose, so those of a column not yet on
        // screen are placed as well.
        if (box && box->getEntry() && !box->isHidden())
            boxes.append(box);
    }
    return boxes;
}

int VelaDayLayout::columnHourHeight() const
{
    const auto *column = qobject_cast<const VelaDay *>(parentWidget());
    // The fixed height stands in when the layout's parent is not a day column.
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
    if (boxes.isEmpty()) {
        table = VelaOlTable();
        return;
    }
    // A box is never lower than its minimum height: a short entry takes the time that height stands for.
    const int hourHeight = qMax(1, columnHourHeight());
    // Rounded up, so the time covers the whole minimum height: 15 pixels at 34 per hour are 1588.2
    // seconds, taken as 1589. The first box speaks for all, as the boxes of a column share their
    // date and minimum height.
    const int shortest = (boxes.first()->minimumHeight() * 3600 + hourHeight - 1) / hourHeight;
    table = calcOverlaps(entries, boxes.first()->getDate(), shortest);
}

QRect VelaDayLayout::calcGeometry(const QRect &r, const VelaOlTable &table, int hourHeight, const VelaDayEntry *box) const
{
    return calcGeometry(r, table, hourHeight, box->getEntry(), box->getDate());
}

int VelaDayLayout::pixelsPerInterval(int minutes) const
{
    return pixelsPerInterval(minutes, columnHourHeight());
}

namespace
{
/// The part of an entry on one day, in seconds from midnight, at least as long as the shortest box shows.
struct DaySpan {
    const VelaEntry *entry;
    int start;
    int end;
    int column = 0;
    bool overlaps(const DaySpan &other) const
    {
        // Ends are exclusive: 9:00 to 10:00 and 10:00 to 11:00 do not overlap.
        return start < other.end && other.start < end;
    }
};

/// Gives the members of one overlap group their column count and how far each may widen.
void finishGroup(const QVector<DaySpan> &group, int columns, VelaOlTable &table)
{
    for (const DaySpan &member : group) {
        VelaOl record;
        record.highest = columns - 1;
        record.column = member.column;
        const auto blocks = [&group, &member](int column) {
            return std::any_of(group.begin(), group.end(), [&member, column](const DaySpan &other) {
                return other.column == column && other.overlaps(member);
            });
        };
        // Stops at the first column that is taken, so the covered columns are always adjacent. In
        // a group of three columns, an entry in column 1 gets span 2 if nothing in column 2
        // overlaps it, even when that column is used at another time.
        while (record.column + record.span < columns && !blocks(record.column + record.span))
            ++record.span;
        table.insert(member.entry, record);
    }
}
}

VelaOlTable VelaDayLayout::calcOverlaps(const QList<const VelaEntry *> &entries, const QDate &date, int shortest)
{
    QVector<DaySpan> spans;
    spans.reserve(entries.size());
    QSet<const VelaEntry *> seen;
    for (const VelaEntry *e : entries) {
        if (seen.contains(e))
            continue; // a second box for it would only shadow the first
        seen.insert(e);
        const int start = e->getStartTime(date).msecsSinceStartOfDay() / 1000;
        // An entry that ends too early, or even before its start, is stretched: 9:00 to 9:10 with
        // shortest 1589 counts until 9:26:29, so one starting at 9:15 goes beside it and not under
        // it.
        spans.append({e, start, qMax(start + qMax(1, shortest), e->getEndTime(date).msecsSinceStartOfDay() / 1000)});
    }
    // The pass below needs ascending starts: it closes a group for good once an entry begins after
    // it. The local id settles equal starts regardless of the order of the input.
    std::stable_sort(spans.begin(), spans.end(), [](const DaySpan &a, const DaySpan &b) {
        return a.start != b.start ? a.start < b.start : a.entry->localid < b.entry->localid;
    });

    VelaOlTable table;
    QVector<DaySpan> group;
    QVector<int> columnEnds; // where the last entry of each column of the group ends
    int groupEnd = 0;
    for (DaySpan span : std::as_const(spans)) {
        if (!group.isEmpty() && span.start >= groupEnd) {
            finishGroup(group, columnEnds.size(), table);
            group.clear();
            columnEnds.clear();
        }
        const auto freeColumn = std::find_if(columnEnds.begin(), columnEnds.end(), [&span](int end) {
            return end <= span.start;
        });
        // If no column is free, this is the index of the one about to be appended. It is taken
        // before the append, which may invalidate the iterator. For 9:00 to 11:00, 9:30 to 10:00
        // and 10:00 to 11:00 the columns are 0, 1 and again 1, so the group has two.
        span.column = int(freeColumn - columnEnds.begin());
        if (freeColumn == columnEnds.end())
            columnEnds.append(span.end);
        else
            *freeColumn = span.end;
        // A long early entry can outlast those after it, so the latest end counts and not the last
        // one.
        groupEnd = group.isEmpty() ? span.end : qMax(groupEnd, span.end);
        group.append(span);
    }
    // No later entry closes the last group, so it is done here.
    if (!group.isEmpty())
        finishGroup(group, columnEnds.size(), table);
    return table;
}

QRect VelaDayLayout::calcGeometry(const QRect &r, const VelaOlTable &table, int hourHeight, const VelaEntry *entry, const QDate &date)
{
    const QTime s = entry->getStartTime(date);
    // Hours and minutes are converted and cut off separately: 9:50 at 34 pixels per hour is 306 +
    // 28 = 334.
    const int y = r.top() + pixelsPerInterval(s.hour() * 60, hourHeight) + pixelsPerInterval(s.minute(), hourHeight);
    const QTime e = entry->getEndTime(date);
    // May be less than the box's minimum height, which the widget then enforces itself: 10 minutes
    // at 34 pixels per hour give 5, shown as 15.
    const int height = pixelsPerInterval(s.secsTo(e) / 60, hourHeight);
    const VelaOl *ol = table.get(entry);
    VELA_ASSERT(ol);
    if (!ol)
        return QRect();
    // The remainder of the division stays empty at the right: 100 pixels for three columns give 33
    // each and leave 1.
    const int w = r.width() / (ol->highest + 1);
    const int x = r.left() + ol->column * w;
    return QRect(x, y, w * ol->span, height);
}

int VelaDayLayout::pixelsPerInterval(int minutes, int hourHeight)
{
    if (minutes == 60)
        return hourHeight;
    // Integer arithmetic: the truncated product without the rounding errors of h / 60.0.
    return minutes * hourHeight / 60;
}

// SPDX-License-Identifier: GPL-2.0-or-later
#include "views/velamonthlayout.h"

#include <QWidget>
#include <algorithm>
#include <vector>

#include "model/velaentry.h"
#include "views/velamonthentry.h"
#include "views/velamonthview.h"

VelaMonthLayout::VelaMonthLayout(QWidget *parent)
    : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

VelaMonthLayout::~VelaMonthLayout()
{
    qDeleteAll(m_items);
}

void VelaMonthLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *VelaMonthLayout::itemAt(int index) const
{
    return m_items.value(index);
}

QLayoutItem *VelaMonthLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

int VelaMonthLayout::count() const
{
    return m_items.size();
}

QSize VelaMonthLayout::sizeHint() const
{
    QSize size(50, 70);
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->sizeHint());
    const int s = qMax(0, spacing());
    return size + QSize(m_items.size() * s, m_items.size() * s);
}

void VelaMonthLayout::clear()
{
    qDeleteAll(m_items);
    m_items.clear();
    invalidate();
}

VelaMonthView *VelaMonthLayout::view() const
{
    return qobject_cast<VelaMonthView *>(parentWidget());
}

namespace
{
// What a box is ordered by, taken once per item and layout pass: a month of a busy calendar has thousands of boxes.
struct Key {
    QLayoutItem *item;
    VelaMonthEntry *box; // null: no box with an entry
    QDate date;
    QTime time;
    const VelaEntry *entry;
};

bool keyLess(const Key &a, const Key &b)
{
    if (!a.box || !b.box)
        return !a.box && b.box;
    if (a.date != b.date)
        return a.date < b.date;
    if (a.time != b.time)
        return a.time < b.time;
    if (a.entry->localid != b.entry->localid)
        return a.entry->localid < b.entry->localid;
    return a.entry->start < b.entry->start;
}
}

void VelaMonthLayout::setGeometry(const QRect &r)
{
    QLayout::setGeometry(r);
    VelaMonthView *v = view();
    if (!v)
        return;
    v->clearMore();
    if (m_items.isEmpty() || v->getWeeks() <= 0)
        return;
    std::vector<Key> keys;
    keys.reserve(m_items.size());
    for (QLayoutItem *item : std::as_const(m_items)) {
        auto *box = qobject_cast<VelaMonthEntry *>(item->widget());
        const VelaEntry *e = box ? box->getEntry() : nullptr;
        if (e)
            keys.push_back({item, box, box->getDate(), e->getStartTime(box->getDate()), e});
        else
            keys.push_back({item, nullptr, QDate(), QTime(), nullptr});
    }
    // Most passes find the order of the last one.
    if (!std::is_sorted(keys.begin(), keys.end(), keyLess)) {
        std::stable_sort(keys.begin(), keys.end(), keyLess);
        for (int i = 0; i < int(keys.size()); ++i)
            m_items[i] = keys[size_t(i)].item;
    }
    const int line = v->lineHeight();
    const QDate first = v->startDate();
    const qint64 days = qint64(v->getWeeks()) * 7;
    // Line k of a cell; line 0 holds the day number.
    const auto lineRect = [line](const QRect &cell, int k) {
        return QRect(QPoint(cell.x() + 1, cell.y() + k * line), QPoint(cell.x() + cell.width() - 3, cell.y() + k * line + line - 1));
    };
    // Showing a box activates this layout again, inside this pass, for every box shown; the pass does it all once.
    const bool enabled = isEnabled();
    setEnabled(false);
    // The keys are sorted by date, boxes without an entry first: each run of one date fills its cell.
    const size_t end = keys.size();
    for (size_t from = 0; from < end;) {
        if (!keys[from].box) {
            ++from;
            continue;
        }
        const QDate date = keys[from].date;
        size_t to = from;
        while (to < end && keys[to].date == date)
            ++to;
        const int count = int(to - from);
        // The grid starts on the first day of a week: a day's column is its distance from there.
        const qint64 offset = first.daysTo(date);
        const bool inGrid = offset >= 0 && offset < days;
        const QRect cell = inGrid ? v->getRect(int(offset / 7), int(offset % 7)) : QRect();
        const int lines = inGrid ? qMax(0, (cell.height() - line) / line) : 0;
        // When not all fit, the last line tells how many more there are.
        const int shown = count <= lines ? count : qMax(0, lines - 1);
        for (int k = 0; k < count; ++k) {
            VelaMonthEntry *box = keys[from + size_t(k)].box;
            if (k >= shown) {
                box->hide();
                continue;
            }
            box->setGeometry(lineRect(cell, k + 1));
            if (box->isHidden())
                box->show();
        }
        if (inGrid && shown < count) {
            // Without a free line the note shares the day number's, to its right.
            const QRect more = lines > 0 ? lineRect(cell, lines) : lineRect(cell, 0).adjusted(cell.width() / 3, 0, 0, 0);
            v->setMore(date, count - shown, more);
        }
        from = to;
    }
    setEnabled(enabled);
    v->update();
}

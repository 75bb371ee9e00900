// SPDX-License-Identifier: GPL-2.0-or-later
#include "views/velamonthlayout.h"

#include <QWidget>
#include <algorithm>
#include <vector>

#include "model/velaentry.h"
#include "views/velamonthentry.h"
#include "views/velamonthview.h"

// Stacks the boxes of each day in the month grid, one text line apiece, and hides those without
// room. Qt or the view's relayout() calls setGeometry(), which sorts m_items in place and then
// walks them once, restarting the line count whenever the date changes; the walk therefore depends
// on the sort. Cell sizes and columns come from the view, so without one nothing is placed. The
// list owns the layout items, not the widgets in them.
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

// The item leaves the list and the caller must delete it; the destructor no longer will.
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

// sortItems() repeats this order on cached keys, so a change to one must be made in the other too.
bool VelaMonthLayout::lessThan(const VelaMonthEntry *a, const VelaMonthEntry *b)
{
    const VelaEntry *ea = a ? a->getEntry() : nullptr;
    const VelaEntry *eb = b ? b->getEntry() : nullptr;
    if (!ea || !eb)
        return !ea && eb;
    if (a->getDate() != b->getDate())
        return a->getDate() < b->getDate();
    const QTime ta = ea->getStartTime(a->getDate());
    const QTime tb = eb->getStartTime(b->getDate());
    if (ta != tb)
        return ta < tb;
    if (ea->localid != eb->localid)
        return ea->localid < eb->localid;
    // Instances of one rule share the parent's local id.
    return ea->start < eb->start;
}

void VelaMonthLayout::sortItems()
{
    // The keys are taken once per item: a month of a busy calendar has a thousand boxes.
    struct Key {
        QLayoutItem *item;
        const VelaMonthEntry *box;
        QDate date;
        QTime time;
        quint32 localid;
        QDateTime start;
    };
    std::vector<Key> keys;
    keys.reserve(m_items.size());
    for (QLayoutItem *item : std::as_const(m_items)) {
        const auto *box = qobject_cast<const VelaMonthEntry *>(item->widget());
        const VelaEntry *e = box ? box->getEntry() : nullptr;
        if (e)
            keys.push_back({item, box, box->getDate(), e->getStartTime(box->getDate()), e->localid, e->start});
        else
            keys.push_back({item, nullptr, QDate(), QTime(), 0, QDateTime()});
    }
    // A stable sort keeps items without an entry, which all compare equal, in their earlier order
    // at the front.
    std::stable_sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        if (!a.box || !b.box)
            return !a.box && b.box;
        if (a.date != b.date)
            return a.date < b.date;
        if (a.time != b.time)
            return a.time < b.time;
        if (a.localid != b.localid)
            return a.localid < b.localid;
        return a.start < b.start;
    });
    for (int i = 0; i < int(keys.size()); ++i)
        m_items[i] = keys[i].item;
}

void VelaMonthLayout::setGeometry(const QRect &r)
{
    QLayout::setGeometry(r);
    VelaMonthView *v = view();
    if (m_items.isEmpty() || !v || v->getWeeks() <= 0)
        return;
    sortItems();
    const int line = v->lineHeight();
    const QDate first = v->startDate();
    QDate current;
    int k = 0;
    for (QLayoutItem *item : std::as_const(m_items)) {
        auto *box = qobject_cast<VelaMonthEntry *>(item->widget());
        if (!box || !box->getEntry())
            continue;
        const QDate date = box->getDate();
        if (date != current) {
            current = date;
            k = 0;
        }
        ++k;
        const qint64 offset = first.daysTo(date);
        const QRect cell = v->getRect(int(offset / 7), v->columnOf(date));
        // offset / 7 rounds towards zero, so a date 3 days before the grid would get row 0; the
        // offset tests keep it from being shown there.
        if (offset < 0 || offset >= qint64(v->getWeeks()) * 7 || k * line > cell.height() - line) {
            box->hide();
            continue;
        }
        box->setGeometry(QRect(QPoint(cell.x() + 1, cell.y() + k * line), QPoint(cell.x() + cell.width() - 3, cell.y() + k * line + line - 1)));
        if (box->isHidden())
            box->show();
    }
}

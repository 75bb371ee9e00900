// SPDX-License-Identifier: GPL-2.0-or-later
#include "views/velamainview.h"

#include <KConfig>
#include <KConfigGroup>
#include <QHBoxLayout>
#include <QSplitter>

#include "app/velasettings.h"
#include "document/veladoc.h"
#include "model/velaclock.h"
#include "model/velaformat.h"
#include "views/veladaypicker.h"
#include "views/veladayview.h"
#include "views/velalistview.h"
#include "views/velamonthview.h"
#include "views/velaviewhost.h"

namespace
{
// Positions of the widgets of splitter 1 in its size list: day, month and list view, navigator column.
constexpr int NavigatorIndex = 3;
// Places the day, month and list views beside a column with the day picker and the to-do list, and
// shows one of the three for the picked date. setMainView() chooses the view and its size;
// slotDateChanged() turns a date into what that view shows, and picks, steps and changes of view
// all end there. The date is kept in the day picker, the type and size in this widget. When the
// type changes, only the view shown stays registered with the document, while the to-do list
// remains registered beside it.
constexpr int Splitter1Count = 4;

bool isDaySize(int size)
{
    return size >= 1 && size <= 7;
}
}

VelaMainView::VelaMainView(QWidget *parent, KConfig *config, const QList<int> &sizes1, const QList<int> &sizes2, const char *name)
    : QWidget(parent)
    , m_sizes1(sizes1)
    , m_sizes2(sizes2)
{
    if (name)
        setObjectName(QLatin1String(name));
    int type = DayType;
    int size = 5;
    if (config) {
        const KConfigGroup group = config->group("General Options");
        type = group.readEntry("MainViewType", 0);
        size = group.readEntry("MainViewSize", 5);
    }

    auto *box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    m_splitter1 = new QSplitter(Qt::Horizontal, this);
    m_splitter1->setOpaqueResize(true);
    box->addWidget(m_splitter1);

    m_dayView = new VelaDayView(m_splitter1, this, 1, "dayView");
    m_dayView->hide();
    m_splitter1->addWidget(m_dayView);
    m_monthView = new VelaMonthView(m_splitter1, this, "monthView");
    m_monthView->hide();
    m_splitter1->addWidget(m_monthView);
    m_listView = new VelaListView(m_splitter1, this, VelaListView::EventList, "listView");
    m_listView->hide();
    m_splitter1->addWidget(m_listView);
    m_listView->readConfig(config);
    // With factor 1 for the views and 0 for the navigator column, a wider window gives its extra
    // width to the view on show.
    for (QWidget *view : {static_cast<QWidget *>(m_dayView), static_cast<QWidget *>(m_monthView), static_cast<QWidget *>(m_listView)})
        m_splitter1->setStretchFactor(m_splitter1->indexOf(view), 1);

    m_splitter2 = new QSplitter(Qt::Vertical, m_splitter1);
    m_splitter2->setOpaqueResize(true);
    m_splitter1->addWidget(m_splitter2);
    m_splitter1->setStretchFactor(m_splitter1->indexOf(m_splitter2), 0);
    m_dayPicker = new VelaDayPicker(m_splitter2, "dayPicker");
    m_splitter2->addWidget(m_dayPicker);
    m_smallView = new VelaListView(m_splitter2, this, VelaListView::TodoList, "smallView");
    m_splitter2->addWidget(m_smallView);
    m_smallView->readConfig(config);

    // Missing sizes are filled up with 0 and surplus ones are not passed on. getSplitter1Sizes()
    // writes by index and relies on at least four items being there.
    while (m_sizes1.size() < Splitter1Count)
        m_sizes1.append(0);
    m_splitter1->setSizes(m_sizes1.mid(0, Splitter1Count));
    if (!sizes2.isEmpty())
        m_splitter2->setSizes(sizes2);

    if (VelaViewHost *host = VelaViewHost::find(this))
        m_doc = host->getDocument();
    if (m_doc)
        m_doc->addView(m_smallView);
    m_smallView->updateView();
    connect(m_dayPicker, &VelaDayPicker::dateChanged, this, &VelaMainView::slotDateChanged);
    m_dayPicker->setDate(VelaClock::today());
    // Comes last, because it needs all three views and reads the date from the picker.
    setMainView(type, size);
}

VelaMainView::~VelaMainView()
{
    // The views are child widgets and are destroyed only after this body has run, so the document
    // has to let go of them here.
    if (m_doc) {
        for (VelaView *view : {static_cast<VelaView *>(m_dayView),
                               static_cast<VelaView *>(m_monthView),
                               static_cast<VelaView *>(m_listView),
                               static_cast<VelaView *>(m_smallView)}) {
            if (view)
                m_doc->removeView(view);
        }
    }
}

VelaSettings *VelaMainView::settings() const
{
    return VelaViewHost::settingsFor(this);
}

VelaView *VelaMainView::viewOfType(int type) const
{
    switch (type) {
    case DayType:
        return m_dayView;
    case MonthType:
        return m_monthView;
    case ListType:
        return m_listView;
    default:
        return nullptr;
    }
}

VelaView *VelaMainView::getCurrentView() const
{
    return viewOfType(m_type);
}

void VelaMainView::setMainView(int type)
{
    // 0 is no day count: the day view turns it into 5, while for the other types it is stored as
    // it is.
    setMainView(type, 0);
}

void VelaMainView::setMainView(int type, int size)
{
    if (!viewOfType(type)) {
        // A stored type the program cannot show: the day view stands in.
        type = DayType;
        // With an unknown type and size 9, the size in use is kept if it lies within 1 to 7;
        // failing that, it becomes 5.
        size = isDaySize(size) ? size : (isDaySize(m_size) ? m_size : 5);
    }
    if (type == DayType && !isDaySize(size))
        size = 5;
    setUpdatesEnabled(false);
    m_size = size;
    // With the same type no view is shown or hidden, but the range is still worked out below, so
    // going from 1 day to 7 takes effect.
    if (type != m_type) {
        if (!m_doc) {
            if (VelaViewHost *host = VelaViewHost::find(this))
                m_doc = host->getDocument();
        }
        for (int t = DayType; t <= ListType; ++t) {
            VelaView *view = viewOfType(t);
            if (!view)
                continue;
            if (t == type) {
                view->show();
                if (m_doc)
                    m_doc->addView(view);
            } else {
                view->hide();
                if (m_doc)
                    m_doc->removeView(view);
            }
        }
        m_type = type;
    }
    VelaView *current = getCurrentView();
    current->clearSelection();
    slotDateChanged(getDate());
    if (VelaViewHost *host = VelaViewHost::find(this))
        host->setCutCopy(nullptr, false);
    setUpdatesEnabled(true);
}

QDate VelaMainView::getDate() const
{
    return m_dayPicker->date();
}

void VelaMainView::setDate(const QDate &date)
{
    if (!date.isValid())
        return;
    m_dayPicker->setDate(date);
    slotDateChanged(date);
}

void VelaMainView::showDay(const QDate &date)
{
    // The size is set first, so that setDate() works out a range of one day.
    setMainView(DayType, 1);
    setDate(date);
}

void VelaMainView::slotDateChanged(const QDate &picked)
{
    QDate date = picked;
    if (VelaView *current = getCurrentView())
        current->clearSelectedEntry(false);
    int n = 0;
    if (m_type == DayType) {
        n = m_size;
        if (m_size == 5) {
            // Also moves date, passed by reference, to the first working day.
            n = getWorkWeek(settings(), date);
        } else if (m_size == 7) {
            // Qt counts Monday as 1 and Sunday as 7. In a week from Sunday, a Wednesday goes back
            // 3 days and a Sunday 7 % 7 = 0; in a week from Monday, the Wednesday goes back 2 and
            // the Sunday 6.
            if (VelaFormat::weekStartsOnSunday())
                date = date.addDays(-(date.dayOfWeek() % 7));
            else
                date = date.addDays(-(date.dayOfWeek() - 1));
        }
        m_dayView->setRange(date, n);
    } else if (m_type == MonthType) {
        m_monthView->setMonth(date);
    } else if (m_type == ListType) {
        m_listView->setFilter(date);
    }
    // For the day view these are the first day and length of the range shown, not the day picked;
    // n is still 0 for the month and the list.
    m_dayPicker->setHighlight(date, n);
}

int VelaMainView::getWorkWeek(const VelaSettings *settings, QDate &date)
{
    int d = date.dayOfWeek();
    int f = settings ? settings->getFirstWorkingDay() : 1;
    int l = settings ? settings->getLastWorkingDay() : 5;
    if (VelaFormat::weekStartsOnSunday()) {
        // Sunday opens such a week; counting it as day 0 keeps the arithmetic in one week.
        if (d == 7)
            d = 0;
        if (f == 7)
            f = 0;
        if (l == 7)
            l = 0;
    }
    // Working Monday to Friday (1 to 5), a Thursday (4) goes back 3 days and the result is 5.
    // Working Sunday to Thursday in a week from Sunday, 7 becomes 0, so a Wednesday (3) goes back
    // 3 days and 4 - 0 + 1 is again 5.
    date = date.addDays(f - d);
    return l - f + 1;
}

void VelaMainView::move(int steps)
{
    QDate date = getDate();
    switch (m_type) {
    case DayType:
        // A size of 5 is the work week and steps a full week, over the days off; 3 days step by 3.
        date = date.addDays(qint64(steps) * (m_size == 5 ? 7 : m_size));
        break;
    case MonthType:
        // addMonths() falls back to the month's last day where needed: 31 January plus one month
        // is 28 or 29 February.
        date = date.addMonths(steps);
        break;
    default:
        break;
    }
    setDate(date);
}

void VelaMainView::next()
{
    move(1);
}

void VelaMainView::prev()
{
    move(-1);
}

QList<int> VelaMainView::getSplitter1Sizes() const
{
    // A hidden view has no size now; it keeps the one it was given.
    QList<int> sizes = m_sizes1;
    const QList<int> current = m_splitter1->sizes();
    QWidget *const widgets[Splitter1Count] = {m_dayView, m_monthView, m_listView, m_splitter2};
    for (int i = 0; i < Splitter1Count; ++i) {
        const int pos = m_splitter1->indexOf(widgets[i]);
        // The navigator column is not hidden by this class, so its 0 counts as a real size and is
        // taken over.
        if (pos >= 0 && pos < current.size() && (current.at(pos) > 0 || i == NavigatorIndex))
            sizes[i] = current.at(pos);
    }
    return sizes;
}

QList<int> VelaMainView::getSplitter2Sizes() const
{
    QList<int> sizes = m_sizes2;
    while (sizes.size() < 2)
        sizes.append(0);
    const QList<int> current = m_splitter2->sizes();
    for (int i = 0; i < 2 && i < current.size(); ++i) {
        // A part that has no height now keeps the size given to the constructor, or 0 if there was
        // none.
        if (current.at(i) > 0)
            sizes[i] = current.at(i);
    }
    return sizes;
}

void VelaMainView::writeConfig(KConfig *config) const
{
    if (!config)
        return;
    KConfigGroup group = config->group("General Options");
    group.writeEntry("MainViewType", m_type);
    group.writeEntry("MainViewSize", m_size);
    m_listView->writeConfig(config);
    m_smallView->writeConfig(config);
}

void VelaMainView::updateColors()
{
    m_dayPicker->updateColors();
    m_dayView->updateColors();
}

void VelaMainView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_polished)
        return;
    m_polished = true;
    // The type is unchanged, so no views are swapped; the selection is cleared and the picker's
    // date applied again, on the first show only.
    if (m_type == DayType || m_type == MonthType)
        setMainView(m_type, m_size);
}

// SPDX-License-Identifier: GPL-2.0-or-later
#include "views/veladayview.h"

#include <KLocalizedString>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/velasettings.h"
#include "document/veladoc.h"
#include "views/veladay.h"
#include "views/veladayband.h"
#include "views/veladayheader.h"
#include "views/veladayhours.h"

namespace
{
/**
 * Keeps a shown content box hidden while its columns are rebuilt. A box shown in a visible window asks
 * the X server where the pointer is, for its enter and leave events (thousands of round trips in a busy
 * week), and a column shown in one lays out its boxes at once; shown with the content box, the boxes
 * cost one question and are placed once.
 */
class ContentRebuild
{
public:
    explicit ContentRebuild(QWidget *content)
        : m_content(content)
        , m_shown(content->isVisible())
    {
        if (m_shown)
            m_content->hide();
    }
    ~ContentRebuild()
    {
        if (m_shown)
            m_content->show();
    }
    Q_DISABLE_COPY(ContentRebuild)

private:
    QWidget *m_content;
    bool m_shown;
};
}

VelaDayView::VelaDayView(QWidget *parent, QObject *controller, int mode, const char *name)
    : VelaView(parent, controller, name)
    , m_mode(mode)
{
    setMinimumHeight(300);
    setAutoFillBackground(true);

    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);

    auto *headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(0);
    m_prevButton = new QToolButton(this);
    m_prevButton->setObjectName(QStringLiteral("prevButton"));
    m_prevButton->setIcon(QIcon::fromTheme(QStringLiteral("go-previous")));
    m_nextButton = new QToolButton(this);
    m_nextButton->setObjectName(QStringLiteral("nextButton"));
    m_nextButton->setIcon(QIcon::fromTheme(QStringLiteral("go-next")));
    connect(m_prevButton, &QToolButton::clicked, this, [this]() {
        callController("prev");
    });
    connect(m_nextButton, &QToolButton::clicked, this, [this]() {
        callController("next");
    });
    headerRow->addWidget(m_prevButton);
    headerRow->addStretch(10);
    for (int i = 0; i < 7; ++i) {
        auto *header = new VelaDayHeader(this);
        m_headers.append(header);
        headerRow->addWidget(header);
    }
    headerRow->addWidget(m_nextButton);
    box->addLayout(headerRow);
    if (mode == 1) {
        m_band = new VelaDayBand(this);
        box->addWidget(m_band);
    }

    m_scroll = new QScrollArea(this);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(false);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("contentBox"));
    auto *contentLayout = new QHBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    m_hours = new VelaDayHours(m_content);
    contentLayout->addWidget(m_hours);
    const QDate first = QDate(2000, 1, 3);
    for (int i = 0; i < 7; ++i) {
        auto *day = new VelaDay(first.addDays(i), m_content, mode, controller, m_headers.at(i), i);
        m_days.append(day);
        contentLayout->addWidget(day, 1);
    }
    m_scroll->setWidget(m_content);
    box->addWidget(m_scroll, 1);
    resizeContent();
    updateColors();
}

VelaDayView::~VelaDayView() = default;

// Calls the slot by name, so the controller can be any QObject with an invokable method of that
// name and no arguments. The call is direct and has finished on return; without a controller
// nothing happens.
void VelaDayView::callController(const char *slot)
{
    if (QObject *controller = getController())
        QMetaObject::invokeMethod(controller, slot, Qt::DirectConnection);
}

void VelaDayView::setRange(const QDate &first, int size)
{
    m_size = qBound(1, size, 7);
    // Hide the columns that go first so the content box never holds more than it shows.
    for (int i = m_size; i < 7; ++i) {
        m_days.at(i)->hide();
        m_headers.at(i)->hide();
    }
    for (int i = 0; i < m_size; ++i) {
        m_headers.at(i)->updateData(first.addDays(i));
        m_headers.at(i)->show();
    }
    {
        const ContentRebuild rebuild(m_content);
        // The dates move here; the boxes follow with one scan for all days.
        for (int i = 0; i < m_size; ++i) {
            m_days.at(i)->setDate(first.addDays(i));
            m_days.at(i)->show();
        }
        // The columns take their widths, and their headers with them, before the boxes are placed.
        m_content->layout()->activate();
        fillColumns();
    }
    if (!m_permanentSelection)
        clearSelection();
    else if (hasSelection())
        updateAll();
    const bool single = m_size == 1;
    m_prevButton->setToolTip(single ? i18n("Previous day") : i18n("Previous week"));
    m_nextButton->setToolTip(single ? i18n("Next day") : i18n("Next week"));
    resizeContent();
}

QDate VelaDayView::getFirstDate() const
{
    return m_days.first()->getDate();
}

void VelaDayView::updateView()
{
    const ContentRebuild rebuild(m_content);
    fillColumns();
}

void VelaDayView::fillColumns()
{
    QList<QDate> dates;
    for (int i = 0; i < m_size; ++i)
        dates.append(m_days.at(i)->getDate());
    if (m_mode != 1 || dates.isEmpty()) {
        for (int i = 0; i < dates.size(); ++i)
            m_days.at(i)->updateData();
        return;
    }
    // One scan of the calendar for the whole range, then each column takes the entries covering its day.
    const VelaDoc *doc = getDocument();
    const VelaEntryList all = doc ? doc->getEntries(dates.first(), 1, true, dates.last()) : VelaEntryList();
    QList<VelaEntryList> allDay;
    for (int i = 0; i < dates.size(); ++i) {
        const QDate &date = dates.at(i);
        VelaEntryList entries;
        VelaEntryList withoutTimes;
        for (VelaEntry *e : all) {
            if (VelaDay::showsOn(e, date))
                (e->notime ? withoutTimes : entries).append(e);
        }
        std::stable_sort(withoutTimes.begin(), withoutTimes.end(), [](const VelaEntry *a, const VelaEntry *b) {
            return a->localid < b->localid;
        });
        allDay.append(withoutTimes);
        m_days.at(i)->setEntries(entries);
    }
    m_band->setEntries(allDay);
}

void VelaDayView::updateAll()
{
    for (int i = 0; i < m_size; ++i)
        m_days.at(i)->update();
}

void VelaDayView::updateAllEntries(const VelaEntry *entry)
{
    for (int i = 0; i < m_size; ++i)
        m_days.at(i)->updateAllEntries(entry);
    if (m_band)
        m_band->update();
}

void VelaDayView::updateColors()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, getSettings()->mainColor2);
    setPalette(pal);
    update();
}

bool VelaDayView::mayPaste() const
{
    return m_mode == 1 && VelaView::mayPaste();
}

int VelaDayView::getLastColumnSize() const
{
    int size = m_nextButton->width();
    if (m_scroll->verticalScrollBar()->isVisible())
        size -= m_scroll->verticalScrollBar()->width();
    return size;
}

void VelaDayView::resizeContent()
{
    // A view the splitter gives no room (another view is shown, or this one is not laid out yet) keeps its
    // columns: squeezed and widened again, each box of a busy week would be placed and painted twice.
    if (this->width() == 0)
        return;
    int width = this->width();
    if (m_scroll->verticalScrollBar()->isVisible())
        width -= m_scroll->verticalScrollBar()->width();
    m_content->setFixedSize(qMax(width, 0), ContentHeight);
}

QSize VelaDayView::minimumSizeHint() const
{
    // The headers are as wide as their columns, and the columns share the view's width: counted in the
    // view's minimum they would hold it at nearly its present width, so that a narrower view shrinks by
    // a few pixels per pass of the window's layout. What the view needs is room for the hours, its
    // columns at their least and the two buttons.
    int width = m_hours->minimumSizeHint().width() + m_prevButton->minimumSizeHint().width() + m_nextButton->minimumSizeHint().width();
    for (int i = 0; i < m_size; ++i)
        width += m_days.at(i)->minimumWidth();
    return QSize(width, VelaView::minimumSizeHint().height());
}

void VelaDayView::resizeEvent(QResizeEvent *event)
{
    VelaView::resizeEvent(event);
    resizeContent();
}

void VelaDayView::showEvent(QShowEvent *event)
{
    VelaView::showEvent(event);
    // Later shows skip the rest, so the user's scroll position is kept.
    if (m_polished)
        return;
    m_polished = true;
    resizeContent();
    for (QToolButton *button : {m_prevButton, m_nextButton})
        button->setMaximumWidth(button->sizeHint().height());
    scrollToMorning();
    // The scroll range is only known once the scroll area has laid itself out.
    QTimer::singleShot(0, this, &VelaDayView::scrollToMorning);
}

// Puts the view two hours before the workday begins. With 24 hours and a start at 8, a row is 816
// / 24 = 34 pixels and the bar goes to 34 * 6 = 204. For a start at 2 or earlier, or without a
// valid one, the bar is left alone.
void VelaDayView::scrollToMorning()
{
    const VelaSettings *settings = getSettings();
    const int hour = settings->workdayBegin.isValid() ? settings->workdayBegin.hour() : 0;
    if (hour > 2 && settings->hourCount > 0)
        m_scroll->verticalScrollBar()->setValue(ContentHeight / settings->hourCount * (hour - 2));
}

// Time selection

bool VelaDayView::hasSelection() const
{
    return m_selStart.date().isValid() && m_selStart.time().isValid();
}

// With 9:00 to 10:00 selected, 9:30 is inside and 10:00 is not, so adjoining slots never both
// claim the boundary.
bool VelaDayView::isSelected(const QDateTime &t) const
{
    return hasSelection() && m_selStart <= t && t < m_selEnd;
}

QDateTime VelaDayView::getSelectionStart() const
{
    return m_selStart;
}

QDateTime VelaDayView::getSelectionEnd() const
{
    return m_selEnd;
}

// For a selection from Monday 14:00 to Wednesday 10:00, this and its counterpart below give 14:00
// to 23:59 on Monday, 0:00 to 23:59 on Tuesday and 0:00 to 10:00 on Wednesday.
QTime VelaDayView::getSelectionStart(const QDate &date) const
{
    if (hasSelection() && m_selStart.date() <= date && date <= m_selEnd.date())
        return date == m_selStart.date() ? m_selStart.time() : QTime(0, 0);
    return QTime(0, 0);
}

QTime VelaDayView::getSelectionEnd(const QDate &date) const
{
    // 23:59 stands for the end of the day because QTime cannot hold 24:00.
    if (hasSelection() && m_selStart.date() <= date && date <= m_selEnd.date())
        return date == m_selEnd.date() ? m_selEnd.time() : QTime(23, 59);
    return QTime(0, 0);
}

void VelaDayView::clearSelection()
{
    if (!hasSelection())
        return;
    m_selStart = QDateTime();
    m_selEnd = QDateTime();
    updateAll();
}

// The selection stays one range, so a gap is filled: 9:00 to 9:30 plus 11:00 to 11:30 becomes 9:00
// to 11:30.
bool VelaDayView::addSelection(const QDateTime &from, const QDateTime &to)
{
    if (!hasSelection()) {
        m_selStart = from;
        m_selEnd = to;
        return true;
    }
    if (from < m_selStart)
        m_selStart = from;
    if (to > m_selEnd)
        m_selEnd = to;
    return true;
}

// Shrinks the selection by moving the bound nearer to the given slot. The result is false only
// when the slot was more than one interval from a bound and the end was moved; otherwise it is
// true.
bool VelaDayView::removeSelection(const QDateTime &from, const QDateTime &to, bool direction)
{
    if (!hasSelection())
        return true;
    const qint64 slot = qint64(getSettings()->interval) * 60;
    const qint64 d1 = qAbs(from.secsTo(m_selStart));
    const qint64 d2 = qAbs(to.secsTo(m_selEnd));
    bool result = true;
    if (d1 > slot || d2 > slot) {
        // With 30 minute slots and 9:00 to 12:00 selected, the slot 11:00 to 11:30 is 2 hours from
        // the start and 30 minutes from the end, so the end moves to 11:30. The slot itself stays
        // selected. A tie moves the end.
        if (d2 <= d1) {
            m_selEnd = to;
            result = false;
        } else {
            m_selStart = from;
        }
    } else if (d1 != d2) {
        // Near both bounds but unevenly, only the slot remains: 9:00 to 10:00 with the slot 9:00
        // to 9:30 leaves 9:00 to 9:30.
        m_selStart = from;
        m_selEnd = to;
    } else if (direction) {
        // An even distance leaves the choice to direction: for 9:00 to 10:30 and the slot 9:30 to
        // 10:00, true gives 9:30 to 10:30 and false gives 9:00 to 10:00.
        m_selStart = from;
    } else {
        m_selEnd = to;
    }
    // An empty range would still count as a selection in hasSelection, so it is reset to null.
    if (m_selStart == m_selEnd) {
        m_selStart = QDateTime();
        m_selEnd = QDateTime();
    }
    return result;
}

// Whether the slot's start is already selected decides between shrinking and growing. The signal
// comes last, when the bounds are final.
bool VelaDayView::toggleSelection(const QDateTime &from, const QDateTime &to, bool direction)
{
    clearSelectedEntry(true);
    const bool result = isSelected(from) ? removeSelection(from, to, direction) : addSelection(from, to);
    clipboardChanged();
    emitSelection();
    return result;
}

// With replace, a start inside the current selection clears it instead of setting the new range,
// so repeating the same call switches it off. Without replace, the same range again changes
// nothing. silent holds back only the signal, not the repaint.
void VelaDayView::setSelection(const QDateTime &from, const QDateTime &to, bool replace, bool silent)
{
    clearSelectedEntry(true);
    if (!(from == m_selStart && to == m_selEnd && !replace)) {
        // Must be read before the bounds are reset, since isSelected depends on them.
        const bool wasSelected = isSelected(from);
        m_selStart = QDateTime();
        m_selEnd = QDateTime();
        if (!(replace && wasSelected)) {
            m_selStart = from;
            m_selEnd = to;
        }
        updateAll();
        if (!silent)
            emitSelection();
    }
    clipboardChanged();
}

// Listeners hear of a new range but get no signal when the selection becomes empty.
void VelaDayView::emitSelection()
{
    if (hasSelection())
        Q_EMIT selectionChanged(m_selStart, m_selEnd);
}

// SPDX-License-Identifier: GPL-2.0-or-later
#include "views/veladaypicker.h"

#include <KLocalizedString>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>

#include "app/velasettings.h"
#include "model/velaformat.h"
#include "views/veladaypickeritem.h"
#include "views/veladaypickerweek.h"
#include "views/velaviewhost.h"
#include "widgets/uxdateformat.h"
#include "widgets/uxdatevalidator.h"
#include "widgets/uxpopupmenu.h"

namespace
{
// Shows one month as a grid of six weeks and turns clicks, the arrow buttons and a typed date into
// signals. The constructor builds all cells once; after that updCalendar only gives them new dates
// and highlight marks. Two dates are shared by the methods: m_monthDate fixes the month on screen,
// while m_date is the date last shown or picked. setDate sets both and is silent, so each caller
// that must notify emits afterwards. Cells report a click to emitDateSelected, which changes
// m_date alone.
QFrame *makeLine(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}
}

// Grid column 0 holds the week numbers and columns 1 to 7 the days; rows 4 to 9 are the weeks,
// below the title, a line, the day letters and another line. No cell has a date until setDate is
// called.
VelaDayPicker::VelaDayPicker(QWidget *parent, const char *name)
    : QWidget(parent)
{
    if (name)
        setObjectName(QLatin1String(name));
    setMinimumSize(150, 150);
    setAutoFillBackground(true);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    auto *title = new QHBoxLayout;
    title->setContentsMargins(0, 0, 0, 0);
    QToolButton *prevYearButton = makeButton(QStringLiteral("arrow-left-double"), i18n("Previous year"));
    QToolButton *prevMonthButton = makeButton(QStringLiteral("arrow-left"), i18n("Previous month"));
    m_monthLabel = new QLabel(this);
    m_monthLabel->setAlignment(Qt::AlignCenter);
    m_monthLabel->setWordWrap(true);
    QToolButton *nextMonthButton = makeButton(QStringLiteral("arrow-right"), i18n("Next month"));
    QToolButton *nextYearButton = makeButton(QStringLiteral("arrow-right-double"), i18n("Next year"));
    prevYearButton->setObjectName(QStringLiteral("prevYear"));
    prevMonthButton->setObjectName(QStringLiteral("prevMonth"));
    nextMonthButton->setObjectName(QStringLiteral("nextMonth"));
    nextYearButton->setObjectName(QStringLiteral("nextYear"));
    title->addWidget(prevYearButton);
    title->addWidget(prevMonthButton);
    title->addWidget(m_monthLabel, 10);
    title->addWidget(nextMonthButton);
    title->addWidget(nextYearButton);
    connect(prevYearButton, &QToolButton::clicked, this, &VelaDayPicker::prevYear);
    connect(prevMonthButton, &QToolButton::clicked, this, &VelaDayPicker::prevMonth);
    connect(nextMonthButton, &QToolButton::clicked, this, &VelaDayPicker::nextMonth);
    connect(nextYearButton, &QToolButton::clicked, this, &VelaDayPicker::nextYear);
    grid->addLayout(title, 0, 0, 1, 8);
    grid->addWidget(makeLine(this), 1, 0, 1, 8);

    // This order must agree with the first day updCalendar picks for column 0, or the letters
    // would stand over the wrong days.
    const bool sundayFirst = VelaFormat::weekStartsOnSunday();
    static const int sundayOrder[7] = {7, 1, 2, 3, 4, 5, 6};
    static const int mondayOrder[7] = {1, 2, 3, 4, 5, 6, 7};
    for (int i = 0; i < 7; ++i) {
        const int day = sundayFirst ? sundayOrder[i] : mondayOrder[i];
        QString letter;
        // The one-letter names repeat (T twice, S twice), so each carries its own context to let
        // translators tell them apart.
        switch (day) {
        case 1:
            letter = i18nc("Monday, one letter", "M");
            break;
        case 2:
            letter = i18nc("Tuesday, one letter", "T");
            break;
        case 3:
            letter = i18nc("Wednesday, one letter", "W");
            break;
        case 4:
            letter = i18nc("Thursday, one letter", "T");
            break;
        case 5:
            letter = i18nc("Friday, one letter", "F");
            break;
        case 6:
            letter = i18nc("Saturday, one letter", "S");
            break;
        default:
            letter = i18nc("Sunday, one letter", "S");
            break;
        }
        auto *label = new QLabel(letter, this);
        label->setAlignment(Qt::AlignCenter);
        label->setToolTip(VelaFormat::getWeekDay(day));
        grid->addWidget(label, 2, i + 1);
    }
    grid->addWidget(makeLine(this), 3, 1, 1, 7);

    // Cells are appended row by row, so the day at row 2, column 3 is m_items[2 * 7 + 3], index
    // 17. updCalendar relies on this order.
    for (int row = 0; row < 6; ++row) {
        auto *week = new VelaDayPickerWeek(this, this);
        m_weeks.append(week);
        grid->addWidget(week, row + 4, 0);
        for (int col = 0; col < 7; ++col) {
            auto *item = new VelaDayPickerItem(this, this);
            m_items.append(item);
            grid->addWidget(item, row + 4, col + 1);
        }
    }
    // Runs last because it also colours the week cells, which must exist by then.
    updateColors();
}

QToolButton *VelaDayPicker::makeButton(const QString &icon, const QString &tip)
{
    auto *button = new QToolButton(this);
    button->setIcon(QIcon::fromTheme(icon));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    return button;
}

QSize VelaDayPicker::sizeHint() const
{
    return QSize(200, 200);
}

const VelaSettings *VelaDayPicker::getSettings() const
{
    return VelaViewHost::settingsFor(this);
}

QString VelaDayPicker::getMonthText() const
{
    return m_monthLabel->text();
}

// An invalid date is ignored and leaves the month as it was. The stored highlight survives a month
// change, as updCalendar applies it again to the new dates.
void VelaDayPicker::setDate(const QDate &date)
{
    if (!date.isValid())
        return;
    m_date = date;
    m_monthDate = date;
    m_monthLabel->setText(VelaFormat::getMonth(date, false) + QLatin1Char(' ') + QString::number(date.year()));
    updCalendar(date, false);
}

// Only the marks are redone, since the dates in the cells stay the same. Before the first setDate
// the range is merely stored, because updCalendar returns on the invalid m_monthDate; the next
// setDate then shows it.
void VelaDayPicker::setHighlight(const QDate &start, int count)
{
    if (start == m_highlightStart && count == m_highlightCount)
        return;
    m_highlightStart = start;
    m_highlightCount = count;
    updCalendar(m_monthDate, true);
}

// Steps from the month shown, not from the last picked date. QDate shortens the day where needed
// and setDate stores the result: 31 January goes to the last day of February, and the next step
// gives the same day number in March, not the 31st.
void VelaDayPicker::nextMonth()
{
    setDate(m_monthDate.addMonths(1));
    Q_EMIT dateChanged(m_date);
}

void VelaDayPicker::prevMonth()
{
    setDate(m_monthDate.addMonths(-1));
    Q_EMIT dateChanged(m_date);
}

// From 29 February, a step to a year without that day gives 28 February.
void VelaDayPicker::nextYear()
{
    setDate(m_monthDate.addYears(1));
    Q_EMIT dateChanged(m_date);
}

void VelaDayPicker::prevYear()
{
    setDate(m_monthDate.addYears(-1));
    Q_EMIT dateChanged(m_date);
}

// Finds the date of the top left cell, then walks 42 days forward. With Monday first, a month
// starting on a Wednesday (day 3) goes back 2 days; with Sunday first it goes back 3. At most 7
// days precede the 1st, so even a month of 31 days needs 38 cells and fits.
void VelaDayPicker::updCalendar(const QDate &m, bool highlightOnly)
{
    if (!m.isValid())
        return;
    QDate d(m.year(), m.month(), 1);
    if (VelaFormat::weekStartsOnSunday())
        d = d.addDays(-d.dayOfWeek()); // Sunday is 7: a month starting on Sunday shows a whole week before it
    else
        d = d.addDays(-(d.dayOfWeek() - 1));
    const VelaSettings *settings = getSettings();
    // The end is exclusive: a start on the 10th with a count of 5 marks the 10th to the 14th.
    const QDate highlightEnd = m_highlightStart.isValid() ? m_highlightStart.addDays(m_highlightCount) : QDate();
    for (int row = 0; row < 6; ++row) {
        if (!highlightOnly)
            m_weeks[row]->setWeek(d, settings->weekOfYear(d));
        for (int col = 0; col < 7; ++col) {
            VelaDayPickerItem *item = m_items[row * 7 + col];
            if (!highlightOnly)
                item->setDate(d, m.month());
            // Must follow setDate, which clears the cell's highlight. setHighlighted does not
            // repaint, hence the update after it.
            item->setHighlighted(m_highlightCount > 0 && m_highlightStart.isValid() && d >= m_highlightStart && d < highlightEnd);
            item->update();
            d = d.addDays(1);
        }
    }
}

// The month on screen does not move, even for a gray day of a neighbouring month. A pick sends
// dateChanged first and then dateSelected, whereas the arrow buttons send dateChanged only.
void VelaDayPicker::emitDateSelected(const QDate &date)
{
    m_date = date;
    Q_EMIT dateChanged(date);
    Q_EMIT dateSelected(date);
}

// The week cells paint their own background and so do not pick up the palette; their colour is
// handed to them.
void VelaDayPicker::updateColors()
{
    const VelaSettings *settings = getSettings();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, settings->mainColor2);
    setPalette(pal);
    for (VelaDayPickerWeek *week : std::as_const(m_weeks))
        week->setBackground(settings->rulerColor);
}

// The action for today is looked up only when the menu is first built; without a host or such an
// action, the menu just offers the date entry.
UxPopupMenu *VelaDayPicker::getPopup()
{
    if (!m_popup) {
        m_popup = new UxPopupMenu(this);
        if (VelaViewHost *host = VelaViewHost::find(this)) {
            if (QAction *today = host->getAction(QStringLiteral("go_today")))
                m_popup->insertAction(today);
        }
        m_popup->addAction(i18n("Enter Date"), this, &VelaDayPicker::enterDate);
    }
    return m_popup;
}

// A right press on a cell also arrives here, because the cells do not handle presses and Qt passes
// an ignored one on to the parent.
void VelaDayPicker::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        getPopup()->popup(event->globalPos());
        return;
    }
    QWidget::mousePressEvent(event);
}

void VelaDayPicker::enterDate()
{
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("enterDateDialog"));
    dialog.setWindowTitle(i18n("Go to date"));
    dialog.setLabelText(i18n("Enter date"));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextValue(VelaFormat::getDay(m_date));
    // The dialog has no accessor for its line edit, so it is searched among the children. The edit
    // owns the validator.
    if (auto *edit = dialog.findChild<QLineEdit *>())
        edit->setValidator(new UxDateValidator(edit));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The locale's short format may have a two-digit year; it must not land in the 1900s.
    const QDate date = UxDateFormat::fromString(dialog.textValue());
    if (!date.isValid())
        return;
    // setDate comes first to bring the month into view, which emitDateSelected alone would not do.
    setDate(date);
    emitDateSelected(date);
}

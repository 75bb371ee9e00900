// SPDX-License-Identifier: GPL-2.0-or-later
#include "widgets/uxdatetimewidget.h"

#include "model/velaclock.h"
#include "views/veladaypicker.h"
#include "widgets/uxdateformat.h"
#include "widgets/uxdatepickerframe.h"
#include "widgets/uxdatevalidator.h"
#include "widgets/uxicon.h"
#include "widgets/uxtimeinput.h"

#include <KLineEdit>
#include <KLocalizedString>

#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>

// Joins a typed date, a date picked from a popup and a time into one value, and reports changes as
// a single signal with the old and new value. Typed and picked dates both arrive through the line
// edit's textChanged signal in textChangedSlot, and times arrive in slotTimeChanged. Both slots
// update m_current, the last value set or reported, and emit dateChanged. getDateTime reads the
// fields instead, so while the text is unreadable it returns an invalid date although m_current
// keeps the last valid one.
UxDateTimeWidget::UxDateTimeWidget(QWidget *parent)
    : QWidget(parent)
    , m_dateEdit(new KLineEdit(this))
    , m_calendarButton(new QPushButton(this))
    , m_timeInput(new UxTimeInput(this))
{
    m_dateEdit->setObjectName(QStringLiteral("dateEdit"));
    m_calendarButton->setObjectName(QStringLiteral("calendarButton"));
    m_timeInput->setObjectName(QStringLiteral("timeInput"));
    m_dateEdit->setValidator(new UxDateValidator(m_dateEdit));

    const QIcon icon = uxIcon(QStringLiteral("ux_choosedate"));
    if (icon.isNull())
        m_calendarButton->setText(i18nc("@action:button open the date navigator", "..."));
    else
        m_calendarButton->setIcon(icon);
    m_calendarButton->setToolTip(i18n("Opens Date Navigator"));

    auto layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));
    layout->addWidget(m_dateEdit);
    layout->addWidget(m_calendarButton);
    layout->addWidget(m_timeInput);

    // textChanged also fires for setText, so dates written by slotDateSelected and slotDateEdited
    // are reported along the same path as typed ones.
    connect(m_dateEdit, &QLineEdit::textChanged, this, &UxDateTimeWidget::textChangedSlot);
    connect(m_dateEdit, &QLineEdit::editingFinished, this, &UxDateTimeWidget::slotDateEdited);
    connect(m_calendarButton, &QPushButton::released, this, &UxDateTimeWidget::slotCalendar);
    connect(m_timeInput, &UxTimeInput::timeChanged, this, &UxDateTimeWidget::slotTimeChanged);
}

UxDateTimeWidget::~UxDateTimeWidget()
{
    // ~QWidget takes the focus from the line edit, which then finishes its
    // editing: by then this object is no longer a UxDateTimeWidget.
    disconnect(m_dateEdit, nullptr, this, nullptr);
}

void UxDateTimeWidget::setDateTime(const QDateTime &dt)
{
    // Blocks this widget's own signals, not those of its children: the slots below still run
    // during setText, but their dateChanged goes nowhere.
    const QSignalBlocker blocker(this);
    m_dateEdit->setText(UxDateFormat::toString(dt.date()));
    m_timeInput->setTime(dt.time());
    // Assigned last, because textChangedSlot may already have altered m_current while the field
    // was being filled.
    m_current = dt;
}

QDateTime UxDateTimeWidget::getDateTime() const
{
    const QTime time = m_timeHidden ? m_defaultTime : m_timeInput->time();
    return QDateTime(UxDateFormat::fromString(m_dateEdit->text()), time);
}

void UxDateTimeWidget::setDate(const QDate &date)
{
    // The time passed here is invalid; hiding the time part makes getDateTime use m_defaultTime
    // instead.
    setDateTime(QDateTime(date, QTime()));
    hideTime(true);
}

QDate UxDateTimeWidget::getDate() const
{
    return getDateTime().date();
}

void UxDateTimeWidget::setTime(const QTime &time)
{
    // Keeps the date now in the field. A hidden time part stays hidden, so getTime then still
    // returns the default time.
    setDateTime(QDateTime(getDate(), time));
}

QTime UxDateTimeWidget::getTime() const
{
    return getDateTime().time();
}

void UxDateTimeWidget::setDefaultTime(const QTime &time)
{
    m_defaultTime = time;
}

bool UxDateTimeWidget::isTimeHidden() const
{
    return m_timeHidden;
}

bool UxDateTimeWidget::isDateHidden() const
{
    return m_dateHidden;
}

KLineEdit *UxDateTimeWidget::getDateEdit() const
{
    return m_dateEdit;
}

QPushButton *UxDateTimeWidget::getCalendarButton() const
{
    return m_calendarButton;
}

UxTimeInput *UxDateTimeWidget::getTimeInput() const
{
    return m_timeInput;
}

UxDatePickerFrame *UxDateTimeWidget::getPopup() const
{
    return m_popup;
}

void UxDateTimeWidget::hideTime(bool hide)
{
    m_timeInput->setHidden(hide);
    m_timeHidden = hide;
}

void UxDateTimeWidget::hideDate(bool hide)
{
    // Hiding affects display alone: getDateTime goes on reading the hidden field's text.
    m_dateEdit->setHidden(hide);
    m_calendarButton->setHidden(hide);
    m_dateHidden = hide;
}

void UxDateTimeWidget::textChangedSlot(const QString &text)
{
    // A two-digit year is only the start of a full year while the user types.
    const QDate date = UxDateFormat::fromString(text, false);
    // Unreadable text leaves m_current alone, so the next signal's old value is the last valid
    // date. The equality test keeps a mere rewriting of the same date from being reported.
    if (!date.isValid() || date == m_current.date())
        return;
    const QDateTime old = m_current;
    m_current.setDate(date);
    Q_EMIT dateChanged(old, m_current);
}

void UxDateTimeWidget::slotDateEdited()
{
    const QDate date = UxDateFormat::fromString(m_dateEdit->text());
    // Unreadable text stays as typed. A rewritten text runs through textChangedSlot again, which
    // is when a date typed with a two-digit year gets reported.
    if (date.isValid() && UxDateFormat::toString(date) != m_dateEdit->text())
        m_dateEdit->setText(UxDateFormat::toString(date));
}

void UxDateTimeWidget::slotTimeChanged(const QTime &oldTime, const QTime &newTime)
{
    Q_UNUSED(oldTime);
    const QDateTime old = m_current;
    m_current.setTime(newTime);
    Q_EMIT dateChanged(old, m_current);
}

void UxDateTimeWidget::slotCalendar()
{
    // Built at the first press and then reused, so the picker is connected just once.
    if (!m_popup) {
        m_popup = new UxDatePickerFrame(this);
        connect(m_popup->getPicker(), &VelaDayPicker::dateSelected, this, &UxDateTimeWidget::slotDateSelected);
    }
    QDate date = UxDateFormat::fromString(m_dateEdit->text());
    if (!date.isValid())
        date = VelaClock::today();
    m_popup->getPicker()->setDate(date);
    m_popup->getPicker()->setHighlight(date, 1);
    m_popup->adjustSize();
    m_popup->move(m_calendarButton->mapToGlobal(QPoint(0, m_calendarButton->height())));
    m_popup->show();
}

void UxDateTimeWidget::slotDateSelected(const QDate &date)
{
    // Setting the text is enough to report the choice, since textChangedSlot emits dateChanged if
    // the date differs.
    m_dateEdit->setText(UxDateFormat::toString(date));
    if (m_popup)
        m_popup->hide();
}

// SPDX-License-Identifier: GPL-2.0-or-later
#include "widgets/velareminderwidget.h"

#include <KComboBox>
#include <KLocalizedString>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QStyle>

namespace
{
// Converts between a lead time in minutes and the number and unit shown in the fields. Storing a
// value picks the largest unit that divides it evenly, and reading multiplies the number by its
// unit again, so 120 minutes appear as 2 hours and come back as 120. The text form uses the same
// two conversion helpers. When there is a check box, its state enables the fields and decides
// whether a reminder is reported at all.
const int minutesPerHour = 60;
const int minutesPerDay = 1440;

QString unitWord(int type)
{
    switch (type) {
    case VelaReminderWidget::Hours:
        return i18n("hours");
    case VelaReminderWidget::Days:
        return i18n("days");
    default:
        return i18n("minutes");
    }
}
}

VelaReminderWidget::VelaReminderWidget(QWidget *parent, bool withCheckBox)
    : QWidget(parent)
    , m_number(new QSpinBox(this))
    , m_unit(new KComboBox(this))
{
    m_number->setRange(1, 32000);
    m_number->setSingleStep(1);
    m_number->setObjectName(QStringLiteral("reminderNumber"));
    // The index of each item serves directly as a Type value when reading and setting the unit, so
    // the insertion order must match the enum.
    m_unit->addItem(unitWord(Minutes));
    m_unit->addItem(unitWord(Hours));
    m_unit->addItem(unitWord(Days));
    m_unit->setObjectName(QStringLiteral("reminderUnit"));

    auto layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));
    if (withCheckBox) {
        m_check = new QCheckBox(i18n("Remind me"), this);
        m_check->setObjectName(QStringLiteral("reminderCheck"));
        connect(m_check, &QCheckBox::toggled, this, &VelaReminderWidget::slotToggled);
        layout->addWidget(m_check);
    }
    layout->addWidget(m_number);
    layout->addWidget(m_unit);
    if (withCheckBox) {
        layout->addWidget(new QLabel(i18n("before the start."), this));
        layout->addStretch(10);
        // A new check box starts unchecked and has emitted no toggled signal yet, so the fields
        // are disabled here by hand.
        slotToggled(m_check->isChecked());
    }
}

unsigned long VelaReminderWidget::getReminder() const
{
    if (m_check && !m_check->isChecked())
        return 0;
    const unsigned long number = m_number->value();
    switch (m_unit->currentIndex()) {
    case Hours:
        return number * minutesPerHour;
    case Days:
        return number * minutesPerDay;
    default:
        return number;
    }
}

void VelaReminderWidget::setReminder(unsigned long minutes)
{
    // This comes before setDefault, which ends by matching the enabled state of the fields to the
    // box.
    if (m_check)
        m_check->setChecked(minutes != 0);
    setDefault(minutes);
}

void VelaReminderWidget::setDefault(unsigned long minutes)
{
    // Zero is handled apart because reminderType would class it as whole days.
    if (minutes != 0) {
        // The largest lead time the fields can show is 32000 days.
        const int m = int(qMin<unsigned long>(minutes, 32000UL * minutesPerDay));
        const int type = reminderType(m);
        m_unit->setCurrentIndex(type);
        m_number->setValue(valueForType(type, m));
    } else {
        m_unit->setCurrentIndex(Minutes);
        m_number->setValue(0);
    }
    if (m_check)
        slotToggled(m_check->isChecked());
}

void VelaReminderWidget::slotToggled(bool on)
{
    m_number->setEnabled(on);
    m_unit->setEnabled(on);
}

QString VelaReminderWidget::toString(int minutes)
{
    if (minutes <= 0)
        return QString();
    const int type = reminderType(minutes);
    const int value = valueForType(type, minutes);
    switch (type) {
    case Hours:
        return i18np("1 hour", "%1 hours", value);
    case Days:
        return i18np("1 day", "%1 days", value);
    default:
        return i18np("1 minute", "%1 minutes", value);
    }
}

int VelaReminderWidget::reminderType(int minutes)
{
    // Days are tested first because every multiple of 1440 is also a multiple of 60: 2880 gives
    // Days, 1500 gives Hours (25) and 90 stays Minutes.
    if (minutes % minutesPerDay == 0)
        return Days;
    if (minutes % minutesPerHour == 0)
        return Hours;
    return Minutes;
}

// The division drops any remainder, so the result is exact only for a type that divides minutes,
// as the one from reminderType does; 90 with Hours would give 1.
int VelaReminderWidget::valueForType(int type, int minutes)
{
    switch (type) {
    case Hours:
        return minutes / minutesPerHour;
    case Days:
        return minutes / minutesPerDay;
    default:
        return minutes;
    }
}

QCheckBox *VelaReminderWidget::getCheckBox() const
{
    return m_check;
}

QSpinBox *VelaReminderWidget::getNumber() const
{
    return m_number;
}

KComboBox *VelaReminderWidget::getUnit() const
{
    return m_unit;
}

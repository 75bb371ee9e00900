// SPDX-License-Identifier: GPL-2.0-or-later
#include "dialogs/velaentryrecurdialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <KComboBox>
#include <KHelpClient>
#include <KLocalizedString>

#include "model/velaentry.h"
#include "model/velaformat.h"
#include "widgets/uxdatetimewidget.h"
#include "widgets/velaweekdaywidget.h"

// Lets the user edit a recurrence rule through controls that are filled once from an entry and
// read back on demand. buildControls() creates and connects all widgets, so it must run before
// readRule(), which lays proposals from the start date over them and then the stored rule. Toggle
// slots keep the radio buttons and the fields beside them in step, and changes to the controls are
// relayed as ruleChanged(). The way back is writeRule(), which turns the getters' zero-based
// indexes into the entry's numbers; OK and Apply write nothing themselves. The entry must not be
// null, as the constructor already reads it.
VelaEntryRecurDialog::VelaEntryRecurDialog(VelaDoc *doc, const VelaEntry *entry, QWidget *parent)
    : QDialog(parent)
    , m_doc(doc)
    , m_entry(entry)
{
    setWindowTitle(i18n("Recurrence"));
    setModal(true);
    buildControls();
    readRule();
}

void VelaEntryRecurDialog::buildControls()
{
    // Rule
    auto *ruleBox = new QGroupBox(i18n("Recurrence rule"), this);
    ruleBox->setWhatsThis(
        i18n("Recurrence rules are based on daily, weekly, monthly and yearly rules.<ul><li>In daily rule, the event will reoccur every x day(s).<li>In "
             "weekly rule, the event will reoccur every x week(s) on specified weekday(s).<li>In monthly rule, the event will reoccur every x month(s) "
             "either on same day or on some weekday.<li>In yearly rule, the event will reoccur every x year(s) on the specified date.</ul>"));
    auto *ruleLayout = new QVBoxLayout(ruleBox);

    auto *everyRow = new QHBoxLayout;
    everyRow->addWidget(new QLabel(i18n("Repeat event every "), ruleBox));
    m_interval = new QSpinBox(ruleBox);
    m_interval->setRange(1, 999);
    m_interval->setWhatsThis(i18n("How many days, weeks, months or years lie between two occurrences."));
    everyRow->addWidget(m_interval);
    m_unit = new KComboBox(ruleBox);
    // The order is part of the rule's encoding: index + 1 is the entry's recurringtype, so
    // "week(s)" at index 1 is type 2. slotType() and writeRule() depend on it.
    m_unit->addItems({i18n("day(s)"), i18n("week(s)"), i18n("month(s)"), i18n("year(s)")});
    m_unit->setWhatsThis(i18n("Whether the event recurs daily, weekly, monthly or yearly."));
    // activated() is emitted for a choice by the user but not for setCurrentIndex(), which is why
    // readRule() calls slotType() itself. Code that sets the unit later has to do the same, or the
    // wrong rows stay visible.
    connect(m_unit, QOverload<int>::of(&KComboBox::activated), this, &VelaEntryRecurDialog::slotType);
    everyRow->addWidget(m_unit);
    everyRow->addStretch(10);
    ruleLayout->addLayout(everyRow);

    m_weeklyRow = new QWidget(ruleBox);
    auto *weeklyLayout = new QHBoxLayout(m_weeklyRow);
    weeklyLayout->setContentsMargins(0, 0, 0, 0);
    m_weekDays = new VelaWeekDayWidget(m_weeklyRow);
    m_weekDays->setWhatsThis(i18n("The weekdays on which the event recurs."));
    weeklyLayout->addWidget(m_weekDays);
    weeklyLayout->addStretch(10);
    ruleLayout->addWidget(m_weeklyRow);

    m_monthlyRows = new QWidget(ruleBox);
    auto *monthlyLayout = new QGridLayout(m_monthlyRows);
    monthlyLayout->setContentsMargins(0, 0, 0, 0);
    m_but3a = new QRadioButton(m_monthlyRows);
    m_but3a->setWhatsThis(i18n("The event recurs on a fixed day of the month."));
    m_monthDay = new QSpinBox(m_monthlyRows);
    m_monthDay->setRange(1, 31);
    m_monthDay->setWhatsThis(i18n("The day of the month on which the event recurs. In shorter months it falls on the last day."));
    m_monthDayLabel = new QLabel(i18n("day of the month"), m_monthlyRows);
    monthlyLayout->addWidget(m_but3a, 0, 0);
    monthlyLayout->addWidget(m_monthDay, 0, 1);
    monthlyLayout->addWidget(m_monthDayLabel, 0, 2);
    m_but3b = new QRadioButton(m_monthlyRows);
    m_but3b->setWhatsThis(i18n("The event recurs on a weekday of the month, such as the second Tuesday."));
    m_position = new KComboBox(m_monthlyRows);
    // proposedPosition() returns indexes into this list, and writeRule() treats index 4, "Last",
    // as a special case; new items or another order would change the meaning of both.
    m_position->addItems({i18n("First"), i18n("Second"), i18n("Third"), i18n("Fourth"), i18n("Last")});
    m_position->setWhatsThis(i18n("Which of the month's weekdays of that name."));
    m_weekDay = new KComboBox(m_monthlyRows);
    // Days are numbered from 1 for Monday while items count from 0, so each weekday sits at index
    // day - 1.
    for (int day = 1; day <= 7; ++day)
        m_weekDay->addItem(VelaFormat::getWeekDay(day));
    m_weekDay->setWhatsThis(i18n("The weekday on which the event recurs."));
    monthlyLayout->addWidget(m_but3b, 1, 0);
    monthlyLayout->addWidget(m_position, 1, 1);
    monthlyLayout->addWidget(m_weekDay, 1, 2);
    monthlyLayout->setColumnStretch(3, 10);
    // Groups are exclusive: checking one button releases the other. The month buttons and the end
    // buttons need separate groups, so that a choice in one leaves the other alone.
    auto *monthGroup = new QButtonGroup(this);
    monthGroup->addButton(m_but3a);
    monthGroup->addButton(m_but3b);
    connect(m_but3a, &QRadioButton::toggled, this, &VelaEntryRecurDialog::slotBut3a);
    connect(m_but3b, &QRadioButton::toggled, this, &VelaEntryRecurDialog::slotBut3b);
    ruleLayout->addWidget(m_monthlyRows);

    // End
    auto *endBox = new QGroupBox(i18n("Recurrence end"), this);
    endBox->setWhatsThis(i18n("Recurrence may end never, after specified number of occurrences or at a certain date."));
    auto *endLayout = new QGridLayout(endBox);
    m_end1 = new QRadioButton(i18n("Never"), endBox);
    m_end1->setWhatsThis(i18n("The event recurs without end."));
    endLayout->addWidget(m_end1, 0, 0);
    m_end2 = new QRadioButton(i18n("Repeat"), endBox);
    m_end2->setWhatsThis(i18n("The event occurs this many times in all, the first time included."));
    m_count = new QSpinBox(endBox);
    m_count->setRange(1, 9999);
    m_count->setWhatsThis(i18n("The number of occurrences, the first one included."));
    m_countLabel = new QLabel(i18n("time(s)"), endBox);
    endLayout->addWidget(m_end2, 1, 0);
    endLayout->addWidget(m_count, 1, 1);
    endLayout->addWidget(m_countLabel, 1, 2);
    m_end3 = new QRadioButton(i18n("End date"), endBox);
    m_end3->setWhatsThis(i18n("The event recurs only on days before this date."));
    m_endDate = new UxDateTimeWidget(endBox);
    m_endDate->hideTime(true);
    m_endDate->setWhatsThis(i18n("The recurrence ends before this date."));
    endLayout->addWidget(m_end3, 2, 0);
    endLayout->addWidget(m_endDate, 2, 1, 1, 2);
    endLayout->setColumnStretch(3, 10);
    auto *endGroup = new QButtonGroup(this);
    endGroup->addButton(m_end1);
    endGroup->addButton(m_end2);
    endGroup->addButton(m_end3);
    connect(m_end1, &QRadioButton::toggled, this, &VelaEntryRecurDialog::slotEnd1);
    connect(m_end2, &QRadioButton::toggled, this, &VelaEntryRecurDialog::slotEnd2);
    connect(m_end3, &QRadioButton::toggled, this, &VelaEntryRecurDialog::slotEnd3);

    auto *separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Help | QDialogButtonBox::Ok | QDialogButtonBox::Apply | QDialogButtonBox::Cancel, this);
    // Without auto-default, OK does not take the default role from Cancel when it gets the focus.
    m_buttons->button(QDialogButtonBox::Ok)->setAutoDefault(false);
    m_buttons->button(QDialogButtonBox::Cancel)->setDefault(true);
    connect(m_buttons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, &VelaEntryRecurDialog::slotOk);
    connect(m_buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, &VelaEntryRecurDialog::slotApply);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_buttons, &QDialogButtonBox::helpRequested, this, [] {
        KHelpClient::invokeHelp(QStringLiteral("kapp-event-recurrence"));
    });

    // Every control of the rule: the entry dialog's sentence follows them while this dialog is open.
    for (QSpinBox *box : {m_interval, m_monthDay, m_count})
        connect(box, QOverload<int>::of(&QSpinBox::valueChanged), this, &VelaEntryRecurDialog::ruleChanged);
    for (KComboBox *chooser : {m_unit, m_position, m_weekDay})
        connect(chooser, QOverload<int>::of(&KComboBox::currentIndexChanged), this, &VelaEntryRecurDialog::ruleChanged);
    // These connections come after those to the slots above, and Qt calls receivers in connection
    // order, so the fields are already enabled or disabled when ruleChanged() goes out. One switch
    // between two buttons emits it twice, once for each button that toggles.
    for (QRadioButton *button : {m_but3a, m_but3b, m_end1, m_end2, m_end3})
        connect(button, &QRadioButton::toggled, this, &VelaEntryRecurDialog::ruleChanged);
    for (int day = 1; day <= 7; ++day)
        connect(m_weekDays->getBox(day), &QCheckBox::toggled, this, &VelaEntryRecurDialog::ruleChanged);
    connect(m_endDate, &UxDateTimeWidget::dateChanged, this, &VelaEntryRecurDialog::ruleChanged);

    auto *top = new QVBoxLayout(this);
    top->addWidget(ruleBox);
    top->addWidget(endBox);
    top->addStretch(1);
    top->addWidget(separator);
    top->addWidget(m_buttons);
}

// A weekday is the last of its kind when a week later is already another month; this is tested
// first, so a fourth weekday that is also the last counts as last. In a month of 30 days, the 24th
// gives 4 since 24 + 7 passes the end, while the 23rd gives (23 - 1) / 7 = 3, the fourth. The
// division never exceeds 3, because any day from the 29th on has been caught before.
int VelaEntryRecurDialog::proposedPosition(const QDate &date)
{
    if (date.addDays(7).month() != date.month())
        return 4;
    return (date.day() - 1) / 7;
}

// Overwrites the day controls whatever rule they show, but leaves the interval, the unit and the
// choice of end alone. A start on Wednesday the 14th gives month day 14, weekday index 2, position
// 1 (second) and only the Wednesday box ticked. An invalid date falls back to day 1, Monday,
// "First", no end date and no ticked boxes.
void VelaEntryRecurDialog::proposeFrom(const QDate &s)
{
    m_monthDay->setValue(s.isValid() ? s.day() : 1);
    m_weekDay->setCurrentIndex(s.isValid() ? s.dayOfWeek() - 1 : 0);
    m_position->setCurrentIndex(s.isValid() ? proposedPosition(s) : 0);
    m_endDate->setDate(s.isValid() ? s : QDate());
    m_endDate->hideTime(true);
    setWeekDays(s.isValid() ? QList<int>{s.dayOfWeek()} : QList<int>());
}

void VelaEntryRecurDialog::setWeekDays(const QList<int> &days)
{
    // setList() only ticks; the boxes show exactly the given days.
    for (int day = 1; day <= 7; ++day) {
        if (QCheckBox *box = m_weekDays->getBox(day))
            box->setChecked(false);
    }
    m_weekDays->setList(days);
}

void VelaEntryRecurDialog::readRule()
{
    // Proposals from the start date for every control the stored rule does not set.
    proposeFrom(m_entry->start.date());
    m_interval->setValue(1);
    m_end1->setChecked(true);
    m_but3a->setChecked(true);

    // An entry without a rule is left as it is: the controls offer a daily
    // rule, and only the entry dialog's write-back stores one.
    const int type = m_entry->recurringtype <= 0 ? 1 : qBound(1, m_entry->recurringtype, 4);
    m_unit->setCurrentIndex(type - 1);
    if (m_entry->recurringtype > 0) {
        // Zero or a negative interval is shown as 1; the box itself stops at 999.
        m_interval->setValue(qMax(1, m_entry->occurevery));
        // The first element has two meanings: a weekday from 1 to 7 when occurdaynumber is set,
        // otherwise a day of the month. 0 stands for an empty list and fails both range checks
        // below, so the proposal from the start date stays.
        const int firstDay = m_entry->occurdays.isEmpty() ? 0 : m_entry->occurdays.first();
        if (m_entry->occurdaynumber != 0) {
            // Reverses writeRule(): -1 becomes index 4 (last), and 2 becomes index 1 (second).
            // Numbers above 5 are held at 4.
            m_position->setCurrentIndex(m_entry->occurdaynumber < 0 ? 4 : qBound(0, m_entry->occurdaynumber - 1, 4));
            if (firstDay >= 1 && firstDay <= 7)
                m_weekDay->setCurrentIndex(firstDay - 1);
            m_but3b->setChecked(true);
        } else if (type == 3 && firstDay >= 1 && firstDay <= 31) {
            m_monthDay->setValue(firstDay);
        }
        if (type == 2)
            setWeekDays(m_entry->occurdays);

        // A count takes precedence if the entry has both a count and an end date.
        if (m_entry->occurendcount > 0) {
            m_count->setValue(m_entry->occurendcount);
            m_end2->setChecked(true);
        } else if (m_entry->occurenddate.isValid()) {
            m_endDate->setDate(m_entry->occurenddate);
            m_endDate->hideTime(true);
            m_end3->setChecked(true);
        }
    }
    // The buttons' signals only report changes; make the fields follow the initial choice.
    slotBut3a(m_but3a->isChecked());
    setEnd(m_end2->isChecked() ? m_end2 : m_end3->isChecked() ? m_end3 : m_end1);
    slotType(type - 1);
}

// Daily and yearly rules need no further controls, so for units 0 and 3 both rows are hidden.
// Hidden controls keep their values.
void VelaEntryRecurDialog::slotType(int unit)
{
    m_weeklyRow->setVisible(unit == 1);
    m_monthlyRows->setVisible(unit == 2);
}

// Switching off one month button means switching on the other, so false is passed to the opposite
// slot. The mutual calls end because setChecked() emits toggled() only on a real change; running
// twice for one click does no harm, as the same state is set again.
void VelaEntryRecurDialog::slotBut3a(bool on)
{
    if (!on) {
        slotBut3b(true);
        return;
    }
    m_but3a->setChecked(true);
    m_but3b->setChecked(false);
    m_monthDay->setEnabled(true);
    m_monthDayLabel->setEnabled(true);
    m_position->setEnabled(false);
    m_weekDay->setEnabled(false);
}

void VelaEntryRecurDialog::slotBut3b(bool on)
{
    if (!on) {
        slotBut3a(true);
        return;
    }
    m_but3b->setChecked(true);
    m_but3a->setChecked(false);
    m_monthDay->setEnabled(false);
    m_monthDayLabel->setEnabled(false);
    m_position->setEnabled(true);
    m_weekDay->setEnabled(true);
}

// Expects one of the three end buttons, never null. Only the field that belongs to it is enabled,
// and "Never" leaves both disabled.
void VelaEntryRecurDialog::setEnd(QRadioButton *button)
{
    for (QRadioButton *other : {m_end1, m_end2, m_end3}) {
        if (other != button)
            other->setChecked(false);
    }
    button->setChecked(true);
    m_count->setEnabled(button == m_end2);
    m_countLabel->setEnabled(button == m_end2);
    m_endDate->setEnabled(button == m_end3);
}

void VelaEntryRecurDialog::slotEnd1(bool on)
{
    // When another end button is chosen, it is already checked by the time this one reports false,
    // so nothing happens here. Only if no button is left checked does this one check itself again,
    // which keeps exactly one end in force.
    if (on)
        setEnd(m_end1);
    else if (!m_end2->isChecked() && !m_end3->isChecked())
        m_end1->setChecked(true);
}

void VelaEntryRecurDialog::slotEnd2(bool on)
{
    if (on)
        setEnd(m_end2);
    else if (!m_end1->isChecked() && !m_end3->isChecked())
        m_end2->setChecked(true);
}

void VelaEntryRecurDialog::slotEnd3(bool on)
{
    if (on)
        setEnd(m_end3);
    else if (!m_end1->isChecked() && !m_end2->isChecked())
        m_end3->setChecked(true);
}

bool VelaEntryRecurDialog::updateData()
{
    return true;
}

void VelaEntryRecurDialog::slotApply()
{
    updateData();
}

void VelaEntryRecurDialog::slotOk()
{
    // Only closes the dialog with the accepted result; the owner still has to call writeRule().
    accept();
}

int VelaEntryRecurDialog::getUnit() const
{
    return m_unit->currentIndex();
}

int VelaEntryRecurDialog::getInterval() const
{
    return m_interval->value();
}

QList<int> VelaEntryRecurDialog::getWeekDays() const
{
    return m_weekDays->getList();
}

bool VelaEntryRecurDialog::isMonthDay() const
{
    return m_but3a->isChecked();
}

int VelaEntryRecurDialog::getMonthDay() const
{
    return m_monthDay->value();
}

int VelaEntryRecurDialog::getPosition() const
{
    return m_position->currentIndex();
}

int VelaEntryRecurDialog::getWeekDay() const
{
    return m_weekDay->currentIndex();
}

bool VelaEntryRecurDialog::isRepeat() const
{
    return m_end2->isChecked();
}

bool VelaEntryRecurDialog::isEndDate() const
{
    return m_end3->isChecked();
}

// Returns the box's value even while "Repeat" is not chosen; ask isRepeat() first. The same holds
// for getEndDate() and isEndDate().
int VelaEntryRecurDialog::getCount() const
{
    return m_count->value();
}

QDate VelaEntryRecurDialog::getEndDate() const
{
    return m_endDate->getDate();
}

// writeRule() does not ask this, so its caller should: an invalid end date would be stored as a
// rule without any end.
bool VelaEntryRecurDialog::isValidRule() const
{
    return !isEndDate() || getEndDate().isValid();
}

// Sets every field of the rule, including those the chosen type does not use, so nothing of an
// earlier rule survives. The target is the caller's entry and need not be the one the dialog was
// filled from.
void VelaEntryRecurDialog::writeRule(VelaEntry *entry) const
{
    entry->recurringtype = getUnit() + 1;
    entry->uDirty(1);
    entry->occurevery = getInterval();
    entry->uDirty(1);
    switch (entry->recurringtype) {
    case 2:
        entry->occurdaynumber = 0;
        entry->occurdays = getWeekDays();
        break;
    case 3:
        if (isMonthDay()) {
            // 0 marks the list as holding a day of the month; readRule() tells the two monthly
            // forms apart by it.
            entry->occurdaynumber = 0;
            entry->occurdays = {getMonthDay()};
        } else {
            // "Second" and "Tuesday" (indexes 1 and 1) become occurdaynumber 2 and occurdays {2};
            // "Last" becomes -1.
            entry->occurdaynumber = getPosition() == 4 ? -1 : getPosition() + 1;
            entry->occurdays = {getWeekDay() + 1};
        }
        break;
    default:
        // Daily and yearly rules must clear this too, since readRule() looks at occurdaynumber
        // whatever the type.
        entry->occurdaynumber = 0;
        entry->occurdays.clear();
        break;
    }
    entry->uDirty(1);
    // At most one of count and end date is set; with 0 and a null date the rule has no end, which
    // readRule() shows as "Never".
    entry->occurendcount = isRepeat() ? getCount() : 0;
    entry->uDirty(1);
    entry->occurenddate = isEndDate() ? getEndDate() : QDate();
    entry->uDirty(1);
}

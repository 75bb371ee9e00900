// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAENTRYRECURDIALOG_H
#define VELAENTRYRECURDIALOG_H

#include <QDate>
#include <QDialog>
#include <QList>

class QButtonGroup;
class QDialogButtonBox;
class QLabel;
class QRadioButton;
class QSpinBox;
class KComboBox;
class UxDateTimeWidget;
class VelaDoc;
class VelaEntry;
class VelaWeekDayWidget;

/**
 * The controls of an event's recurrence rule: daily, weekly, monthly or
 * yearly with its interval, the weekdays of a weekly rule, the day of a
 * monthly rule, and how the recurrence ends. The entry dialog that owns it
 * reads the controls when it writes the entry back (writeRule()); the
 * dialog's own buttons transfer nothing.
 */
class VelaEntryRecurDialog : public QDialog
{
    Q_OBJECT
public:
    /// Shows the entry's rule; the entry itself is never changed here.
    VelaEntryRecurDialog(VelaDoc *doc, const VelaEntry *entry, QWidget *parent);

    /// Unit item: 0 days, 1 weeks, 2 months, 3 years.
    int getUnit() const;
    int getInterval() const;
    QList<int> getWeekDays() const;
    /// Radio (a): on a day of the month; otherwise (b): on a weekday of the month.
    bool isMonthDay() const;
    int getMonthDay() const;
    /// Position item: 0 first to 3 fourth, 4 last.
    int getPosition() const;
    /// Weekday item: 0 Monday to 6 Sunday.
    int getWeekDay() const;
    bool isRepeat() const;
    bool isEndDate() const;
    int getCount() const;
    QDate getEndDate() const;

    /// False when the controls cannot make a rule (an unreadable end date).
    bool isValidRule() const;
    /// Writes the rule of the controls into entry, marking it changed.
    void writeRule(VelaEntry *entry) const;

    /// Sets the day, position, weekday, weekday box and end date controls from a start date.
    void proposeFrom(const QDate &start);

Q_SIGNALS:
    /// The user changed a control: the rule the controls describe may be another.
    void ruleChanged();

public:
    /// The position of date's weekday in its month: 0 first to 3 fourth, 4 when it is the last.
    static int proposedPosition(const QDate &date);

    // Controls, for the entry dialog and the tests.
    QSpinBox *intervalBox() const
    {
        return m_interval;
    }
    KComboBox *unitChooser() const
    {
        return m_unit;
    }
    QWidget *weeklyRow() const
    {
        return m_weeklyRow;
    }
    VelaWeekDayWidget *weekDayBoxes() const
    {
        return m_weekDays;
    }
    QWidget *monthlyRows() const
    {
        return m_monthlyRows;
    }
    QRadioButton *monthDayButton() const
    {
        return m_but3a;
    }
    QRadioButton *monthWeekDayButton() const
    {
        return m_but3b;
    }
    QSpinBox *monthDayBox() const
    {
        return m_monthDay;
    }
    KComboBox *positionChooser() const
    {
        return m_position;
    }
    KComboBox *weekDayChooser() const
    {
        return m_weekDay;
    }
    QRadioButton *neverButton() const
    {
        return m_end1;
    }
    QRadioButton *repeatButton() const
    {
        return m_end2;
    }
    QRadioButton *endDateButton() const
    {
        return m_end3;
    }
    QSpinBox *countBox() const
    {
        return m_count;
    }
    UxDateTimeWidget *endDateField() const
    {
        return m_endDate;
    }
    QDialogButtonBox *buttonBox() const
    {
        return m_buttons;
    }

public Q_SLOTS:
    void slotType(int unit);
    void slotBut3a(bool on);
    void slotBut3b(bool on);
    void slotEnd1(bool on);
    void slotEnd2(bool on);
    void slotEnd3(bool on);
    /// The controls are read by the entry dialog; nothing to transfer here.
    bool updateData();
    void slotApply();
    void slotOk();

private:
    void buildControls();
    void readRule();
    void setEnd(QRadioButton *button);
    void setWeekDays(const QList<int> &days);

    VelaDoc *m_doc;
    const VelaEntry *m_entry;

    QSpinBox *m_interval = nullptr;
    KComboBox *m_unit = nullptr;
    QWidget *m_weeklyRow = nullptr;
    VelaWeekDayWidget *m_weekDays = nullptr;
    QWidget *m_monthlyRows = nullptr;
    QRadioButton *m_but3a = nullptr;
    QSpinBox *m_monthDay = nullptr;
    QLabel *m_monthDayLabel = nullptr;
    QRadioButton *m_but3b = nullptr;
    KComboBox *m_position = nullptr;
    KComboBox *m_weekDay = nullptr;
    QRadioButton *m_end1 = nullptr;
    QRadioButton *m_end2 = nullptr;
    QSpinBox *m_count = nullptr;
    QLabel *m_countLabel = nullptr;
    QRadioButton *m_end3 = nullptr;
    UxDateTimeWidget *m_endDate = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};

#endif

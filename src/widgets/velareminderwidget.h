// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAREMINDERWIDGET_H
#define VELAREMINDERWIDGET_H

#include <QWidget>

class KComboBox;
class QCheckBox;
class QSpinBox;

/// A number and a unit (minutes, hours, days) that together give a reminder's lead time in
/// minutes, optionally behind a "Remind me" check box.
class VelaReminderWidget : public QWidget
{
    Q_OBJECT
public:
    /// The unit chooser's items, in this order.
    enum Type { Minutes = 0, Hours = 1, Days = 2 };

    explicit VelaReminderWidget(QWidget *parent = nullptr, bool withCheckBox = true);

    /// The lead time in minutes; 0 while the check box is there and not checked.
    unsigned long getReminder() const;
    /// Checks the box for a reminder other than 0, then shows minutes as setDefault does.
    void setReminder(unsigned long minutes);
    /// Shows minutes in the largest unit that divides them, without touching the check box.
    void setDefault(unsigned long minutes);

    /// The lead time as text: "90 minutes", "1 hour", "2 days" (the unit in the singular for one); empty for 0 and less.
    static QString toString(int minutes);
    /// Days when minutes is a whole number of days (0 included), else hours when a whole
    /// number of hours, else minutes.
    static int reminderType(int minutes);
    static int valueForType(int type, int minutes);

    QCheckBox *getCheckBox() const;
    QSpinBox *getNumber() const;
    KComboBox *getUnit() const;

public Q_SLOTS:
    void slotToggled(bool on);

private:
    QCheckBox *m_check = nullptr;
    QSpinBox *m_number;
    KComboBox *m_unit;
};

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAWEEKDAYWIDGET_H
#define VELAWEEKDAYWIDGET_H

#include <QList>
#include <QWidget>

class QCheckBox;

/// Seven check boxes, one per weekday, in the locale's week order (Sunday first unless the
/// week starts on Monday). Weekdays are numbered 1 (Monday) to 7 (Sunday).
class VelaWeekDayWidget : public QWidget
{
    Q_OBJECT
public:
    explicit VelaWeekDayWidget(QWidget *parent = nullptr);

    /// The checked days in display order.
    QList<int> getList() const;
    /// Checks the box of every day in list; numbers outside 1 to 7 are skipped and the other
    /// boxes keep their state.
    void setList(const QList<int> &list);

    /// The box of day (1 to 7), or null.
    QCheckBox *getBox(int day) const;
    bool weekStartsOnMonday() const;

private:
    QCheckBox *m_boxes[7];
    bool m_mondayFirst;
};

#endif

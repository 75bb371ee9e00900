// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELADAYPICKERWEEK_H
#define VELADAYPICKERWEEK_H

#include <QColor>
#include <QDate>
#include <QWidget>

class VelaDayPicker;

/// The week-number cell at the start of a row of the date navigator.
class VelaDayPickerWeek : public QWidget
{
    Q_OBJECT
public:
    explicit VelaDayPickerWeek(VelaDayPicker *picker, QWidget *parent);

    void setWeek(const QDate &first, int week);
    int getWeek() const
    {
        return m_week;
    }
    QDate getFirst() const
    {
        return m_first;
    }
    void setBackground(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    VelaDayPicker *m_picker;
    QDate m_first;
    int m_week = 0;
    QColor m_background;
};

#endif

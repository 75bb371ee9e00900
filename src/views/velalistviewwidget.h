// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELALISTVIEWWIDGET_H
#define VELALISTVIEWWIDGET_H

#include <QDate>
#include <QDateTime>
#include <QWidget>

class UxDateTimeWidget;

/// The filter bar of the event list: the first and last day of the listed range.
class VelaListViewWidget : public QWidget
{
    Q_OBJECT
public:
    explicit VelaListViewWidget(QWidget *parent = nullptr);

    /// The first day of the range: the last valid date the start field held.
    QDate getStart() const
    {
        return m_start;
    }
    /// The last day of the range.
    QDate getEnd() const
    {
        return m_end;
    }
    /// Moves the range to start on date, keeping its length, without announcing it.
    void setFilter(const QDate &date);

    UxDateTimeWidget *getStartInput() const
    {
        return m_startInput;
    }
    UxDateTimeWidget *getEndInput() const
    {
        return m_endInput;
    }

public Q_SLOTS:
    void dateChanged(const QDateTime &oldDate, const QDateTime &newDate);

Q_SIGNALS:
    /// The user changed either date.
    void filterChanged();

private:
    UxDateTimeWidget *m_startInput;
    UxDateTimeWidget *m_endInput;
    QDate m_start;
    QDate m_end;
};

#endif

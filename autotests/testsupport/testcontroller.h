// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef TESTCONTROLLER_H
#define TESTCONTROLLER_H

#include <QDate>
#include <QList>
#include <QObject>

/// Stands in for the main view: records the date requests of a view.
class TestController : public QObject
{
    Q_OBJECT
public:
    QList<QDate> dates;
    QList<QDate> shownDays;
    int prevCalls = 0;
    int nextCalls = 0;

public Q_SLOTS:
    void setDate(const QDate &date)
    {
        dates.append(date);
    }
    void showDay(const QDate &date)
    {
        shownDays.append(date);
    }
    void prev()
    {
        ++prevCalls;
    }
    void next()
    {
        ++nextCalls;
    }
};

#endif

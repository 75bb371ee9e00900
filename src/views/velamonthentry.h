// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAMONTHENTRY_H
#define VELAMONTHENTRY_H

#include "views/velaentrybox.h"
#include <QColor>
#include <QDate>
#include <QPoint>

class VelaEntry;
class VelaMonthView;

/**
 * One event on one day of the month view: a line with its time and title,
 * which the user selects, opens with a double click and drags to another day.
 */
class VelaMonthEntry : public VelaEntryBox
{
    Q_OBJECT
public:
    enum DragMode { NoDrag = 0, MayMove = 1 };

    VelaMonthEntry(VelaEntry *entry, const QDate &date, const QColor &color, VelaMonthView *parent);

    QDate getDate() const
    {
        return m_date;
    }
    QColor getColor() const
    {
        return m_color;
    }
    int getDragMode() const
    {
        return m_dragMode;
    }
    VelaMonthView *getView() const;
    /// Moves the box to another day and repaints it at once.
    void setDate(const QDate &date, const QColor &color);
    /// Shows entry on date instead: a box the view reuses for another line, no handler of its own running.
    void reuse(VelaEntry *entry, const QDate &date, const QColor &color);
    /// The text of the box: the start time and title on the entry's first day, else the title.
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void runMoveDrag();

    QColor m_color;
    QDate m_date;
    int m_dragMode = NoDrag;
    QPoint m_pressPos;
};

#endif

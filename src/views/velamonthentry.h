// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAMONTHENTRY_H
#define VELAMONTHENTRY_H

#include <QColor>
#include <QDate>
#include <QPoint>
#include <QWidget>

#include <functional>

class QDrag;
class VelaEntry;
class VelaMonthView;

/**
 * One event on one day of the month view: a line with its time and title,
 * which the user selects, opens with a double click and drags to another day.
 */
class VelaMonthEntry : public QWidget
{
    Q_OBJECT
public:
    enum DragMode { NoDrag = 0, MayMove = 1 };
    /// Runs a drag to its end and returns the action taken; QDrag::exec unless a test sets another.
    using DragRunner = std::function<Qt::DropAction(QDrag *)>;
    static void setDragRunner(const DragRunner &runner);

    VelaMonthEntry(VelaEntry *entry, const QDate &date, const QColor &color, VelaMonthView *parent);

    VelaEntry *getEntry() const
    {
        return m_entry;
    }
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
    /// The text of the box: the start time and title on the entry's first day, else the title.
    QString text() const;

    /// Deletes the entry object (a drag preview's decoded copy) and forgets it.
    void deleteEntryInternal();
    /// The view was rebuilt: forget the entry and go, after a running mouse handler has returned.
    void retire();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void updateToolTip();
    void runMoveDrag();
    void enterHandler();
    void leaveHandler();

    VelaEntry *m_entry; // not owned, except a drag preview's copy (deleteEntryInternal)
    QColor m_color;
    QDate m_date;
    int m_dragMode = NoDrag;
    QPoint m_pressPos;
    int m_handlerDepth = 0;
    bool m_retired = false;
};

#endif

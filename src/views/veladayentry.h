// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELADAYENTRY_H
#define VELADAYENTRY_H

#include "views/velaentrybox.h"
#include <QColor>
#include <QDate>
#include <QPoint>

#include <memory>

class UxPopupMenu;
class VelaDay;
class VelaDocChange;
class VelaDayView;
class VelaEntry;

/**
 * One event in a day column: paints the entry and lets the user move it,
 * stretch its times by the top and bottom edges and shift its dates by the
 * side edges. In the meeting planner it only shows a busy time.
 */
class VelaDayEntry : public VelaEntryBox
{
    Q_OBJECT
public:
    enum DragMode { NoDrag = 0, StartTime = 1, EndTime = 2, StartDate = 3, EndDate = 4, Move = 5 };

    VelaDayEntry(VelaEntry *entry, const QDate &date, VelaDay *parent, const char *name = nullptr);
    ~VelaDayEntry() override;

    /// Shows entry on date from now on: a rebuilt column gives its idle boxes the new entries.
    void setEntry(VelaEntry *entry, const QDate &date);
    /// Whether the box may take another entry: no gesture of the mouse is under way in it.
    bool isIdle() const
    {
        return m_dragMode == NoDrag && !inHandler();
    }

    QDate getDate() const
    {
        return m_date;
    }
    VelaDay *getColumn() const
    {
        return m_column;
    }
    VelaDayView *getView() const;
    int getDragMode() const
    {
        return m_dragMode;
    }
    bool isChanged() const
    {
        return m_changed;
    }
    void setBgColor(const QColor &color)
    {
        m_bgColor = color;
    }
    QColor getBgColor() const
    {
        return m_bgColor;
    }
    /// Height of the icon strip at the bottom: 22 pixels or 0.
    int getIconRowHeight() const;
    /// The fill colour of a calendar box.
    QColor getFillColor() const;
    /// The fill colour of entry in a calendar view that holds widget: tentative or the entry background.
    static QColor calendarFill(const QWidget *widget, const VelaEntry *entry);
    /// What the box shows on a line width pixels wide: the title, after the start time when it fits.
    QString text(int width) const;
    QString toolTipText() const override;

public Q_SLOTS:
    void slotViewCommonEntry();
    void slotDisplayCommonEntry();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    bool onLeftEdge(const QPoint &p) const;
    bool onRightEdge(const QPoint &p) const;
    bool onTopEdge(const QPoint &p) const;
    bool onBottomEdge(const QPoint &p) const;
    bool mayChange() const;
    void updateCursor(const QPoint &p);
    void dragTime(const QPoint &p);
    void dragDate(const QPoint &p);
    void runMoveDrag();
    /// Announces a change made with the mouse and ends it.
    void finishChange();

    bool m_calendarMode;
    QColor m_bgColor;
    bool m_changed = false;
    std::unique_ptr<VelaDocChange> m_change; // what a resize with the mouse changes, from the press on
    QDate m_date;
    VelaDay *m_column;
    int m_dragMode = NoDrag;
    QPoint m_pressPos;
    UxPopupMenu *m_plannerMenu = nullptr; // child
};

#endif

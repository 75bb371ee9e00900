// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELADAYBAND_H
#define VELADAYBAND_H

#include <QList>
#include <QWidget>

#include "model/velaentry.h"

class VelaDayView;

/**
 * The band above the hour grid of the day view that shows the events
 * without times ("No times"): one line per event under each day column, so
 * that they are not lost as empty boxes at midnight. A click selects an
 * event, a right click opens the entry menu, a double click edits it.
 */
class VelaDayBand : public QWidget
{
    Q_OBJECT
public:
    /// Lines shown per day; the last one tells how many more there are.
    static constexpr int MaxRows = 4;

    explicit VelaDayBand(VelaDayView *view);

    /// The events without times of the shown columns, one list per column.
    void setEntries(const QList<VelaEntryList> &days);
    const QList<VelaEntryList> &getEntries() const
    {
        return m_days;
    }
    /// The event under p, or null.
    VelaEntry *entryAt(const QPoint &p) const;
    /// Where line row of column day stands, in band coordinates.
    QRect lineRect(int day, int row) const;
    /// How many events of column day find no line of their own.
    int moreCount(int day) const;
    /// Lines of column day that show an event.
    int shownCount(int day) const;
    /// Lines the band has: those of its fullest day, at most MaxRows.
    int rows() const;
    int lineHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    VelaDayView *m_view;
    QList<VelaEntryList> m_days;
};

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELADAYVIEW_H
#define VELADAYVIEW_H

#include <QDateTime>
#include <QList>

#include "views/velaview.h"

class QScrollArea;
class QToolButton;
class VelaDay;
class VelaDayHeader;
class VelaDayBand;
class VelaDayHours;

/**
 * One, five or seven days side by side as columns of hour rows, with the
 * events of each day as boxes and a time selection made with the mouse.
 * Mode 1 is the calendar; mode 2 the meeting planner's busy-time display.
 */
class VelaDayView : public VelaView
{
    Q_OBJECT
public:
    static constexpr int ContentHeight = 816;

    VelaDayView(QWidget *parent, QObject *controller, int mode, const char *name = nullptr);
    ~VelaDayView() override;

    void setRange(const QDate &first, int size);
    void updateView() override;
    void print(QPainter &p, QPrinter &printer) const override;
    /// Repaints the shown columns.
    void updateAll();
    void updateAllEntries(const VelaEntry *entry) override;
    void updateColors();
    QSize minimumSizeHint() const override;

    void clearSelection() override;
    bool addSelection(const QDateTime &from, const QDateTime &to);
    bool removeSelection(const QDateTime &from, const QDateTime &to, bool direction);
    bool toggleSelection(const QDateTime &from, const QDateTime &to, bool direction);
    void setSelection(const QDateTime &from, const QDateTime &to, bool replace, bool silent);
    bool isSelected(const QDateTime &t) const;
    bool hasSelection() const override;
    QDateTime getSelectionStart() const override;
    QDateTime getSelectionEnd() const override;
    /// The selected part of one day: from this time ...
    QTime getSelectionStart(const QDate &date) const;
    /// ... to this one; both midnight outside the selection.
    QTime getSelectionEnd(const QDate &date) const;
    void setPermanentSelection(bool on)
    {
        m_permanentSelection = on;
    }
    bool getPermanentSelection() const
    {
        return m_permanentSelection;
    }

    bool mayPaste() const override;
    int getSize() const
    {
        return m_size;
    }
    int getMode() const
    {
        return m_mode;
    }
    /// Width of the next button less the vertical scroll bar while that is visible.
    int getLastColumnSize() const;
    QDate getFirstDate() const;

    VelaDay *getDay(int index) const
    {
        return m_days.value(index);
    }
    VelaDayHeader *getHeader(int index) const
    {
        return m_headers.value(index);
    }
    QScrollArea *getScroll() const
    {
        return m_scroll;
    }
    QWidget *getContentBox() const
    {
        return m_content;
    }
    QToolButton *getPrevButton() const
    {
        return m_prevButton;
    }
    QToolButton *getNextButton() const
    {
        return m_nextButton;
    }
    /// The band of the events without times above the hours, or null in the planner.
    VelaDayBand *getBand() const
    {
        return m_band;
    }

Q_SIGNALS:
    void selectionChanged(const QDateTime &start, const QDateTime &end);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    /// Gives each shown column, and the band, the entries of its date.
    void fillColumns();
    void resizeContent();
    void emitSelection();
    void callController(const char *slot);
    void scrollToMorning();

    int m_mode;
    QList<VelaDay *> m_days; // children
    QList<VelaDayHeader *> m_headers; // children
    int m_size = 0;
    QDateTime m_selStart;
    QDateTime m_selEnd;
    bool m_permanentSelection = false;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    VelaDayHours *m_hours = nullptr;
    VelaDayBand *m_band = nullptr; // child
    QToolButton *m_prevButton = nullptr;
    QToolButton *m_nextButton = nullptr;
    bool m_polished = false;
};

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAMONTHVIEW_H
#define VELAMONTHVIEW_H

#include <QColor>
#include <QDate>
#include <QHash>
#include <QList>
#include <QRect>

#include <memory>

#include "views/velapreviewdrop.h"
#include "views/velaview.h"

class QToolButton;
class VelaMonthEntry;
class VelaMonthLayout;

/**
 * The weeks of one month as a grid of day cells under a title band, with the
 * events of each day as one-line boxes. A click selects a day, which gives new
 * and pasted entries their date; events are dragged to other days.
 */
class VelaMonthView : public VelaView, public VelaPreviewDrop
{
    Q_OBJECT
public:
    static constexpr int BandHeight = 40;
    static constexpr int ButtonSize = 20;

    VelaMonthView(QWidget *parent, QObject *controller, const char *name = nullptr);
    ~VelaMonthView() override;

    /// Shows the month of date and drops the day selection.
    void setMonth(const QDate &date);
    QDate getMonth() const
    {
        return m_month;
    }
    int getWeeks() const
    {
        return m_weeks;
    }
    void updateView() override;
    /// Nothing for an invalid month.
    void print(QPainter &p, QPrinter &printer) const override;
    void updateAllEntries(const VelaEntry *entry) override;

    /// The first day of the grid: the start of the week that holds the first of the month.
    QDate startDate() const;
    /// The day of the cell under p, or a null date outside the cells.
    QDate getDate(const QPoint &p) const;
    QRect getRect(int week, int day) const;
    /// Column of date in the grid, 0 to 6, after the locale's week start.
    int columnOf(const QDate &date) const;
    /// The fill colour of a day cell: white in the shown month, light gray around it.
    QColor entryBackground(const QDate &date) const;
    /// A box for entry on date at once (a drag's preview): kept, hidden when its cell is full.
    VelaMonthEntry *addEntry(VelaEntry *entry, const QDate &date);
    /// Moves entry to the day under p at its own time of day, keeping its duration.
    void moveEntry(const QPoint &p, VelaEntry *entry) override;
    /// Height of one box line: the entry font's height and 2 pixels.
    int lineHeight() const;

    /// How many events of date found no room in its cell, 0 when all are shown.
    int getMoreCount(const QDate &date) const;
    /// Where the "+N more" of date stands, or a null rectangle; a click there shows the day.
    QRect getMoreRect(const QDate &date) const;
    /// The text of the "+N more" of date, empty when all its events are shown.
    QString getMoreText(const QDate &date) const;
    /// Set by the layout pass.
    void clearMore();
    void setMore(const QDate &date, int count, const QRect &rect);
    /// A layout pass now.
    void relayout() override;

    QDate getSelectedDate() const
    {
        return m_selectedDate;
    }
    void clearSelection() override;
    bool hasSelection() const override;
    QDateTime getSelectionStart() const override;
    QDateTime getSelectionEnd() const override;

    /// The boxes made: those of the lines that fit their cells, and a drag's preview.
    QList<VelaMonthEntry *> getBoxes() const;
    /// The box of entry on date, or null (also when its line did not fit).
    VelaMonthEntry *findBox(const VelaEntry *entry, const QDate &date) const;
    VelaMonthEntry *getPreview() const
    {
        return m_preview;
    }
    QToolButton *getNextButton() const
    {
        return m_nextButton;
    }
    QToolButton *getPrevButton() const
    {
        return m_prevButton;
    }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    /// On a day cell: that day alone in the day view.
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

    // VelaPreviewDrop
    bool hasPreview() const override;
    VelaEntry *previewEntry() const override;
    void showPreview(VelaEntry *entry) override;
    void previewMoved(const QPoint &pos) override;
    void releasePreview() override;
    void removePreviewBox() override;
    void forgetPreview() override;
    void showDate(const QDate &date) override;

private:
    /// Drops the drag's preview and every line; the layout pass that follows reuses the boxes.
    void clearData();
    int columnWidth() const;
    int rowHeight() const;
    void callController(const char *slot);
    /// Asks the controller to show date alone in the day view.
    void showDay(const QDate &date);

    struct More {
        int count = 0;
        QRect rect;
    };

    QDate m_month;
    QDate m_selectedDate;
    QHash<QDate, More> m_more;
    int m_weeks = 0;
    VelaMonthEntry *m_preview = nullptr;
    std::unique_ptr<VelaMonthLayout> m_layout;
    QToolButton *m_nextButton;
    QToolButton *m_prevButton;
};

#endif

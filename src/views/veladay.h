// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELADAY_H
#define VELADAY_H

#include <QDate>
#include <QList>
#include <QPointer>
#include <QTime>
#include <QWidget>

#include "model/velaentry.h"
#include "views/velapreviewdrop.h"

class QPainter;
class QScrollArea;
class VelaDayEntry;
class VelaDayHeader;
class VelaDayLayout;
class VelaDayView;
class VelaSettings;

/**
 * One day column of the day view: the hour grid with working hours and the
 * time selection, the entry boxes of the day, and drops of entries at a time.
 */
class VelaDay : public QWidget, public VelaPreviewDrop
{
    Q_OBJECT
public:
    VelaDay(const QDate &date, QWidget *parent, int mode, QObject *controller, VelaDayHeader *header, int index, const char *name = nullptr);
    ~VelaDay() override;

    /// Rebuilds the boxes from the document (calendar) or the planner.
    void updateData();
    void updateData(const QDate &date);
    /// Changes the date without rebuilding.
    void setDate(const QDate &date);
    /// Rebuilds the boxes from entries the caller already chose for this date.
    void setEntries(const VelaEntryList &entries);
    /// Whether entry has a part on date; an event that ends at midnight is over before the day begins.
    static bool showsOn(const VelaEntry *entry, const QDate &date);
    void updateAllEntries(const VelaEntry *entry);
    VelaDayEntry *addEntry(VelaEntry *entry);
    /// Prints this column at x, c wide, on a page H high under a header T and above a footer F high;
    /// the last B of the header hold the view's events without times.
    void print(QPainter &p, int x, int c, int H, int T, int F, int B) const;

    VelaDayView *getView() const;
    QScrollArea *getScroll() const;
    /// Start of the slot under the point.
    QTime getTime(const QPoint &p) const;
    /// One interval later; in the last hour never past 23:59.
    QTime addInterval(const QTime &t) const;
    void ensureVisible(const QPoint &p);
    /// Moves entry to this date at the slot under p, keeping its duration.
    void moveEntry(const QPoint &p, VelaEntry *entry) override;

    int getHourInterval() const
    {
        return m_hourHeight;
    }
    QObject *getDialog() const
    {
        return m_controller;
    }
    int getMode() const
    {
        return m_mode;
    }
    QDate getDate() const
    {
        return m_date;
    }
    int getIndex() const
    {
        return m_index;
    }
    VelaDayHeader *getHeader() const
    {
        return m_header;
    }
    const QList<VelaDayEntry *> &getBoxes() const
    {
        return m_boxes;
    }
    /// The box of the first placed box showing entry, or null.
    VelaDayEntry *findBox(const VelaEntry *entry) const;
    VelaDayEntry *getPreview() const
    {
        return m_preview;
    }
    VelaDayLayout *getDayLayout() const
    {
        return m_layout;
    }
    /// A layout pass now, with the column's rectangle.
    void relayout() override;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

    // VelaPreviewDrop
    bool takesDrops() const override;
    bool hasPreview() const override;
    VelaEntry *previewEntry() const override;
    void showPreview(VelaEntry *entry) override;
    void previewMoved(const QPoint &pos) override;
    void releasePreview() override;
    void removePreviewBox() override;
    void forgetPreview() override;
    void showDate(const QDate &date) override;

private:
    VelaSettings *settings() const;

    QDate m_date;
    int m_mode;
    int m_hourHeight = 34;
    VelaDayLayout *m_layout;
    QList<VelaDayEntry *> m_boxes; // children in stacking order; reused or retired on rebuild
    VelaDayEntry *m_preview = nullptr;
    QPointer<QObject> m_controller;
    VelaDayHeader *m_header;
    int m_index;
    QTime m_lastTime;
    bool m_toggleDirection = false;
};

#endif

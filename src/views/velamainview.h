// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAMAINVIEW_H
#define VELAMAINVIEW_H

#include <QDate>
#include <QList>
#include <QPointer>
#include <QWidget>

class KConfig;
class QSplitter;
class VelaDayPicker;
class VelaDayView;
class VelaDoc;
class VelaListView;
class VelaMonthView;
class VelaSettings;
class VelaView;

/**
 * The central widget of a calendar window: one view of each kind (one shown
 * at a time), the date navigator and the to-do list; it decides which dates
 * the shown view covers and remembers its choice.
 */
class VelaMainView : public QWidget
{
    Q_OBJECT
public:
    enum ViewType { DayType = 0, MonthType = 1, ListType = 2 };

    /// sizes1: day, month and list view, navigator column; sizes2: navigator, to-do list.
    VelaMainView(QWidget *parent, KConfig *config, const QList<int> &sizes1, const QList<int> &sizes2, const char *name = nullptr);
    ~VelaMainView() override;

    /// The view shown now, or null for an unknown type.
    VelaView *getCurrentView() const;
    int getType() const
    {
        return m_type;
    }
    int getSize() const
    {
        return m_size;
    }
    QList<int> getSplitter1Sizes() const;
    QList<int> getSplitter2Sizes() const;
    void writeConfig(KConfig *config) const;
    void updateColors();
    /// Moves date to the first working day of its week and returns the number of working days.
    static int getWorkWeek(const VelaSettings *settings, QDate &date);
    void move(int steps);

    VelaDayView *getDayView() const
    {
        return m_dayView;
    }
    VelaMonthView *getMonthView() const
    {
        return m_monthView;
    }
    /// The event list.
    VelaListView *getListView() const
    {
        return m_listView;
    }
    /// The to-do list under the navigator.
    VelaListView *getSmallView() const
    {
        return m_smallView;
    }
    VelaDayPicker *getDayPicker() const
    {
        return m_dayPicker;
    }
    QSplitter *getSplitter1() const
    {
        return m_splitter1;
    }
    QSplitter *getSplitter2() const
    {
        return m_splitter2;
    }

public Q_SLOTS:
    void setMainView(int type);
    void setMainView(int type, int size);
    QDate getDate() const;
    virtual void setDate(const QDate &date);
    virtual void next();
    virtual void prev();
    void slotDateChanged(const QDate &date);
    /// Shows date alone in the day view, as a click on "+N more" in the month view asks.
    void showDay(const QDate &date);

protected:
    void showEvent(QShowEvent *event) override;

private:
    VelaView *viewOfType(int type) const;
    VelaSettings *settings() const;

    QPointer<VelaDoc> m_doc;
    VelaDayView *m_dayView = nullptr;
    VelaMonthView *m_monthView = nullptr;
    VelaListView *m_listView = nullptr;
    VelaListView *m_smallView = nullptr;
    VelaDayPicker *m_dayPicker = nullptr;
    QSplitter *m_splitter1 = nullptr;
    QSplitter *m_splitter2 = nullptr;
    QList<int> m_sizes1;
    QList<int> m_sizes2;
    int m_type = -1;
    int m_size = 5;
    bool m_polished = false;
};

#endif

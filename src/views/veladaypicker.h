// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELADAYPICKER_H
#define VELADAYPICKER_H

#include <QDate>
#include <QList>
#include <QWidget>

class QLabel;
class QToolButton;
class UxPopupMenu;
class VelaDayPickerItem;
class VelaDayPickerWeek;
class VelaSettings;

/**
 * The date navigator: a small month calendar with week numbers that marks
 * today, Sundays and a highlighted range of days, and reports the date the
 * user picks.
 */
class VelaDayPicker : public QWidget
{
    Q_OBJECT
public:
    explicit VelaDayPicker(QWidget *parent = nullptr, const char *name = nullptr);

    /// Shows the month of date; emits nothing.
    void setDate(const QDate &date);
    QDate date() const
    {
        return m_date;
    }
    /// A date in the month shown.
    QDate monthDate() const
    {
        return m_monthDate;
    }
    void setHighlight(const QDate &start, int count);
    int highlight() const
    {
        return m_highlightCount;
    }
    QDate highlightStart() const
    {
        return m_highlightStart;
    }
    void updateColors();
    /// Re-dates the cells for the month of m, or with highlightOnly only re-marks the highlight.
    void updCalendar(const QDate &m, bool highlightOnly);
    /// Called by the cells when the user picks a date.
    void emitDateSelected(const QDate &date);

    VelaDayPickerItem *getItem(int index) const
    {
        return m_items.value(index);
    }
    VelaDayPickerWeek *getWeek(int row) const
    {
        return m_weeks.value(row);
    }
    QString getMonthText() const;
    /// The menu of a right press; created on first use.
    UxPopupMenu *getPopup();

    QSize sizeHint() const override;

    /// The settings of the window, or defaults outside one.
    const VelaSettings *getSettings() const;

public Q_SLOTS:
    void nextMonth();
    void prevMonth();
    void nextYear();
    void prevYear();
    void enterDate();

Q_SIGNALS:
    void dateChanged(const QDate &date);
    void dateSelected(const QDate &date);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QToolButton *makeButton(const QString &icon, const QString &tip);

    QDate m_date;
    QDate m_monthDate;
    QDate m_highlightStart;
    int m_highlightCount = 0;
    QLabel *m_monthLabel = nullptr;
    UxPopupMenu *m_popup = nullptr;
    QList<VelaDayPickerItem *> m_items; // children
    QList<VelaDayPickerWeek *> m_weeks; // children

    friend class TestVelaDayPicker;
};

#endif

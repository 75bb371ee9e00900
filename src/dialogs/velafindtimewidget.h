// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAFINDTIMEWIDGET_H
#define VELAFINDTIMEWIDGET_H

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QWidget>

#include "dialogs/velafindtimesearch.h"

class QCheckBox;
class QPushButton;
class QSpinBox;
class KComboBox;
class UxDateTimeWidget;
class VelaFindTimeDialog;

/**
 * The search controls of the meeting planner: length, earliest beginning and
 * latest end, the first day to look at, working days only, and the proposal
 * found. The search pauses while busy times are fetched and goes on when
 * they arrive.
 */
class VelaFindTimeWidget : public QWidget
{
    Q_OBJECT
public:
    VelaFindTimeWidget(VelaFindTimeDialog *dialog, QWidget *parent = nullptr);

    /// Fills the length, the first day and the proposal from an appointment running from start to end.
    void setTimes(const QDateTime &start, const QDateTime &end, bool noTime);
    /// Runs the search from date; time is where it continues on the proposal's own day.
    void searchFreeTime(const QDate &date, const QTime &time);
    bool isWorkDays() const;
    bool isSearching() const
    {
        return m_searching;
    }
    /// Ends a search that cannot go on; the proposal stays as it is.
    void stopSearch();

    /// The two proposal fields.
    UxDateTimeWidget *getStart() const
    {
        return m_propStart;
    }
    UxDateTimeWidget *getEnd() const
    {
        return m_propEnd;
    }
    QSpinBox *getLengthBox() const
    {
        return m_length;
    }
    KComboBox *getUnitChooser() const
    {
        return m_unit;
    }
    QPushButton *getFindButton() const
    {
        return m_findButton;
    }
    UxDateTimeWidget *getSearchFrom() const
    {
        return m_searchFrom;
    }
    UxDateTimeWidget *getEarliest() const
    {
        return m_earliest;
    }
    UxDateTimeWidget *getLatest() const
    {
        return m_latest;
    }
    QCheckBox *getWorkDaysBox() const
    {
        return m_workDays;
    }
    /// What the controls say, as the search takes it.
    VelaFindTimeSearch::Query getQuery() const;

public Q_SLOTS:
    void slotFind();
    void slotContinue();
    void slotSelectionChanged(const QDateTime &start, const QDateTime &end);
    void slotWorkDaysClicked();

private:
    void finishSearch();

    VelaFindTimeDialog *m_dialog;
    QSpinBox *m_length = nullptr;
    KComboBox *m_unit = nullptr;
    QPushButton *m_findButton = nullptr;
    UxDateTimeWidget *m_searchFrom = nullptr;
    UxDateTimeWidget *m_earliest = nullptr;
    UxDateTimeWidget *m_latest = nullptr;
    QCheckBox *m_workDays = nullptr;
    UxDateTimeWidget *m_propStart = nullptr;
    UxDateTimeWidget *m_propEnd = nullptr;
    QDate m_continueDate;
    QTime m_continueTime;
    bool m_searching = false;
    int m_dayCount = 0;
};

#endif

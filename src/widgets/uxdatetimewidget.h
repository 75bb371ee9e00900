// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef UXDATETIMEWIDGET_H
#define UXDATETIMEWIDGET_H

#include <QDateTime>
#include <QWidget>

class KLineEdit;
class QPushButton;
class UxDatePickerFrame;
class UxTimeInput;

/// A date field with a calendar button beside a time input; either half can be hidden, so the
/// same widget enters a date, a time or both.
class UxDateTimeWidget : public QWidget
{
    Q_OBJECT
public:
    explicit UxDateTimeWidget(QWidget *parent = nullptr);
    ~UxDateTimeWidget() override;

    /// Shows dt without emitting dateChanged.
    void setDateTime(const QDateTime &dt);
    /// The date read from the field (invalid when it does not read as a date) with the time
    /// of the time field, or the default time while the time part is hidden.
    QDateTime getDateTime() const;
    /// Shows a bare date and hides the time part.
    void setDate(const QDate &date);
    QDate getDate() const;
    void setTime(const QTime &time);
    QTime getTime() const;
    /// The time getDateTime() reports while the time part is hidden.
    void setDefaultTime(const QTime &time);

    bool isTimeHidden() const;
    bool isDateHidden() const;

    KLineEdit *getDateEdit() const;
    QPushButton *getCalendarButton() const;
    UxTimeInput *getTimeInput() const;
    /// The calendar popup, null before the calendar button was first pressed.
    UxDatePickerFrame *getPopup() const;

public Q_SLOTS:
    void hideTime(bool hide);
    void hideDate(bool hide);

Q_SIGNALS:
    /// The user changed the date or the time.
    void dateChanged(const QDateTime &oldDate, const QDateTime &newDate);

private Q_SLOTS:
    void textChangedSlot(const QString &text);
    /// Writes a date typed with a two-digit year out in full once the typing is done.
    void slotDateEdited();
    void slotCalendar();
    void slotDateSelected(const QDate &date);
    void slotTimeChanged(const QTime &oldTime, const QTime &newTime);

private:
    bool m_timeHidden = false;
    bool m_dateHidden = false;
    QTime m_defaultTime = QTime(0, 0);
    QDateTime m_current;
    KLineEdit *m_dateEdit;
    QPushButton *m_calendarButton;
    UxTimeInput *m_timeInput;
    UxDatePickerFrame *m_popup = nullptr;
};

#endif

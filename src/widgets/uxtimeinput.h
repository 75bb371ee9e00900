// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef UXTIMEINPUT_H
#define UXTIMEINPUT_H

#include <QSpinBox>
#include <QTime>

class UxTimeInputValidator;

/// A spin box for a time of day in hours and minutes that steps by half hours and follows the
/// locale's choice between a 24-hour and a 12-hour clock.
///
/// The value is the time as the number hours × 100 + minutes (9:30 is 930). On a 24-hour clock
/// it runs from 0 to 2400, the end of the day; on a 12-hour clock the number holds the
/// clock-face hour and the am/pm suffix says which half of the day it is.
class UxTimeInput : public QSpinBox
{
    Q_OBJECT
public:
    explicit UxTimeInput(QWidget *parent = nullptr);
    ~UxTimeInput() override;

    /// Shows t without reporting a change.
    void setTime(const QTime &t);
    /// The time shown; 24:00 reads as 23:59.
    QTime time() const;

    QString am() const;
    QString pm() const;
    bool use12Clock() const;
    /// am() or pm() on a 12-hour clock, empty on a 24-hour clock.
    QString daySuffix() const;

public Q_SLOTS:
    /// Takes over the typed text, if it is a time, and reports the change.
    void interpretText();

Q_SIGNALS:
    /// A change made by the user: typing, stepping by the arrows, keys or wheel.
    void timeChanged(const QTime &oldTime, const QTime &newTime);

protected:
    void stepBy(int steps) override;
    QString textFromValue(int value) const override;
    int valueFromText(const QString &text) const override;
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    /// Converts text to a value; on a 12-hour clock a trailing am or pm also selects the half of the day.
    int mapTextToValue(const QString &text, bool *ok);
    static int parseValue(const QString &text, bool *ok);
    bool stepOnce(bool up);
    void setDaySuffix(const QString &suffix);
    void userValueChanged();
    bool textPending() const;

    bool m_use12Clock;
    QTime m_lastTime = QTime(0, 0);
    QString m_daySuffix;
    UxTimeInputValidator *m_validator;
};

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#include "widgets/uxtimeinput.h"

#include "widgets/uxtimeinputvalidator.h"

#include <KLocalizedString>

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

namespace
{
// Keeps a time of day in a spin box as an hours × 100 + minutes number plus, on a 12-hour clock, a
// suffix for the half of the day. Typed text goes through interpretText(), which parses it, sets
// suffix and value, and then lets userValueChanged() compare the result with the last known time.
// Stepping first takes over pending text and then moves value and suffix together. Number and
// suffix must change as a pair, because time() needs both to work out the hour.
const int lineStep = 30;
const int noon = 1200;
const int lastBeforeNoon = 1159;

/// Whether the locale's time format has an am/pm field outside quoted text.
bool localeUses12Clock()
{
    const QString format = QLocale().timeFormat(QLocale::ShortFormat);
    bool quoted = false;
    for (const QChar c : format) {
        // Quoted text in a format is literal, so an "a" inside quotes is no am/pm field. A doubled
        // quote flips the flag twice and leaves it as it was.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char('a') || c == QLatin1Char('A')))
            return true;
    }
    return false;
}
}

UxTimeInput::UxTimeInput(QWidget *parent)
    : QSpinBox(parent)
    , m_use12Clock(localeUses12Clock())
    , m_validator(new UxTimeInputValidator(this))
{
    setMinimum(0);
    setMaximum(m_use12Clock ? 1300 : 2400);
    setSingleStep(lineStep);
    setWrapping(false);
    // Typed text is taken over as a whole on Return or when the field loses focus.
    setKeyboardTracking(false);
    if (m_use12Clock)
        m_daySuffix = am();
    else
        setPrefix(QStringLiteral(" "));
}

UxTimeInput::~UxTimeInput() = default;

QString UxTimeInput::am() const
{
    return QLatin1Char(' ') + i18n("am");
}

QString UxTimeInput::pm() const
{
    return QLatin1Char(' ') + i18n("pm");
}

bool UxTimeInput::use12Clock() const
{
    return m_use12Clock;
}

QString UxTimeInput::daySuffix() const
{
    return m_daySuffix;
}

void UxTimeInput::setDaySuffix(const QString &suffix)
{
    // Stopping on an equal suffix avoids a needless redraw, which would also replace text still
    // being typed.
    if (m_daySuffix == suffix)
        return;
    m_daySuffix = suffix;
    // Re-setting the value redraws the text with the new suffix.
    setValue(value());
}

void UxTimeInput::setTime(const QTime &t)
{
    const QTime shown = t.isValid() ? t : QTime(0, 0);
    int v = shown.hour() * 100 + shown.minute();
    if (m_use12Clock) {
        // Noon and later is pm, and only from 13:00 on is 1200 taken off: 13:30 becomes 130 pm,
        // while 12:30 stays 1230. The hour after midnight is shown as 12, so 0:30 becomes 1230 am.
        if (v > noon - 1) {
            setDaySuffix(pm());
            if (v > noon + 99)
                v -= noon;
        } else {
            setDaySuffix(am());
            if (v <= 99)
                v += noon;
        }
    }
    setValue(v);
    // Recording the time here, without calling userValueChanged(), keeps a time set by the program
    // from being reported as the user's change.
    m_lastTime = shown;
}

QTime UxTimeInput::time() const
{
    int v = value();
    if (m_use12Clock) {
        // Reverses the mapping of setTime(): 130 pm gives 1330, and 1230 am gives 30, which is
        // 0:30. 12:xx pm needs no shift.
        if (m_daySuffix == pm() && v <= noon - 1)
            v += noon;
        else if (m_daySuffix == am() && v >= noon)
            v -= noon;
    }
    const int hours = v / 100;
    const int minutes = v % 100;
    if (hours >= 24)
        return QTime(23, 59);
    return QTime(hours, minutes, 0, 0);
}

QString UxTimeInput::textFromValue(int value) const
{
    const QString s = QString::number(value);
    QString text;
    // The number has no leading zeros, so its length decides the padding: 5 gives 00:05, 30 gives
    // 00:30, 930 gives 09:30 and 1230 gives 12:30.
    switch (s.length()) {
    case 1:
        text = QLatin1String("00:0") + s;
        break;
    case 2:
        text = QLatin1String("00:") + s;
        break;
    case 3:
        text = QLatin1Char('0') + s.left(1) + QLatin1Char(':') + s.right(2);
        break;
    default:
        text = s.left(s.length() - 2) + QLatin1Char(':') + s.right(2);
        break;
    }
    // The am/pm word belongs to the text rather than to the spin box's suffix, which the user
    // could not type over.
    return text + m_daySuffix;
}

int UxTimeInput::parseValue(const QString &text, bool *ok)
{
    *ok = false;
    // Exactly one hour piece and one minute piece are required, so "930" without a colon is
    // rejected with ok left false.
    const QStringList pieces = text.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (pieces.count() != 2)
        return 0;
    bool numberOk = false;
    const int hours = pieces.at(0).trimmed().toInt(&numberOk);
    if (!numberOk)
        return 0;
    QString minutePiece = pieces.at(1);
    // Cuts off whatever follows the minutes, so "30 pm" becomes "30". The search starts at index 1
    // so that a blank right after the colon does not count as the end.
    const int blank = minutePiece.indexOf(QLatin1Char(' '), 1);
    if (blank > 0)
        minutePiece.truncate(blank);
    const int minutes = minutePiece.trimmed().toInt(&numberOk);
    if (!numberOk)
        return 0;
    *ok = true;
    return hours * 100 + minutes;
}

int UxTimeInput::mapTextToValue(const QString &text, bool *ok)
{
    int v = parseValue(text, ok);
    if (*ok && m_use12Clock) {
        const QString trimmed = text.trimmed();
        // setDaySuffix() redraws the field, so the checks work on a copy of the typed text. Text
        // without either word keeps the current suffix.
        if (trimmed.endsWith(pm().trimmed(), Qt::CaseInsensitive))
            setDaySuffix(pm());
        if (trimmed.endsWith(am().trimmed(), Qt::CaseInsensitive))
            setDaySuffix(am());
        // An hour past 12 can only be meant on the 24-hour clock; clamped to the 12-hour range it
        // would read as a time after midnight.
        if (v >= 2400) {
            v = lastBeforeNoon;
            setDaySuffix(pm());
        } else if (v >= noon + 100) {
            // The hour outranks a typed suffix, since this runs after the suffix checks: 14:30 am
            // becomes 230 pm.
            v -= noon;
            setDaySuffix(pm());
        }
    }
    return v;
}

int UxTimeInput::valueFromText(const QString &text) const
{
    bool ok = false;
    const int v = parseValue(text, &ok);
    // Unreadable text yields the current value. This method is const and cannot switch the half of
    // the day; that happens only through mapTextToValue().
    return ok ? v : value();
}

QValidator::State UxTimeInput::validate(QString &input, int &pos) const
{
    return m_validator->validate(input, pos);
}

void UxTimeInput::fixup(QString &input) const
{
    m_validator->fixup(input);
}

bool UxTimeInput::textPending() const
{
    // Compares the field with the text the current value would produce, so any difference counts
    // as an edit not yet taken over.
    return lineEdit()->text() != prefix() + textFromValue(value()) + suffix();
}

void UxTimeInput::interpretText()
{
    bool ok = false;
    // The suffix is settled during this call, before setValue() draws the new number and
    // userValueChanged() reads the time.
    const int v = mapTextToValue(lineEdit()->text(), &ok);
    if (!ok)
        return;
    setValue(v);
    userValueChanged();
}

bool UxTimeInput::stepOnce(bool up)
{
    const int old = value();
    const int minutes = old % 100;
    int n;
    if (up)
        n = minutes + lineStep <= 59 ? old + lineStep : old + lineStep + 40;
    else
        n = minutes - lineStep >= 0 ? old - lineStep : old - lineStep - 40;

    if (m_use12Clock) {
        if (up) {
            // Reaching 12 from 11:xx is where the half of the day flips: 1130 am steps to 1200 pm.
            // Stepping on from 1230 pm gives 1300, which wraps to 100 with the suffix unchanged.
            if (m_daySuffix == am() && n > noon - 1 && old <= noon - 1) {
                setDaySuffix(pm());
            } else if (m_daySuffix == pm() && n > noon - 1 && old <= noon - 1) {
                // 11:xx pm: the next step would pass midnight.
                return false;
            }
            if (n > noon + 99)
                n -= noon;
        } else if (m_daySuffix == pm()) {
            // Below 1:00 the clock face shows 12, so 100 pm steps down to 30 and then 1230 pm.
            // Leaving 12:xx downwards crosses noon: 1200 pm becomes 1130 am.
            if (n <= 99)
                n += noon;
            if (old > noon - 1 && n <= noon - 1)
                setDaySuffix(am());
        } else {
            // 12:xx am is the start of the day.
            if (old > noon - 1 && n <= noon - 1)
                return false;
            if (n <= 99)
                n += noon;
        }
    }
    setValue(n);
    return true;
}

void UxTimeInput::stepBy(int steps)
{
    // Steps start from what the user typed, not from the value before the edit.
    if (textPending())
        interpretText();
    for (int i = 0; i < qAbs(steps); ++i) {
        if (!stepOnce(steps > 0))
            break;
    }
    // Called once after the loop, so several steps in one call are reported as a single change.
    userValueChanged();
    selectAll();
}

void UxTimeInput::userValueChanged()
{
    const QTime t = time();
    if (t == m_lastTime)
        return;
    const QTime old = m_lastTime;
    // Updated before the signal goes out, so a slot that comes back into this object already finds
    // the new time recorded.
    m_lastTime = t;
    Q_EMIT timeChanged(old, t);
}

void UxTimeInput::keyPressEvent(QKeyEvent *event)
{
    // Must run before the base class handles the key, so that a typed am or pm is read from the
    // text as the user left it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        interpretText();
    QSpinBox::keyPressEvent(event);
}

void UxTimeInput::focusOutEvent(QFocusEvent *event)
{
    if (textPending())
        interpretText();
    QSpinBox::focusOutEvent(event);
}

// SPDX-License-Identifier: GPL-2.0-or-later
#include "widgets/uxdateformat.h"

#include <QLocale>

namespace
{
/// Replaces each unquoted run of exactly two 'y' by four.
QString widenYear(const QString &format)
{
    // Quoted parts are copied as they are, since a 'y' in them is plain text. "dd.MM.yy" becomes
    // "dd.MM.yyyy", while "yyyy" stays as it is.
    QString result;
    bool quoted = false;
    for (int i = 0; i < format.length(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            result += c;
            continue;
        }
        if (quoted || c != QLatin1Char('y')) {
            result += c;
            continue;
        }
        int run = 1;
        while (i + run < format.length() && format.at(i + run) == QLatin1Char('y'))
            ++run;
        result += QString(run == 2 ? 4 : run, QLatin1Char('y'));
        // Stops on the last 'y' of the run; the loop's own step then goes past it.
        i += run - 1;
    }
    return result;
}

bool hasTwoDigitYear(const QString &format)
{
    return widenYear(format) != format;
}

/// Lets day and month be typed with one digit ("5.3.2004" for "dd.MM.yyyy").
QString relaxDayMonth(const QString &format)
{
    QString result;
    bool quoted = false;
    for (int i = 0; i < format.length(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        // Only a run of exactly two counts. The look at the previous character keeps the last two
        // letters of "ddd" or "MMMM", which stand for names, from passing as a pair.
        const bool pair = !quoted && (c == QLatin1Char('d') || c == QLatin1Char('M')) && i + 1 < format.length() && format.at(i + 1) == c
            && (i + 2 >= format.length() || format.at(i + 2) != c) && (i == 0 || format.at(i - 1) != c);
        result += c;
        // Skips the second letter, so "dd" comes out as "d".
        if (pair)
            ++i;
    }
    return result;
}

QDate readDate(const QLocale &locale, const QString &text, const QString &format)
{
    const QDate date = locale.toDate(text, format);
    if (date.isValid())
        return date;
    return locale.toDate(text, relaxDayMonth(format));
}
}

QString UxDateFormat::pattern()
{
    return widenYear(QLocale().dateFormat(QLocale::ShortFormat));
}

QString UxDateFormat::toString(const QDate &date)
{
    return QLocale().toString(date, pattern());
}

QDate UxDateFormat::fromString(const QString &text, bool shortYears)
{
    const QLocale locale;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QDate();
    // The full year is tried first, so a date typed with four year digits never reaches the
    // century correction below.
    QDate date = readDate(locale, trimmed, pattern());
    if (date.isValid())
        return date;
    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    // Without a two-digit year the short format equals pattern(), which has already failed.
    if (shortYears && hasTwoDigitYear(shortFormat)) {
        // With "dd.MM.yy", the text "5.3.04" reads as 1904 and becomes 2004, while "5.3.69" stays
        // in 1969.
        date = readDate(locale, trimmed, shortFormat);
        if (date.isValid()) {
            // The reader puts two-digit years into the 1900s.
            if (date.year() < 1969)
                date = date.addYears(100);
            return date;
        }
    }
    return locale.toDate(trimmed, QLocale::LongFormat);
}

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef UXDATEFORMAT_H
#define UXDATEFORMAT_H

#include <QDate>
#include <QString>

/// The text of a date in a date field: the locale's short date format with the year in full,
/// so that a date written and read back keeps its century.
class UxDateFormat
{
public:
    /// The locale's short date format with a two-digit year widened to four digits.
    static QString pattern();
    static QString toString(const QDate &date);
    /// Reads text in pattern() (day and month may have one digit) or the locale's long format;
    /// with shortYears also in the locale's short format, where the two-digit years 69 to 99 are
    /// taken as 1969 to 1999 and the others as 2000 to 2068. An invalid date otherwise.
    static QDate fromString(const QString &text, bool shortYears = true);
};

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef UXDATETIMETABLEITEM_H
#define UXDATETIMETABLEITEM_H

#include <QDateTime>
#include <QTableWidgetItem>

class UxTable;

/// A table cell that shows a date and time (without seconds) in the locale's short format and
/// sorts chronologically. Not editable in place: the text is made from the value.
class UxDateTimeTableItem : public QTableWidgetItem
{
public:
    static const int Type = QTableWidgetItem::UserType + 1;
    /// The value, as a QDateTime.
    static const int ValueRole = Qt::UserRole;

    UxDateTimeTableItem(UxTable *table, const QDateTime &dateTime);

    void setDateTime(const QDateTime &dateTime);
    QDateTime dateTime() const;

    /// Year, month, day, hour, minute and second as digits, all but the year padded to two:
    /// "20040305143005".
    QString key() const
    {
        return m_key;
    }

    QVariant data(int role) const override;
    bool operator<(const QTableWidgetItem &other) const override;
    QTableWidgetItem *clone() const override;

private:
    QString makeKey() const;

    UxTable *m_table;
    QDateTime m_dateTime;
    QString m_key;
};

#endif

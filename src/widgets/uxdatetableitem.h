// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef UXDATETABLEITEM_H
#define UXDATETABLEITEM_H

#include <QDate>
#include <QTableWidgetItem>

class UxTable;

/// A table cell that shows a date in the locale's short format and sorts chronologically.
/// Not editable in place: the text is made from the date.
class UxDateTableItem : public QTableWidgetItem
{
public:
    static const int Type = QTableWidgetItem::UserType + 2;
    /// The value, as a QDate.
    static const int ValueRole = Qt::UserRole;

    UxDateTableItem(UxTable *table, const QDate &date);

    void setDate(const QDate &date);
    QDate date() const;

    /// Year, month and day as digits, month and day padded to two: "20040305".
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
    QDate m_date;
    QString m_key;
};

#endif

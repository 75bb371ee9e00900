// SPDX-License-Identifier: GPL-2.0-or-later
#include "widgets/uxdatetableitem.h"

#include "widgets/uxtable.h"

#include <QLocale>

// Shows a date as locale text but sorts by a separate key of digits, so the order does not depend
// on the date format. The text is made only in setDate(), which keeps it in step with the stored
// date.
UxDateTableItem::UxDateTableItem(UxTable *table, const QDate &date)
    : QTableWidgetItem(Type)
    , m_table(table)
{
    setFlags(flags() & ~Qt::ItemIsEditable);
    setDate(date);
}

void UxDateTableItem::setDate(const QDate &date)
{
    m_date = date;
    setText(QLocale().toString(date, QLocale::ShortFormat));
}

QDate UxDateTableItem::date() const
{
    return m_date;
}

QString UxDateTableItem::key() const
{
    const auto pad = [this](int n) {
        const QString s = QString::number(n);
        return m_table ? m_table->pad(s) : s.rightJustified(2, QLatin1Char('0'));
    };
    // Without the padding, 12 January and 2 November 2004 would both give "2004112".
    return QString::number(m_date.year()) + pad(m_date.month()) + pad(m_date.day());
}

bool UxDateTableItem::operator<(const QTableWidgetItem &other) const
{
    // The type check makes the cast valid; cells of another type are compared in Qt's own way.
    if (other.type() == Type)
        return key() < static_cast<const UxDateTableItem &>(other).key();
    return QTableWidgetItem::operator<(other);
}

QTableWidgetItem *UxDateTableItem::clone() const
{
    return new UxDateTableItem(*this);
}

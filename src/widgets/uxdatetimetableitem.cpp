// SPDX-License-Identifier: GPL-2.0-or-later
#include "widgets/uxdatetimetableitem.h"

#include "model/velaformat.h"
#include "widgets/uxtable.h"

// Shows a date and time as text but sorts by a separate key of digits taken from the stored value.
// setDateTime() sets value and text together. The key is built anew for each comparison, so it
// needs no updating.
UxDateTimeTableItem::UxDateTimeTableItem(UxTable *table, const QDateTime &dateTime)
    : QTableWidgetItem(Type)
    , m_table(table)
{
    setFlags(flags() & ~Qt::ItemIsEditable);
    setDateTime(dateTime);
}

void UxDateTimeTableItem::setDateTime(const QDateTime &dateTime)
{
    m_dateTime = dateTime;
    // Sorting compares keys n log n times; each is made once.
    m_key = makeKey();
    // The text is made when it is asked for; a table showing the cell learns of the change here.
    setData(ValueRole, m_dateTime);
}

QDateTime UxDateTimeTableItem::dateTime() const
{
    return m_dateTime;
}

QString UxDateTimeTableItem::makeKey() const
{
    const auto pad = [this](int n) {
        const QString s = QString::number(n);
        return m_table ? m_table->pad(s) : s.rightJustified(2, QLatin1Char('0'));
    };
    const QDate d = m_dateTime.date();
    const QTime t = m_dateTime.time();
    return QString::number(d.year()) + pad(d.month()) + pad(d.day()) + pad(t.hour()) + pad(t.minute()) + pad(t.second());
}

QVariant UxDateTimeTableItem::data(int role) const
{
    // Made when shown: a list of thousands of rows draws a screenful of them.
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return QString(VelaFormat::getDay(m_dateTime.date()) + QLatin1Char(' ') + VelaFormat::getTime(m_dateTime.time()));
    return QTableWidgetItem::data(role);
}

bool UxDateTimeTableItem::operator<(const QTableWidgetItem &other) const
{
    // Only a cell of this type may be cast; others go to Qt's own comparison.
    if (other.type() == Type)
        return key() < static_cast<const UxDateTimeTableItem &>(other).key();
    return QTableWidgetItem::operator<(other);
}

QTableWidgetItem *UxDateTimeTableItem::clone() const
{
    return new UxDateTimeTableItem(*this);
}

// SPDX-License-Identifier: GPL-2.0-or-later
#include "widgets/uxkeytableitem.h"

// Carries the row's object as a bare pointer that is neither dereferenced nor deleted here; a
// clone points to the same object.
UxKeyTableItem::UxKeyTableItem(const QString &text, void *item)
    : QTableWidgetItem(text, Type)
    , m_item(item)
{
    setFlags(flags() & ~Qt::ItemIsEditable);
}

void UxKeyTableItem::setItem(void *item)
{
    m_item = item;
}

void *UxKeyTableItem::item() const
{
    return m_item;
}

QTableWidgetItem *UxKeyTableItem::clone() const
{
    return new UxKeyTableItem(*this);
}

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef ITEMCHECK_H
#define ITEMCHECK_H

#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTest>

/// A click of the left button on the check box of a table's item, where the style draws it.
inline void clickItemCheck(QTableWidget *table, QTableWidgetItem *item)
{
    QStyleOptionViewItem option;
    option.initFrom(table->viewport());
    option.rect = table->visualItemRect(item);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    option.checkState = item->checkState();
    const QRect box = table->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, table);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
}

#endif

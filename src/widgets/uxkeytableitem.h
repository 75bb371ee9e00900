// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef UXKEYTABLEITEM_H
#define UXKEYTABLEITEM_H

#include <QTableWidgetItem>

/// A text cell that leads back to the object its row shows. Not editable in place.
class UxKeyTableItem : public QTableWidgetItem
{
public:
    static const int Type = QTableWidgetItem::UserType + 3;

    /// item is not owned.
    UxKeyTableItem(const QString &text, void *item);

    void setItem(void *item);
    void *item() const;

    QTableWidgetItem *clone() const override;

private:
    void *m_item;
};

#endif

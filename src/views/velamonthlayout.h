// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAMONTHLAYOUT_H
#define VELAMONTHLAYOUT_H

#include <QLayout>
#include <QList>

class VelaMonthEntry;
class VelaMonthView;

/**
 * Places the entry boxes of the month view: each box takes one line of its
 * day cell, in start-time order below the day number; boxes that do not fit
 * their cell are hidden. The order of the boxes: by date, start time on that
 * date, then local id; boxes without an entry first.
 */
class VelaMonthLayout : public QLayout
{
    Q_OBJECT
public:
    explicit VelaMonthLayout(QWidget *parent = nullptr);
    ~VelaMonthLayout() override;

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &r) override;
    /// Forgets every item at once; the widgets stay.
    void clear();

private:
    VelaMonthView *view() const;

    QList<QLayoutItem *> m_items; // owned
};

#endif

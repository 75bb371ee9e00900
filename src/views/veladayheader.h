// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELADAYHEADER_H
#define VELADAYHEADER_H

#include <QDate>
#include <QWidget>

/// The weekday and date above a day column.
class VelaDayHeader : public QWidget
{
    Q_OBJECT
public:
    explicit VelaDayHeader(QWidget *parent = nullptr);

    void updateData(const QDate &date);
    QDate getDate() const
    {
        return m_date;
    }
    /// The text shown: weekday (its short name where the full one does not fit), newline, short month and day.
    QString getText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QDate m_date;
};

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELADAYHOURS_H
#define VELADAYHOURS_H

#include <QWidget>

/// The hour ruler at the left of the day view.
class VelaDayHours : public QWidget
{
    Q_OBJECT
public:
    explicit VelaDayHours(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

#endif

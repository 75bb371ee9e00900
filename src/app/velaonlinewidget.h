// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAONLINEWIDGET_H
#define VELAONLINEWIDGET_H

#include <QWidget>

class VelaApp;

/// The connection indicator in a window's status bar: no connection, connecting, connected.
class VelaOnlineWidget : public QWidget
{
    Q_OBJECT
public:
    VelaOnlineWidget(QWidget *parent, VelaApp *app);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VelaApp *m_app; // not owned
};

#endif

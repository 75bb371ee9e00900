// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAONLINEWIDGET_H
#define VELAONLINEWIDGET_H

#include <QWidget>

class VelaApp;

/**
 * The connection indicator in a window's status bar: no connection,
 * connecting, connected. Its tool tip also tells how many changes wait for
 * the server and how the last synchronisation went.
 */
class VelaOnlineWidget : public QWidget
{
    Q_OBJECT
public:
    VelaOnlineWidget(QWidget *parent, VelaApp *app);

    QSize sizeHint() const override;
    /// The tool tip as it reads now.
    QString toolTipText() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    VelaApp *m_app; // not owned
};

#endif

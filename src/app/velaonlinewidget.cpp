// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/velaonlinewidget.h"

#include "app/velaapp.h"

#include <KLocalizedString>

#include <QPainter>

VelaOnlineWidget::VelaOnlineWidget(QWidget *parent, VelaApp *app)
    : QWidget(parent)
    , m_app(app)
{
    setObjectName(QStringLiteral("onlineWidget"));
    setMinimumSize(20, 16);
}

QSize VelaOnlineWidget::sizeHint() const
{
    return QSize(20, 16);
}

void VelaOnlineWidget::paintEvent(QPaintEvent *)
{
    QString icon;
    QString tip;
    switch (m_app->getNetStatus()) {
    case 0:
        icon = QStringLiteral("connect_no");
        tip = i18n("No connection");
        break;
    case 1:
        icon = QStringLiteral("connect_creating");
        tip = i18n("Connecting to server");
        break;
    case 2:
        icon = QStringLiteral("connect_established");
        tip = i18n("Connection established");
        break;
    default:
        return;
    }
    setToolTip(tip);
    QPainter painter(this);
    painter.drawPixmap(0, (height() - 16) / 2, VelaApp::getPixmap(icon));
}

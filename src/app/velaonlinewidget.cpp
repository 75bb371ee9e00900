// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/velaonlinewidget.h"

#include "app/velaapp.h"
#include "net/velaconnection.h"

#include <KLocalizedString>

#include <QEvent>
#include <QPainter>

namespace
{
// Status 0, 1 and 2 each have a picture; for other values the name is empty, and paintEvent() then
// draws nothing.
QString iconName(int status)
{
    switch (status) {
    case 0:
        return QStringLiteral("connect_no");
    case 1:
        return QStringLiteral("connect_creating");
    case 2:
        return QStringLiteral("connect_established");
    default:
        return QString();
    }
}
}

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

// Builds the text line by line: the connection state, the waiting changes, the last success and,
// if there is one, the last error. An unknown status gives an empty text. While the document or
// the connection is missing, only the first line is given.
QString VelaOnlineWidget::toolTipText() const
{
    QString text;
    switch (m_app->getNetStatus()) {
    case 0:
        text = i18n("No connection");
        break;
    case 1:
        text = i18n("Connecting to server");
        break;
    case 2:
        text = i18n("Connection established");
        break;
    default:
        return QString();
    }
    // Constructing the window paints before the document exists.
    if (!m_app->getDocument() || !m_app->getNetState())
        return text;
    const int pending = m_app->getPendingChanges();
    text += QLatin1Char('\n');
    text += pending == 0 ? i18n("All changes are on the server.") : i18np("One change waits for the server.", "%1 changes wait for the server.", pending);
    const VelaConnection *state = m_app->getNetState();
    text += QLatin1Char('\n');
    if (state->lastSuccess.isValid())
        text += i18n("Last synchronisation: %1", VelaApp::getDateTime(state->lastSuccess));
    else
        text += i18n("Not synchronised in this session.");
    // Stands beside the time of the last success, not in its place: a synchronisation that worked
    // earlier and a later failure are both told.
    if (!state->lastError.isEmpty()) {
        text += QLatin1Char('\n');
        text += i18n("Last attempt failed: %1", state->lastError);
    }
    return text;
}

bool VelaOnlineWidget::event(QEvent *event)
{
    // The count of waiting changes moves without a repaint.
    if (event->type() == QEvent::ToolTip)
        setToolTip(toolTipText());
    // The base class shows the tip from the text set just above, so it is called last.
    return QWidget::event(event);
}

void VelaOnlineWidget::paintEvent(QPaintEvent *)
{
    const QString icon = iconName(m_app->getNetStatus());
    if (icon.isEmpty())
        return;
    setToolTip(toolTipText());
    QPainter painter(this);
    // Centres the 16 pixel icon vertically: a height of 22 gives y = 3, the minimum height gives y
    // = 0.
    painter.drawPixmap(0, (height() - 16) / 2, VelaApp::getPixmap(icon));
}

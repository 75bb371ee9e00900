// SPDX-License-Identifier: GPL-2.0-or-later
#include "widgets/uxpixmapwidget.h"

#include <QPainter>

// Draws a pixmap centred and keeps the widget's minimum size large enough for it plus the margin.
// Setting the pixmap or the margin recalculates that minimum; painting ignores the margin.
UxPixmapWidget::UxPixmapWidget(const QPixmap &pixmap, QWidget *parent)
    : QFrame(parent)
{
    setPixmap(pixmap);
}

UxPixmapWidget::UxPixmapWidget(const QPixmap &pixmap, const QString &toolTip, QWidget *parent)
    : UxPixmapWidget(pixmap, parent)
{
    setToolTip(toolTip);
}

void UxPixmapWidget::setPixmap(const QPixmap &pixmap)
{
    m_pixmap = pixmap;
    updateMinimumSize();
    update();
}

QPixmap UxPixmapWidget::pixmap() const
{
    return m_pixmap;
}

void UxPixmapWidget::setMargin(int margin)
{
    m_margin = margin;
    updateMinimumSize();
}

int UxPixmapWidget::margin() const
{
    return m_margin;
}

void UxPixmapWidget::updateMinimumSize()
{
    // A null pixmap leaves the previous minimum size in force.
    if (m_pixmap.isNull())
        return;
    // The picture's size is in device-independent pixels on a high-density screen.
    const QSize size = m_pixmap.size() / m_pixmap.devicePixelRatio();
    // A 64 by 64 pixmap at ratio 2 measures 32 by 32, so margin 2 gives a minimum of 34 by 34.
    setMinimumSize(size.width() + m_margin, size.height() + m_margin);
}

void UxPixmapWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    if (m_pixmap.isNull())
        return;
    const QSize size = m_pixmap.size() / m_pixmap.devicePixelRatio();
    QPainter painter(this);
    painter.drawPixmap((width() - size.width()) / 2, (height() - size.height()) / 2, m_pixmap);
}

// SPDX-License-Identifier: GPL-2.0-or-later
#include "widgets/uxfontbutton.h"

#include <QFontDialog>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

// Keeps a chosen font in m_font and draws its family name on the button. A click opens a font
// dialog that starts at m_font, and an accepted choice goes through setFont, which repaints and
// emits fontChanged.
UxFontButton::UxFontButton(QWidget *parent)
    : QPushButton(parent)
{
    setMinimumHeight(20);
    connect(this, &QPushButton::clicked, this, &UxFontButton::slotClicked);
}

void UxFontButton::setFont(const QFont &font)
{
    // An equal font causes no signal, so a slot that sets the same font back starts no loop.
    if (m_font == font)
        return;
    m_font = font;
    update();
    Q_EMIT fontChanged(m_font);
}

QFont UxFontButton::font() const
{
    return m_font;
}

void UxFontButton::slotClicked()
{
    QFontDialog dialog(m_font, this);
    dialog.setObjectName(QStringLiteral("fontButtonDialog"));
    if (dialog.exec() == QDialog::Accepted)
        setFont(dialog.selectedFont());
}

void UxFontButton::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    drawButtonLabel(&painter);
}

void UxFontButton::drawButtonLabel(QPainter *painter)
{
    QFont shown(m_font);
    shown.setPointSize(10);
    painter->setFont(shown);
    // The palette's button text is black in the default colours and stays legible in dark ones.
    painter->setPen(palette().color(QPalette::ButtonText));
    // Both corners belong to the area: at 100 by 30 it runs from 5,5 to 94,24, which leaves 5
    // pixels free on every side.
    const QRect area(QPoint(5, 5), QPoint(width() - 6, height() - 6));
    painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter, m_font.family());
}

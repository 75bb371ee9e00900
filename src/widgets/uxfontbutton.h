// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef UXFONTBUTTON_H
#define UXFONTBUTTON_H

#include <QFont>
#include <QPushButton>

/// A push button that shows a font by its family name and lets the user choose another.
/// The font chosen is kept apart from the font the button itself is drawn with.
class UxFontButton : public QPushButton
{
    Q_OBJECT
public:
    explicit UxFontButton(QWidget *parent = nullptr);

    /// Stores the font shown and chosen; the button's own font stays as it is.
    void setFont(const QFont &font);
    QFont font() const;

public Q_SLOTS:
    void slotClicked();

Q_SIGNALS:
    void fontChanged(const QFont &font);

protected:
    void paintEvent(QPaintEvent *event) override;
    /// The family name in the font at 10 points, left-aligned and vertically centred.
    void drawButtonLabel(QPainter *painter);

private:
    QFont m_font;
};

#endif

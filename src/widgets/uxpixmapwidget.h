// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef UXPIXMAPWIDGET_H
#define UXPIXMAPWIDGET_H

#include <QFrame>
#include <QPixmap>

/// A frame that shows one picture centred, optionally with a tool tip; it draws no frame.
class UxPixmapWidget : public QFrame
{
    Q_OBJECT
public:
    explicit UxPixmapWidget(const QPixmap &pixmap, QWidget *parent = nullptr);
    UxPixmapWidget(const QPixmap &pixmap, const QString &toolTip, QWidget *parent = nullptr);

    void setPixmap(const QPixmap &pixmap);
    QPixmap pixmap() const;
    /// Room added to the picture's size for the widget's minimum size.
    void setMargin(int margin);
    int margin() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateMinimumSize();

    QPixmap m_pixmap;
    int m_margin = 2;
};

#endif

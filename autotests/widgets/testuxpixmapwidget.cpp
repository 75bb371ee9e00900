// SPDX-License-Identifier: GPL-2.0-or-later
#include "testsupport/testmain.h"
#include "widgets/uxpixmapwidget.h"

#include <QPainter>
#include <QTest>

namespace
{
// Checks a picture widget by what can be seen from outside: the minimum size it asks for, the
// pixels it paints and its tool tip. Tests build the widget from a solid-colour square, and the
// painting tests draw it onto a white image, so a pixel's colour tells picture from background.
// The widget is not shown on screen; its size comes from explicit resize calls.
QPixmap square(int size, const QColor &color)
{
    QPixmap pixmap(size, size);
    pixmap.fill(color);
    return pixmap;
}

// The flags leave out DrawWindowBackground, so pixels the widget does not paint itself keep the
// white fill. The image takes the widget's current size, so resize before calling this.
QImage render(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}
}

class TestUxPixmapWidget : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void minimumSizeFollowsPicture_data();
    void minimumSizeFollowsPicture();
    void paintsCentred();
    void nullPicturePaintsNothing();
    void toolTip();
};

void TestUxPixmapWidget::minimumSizeFollowsPicture_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("margin");
    QTest::addColumn<QSize>("minimum");
    // A margin of -1 means setMargin is not called and the widget's own margin of 2 applies. The
    // margin counts once per dimension, not once per side: 16 + 2 = 18.
    QTest::newRow("default margin") << 16 << -1 << QSize(18, 18);
    QTest::newRow("no margin") << 16 << 0 << QSize(16, 16);
    QTest::newRow("wide margin") << 10 << 8 << QSize(18, 18);
}

void TestUxPixmapWidget::minimumSizeFollowsPicture()
{
    QFETCH(int, size);
    QFETCH(int, margin);
    QFETCH(QSize, minimum);
    UxPixmapWidget widget(square(size, Qt::red));
    if (margin >= 0)
        widget.setMargin(margin);
    QCOMPARE(widget.margin(), margin >= 0 ? margin : 2);
    QCOMPARE(widget.minimumSize(), minimum);
    QCOMPARE(widget.pixmap().size(), QSize(size, size));
}

void TestUxPixmapWidget::paintsCentred()
{
    UxPixmapWidget widget(square(10, Qt::red));
    widget.resize(30, 20);
    const QImage image = render(widget);
    // (30 - 10) / 2 = 10 and (20 - 10) / 2 = 5.
    QCOMPARE(QColor(image.pixel(10, 5)), QColor(Qt::red));
    QCOMPARE(QColor(image.pixel(19, 14)), QColor(Qt::red));
    QCOMPARE(QColor(image.pixel(9, 5)), QColor(Qt::white));
    QCOMPARE(QColor(image.pixel(20, 14)), QColor(Qt::white));
    QCOMPARE(QColor(image.pixel(10, 4)), QColor(Qt::white));
    QCOMPARE(QColor(image.pixel(0, 0)), QColor(Qt::white));

    widget.setPixmap(square(4, Qt::blue));
    const QImage second = render(widget);
    // (30 - 4) / 2 = 13 and (20 - 4) / 2 = 8, so this is the top left pixel of the smaller square.
    QCOMPARE(QColor(second.pixel(13, 8)), QColor(Qt::blue));
    QCOMPARE(QColor(second.pixel(12, 8)), QColor(Qt::white));
}

void TestUxPixmapWidget::nullPicturePaintsNothing()
{
    UxPixmapWidget widget(square(12, Qt::red));
    widget.resize(30, 30);
    widget.setPixmap(QPixmap());
    QVERIFY(widget.pixmap().isNull());
    // A null picture leaves the minimum as the first picture set it: 12 + 2 = 14.
    QCOMPARE(widget.minimumSize(), QSize(14, 14));
    const QImage image = render(widget);
    QImage white(image.size(), image.format());
    white.fill(Qt::white);
    QCOMPARE(image, white);
}

void TestUxPixmapWidget::toolTip()
{
    UxPixmapWidget plain(square(8, Qt::red));
    QVERIFY(plain.toolTip().isEmpty());
    UxPixmapWidget withTip(square(8, Qt::red), QStringLiteral("Invitation accepted"));
    QCOMPARE(withTip.toolTip(), QStringLiteral("Invitation accepted"));
    QCOMPARE(withTip.minimumSize(), QSize(10, 10));
}

ORVIA_TEST_MAIN(TestUxPixmapWidget)
#include "testuxpixmapwidget.moc"

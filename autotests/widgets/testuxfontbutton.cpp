// SPDX-License-Identifier: GPL-2.0-or-later
#include "widgets/uxfontbutton.h"

#include "testsupport/modalanswerer.h"
#include "testsupport/testmain.h"

#include <QFontDatabase>
#include <QFontDialog>
#include <QSignalSpy>
#include <QTest>

// Checks a button that holds a chosen font as a value, separate from the font the widget itself
// has. The tests set a font and then look at the change signal, at the rendered button or at what
// the font dialog is offered and gives back.
class TestUxFontButton : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void setFontKeepsButtonFont();
    void showsFamilyName();
    void dialog_data();
    void dialog();
};

void TestUxFontButton::setFontKeepsButtonFont()
{
    UxFontButton button;
    QCOMPARE(button.minimumHeight(), 20);
    // The qualified call reaches the widget's own font; a plain font() on the button returns the
    // chosen one.
    const QFont own = button.QWidget::font();
    QFont chosen(QStringLiteral("Serif"), 17);
    chosen.setBold(true);
    QSignalSpy spy(&button, &UxFontButton::fontChanged);
    button.setFont(chosen);
    QCOMPARE(button.font(), chosen);
    QCOMPARE(button.QWidget::font(), own);
    QCOMPARE(spy.count(), 1);
    // Setting an equal font again is no change and must not emit.
    button.setFont(chosen);
    QCOMPARE(spy.count(), 1);
}

void TestUxFontButton::showsFamilyName()
{
    const QStringList families = QFontDatabase().families();
    // With a single family, first and last would be the same and the two images could not differ.
    if (families.count() < 2)
        QSKIP("needs two font families");
    UxFontButton button;
    button.resize(200, 30);
    button.setFont(QFont(families.first(), 12));
    const QImage withFirst = button.grab().toImage();
    button.setFont(QFont(families.last(), 12));
    const QImage withLast = button.grab().toImage();
    QVERIFY(withFirst != withLast);
    // The label is drawn at 10 points whatever size the font has.
    button.setFont(QFont(families.last(), 30));
    QCOMPARE(button.grab().toImage(), withLast);
}

void TestUxFontButton::dialog_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("accepted") << true;
    QTest::newRow("cancelled") << false;
}

void TestUxFontButton::dialog()
{
    QFETCH(bool, accept);
    UxFontButton button;
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    // A family the dialog lists under its own name.
    const QStringList families = QFontDatabase().families();
    QVERIFY(!families.isEmpty());
    QFont start(families.last(), 11);
    button.setFont(start);
    QFont picked = start;
    picked.setPointSize(15);
    picked.setItalic(true);

    QFont offered;
    {
        // Runs while the click below is being handled. The offered font is read before
        // setCurrentFont() replaces it.
        DialogAnswer<QFontDialog> answer([&](QFontDialog *dialog) {
            offered = dialog->currentFont();
            if (accept) {
                dialog->setCurrentFont(picked);
                dialog->accept();
            } else {
                dialog->reject();
            }
        });
        QTest::mouseClick(&button, Qt::LeftButton);
    }
    QCOMPARE(offered.family(), start.family());
    QCOMPARE(offered.pointSize(), 11);
    if (accept) {
        QCOMPARE(button.font().pointSize(), 15);
        QVERIFY(button.font().italic());
    } else {
        // After a cancel the whole font must be unchanged, not just its size and slant.
        QCOMPARE(button.font(), start);
    }
}

ORVIA_TEST_MAIN(TestUxFontButton)
#include "testuxfontbutton.moc"

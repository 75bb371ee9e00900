// SPDX-License-Identifier: GPL-2.0-or-later
#include "testsupport/testmain.h"
#include "widgets/velareminderwidget.h"

#include <KComboBox>

#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>
#include <QTest>

// Checks how a VelaReminderWidget turns minutes into a number and a unit and back, with and
// without its check box. The tests set reminders from code or click and type like a user, then
// compare the child widgets with what getReminder() returns. The check box decides the result:
// while it is off, number and unit are disabled but keep their contents, and the reminder is 0.
// The static conversion functions are tested on their own at the end.
class TestVelaReminderWidget : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void construction_data();
    void construction();
    void setReminderShows_data();
    void setReminderShows();
    void uncheckedGivesZero();
    void userInput_data();
    void userInput();
    void setDefaultLeavesCheckBox();
    void classFunctions_data();
    void classFunctions();
};

void TestVelaReminderWidget::construction_data()
{
    QTest::addColumn<bool>("withCheckBox");
    QTest::newRow("with check box") << true;
    QTest::newRow("without") << false;
}

void TestVelaReminderWidget::construction()
{
    QFETCH(bool, withCheckBox);
    VelaReminderWidget widget(nullptr, withCheckBox);
    // Without the check box getCheckBox() returns null, so callers have to test it before use.
    QCOMPARE(widget.getCheckBox() != nullptr, withCheckBox);
    QCOMPARE(widget.getNumber()->minimum(), 1);
    QCOMPARE(widget.getNumber()->maximum(), 32000);
    QCOMPARE(widget.getNumber()->singleStep(), 1);
    // The order matters: the index in this list is also the type that reminderType() returns, 0
    // for minutes, 1 for hours and 2 for days.
    QCOMPARE(widget.getUnit()->count(), 3);
    QCOMPARE(widget.getUnit()->itemText(0), QStringLiteral("minutes"));
    QCOMPARE(widget.getUnit()->itemText(1), QStringLiteral("hours"));
    QCOMPARE(widget.getUnit()->itemText(2), QStringLiteral("days"));
    const QList<QLabel *> labels = widget.findChildren<QLabel *>();
    // The only label is the text that ends the check box's sentence, so it goes when the box does.
    QCOMPARE(labels.count(), withCheckBox ? 1 : 0);
    if (withCheckBox) {
        QCOMPARE(widget.getCheckBox()->text(), QStringLiteral("Remind me"));
        QCOMPARE(labels.first()->text(), QStringLiteral("before the start."));
        // Unchecked at first, so the number and unit wait for it.
        QVERIFY(!widget.getNumber()->isEnabled());
    } else {
        QVERIFY(widget.getNumber()->isEnabled());
    }
}

void TestVelaReminderWidget::setReminderShows_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("unit");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<int>("reminder");
    // The largest unit that divides the minutes evenly is chosen. 1440 is 1 times 1440, so one
    // day; 1500 leaves a rest as days but is 25 times 60, so hours; 61 fits neither and stays in
    // minutes.
    QTest::newRow("1440 is one day") << 1440 << 1 << 2 << true << 1440;
    QTest::newRow("1500 is 25 hours") << 1500 << 25 << 1 << true << 1500;
    QTest::newRow("61 is minutes") << 61 << 61 << 0 << true << 61;
    QTest::newRow("10 minutes") << 10 << 10 << 0 << true << 10;
    QTest::newRow("2880 two days") << 2880 << 2 << 2 << true << 2880;
    // The number cannot go below 1, so "none" is shown by the unchecked box and not by the number.
    QTest::newRow("none") << 0 << 1 << 0 << false << 0;
}

void TestVelaReminderWidget::setReminderShows()
{
    QFETCH(int, minutes);
    QFETCH(int, number);
    QFETCH(int, unit);
    QFETCH(bool, checked);
    QFETCH(int, reminder);
    VelaReminderWidget widget(nullptr, true);
    // Starts from a checked widget showing 999 minutes, so that each row has to replace the old
    // state; the row with 0 has to uncheck the box again.
    widget.setReminder(999);
    widget.setReminder(minutes);
    QCOMPARE(widget.getNumber()->value(), number);
    QCOMPARE(widget.getUnit()->currentIndex(), unit);
    QCOMPARE(widget.getCheckBox()->isChecked(), checked);
    QCOMPARE(widget.getNumber()->isEnabled(), checked);
    QCOMPARE(widget.getUnit()->isEnabled(), checked);
    QCOMPARE(widget.getReminder(), static_cast<unsigned long>(reminder));

    VelaReminderWidget plain(nullptr, false);
    plain.setReminder(minutes);
    QCOMPARE(plain.getNumber()->value(), number);
    QCOMPARE(plain.getUnit()->currentIndex(), unit);
    // Without a check box 0 shows as one minute, which is what it then reports.
    QCOMPARE(plain.getReminder(), static_cast<unsigned long>(minutes == 0 ? 1 : reminder));
    QVERIFY(plain.getNumber()->isEnabled());
}

void TestVelaReminderWidget::uncheckedGivesZero()
{
    VelaReminderWidget widget(nullptr, true);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    widget.setReminder(120);
    QCOMPARE(widget.getReminder(), 120UL);
    // Clicks near the left edge at half height, where the box itself is drawn, as the widget may
    // be wider than its box and text.
    QTest::mouseClick(widget.getCheckBox(), Qt::LeftButton, Qt::NoModifier, QPoint(4, widget.getCheckBox()->height() / 2));
    QVERIFY(!widget.getCheckBox()->isChecked());
    QVERIFY(!widget.getNumber()->isEnabled());
    // Unchecking leaves 2 hours in place, which is why the second click brings back 120 without
    // setting anything.
    QCOMPARE(widget.getNumber()->value(), 2);
    QCOMPARE(widget.getReminder(), 0UL);
    QTest::mouseClick(widget.getCheckBox(), Qt::LeftButton, Qt::NoModifier, QPoint(4, widget.getCheckBox()->height() / 2));
    QVERIFY(widget.getNumber()->isEnabled());
    QCOMPARE(widget.getReminder(), 120UL);
}

void TestVelaReminderWidget::userInput_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("reminder");
    QTest::newRow("minutes") << "45" << 0 << 45;
    QTest::newRow("hours") << "3" << 1 << 180;
    QTest::newRow("days") << "2" << 2 << 2880;
}

void TestVelaReminderWidget::userInput()
{
    QFETCH(QString, typed);
    QFETCH(int, unit);
    QFETCH(int, reminder);
    VelaReminderWidget widget(nullptr, true);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    // The box starts unchecked and the number disabled, and a disabled widget takes no keys, so
    // this click has to come first.
    QTest::mouseClick(widget.getCheckBox(), Qt::LeftButton, Qt::NoModifier, QPoint(4, widget.getCheckBox()->height() / 2));
    QVERIFY(widget.getCheckBox()->isChecked());
    // Selected text is replaced by the first key; otherwise the digits would be added to the
    // number already there.
    widget.getNumber()->selectAll();
    QTest::keyClicks(widget.getNumber(), typed);
    QTest::keyClick(widget.getNumber(), Qt::Key_Return);
    widget.getUnit()->setFocus();
    // The unit starts at minutes and each Down moves one entry on, so the number of presses equals
    // the index wanted.
    for (int i = 0; i < unit; ++i)
        QTest::keyClick(widget.getUnit(), Qt::Key_Down);
    QCOMPARE(widget.getUnit()->currentIndex(), unit);
    QCOMPARE(widget.getReminder(), static_cast<unsigned long>(reminder));
}

void TestVelaReminderWidget::setDefaultLeavesCheckBox()
{
    VelaReminderWidget widget(nullptr, true);
    // Unlike setReminder(), this fills in number and unit but does not touch the check box. 120
    // becomes 2 hours, yet the reminder stays 0 until the box is checked.
    widget.setDefault(120);
    QVERIFY(!widget.getCheckBox()->isChecked());
    QVERIFY(!widget.getNumber()->isEnabled());
    QCOMPARE(widget.getNumber()->value(), 2);
    QCOMPARE(widget.getUnit()->currentIndex(), 1);
    QCOMPARE(widget.getReminder(), 0UL);
    widget.getCheckBox()->setChecked(true);
    QCOMPARE(widget.getReminder(), 120UL);
    // The other direction: a box that is already checked stays so, and the new default counts at
    // once.
    widget.setDefault(30);
    QVERIFY(widget.getCheckBox()->isChecked());
    QVERIFY(widget.getNumber()->isEnabled());
    QCOMPARE(widget.getReminder(), 30UL);
}

void TestVelaReminderWidget::classFunctions_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("90") << 90 << 0 << 90 << "90 minutes";
    QTest::newRow("120") << 120 << 1 << 2 << "2 hours";
    QTest::newRow("2880") << 2880 << 2 << 2 << "2 days";
    QTest::newRow("60 is one hour") << 60 << 1 << 1 << "1 hour";
    QTest::newRow("1 is one minute") << 1 << 0 << 1 << "1 minute";
    QTest::newRow("1440 is one day") << 1440 << 2 << 1 << "1 day";
    QTest::newRow("1500") << 1500 << 1 << 25 << "25 hours";
    QTest::newRow("61") << 61 << 0 << 61 << "61 minutes";
    // 0 is a multiple of 1440, so it lands in the largest unit, but it has no text.
    QTest::newRow("0 counts as days") << 0 << 2 << 0 << "";
    // Negative minutes keep their sign in the value, and the text is empty as for 0.
    QTest::newRow("negative") << -30 << 0 << -30 << "";
}

void TestVelaReminderWidget::classFunctions()
{
    QFETCH(int, minutes);
    QFETCH(int, type);
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(VelaReminderWidget::reminderType(minutes), type);
    // The type fetched from the row goes in here, so a wrong reminderType() does not hide whether
    // the conversion itself works.
    QCOMPARE(VelaReminderWidget::valueForType(type, minutes), value);
    QCOMPARE(VelaReminderWidget::toString(minutes), text);
}

ORVIA_TEST_MAIN(TestVelaReminderWidget)
#include "testvelareminderwidget.moc"

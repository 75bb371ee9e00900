// SPDX-License-Identifier: GPL-2.0-or-later
#include "testsupport/testmain.h"
#include "widgets/velaweekdaywidget.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QTest>

// Checks the seven day boxes of a VelaWeekDayWidget: their order, the list read back after clicks,
// and how setList() treats what is already checked. Days are numbered from 1 for Monday to 7 for
// Sunday whatever the locale, while the first day of the locale's week decides the order of the
// boxes and of getList(). Each test therefore sets the default locale before it creates the
// widget, and cleanup() resets it after each row.
Q_DECLARE_METATYPE(QList<int>)

namespace
{
// The German week starts on Monday, the US one on Sunday.
QLocale weekLocale(bool mondayFirst)
{
    return mondayFirst ? QLocale(QLocale::German, QLocale::Germany) : QLocale(QLocale::English, QLocale::UnitedStates);
}

// Reads the labels from the layout rather than through getBox(), which finds a day by number and
// would not show where its box stands.
QStringList labelsInOrder(const VelaWeekDayWidget &widget)
{
    QStringList labels;
    for (int i = 0; i < widget.layout()->count(); ++i) {
        // Spacers have no widget and other widgets fail the cast, so both are passed over.
        if (auto box = qobject_cast<QCheckBox *>(widget.layout()->itemAt(i)->widget()))
            labels << box->text();
    }
    return labels;
}
}

class TestVelaWeekDayWidget : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void order_data();
    void order();
    void clickedDaysInDisplayOrder_data();
    void clickedDaysInDisplayOrder();
    void setListAddsOnly_data();
    void setListAddsOnly();
};

void TestVelaWeekDayWidget::cleanup()
{
    QLocale::setDefault(QLocale::c());
}

void TestVelaWeekDayWidget::order_data()
{
    QTest::addColumn<bool>("mondayFirst");
    QTest::addColumn<QStringList>("labels");
    // The labels stay English under the German locale too; only their order depends on it.
    QTest::newRow("Monday first") << true
                                  << QStringList{QStringLiteral("Mon"),
                                                 QStringLiteral("Tue"),
                                                 QStringLiteral("Wed"),
                                                 QStringLiteral("Thu"),
                                                 QStringLiteral("Fri"),
                                                 QStringLiteral("Sat"),
                                                 QStringLiteral("Sun")};
    QTest::newRow("Sunday first") << false
                                  << QStringList{QStringLiteral("Sun"),
                                                 QStringLiteral("Mon"),
                                                 QStringLiteral("Tue"),
                                                 QStringLiteral("Wed"),
                                                 QStringLiteral("Thu"),
                                                 QStringLiteral("Fri"),
                                                 QStringLiteral("Sat")};
}

void TestVelaWeekDayWidget::order()
{
    QFETCH(bool, mondayFirst);
    QFETCH(QStringList, labels);
    QLocale::setDefault(weekLocale(mondayFirst));
    VelaWeekDayWidget widget;
    QCOMPARE(widget.weekStartsOnMonday(), mondayFirst);
    QCOMPARE(labelsInOrder(widget), labels);
    QVERIFY(widget.getList().isEmpty());
    // Numbers outside 1 to 7 give null instead of a box.
    QCOMPARE(widget.getBox(0), nullptr);
    QCOMPARE(widget.getBox(8), nullptr);
    // Sunday is 7 even when it is displayed first.
    QCOMPARE(widget.getBox(7)->text(), QStringLiteral("Sun"));
}

void TestVelaWeekDayWidget::clickedDaysInDisplayOrder_data()
{
    QTest::addColumn<bool>("mondayFirst");
    QTest::addColumn<QList<int>>("clicked");
    QTest::addColumn<QList<int>>("list");
    // The same clicks as in the next row: with Sunday last the list is 1, 3, 7, with Sunday first
    // it is 7, 1, 3. The order of clicking does not matter.
    QTest::newRow("Monday first, Sunday last") << true << QList<int>{7, 3, 1} << QList<int>{1, 3, 7};
    QTest::newRow("Sunday first") << false << QList<int>{7, 3, 1} << QList<int>{7, 1, 3};
    QTest::newRow("working week") << false << QList<int>{5, 4, 3, 2, 1} << QList<int>{1, 2, 3, 4, 5};
    // Day 6 is checked by the first click and cleared by the third, which leaves only day 2.
    QTest::newRow("click twice unchecks") << true << QList<int>{6, 2, 6} << QList<int>{2};
    QTest::newRow("nothing") << true << QList<int>{} << QList<int>{};
}

void TestVelaWeekDayWidget::clickedDaysInDisplayOrder()
{
    QFETCH(bool, mondayFirst);
    QFETCH(QList<int>, clicked);
    QFETCH(QList<int>, list);
    QLocale::setDefault(weekLocale(mondayFirst));
    VelaWeekDayWidget widget;
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    for (int day : clicked)
        QTest::mouseClick(widget.getBox(day), Qt::LeftButton, Qt::NoModifier, QPoint(4, widget.getBox(day)->height() / 2));
    QCOMPARE(widget.getList(), list);
}

void TestVelaWeekDayWidget::setListAddsOnly_data()
{
    QTest::addColumn<bool>("mondayFirst");
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<QList<int>>("set");
    QTest::addColumn<QList<int>>("after");
    // setList() only ever checks boxes. An empty list is no way to clear them.
    QTest::newRow("empty list changes nothing") << true << QList<int>{2, 4} << QList<int>{} << QList<int>{2, 4};
    QTest::newRow("adds to checked days") << true << QList<int>{2} << QList<int>{7, 5} << QList<int>{2, 5, 7};
    // 0, 8 and -1 name no day and are ignored, and the valid days after them still count.
    QTest::newRow("out of range skipped") << false << QList<int>{} << QList<int>{0, 8, -1, 7, 3} << QList<int>{7, 3};
    // A repeated day is checked, not toggled, so an even or odd number of repeats makes no
    // difference.
    QTest::newRow("repeats") << false << QList<int>{} << QList<int>{1, 1, 1} << QList<int>{1};
}

void TestVelaWeekDayWidget::setListAddsOnly()
{
    QFETCH(bool, mondayFirst);
    QFETCH(QList<int>, before);
    QFETCH(QList<int>, set);
    QFETCH(QList<int>, after);
    QLocale::setDefault(weekLocale(mondayFirst));
    VelaWeekDayWidget widget;
    // The widget is new and has nothing checked, so this call sets up exactly the days in before.
    widget.setList(before);
    widget.setList(set);
    QCOMPARE(widget.getList(), after);
    // Looks at all seven boxes, so a day checked by mistake is found even if getList() left it
    // out.
    for (int day = 1; day <= 7; ++day)
        QCOMPARE(widget.getBox(day)->isChecked(), after.contains(day));
}

ORVIA_TEST_MAIN(TestVelaWeekDayWidget)
#include "testvelaweekdaywidget.moc"

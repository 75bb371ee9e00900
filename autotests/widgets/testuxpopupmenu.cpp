// SPDX-License-Identifier: GPL-2.0-or-later
#include "testsupport/testmain.h"
#include "widgets/uxpopupmenu.h"

#include <QSignalSpy>
#include <QTest>

// Checks a popup menu that adds an item of its own for an inserted action instead of the action
// itself. The item takes over the action's text, shortcut and icon and then follows its enabled
// state. Choosing the item calls the slot given at insertion or, if none was given, triggers the
// action. The counting receiver and a signal spy on the action let the tests tell these two routes
// apart.
class Receiver : public QObject
{
    Q_OBJECT
public:
    int calls = 0;
public Q_SLOTS:
    void slotRun()
    {
        ++calls;
    }
};

class TestUxPopupMenu : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void itemCopiesAction();
    void itemFollowsEnabled_data();
    void itemFollowsEnabled();
    void actionEnabledSlot();
    void choosingItemCallsReceiver();
    void choosingItemTriggersAction();
    void noLimitOnActions();
    void destroyedActionIsForgotten();
};

void TestUxPopupMenu::itemCopiesAction()
{
    QAction action(QIcon::fromTheme(QStringLiteral("edit-cut")), QStringLiteral("Cu&t"), nullptr);
    action.setShortcuts({QKeySequence(QStringLiteral("Ctrl+X")), QKeySequence(QStringLiteral("Shift+Del"))});
    UxPopupMenu menu;
    QAction *item = menu.insertAction(&action);
    QVERIFY(item);
    QVERIFY(item != &action);
    QCOMPARE(menu.actions(), QList<QAction *>{item});
    QCOMPARE(item->text(), QStringLiteral("Cu&t"));
    // shortcut() gives the first entry of the list, so Ctrl+X is compared here and Shift+Del is
    // not.
    QCOMPARE(item->shortcut(), QKeySequence(QStringLiteral("Ctrl+X")));
    // QIcon has no equality operator, so the theme names are compared.
    QCOMPARE(item->icon().name(), action.icon().name());
    QCOMPARE(menu.itemOf(&action), item);
}

void TestUxPopupMenu::itemFollowsEnabled_data()
{
    QTest::addColumn<bool>("enabledAtInsert");
    QTest::addColumn<bool>("enabledLater");
    QTest::newRow("enabled, then disabled") << true << false;
    QTest::newRow("disabled, then enabled") << false << true;
    QTest::newRow("disabled, stays disabled") << false << false;
}

void TestUxPopupMenu::itemFollowsEnabled()
{
    QFETCH(bool, enabledAtInsert);
    QFETCH(bool, enabledLater);
    QAction action(QStringLiteral("Delete"), nullptr);
    action.setEnabled(enabledAtInsert);
    Receiver receiver;
    UxPopupMenu menu;
    QAction *item = menu.insertAction(&action, &receiver, &Receiver::slotRun);
    QCOMPARE(item->isEnabled(), enabledAtInsert);
    // This comes after the insertion, so the item can agree only if the menu keeps tracking the
    // action. In the row that stays disabled the call changes nothing, and the item must not
    // become enabled.
    action.setEnabled(enabledLater);
    QCOMPARE(item->isEnabled(), enabledLater);
}

void TestUxPopupMenu::actionEnabledSlot()
{
    QAction action(QStringLiteral("Copy"), nullptr);
    QAction other(QStringLiteral("Other"), nullptr);
    UxPopupMenu menu;
    QAction *item = menu.insertAction(&action);
    QAction *otherItem = menu.insertAction(&other);

    // The slot acts on the item of whichever action sent the signal.
    QObject::connect(&action, &QAction::toggled, &menu, &UxPopupMenu::actionEnabled);
    // The action must be checkable first, as setChecked emits no toggled signal otherwise.
    action.setCheckable(true);
    action.setChecked(true);
    QVERIFY(item->isEnabled());
    action.setChecked(false);
    // The action itself is still enabled, so the item's state comes from the slot's argument and
    // not from the action.
    QVERIFY(!item->isEnabled());
    QVERIFY(otherItem->isEnabled());

    // Called directly there is no sender: nothing changes.
    menu.actionEnabled(false);
    QVERIFY(otherItem->isEnabled());
}

void TestUxPopupMenu::choosingItemCallsReceiver()
{
    QAction action(QStringLiteral("Edit Event"), nullptr);
    QSignalSpy actionSpy(&action, &QAction::triggered);
    Receiver receiver;
    UxPopupMenu menu;
    QAction *item = menu.insertAction(&action, &receiver, &Receiver::slotRun);

    // popup() returns at once, unlike exec(), so the test can go on to send the click.
    menu.popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QTest::mouseClick(&menu, Qt::LeftButton, Qt::NoModifier, menu.actionGeometry(item).center());
    QTRY_COMPARE(receiver.calls, 1);
    // A slot given at insertion replaces the action's own trigger; it is not called in addition to
    // it.
    QCOMPARE(actionSpy.count(), 0);
    QVERIFY(!menu.isVisible());
}

void TestUxPopupMenu::choosingItemTriggersAction()
{
    QAction action(QStringLiteral("View Event"), nullptr);
    QSignalSpy actionSpy(&action, &QAction::triggered);
    UxPopupMenu menu;
    QAction *item = menu.insertAction(&action);

    menu.popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QTest::mouseClick(&menu, Qt::LeftButton, Qt::NoModifier, menu.actionGeometry(item).center());
    QTRY_COMPARE(actionSpy.count(), 1);

    // A disabled item cannot be chosen.
    action.setEnabled(false);
    menu.popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QTest::mouseClick(&menu, Qt::LeftButton, Qt::NoModifier, menu.actionGeometry(item).center());
    // Escape closes the menu without choosing anything, so the count stays at the 1 from the first
    // click.
    QTest::keyClick(&menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu.isVisible());
    QCOMPARE(actionSpy.count(), 1);
}

void TestUxPopupMenu::noLimitOnActions()
{
    // Declared before the menu, so the actions outlive it. Growing the vector moves the pointers,
    // not the actions, and the addresses the menu was given stay valid.
    std::vector<std::unique_ptr<QAction>> actions;
    UxPopupMenu menu;
    for (int i = 0; i < 40; ++i) {
        actions.push_back(std::make_unique<QAction>(QString::number(i), nullptr));
        menu.insertAction(actions.back().get());
    }
    QCOMPARE(menu.actions().count(), 40);
    // Changing the last of the 40 and checking its neighbour shows that late insertions are
    // tracked one by one.
    actions[39]->setEnabled(false);
    QVERIFY(!menu.itemOf(actions[39].get())->isEnabled());
    QVERIFY(menu.itemOf(actions[38].get())->isEnabled());
}

void TestUxPopupMenu::destroyedActionIsForgotten()
{
    UxPopupMenu menu;
    auto action = new QAction(QStringLiteral("Gone"), nullptr);
    // The item is kept here because it can no longer be looked up once the action is gone.
    QAction *item = menu.insertAction(action);
    delete action;
    QVERIFY(!menu.itemOf(action));
    // The item stays harmless: choosing it triggers nothing.
    item->trigger();
}

ORVIA_TEST_MAIN(TestUxPopupMenu)
#include "testuxpopupmenu.moc"

// SPDX-License-Identifier: GPL-2.0-or-later
// Dropping an entry of another calendar on every view that takes drops, for
// every access level the calendar may be open with, edit lock on and off.
#include <KConfig>
#include <QApplication>
#include <QDialog>
#include <QTest>

#include <memory>

#include "model/veladrag.h"
#include "testsupport/modalanswerer.h"
#include "testsupport/testcontroller.h"
#include "testsupport/testmain.h"
#include "testsupport/viewtesthost.h"
#include "views/veladay.h"
#include "views/veladayview.h"
#include "views/velalistview.h"
#include "views/velamonthview.h"

namespace
{
// 11 March 2024 is a Monday, so Monday.addDays(2) is Wednesday 13 March, the day the drops aim at.
const QDate Monday(2024, 3, 11);

enum class Target { DayColumn, Month, EventList, TodoList };
}

// Lets addColumn and QFETCH carry a Target in a QVariant. The macro specialises a template of Qt,
// so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Target)

class TestVelaDrop : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void dropFollowsAccessLevel_data();
    void dropFollowsAccessLevel();

private:
    /// The widget that receives the drop and a point inside it where the drop lands on 13 March.
    QWidget *makeTarget(Target target, QPoint *pos);

    std::unique_ptr<ViewTestHost> m_host;
    std::unique_ptr<TestController> m_controller;
    std::unique_ptr<VelaView> m_view;
};

void TestVelaDrop::initTestCase()
{
    initViewTestEnvironment(QDate(2024, 3, 13));
}

void TestVelaDrop::init()
{
    m_host = std::make_unique<ViewTestHost>();
    m_controller = std::make_unique<TestController>();
}

// The view holds a pointer to the controller and is registered with the host's document. It is
// therefore taken off the document and deleted first, then the controller, then the host. m_view
// is null when a test stopped before makeTarget built one.
void TestVelaDrop::cleanup()
{
    if (m_view)
        m_host->doc.removeView(m_view.get());
    m_view.reset();
    m_controller.reset();
    m_host.reset();
}

// Builds the view into m_view, so cleanup removes it even when the test fails later. Returns null
// if the window never appears; QVERIFY cannot be used here because it returns without a value.
QWidget *TestVelaDrop::makeTarget(Target target, QPoint *pos)
{
    QWidget *receiver = nullptr;
    switch (target) {
    case Target::DayColumn: {
        auto *view = new VelaDayView(nullptr, m_controller.get(), 1);
        m_view.reset(view);
        view->resize(800, 600);
        view->setRange(Monday, 7);
        // The range starts on Monday, so index 2 is Wednesday. The drop goes to the column itself
        // and not to the view, and pos (20, 309) is in the column's coordinates.
        receiver = view->getDay(2);
        *pos = QPoint(20, 9 * 34 + 3);
        break;
    }
    case Target::Month: {
        auto *view = new VelaMonthView(nullptr, m_controller.get());
        m_view.reset(view);
        view->resize(707, 640);
        view->setMonth(Monday);
        receiver = view;
        // The month grid may begin before the 11th, so the cell is counted from the first day
        // shown. Were that 26 February, the offset would be 16, giving row 16 / 7 = 2 and column
        // 16 % 7 = 2.
        const qint64 offset = view->startDate().daysTo(Monday.addDays(2));
        *pos = view->getRect(int(offset / 7), int(offset % 7)).center();
        break;
    }
    case Target::EventList:
    case Target::TodoList: {
        auto *view = new VelaListView(nullptr, m_controller.get(), target == Target::EventList ? VelaListView::EventList : VelaListView::TodoList);
        m_view.reset(view);
        KConfig config(QString(), KConfig::SimpleConfig);
        view->readConfig(&config);
        view->resize(700, 400);
        receiver = view;
        *pos = QPoint(50, 50);
        break;
    }
    }
    m_host->doc.addView(m_view.get());
    m_view->show();
    if (!QTest::qWaitForWindowExposed(m_view.get()))
        return nullptr;
    return receiver;
}

void TestVelaDrop::dropFollowsAccessLevel_data()
{
    QTest::addColumn<Target>("target");
    QTest::addColumn<int>("right");
    QTest::addColumn<bool>("editLock");
    const QList<QPair<const char *, Target>> targets = {{"day column", Target::DayColumn},
                                                        {"month", Target::Month},
                                                        {"event list", Target::EventList},
                                                        {"to-do list", Target::TodoList}};
    // Four targets, four levels and two lock states make 32 rows, named like "month, level 3,
    // locked".
    for (const auto &target : targets) {
        for (int right = 1; right <= 4; ++right) {
            for (bool lock : {false, true})
                QTest::addRow("%s, level %d%s", target.first, right, lock ? ", locked" : "") << target.second << right << lock;
        }
    }
}

void TestVelaDrop::dropFollowsAccessLevel()
{
    QFETCH(Target, target);
    QFETCH(int, right);
    QFETCH(bool, editLock);
    // Write access (3) and full access (4) take entries; no access (1) and read access (2) do not.
    const bool accepted = right >= 3;
    m_host->settings.origUserid = 5;
    m_host->setRights(7, right);
    // Makes sure the level under test is in force before a view is built on the document.
    QCOMPARE(m_host->doc.getOrigRight(), right);
    m_host->editLock = editLock;
    QPoint pos;
    QWidget *receiver = makeTarget(target, &pos);
    QVERIFY2(receiver, "the view was not shown");

    // A list takes entries of its own kind only, so the to-do list gets a task (2) and the others
    // an event (1). A refusal can then only come from the access level.
    const int type = target == Target::TodoList ? 2 : 1;
    VelaEntry foreign(0, type, QDateTime(Monday.addDays(2), QTime(9, 0)), QDateTime(Monday.addDays(2), QTime(10, 0)));
    foreign.title = QStringLiteral("Dropped");
    VelaDrag drag(nullptr, &foreign);
    // The enter event has to come first, because QApplication passes a drop on to the widget that
    // accepted the drag. Both events start out ignored, so isAccepted() is true only if a handler
    // said so.
    QDragEnterEvent enter(pos, Qt::CopyAction, &drag, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(receiver, &enter);
    QCOMPARE(enter.isAccepted(), accepted);
    // Day columns and the month ask whether a copy keeps its own times.
    std::unique_ptr<ModalAnswerer> asked;
    // The question is modal and runs inside sendEvent, so whatever presses its button must exist
    // before the drop is sent.
    if (accepted && (target == Target::DayColumn || target == Target::Month))
        asked.reset(new ModalAnswerer(QDialog::staticMetaObject, ModalAnswerer::pressLabel(QStringLiteral("Drop to this position"))));
    QDropEvent drop(pos, Qt::CopyAction, &drag, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(receiver, &drop);
    QCOMPARE(drop.isAccepted(), accepted);
    // A refused drop must leave no trace: no entry stored and the document still unmodified.
    QCOMPARE(m_host->doc.count(), accepted ? 1 : 0);
    QCOMPARE(m_host->doc.isModified(), accepted);
    if (asked)
        QCOMPARE(asked->title(), QStringLiteral("Dropping new entry"));
    if (accepted)
        QCOMPARE(m_host->doc.getEntries().first()->title, QStringLiteral("Dropped"));
    // The lock has no part in the expected result, and the drop must leave it as it was set.
    QCOMPARE(m_host->editLock, editLock);
}

ORVIA_TEST_MAIN(TestVelaDrop)
#include "testveladrop.moc"

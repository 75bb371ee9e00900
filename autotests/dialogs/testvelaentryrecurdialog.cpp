// SPDX-License-Identifier: GPL-2.0-or-later
// The recurrence dialog: what it proposes from the entry, which option rows
// it shows, how its radio buttons keep one choice, and the rule the entry
// dialog writes from its controls.

#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>

#include <KComboBox>

#include "dialogs/velaentryrecurdialog.h"
#include "dialogtesthost.h"
#include "model/velaclock.h"
#include "model/velawire.h"
#include "testsupport/testmain.h"
#include "widgets/uxdatetimewidget.h"
#include "widgets/velaweekdaywidget.h"

using IntList = QList<int>;

// Drives a real recurrence dialog over an entry held in a throwaway document and compares controls
// with the entry's rule fields in both directions. Rule fields are set on the entry before the
// dialog is constructed, because the starting state of the controls is read right after
// construction. Tests for the way back set the controls, call writeRule on the entry and compare
// the stored fields, or expand the stored rule into instances and compare their dates. The clock
// is pinned once for the whole run, while the host document is rebuilt around each test row, so no
// entry or rule carries over.
class TestVelaEntryRecurDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs a slot with the one of the same name plus _data: the data slot runs first,
    // then the test runs once per row, with init and cleanup around each run.
    void initialState_data();
    void initialState();
    void noRuleLeavesEntry();
    void optionRows_data();
    void optionRows();
    void monthlyChoiceKeepsOne();
    void endChoiceKeepsOne_data();
    void endChoiceKeepsOne();
    void buttonsTransferNothing();
    void writeRule_data();
    void writeRule();
    void writtenRuleExpands_data();
    void writtenRuleExpands();

private:
    VelaEntry *makeEntry(const QDate &start);

    // Set by init and deleted by cleanup, so it is valid only inside a running test. Entries from
    // makeEntry belong to its document and must not be used after cleanup.
    DialogTestHost *m_host = nullptr;
};

void TestVelaEntryRecurDialog::initTestCase()
{
    // Points QStandardPaths at test locations, so that a run does not touch the user's own
    // settings or data.
    QStandardPaths::setTestModeEnabled(true);
    // A fixed default locale keeps results from depending on the machine that runs the test.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // The pinned today bounds how far rules are expanded, so the expected dates in
    // writtenRuleExpands_data depend on it. Changing this date can add or remove instances there.
    VelaClock::setNowForTesting(QDateTime(QDate(2024, 1, 10), QTime(9, 0)));
}

void TestVelaEntryRecurDialog::init()
{
    m_host = new DialogTestHost;
}

void TestVelaEntryRecurDialog::cleanup()
{
    delete m_host;
    m_host = nullptr;
}

// Adds an event from 10:00 to 11:00 on the given day, with no rule set. Tests that need a rule
// fill in the recurrence fields afterwards, before they build the dialog.
VelaEntry *TestVelaEntryRecurDialog::makeEntry(const QDate &start)
{
    VelaEntry *entry = m_host->doc->newEntry(VelaWire::Event, QDateTime(start, QTime(10, 0)), QDateTime(start, QTime(11, 0)));
    m_host->doc->addEntry(entry);
    // Clears whatever creating and adding the entry left in the flag, so that a later non-zero
    // value can only come from the code under test.
    entry->dirty = 0;
    return entry;
}

// The first seven columns are fields stored on the entry, the rest are expected control states.
// Stored types run from 1 for daily to 4 for yearly, with 0 for no rule, while the unit chooser is
// zero-based: type 3 shows as unit 2, and type 0 also proposes unit 0. Weekdays are stored and
// ticked as 1 for Monday to 7 for Sunday, but the weekday chooser counts from 0. Row values are
// positional and must follow the column order.
void TestVelaEntryRecurDialog::initialState_data()
{
    QTest::addColumn<QDate>("start");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("every");
    QTest::addColumn<IntList>("days");
    QTest::addColumn<int>("dayNumber");
    QTest::addColumn<int>("endCount");
    QTest::addColumn<QDate>("endDate");
    // expected
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("monthDay");
    QTest::addColumn<int>("daySpin");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("weekDay");
    QTest::addColumn<IntList>("weekBoxes");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("count");

    // 30 January 2024 is a Tuesday in a 31-day month: the last Tuesday.
    QTest::newRow("new rule on the 30th") << QDate(2024, 1, 30) << 0 << 0 << IntList() << 0 << 0 << QDate() << 0 << 1 << true << 30 << 4 << 1 << IntList{2}
                                          << "never" << 1;
    // 9 January 2024 is a Tuesday: the second one.
    QTest::newRow("new rule on the 9th") << QDate(2024, 1, 9) << 0 << 0 << IntList() << 0 << 0 << QDate() << 0 << 1 << true << 9 << 1 << 1 << IntList{2}
                                         << "never" << 1;
    // A Sunday, and the last day that still counts as the first of its weekday in the month:
    // position 0, chooser index 6, week box 7.
    QTest::newRow("new rule on the 7th") << QDate(2024, 1, 7) << 0 << 0 << IntList() << 0 << 0 << QDate() << 0 << 1 << true << 7 << 0 << 6 << IntList{7}
                                         << "never" << 1;
    // 24 January 2024: a week later is still January, so the fourth Wednesday.
    QTest::newRow("new rule on the 24th") << QDate(2024, 1, 24) << 0 << 0 << IntList() << 0 << 0 << QDate() << 0 << 1 << true << 24 << 3 << 2 << IntList{3}
                                          << "never" << 1;
    // A stored day number of -1 means the last one and maps to position 4; weekday 5 becomes
    // chooser index 4. The month day box still gets 26 from the start date, although its button is
    // off.
    QTest::newRow("monthly on the last Friday") << QDate(2024, 1, 26) << 3 << 2 << IntList{5} << -1 << 0 << QDate() << 2 << 2 << false << 26 << 4 << 4
                                                << IntList{5} << "never" << 1;
    // Stored day number 2 becomes position 1, since positions count from 0.
    QTest::newRow("monthly on the second Monday") << QDate(2024, 1, 8) << 3 << 1 << IntList{1} << 2 << 0 << QDate() << 2 << 1 << false << 8 << 1 << 0
                                                  << IntList{1} << "never" << 1;
    // With day number 0 the stored list holds a day of the month, not weekdays. The 31 must
    // therefore reach only the month day box, while the weekday controls fall back to the start
    // date, a Wednesday.
    QTest::newRow("monthly on the 31st") << QDate(2024, 1, 31) << 3 << 1 << IntList{31} << 0 << 0 << QDate() << 2 << 1 << true << 31 << 4 << 2 << IntList{3}
                                         << "never" << 1;
    // The week boxes come from the stored rule here, but the monthly controls are still proposed
    // from the start date: day 8, the second Monday.
    QTest::newRow("weekly Monday and Wednesday") << QDate(2024, 1, 8) << 2 << 3 << IntList{1, 3} << 0 << 0 << QDate() << 1 << 3 << true << 8 << 1 << 0
                                                 << IntList{1, 3} << "never" << 1;
    // A non-zero end count selects the repeat button and fills the count box. In the other rows
    // the box shows 1.
    QTest::newRow("daily five times") << QDate(2024, 1, 8) << 1 << 1 << IntList() << 0 << 5 << QDate() << 0 << 1 << true << 8 << 1 << 0 << IntList{1}
                                      << "repeat" << 5;
    QTest::newRow("yearly until a date") << QDate(2024, 1, 8) << 4 << 1 << IntList() << 0 << 0 << QDate(2030, 1, 1) << 3 << 1 << true << 8 << 1 << 0
                                         << IntList{1} << "date" << 1;
}

// Checks the controls straight after construction, without showing the dialog.
void TestVelaEntryRecurDialog::initialState()
{
    QFETCH(QDate, start);
    QFETCH(int, type);
    QFETCH(int, every);
    QFETCH(IntList, days);
    QFETCH(int, dayNumber);
    QFETCH(int, endCount);
    QFETCH(QDate, endDate);
    QFETCH(int, unit);
    QFETCH(int, interval);
    QFETCH(bool, monthDay);
    QFETCH(int, daySpin);
    QFETCH(int, position);
    QFETCH(int, weekDay);
    QFETCH(IntList, weekBoxes);
    QFETCH(QString, end);
    QFETCH(int, count);

    VelaEntry *entry = makeEntry(start);
    entry->recurringtype = type;
    entry->occurevery = every;
    entry->occurdays = days;
    entry->occurdaynumber = dayNumber;
    entry->occurendcount = endCount;
    entry->occurenddate = endDate;

    VelaEntryRecurDialog dialog(m_host->doc, entry, nullptr);
    QCOMPARE(dialog.unitChooser()->currentIndex(), unit);
    QCOMPARE(dialog.intervalBox()->value(), interval);
    QCOMPARE(dialog.monthDayButton()->isChecked(), monthDay);
    // The two monthly buttons are compared as exact opposites, so a state with both or neither
    // checked fails the test.
    QCOMPARE(dialog.monthWeekDayButton()->isChecked(), !monthDay);
    QCOMPARE(dialog.monthDayBox()->isEnabled(), monthDay);
    QCOMPARE(dialog.positionChooser()->isEnabled(), !monthDay);
    QCOMPARE(dialog.monthDayBox()->value(), daySpin);
    QCOMPARE(dialog.positionChooser()->currentIndex(), position);
    QCOMPARE(dialog.weekDayChooser()->currentIndex(), weekDay);
    QCOMPARE(dialog.weekDayBoxes()->getList(), weekBoxes);
    QCOMPARE(dialog.neverButton()->isChecked(), end == QLatin1String("never"));
    QCOMPARE(dialog.repeatButton()->isChecked(), end == QLatin1String("repeat"));
    QCOMPARE(dialog.endDateButton()->isChecked(), end == QLatin1String("date"));
    QCOMPARE(dialog.countBox()->isEnabled(), end == QLatin1String("repeat"));
    QCOMPARE(dialog.endDateField()->isEnabled(), end == QLatin1String("date"));
    QCOMPARE(dialog.countBox()->value(), count);
    // Rows without an end date say nothing about what the disabled field shows.
    if (endDate.isValid())
        QCOMPARE(dialog.endDateField()->getDate(), endDate);
    // isHidden reports the row's own explicit state. isVisible would be false for both rows here,
    // because the dialog itself has not been shown.
    QCOMPARE(dialog.weeklyRow()->isHidden(), unit != 1);
    QCOMPARE(dialog.monthlyRows()->isHidden(), unit != 2);
}

// Building the dialog must not write its proposals back: the controls show a rule while the entry
// still has type 0 and a clean dirty flag.
void TestVelaEntryRecurDialog::noRuleLeavesEntry()
{
    VelaEntry *entry = makeEntry(QDate(2024, 1, 9));
    VelaEntryRecurDialog dialog(m_host->doc, entry, nullptr);
    // The controls offer a daily rule; the entry gets one only from the entry dialog's write-back.
    QCOMPARE(dialog.getUnit(), 0);
    QCOMPARE(entry->recurringtype, 0);
    QCOMPARE(entry->dirty, 0);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Recurrence"));
    QVERIFY(dialog.buttonBox()->button(QDialogButtonBox::Cancel)->isDefault());
    // button() returns null when the box has no such standard button, so this checks that Help
    // exists.
    QVERIFY(dialog.buttonBox()->button(QDialogButtonBox::Help));
}

void TestVelaEntryRecurDialog::optionRows_data()
{
    QTest::addColumn<int>("steps"); // Down keys from days
    QTest::addColumn<bool>("weekly");
    QTest::addColumn<bool>("monthly");

    QTest::newRow("days") << 0 << false << false;
    QTest::newRow("weeks") << 1 << true << false;
    QTest::newRow("months") << 2 << false << true;
    QTest::newRow("years") << 3 << false << false;
}

// Starts from a monthly rule, so that the monthly rows are visible at first and a row like days
// has to hide them, not merely leave them hidden.
void TestVelaEntryRecurDialog::optionRows()
{
    QFETCH(int, steps);
    QFETCH(bool, weekly);
    QFETCH(bool, monthly);

    VelaEntry *entry = makeEntry(QDate(2024, 1, 9));
    entry->recurringtype = 3;
    entry->occurevery = 1;
    entry->occurdays = {9};
    VelaEntryRecurDialog dialog(m_host->doc, entry, nullptr);
    dialog.show();
    // Visibility checks and simulated keys need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.monthlyRows()->isVisible());

    // The user picks the unit with the keyboard: days first, then down.
    dialog.unitChooser()->setFocus();
    // Home moves from months to index 0, which makes the number of Down presses equal to the
    // expected index.
    QTest::keyClick(dialog.unitChooser(), Qt::Key_Home);
    for (int i = 0; i < steps; ++i)
        QTest::keyClick(dialog.unitChooser(), Qt::Key_Down);
    QCOMPARE(dialog.unitChooser()->currentIndex(), steps);
    QCOMPARE(dialog.weeklyRow()->isVisible(), weekly);
    QCOMPARE(dialog.monthlyRows()->isVisible(), monthly);
}

void TestVelaEntryRecurDialog::monthlyChoiceKeepsOne()
{
    VelaEntry *entry = makeEntry(QDate(2024, 1, 9));
    // A monthly rule makes the monthly rows visible, so that their buttons can be clicked with the
    // mouse.
    entry->recurringtype = 3;
    entry->occurevery = 1;
    entry->occurdays = {9};
    VelaEntryRecurDialog dialog(m_host->doc, entry, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QTest::mouseClick(dialog.monthWeekDayButton(), Qt::LeftButton);
    QVERIFY(dialog.monthWeekDayButton()->isChecked());
    QVERIFY(!dialog.monthDayButton()->isChecked());
    QVERIFY(dialog.positionChooser()->isEnabled());
    QVERIFY(dialog.weekDayChooser()->isEnabled());
    QVERIFY(!dialog.monthDayBox()->isEnabled());

    // Clicking the chosen one again leaves the choice as it is.
    QTest::mouseClick(dialog.monthWeekDayButton(), Qt::LeftButton);
    QVERIFY(dialog.monthWeekDayButton()->isChecked());
    // Unchecking from code skips the click handling. The next check accepts either button as the
    // survivor, but demands that exactly one is on.
    dialog.monthWeekDayButton()->setChecked(false);
    QVERIFY(dialog.monthWeekDayButton()->isChecked() != dialog.monthDayButton()->isChecked());

    QTest::mouseClick(dialog.monthDayButton(), Qt::LeftButton);
    QVERIFY(dialog.monthDayButton()->isChecked());
    QVERIFY(!dialog.monthWeekDayButton()->isChecked());
    QVERIFY(dialog.monthDayBox()->isEnabled());
    QVERIFY(!dialog.positionChooser()->isEnabled());
}

void TestVelaEntryRecurDialog::endChoiceKeepsOne_data()
{
    QTest::addColumn<QString>("clicked");
    // An entry without a rule starts with never selected, so this row clicks a button that is
    // already on and expects no change.
    QTest::newRow("never") << "never";
    QTest::newRow("repeat") << "repeat";
    QTest::newRow("date") << "date";
}

void TestVelaEntryRecurDialog::endChoiceKeepsOne()
{
    QFETCH(QString, clicked);
    VelaEntry *entry = makeEntry(QDate(2024, 1, 9));
    VelaEntryRecurDialog dialog(m_host->doc, entry, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QRadioButton *button = clicked == QLatin1String("never") ? dialog.neverButton()
        : clicked == QLatin1String("repeat")                 ? dialog.repeatButton()
                                                             : dialog.endDateButton();
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(button->isChecked());
    // Adding the three states catches both faults at once: 0 would mean no choice, 2 or 3 a broken
    // exclusion.
    QCOMPARE(int(dialog.neverButton()->isChecked()) + int(dialog.repeatButton()->isChecked()) + int(dialog.endDateButton()->isChecked()), 1);
    // The count box and the date field are each usable only while their own button is chosen; with
    // never, both are disabled.
    QCOMPARE(dialog.countBox()->isEnabled(), button == dialog.repeatButton());
    QCOMPARE(dialog.endDateField()->isEnabled(), button == dialog.endDateButton());

    // Switching the only chosen button off switches it back on.
    button->setChecked(false);
    QVERIFY(button->isChecked());
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(button->isChecked());
}

// Apply, Cancel and Ok leave the entry alone. They only close the dialog or keep it open, and
// storing the rule takes a separate writeRule call.
void TestVelaEntryRecurDialog::buttonsTransferNothing()
{
    VelaEntry *entry = makeEntry(QDate(2024, 1, 9));
    VelaEntryRecurDialog dialog(m_host->doc, entry, nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Values that differ from the proposals, so that a transfer would show up as an interval of 4
    // or a type other than 0 on the entry.
    dialog.intervalBox()->setValue(4);
    dialog.unitChooser()->setCurrentIndex(1);

    QTest::mouseClick(dialog.buttonBox()->button(QDialogButtonBox::Apply), Qt::LeftButton);
    QVERIFY(dialog.isVisible());
    QCOMPARE(entry->occurevery, 0);

    // Created after the Apply click, so it counts only the closings by Cancel and Ok. The counts
    // add up: 1 after Cancel, 2 after Ok.
    QSignalSpy finished(&dialog, &QDialog::finished);
    QTest::mouseClick(dialog.buttonBox()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    QCOMPARE(entry->recurringtype, 0);
    QCOMPARE(entry->occurevery, 0);
    // The controls keep what the user chose.
    QCOMPARE(dialog.intervalBox()->value(), 4);
    QCOMPARE(dialog.getUnit(), 1);

    // Cancel has hidden the dialog, so the same object is shown again before Ok can be clicked.
    dialog.show();
    QTest::mouseClick(dialog.buttonBox()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QCOMPARE(finished.count(), 2);
    QCOMPARE(finished.last().first().toInt(), int(QDialog::Accepted));
    QCOMPARE(entry->occurevery, 0);
}

// The first ten columns are put into the controls, the last five are the fields expected on the
// entry. Many rows also fill controls that do not belong to the chosen unit or end, to prove that
// such leftovers are not stored.
void TestVelaEntryRecurDialog::writeRule_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("interval");
    QTest::addColumn<IntList>("weekBoxes");
    QTest::addColumn<bool>("monthDay");
    QTest::addColumn<int>("daySpin");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("weekDay");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("count");
    QTest::addColumn<QDate>("endDate");
    // expected
    QTest::addColumn<int>("type");
    QTest::addColumn<IntList>("days");
    QTest::addColumn<int>("dayNumber");
    QTest::addColumn<int>("endCount");
    QTest::addColumn<QDate>("storedEnd");

    // The ticked boxes 1 and 3, the day 12 and the count 3 all have to be dropped: a daily rule
    // without an end stores an empty list and zeros.
    QTest::newRow("daily") << 0 << 2 << IntList{1, 3} << true << 12 << 1 << 1 << "never" << 3 << QDate() << 1 << IntList() << 0 << 0 << QDate();
    QTest::newRow("weekly") << 1 << 2 << IntList{1, 3, 5} << true << 12 << 1 << 1 << "never" << 3 << QDate() << 2 << IntList{1, 3, 5} << 0 << 0 << QDate();
    // An empty selection is stored as an empty list; no weekday is filled in from the start date.
    QTest::newRow("weekly without days") << 1 << 1 << IntList() << true << 12 << 1 << 1 << "never" << 3 << QDate() << 2 << IntList() << 0 << 0 << QDate();
    // A month day goes into the list as 31 with day number 0, and the count 6 is stored because
    // repeat is chosen.
    QTest::newRow("monthly on a day") << 2 << 1 << IntList() << true << 31 << 1 << 1 << "repeat" << 6 << QDate() << 3 << IntList{31} << 0 << 6 << QDate();
    // Both indexes shift by one when stored: position 1 becomes day number 2, and chooser index 3
    // becomes weekday 4.
    QTest::newRow("monthly second Thursday") << 2 << 1 << IntList() << false << 31 << 1 << 3 << "never" << 6 << QDate() << 3 << IntList{4} << 2 << 0 << QDate();
    // Position 4 is stored as -1, not 5, and index 6 as weekday 7. The count stays 0 although the
    // box holds 6, because the end is a date.
    QTest::newRow("monthly last Sunday") << 2 << 3 << IntList() << false << 31 << 4 << 6 << "date" << 6 << QDate(2025, 6, 1) << 3 << IntList{7} << -1 << 0
                                         << QDate(2025, 6, 1);
    // A yearly rule keeps neither the ticked Tuesday nor the last Sunday set in the monthly
    // controls.
    QTest::newRow("yearly") << 3 << 1 << IntList{2} << false << 31 << 4 << 6 << "date" << 6 << QDate(2030, 1, 1) << 4 << IntList() << 0 << 0
                            << QDate(2030, 1, 1);
}

void TestVelaEntryRecurDialog::writeRule()
{
    QFETCH(int, unit);
    QFETCH(int, interval);
    QFETCH(IntList, weekBoxes);
    QFETCH(bool, monthDay);
    QFETCH(int, daySpin);
    QFETCH(int, position);
    QFETCH(int, weekDay);
    QFETCH(QString, end);
    QFETCH(int, count);
    QFETCH(QDate, endDate);
    QFETCH(int, type);
    QFETCH(IntList, days);
    QFETCH(int, dayNumber);
    QFETCH(int, endCount);
    QFETCH(QDate, storedEnd);

    // A weekly rule on Tuesday to start from, so that boxes are cleared through the stored rule.
    VelaEntry *entry = makeEntry(QDate(2024, 1, 9));
    entry->recurringtype = 2;
    entry->occurevery = 1;
    VelaEntryRecurDialog dialog(m_host->doc, entry, nullptr);
    dialog.unitChooser()->setCurrentIndex(unit);
    dialog.intervalBox()->setValue(interval);
    dialog.weekDayBoxes()->setList(weekBoxes);
    (monthDay ? dialog.monthDayButton() : dialog.monthWeekDayButton())->setChecked(true);
    dialog.monthDayBox()->setValue(daySpin);
    dialog.positionChooser()->setCurrentIndex(position);
    dialog.weekDayChooser()->setCurrentIndex(weekDay);
    dialog.countBox()->setValue(count);
    if (endDate.isValid())
        dialog.endDateField()->setDate(endDate);
    (end == QLatin1String("never") ? dialog.neverButton() : end == QLatin1String("repeat") ? dialog.repeatButton() : dialog.endDateButton())->setChecked(true);

    // Reset right before the call, so that the final check sees only what writeRule itself did to
    // the flag.
    entry->dirty = 0;
    dialog.writeRule(entry);
    QCOMPARE(entry->recurringtype, type);
    QCOMPARE(entry->occurevery, interval);
    QCOMPARE(entry->occurdays, days);
    QCOMPARE(entry->occurdaynumber, dayNumber);
    QCOMPARE(entry->occurendcount, endCount);
    QCOMPARE(entry->occurenddate, storedEnd);
    QCOMPARE(entry->dirty, 1);
}

// Position and weekday are the proposals expected from the start date, and dates are the instances
// after the entry itself. A day missing from a month moves to that month's last day without
// shifting later ones: from 31 January the rule gives 29 February, then 31 March again, then 30
// April.
void TestVelaEntryRecurDialog::writtenRuleExpands_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<bool>("monthDay");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("weekDay");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QList<QDate>>("dates");

    // Counting 4 occurrences in all: the entry and three instances, as far as
    // the horizon of 750 days after the pinned today allows.
    QTest::newRow("monthly on the 31st") << 2 << true << 4 << 2 << QDate(2024, 1, 31)
                                         << QList<QDate>{QDate(2024, 2, 29), QDate(2024, 3, 31), QDate(2024, 4, 30)};
    QTest::newRow("monthly on the last Friday") << 2 << false << 4 << 4 << QDate(2024, 1, 26)
                                                << QList<QDate>{QDate(2024, 2, 23), QDate(2024, 3, 29), QDate(2024, 4, 26)};
    QTest::newRow("monthly on the second Tuesday") << 2 << false << 1 << 1 << QDate(2024, 1, 9)
                                                   << QList<QDate>{QDate(2024, 2, 13), QDate(2024, 3, 12), QDate(2024, 4, 9)};
    // The leap day falls back to 28 February in 2025. The 750 days from 10 January 2024 end on 29
    // January 2026, so the next occurrence in February 2026 lies outside and only one instance
    // appears, despite the count of 4.
    QTest::newRow("yearly") << 3 << true << 4 << 3 << QDate(2024, 2, 29) << QList<QDate>{QDate(2025, 2, 28)};
}

// Follows a rule from the controls through writeRule into real instances, so a wrong offset in the
// stored fields shows up as wrong dates. The interval is left at the proposed 1.
void TestVelaEntryRecurDialog::writtenRuleExpands()
{
    QFETCH(int, unit);
    QFETCH(bool, monthDay);
    QFETCH(int, position);
    QFETCH(int, weekDay);
    QFETCH(QDate, start);
    QFETCH(QList<QDate>, dates);

    // The proposals come from the start date; only the choices of the row change.
    VelaEntry *entry = makeEntry(start);
    VelaEntryRecurDialog dialog(m_host->doc, entry, nullptr);
    dialog.unitChooser()->setCurrentIndex(unit);
    (monthDay ? dialog.monthDayButton() : dialog.monthWeekDayButton())->setChecked(true);
    // The weekday rows are written from these proposals without touching the choosers, so they are
    // checked first; a wrong proposal then fails here and not as a puzzling date list.
    QCOMPARE(dialog.positionChooser()->currentIndex(), position);
    QCOMPARE(dialog.weekDayChooser()->currentIndex(), weekDay);
    dialog.countBox()->setValue(4);
    dialog.repeatButton()->setChecked(true);

    dialog.writeRule(entry);
    // Instances are built from the stored fields, so this has to come after writeRule and before
    // instances() is read.
    entry->updRecurrence();
    QList<QDate> got;
    for (const VelaEntry *instance : entry->instances())
        got.append(instance->start.date());
    // Lists compare element by element, so a missing, extra or misplaced instance fails as well.
    // The entry's own start date is not part of the list.
    QCOMPARE(got, dates);
}

// The class with Q_OBJECT is declared in this source file, so the moc output included below has to
// be compiled along with it to supply the meta-object code.
ORVIA_TEST_MAIN(TestVelaEntryRecurDialog)
#include "testvelaentryrecurdialog.moc"

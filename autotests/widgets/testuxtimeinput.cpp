// SPDX-License-Identifier: GPL-2.0-or-later
#include "testsupport/testmain.h"
#include "widgets/uxtimeinput.h"
#include "widgets/uxtimeinputvalidator.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

// Drives a UxTimeInput through keys, wheel, slots and typed text on both clocks, and checks the
// shown text, the integer value, the QTime and the timeChanged reports. For the table tests a
// _data slot fills rows that the slot of the same name fetches one at a time. The clock comes from
// the default locale, which is therefore set before a widget or validator is created and put back
// by cleanup(). Spies are attached after the start time is set, so they count only what the test
// does next.
Q_DECLARE_METATYPE(QList<int>)

namespace
{
// US English gives the 12-hour clock with am and pm, German the 24-hour one.
QLocale clockLocale(bool twelve)
{
    return twelve ? QLocale(QLocale::English, QLocale::UnitedStates) : QLocale(QLocale::German, QLocale::Germany);
}

// Rows hold these as plain ints, so one QList<int> can mix keys, wheel turns and slot calls, which
// step() replays in order.
enum Step { KeyUp = 1, KeyDown = 2, WheelUp = 3, WheelDown = 4, SlotUp = 5, SlotDown = 6 };

// sendEvent() delivers before it returns, so the event can live on the stack and the caller can
// check the widget at once.
void wheel(QWidget *w, int delta)
{
    const QPoint pos = w->rect().center();
    QWheelEvent event(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

void step(UxTimeInput *input, int how)
{
    switch (how) {
    case KeyUp:
        QTest::keyClick(input, Qt::Key_Up);
        break;
    case KeyDown:
        QTest::keyClick(input, Qt::Key_Down);
        break;
    case WheelUp:
        // Qt counts wheel angles in eighths of a degree, and 120 is one notch of a common mouse.
        // One such event is one step: 10:00 becomes 10:30.
        wheel(input, 120);
        break;
    case WheelDown:
        wheel(input, -120);
        break;
    case SlotUp:
        input->stepUp();
        break;
    case SlotDown:
        input->stepDown();
        break;
    }
}

// Replaces the text as a user would but leaves the edit open. The caller has to press Return, step
// or move the focus before value() and time() follow the new text.
void typeText(UxTimeInput *input, const QString &text)
{
    input->selectAll();
    QTest::keyClick(input, Qt::Key_Delete);
    // The 24-hour prefix blank cannot be deleted; put the cursor behind everything.
    QTest::keyClick(input, Qt::Key_End);
    QTest::keyClicks(input, text);
}
}

class TestUxTimeInput : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void clockFollowsLocale_data();
    void clockFollowsLocale();
    void stepping_data();
    void stepping();
    void setTimeShows_data();
    void setTimeShows();
    void typing_data();
    void typing();
    void typingEndsOnFocusLoss();
    void steppingTakesOverTypedText();
    void validator_data();
    void validator();

private:
    void makeInput(bool twelve);
    // Owned by the test object and deleted in cleanup(). A test that hands the widget to a parent
    // has to clear this pointer before the parent goes.
    UxTimeInput *m_input = nullptr;
};

// QTest calls this after each test function and each data row, so no row inherits the widget or
// the locale of the one before. Deleting a null pointer does nothing, which suits tests that
// create no widget.
void TestUxTimeInput::cleanup()
{
    delete m_input;
    m_input = nullptr;
    QLocale::setDefault(QLocale::c());
}

void TestUxTimeInput::makeInput(bool twelve)
{
    // Has to come before the constructor, since a new top-level widget takes its locale from the
    // default.
    QLocale::setDefault(clockLocale(twelve));
    m_input = new UxTimeInput;
    m_input->show();
    QApplication::setActiveWindow(m_input);
    // Key clicks and focus changes depend on an active window, so wait for the window system here
    // and for the focus below.
    QVERIFY(QTest::qWaitForWindowActive(m_input));
    m_input->setFocus();
    QTRY_VERIFY(m_input->hasFocus());
}

void TestUxTimeInput::clockFollowsLocale_data()
{
    QTest::addColumn<bool>("twelve");
    QTest::newRow("24-hour") << false;
    QTest::newRow("12-hour") << true;
}

void TestUxTimeInput::clockFollowsLocale()
{
    QFETCH(bool, twelve);
    makeInput(twelve);
    QCOMPARE(m_input->use12Clock(), twelve);
    QCOMPARE(m_input->minimum(), 0);
    // Values are hours times 100 plus minutes, so 2400 stands for 24:00, the end of the day.
    QCOMPARE(m_input->maximum(), twelve ? 1300 : 2400);
    // The step is in minutes, not in units of the value: 10:45 goes from 1045 to 1115, not to
    // 1075.
    QCOMPARE(m_input->singleStep(), 30);
    QVERIFY(!m_input->wrapping());
    QCOMPARE(m_input->am(), QStringLiteral(" am"));
    QCOMPARE(m_input->pm(), QStringLiteral(" pm"));
    m_input->setTime(QTime(9, 30));
    // text() includes the blank that stands before a 24-hour time. The other tests compare
    // cleanText(), which comes without it.
    QCOMPARE(m_input->text(), twelve ? QStringLiteral("09:30 am") : QStringLiteral(" 09:30"));
    QCOMPARE(m_input->value(), 930);
}

void TestUxTimeInput::stepping_data()
{
    QTest::addColumn<bool>("twelve");
    QTest::addColumn<QTime>("start");
    QTest::addColumn<QList<int>>("steps");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<int>("reports");

    const QList<int> up{KeyUp};
    const QList<int> down{KeyDown};
    // QTime has no 24:00, so the end of the day is shown as 24:00 but read back as 23:59.
    QTest::newRow("24h 23:30 up") << false << QTime(23, 30) << up << "24:00" << QTime(23, 59) << 1;
    // Half an hour after 23:45 would be 24:15; the step stops at the maximum instead.
    QTest::newRow("24h 23:45 up") << false << QTime(23, 45) << up << "24:00" << QTime(23, 59) << 1;
    // Only the first of the three steps changes anything. The two made at 24:00 must not report,
    // hence one report for three steps.
    QTest::newRow("24h 24:00 up stays") << false << QTime(23, 30) << QList<int>{KeyUp, KeyUp, SlotUp} << "24:00" << QTime(23, 59) << 1;
    QTest::newRow("24h 00:15 down") << false << QTime(0, 15) << down << "00:00" << QTime(0, 0) << 1;
    QTest::newRow("24h 00:00 down stays") << false << QTime(0, 0) << down << "00:00" << QTime(0, 0) << 0;
    QTest::newRow("24h 10:45 up") << false << QTime(10, 45) << up << "11:15" << QTime(11, 15) << 1;
    QTest::newRow("24h 10:15 down") << false << QTime(10, 15) << down << "09:45" << QTime(9, 45) << 1;
    QTest::newRow("24h wheel up") << false << QTime(10, 0) << QList<int>{WheelUp} << "10:30" << QTime(10, 30) << 1;
    QTest::newRow("24h wheel down twice") << false << QTime(10, 0) << QList<int>{WheelDown, WheelDown} << "09:00" << QTime(9, 0) << 2;
    // Passes 08:30, 09:00 and 09:30 and comes back to 09:00, with one report for each step.
    QTest::newRow("24h slots") << false << QTime(8, 0) << QList<int>{SlotUp, SlotUp, SlotUp, SlotDown} << "09:00" << QTime(9, 0) << 4;

    QTest::newRow("12h 11:30 am up") << true << QTime(11, 30) << up << "12:00 pm" << QTime(12, 0) << 1;
    // The value falls from 1230 to 100 here although the time moves forward, so stepping cannot
    // rely on the value's order.
    QTest::newRow("12h 12:30 pm up") << true << QTime(12, 30) << up << "01:00 pm" << QTime(13, 0) << 1;
    // The 12-hour clock has no 24:00 to stop at. The step would leave the day, so the time stays
    // and nothing is reported.
    QTest::newRow("12h 11:30 pm up stays") << true << QTime(23, 30) << up << "11:30 pm" << QTime(23, 30) << 0;
    QTest::newRow("12h 12:00 pm down") << true << QTime(12, 0) << down << "11:30 am" << QTime(11, 30) << 1;
    QTest::newRow("12h 1:00 pm down") << true << QTime(13, 0) << down << "12:30 pm" << QTime(12, 30) << 1;
    QTest::newRow("12h 12:00 am down stays") << true << QTime(0, 0) << down << "12:00 am" << QTime(0, 0) << 0;
    QTest::newRow("12h 1:00 am down") << true << QTime(1, 0) << down << "12:30 am" << QTime(0, 30) << 1;
    QTest::newRow("12h 12:30 am up") << true << QTime(0, 30) << up << "01:00 am" << QTime(1, 0) << 1;
    // Goes 11:30 am, 12:00 pm, 12:30 pm: the suffix changes at 12:00, not at 1:00.
    QTest::newRow("12h wheel across noon") << true << QTime(11, 0) << QList<int>{WheelUp, WheelUp, WheelUp} << "12:30 pm" << QTime(12, 30) << 3;
    QTest::newRow("12h wheel back across noon") << true << QTime(12, 30) << QList<int>{WheelDown, WheelDown} << "11:30 am" << QTime(11, 30) << 2;
}

void TestUxTimeInput::stepping()
{
    QFETCH(bool, twelve);
    QFETCH(QTime, start);
    QFETCH(QList<int>, steps);
    QFETCH(QString, text);
    QFETCH(QTime, time);
    QFETCH(int, reports);

    makeInput(twelve);
    m_input->setTime(start);
    QSignalSpy spy(m_input, &UxTimeInput::timeChanged);
    for (int how : steps)
        step(m_input, how);
    QCOMPARE(m_input->cleanText(), text);
    QCOMPARE(m_input->time(), time);
    QCOMPARE(spy.count(), reports);
    // With no reports the spy is empty, and first() and last() need at least one entry.
    if (reports > 0) {
        QCOMPARE(spy.first().at(0).toTime(), start);
        QCOMPARE(spy.last().at(1).toTime(), time);
        // Argument 0 is the old time and argument 1 the new one. Each report has to start where
        // the one before it ended, so that a listener can follow the changes without gaps.
        for (int i = 1; i < spy.count(); ++i)
            QCOMPARE(spy.at(i).at(0).toTime(), spy.at(i - 1).at(1).toTime());
    }
}

void TestUxTimeInput::setTimeShows_data()
{
    QTest::addColumn<bool>("twelve");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");

    QTest::newRow("24h 00:05") << false << QTime(0, 5) << "00:05" << 5;
    QTest::newRow("24h 00:45") << false << QTime(0, 45) << "00:45" << 45;
    QTest::newRow("24h 14:30") << false << QTime(14, 30) << "14:30" << 1430;
    // A null QTime is shown and read back as midnight.
    QTest::newRow("24h null") << false << QTime() << "00:00" << 0;
    // This row and the next share the value 1210. Only the suffix tells ten past midnight from ten
    // past noon, so value() alone does not give the time on a 12-hour clock.
    QTest::newRow("12h 00:10") << true << QTime(0, 10) << "12:10 am" << 1210;
    QTest::newRow("12h 12:10") << true << QTime(12, 10) << "12:10 pm" << 1210;
    QTest::newRow("12h 13:45") << true << QTime(13, 45) << "01:45 pm" << 145;
    QTest::newRow("12h 11:59") << true << QTime(11, 59) << "11:59 am" << 1159;
    QTest::newRow("12h 23:59") << true << QTime(23, 59) << "11:59 pm" << 1159;
}

void TestUxTimeInput::setTimeShows()
{
    QFETCH(bool, twelve);
    QFETCH(QTime, time);
    QFETCH(QString, text);
    QFETCH(int, value);

    makeInput(twelve);
    // No row uses 7:00, so each setTime() below is a real change and the empty spy shows that
    // setting a time from code is silent.
    m_input->setTime(QTime(7, 0));
    QSignalSpy spy(m_input, &UxTimeInput::timeChanged);
    m_input->setTime(time);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(m_input->cleanText(), text);
    QCOMPARE(m_input->value(), value);
    QCOMPARE(m_input->time(), time.isValid() ? time : QTime(0, 0));

    // The time set is the one the next report starts from (11:59 pm cannot step up).
    step(m_input, time.hour() == 23 ? KeyDown : KeyUp);
    QCOMPARE(spy.count(), 1);
    // A null time has hour() -1, so its row steps up, and the report has to start from 00:00
    // rather than from a null time.
    QCOMPARE(spy.first().at(0).toTime(), time.isValid() ? time : QTime(0, 0));
}

void TestUxTimeInput::typing_data()
{
    QTest::addColumn<bool>("twelve");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<bool>("reported");

    QTest::newRow("24h 00:05") << false << "00:05"
                               << "00:05" << QTime(0, 5) << true;
    QTest::newRow("24h short hour") << false << "9:15"
                                    << "09:15" << QTime(9, 15) << true;
    QTest::newRow("24h blanks") << false << " 7 : 45"
                                << "07:45" << QTime(7, 45) << true;
    // Too late a time is pulled back to the end of the day, while text that does not parse, as in
    // the rows below, brings back the 08:00 set before typing.
    QTest::newRow("24h beyond the day clamps") << false << "25:00"
                                               << "24:00" << QTime(23, 59) << true;
    QTest::newRow("24h three pieces rejected") << false << "10:30:00"
                                               << "08:00" << QTime(8, 0) << false;
    QTest::newRow("24h one piece rejected") << false << "1030"
                                            << "08:00" << QTime(8, 0) << false;
    QTest::newRow("24h letters rejected") << false << "ab:cd"
                                          << "08:00" << QTime(8, 0) << false;
    // The text changes from "8:00" to "08:00", but the time is the same, so no report is due.
    QTest::newRow("24h same time not reported") << false << "8:00"
                                                << "08:00" << QTime(8, 0) << false;
    QTest::newRow("12h pm typed") << true << "3:00 pm"
                                  << "03:00 pm" << QTime(15, 0) << true;
    QTest::newRow("12h PM in capitals") << true << "3:00 PM"
                                        << "03:00 pm" << QTime(15, 0) << true;
    // The start time is 8:00 am, and text without a suffix stays in that half of the day.
    QTest::newRow("12h without suffix keeps am") << true << "10:30"
                                                 << "10:30 am" << QTime(10, 30) << true;
    QTest::newRow("12h noon") << true << "12:00 pm"
                              << "12:00 pm" << QTime(12, 0) << true;
    QTest::newRow("12h midnight") << true << "12:15 am"
                                  << "12:15 am" << QTime(0, 15) << true;
    QTest::newRow("12h afternoon on the 24-hour clock") << true << "14:00"
                                                        << "02:00 pm" << QTime(14, 0) << true;
    // An hour above 12 can only be on the 24-hour clock, so it outweighs the typed am.
    QTest::newRow("12h 13:30 am is afternoon") << true << "13:30 am"
                                               << "01:30 pm" << QTime(13, 30) << true;
    // The same text gives 24:00 on the 24-hour clock; here the last time that can be shown is
    // 11:59 pm.
    QTest::newRow("12h beyond the day") << true << "25:00"
                                        << "11:59 pm" << QTime(23, 59) << true;
    QTest::newRow("12h three pieces rejected") << true << "10:30:00 pm"
                                               << "08:00 am" << QTime(8, 0) << false;
}

void TestUxTimeInput::typing()
{
    QFETCH(bool, twelve);
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(QTime, time);
    QFETCH(bool, reported);

    makeInput(twelve);
    m_input->setTime(QTime(8, 0));
    QSignalSpy spy(m_input, &UxTimeInput::timeChanged);
    typeText(m_input, typed);
    // Return ends the edit; the text is read, tidied and reported at this point.
    QTest::keyClick(m_input, Qt::Key_Return);
    QCOMPARE(m_input->cleanText(), text);
    QCOMPARE(m_input->time(), time);
    QCOMPARE(spy.count(), reported ? 1 : 0);
    if (reported) {
        QCOMPARE(spy.first().at(0).toTime(), QTime(8, 0));
        QCOMPARE(spy.first().at(1).toTime(), time);
    }
}

void TestUxTimeInput::typingEndsOnFocusLoss()
{
    // Builds its own window instead of calling makeInput(), because a second widget is needed to
    // take the focus.
    QLocale::setDefault(clockLocale(false));
    QWidget window;
    auto layout = new QVBoxLayout(&window);
    m_input = new UxTimeInput;
    auto other = new QLineEdit;
    layout->addWidget(m_input);
    layout->addWidget(other);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    m_input->setFocus();
    QTRY_VERIFY(m_input->hasFocus());

    m_input->setTime(QTime(8, 0));
    QSignalSpy spy(m_input, &UxTimeInput::timeChanged);
    typeText(m_input, QStringLiteral("00:05"));
    QCOMPARE(spy.count(), 0);
    // Half-typed text must not leak out: until the edit ends, the value is still the one for
    // 08:00.
    QCOMPARE(m_input->value(), 800);
    QTest::keyClick(m_input, Qt::Key_Tab);
    QTRY_VERIFY(other->hasFocus());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(m_input->value(), 5);
    QCOMPARE(m_input->cleanText(), QStringLiteral("00:05"));
    QCOMPARE(m_input->time(), QTime(0, 5));
    // The layout made window the parent, so window deletes the widget when it goes out of scope.
    // Without this line cleanup() would delete it a second time.
    m_input = nullptr;
}

void TestUxTimeInput::steppingTakesOverTypedText()
{
    makeInput(true);
    m_input->setTime(QTime(8, 0));
    QSignalSpy spy(m_input, &UxTimeInput::timeChanged);
    typeText(m_input, QStringLiteral("11:30 pm"));
    QTest::keyClick(m_input, Qt::Key_Down);
    QCOMPARE(m_input->cleanText(), QStringLiteral("11:00 pm"));
    QCOMPARE(m_input->time(), QTime(23, 0));
    // One key press gives two reports: the typed text is taken over first, 8:00 to 23:30, and the
    // step then goes from there to 23:00.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(1).toTime(), QTime(23, 30));
    QCOMPARE(spy.at(1).at(1).toTime(), QTime(23, 0));
}

void TestUxTimeInput::validator_data()
{
    QTest::addColumn<bool>("twelve");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("state");
    QTest::addColumn<QTime>("time");

    QTest::newRow("24h time") << false << " 14:30" << int(QValidator::Acceptable) << QTime(14, 30);
    // Unusable text is Intermediate rather than Invalid. A line edit refuses keys that lead to
    // Invalid text, which would stop the user on the way to a good time.
    QTest::newRow("24h minutes above 59") << false << "10:75" << int(QValidator::Intermediate) << QTime();
    QTest::newRow("24h three pieces") << false << "10:30:00" << int(QValidator::Intermediate) << QTime();
    QTest::newRow("24h empty") << false << "" << int(QValidator::Intermediate) << QTime();
    QTest::newRow("24h garbage") << false << "x" << int(QValidator::Intermediate) << QTime();
    QTest::newRow("12h pm") << true << "3:05 PM" << int(QValidator::Acceptable) << QTime(15, 5);
    // The validator insists on am or pm, although the widget accepts a typed "10:30" without it.
    QTest::newRow("12h no suffix") << true << "3:05" << int(QValidator::Intermediate) << QTime();
}

void TestUxTimeInput::validator()
{
    QFETCH(bool, twelve);
    QFETCH(QString, text);
    QFETCH(int, state);
    QFETCH(QTime, time);

    QLocale::setDefault(clockLocale(twelve));
    UxTimeInputValidator validator;
    QTime read;
    QCOMPARE(int(validator.time(text, read)), state);
    // Rows with a null time expect no usable result, so what time() left in read is not checked
    // for them.
    if (time.isValid())
        QCOMPARE(read, time);
    QString copy = text;
    int pos = 0;
    QCOMPARE(int(validator.validate(copy, pos)), state);
    QCOMPARE(int(validator.validate(copy)), state);
    // Both validate() calls and fixup() get the same copy, so the comparison below shows that none
    // of them rewrites the text.
    validator.fixup(copy);
    QCOMPARE(copy, text);
}

ORVIA_TEST_MAIN(TestUxTimeInput)
#include "testuxtimeinput.moc"

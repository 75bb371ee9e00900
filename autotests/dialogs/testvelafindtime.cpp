// SPDX-License-Identifier: GPL-2.0-or-later
// The meeting planner with real widgets: the person list, the busy-time
// display, the week-by-week requests and their replies, the search driven by
// its button, and the hand-over to the entry dialog.
#include <KComboBox>
#include <KConfig>
#include <KConfigGroup>
#include <KLineEdit>
#include <KLocalizedString>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "app/velasettings.h"
#include "dialogs/velaentrydialog.h"
#include "dialogs/velafindtimedialog.h"
#include "dialogs/velafindtimehost.h"
#include "dialogs/velafindtimepersonlist.h"
#include "dialogs/velafindtimepersonlistitem.h"
#include "dialogs/velafindtimewidget.h"
#include "dialogs/velapersonlist.h"
#include "dialogs/velapersonlistitem.h"
#include "dialogtesthost.h"
#include "document/veladoc.h"
#include "document/velaquiethost.h"
#include "model/velaclock.h"
#include "model/velawire.h"
#include "net/velarequest.h"
#include "testsupport/modalanswerer.h"
#include "testsupport/testmain.h"
#include "testsupport/viewtesthost.h"
#include "views/veladay.h"
#include "views/veladayentry.h"
#include "views/veladaypicker.h"
#include "views/veladayview.h"
#include "views/velaviewhost.h"
#include "widgets/uxdatetimewidget.h"

namespace
{
// The tests' dates all fall in March 2031, where the 1st is a Saturday and the 3rd and the 10th
// are Mondays. The expected week starts below rest on that.
QDate march(int day)
{
    return QDate(2031, 3, day);
}

// Local time without seconds, so at(12, 10, 30) is 12 March, half past ten.
QDateTime at(int day, int hour, int minute = 0)
{
    return QDateTime(march(day), QTime(hour, minute));
}

/// A server that answers when the test says so: requests are kept in order, replies go to the oldest.
class FakeBusyHost : public VelaFindTimeHost
{
public:
    // A refusal leaves both lists as they were, so the requests counted by the tests are the
    // accepted ones. The caller gets the reason through the out parameter along with false.
    bool requestBusy(QObject *requester, const QString &data, QString *reason) override
    {
        if (!refusal.isEmpty()) {
            *reason = refusal;
            return false;
        }
        requests.append(data);
        // Kept next to the request text but with a shorter life: an entry leaves this list when it
        // is answered or failed, while the text stays in requests.
        requesters.append(requester);
        return true;
    }
    QString getAccountName(quint32 id) const override
    {
        // An id that is not in the hash gives an empty string, the default of QHash::value().
        return names.value(id);
    }
    /// Answers the oldest open request with these entries (handed over).
    void reply(const QList<VelaEntry *> &entries = {})
    {
        // Without an open request there is nobody to answer. QVERIFY then records the failure and
        // returns from this helper alone; the calling test function runs on.
        QVERIFY(!requesters.isEmpty());
        QObject *requester = requesters.takeFirst();
        // A list is sent even when there are no entries. An empty week thus counts as answered,
        // which differs from a request still open or one that failed.
        auto *list = new VelaEntryList;
        list->append(entries);
        Q_EMIT busyReady(requester, list);
    }
    // Fails what is open at this moment. The list is copied and emptied before the signals go out,
    // so a receiver that asks again from its slot adds to a fresh list and does not disturb the
    // loop.
    void fail()
    {
        const QList<QPointer<QObject>> open = requesters;
        requesters.clear();
        for (const QPointer<QObject> &r : open)
            Q_EMIT busyFailed(r);
    }

    // Grows with each accepted request and is not shortened by replies. Its size is how often the
    // planner asked, which is how the tests tell a week taken from memory from one asked for
    // again.
    QStringList requests;
    // Weak pointers, because a dialog can be deleted while its request is still open.
    QList<QPointer<QObject>> requesters;
    // While this is not empty, new requests are turned down with this text.
    QString refusal;
    QHash<quint32, QString> names;
};

// Builds one busy time of a user. Without an explicit id it gets 1000 + user * 100 + hour, so user
// 2 at ten o'clock has 1210. That cannot meet 77, the id of the entry being planned; passing 77 on
// purpose makes the busy time the planned entry's own. The same user at the same hour of two days
// would get the same id.
VelaEntry *busy(quint32 user, const QDateTime &start, const QDateTime &end, quint32 globalid = 0)
{
    auto *e = new VelaEntry;
    e->type = 1;
    e->user = user;
    e->start = start;
    e->end = end;
    e->globalid = globalid ? globalid : 1000 + user * 100 + quint32(start.time().hour());
    return e;
}

// The attendee value picks the group in the person list: 0 goes to Attendees, 1 to Optional, 2 to
// Resources. An id of 0 stands for a person the server does not know. The caller owns the result.
VelaAccount *account(quint32 id, const QString &name, int attendee, int type = 1)
{
    auto *a = new VelaAccount(name, QString(), id);
    a->attendee = attendee;
    a->type = type;
    return a;
}

// Gives null for a date the view does not show. With the working days of init() that includes
// Saturdays and Sundays, so callers pick a weekday and move the display to its week first.
VelaDay *dayOf(const VelaDayView *view, const QDate &date)
{
    for (int i = 0; i < view->getSize(); ++i) {
        if (view->getDay(i)->getDate() == date)
            return view->getDay(i);
    }
    return nullptr;
}

// Finds what can be seen of a user on a day. Boxes without an entry or hidden ones are passed
// over, so null means that nothing shows, whether the box is gone or merely hidden. With several
// boxes of one user the first is returned.
VelaDayEntry *boxOf(const VelaDay *day, quint32 user)
{
    for (VelaDayEntry *box : day->getBoxes()) {
        if (box->getEntry() && box->getEntry()->user == user && !box->isHidden())
            return box;
    }
    return nullptr;
}

}

// Every test function starts with a new set of objects: init() makes the settings, the fake
// server, the entry, the accounts and a dialog that is not yet shown, and cleanup() takes them
// down again. The tests then choose whether to set accounts, show the dialog or alter the settings
// first.
class TestVelaFindTime : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void construction();
    void positionFromSettings();
    void personList();
    void requestsWeekByWeek();
    void findNext();
    void searchSkipsOwnEntryAndUncheckedPersons();
    void columnsPerPerson();
    void toolTipFollowsTheBusyTime();
    void workingDaysDisplay();
    void proposalAndSelection();
    void okRefusesStartAfterEnd();
    void okHandsOverAndStores();
    void cancelStores();
    void failedRequestIsAskedAgain();
    void noServer();
    void staleReplyIsDropped();
    void initialLength_data();
    void initialLength();
    void fromTheEntryDialog();

private:
    // The usual start for tests that are not about the opening itself. Afterwards one request has
    // been made and answered with an empty week, so the next one is the second in
    // m_host->requests.
    void showWithAccounts();
    void clickFind();

    // Holds the settings that the dialog reads on opening and writes back on closing.
    ViewTestHost *m_view = nullptr;
    FakeBusyHost *m_host = nullptr;
    // Handed to the dialog as a plain pointer and deleted here after it.
    VelaEntry *m_entry = nullptr;
    VelaFindTimeDialog *m_dialog = nullptr;
    VelaAccountList m_accounts; // owned
};

void TestVelaFindTime::initTestCase()
{
    // Keeps the test away from the real configuration of whoever runs it, as the standard paths
    // now point to test locations.
    QStandardPaths::setTestModeEnabled(true);
    KLocalizedString::setApplicationDomain("orvia");
    // The typed dates depend on this locale: "11/03/2031" has to be read as 11 March, with the day
    // first.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // A Saturday: the dialog opens on the week of 24 February.
    VelaClock::setNowForTesting(QDateTime(march(1), QTime(8, 0)));
}

void TestVelaFindTime::init()
{
    // The settings of a window with working hours 9 to 17 on Monday to Friday.
    m_view = new ViewTestHost;
    // The settings are filled in before the dialog is made at the end of this function, because
    // its size and position come from them.
    VelaSettings &settings = m_view->settings;
    settings.workdayBegin = QTime(9, 0);
    settings.workdayEnd = QTime(17, 0);
    settings.workdays = {1, 2, 3, 4, 5};
    settings.splitterSizesFind1 = {620, 260};
    settings.splitterSizesFind2 = {220, 380};
    settings.findTimeGeometry = QSize(1040, 700);
    settings.findTimePosition = QPoint(0, 0);
    m_host = new FakeBusyHost;
    m_host->names = {{2, QStringLiteral("anna")}, {3, QStringLiteral("bob")}, {4, QStringLiteral("Room 1")}};
    // The dialog is given no host in its constructor; this default is where its requests go.
    VelaFindTimeHost::setDefault(m_host);
    m_entry = new VelaEntry;
    m_entry->type = 1;
    // The id by which the planner knows its own entry among the busy times. A busy time with 77
    // must neither block the search nor take a box.
    m_entry->globalid = 77;
    // One hour on a Monday, a week after the days that most searches start from. Tests that expect
    // no proposal check that the start is still 10 March, 14:00.
    m_entry->start = at(10, 14);
    m_entry->end = at(10, 15);
    // One person for each case: a required attendee, one without a server id, an optional one and
    // a resource. The ids 2, 3 and 4 match the names the fake host knows.
    m_accounts = {account(2, QStringLiteral("anna"), 0),
                  account(0, QStringLiteral("Ed Earl"), 0),
                  account(3, QStringLiteral("bob"), 1),
                  account(4, QStringLiteral("Room 1"), 2, 2)};
    m_dialog = new VelaFindTimeDialog(m_entry, nullptr);
}

// The dialog goes first, since it works with the entry and the host. The accounts can be deleted
// here because the planner made copies of them.
void TestVelaFindTime::cleanup()
{
    delete m_dialog;
    m_dialog = nullptr;
    delete m_entry;
    qDeleteAll(m_accounts);
    // The pointers in the list are dangling after qDeleteAll(), which leaves the list itself as it
    // was.
    m_accounts.clear();
    delete m_host;
    delete m_view;
}

// Setting the accounts sends the first request at once; showing the window adds no second one.
void TestVelaFindTime::showWithAccounts()
{
    m_dialog->setAccounts(m_accounts);
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
    // The week the dialog opened on.
    QCOMPARE(m_host->requests.size(), 1);
    // An empty answer for the week of 24 February. From here on nothing is open, and that week
    // will not be asked for again.
    m_host->reply();
}

// Goes through the real button rather than calling the search. A disabled button ignores the
// click, so this also depends on the button having been enabled again after an earlier search.
void TestVelaFindTime::clickFind()
{
    QTest::mouseClick(m_dialog->getSearchWidget()->getFindButton(), Qt::LeftButton);
}

// No accounts are set here, so the dialog can be looked at without a request under way.
void TestVelaFindTime::construction()
{
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Meeting Planner"));
    QVERIFY(m_dialog->isModal());
    QCOMPARE(m_dialog->helpTopic(), QStringLiteral("kapp-planner-dialog"));
    QDialogButtonBox *buttons = m_dialog->getButtonBox();
    QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Help | QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // Cancel is the default button, so a stray Return does not hand over a proposal.
    QVERIFY(buttons->button(QDialogButtonBox::Cancel)->isDefault());
    QVERIFY(!buttons->button(QDialogButtonBox::Ok)->isDefault());
    // The size from the settings of init(), not one worked out from the contents.
    QCOMPARE(m_dialog->size(), QSize(1040, 700));
    QCOMPARE(m_dialog->getDayView()->getMode(), 2);
    QVERIFY(m_dialog->getDayView()->getPermanentSelection());
    QCOMPARE(m_dialog->getPersonList()->whatsThis(),
             QStringLiteral("<p>List of attendees.</p><p>Uncheck the box before the name to deselect the attendee from search."));

    VelaFindTimeWidget *w = m_dialog->getSearchWidget();
    QCOMPARE(w->getLengthBox()->whatsThis(), QStringLiteral("Planned appointment length in hours or days."));
    QCOMPARE(w->getUnitChooser()->count(), 2);
    QCOMPARE(w->getUnitChooser()->itemText(0), QStringLiteral("hour(s)"));
    QCOMPARE(w->getUnitChooser()->itemText(1), QStringLiteral("day(s)"));
    QCOMPARE(w->getEarliest()->whatsThis(), QStringLiteral("Earliest starting time for the meeting."));
    QCOMPARE(w->getLatest()->whatsThis(), QStringLiteral("Latest ending time for the meeting."));
    QCOMPARE(w->getSearchFrom()->whatsThis(), QStringLiteral("First date to look for a suitable time."));
    QCOMPARE(w->getWorkDaysBox()->text(), QStringLiteral("Working days only"));
    QVERIFY(w->getWorkDaysBox()->isChecked());
    QCOMPARE(w->getWorkDaysBox()->whatsThis(), QStringLiteral("When checked, the meeting is planned on working days only."));
    QCOMPARE(w->getFindButton()->text(), QStringLiteral("&Find next"));
    QCOMPARE(w->getFindButton()->toolTip(), QStringLiteral("Find next free appointment time."));
    QVERIFY(!w->getFindButton()->whatsThis().isEmpty());
    QCOMPARE(w->getStart()->whatsThis(), QStringLiteral("Start time for the proposed appointment."));
    QCOMPARE(w->getEnd()->whatsThis(), QStringLiteral("Ending time for the proposed appointment."));
    // The labels have no accessors and are looked up by their exact text. The blank before "Ends
    // at" belongs to the text and is needed for the match.
    for (const QString &text : {QStringLiteral("Find free time for"),
                                QStringLiteral("Begin earliest at"),
                                QStringLiteral("End latest by"),
                                QStringLiteral("Start search from"),
                                QStringLiteral("Proposed appointment starts at"),
                                QStringLiteral(" Ends at")}) {
        bool found = false;
        for (const QLabel *label : w->findChildren<QLabel *>())
            found = found || label->text() == text;
        // Names the missing label in the output, which a plain QVERIFY in a loop would not.
        QVERIFY2(found, qPrintable(text));
    }

    // Working hours of the settings, the entry's times, and the week of today.
    QCOMPARE(w->getEarliest()->getTime(), QTime(9, 0));
    QCOMPARE(w->getLatest()->getTime(), QTime(17, 0));
    // One widget type serves for both purposes: the earliest time hides its date part, the search
    // date hides its time part.
    QVERIFY(w->getEarliest()->isDateHidden());
    QVERIFY(w->getSearchFrom()->isTimeHidden());
    // The search starts from the entry's day while the display starts from today. That is why this
    // is the 10th and getDate() below is the 1st.
    QCOMPARE(w->getSearchFrom()->getDate(), march(10));
    QCOMPARE(w->getStart()->getDateTime(), at(10, 14));
    QCOMPARE(w->getEnd()->getDateTime(), at(10, 15));
    QCOMPARE(w->getLengthBox()->value(), 1);
    QCOMPARE(w->getUnitChooser()->currentIndex(), 0);
    QCOMPARE(m_dialog->getDate(), march(1));
    // Monday, 3 March less seven days is 24 February, the Monday of the week that Saturday, 1
    // March belongs to.
    QCOMPARE(m_dialog->getDayView()->getFirstDate(), march(3).addDays(-7));
    // Nobody to ask about yet.
    QVERIFY(m_host->requests.isEmpty());
    QVERIFY(!m_dialog->isRetrieving());
}

// The position is read while the dialog is being built, so the one made by init() is of no use
// here and is replaced after the setting has changed. cleanup() deletes the new one through the
// same member.
void TestVelaFindTime::positionFromSettings()
{
    delete m_dialog;
    m_view->settings.findTimePosition = QPoint(37, 41);
    m_dialog = new VelaFindTimeDialog(m_entry, nullptr);
    QCOMPARE(m_dialog->pos(), QPoint(37, 41));
}

// Follows the accounts into the three groups of the tree and from there into the display, where
// each checked person with a server id gets a column.
void TestVelaFindTime::personList()
{
    showWithAccounts();
    VelaFindTimePersonList *list = m_dialog->getPersonList();
    QTreeWidget *tree = list->getListView();
    QCOMPARE(tree->topLevelItemCount(), 3);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("Attendees"));
    QCOMPARE(tree->topLevelItem(1)->text(0), QStringLiteral("Optional"));
    QCOMPARE(tree->topLevelItem(2)->text(0), QStringLiteral("Resources"));
    for (int i = 0; i < 3; ++i)
        QVERIFY(tree->topLevelItem(i)->isExpanded());
    // anna and Ed Earl both have attendee 0 and keep the order in which they were handed in, so Ed
    // is child 1.
    QCOMPARE(tree->topLevelItem(0)->childCount(), 2);
    QCOMPARE(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("anna"));
    QCOMPARE(tree->topLevelItem(1)->child(0)->text(0), QStringLiteral("bob"));
    QCOMPARE(tree->topLevelItem(2)->child(0)->text(0), QStringLiteral("Room 1"));

    // A person from the address book has no busy times to show: unchecked, and it stays so.
    auto *ed = static_cast<VelaFindTimePersonListItem *>(tree->topLevelItem(0)->child(1));
    QCOMPARE(ed->text(0), QStringLiteral("Ed Earl"));
    QVERIFY(!ed->isChecked());
    // With neither flag set the user cannot tick the row, so a person without a server id stays
    // out of the search and the display.
    QVERIFY(!(ed->flags() & Qt::ItemIsEnabled));
    QVERIFY(!(ed->flags() & Qt::ItemIsUserCheckable));

    QList<quint32> ids;
    for (const VelaAccount *a : list->getSelected())
        ids << a->id;
    // In the order of the tree, group by group. Ed is missing because he is unchecked.
    QCOMPARE(ids, (QList<quint32>{2, 3, 4}));
    QCOMPARE(m_dialog->getVisibleCount(), 3);
    QCOMPARE(m_dialog->getColumn(2), 0);
    QCOMPARE(m_dialog->getColumn(3), 1);
    QCOMPARE(m_dialog->getColumn(4), 2);
    // -1 means no column. Columns are counted over the checked persons from 0, so leaving Ed out
    // makes no gap between anna and bob.
    QCOMPARE(m_dialog->getColumn(0), -1);

    // Space on bob's row unchecks him; the columns close up.
    tree->setFocus();
    // The key is sent to the viewport and acts on the current item, so bob's row has to be made
    // current beforehand.
    tree->setCurrentItem(tree->topLevelItem(1)->child(0));
    QTest::keyClick(tree->viewport(), Qt::Key_Space);
    QTRY_VERIFY(!static_cast<VelaFindTimePersonListItem *>(tree->topLevelItem(1)->child(0))->isChecked());
    QCOMPARE(m_dialog->getVisibleCount(), 2);
    QCOMPARE(m_dialog->getColumn(3), -1);
    // With bob gone the room moves up from column 2 to column 1; anna in column 0 is not affected.
    QCOMPARE(m_dialog->getColumn(4), 1);
    // The planner keeps copies: the accounts handed in are not touched.
    QVERIFY(!m_dialog->getAccounts().contains(m_accounts.first()));
    // Unchecking takes a person out of the columns but not out of the planner, so all four
    // accounts are still there.
    QCOMPARE(m_dialog->getAccounts().size(), 4);
}

// One request covers one week. The planner keeps the weeks it has received and asks only when the
// display reaches one it does not have.
void TestVelaFindTime::requestsWeekByWeek()
{
    // The spy is in place before the accounts are set, so the single signal counted after the
    // reply stands for the whole opening.
    QSignalSpy arrived(m_dialog, &VelaFindTimeDialog::newAccounts);
    m_dialog->setAccounts(m_accounts);
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
    QCOMPARE(m_host->requests.size(), 1);
    // The persons with a server id, and the week from Monday to Monday.
    QCOMPARE(m_host->requests.first(), VelaRequest::userBusyData({2, 3, 4}, march(3).addDays(-7)));
    QVERIFY(m_host->requests.first().contains(QStringLiteral("<id>2</id>")));
    // Ed's id of 0 is no server id and must not be sent.
    QVERIFY(!m_host->requests.first().contains(QStringLiteral("<id>0</id>")));
    QVERIFY(m_dialog->isRetrieving());

    m_host->reply({busy(2, at(1, 10), at(1, 11))});
    QCOMPARE(arrived.count(), 1);
    QVERIFY(!m_dialog->isRetrieving());
    // A list exists from the first reply on; before that getBusyEntries() gives null.
    QCOMPARE(m_dialog->getBusyEntries()->size(), 1);

    // The next week is asked for; going back uses what came.
    QTest::mouseClick(m_dialog->getDayView()->getNextButton(), Qt::LeftButton);
    // A step forward is seven days, from Saturday the 1st to Saturday the 8th. The request
    // nevertheless starts at the Monday of that week, the 3rd.
    QCOMPARE(m_dialog->getDate(), march(8));
    QCOMPARE(m_host->requests.size(), 2);
    QCOMPARE(m_host->requests.last(), VelaRequest::userBusyData({2, 3, 4}, march(3)));
    m_host->reply();
    QTest::mouseClick(m_dialog->getDayView()->getPrevButton(), Qt::LeftButton);
    QCOMPARE(m_dialog->getDate(), march(1));
    // Still two requests: the week of 24 February was answered before.
    QCOMPARE(m_host->requests.size(), 2);
    // Forward again by one week, this time by a direct call. That week came with an empty reply,
    // and having no entries does not make it unknown.
    m_dialog->moveTo(1);
    QCOMPARE(m_host->requests.size(), 2);
    // Three less four days is 27 February, inside the first week received but without a busy time.
    QCOMPARE(m_dialog->getEntries(march(3).addDays(-4)).size(), 0);
    // 1 March is a Saturday: the entry is there, though the working week does not show it.
    QCOMPARE(m_dialog->getEntries(march(1)).size(), 1);
    // An invalid date does not filter by day, so the entry of 1 March is found here too.
    QCOMPARE(m_dialog->getEntries(QDate()).size(), 1);

    // A new opening discards what was received and asks again.
    m_dialog->setAccounts(m_accounts);
    // The list is dropped right away, not when the new reply comes, so old busy times cannot be
    // taken for those of the new accounts.
    QVERIFY(!m_dialog->getBusyEntries());
    QCOMPARE(m_host->requests.size(), 3);
}

// Runs the search twice over one week. The first click has to wait for the server; the second
// works with what has arrived and goes on from the proposal then standing.
void TestVelaFindTime::findNext()
{
    showWithAccounts();
    VelaFindTimeWidget *w = m_dialog->getSearchWidget();
    // Another day than the proposal's (10 March): the search begins at the earliest time.
    w->getSearchFrom()->setDate(march(3));
    clickFind();
    // The week of 3 March is not in yet: the search waits for it.
    QCOMPARE(m_host->requests.size(), 2);
    // The button stays disabled for as long as the search waits, so it cannot be started twice.
    QVERIFY(w->isSearching());
    QVERIFY(!w->getFindButton()->isEnabled());
    // The reply is delivered by a direct signal, and the waiting search is finished when this
    // returns. The checks below therefore need no waiting.
    m_host->reply({busy(2, at(3, 10), at(3, 11))});

    QVERIFY(!w->isSearching());
    QVERIFY(w->getFindButton()->isEnabled());
    // anna is busy from ten to eleven, and the working day begins at nine. The hour from nine to
    // ten fits exactly: ending when a busy time begins is no clash.
    QCOMPARE(w->getStart()->getDateTime(), at(3, 9));
    QCOMPARE(w->getEnd()->getDateTime(), at(3, 10));
    // The day to search from is left as it was, which lets the second click begin on the same day.
    QCOMPARE(w->getSearchFrom()->getDate(), march(3));
    // The display went to the day and shows the proposal.
    QCOMPARE(m_dialog->getDate(), march(3));
    QCOMPARE(m_dialog->getDayView()->getFirstDate(), march(3));
    QCOMPARE(m_dialog->getDayView()->getSelectionStart(), at(3, 9));
    QCOMPARE(m_dialog->getDayView()->getSelectionEnd(), at(3, 10));

    // Again: after this proposal, past the busy hour.
    clickFind();
    QCOMPARE(m_host->requests.size(), 2);
    // The search continues behind the proposal of nine o'clock. Ten o'clock meets anna's busy
    // hour, so the next free hour is eleven to twelve.
    QCOMPARE(w->getStart()->getDateTime(), at(3, 11));
    QCOMPARE(w->getEnd()->getDateTime(), at(3, 12));
}

// Two kinds of busy time must not block a proposal: that of the meeting being planned, and those
// of persons who are unchecked.
void TestVelaFindTime::searchSkipsOwnEntryAndUncheckedPersons()
{
    showWithAccounts();
    VelaFindTimeWidget *w = m_dialog->getSearchWidget();
    w->getSearchFrom()->setDate(march(3));
    clickFind();
    // anna's busy time is this very entry (its own global id), bob is busy at nine.
    m_host->reply({busy(2, at(3, 9), at(3, 12), 77), busy(3, at(3, 9), at(3, 10))});
    // bob blocks nine to ten. anna's entry would block until twelve, but it carries id 77 and is
    // passed over, so ten o'clock is proposed.
    QCOMPARE(w->getStart()->getDateTime(), at(3, 10));
    // The one box is bob's; the planned entry is left out of the display as well as of the search.
    QCOMPARE(dayOf(m_dialog->getDayView(), march(3))->getBoxes().size(), 1);

    // Without bob, nine o'clock is free.
    QTreeWidget *tree = m_dialog->getPersonList()->getListView();
    tree->topLevelItem(1)->child(0)->setCheckState(0, Qt::Unchecked);
    // The proposal is moved away from 3 March first. With a proposal standing on the day searched
    // from, the search would go on after it and could not return to nine o'clock.
    w->getStart()->setDateTime(at(10, 14));
    w->getEnd()->setDateTime(at(10, 15));
    w->getSearchFrom()->setDate(march(3));
    // No reply follows, as the week is known already. The search uses the list as it stands, now
    // without bob.
    clickFind();
    QCOMPARE(w->getStart()->getDateTime(), at(3, 9));
    QCOMPARE(w->getEnd()->getDateTime(), at(3, 10));
}

// Checks the boxes' geometry. The day is cut into as many equal columns as there are persons
// checked, and a box takes its place across from the person and its place down from the time.
void TestVelaFindTime::columnsPerPerson()
{
    m_dialog->resize(1000, 700);
    showWithAccounts();
    // Moves the display to the week of 3 March, which has not been received yet, and so brings up
    // the second request.
    m_dialog->setDate(march(4));
    QCOMPARE(m_host->requests.size(), 2);
    // Four busy times, of which the last one has the planned entry's id and must not show. It lies
    // apart from anna's other one, so a box for it would be noticed in the count.
    m_host->reply({busy(2, at(4, 9), at(4, 10)), busy(3, at(4, 9), at(4, 11)), busy(4, at(4, 13), at(4, 14)), busy(2, at(4, 15), at(4, 16), 77)});
    VelaDay *day = dayOf(m_dialog->getDayView(), march(4));
    QVERIFY(day);
    // The day gets its width from the layout some time after the window shows. The columns are
    // measured only once there is a usable one.
    QTRY_VERIFY(day->width() > 60);
    // Places the boxes for the width the day has now, so that the figures below are taken from the
    // same state as the geometry they are compared with.
    day->relayout();
    // Whole-number division, as the display does it: a day 200 wide has columns of 66.
    const int w = day->width() / 3;
    const int h = day->getHourInterval();
    VelaDayEntry *anna = boxOf(day, 2);
    VelaDayEntry *bob = boxOf(day, 3);
    VelaDayEntry *room = boxOf(day, 4);
    QVERIFY(anna && bob && room);
    // The own entry takes no box.
    QCOMPARE(day->getBoxes().size(), 3);
    QCOMPARE(anna->geometry(), QRect(0, 9 * h, w, h));
    // bob is in column 1 from nine to eleven: he starts at x = w and y = 9 * h and is two hours
    // high. The others follow the same rule with one hour.
    QCOMPARE(bob->geometry(), QRect(w, 9 * h, w, 2 * h));
    QCOMPARE(room->geometry(), QRect(2 * w, 13 * h, w, h));
    QCOMPARE(anna->getBgColor(), QColor(Qt::lightGray));
    // The colour goes by column, not by person: grey for columns 0 and 2, white for 1.
    QCOMPARE(bob->getBgColor(), QColor(Qt::white));
    QCOMPARE(room->getBgColor(), QColor(Qt::lightGray));
    QVERIFY(anna->toolTip().contains(QStringLiteral("anna")));
    QVERIFY(room->toolTip().contains(QStringLiteral("Room 1")));

    // Unchecking bob hides his column; the room moves into the second.
    QTreeWidget *tree = m_dialog->getPersonList()->getListView();
    tree->topLevelItem(1)->child(0)->setCheckState(0, Qt::Unchecked);
    day->relayout();
    QVERIFY(!boxOf(day, 3));
    // Looked up anew after the relayout rather than trusting the earlier pointer.
    room = boxOf(day, 4);
    QVERIFY(room);
    // Two columns are left, so each is half the day wide and the room starts in the middle. Its
    // height and its place down the day do not change.
    QCOMPARE(room->geometry(), QRect(day->width() / 2, 13 * h, day->width() / 2, h));
    // The room was grey in column 2 and turns white in column 1.
    QCOMPARE(room->getBgColor(), QColor(Qt::white));

    // Nobody checked: nothing shows.
    tree->topLevelItem(0)->child(0)->setCheckState(0, Qt::Unchecked);
    tree->topLevelItem(2)->child(0)->setCheckState(0, Qt::Unchecked);
    day->relayout();
    QCOMPARE(m_dialog->getVisibleCount(), 0);
    // Either way of vanishing is accepted, as boxOf() gives null for a hidden box as well as for a
    // missing one.
    QVERIFY(!boxOf(day, 2) && !boxOf(day, 4));
}

// The day widgets stay while the weeks change beneath them, so a tip left over from the previous
// week would name the wrong person.
void TestVelaFindTime::toolTipFollowsTheBusyTime()
{
    showWithAccounts();
    m_dialog->setDate(march(4));
    m_host->reply({busy(2, at(4, 9), at(4, 10))});
    VelaDay *day = dayOf(m_dialog->getDayView(), march(4));
    QVERIFY(day);
    QVERIFY(boxOf(day, 2));
    // Compared as a whole, markup included, so that nothing of an earlier tip can hang on to the
    // name.
    QCOMPARE(boxOf(day, 2)->toolTip(), QStringLiteral("<qt>anna</qt>"));

    // The next week, the same column shows the room's busy time.
    QTest::mouseClick(m_dialog->getDayView()->getNextButton(), Qt::LeftButton);
    m_host->reply({busy(4, at(11, 9), at(11, 10))});
    // The same widget as before, now standing for the Tuesday one week later.
    QCOMPARE(day->getDate(), march(11));
    QCOMPARE(day->getBoxes().size(), 1);
    QVERIFY(boxOf(day, 4));
    QCOMPARE(boxOf(day, 4)->toolTip(), QStringLiteral("<qt>Room 1</qt>"));
    // Back to what came before: anna's busy time again, told by its tip.
    QTest::mouseClick(m_dialog->getDayView()->getPrevButton(), Qt::LeftButton);
    // The opening, the week of the 3rd and the week of the 10th make three; the way back asks for
    // nothing.
    QCOMPARE(m_host->requests.size(), 3);
    QCOMPARE(day->getDate(), march(4));
    QCOMPARE(day->getBoxes().size(), 1);
    QVERIFY(boxOf(day, 2));
    QCOMPARE(boxOf(day, 2)->toolTip(), QStringLiteral("<qt>anna</qt>"));
}

// The tick box for working days governs the search and the display alike, and the small calendar
// marks the same days as the display.
void TestVelaFindTime::workingDaysDisplay()
{
    showWithAccounts();
    VelaDayView *view = m_dialog->getDayView();
    m_dialog->setDate(march(5));
    // Five days because the settings name Monday to Friday as working days. The 5th is a
    // Wednesday, so the view begins two days earlier.
    QCOMPARE(view->getSize(), 5);
    QCOMPARE(view->getFirstDate(), march(3));
    QCOMPARE(m_dialog->getDayPicker()->highlightStart(), march(3));
    QCOMPARE(m_dialog->getDayPicker()->highlight(), 5);

    // Unticked: the whole week from Monday.
    QTest::mouseClick(m_dialog->getSearchWidget()->getWorkDaysBox(), Qt::LeftButton);
    QVERIFY(!m_dialog->getSearchWidget()->isWorkDays());
    QCOMPARE(view->getSize(), 7);
    QCOMPARE(view->getFirstDate(), march(3));
    QCOMPARE(m_dialog->getDayPicker()->highlight(), 7);
    // Changing the number of days shown does not move the chosen date.
    QCOMPARE(m_dialog->getDate(), march(5));
}

// The proposal and the selection in the display follow each other, and this goes through both
// directions: first from the date fields to the display, then from a press in the display to the
// fields.
void TestVelaFindTime::proposalAndSelection()
{
    showWithAccounts();
    m_dialog->setDate(march(10));
    // Answers the request for the week of 10 March, so that nothing is open while the fields are
    // edited.
    m_host->reply();
    VelaFindTimeWidget *w = m_dialog->getSearchWidget();
    VelaDayView *view = m_dialog->getDayView();
    // polish() showed the entry's time as the proposal.
    QCOMPARE(view->getSelectionStart(), at(10, 14));
    QCOMPARE(view->getSelectionEnd(), at(10, 15));

    // Typing another date into the proposal moves the selection with it.
    KLineEdit *startDate = w->getStart()->getDateEdit();
    // Selected in full so that the typing replaces the old date. Real key presses are used because
    // a changed text has to reach the display just as it does for a user.
    startDate->selectAll();
    QTest::keyClicks(startDate, QStringLiteral("11/03/2031"));
    QCOMPARE(w->getStart()->getDate(), march(11));
    // A start after the end selects nothing.
    QVERIFY(!view->hasSelection());
    KLineEdit *endDate = w->getEnd()->getDateEdit();
    endDate->selectAll();
    QTest::keyClicks(endDate, QStringLiteral("11/03/2031"));
    // Only the dates were typed, so the times of 14:00 and 15:00 are still those of the entry.
    QCOMPARE(view->getSelectionStart(), at(11, 14));
    QCOMPARE(view->getSelectionEnd(), at(11, 15));

    // A press in the display proposes that half hour.
    VelaDay *day = dayOf(view, march(12));
    QVERIFY(day);
    const int h = day->getHourInterval();
    // The day is taller than the part on view, so eleven o'clock is scrolled into sight before the
    // press.
    view->getScroll()->ensureVisible(0, 11 * h + h / 4, 0, 0);
    QTest::mouseClick(day, Qt::LeftButton, Qt::NoModifier, QPoint(day->width() / 2, 11 * h + h / 4));
    // A quarter of an hour's height below the line for eleven lies in the slot from 11:00 to
    // 11:30. The press takes that slot as it is, not the length of one hour set for the search.
    QCOMPARE(w->getStart()->getDateTime(), at(12, 11));
    QCOMPARE(w->getEnd()->getDateTime(), at(12, 11, 30));
}

// OK with the times the wrong way round opens a message and leaves the planner as it is.
void TestVelaFindTime::okRefusesStartAfterEnd()
{
    showWithAccounts();
    QSignalSpy chosen(m_dialog, &VelaFindTimeDialog::dateTimeChosen);
    // The end is still 15:00, an hour before this start.
    m_dialog->getSearchWidget()->getStart()->setDateTime(at(10, 16));
    // The planner itself is modal; only the box it opens is answered.
    ModalAnswerer box(QDialog::staticMetaObject, ModalAnswerer::press(QDialogButtonBox::RejectRole));
    // The answerer has to exist before this click, because the message box may keep control until
    // it is closed.
    QTest::mouseClick(m_dialog->getButtonBox()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QTRY_VERIFY(box.answered());
    QVERIFY2(box.texts().contains(QStringLiteral("Start time may not be later than end time.")), qPrintable(box.texts().join(QLatin1Char('|'))));
    QVERIFY(m_dialog->isVisible());
    // Nobody was told about the times, so no entry dialog can have taken over a start after its
    // end.
    QCOMPARE(chosen.count(), 0);
}

// OK does two things: it sends the proposal out once, and it writes the window's layout to the
// settings.
void TestVelaFindTime::okHandsOverAndStores()
{
    showWithAccounts();
    QSignalSpy chosen(m_dialog, &VelaFindTimeDialog::dateTimeChosen);
    QSignalSpy finished(m_dialog, &QDialog::finished);
    VelaFindTimeWidget *w = m_dialog->getSearchWidget();
    w->getStart()->setDateTime(at(12, 9));
    w->getEnd()->setDateTime(at(12, 10, 30));
    m_dialog->getOuterSplitter()->setSizes({500, 300});
    // Read back rather than taken as {500, 300}, since the splitter fits the sizes it is given to
    // the room it has.
    const QList<int> outer = m_dialog->getOuterSplitter()->sizes();
    QTest::mouseClick(m_dialog->getButtonBox()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.first().at(0).toDateTime(), at(12, 9));
    QCOMPARE(chosen.first().at(1).toDateTime(), at(12, 10, 30));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).toInt(), int(QDialog::Accepted));
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(m_view->settings.splitterSizesFind1, outer);
    QCOMPARE(m_view->settings.splitterSizesFind2, m_dialog->getInnerSplitter()->sizes());
    QCOMPARE(m_view->settings.findTimeGeometry, m_dialog->size());
    QCOMPARE(m_view->settings.findTimePosition, m_dialog->pos());
}

// The layout is kept on Cancel too; only the proposal is thrown away.
void TestVelaFindTime::cancelStores()
{
    showWithAccounts();
    QSignalSpy chosen(m_dialog, &VelaFindTimeDialog::dateTimeChosen);
    // Differs from the 1040 by 700 of init(), so the comparison at the end cannot succeed on the
    // old value.
    m_dialog->resize(1090, 730);
    QTest::mouseClick(m_dialog->getButtonBox()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(chosen.count(), 0);
    QCOMPARE(m_view->settings.findTimeGeometry, QSize(1090, 730));
}

// A week counts as known when a reply has come, not when it was asked for. After a failure the
// same week must therefore be requested once more.
void TestVelaFindTime::failedRequestIsAskedAgain()
{
    showWithAccounts();
    VelaFindTimeWidget *w = m_dialog->getSearchWidget();
    w->getSearchFrom()->setDate(march(3));
    clickFind();
    QCOMPARE(m_host->requests.size(), 2);
    QVERIFY(!w->getFindButton()->isEnabled());

    // No reply is coming: the search ends without a proposal and may be started again.
    m_host->fail();
    QVERIFY(!w->isSearching());
    QVERIFY(w->getFindButton()->isEnabled());
    QVERIFY(!m_dialog->isRetrieving());
    // Still the entry's own time: a search that could not see the busy times makes no proposal.
    QCOMPARE(w->getStart()->getDateTime(), at(10, 14));

    clickFind();
    QCOMPARE(m_host->requests.size(), 3);
    // The request at index 1 is the one that failed, index 0 being the opening. The repetition has
    // the same persons and the same week.
    QCOMPARE(m_host->requests.last(), m_host->requests.at(1));
    m_host->reply();
    // An empty week leaves the first working hour free.
    QCOMPARE(w->getStart()->getDateTime(), at(3, 9));
}

void TestVelaFindTime::noServer()
{
    // Set before the accounts, so the request made on opening is refused as well. The answerer
    // below is made for the box that the click on the button brings up.
    m_host->refusal = QStringLiteral("Please set server connection settings in Settings -> Configuring Orvia.");
    m_dialog->setAccounts(m_accounts);
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
    VelaFindTimeWidget *w = m_dialog->getSearchWidget();
    ModalAnswerer box(QDialog::staticMetaObject, ModalAnswerer::press(QDialogButtonBox::RejectRole));
    clickFind();
    QTRY_VERIFY(box.answered());
    QVERIFY2(box.texts().contains(m_host->refusal), qPrintable(box.texts().join(QLatin1Char('|'))));
    // Nothing is proposed without knowing the busy times.
    QCOMPARE(w->getStart()->getDateTime(), at(10, 14));
    QVERIFY(w->getFindButton()->isEnabled());
    QVERIFY(!w->isSearching());
}

// Replies carry no mark of the opening they belong to on their way through the fake host. The
// dialog has to tell them apart itself, and both requests here are open at the same time.
void TestVelaFindTime::staleReplyIsDropped()
{
    m_dialog->setAccounts(m_accounts);
    // Opened again before the first reply came.
    m_dialog->setAccounts(m_accounts);
    QCOMPARE(m_host->requests.size(), 2);
    // Goes to the older request. anna's entry must not appear, and the planner must go on waiting
    // for the newer one.
    m_host->reply({busy(2, at(1, 10), at(1, 11))});
    QVERIFY(!m_dialog->getBusyEntries());
    QVERIFY(m_dialog->isRetrieving());
    m_host->reply({busy(3, at(1, 12), at(1, 13))});
    QVERIFY(!m_dialog->isRetrieving());
    QCOMPARE(m_dialog->getBusyEntries()->size(), 1);
    // bob's entry came with the second reply, which shows that this one was taken and not the
    // first.
    QCOMPARE(m_dialog->getBusyEntries()->first()->user, quint32(3));
}

// The rows give an entry's times and the length that the search should start with. Unit 0 is hours
// and unit 1 is days, as in the chooser.
void TestVelaFindTime::initialLength_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<bool>("noTime");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("unit");
    QTest::newRow("two hours") << at(10, 9) << at(10, 11) << false << 2 << 0;
    // Half an hour would round down to nothing; one hour is the least.
    QTest::newRow("half an hour looks for an hour") << at(10, 9) << at(10, 9, 30) << false << 1 << 0;
    // 23 and a half hours are cut to 23. Below a full day the length stays in hours.
    QTest::newRow("23 hours") << at(10, 0) << at(10, 23, 30) << false << 23 << 0;
    // From 24 hours on it is counted in days, and the two hours over are dropped.
    QTest::newRow("26 hours are a day") << at(10, 8) << at(11, 10) << false << 1 << 1;
    QTest::newRow("three days") << at(10, 9) << at(13, 9) << false << 3 << 1;
    // Without times both end days count, so the 10th and the 11th make two. By the clock it is a
    // minute short of 48 hours, which would give one.
    QTest::newRow("whole days count their days") << at(10, 0) << at(11, 23, 59) << true << 2 << 1;
}

void TestVelaFindTime::initialLength()
{
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(bool, noTime);
    QFETCH(int, number);
    QFETCH(int, unit);
    m_entry->start = start;
    m_entry->end = end;
    m_entry->notime = noTime;
    // Sets the same entry again after its times were changed. The dialog works out the length from
    // the entry here, so it needs neither accounts nor a window on screen.
    m_dialog->setEntry(m_entry);
    QCOMPARE(m_dialog->getSearchWidget()->getLengthBox()->value(), number);
    QCOMPARE(m_dialog->getSearchWidget()->getUnitChooser()->currentIndex(), unit);
    QCOMPARE(m_dialog->getSearchWidget()->getSearchFrom()->getDate(), start.date());
}

// The whole way round: entry dialog, planner, search, and back into the fields of the entry
// dialog. The dialog made by init() has no accounts and stays silent, so the requests counted here
// belong to the planner opened by the button.
void TestVelaFindTime::fromTheEntryDialog()
{
    DialogTestHost host;
    host.doc->setUserId(2);
    VelaEntry *entry = host.doc->newEntry(VelaWire::Event, at(10, 14), at(10, 15));
    entry->globalid = 91;
    entry->accounts = {account(2, QStringLiteral("anna"), 0), account(3, QStringLiteral("bob"), 1)};
    // The entry is to look after these accounts; unlike m_accounts they are not deleted by the
    // test.
    entry->ownsAccounts = true;
    host.doc->addEntry(entry);
    auto *dialog = new VelaEntryDialog(&host, entry, host.window);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    dialog->setCurrentPage(dialog->attendeesPage());
    // The times shown, not yet stored, are where the planner starts.
    dialog->startField()->setDateTime(at(11, 10));
    // Two hours, against one in the stored entry, so the length shows which of the two the planner
    // took.
    dialog->endField()->setDateTime(at(11, 12));

    QVERIFY(dialog->plannerButton()->isEnabled());
    QTest::mouseClick(dialog->plannerButton(), Qt::LeftButton);
    // A weak pointer, used at the end to see that the planner goes away together with the entry
    // dialog.
    QPointer<VelaFindTimeDialog> planner = dialog->findTimeDialog();
    QVERIFY(planner);
    QVERIFY(QTest::qWaitForWindowExposed(planner));
    QCOMPARE(planner->getEntry(), entry);
    QCOMPARE(planner->getAccounts().size(), 2);
    // bob's role has to survive the copying, or he would land in the wrong group.
    QCOMPARE(planner->getAccounts().at(1)->attendee, 1);
    QCOMPARE(planner->getPersonList()->getListView()->topLevelItem(1)->child(0)->text(0), QStringLiteral("bob"));
    VelaFindTimeWidget *w = planner->getSearchWidget();
    QCOMPARE(w->getStart()->getDateTime(), at(11, 10));
    QCOMPARE(w->getLengthBox()->value(), 2);
    QCOMPARE(m_host->requests.size(), 1);
    m_host->reply();

    w->getSearchFrom()->setDate(march(12));
    QTest::mouseClick(w->getFindButton(), Qt::LeftButton);
    m_host->reply({busy(3, at(12, 9), at(12, 10, 30))});
    // bob is busy until 10:30, and the two hours from there are free. The proposal starts right at
    // the end of a busy time and is not moved on to a full hour.
    QCOMPARE(w->getStart()->getDateTime(), at(12, 10, 30));
    QTest::mouseClick(planner->getButtonBox()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QVERIFY(!planner->isVisible());
    // The fields have changed although the entry dialog itself has not been confirmed.
    QCOMPARE(dialog->startField()->getDateTime(), at(12, 10, 30));
    QCOMPARE(dialog->endField()->getDateTime(), at(12, 12, 30));

    // A second press shows the same planner again, with the accounts as they are now.
    QTest::mouseClick(dialog->plannerButton(), Qt::LeftButton);
    // The planner was only hidden by OK, and the second press brings back the same object with the
    // times that the fields now hold.
    QCOMPARE(dialog->findTimeDialog(), planner.data());
    QVERIFY(planner->isVisible());
    QCOMPARE(w->getStart()->getDateTime(), at(12, 10, 30));
    planner->reject();
    // Deleted before host goes out of scope, as the dialog works with host and with the entry in
    // its document.
    delete dialog;
    QVERIFY(!planner);
}

ORVIA_TEST_MAIN(TestVelaFindTime)

#include "testvelafindtime.moc"

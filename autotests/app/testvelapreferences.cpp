// SPDX-License-Identifier: GPL-2.0-or-later
// The preferences dialog of a calendar window: filling, write-back, refusals,
// the password digest, Cancel, and the rights page against a real orvia-server.
#include "app/velaapp.h"
#include "app/velapreferences.h"
#include "app/velasettings.h"
#include "apptestenv.h"
#include "document/veladoc.h"
#include "model/velawire.h"
#include "net/uxsecurity.h"
#include "net/velaconnection.h"
#include "net/velapassword.h"
#include "net/velarequest.h"
#include "views/velamainview.h"
#include "widgets/uxfileedit.h"
#include "widgets/uxfontbutton.h"
#include "widgets/uxtable.h"
#include "widgets/uxtimeinput.h"
#include "widgets/velareminderwidget.h"
#include "widgets/velaweekdaywidget.h"

#include "testsupport/testmain.h"
#include "testsupport/testwindow.h"
#include "testsupport/velaserverprocess.h"

#include <KActionCollection>
#include <KColorButton>
#include <KComboBox>
#include <KConfigGroup>
#include <KLineEdit>
#include <KLocalizedString>
#include <KPageWidgetItem>
#include <KSharedConfig>

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace
{
// Milliseconds, the upper limit for a wait on the server. The waits end as soon as their condition
// holds, so a large value costs time only when something fails.
const int Patience = 20000;

/**
 * Answers the modal dialogs that open while it lives, other than the
 * preferences dialog itself (which is modal too): each new one is recorded
 * and handed to the next handler; without a handler it is closed (an error
 * box has nothing else to answer).
 */
class ModalAnswers : public QObject
{
public:
    // The timer keeps ticking inside the event loop of a modal dialog. That is how a dialog gets
    // answered while the click that opened it has not returned yet, and why the object must exist
    // before that click.
    ModalAnswers()
    {
        connect(&m_timer, &QTimer::timeout, this, &ModalAnswers::poll);
        m_timer.start(5);
    }

    // A queue: a new dialog takes the handler at the front. A running handler may append more for
    // the dialogs it is about to cause, as passwordNotConfirmed() does.
    QList<std::function<void(QDialog *)>> handlers;
    // One title for a recorded dialog, so its length is the number of dialogs seen; texts gets one
    // item for a label with wording and may be longer.
    QStringList titles;
    QStringList texts;

    int count() const
    {
        return titles.count();
    }

private:
    // Runs on a timer tick and looks at the topmost modal dialog. m_last keeps a dialog that stays
    // open from being recorded again on the next tick.
    void poll()
    {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog == m_last || qobject_cast<VelaPreferences *>(dialog))
            return;
        m_last = dialog;
        // A dialog that is kept and shown again counts as new.
        connect(dialog, &QDialog::finished, this, [this, dialog]() {
            // Another dialog may have opened on top and taken the place in m_last; then the end of
            // this one must not clear it. When the upper dialog ends, m_last becomes null and the
            // lower one, still open, is recorded again and takes the next handler.
            if (m_last == dialog)
                m_last = nullptr;
        });
        titles << dialog->windowTitle();
        const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
        for (const QLabel *label : labels) {
            if (!label->text().isEmpty())
                texts << label->text();
        }
        // The dialog is the context of the call, so the handler is dropped if the dialog is
        // destroyed before its turn. The handler is taken out of the list at once, which leaves
        // the list free to change while it runs.
        if (!handlers.isEmpty()) {
            // Outside this timer's own call: a handler may open the next dialog and wait in it,
            // and a timer does not fire again while its call is running.
            QTimer::singleShot(0, dialog, [handler = handlers.takeFirst(), dialog]() {
                handler(dialog);
            });
            return;
        }
        // Unexpected: closed, so that the test fails on what follows instead of hanging.
        dialog->reject();
    }

    QTimer m_timer;
    // A QPointer, so a destroyed dialog reads as null and a later one at the same address still
    // counts as new.
    QPointer<QDialog> m_last;
};

// Types the confirmation into the password dialog and presses OK.
std::function<void(QDialog *)> confirmWith(const QString &text, QString *shown = nullptr)
{
    // The text is copied into the handler, but shown is a bare pointer: the string behind it must
    // live until the dialog has been answered. The handler runs later, from the event loop, not in
    // this call.
    return [text, shown](QDialog *dialog) {
        auto *password = qobject_cast<VelaPassword *>(dialog);
        if (!password) {
            // Some other dialog came up in place of the confirmation. It is closed so that the
            // test goes on and fails at its checks.
            dialog->reject();
            return;
        }
        if (shown)
            *shown = password->newEdit()->text();
        // Typed as text: the key tables of QTest know only ASCII.
        password->confirmEdit()->insert(text);
        // With a matching text this ends the confirmation; with another one the click stays inside
        // the error box until that is answered.
        password->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    };
}

std::function<void(QDialog *)> cancel()
{
    return [](QDialog *dialog) {
        dialog->reject();
    };
}

// Qt 5 compares a QVariantList item by item, which it does not do for a QVariant holding a
// QList<int> unless comparators are registered. Without this step two equal weeks could count as
// different in snapshot().
QVariantList workdays(const QList<int> &days)
{
    QVariantList list;
    for (int day : days)
        list << day;
    return list;
}

// The settings that the dialog edits, as one comparable value.
QVariantList snapshot(const VelaApp *app)
{
    // The tests for refusals and Cancel compare two of these lists. A setting that is missing here
    // could change without their noticing, so a new one in the dialog belongs in the list too. The
    // digest comes from the network state, the rest from the settings.
    const VelaSettings *s = app->getSettings();
    return {s->server,
            s->port,
            s->user,
            app->getNetState()->credential().digest(),
            s->autoSync,
            s->autoSyncInterval,
            s->mainColor1,
            s->mainColor2,
            s->dayHour,
            s->dayOffHour,
            s->entryBackground,
            s->tentative,
            s->selection,
            s->calendarFont,
            s->entryFont,
            s->dayHourAlt,
            s->rulerColor,
            s->reminderDefault,
            s->doReminderDialog,
            s->doReminderSound,
            s->reminderSound,
            s->doReminderExec,
            s->reminderExec,
            s->workdayBegin,
            s->workdayEnd,
            workdays(s->workdays),
            s->autoSave,
            s->autoSaveInterval,
            s->autoSaveSync,
            s->dock};
}

template<typename T>
T *child(QObject *parent, const char *name)
{
    // The object names of the controls are what ties these tests to the dialog. A wrong name or
    // type gives null, and most callers use the result directly.
    return parent->findChild<T *>(QLatin1String(name));
}

void setLine(QLineEdit *edit, const QString &text)
{
    // The text goes in key by key, so validators and length limits act as they do for a user. An
    // empty text just leaves the field cleared. keyClicks handles ASCII; other text has to be
    // inserted.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// A click on the box itself: the wording is on a label of its own.
void clickBox(QCheckBox *box)
{
    // The style says where the square is drawn inside the widget. The centre of the whole widget
    // could lie beside it when the layout has made the box wider.
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
}

// Moves a combo box by keys, as a user does; the box reports it as activated.
void chooseByKeys(QComboBox *combo, int index)
{
    // Takes one key press for a step, for example three times Down from 0 to 3; one of the two
    // loops runs, or neither. The index must exist in the box, because a loop waiting for one past
    // the end would not finish.
    combo->setFocus();
    while (combo->currentIndex() < index)
        QTest::keyClick(combo, Qt::Key_Down);
    while (combo->currentIndex() > index)
        QTest::keyClick(combo, Qt::Key_Up);
}
}

// The usual path of a test here: newWindow() makes a window and signs it in if a user is given,
// open() brings up its dialog, the controls are changed, and Apply, OK or storeChanges() writes
// them back. The rights tests also synchronise first and ask the server itself through
// serverRights(). They share one server, so what a test leaves in the rights is seen by the next
// one.
class TestVelaPreferences : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void commandOpensOneDialog();
    void pagesAndButtons();
    void whatsThis_data();
    void whatsThis();
    void filledFromSettings();
    void enablingFollowsCheckBoxes_data();
    void enablingFollowsCheckBoxes();
    void serverPageWrittenBack();
    void appearancePageWrittenBack();
    void reminderPageWrittenBack();
    void miscPageWrittenBack();
    void storeRefreshesWindow();
    void badInputRefused_data();
    void badInputRefused();
    void passwordStoredAsDigest();
    void passwordNotConfirmed_data();
    void passwordNotConfirmed();
    void emptyPasswordKeepsDigest();
    void cancelWritesNothing();
    void okClosesOnlyOnSuccess();
    void rightsNeedSynchronisation();
    void rightsLoadedOnceAndWritten();
    void rightsReloadedAfterReopening();
    void rightsFollowAccountsNotRows();
    void rightsKeepAccountsMissingFromTable();
    void rightsOnlyUser();
    void rightsFromAnotherUsersCalendar();

private:
    VelaApp *newWindow(const QString &user = QString(), const QString &password = QString(), quint16 port = 0);
    VelaPreferences *open(VelaApp *app);
    bool synchronise(VelaApp *app);
    bool waitIdle(VelaApp *app);
    QMap<quint32, int> serverRights(VelaApp *app);
    void resetRights(VelaApp *app);
    void showRights(VelaPreferences *dialog, VelaApp *app);

    KSharedConfigPtr m_config;
    // Declared before m_server and so destroyed after it: the directory with the database outlives
    // the process that uses it.
    QTemporaryDir m_serverDir;
    VelaServerProcess m_server;
    // Ids given out by the server's user database; 0 means that the user could not be added.
    quint32 m_anna = 0;
    quint32 m_bob = 0;
    quint32 m_carol = 0;
    // Guarded pointers, because a test may delete its window itself, as rightsOnlyUser() does.
    QList<QPointer<VelaApp>> m_windows;
};

void TestVelaPreferences::initTestCase()
{
    // Kept for init(), which empties this configuration before a test.
    m_config = initAppTestEnvironment();

    QVERIFY(m_serverDir.isValid());
    // The users are written into the database before the server is started on it.
    const QString db = QStringLiteral("sqlite:") + m_serverDir.filePath(QStringLiteral("server.db"));
    m_anna = VelaServerProcess::addUser(db, QStringLiteral("anna"), QStringLiteral("anna-secret"));
    m_bob = VelaServerProcess::addUser(db, QStringLiteral("bob"), QStringLiteral("bob-secret"));
    m_carol = VelaServerProcess::addUser(db, QStringLiteral("carol"), QStringLiteral("carol-secret"));
    QVERIFY(m_anna && m_bob && m_carol);
    QVERIFY(m_server.start(db));
}

void TestVelaPreferences::cleanupTestCase()
{
    m_server.stop();
}

void TestVelaPreferences::init()
{
    // Without this, settings stored by one test would be read by the next window. Many tests count
    // on the defaults: one click on a box is expected to turn it on or off, depending on how it
    // starts.
    const QStringList groups = m_config->groupList();
    for (const QString &group : groups)
        m_config->deleteGroup(group);
    m_config->sync();
}

void TestVelaPreferences::cleanup()
{
    // Runs after a failed test as well, so windows do not pile up. The modified mark is cleared
    // before the deletion, whatever the test did to the document.
    for (const QPointer<VelaApp> &window : qAsConst(m_windows)) {
        if (window) {
            window->getDocument()->setModified(false);
            delete window.data();
        }
    }
    m_windows.clear();
}

VelaApp *TestVelaPreferences::newWindow(const QString &user, const QString &password, quint16 port)
{
    // The window is listed for cleanup() before anything else happens to it, so it is deleted even
    // if the test stops early. Callers must not delete it without expecting the entry in the list
    // to turn null.
    auto *app = new VelaApp;
    m_windows << app;
    stopAutomaticSyncAndSave(app);
    // Port 0 stands for the shared server. rightsOnlyUser() passes the port of its own server, and
    // a window without a user is not signed in at all.
    if (!user.isEmpty())
        signInForTest(app, port ? port : m_server.port(), user, password);
    return app;
}

VelaPreferences *TestVelaPreferences::open(VelaApp *app)
{
    // Goes through the same action as the menu. The dialog is looked up right after trigger(), so
    // the command has to return while the dialog is still open.
    app->actionCollection()->action(QStringLiteral("options_configure"))->trigger();
    auto *dialog = app->findChild<VelaPreferences *>();
    // Null stands for both failures, no dialog and a dialog that did not reach the screen; callers
    // check it once.
    if (dialog && !QTest::qWaitForWindowExposed(dialog))
        return nullptr;
    return dialog;
}

bool TestVelaPreferences::waitIdle(VelaApp *app)
{
    // The timeout timer of the network state runs while a request is under way, so a stopped timer
    // means idle. An idle window returns true at once; idle alone does not tell whether the
    // request succeeded.
    return QTest::qWaitFor(
        [app]() {
            return !app->getNetState()->timeout.isActive();
        },
        Patience);
}

bool TestVelaPreferences::synchronise(VelaApp *app)
{
    app->slotSynchronize();
    // A failed synchronisation ends idle as well. The user id of the document, 0 until the server
    // has answered, tells the two apart.
    return waitIdle(app) && app->getDocument()->getUserId() != 0;
}

QMap<quint32, int> TestVelaPreferences::serverRights(VelaApp *app)
{
    // The spy is set up before the request, so the signal cannot slip by between the two. The
    // reply also refills an open rights page of the same window, which some tests make use of.
    QSignalSpy ready(app, &VelaApp::rightsReady);
    app->netTask(VelaWire::GetUserRights, QString(), false);
    // Key 0 holds the default right. No right has the level -1, so a check of the default fails
    // with a telling value instead of finding an empty map.
    if (!ready.wait(Patience))
        return {{0, -1}};
    return app->getDocument()->getRights();
}

void TestVelaPreferences::resetRights(VelaApp *app)
{
    // Id 0 is the default for everybody, and right 1 is No access. No other id is sent, and the
    // tests then expect the other users to be back at Default.
    app->netTask(VelaWire::SetUserRights, QStringLiteral("<right id=\"0\" right=\"1\"/>\n"), false);
    QVERIFY(waitIdle(app));
}

// The window must have been synchronised and the dialog must be on some other page: changing to
// the page is what sends the request, and staying on it would leave the wait to run out. A failed
// check in here returns from this helper, not from the test.
void TestVelaPreferences::showRights(VelaPreferences *dialog, VelaApp *app)
{
    QSignalSpy ready(app, &VelaApp::rightsReady);
    dialog->setCurrentPage(dialog->page(VelaPreferences::RightsPage));
    QVERIFY(ready.wait(Patience));
    QVERIFY(dialog->isRightsLoaded());
}

void TestVelaPreferences::commandOpensOneDialog()
{
    VelaApp *app = newWindow();
    VelaPreferences *dialog = open(app);
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->isModal());
    QCOMPARE(dialog->parentWidget(), app);

    dialog->reject();
    QVERIFY(!dialog->isVisible());
    // Kept and refilled: a setting changed in between shows at the next opening.
    app->getSettings()->server = QStringLiteral("calendar.example.org");
    QCOMPARE(open(app), dialog);
    // Counted as well as compared: a second dialog beside the first would go unnoticed by
    // findChild.
    QCOMPARE(app->findChildren<VelaPreferences *>().count(), 1);
    QCOMPARE(child<KLineEdit>(dialog, "server")->text(), QStringLiteral("calendar.example.org"));
}

void TestVelaPreferences::pagesAndButtons()
{
    VelaApp *app = newWindow();
    VelaPreferences *dialog = open(app);
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Preferences"));

    const QStringList names = {QStringLiteral("Server"),
                               QStringLiteral("Calendar rights"),
                               QStringLiteral("Appearance"),
                               QStringLiteral("Reminder"),
                               QStringLiteral("Miscellaneous")};
    const QStringList headers = {QStringLiteral("Server connection"),
                                 QStringLiteral("Access rights for your calendar"),
                                 QStringLiteral("Calendar colors and fonts"),
                                 QStringLiteral("Reminder options"),
                                 QStringLiteral("Work time and saving options")};
    // The index is cast to the page enumeration, so both lists have to keep its order.
    for (int i = 0; i < names.count(); ++i) {
        KPageWidgetItem *item = dialog->page(VelaPreferences::Page(i));
        QVERIFY(item);
        QCOMPARE(item->name(), names.at(i));
        QCOMPARE(item->header(), headers.at(i));
    }
    // The program's own pictures; the rights page has one where the icon theme lacks its icon.
    QVERIFY(!dialog->page(VelaPreferences::ServerPage)->icon().isNull());
    QVERIFY(!dialog->page(VelaPreferences::RightsPage)->icon().isNull());
    QVERIFY(!dialog->page(VelaPreferences::ReminderPage)->icon().isNull());
    QCOMPARE(dialog->currentPage(), dialog->page(VelaPreferences::ServerPage));

    auto *box = dialog->findChild<QDialogButtonBox *>();
    QCOMPARE(box->standardButtons(), QDialogButtonBox::Help | QDialogButtonBox::Ok | QDialogButtonBox::Apply | QDialogButtonBox::Cancel);
    QVERIFY(dialog->button(QDialogButtonBox::Cancel)->isDefault());
    QVERIFY(!dialog->button(QDialogButtonBox::Ok)->isDefault());
    QVERIFY(dialog->findChild<QFrame *>(QStringLiteral("buttonSeparator")));
    // Reopened after a button had the keyboard, Cancel is still the default.
    QTest::mouseClick(dialog->button(QDialogButtonBox::Ok), Qt::LeftButton);
    // With nothing changed, OK passes the checks and hides the dialog, and the button was the last
    // one clicked when it opens again.
    QVERIFY(!dialog->isVisible());
    QCOMPARE(open(app), dialog);
    QVERIFY(dialog->button(QDialogButtonBox::Cancel)->isDefault());
    QVERIFY(!dialog->button(QDialogButtonBox::Ok)->isDefault());
    QCOMPARE(dialog->focusWidget(), child<KLineEdit>(dialog, "server"));

    // The password is typed hidden, the port is at most five digits.
    QCOMPARE(child<KLineEdit>(dialog, "password")->echoMode(), QLineEdit::Password);
    auto *port = child<KLineEdit>(dialog, "port");
    QCOMPARE(port->maxLength(), 5);
    // The keys arrive one by one: 1 and 2 go in, a and b are refused, 3 goes in, which leaves 123.
    setLine(port, QStringLiteral("12ab3"));
    QCOMPARE(port->text(), QStringLiteral("123"));

    // Check boxes carry no text of their own: the label beside them does.
    const QList<QCheckBox *> boxes = dialog->findChildren<QCheckBox *>();
    for (const QCheckBox *check : boxes) {
        // The boxes for the days of the week are the exception and are passed over.
        if (check->parentWidget() == dialog->findChild<VelaWeekDayWidget *>())
            continue;
        QVERIFY2(check->text().isEmpty(), qPrintable(check->objectName()));
    }
    auto *table = child<UxTable>(dialog, "rightsTable");
    QCOMPARE(table->colTitles(), QStringList({QStringLiteral("Name"), QStringLiteral("Access right")}));
    QVERIFY(table->verticalHeader()->isHidden());
    QCOMPARE(table->selectionMode(), QAbstractItemView::NoSelection);
    auto *chooser = child<KComboBox>(dialog, "defaultRight");
    // Four levels, without the Default entry that the boxes in the table have in front. The same
    // level therefore sits one index lower here than in a row.
    QCOMPARE(chooser->count(), 4);
    QCOMPARE(chooser->itemText(0), QStringLiteral("No access"));
    QCOMPARE(chooser->itemText(3), QStringLiteral("Full access"));
    auto *sound = child<UxFileEdit>(dialog, "reminderSound");
    QCOMPARE(sound->caption(), QStringLiteral("Reminder sound file"));
    QCOMPARE(sound->mode(), UxFileEdit::Open);
    QCOMPARE(sound->filter(), QStringLiteral("WAV files (*.wav);;AU files (*.au);;All files (*)"));
    QCOMPARE(child<UxFileEdit>(dialog, "reminderExec")->caption(), QStringLiteral("Reminder executable file"));
    QVERIFY(!child<VelaReminderWidget>(dialog, "reminderDefault")->getCheckBox());
    QCOMPARE(child<QSpinBox>(dialog, "autoSyncInterval")->minimum(), 1);
    QCOMPARE(child<QSpinBox>(dialog, "autoSaveInterval")->suffix(), QStringLiteral(" minutes"));
}

// The first column holds object names of controls, the second the full help text. A change of
// wording in the dialog has to be made here too.
void TestVelaPreferences::whatsThis_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("address") << "server"
                             << "Orvia Server network address (host name or IP address).";
    QTest::newRow("port") << "port"
                          << "Orvia Server network TCP port number. The default is 7070.";
    QTest::newRow("user") << "user"
                          << "User name that has been assigned for you in the server.";
    QTest::newRow("password") << "password"
                              << "Password that has been assigned for you in the server.";
    QTest::newRow("auto sync") << "autoSync"
                               << "This will enable automatic synchronization with the server.";
    QTest::newRow("sync interval") << "autoSyncInterval"
                                   << "Minutes between automatic synchronizations.";
    QTest::newRow("save after sync") << "autoSaveSync"
                                     << "Enabling this will automatically save your local calendar file after synchronization. This should be enabled in "
                                        "most cases.";
    QTest::newRow("default reminder") << "reminderDefault"
                                      << "Default reminder time for new events and tasks.";
    QTest::newRow("reminder dialog") << "doReminderDialog"
                                     << "Enable to open Reminder dialog as the reminder.";
    QTest::newRow("sound") << "doReminderSound"
                           << "Enable to play a sound as the reminder.";
    QTest::newRow("program") << "doReminderExec"
                             << "Enable to run an executable program as the reminder.";
    QTest::newRow("begins") << "workdayBegin"
                            << "Time when your work day begins.";
    QTest::newRow("ends") << "workdayEnd"
                          << "Time when your work day ends.";
    QTest::newRow("work days") << "workdays"
                               << "Weekly work days.";
    QTest::newRow("auto save") << "autoSave"
                               << "This will enable automatic saving of your calendar file.";
    QTest::newRow("save interval") << "autoSaveInterval"
                                   << "Minutes between automatic save actions.";
    QTest::newRow("dock") << "dock"
                          << "This will enable docking to system tray. Applications in system tray will automatically start after log-on.";
    // Shared by the last two rows, which differ in their first paragraph.
    const QString rights = QStringLiteral(
        "Access rights:<ul><li><b>Default access</b> - User will have rights to your calendar according to default access right.<li><b>No access</b> - User "
        "cannot open or view your calendar.<li><b>Read access</b> - User can open and view your calendar, but cannot make any changes to it.<li><b>Write "
        "access</b> - User can open, view and edit your calendar, but cannot delete entries.<li><b>Full access</b> - User can do anything with your "
        "calendar.</ul>");
    QTest::newRow("rights table") << "rightsTable" << QStringLiteral("<p>Access rights for users.</p>") + rights;
    QTest::newRow("default right") << "defaultRight" << QStringLiteral("<p>Default access rights for users.</p>") + rights;
}

void TestVelaPreferences::whatsThis()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    VelaApp *app = newWindow();
    VelaPreferences *dialog = open(app);
    QVERIFY(dialog);
    auto *control = dialog->findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->whatsThis(), text);
    // The label with the visible wording explains the same.
    const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
    // Labels are matched to the control by their buddy. A control without such a label passes with
    // its own text alone.
    for (const QLabel *label : labels) {
        if (label->buddy() == control)
            QCOMPARE(label->whatsThis(), text);
    }
}

// Fills the record with values that differ from one another where controls are alike, so two
// swapped colour buttons or files would show. The dialog is opened after that, because it reads
// the record at its opening.
void TestVelaPreferences::filledFromSettings()
{
    VelaApp *app = newWindow();
    VelaSettings *s = app->getSettings();
    s->server = QStringLiteral("calendar.example.org");
    s->port = 7171;
    s->user = QStringLiteral("anna");
    // The password is not part of the settings record; the digest goes in through the sign-in.
    app->signIn(UxSecurity::md5(QStringLiteral("secret")));
    s->autoSync = true;
    s->autoSyncInterval = 25;
    s->mainColor1 = QColor(1, 2, 3);
    s->mainColor2 = QColor(4, 5, 6);
    s->dayHour = QColor(7, 8, 9);
    s->dayOffHour = QColor(10, 11, 12);
    s->entryBackground = QColor(13, 14, 15);
    s->tentative = QColor(16, 17, 18);
    s->selection = QColor(19, 20, 21);
    s->calendarFont = QFont(QStringLiteral("DejaVu Serif"), 13);
    s->entryFont = QFont(QStringLiteral("DejaVu Sans Mono"), 9);
    s->reminderDefault = 120;
    s->doReminderDialog = false;
    s->doReminderSound = true;
    s->reminderSound = QUrl::fromLocalFile(QStringLiteral("/usr/share/sounds/bell.wav"));
    s->doReminderExec = true;
    s->reminderExec = QUrl::fromLocalFile(QStringLiteral("/usr/bin/notify"));
    s->workdayBegin = QTime(8, 0);
    s->workdayEnd = QTime(16, 30);
    s->workdays = {2, 4, 6};
    s->autoSave = false;
    s->autoSaveInterval = 33;
    s->autoSaveSync = false;
    s->dock = true;

    VelaPreferences *dialog = open(app);
    QVERIFY(dialog);
    QCOMPARE(child<KLineEdit>(dialog, "server")->text(), QStringLiteral("calendar.example.org"));
    QCOMPARE(child<KLineEdit>(dialog, "port")->text(), QStringLiteral("7171"));
    QCOMPARE(child<KLineEdit>(dialog, "user")->text(), QStringLiteral("anna"));
    // The digest is never shown.
    QVERIFY(child<KLineEdit>(dialog, "password")->text().isEmpty());
    QVERIFY(child<QCheckBox>(dialog, "autoSync")->isChecked());
    QCOMPARE(child<QSpinBox>(dialog, "autoSyncInterval")->value(), 25);
    QCOMPARE(child<KColorButton>(dialog, "mainColor1")->color(), QColor(1, 2, 3));
    QCOMPARE(child<KColorButton>(dialog, "mainColor2")->color(), QColor(4, 5, 6));
    QCOMPARE(child<KColorButton>(dialog, "dayHour")->color(), QColor(7, 8, 9));
    QCOMPARE(child<KColorButton>(dialog, "dayOffHour")->color(), QColor(10, 11, 12));
    QCOMPARE(child<KColorButton>(dialog, "entryBackground")->color(), QColor(13, 14, 15));
    QCOMPARE(child<KColorButton>(dialog, "tentative")->color(), QColor(16, 17, 18));
    QCOMPARE(child<KColorButton>(dialog, "selection")->color(), QColor(19, 20, 21));
    QCOMPARE(child<UxFontButton>(dialog, "calendarFont")->font(), s->calendarFont);
    QCOMPARE(child<UxFontButton>(dialog, "entryFont")->font(), s->entryFont);
    auto *reminder = child<VelaReminderWidget>(dialog, "reminderDefault");
    QCOMPARE(reminder->getReminder(), 120ul);
    // 120 minutes are shown in the largest unit that fits, as 2 hours, while getReminder() still
    // gives minutes.
    QCOMPARE(reminder->getUnit()->currentIndex(), int(VelaReminderWidget::Hours));
    QVERIFY(!child<QCheckBox>(dialog, "doReminderDialog")->isChecked());
    QVERIFY(child<QCheckBox>(dialog, "doReminderSound")->isChecked());
    QCOMPARE(child<UxFileEdit>(dialog, "reminderSound")->getLineEdit()->text(), QStringLiteral("/usr/share/sounds/bell.wav"));
    QVERIFY(child<QCheckBox>(dialog, "doReminderExec")->isChecked());
    QCOMPARE(child<UxFileEdit>(dialog, "reminderExec")->getURL(), s->reminderExec);
    QCOMPARE(child<UxTimeInput>(dialog, "workdayBegin")->time(), QTime(8, 0));
    QCOMPARE(child<UxTimeInput>(dialog, "workdayEnd")->time(), QTime(16, 30));
    QCOMPARE(child<VelaWeekDayWidget>(dialog, "workdays")->getList(), QList<int>({2, 4, 6}));
    QVERIFY(!child<QCheckBox>(dialog, "autoSave")->isChecked());
    QCOMPARE(child<QSpinBox>(dialog, "autoSaveInterval")->value(), 33);
    QVERIFY(!child<QCheckBox>(dialog, "autoSaveSync")->isChecked());
    QVERIFY(child<QCheckBox>(dialog, "dock")->isChecked());

    // Refilling shows the record again, not what was left in the controls, and forgets the rights.
    dialog->reject();
    // Changed while the dialog is hidden. Opening it again must overwrite the days 2, 4 and 6 with
    // 1 and clear the old file name, although the controls still exist.
    s->workdays = {1};
    s->doReminderSound = false;
    s->reminderSound = QUrl();
    s->dock = false;
    open(app);
    QCOMPARE(child<VelaWeekDayWidget>(dialog, "workdays")->getList(), QList<int>({1}));
    QVERIFY(child<UxFileEdit>(dialog, "reminderSound")->getLineEdit()->text().isEmpty());
    QVERIFY(child<UxFileEdit>(dialog, "reminderSound")->getURL().isEmpty());
    QVERIFY(!child<QCheckBox>(dialog, "dock")->isChecked());
    QVERIFY(!child<UxTable>(dialog, "rightsTable")->isEnabled());
    QCOMPARE(child<UxTable>(dialog, "rightsTable")->rowCount(), 0);
    QVERIFY(!dialog->isRightsLoaded());
    QVERIFY(!dialog->isRightsChanged());
}

// Pairs of object names: a check box and the control that it switches.
void TestVelaPreferences::enablingFollowsCheckBoxes_data()
{
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("row");
    QTest::newRow("auto sync") << "autoSync"
                               << "autoSyncInterval";
    QTest::newRow("auto save") << "autoSave"
                               << "autoSaveInterval";
    QTest::newRow("sound") << "doReminderSound"
                           << "reminderSound";
    QTest::newRow("program") << "doReminderExec"
                             << "reminderExec";
}

void TestVelaPreferences::enablingFollowsCheckBoxes()
{
    QFETCH(QString, check);
    QFETCH(QString, row);
    VelaApp *app = newWindow();
    VelaSettings *s = app->getSettings();
    // Known to be off, so the first click below turns a box on whatever the defaults are.
    s->autoSync = s->autoSave = s->doReminderSound = s->doReminderExec = false;
    VelaPreferences *dialog = open(app);
    QVERIFY(dialog);
    auto *box = dialog->findChild<QCheckBox *>(check);
    auto *control = dialog->findChild<QWidget *>(row);
    QLabel *label = nullptr;
    // The label is found through its buddy, since it has to grey out together with the control.
    for (QLabel *l : dialog->findChildren<QLabel *>()) {
        if (l->buddy() == control)
            label = l;
    }
    QVERIFY(box && control && label);
    // Looks for the page that holds the box and brings it to the front; a click needs a box that
    // is on the screen.
    for (int page = 0; page < 5; ++page) {
        if (dialog->page(VelaPreferences::Page(page))->widget()->isAncestorOf(box))
            dialog->setCurrentPage(dialog->page(VelaPreferences::Page(page)));
    }
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QVERIFY(!control->isEnabled());
    QVERIFY(!label->isEnabled());
    clickBox(box);
    QVERIFY(box->isChecked());
    QVERIFY(control->isEnabled());
    QVERIFY(label->isEnabled());
    clickBox(box);
    QVERIFY(!control->isEnabled());
}

// Types into the first page and uses Apply. The blanks around the address are expected to be cut
// off, and the empty password field must leave the digest as it was.
void TestVelaPreferences::serverPageWrittenBack()
{
    VelaApp *app = newWindow();
    VelaSettings *s = app->getSettings();
    const QString digest = app->getNetState()->credential().digest();
    VelaPreferences *dialog = open(app);
    QVERIFY(dialog);
    setLine(child<KLineEdit>(dialog, "server"), QStringLiteral(" calendar.example.org "));
    setLine(child<KLineEdit>(dialog, "port"), QStringLiteral("7272"));
    setLine(child<KLineEdit>(dialog, "user"), QStringLiteral("bob"));
    clickBox(child<QCheckBox>(dialog, "autoSync"));
    child<QSpinBox>(dialog, "autoSyncInterval")->setValue(45);
    clickBox(child<QCheckBox>(dialog, "autoSaveSync"));
    // Removed so that finding the file after Apply proves that Apply itself wrote it.
    QFile::remove(app->configFilePath());

    QTest::mouseClick(dialog->button(QDialogButtonBox::Apply), Qt::LeftButton);
    // Apply stays open.
    QVERIFY(dialog->isVisible());
    QCOMPARE(s->server, QStringLiteral("calendar.example.org"));
    QCOMPARE(s->port, 7272);
    QCOMPARE(s->user, QStringLiteral("bob"));
    QCOMPARE(app->getNetState()->credential().digest(), digest);
    QVERIFY(s->autoSync);
    QCOMPARE(s->autoSyncInterval, 45);
    QVERIFY(s->autoSaveSync);

    // Stored at once, in a file of the user's own: a window opened now signs in to the new server as the new user.
    QVERIFY(QFile::exists(app->configFilePath()));
    // The mask keeps the read and write bits of the group and of others, and nothing may remain. A
    // file with mode 0600 passes; with 0644 the two read bits would be left.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    QCOMPARE(QFile::permissions(app->configFilePath()) & others, QFileDevice::Permissions());
    // A second window reads the stored configuration, not the record of the first one.
    VelaSettings *later = newWindow()->getSettings();
    QCOMPARE(later->server, QStringLiteral("calendar.example.org"));
    QCOMPARE(later->port, 7272);
    QCOMPARE(later->user, QStringLiteral("bob"));
    QCOMPARE(later->autoSyncInterval, 45);
}

void TestVelaPreferences::appearancePageWrittenBack()
{
    VelaApp *app = newWindow();
    VelaSettings *s = app->getSettings();
    VelaPreferences *dialog = open(app);
    QVERIFY(dialog);
    dialog->setCurrentPage(dialog->page(VelaPreferences::AppearancePage));
    // The order is that of the comparisons below. Button i gets the colour (10 * i, 20 + i, 30 +
    // i): mainColor1 (0, 20, 30), selection (60, 26, 36), so no two are alike.
    const char *names[] = {"mainColor1", "mainColor2", "dayHour", "dayOffHour", "entryBackground", "tentative", "selection"};
    for (int i = 0; i < 7; ++i)
        child<KColorButton>(dialog, names[i])->setColor(QColor(10 * i, 20 + i, 30 + i));
    const QFont headings(QStringLiteral("DejaVu Serif"), 15, QFont::Bold);
    const QFont entries(QStringLiteral("DejaVu Sans"), 7);
    child<UxFontButton>(dialog, "calendarFont")->setFont(headings);
    child<UxFontButton>(dialog, "entryFont")->setFont(entries);

    // Calls the store without a button; true means that nothing was refused.
    QVERIFY(dialog->storeChanges());
    QCOMPARE(s->mainColor1, QColor(0, 20, 30));
    QCOMPARE(s->mainColor2, QColor(10, 21, 31));
    QCOMPARE(s->dayHour, QColor(20, 22, 32));
    QCOMPARE(s->dayOffHour, QColor(30, 23, 33));
    QCOMPARE(s->entryBackground, QColor(40, 24, 34));
    QCOMPARE(s->tentative, QColor(50, 25, 35));
    QCOMPARE(s->selection, QColor(60, 26, 36));
    // The derived colours follow the ones they are taken from.
    QCOMPARE(s->dayHourAlt, s->dayHour);
    QCOMPARE(s->rulerColor, s->mainColor1);
    QCOMPARE(s->calendarFont, headings);
    QCOMPARE(s->entryFont, entries);
}

void TestVelaPreferences::reminderPageWrittenBack()
{
    VelaApp *app = newWindow();
    VelaSettings *s = app->getSettings();
    VelaPreferences *dialog = open(app);
    QVERIFY(dialog);
    dialog->setCurrentPage(dialog->page(VelaPreferences::ReminderPage));
    auto *reminder = child<VelaReminderWidget>(dialog, "reminderDefault");
    reminder->getNumber()->setValue(2);
    // Two in the unit Days is stored in minutes: 2 * 1440 = 2880. The unit is changed by keys
    // because setting the index from code would not report it as activated.
    chooseByKeys(reminder->getUnit(), VelaReminderWidget::Days);
    // The dialog reminder is on by default and this click turns it off, while the clicks on sound
    // and program turn those on.
    clickBox(child<QCheckBox>(dialog, "doReminderDialog"));
    clickBox(child<QCheckBox>(dialog, "doReminderSound"));
    // The box above must be ticked first: the file field is disabled until then and would take no
    // keys. The typed path comes back as a local file URL.
    QTest::keyClicks(child<UxFileEdit>(dialog, "reminderSound")->getLineEdit(), QStringLiteral("/tmp/ring.wav"));
    clickBox(child<QCheckBox>(dialog, "doReminderExec"));
    QTest::keyClicks(child<UxFileEdit>(dialog, "reminderExec")->getLineEdit(), QStringLiteral("/usr/bin/xmessage"));

    QTest::mouseClick(dialog->button(QDialogButtonBox::Apply), Qt::LeftButton);
    QCOMPARE(s->reminderDefault, 2 * 1440);
    QVERIFY(!s->doReminderDialog);
    QVERIFY(s->doReminderSound);
    QCOMPARE(s->reminderSound, QUrl::fromLocalFile(QStringLiteral("/tmp/ring.wav")));
    QVERIFY(s->doReminderExec);
    QCOMPARE(s->reminderExec, QUrl::fromLocalFile(QStringLiteral("/usr/bin/xmessage")));
}

void TestVelaPreferences::miscPageWrittenBack()
{
    VelaApp *app = newWindow();
    VelaSettings *s = app->getSettings();
    VelaPreferences *dialog = open(app);
    QVERIFY(dialog);
    dialog->setCurrentPage(dialog->page(VelaPreferences::MiscPage));
    auto *begin = child<UxTimeInput>(dialog, "workdayBegin");
    auto *end = child<UxTimeInput>(dialog, "workdayEnd");
    // Half an hour down from 9:00 by the arrow key, a typed end time.
    begin->setFocus();
    // One press moves the time by 30 minutes, from the default 9:00 to 8:30.
    QTest::keyClick(begin, Qt::Key_Down);
    end->setTime(QTime(18, 30));
    // The default week is 1 to 5. Taking out 1 and adding 6 gives 2 to 6, which is what the record
    // must hold in rising order.
    auto *days = child<VelaWeekDayWidget>(dialog, "workdays");
    clickBox(days->getBox(1));
    clickBox(days->getBox(6));
    clickBox(child<QCheckBox>(dialog, "autoSave"));
    child<QSpinBox>(dialog, "autoSaveInterval")->setValue(3);
    clickBox(child<QCheckBox>(dialog, "dock"));

    QVERIFY(dialog->storeChanges());
    QCOMPARE(s->workdayBegin, QTime(8, 30));
    QCOMPARE(s->workdayEnd, QTime(18, 30));
    QCOMPARE(s->workdays, QList<int>({2, 3, 4, 5, 6}));
    QVERIFY(s->autoSave);
    QCOMPARE(s->autoSaveInterval, 3);
    QVERIFY(s->dock);

    // Every day unticked is a working week without working days.
    for (int day : {2, 3, 4, 5, 6})
        clickBox(days->getBox(day));
    // An empty week is a valid input: the store succeeds and does not fall back to the default
    // days.
    QVERIFY(dialog->storeChanges());
    QVERIFY(s->workdays.isEmpty());
}

void TestVelaPreferences::storeRefreshesWindow()
{
    VelaApp *app = newWindow();
    // Both timers are looked up by object name. newWindow() has stopped the automatic actions, so
    // the save timer is expected to be idle until the store.
    auto *saveTimer = app->findChild<QTimer *>(QStringLiteral("autoSaveTimer"));
    auto *syncTimer = app->findChild<QTimer *>(QStringLiteral("autoSyncTimer"));
    const QDate shown = app->getMainView()->getDate();
    VelaPreferences *dialog = open(app);
    QVERIFY(dialog);
    QVERIFY(!saveTimer->isActive());
    clickBox(child<QCheckBox>(dialog, "autoSave"));
    child<QSpinBox>(dialog, "autoSaveInterval")->setValue(7);
    clickBox(child<QCheckBox>(dialog, "autoSync"));
    child<QSpinBox>(dialog, "autoSyncInterval")->setValue(4);
    QVERIFY(dialog->storeChanges());
    // The timers run at once with the new intervals; the views stay on their date.
    QVERIFY(saveTimer->isActive());
    // The settings are in minutes and the timers in milliseconds: 7 minutes are 420000 and 4
    // minutes are 240000.
    QCOMPARE(saveTimer->interval(), 7 * 60000);
    QVERIFY(syncTimer->isActive());
    QCOMPARE(syncTimer->interval(), 4 * 60000);
    QCOMPARE(app->getMainView()->getDate(), shown);
}

// The columns up to the page are inputs, and a row has one bad value in them. The page is the one
// that must come to the front with the message. 17:00 is a good end, for the work day begins at
// 9:00 by default.
void TestVelaPreferences::badInputRefused_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QTime>("end");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<bool>("program");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("text");
    const QString portText = QStringLiteral("The network port must be a number from 1 to 65535.");
    QTest::newRow("empty port") << "" << QTime(17, 0) << false << false << int(VelaPreferences::ServerPage) << portText;
    QTest::newRow("port 0") << "0" << QTime(17, 0) << false << false << int(VelaPreferences::ServerPage) << portText;
    // Five digits, so the field accepts it; the range is checked when the dialog stores.
    QTest::newRow("port too large") << "70000" << QTime(17, 0) << false << false << int(VelaPreferences::ServerPage) << portText;
    QTest::newRow("day ends before it begins") << "7070" << QTime(8, 0) << false << false << int(VelaPreferences::MiscPage)
                                               << "The work day must end after it begins.";
    // An end equal to the beginning is refused too, so the day has to have some length.
    QTest::newRow("day ends when it begins") << "7070" << QTime(9, 0) << false << false << int(VelaPreferences::MiscPage)
                                             << "The work day must end after it begins.";
    QTest::newRow("sound without file") << "7070" << QTime(17, 0) << true << false << int(VelaPreferences::ReminderPage)
                                        << "Choose the sound file to play as the reminder.";
    QTest::newRow("program without file") << "7070" << QTime(17, 0) << false << true << int(VelaPreferences::ReminderPage)
                                          << "Choose the program to run as the reminder.";
}

void TestVelaPreferences::badInputRefused()
{
    QFETCH(QString, port);
    QFETCH(QTime, end);
    QFETCH(bool, sound);
    QFETCH(bool, program);
    QFETCH(int, page);
    QFETCH(QString, text);
    VelaApp *app = newWindow();
    // Taken before the dialog opens, so a change made by the opening would be caught as well.
    const QVariantList before = snapshot(app);
    VelaPreferences *dialog = open(app);
    QVERIFY(dialog);
    // Other changes and a typed password go nowhere either; the password is not even asked for again.
    setLine(child<KLineEdit>(dialog, "server"), QStringLiteral("calendar.example.org"));
    QTest::keyClicks(child<KLineEdit>(dialog, "password"), QStringLiteral("secret"));
    setLine(child<KLineEdit>(dialog, "port"), port);
    child<UxTimeInput>(dialog, "workdayEnd")->setTime(end);
    if (sound)
        clickBox(child<QCheckBox>(dialog, "doReminderSound"));
    if (program)
        clickBox(child<QCheckBox>(dialog, "doReminderExec"));

    // With no handler queued, the error box is recorded and closed, and the click below returns.
    ModalAnswers answers;
    QTest::mouseClick(dialog->button(QDialogButtonBox::Apply), Qt::LeftButton);
    // Exactly one dialog: the input is checked before the password is confirmed, otherwise the
    // confirmation would be counted too.
    QCOMPARE(answers.count(), 1);
    QVERIFY2(answers.texts.contains(text), qPrintable(answers.texts.join(QLatin1Char('|'))));
    QCOMPARE(snapshot(app), before);
    QCOMPARE(dialog->currentPage(), dialog->page(VelaPreferences::Page(page)));
    QVERIFY(dialog->isVisible());
    // A refusal leaves the typed password in place, so the user need not type it again after
    // mending the other field.
    QCOMPARE(child<KLineEdit>(dialog, "password")->text(), QStringLiteral("secret"));
}

void TestVelaPreferences::passwordStoredAsDigest()
{
    VelaApp *app = newWindow();
    VelaSettings *s = app->getSettings();
    VelaPreferences *dialog = open(app);
    QVERIFY(dialog);
    setLine(child<KLineEdit>(dialog, "server"), QStringLiteral("calendar.example.org"));
    // Inserted as text because of the umlaut, which key clicks cannot type.
    child<KLineEdit>(dialog, "password")->insert(QStringLiteral("päss word"));

    ModalAnswers answers;
    QString shown;
    // The handler also reads what the confirmation shows for the first password. The text has 9
    // characters, the blank included, hence the nine stars.
    answers.handlers << confirmWith(QStringLiteral("päss word"), &shown);
    QTest::mouseClick(dialog->button(QDialogButtonBox::Apply), Qt::LeftButton);
    QCOMPARE(answers.titles, QStringList({QStringLiteral("Confirm password")}));
    // The confirmation shows only as many stars as were typed.
    QCOMPARE(shown, QStringLiteral("*********"));
    // MD5 of the Latin-1 bytes, as lowercase hex.
    const QString expected = QString::fromLatin1(QCryptographicHash::hash(QStringLiteral("päss word").toLatin1(), QCryptographicHash::Md5).toHex());
    QCOMPARE(app->getNetState()->credential().digest(), expected);
    QCOMPARE(s->server, QStringLiteral("calendar.example.org"));
    QVERIFY(child<KLineEdit>(dialog, "password")->text().isEmpty());
    // The confirmation stays alive as a child of the dialog after its use, so its field has to be
    // emptied as well.
    auto *password = dialog->findChild<VelaPassword *>();
    QVERIFY(password);
    QVERIFY(password->confirmEdit()->text().isEmpty());

    // What reaches the configuration file is the digest, never the password.
    app->saveOptions();
    // Reads through the shared configuration; the bytes of the file itself are examined next.
    QCOMPARE(KConfigGroup(m_config, "Preferences").readEntry("Pass", QString()), expected);
    QFile file(app->configFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray contents = file.readAll();
    // The search leaves out the part with the umlaut, whose bytes depend on the encoding of the
    // file.
    QVERIFY(!contents.contains("ss word"));

    // A second change asks again through the same confirmation dialog.
    QTest::keyClicks(child<KLineEdit>(dialog, "password"), QStringLiteral("other"));
    // The first handler has been used up, so the second confirmation needs one of its own. Five
    // characters give five stars.
    answers.handlers << confirmWith(QStringLiteral("other"), &shown);
    QVERIFY(dialog->storeChanges());
    QCOMPARE(shown, QStringLiteral("*****"));
    QCOMPARE(app->getNetState()->credential().digest(), UxSecurity::md5(QStringLiteral("other")));
    // Still one confirmation dialog after two uses: it is kept and shown again.
    QCOMPARE(dialog->findChildren<VelaPassword *>().count(), 1);
}

void TestVelaPreferences::passwordNotConfirmed_data()
{
    QTest::addColumn<bool>("mistypeFirst");
    QTest::newRow("cancelled") << false;
    QTest::newRow("mistyped, then cancelled") << true;
}

// Whether cancelled at once or after a wrong confirmation, nothing may be stored, not even the
// changed user name that needs no confirmation.
void TestVelaPreferences::passwordNotConfirmed()
{
    QFETCH(bool, mistypeFirst);
    VelaApp *app = newWindow(QStringLiteral("anna"), QStringLiteral("anna-secret"));
    const QVariantList before = snapshot(app);
    VelaPreferences *dialog = open(app);
    QVERIFY(dialog);
    setLine(child<KLineEdit>(dialog, "user"), QStringLiteral("bob"));
    QTest::keyClicks(child<KLineEdit>(dialog, "password"), QStringLiteral("new-secret"));

    ModalAnswers answers;
    if (mistypeFirst) {
        // Both follow-up handlers are queued before the click, because the click does not return
        // until the error box is closed. The box takes the first one and is accepted. Then the
        // confirmation is on top again, is recorded a second time, takes cancel() and is rejected.
        answers.handlers << [&answers](QDialog *dialog) {
            auto *password = qobject_cast<VelaPassword *>(dialog);
            // Two letters are swapped, so the length is right and the content is not.
            QTest::keyClicks(password->confirmEdit(), QStringLiteral("new-secert"));
            // The error box comes up inside the confirmation; then the user gives up.
            answers.handlers << [](QDialog *box) {
                box->accept();
            };
            answers.handlers << cancel();
            password->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        };
    } else {
        answers.handlers << cancel();
    }
    // Returns after the whole exchange of dialogs is over, so the checks can follow directly.
    QTest::mouseClick(dialog->button(QDialogButtonBox::Ok), Qt::LeftButton);
    if (mistypeFirst)
        QVERIFY2(answers.texts.contains(QStringLiteral("Passwords do not match.")), qPrintable(answers.texts.join(QLatin1Char('|'))));
    QCOMPARE(snapshot(app), before);
    // OK did not close: the user may type again.
    QVERIFY(dialog->isVisible());
    QCOMPARE(child<KLineEdit>(dialog, "password")->text(), QStringLiteral("new-secret"));
}

void TestVelaPreferences::emptyPasswordKeepsDigest()
{
    VelaApp *app = newWindow(QStringLiteral("anna"), QStringLiteral("anna-secret"));
    VelaSettings *s = app->getSettings();
    VelaPreferences *dialog = open(app);
    QVERIFY(dialog);
    setLine(child<KLineEdit>(dialog, "port"), QStringLiteral("7000"));
    ModalAnswers answers;
    QTest::mouseClick(dialog->button(QDialogButtonBox::Apply), Qt::LeftButton);
    // An empty field means that the password stays; it is neither confirmed nor turned into the
    // digest of an empty text.
    QCOMPARE(answers.count(), 0);
    QCOMPARE(s->port, 7000);
    QCOMPARE(app->getNetState()->credential().digest(), UxSecurity::md5(QStringLiteral("anna-secret")));
}

// Changes text, check boxes, a colour, a file and a day, some of them on pages that are not in
// front, then leaves with Cancel. Both the record and the next opening have to show the old
// values.
void TestVelaPreferences::cancelWritesNothing()
{
    VelaApp *app = newWindow(QStringLiteral("anna"), QStringLiteral("anna-secret"));
    VelaSettings *s = app->getSettings();
    const QVariantList before = snapshot(app);
    VelaPreferences *dialog = open(app);
    QVERIFY(dialog);
    setLine(child<KLineEdit>(dialog, "server"), QStringLiteral("elsewhere.example.org"));
    QTest::keyClicks(child<KLineEdit>(dialog, "password"), QStringLiteral("typed"));
    clickBox(child<QCheckBox>(dialog, "autoSync"));
    child<KColorButton>(dialog, "selection")->setColor(Qt::red);
    clickBox(child<QCheckBox>(dialog, "doReminderSound"));
    QTest::keyClicks(child<UxFileEdit>(dialog, "reminderSound")->getLineEdit(), QStringLiteral("/tmp/ring.wav"));
    clickBox(child<VelaWeekDayWidget>(dialog, "workdays")->getBox(7));
    clickBox(child<QCheckBox>(dialog, "dock"));

    ModalAnswers answers;
    QTest::mouseClick(dialog->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    // Cancel asks nothing, although changes and a typed password are pending.
    QCOMPARE(answers.count(), 0);
    QCOMPARE(snapshot(app), before);
    // Nothing the user typed is kept for the next opening, the password least of all.
    QVERIFY(child<KLineEdit>(dialog, "password")->text().isEmpty());
    QCOMPARE(open(app), dialog);
    // The address of the signed-in test window, so the field was filled from the record again.
    QCOMPARE(child<KLineEdit>(dialog, "server")->text(), QStringLiteral("127.0.0.1"));
    QVERIFY(child<UxFileEdit>(dialog, "reminderSound")->getLineEdit()->text().isEmpty());
    // Day 7 is free by default, and the click before Cancel had ticked it.
    QVERIFY(!child<VelaWeekDayWidget>(dialog, "workdays")->getBox(7)->isChecked());
    QCOMPARE(child<KColorButton>(dialog, "selection")->color(), s->selection);
}

void TestVelaPreferences::okClosesOnlyOnSuccess()
{
    VelaApp *app = newWindow();
    VelaSettings *s = app->getSettings();
    VelaPreferences *dialog = open(app);
    QVERIFY(dialog);
    setLine(child<KLineEdit>(dialog, "port"), QString());
    {
        // Lives for the refused try alone: its box is closed and counted, and the second OK is
        // expected to open no dialog.
        ModalAnswers answers;
        QTest::mouseClick(dialog->button(QDialogButtonBox::Ok), Qt::LeftButton);
        QCOMPARE(answers.count(), 1);
    }
    QVERIFY(dialog->isVisible());
    setLine(child<KLineEdit>(dialog, "port"), QStringLiteral("7171"));
    QTest::mouseClick(dialog->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    // The corrected port is stored by the same dialog, without opening it again.
    QCOMPARE(s->port, 7171);
}

// The window is signed in but has not synchronised. Going to the rights page must then explain
// this and send nothing.
void TestVelaPreferences::rightsNeedSynchronisation()
{
    VelaApp *app = newWindow(QStringLiteral("anna"), QStringLiteral("anna-secret"));
    VelaPreferences *dialog = open(app);
    QVERIFY(dialog);
    ModalAnswers answers;
    // The message is already closed when this returns, so its text can be compared right away.
    dialog->setCurrentPage(dialog->page(VelaPreferences::RightsPage));
    QCOMPARE(answers.texts, QStringList({QStringLiteral("You must synchronize once before setting rights to your calendar.")}));
    QVERIFY(!app->getNetState()->timeout.isActive());
    auto *table = child<UxTable>(dialog, "rightsTable");
    QVERIFY(!table->isEnabled());
    QCOMPARE(table->rowCount(), 0);
    QVERIFY(!child<KComboBox>(dialog, "defaultRight")->isEnabled());
    QVERIFY(!dialog->isRightsLoaded());

    // Nothing about rights is sent by a store.
    QVERIFY(dialog->storeChanges());
    // Rights that were not loaded must not be written: the empty page would otherwise replace what
    // the server holds.
    QVERIFY(!app->getNetState()->timeout.isActive());
}

void TestVelaPreferences::rightsLoadedOnceAndWritten()
{
    VelaApp *app = newWindow(QStringLiteral("anna"), QStringLiteral("anna-secret"));
    QVERIFY(synchronise(app));
    // Gives the shared server a known state: No access as the default and nobody with a right of
    // their own.
    resetRights(app);
    QCOMPARE(app->getAccounts()->count(), 3);
    VelaPreferences *dialog = open(app);
    QVERIFY(dialog);

    ModalAnswers answers;
    // Counts the replies from before the first visit on, so a second request would show as a count
    // of 2.
    QSignalSpy ready(app, &VelaApp::rightsReady);
    dialog->setCurrentPage(dialog->page(VelaPreferences::RightsPage));
    // Back and forth before the reply has come: still one request.
    dialog->setCurrentPage(dialog->page(VelaPreferences::ServerPage));
    dialog->setCurrentPage(dialog->page(VelaPreferences::RightsPage));
    QVERIFY(ready.wait(Patience));
    QVERIFY(waitIdle(app));
    QCOMPARE(ready.count(), 1);
    dialog->setCurrentPage(dialog->page(VelaPreferences::ServerPage));
    dialog->setCurrentPage(dialog->page(VelaPreferences::RightsPage));
    // The rights are loaded by now, so another visit to the page sends nothing.
    QVERIFY(!app->getNetState()->timeout.isActive());
    QCOMPARE(answers.count(), 0);

    auto *table = child<UxTable>(dialog, "rightsTable");
    auto *chooser = child<KComboBox>(dialog, "defaultRight");
    QVERIFY(table->isEnabled());
    QVERIFY(chooser->isEnabled());
    QCOMPARE(chooser->currentText(), QStringLiteral("No access"));
    // Everybody but the user, in the account list's order, at "Default".
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->model()->index(0, 0).data().toString(), QStringLiteral("bob"));
    QCOMPARE(table->model()->index(1, 0).data().toString(), QStringLiteral("carol"));
    // Column 0 is plain text, and column 1 holds a combo box set as the widget of the cell.
    auto *bobCell = qobject_cast<QComboBox *>(table->indexWidget(table->model()->index(0, 1)));
    auto *carolCell = qobject_cast<QComboBox *>(table->indexWidget(table->model()->index(1, 1)));
    QVERIFY(bobCell && carolCell);
    // Default and the four levels. In a row the index is the number sent: 0 Default, 1 No access,
    // 2 Read access, 3 Write access, 4 Full access.
    QCOMPARE(bobCell->count(), 5);
    QCOMPARE(bobCell->itemText(0), QStringLiteral("Default"));
    QCOMPARE(bobCell->currentText(), QStringLiteral("Default"));
    QCOMPARE(carolCell->currentText(), QStringLiteral("Default"));
    QVERIFY(!dialog->isRightsChanged());

    // Unchanged rights are not sent.
    QVERIFY(dialog->storeChanges());
    QVERIFY(!app->getNetState()->timeout.isActive());

    chooseByKeys(bobCell, 3);
    QVERIFY(dialog->isRightsChanged());
    // The default chooser has no Default entry, so its index is one less than the number sent: 1,
    // Read access, arrives as 2. The row for bob above is at index 3 and arrives as 3.
    chooseByKeys(chooser, 1);
    QTest::mouseClick(dialog->button(QDialogButtonBox::Apply), Qt::LeftButton);
    // The mark goes down with the store itself, before the server has answered.
    QVERIFY(!dialog->isRightsChanged());
    QVERIFY(waitIdle(app));
    QCOMPARE(answers.count(), 0);
    const QMap<quint32, int> stored = serverRights(app);
    QCOMPARE(stored.value(0), 2);
    QCOMPARE(stored.value(m_bob), 3);
    // A user at Default may be missing from the map or be there with 0; the fallback value makes
    // both pass.
    QCOMPARE(stored.value(m_carol, 0), 0);
    QVERIFY(!stored.contains(m_anna));

    // The new reply refills the open page with what the server holds.
    QCOMPARE(qobject_cast<QComboBox *>(table->indexWidget(table->model()->index(0, 1)))->currentText(), QStringLiteral("Write access"));
    QCOMPARE(chooser->currentText(), QStringLiteral("Read access"));

    // "No access" as the default sends 1; a row back at "Default" sends 0.
    chooseByKeys(chooser, 0);
    chooseByKeys(qobject_cast<QComboBox *>(table->indexWidget(table->model()->index(0, 1))), 0);
    chooseByKeys(qobject_cast<QComboBox *>(table->indexWidget(table->model()->index(1, 1))), 4);
    QTest::mouseClick(dialog->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    QVERIFY(waitIdle(app));
    const QMap<quint32, int> again = serverRights(app);
    // The three choices in numbers: chooser index 0 becomes 1, bob's index 0 stays 0, and carol's
    // index 4 stays 4.
    QCOMPARE(again.value(0), 1);
    QCOMPARE(again.value(m_bob, 0), 0);
    QCOMPARE(again.value(m_carol), 4);
    resetRights(app);
}

// Closing the dialog forgets the loaded rights but not the current page. The next opening shows
// the rights page at once and has to ask for them without a change of page.
void TestVelaPreferences::rightsReloadedAfterReopening()
{
    VelaApp *app = newWindow(QStringLiteral("anna"), QStringLiteral("anna-secret"));
    QVERIFY(synchronise(app));
    VelaPreferences *dialog = open(app);
    QVERIFY(dialog);
    showRights(dialog, app);
    dialog->reject();

    // Reopened on the rights page: the rights are asked for again once it shows.
    QSignalSpy ready(app, &VelaApp::rightsReady);
    QCOMPARE(open(app), dialog);
    QCOMPARE(dialog->currentPage(), dialog->page(VelaPreferences::RightsPage));
    QVERIFY(!dialog->isRightsLoaded());
    QVERIFY(ready.wait(Patience));
    QVERIFY(dialog->isRightsLoaded());
    QCOMPARE(child<UxTable>(dialog, "rightsTable")->rowCount(), 2);
    // Lets the exchange finish before cleanup() deletes the window.
    QVERIFY(waitIdle(app));
}

void TestVelaPreferences::rightsFollowAccountsNotRows()
{
    VelaApp *app = newWindow(QStringLiteral("anna"), QStringLiteral("anna-secret"));
    QVERIFY(synchronise(app));
    resetRights(app);
    VelaPreferences *dialog = open(app);
    QVERIFY(dialog);
    showRights(dialog, app);
    QVERIFY(waitIdle(app));
    auto *table = child<UxTable>(dialog, "rightsTable");
    QCOMPARE(table->model()->index(0, 0).data().toString(), QStringLiteral("bob"));

    // The account list changes under the open page: the right chosen for bob stays bob's.
    auto *newcomer = new VelaAccount(QStringLiteral("aaron"), QString(), 9999);
    newcomer->type = 1;
    app->getAccounts()->prepend(newcomer);
    chooseByKeys(qobject_cast<QComboBox *>(table->indexWidget(table->model()->index(0, 1))), 4);
    QVERIFY(dialog->storeChanges());
    QVERIFY(waitIdle(app));
    const QMap<quint32, int> stored = serverRights(app);
    QCOMPARE(stored.value(m_bob), 4);
    // The newcomer has no row in the open table and must not be sent with a right.
    QVERIFY(!stored.contains(9999));
    QCOMPARE(stored.value(m_carol, 0), 0);
    QVERIFY(waitIdle(app));
    resetRights(app);
}

void TestVelaPreferences::rightsKeepAccountsMissingFromTable()
{
    VelaApp *app = newWindow(QStringLiteral("anna"), QStringLiteral("anna-secret"));
    QVERIFY(synchronise(app));
    // Gives carol Read access, with No access as the default, while she is still in the account
    // list.
    QMap<quint32, int> levels{{m_carol, 2}};
    app->netTask(VelaWire::SetUserRights, VelaRequest::setRightsData(1, *app->getAccounts(), levels, m_anna), false);
    QVERIFY(waitIdle(app));
    // An account list older than carol's account.
    VelaAccountList *accounts = app->getAccounts();
    VelaAccount *carol = accounts->get(m_carol);
    QVERIFY(carol);
    // Taken out of the list first and deleted afterwards, so the list holds no dangling pointer.
    accounts->removeAll(carol);
    delete carol;

    VelaPreferences *dialog = open(app);
    QVERIFY(dialog);
    showRights(dialog, app);
    QVERIFY(waitIdle(app));
    auto *table = child<UxTable>(dialog, "rightsTable");
    // The row for bob alone: the server still reports carol's right, but without an account there
    // is no row for her.
    QCOMPARE(table->rowCount(), 1);
    chooseByKeys(qobject_cast<QComboBox *>(table->indexWidget(table->model()->index(0, 1))), 2);
    QVERIFY(dialog->storeChanges());
    QVERIFY(waitIdle(app));
    const QMap<quint32, int> stored = serverRights(app);
    QCOMPARE(stored.value(m_bob), 2);
    // The store sends the whole set of rights. Her level 2 has to be carried over from the loaded
    // rights, or changing bob's would wipe it out.
    QCOMPARE(stored.value(m_carol), 2);
    QVERIFY(waitIdle(app));
    resetRights(app);
}

void TestVelaPreferences::rightsOnlyUser()
{
    // A server of its own that knows nobody else.
    QTemporaryDir dir;
    // Declared after its directory and so destroyed before it, even if a check ends the test
    // early.
    VelaServerProcess server;
    QVERIFY(server.startAlone(dir, QStringLiteral("solo"), QStringLiteral("solo-secret")));

    VelaApp *app = newWindow(QStringLiteral("solo"), QStringLiteral("solo-secret"), server.port());
    QVERIFY(synchronise(app));
    QCOMPARE(app->getAccounts()->count(), 1);
    VelaPreferences *dialog = open(app);
    QVERIFY(dialog);
    showRights(dialog, app);
    QVERIFY(waitIdle(app));
    auto *table = child<UxTable>(dialog, "rightsTable");
    QCOMPARE(table->rowCount(), 0);
    // With nobody else on the server there is no row to edit and the table is off, yet the default
    // right can still be set.
    QVERIFY(!table->isEnabled());
    auto *chooser = child<KComboBox>(dialog, "defaultRight");
    QVERIFY(chooser->isEnabled());
    chooseByKeys(chooser, 3);
    QVERIFY(dialog->storeChanges());
    QVERIFY(waitIdle(app));
    // The whole map is compared: index 3 of the chooser arrives as 4, and there is no entry for
    // the user.
    QCOMPARE(serverRights(app), (QMap<quint32, int>{{0, 4}}));
    QVERIFY(waitIdle(app));
    // The window is deleted while its server still runs, and cleanup() then finds a null pointer
    // in its list. That is why this test does the clearing of the modified mark itself.
    app->getDocument()->setModified(false);
    delete app;
    server.stop();
}

void TestVelaPreferences::rightsFromAnotherUsersCalendar()
{
    // bob lets anna read his calendar; anna opens it in a window of its own.
    VelaApp *bob = newWindow(QStringLiteral("bob"), QStringLiteral("bob-secret"));
    QVERIFY(synchronise(bob));
    // Level 2 is Read access; without it the server would not be expected to let anna open this
    // calendar.
    bob->netTask(VelaWire::SetUserRights, VelaRequest::setRightsData(1, *bob->getAccounts(), {{m_anna, 2}}, m_bob), false);
    QVERIFY(waitIdle(bob));
    VelaApp *own = newWindow(QStringLiteral("anna"), QStringLiteral("anna-secret"));
    QVERIFY(synchronise(own));
    resetRights(own);
    // Anna's own rights differ from bob's on purpose: level 3 for bob. The dialog below has to
    // show this one.
    own->netTask(VelaWire::SetUserRights, VelaRequest::setRightsData(1, *own->getAccounts(), {{m_bob, 3}}, m_anna), false);
    QVERIFY(waitIdle(own));

    VelaApp *remote = newWindow(QStringLiteral("anna"), QStringLiteral("anna-secret"));
    // Set before the synchronisation, this id selects whose calendar the window loads. The sign-in
    // stays anna's, and origUserid keeps her id.
    remote->getDocument()->setUserId(m_bob);
    QVERIFY(synchronise(remote));
    QCOMPARE(remote->getDocument()->getUserId(), m_bob);
    QCOMPARE(remote->getSettings()->origUserid, m_anna);

    // The rights are anna's own: her row is left out, bob's is there with what she gave him.
    VelaPreferences *dialog = open(remote);
    QVERIFY(dialog);
    showRights(dialog, remote);
    QVERIFY(waitIdle(remote));
    auto *table = child<UxTable>(dialog, "rightsTable");
    // Bob and carol. Leaving out the owner of the open calendar instead of the signed-in user
    // would put anna's row here and drop bob's.
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->model()->index(0, 0).data().toString(), QStringLiteral("bob"));
    QCOMPARE(qobject_cast<QComboBox *>(table->indexWidget(table->model()->index(0, 1)))->currentText(), QStringLiteral("Write access"));
    QCOMPARE(table->model()->index(1, 0).data().toString(), QStringLiteral("carol"));
    chooseByKeys(qobject_cast<QComboBox *>(table->indexWidget(table->model()->index(1, 1))), 2);
    QVERIFY(dialog->storeChanges());
    QVERIFY(waitIdle(remote));
    // Asked through the window with anna's own calendar, so the answer shows where the store of
    // the other window went.
    const QMap<quint32, int> stored = serverRights(own);
    // Bob's right was not touched in the dialog and has to survive the change of carol's.
    QCOMPARE(stored.value(m_bob), 3);
    QCOMPARE(stored.value(m_carol), 2);
    QVERIFY(waitIdle(own));
    // Both calendars had rights set, so both are put back for the tests that share the server.
    resetRights(own);
    resetRights(bob);
}

ORVIA_TEST_MAIN(TestVelaPreferences)
#include "testvelapreferences.moc"

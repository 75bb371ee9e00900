// SPDX-License-Identifier: GPL-2.0-or-later
// The entry information window, e-mail invitations and the password dialog
// in a calendar window.
#include <KLocalizedString>

#include <QDomDocument>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <memory>

#include "app/velaapp.h"
#include "document/veladoc.h"
#include "document/velaxml.h"
#include "model/velawire.h"
#include "net/uxsecurity.h"
#include "net/velaentryinfo.h"
#include "net/velamailer.h"
#include "net/velapassword.h"
#include "testsupport/modalanswerer.h"
#include "testsupport/testmain.h"

namespace
{
// Tests invitations, mail to attendees and the password dialog against a real calendar window. A
// modal window would block the test, so a ModalRecorder or ModalAnswerer is set up before the call
// that opens it and acts from inside that call. init() creates a window whose user is Me, and
// invitation() adds an entry owned by Boss; the two ids must differ, because it is another user's
// entry that counts as an invitation. Mail is caught by a composer function, which cleanup()
// removes again.
const quint32 Me = 7;
const quint32 Boss = 9;

// One fixed day, so that no result depends on when the tests run.
QDateTime at(int hour)
{
    return QDateTime(QDate(2031, 5, 6), QTime(hour, 0));
}

QPushButton *button(QDialog *dialog, const char *name)
{
    // Null if the window has no such button; privateEntryOnReadAccess() uses this to show that a
    // button was left out.
    return dialog->findChild<QPushButton *>(QLatin1String(name));
}
}

class TestVelaEntryInfo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void unansweredNeedsAnAnswer();
    void acceptedOffersNoAccept();
    void privateEntryOnReadAccess();
    void entryWithoutAttendees();
    void declineStoredInvitation();
    void mailToOutsiders();
    void noMailForServerUsers();
    void confirmPassword();
    void changePassword_data();
    void changePassword();

private:
    VelaEntry *invitation(int status, int access = 0);
    void setOrigRight(int right);

    QPointer<VelaApp> m_window;
};

void TestVelaEntryInfo::initTestCase()
{
    // Sends settings and data to test directories. It must come before the first window is
    // created, so that the user's own files are left alone.
    QStandardPaths::setTestModeEnabled(true);
    KLocalizedString::setApplicationDomain("orvia");
    // A fixed locale keeps date and time texts the same on every machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

void TestVelaEntryInfo::init()
{
    m_window = new VelaApp;
    m_window->getDocument()->setUserId(Me);
}

void TestVelaEntryInfo::cleanup()
{
    // The composer stays set after a test, and it captures a list local to that test, so it is
    // removed before anything else happens.
    VelaMailer::setComposerForTesting({});
    // The pointer is a QPointer and turns null if the window has already been deleted.
    if (m_window) {
        // Clears the changes made by the test, so the window does not go with unsaved ones.
        m_window->getDocument()->setModified(false);
        delete m_window.data();
    }
}

// Adds an event from ten to eleven that Boss owns and Me attends. The status is Me's answer: 0 for
// none, 2 declined, 4 accepted. The tests leave the returned entry to the document and do not
// delete it.
VelaEntry *TestVelaEntryInfo::invitation(int status, int access)
{
    VelaDoc *doc = m_window->getDocument();
    VelaEntry *e = doc->newEntry(VelaWire::Event, at(10), at(11));
    e->title = QStringLiteral("Budget");
    e->globalid = 50;
    e->user = Boss;
    e->access = access;
    // Starts clean, so a later value of 1 can only come from the answer given in the test.
    e->dirty = 0;
    auto *me = new VelaAccount(QStringLiteral("Me"), QString(), Me);
    me->status = status;
    // The order matters: Me is at index 1, where acceptedOffersNoAccept() reads the status.
    e->accounts << new VelaAccount(QStringLiteral("Boss"), QString(), Boss) << me;
    doc->addEntry(e);
    return e;
}

void TestVelaEntryInfo::setOrigRight(int right)
{
    QDomDocument document;
    // The right is set by reading a small document, the same way it arrives with a calendar file.
    QVERIFY(VelaXml::parse(QStringLiteral("<calendar><meta><origright>%1</origright></meta></calendar>").arg(right).toUtf8(), &document));
    m_window->getDocument()->readXml(document, nullptr);
    QCOMPARE(m_window->getDocument()->getOrigRight(), right);
}

void TestVelaEntryInfo::unansweredNeedsAnAnswer()
{
    VelaEntry *e = invitation(0);
    ModalRecorder modals;
    // Starts as the opposite of what is expected, so the check fails if the handler never ran.
    bool okEnabled = true;
    modals.handler = [&](QDialog *dialog) {
        // Has to be read before the click, which ends the window.
        okEnabled = qobject_cast<VelaEntryInfo *>(dialog)->okButton()->isEnabled();
        button(dialog, "acceptButton")->click();
        return true;
    };
    // View Event on somebody else's entry is an invitation.
    QCOMPARE(m_window->showEntryInfo(e, 0, QString()), 4);
    // An unanswered invitation cannot be closed with OK; accepting gives the result 4, the number
    // of an accepted status.
    QVERIFY(!okEnabled);
    QCOMPARE(e->getAccountStatus(Me), 4);
    QCOMPARE(e->dirty, 1);
}

void TestVelaEntryInfo::acceptedOffersNoAccept()
{
    VelaEntry *e = invitation(4);
    ModalRecorder modals;
    // Both flags start with the wrong value, so they pass only if the handler saw the window.
    bool acceptEnabled = true;
    bool okEnabled = false;
    QString status;
    modals.handler = [&](QDialog *dialog) {
        auto *info = qobject_cast<VelaEntryInfo *>(dialog);
        acceptEnabled = button(dialog, "acceptButton")->isEnabled();
        okEnabled = info->okButton()->isEnabled();
        status = info->rowText(QStringLiteral("Status"));
        info->okButton()->click();
        return true;
    };
    // OK leaves the existing answer as it is: the result is 0 rather than a status, and the entry
    // stays clean.
    QCOMPARE(m_window->showEntryInfo(e, 1, QStringLiteral("Appointment has changed")), 0);
    QVERIFY(!acceptEnabled);
    QVERIFY(okEnabled);
    QCOMPARE(status, e->accounts.at(1)->getStatusStr());
    QCOMPARE(e->dirty, 0);
    QVERIFY(modals.sawText(QStringLiteral("Appointment has changed")));
}

void TestVelaEntryInfo::privateEntryOnReadAccess()
{
    // 2 is the number of read access. The document's right and the entry's own access are both set
    // to it.
    setOrigRight(2);
    VelaEntry *e = invitation(0, 2);
    // Built but not run, so its contents can be looked at without a modal recorder.
    VelaEntryInfo info(e, m_window, 1, QStringLiteral("Request for new appointment"));
    // A null text means there is no such row, while an empty one could be a row without content.
    // The title must not be there at all, but the time may be seen.
    QVERIFY(info.rowText(QStringLiteral("Title")).isNull());
    QCOMPARE(info.rowText(QStringLiteral("Start time")), e->getStartStr());
    // Answers and the request text only where the user may answer.
    QVERIFY(!button(&info, "acceptButton"));
    QVERIFY(!info.findChild<QLabel *>(QStringLiteral("infoText")));
    // OK is available although the status is 0: with no answer to give, there is nothing to wait
    // for.
    QVERIFY(info.okButton()->isEnabled());
}

// Without an attendee there is no attendee box (and, under the address
// sanitizer, nothing left of the layout that would have held it).
void TestVelaEntryInfo::entryWithoutAttendees()
{
    VelaDoc *doc = m_window->getDocument();
    // This entry is never added to the document, so the test has to delete it itself.
    std::unique_ptr<VelaEntry> e(doc->newEntry(VelaWire::Event, at(14), at(15)));
    e->title = QStringLiteral("Alone");
    VelaEntryInfo info(e.get(), m_window, 0, QString());
    QCOMPARE(info.rowText(QStringLiteral("Title")), QStringLiteral("Alone"));
    const QList<QLabel *> labels = info.findChildren<QLabel *>();
    QVERIFY(std::none_of(labels.cbegin(), labels.cend(), [](const QLabel *l) {
        return l->text() == QStringLiteral("Attendees");
    }));
}

void TestVelaEntryInfo::declineStoredInvitation()
{
    VelaEntry *e = invitation(4);
    // The id is taken beforehand, so that the entry can be looked up again after the answer
    // instead of relying on the old pointer.
    const quint32 id = e->localid;
    ModalAnswerer decline(VelaEntryInfo::staticMetaObject, [](QDialog *info) {
        info->findChild<QPushButton *>(QStringLiteral("declineButton"))->click();
    });
    // 2 is the number of a declined status.
    QCOMPARE(m_window->showEntryInfo(e, 0, QString()), 2);
    VelaEntry *stored = m_window->getDocument()->getEntry(id);
    QVERIFY(stored);
    // Declining does not remove the entry: it stays in the document with the tombstone type,
    // marked as changed and still carrying the answer.
    QCOMPARE(stored->type, -1);
    QCOMPARE(stored->dirty, 1);
    QCOMPARE(stored->getAccountStatus(Me), 2);
}

void TestVelaEntryInfo::mailToOutsiders()
{
    VelaDoc *doc = m_window->getDocument();
    VelaEntry *e = doc->newEntry(VelaWire::Event, at(14), at(15));
    e->title = QStringLiteral("Workshop");
    e->description = QStringLiteral("Bring laptops.");
    // An id other than 0 marks a user of the server. The colleague has an address too but must get
    // no mail; the three with id 0 do.
    e->accounts << new VelaAccount(QStringLiteral("Colleague"), QStringLiteral("colleague@example.org"), 12)
                << new VelaAccount(QStringLiteral("A"), QStringLiteral("a@example.org"), 0)
                << new VelaAccount(QStringLiteral("B"), QStringLiteral("b@example.org"), 0)
                << new VelaAccount(QStringLiteral("C"), QStringLiteral("c@example.org"), 0);
    doc->addEntry(e);

    QList<VelaMailer::Message> sent;
    VelaMailer::setComposerForTesting([&](const VelaMailer::Message &m) {
        sent << m;
    });
    ModalRecorder modals;
    modals.handler = [](QDialog *dialog) {
        for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
            // Button texts may contain an ampersand for the keyboard shortcut, so it is removed
            // before comparing.
            if (b->text().remove(QLatin1Char('&')) == QLatin1String("Yes")) {
                b->click();
                return true;
            }
        }
        // Reports a dialog without a Yes button as not dealt with.
        return false;
    };
    m_window->informChanges(e);
    QVERIFY(modals.sawText(QStringLiteral("Do you want to send invitations via email?")));
    // Three outsiders share one message. The first becomes the recipient and the other two go into
    // a single copy string, joined by a semicolon.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().to, QStringList{QStringLiteral("a@example.org")});
    QCOMPARE(sent.first().cc, QStringList{QStringLiteral("b@example.org;c@example.org")});
    QCOMPARE(sent.first().subject, QStringLiteral("Workshop"));
    QVERIFY(sent.first().body.startsWith(QStringLiteral("Start: ")));
    // The description comes last, after a blank line.
    QVERIFY(sent.first().body.endsWith(QStringLiteral("\n\nBring laptops.")));
    QCOMPARE(sent.first().attachments.size(), 1);
    QFile attachment(sent.first().attachments.first().toLocalFile());
    QVERIFY(attachment.fileName().endsWith(QLatin1String(".vcs")));
    QVERIFY(attachment.open(QIODevice::ReadOnly));
    const QByteArray text = attachment.readAll();
    QVERIFY(text.contains("BEGIN:VCALENDAR"));
    QVERIFY(text.contains("Workshop"));
    QVERIFY(attachment.permissions() & QFileDevice::ReadOwner);
    // The attachment holds the entry's details, so its file must be readable by its owner but not
    // by other users.
    QVERIFY(!(attachment.permissions() & QFileDevice::ReadOther));
}

void TestVelaEntryInfo::noMailForServerUsers()
{
    // Both attendees have ids other than 0, so there is nobody to invite by mail.
    VelaEntry *e = invitation(4);
    QList<VelaMailer::Message> sent;
    VelaMailer::setComposerForTesting([&](const VelaMailer::Message &m) {
        sent << m;
    });
    ModalRecorder modals;
    // The question and the mail come within the call (mailToOutsiders).
    m_window->informChanges(e);
    // The question must not appear either, not just the mail.
    QVERIFY(modals.seen().isEmpty());
    QVERIFY(sent.isEmpty());
}

void TestVelaEntryInfo::confirmPassword()
{
    // Mode 0 confirms a known password; mode 1, used in changePassword(), changes it and also has
    // a field for the old one.
    VelaPassword dialog(m_window, 0);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Confirm password"));
    QVERIFY(!dialog.oldEdit());
    QVERIFY(!dialog.newEdit()->isEnabled());
    const QString digest = UxSecurity::md5(QStringLiteral("s3cret"));
    // The dialog gets a digest and a length, not the password: 6 for "s3cret", shown as six
    // placeholders in a field that cannot be edited.
    dialog.setPass(digest, 6);
    // Only the length shows, never the digest.
    QCOMPARE(dialog.newEdit()->text(), QStringLiteral("******"));
    for (QLineEdit *edit : dialog.findChildren<QLineEdit *>()) {
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        QVERIFY(!edit->text().contains(digest));
    }
    ModalRecorder modals;
    // As long as the right password, so comparing lengths would not notice the mistake.
    dialog.confirmEdit()->setText(QStringLiteral("secret"));
    dialog.slotOk();
    QVERIFY(modals.sawText(QStringLiteral("Passwords do not match.")));
    // 0 means the dialog was not accepted. It can be corrected and confirmed again, as the next
    // lines do.
    QCOMPARE(dialog.result(), 0);
    dialog.confirmEdit()->setText(QStringLiteral("s3cret"));
    dialog.slotOk();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestVelaEntryInfo::changePassword_data()
{
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("error");
    // An empty error marks a row that must succeed.
    QTest::newRow("accepted") << "old"
                              << "new"
                              << "new" << QString();
    // An empty new password is allowed as long as the confirmation is empty too.
    QTest::newRow("empty new password") << "old"
                                        << ""
                                        << "" << QString();
    // New password and confirmation agree here, so the old password alone causes the error. The
    // next row turns this around.
    QTest::newRow("wrong old") << "olf"
                               << "new"
                               << "new"
                               << "Old Password does not match.";
    QTest::newRow("confirmation differs") << "old"
                                          << "new"
                                          << "neu"
                                          << "Passwords do not match.";
}

void TestVelaEntryInfo::changePassword()
{
    QFETCH(QString, oldPassword);
    QFETCH(QString, newPassword);
    QFETCH(QString, confirmation);
    QFETCH(QString, error);
    VelaPassword dialog(m_window, 1);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Change password at the server"));
    // The old password is handed over as a digest, while the fields below take plain text.
    dialog.setOldPass(UxSecurity::md5(QStringLiteral("old")));
    dialog.oldEdit()->setText(oldPassword);
    dialog.newEdit()->setText(newPassword);
    dialog.confirmEdit()->setText(confirmation);
    ModalRecorder modals;
    // Called directly, as the dialog is not running. Only its message about an error is modal, and
    // the recorder takes care of that.
    dialog.slotOk();
    if (error.isEmpty()) {
        QVERIFY(modals.seen().isEmpty());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.getNewPass(), UxSecurity::md5(newPassword));
    } else {
        QVERIFY(modals.sawText(error));
        QCOMPARE(dialog.result(), 0);
        // After a failed attempt no new password may be available, so a caller cannot send one
        // that was not confirmed.
        QVERIFY(dialog.getNewPass().isEmpty());
    }
}

ORVIA_TEST_MAIN(TestVelaEntryInfo)
#include "testvelaentryinfo.moc"

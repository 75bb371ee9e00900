// SPDX-License-Identifier: GPL-2.0-or-later
// The attendee lists: which accounts they take by drop and drag, and what a
// drag does to the list it came from.

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QSaveFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <KContacts/Addressee>

#include <memory>

#include "dialogs/velapersonlist.h"
#include "dialogs/velapersonlistitem.h"
#include "dialogtesthost.h"
#include "testsupport/testmain.h"

namespace
{
// The caller owns the account until a row takes it over. Type 1 stands for a person, 2 for a
// resource and 0 for a kind not set, as the rows of checkType_data() use them. Without an e-mail
// one is made from the lower-case name, so equal names give equal addresses.
VelaAccount *makeAccount(quint32 id, const QString &name, int type, const QString &email = QString())
{
    auto *account = new VelaAccount(name, email.isEmpty() ? name.toLower() + QStringLiteral("@example.org") : email, id);
    account->type = type;
    return account;
}

/// Drag data as a list's drag object carries it.
std::unique_ptr<QMimeData> accountData(const VelaAccount &account)
{
    auto data = std::make_unique<QMimeData>();
    // The record is a copy of the account's data, so a list that takes the drop builds an account
    // of its own from it and does not share the one offered.
    data->setData(QString::fromLatin1(VelaPersonList::mimeType), VelaAccount::asByteArray(account));
    return data;
}

/// Runs a drop on the list's viewport as the toolkit would deliver it; returns whether it was taken.
bool dropOn(VelaPersonList *list, const QMimeData *data, Qt::DropAction action, const QPoint &pos = QPoint(5, 5))
{
    // The events go to the viewport, because that is where a scroll area such as this tree
    // receives drags; positions are therefore in viewport coordinates. A refused enter or move
    // ends the sequence, since the toolkit would not deliver a drop after it.
    QDragEnterEvent enter(pos, action, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(pos, action, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &move);
    if (!move.isAccepted())
        return false;
    QDropEvent drop(pos, action, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &drop);
    return drop.isAccepted();
}

// The names come in the order of getAccounts(), which is the order of adding. The rows on the
// screen can stand differently, as dropAddsCopyAfterRow() shows.
QStringList names(const VelaPersonList *list)
{
    QStringList result;
    const VelaAccountList accounts = list->getAccounts();
    for (const VelaAccount *a : accounts)
        result.append(a->name);
    return result;
}
}

// For each test function, and for each row of a table, init() builds four lists as the dialog
// would have them and cleanup() takes them down, so no test sees the rows of another. Drags are
// played in two halves: dropOn() for the receiving list and finishDrag() for the list the row came
// from.
class TestVelaPersonList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void checkType_data();
    void checkType();
    void acceptDrag_data();
    void acceptDrag();
    void refusesForeignData();
    void dropAddsCopyAfterRow();
    void dropOnDuplicateListAddsNothing();
    void moveBetweenSisterLists();
    void finishDragKeepsRowUnlessMoved_data();
    void finishDragKeepsRowUnlessMoved();
    void listChangedAndOrder();
    void organiserShowsAccepted_data();
    void organiserShowsAccepted();
    void addresseeRow();

private:
    DialogTestHost *m_host = nullptr;
    QWidget *m_page = nullptr;
    // Mode 0, the list to pick from: it shows the host's accounts, takes duplicates, and has no
    // document and no sister lists.
    VelaPersonList *m_source = nullptr;
    // Modes 1, 1 and 2 for this list and the two below. They know one another as buddies, so an
    // account may stand in just one of them.
    VelaPersonList *m_attendees = nullptr;
    VelaPersonList *m_optional = nullptr;
    VelaPersonList *m_resources = nullptr;
};

void TestVelaPersonList::initTestCase()
{
    // Has to come before the path is asked for: test mode leads writableLocation() to a directory
    // apart from the user's own data.
    QStandardPaths::setTestModeEnabled(true);
    // The program's pictures where an installed program finds them.
    const QString pics = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/orvia/pics");
    QVERIFY(QDir().mkpath(pics));
    for (const QString &name :
         {QStringLiteral("yes"), QStringLiteral("no"), QStringLiteral("tentative"), QStringLiteral("person"), QStringLiteral("resource")}) {
        // Replaced in one step: other tests running meanwhile read the same files.
        QFile source(QStringLiteral(ORVIA_ICONS_DIR "/") + name + QStringLiteral(".svg"));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QSaveFile target(pics + QLatin1Char('/') + name + QStringLiteral(".svg"));
        QVERIFY(target.open(QIODevice::WriteOnly));
        // Comparing with the file's size catches a short write as well as the -1 of a failed one.
        QVERIFY(target.write(source.readAll()) == source.size());
        // Until commit() the data is in a temporary file; without this call the target would never
        // appear or change.
        QVERIFY(target.commit());
    }
}

void TestVelaPersonList::init()
{
    m_host = new DialogTestHost;
    m_page = new QWidget;
    m_source = new VelaPersonList(m_page, 0, true);
    // Makes the source list accept an account it already shows. The drop then succeeds without
    // adding a row, which is how a row dragged back leaves its old list.
    m_source->setAcceptDuplicates(true);
    m_attendees = new VelaPersonList(m_page, 1, true);
    m_optional = new VelaPersonList(m_page, 1, true);
    m_resources = new VelaPersonList(m_page, 2, true);
    const QList<VelaPersonList *> targets{m_attendees, m_optional, m_resources};
    // The links are set from both sides, since addBuddy() is called on one list for one other. The
    // source list stays out, or an account shown there could not be copied to the attendees.
    for (VelaPersonList *list : targets) {
        list->setDocument(m_host->doc);
        for (VelaPersonList *other : targets)
            list->addBuddy(other);
    }
    for (VelaAccount *a : {makeAccount(1, QStringLiteral("Ada"), 1), makeAccount(2, QStringLiteral("Ben"), 1), makeAccount(3, QStringLiteral("Room"), 2)})
        m_host->accounts.append(a);
    // The rows get the very pointers held in m_host->accounts, not copies, and do not own them.
    for (VelaAccount *a : std::as_const(m_host->accounts))
        m_source->addItem(new VelaPersonListItem(m_source, a));
}

// The page goes first and takes its lists along. Their rows point to accounts of the host, and the
// lists hold its document, so the host has to last longer.
void TestVelaPersonList::cleanup()
{
    delete m_page;
    delete m_host;
}

// The mode is that of the constructor: 0 for the source, 1 for attendees, 2 for resources and 3
// for a plain list of names. An account of type 0 is refused by all but the source among the modes
// tried.
void TestVelaPersonList::checkType_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("source takes persons") << 0 << 1 << true;
    QTest::newRow("source takes resources") << 0 << 2 << true;
    QTest::newRow("source takes unset kinds") << 0 << 0 << true;
    QTest::newRow("attendees take persons") << 1 << 1 << true;
    QTest::newRow("attendees refuse resources") << 1 << 2 << false;
    QTest::newRow("attendees refuse unset kinds") << 1 << 0 << false;
    QTest::newRow("resources take resources") << 2 << 2 << true;
    QTest::newRow("resources refuse persons") << 2 << 1 << false;
    QTest::newRow("name list takes nothing") << 3 << 1 << false;
}

void TestVelaPersonList::checkType()
{
    QFETCH(int, mode);
    QFETCH(int, type);
    QFETCH(bool, accepted);
    VelaPersonList list(nullptr, mode, true);
    // checkType() merely looks at the account and no row takes it over, so the test deletes it.
    const std::unique_ptr<VelaAccount> account(makeAccount(9, QStringLiteral("X"), type));
    QCOMPARE(list.checkType(account.get()), accepted);
}

void TestVelaPersonList::acceptDrag_data()
{
    QTest::addColumn<QString>("target"); // attendees, optional, resources, source
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("alreadyIn"); // where an equal account sits already
    QTest::addColumn<bool>("accepted");

    QTest::newRow("copy person to attendees") << "attendees" << int(Qt::CopyAction) << 1 << "" << true;
    QTest::newRow("copy person to resources") << "resources" << int(Qt::CopyAction) << 1 << "" << false;
    QTest::newRow("copy resource to resources") << "resources" << int(Qt::CopyAction) << 2 << "" << true;
    QTest::newRow("copy resource to attendees") << "attendees" << int(Qt::CopyAction) << 2 << "" << false;
    QTest::newRow("copy duplicate") << "attendees" << int(Qt::CopyAction) << 1 << "attendees" << false;
    // The duplicate check reaches into the sister lists: copying would leave the person in both.
    QTest::newRow("copy person already optional") << "attendees" << int(Qt::CopyAction) << 1 << "optional" << false;
    // Type 1 and the holder's type 2 differ, and still it counts as the same account, because the
    // type is not compared.
    QTest::newRow("copy person already a resource row") << "attendees" << int(Qt::CopyAction) << 1 << "resources" << false;
    // A move may start from a sister list, as the row leaves that list afterwards. In the next row
    // the target itself holds the account, so there is nothing to move.
    QTest::newRow("move from a sister list") << "optional" << int(Qt::MoveAction) << 1 << "attendees" << true;
    QTest::newRow("move onto the list holding it") << "attendees" << int(Qt::MoveAction) << 1 << "attendees" << false;
    // A move lifts the check against the sister lists but not the one on the kind.
    QTest::newRow("move person to resources") << "resources" << int(Qt::MoveAction) << 1 << "attendees" << false;
    QTest::newRow("source takes anything back") << "source" << int(Qt::MoveAction) << 1 << "attendees" << true;
    QTest::newRow("source takes a duplicate") << "source" << int(Qt::CopyAction) << 1 << "source" << true;
}

void TestVelaPersonList::acceptDrag()
{
    QFETCH(QString, target);
    QFETCH(int, action);
    QFETCH(int, type);
    QFETCH(QString, alreadyIn);
    QFETCH(bool, accepted);

    const QHash<QString, VelaPersonList *> lists{{QStringLiteral("attendees"), m_attendees},
                                                 {QStringLiteral("optional"), m_optional},
                                                 {QStringLiteral("resources"), m_resources},
                                                 {QStringLiteral("source"), m_source}};
    // Cleo with id 20 is in none of the lists that init() fills, so alreadyIn alone decides
    // whether there is a duplicate.
    const std::unique_ptr<VelaAccount> offered(makeAccount(20, QStringLiteral("Cleo"), type));
    if (!alreadyIn.isEmpty()) {
        VelaPersonList *holder = lists.value(alreadyIn);
        // Put an equal account there, whatever the holder's own kind; the check compares id, name and e-mail only.
        auto *copy = new VelaAccount(offered.get());
        copy->type = holder->getMode() == 2 ? 2 : 1;
        auto *item = new VelaPersonListItem(holder, copy);
        // The copy was made here and belongs to nobody else, so the row has to delete it. For a
        // row on the source list this must be said, as rows there do not own their accounts by
        // default.
        item->setOwnsAccount(true);
        holder->addItem(item);
    }
    const auto data = accountData(*offered);
    VelaPersonList *list = lists.value(target);
    // Asked directly first and then through the events, so that the rule and the handlers that
    // apply it cannot drift apart.
    QCOMPARE(list->acceptDrag(data.get(), Qt::DropAction(action)), accepted);
    // Taken after the equal account was put in place, which would otherwise be counted as dropped.
    const int before = list->count();
    QCOMPARE(dropOn(list, data.get(), Qt::DropAction(action)), accepted);
    // Only lists without duplicates grow; the source list takes the drop and keeps its rows.
    const int expected = before + ((accepted && list != m_source) ? 1 : 0);
    QCOMPARE(list->count(), expected);
}

void TestVelaPersonList::refusesForeignData()
{
    QMimeData text;
    text.setText(QStringLiteral("Ada"));
    QVERIFY(!m_attendees->acceptDrag(&text, Qt::CopyAction));
    QVERIFY(!dropOn(m_attendees, &text, Qt::CopyAction));

    QMimeData broken;
    // Two bytes under the right MIME type: the format alone must not be enough, the record has to
    // be readable too. Even the source list, which takes all kinds and duplicates, refuses it.
    broken.setData(QString::fromLatin1(VelaPersonList::mimeType), QByteArray("\x01\x02", 2));
    QVERIFY(!m_attendees->acceptDrag(&broken, Qt::CopyAction));
    QVERIFY(!m_source->acceptDrag(&broken, Qt::CopyAction));

    // An empty record is ignored by the drop handler even when called directly.
    QMimeData empty;
    empty.setData(QString::fromLatin1(VelaPersonList::mimeType), QByteArray());
    QDropEvent drop(QPoint(1, 1), Qt::CopyAction, &empty, Qt::LeftButton, Qt::NoModifier);
    // Starts from refused, so that the check below can tell whether the handler accepted the
    // event.
    drop.ignore();
    // Called without the enter and move events, which would have stopped such data before. The
    // null pointer stands for a drop on no row.
    m_attendees->slotDropped(&drop, nullptr);
    QVERIFY(!drop.isAccepted());
    QCOMPARE(m_attendees->count(), 0);
}

void TestVelaPersonList::dropAddsCopyAfterRow()
{
    // The rows need room to be laid out, since the drop below is aimed at the place of the first
    // one.
    m_page->resize(400, 300);
    m_attendees->resize(200, 200);
    for (const QString &name : {QStringLiteral("Ada"), QStringLiteral("Ben")})
        m_attendees->addItem(new VelaPersonListItem(m_attendees, makeAccount(0, name, 1)));

    const std::unique_ptr<VelaAccount> offered(makeAccount(5, QStringLiteral("Cleo"), 1));
    const auto data = accountData(*offered);
    // visualItemRect() answers in viewport coordinates, the same ones dropOn() works with, so the
    // centre hits Ada's row.
    const QRect firstRow = m_attendees->visualItemRect(m_attendees->topLevelItem(0));
    QVERIFY(dropOn(m_attendees, data.get(), Qt::CopyAction, firstRow.center()));

    QCOMPARE(m_attendees->count(), 3);
    // Shown after the row it was dropped on; getAccounts() keeps the order of adding.
    QCOMPARE(m_attendees->topLevelItem(1)->text(1), QStringLiteral("Cleo"));
    QCOMPARE(names(m_attendees), (QStringList{QStringLiteral("Ada"), QStringLiteral("Ben"), QStringLiteral("Cleo")}));
    // getItems() keeps the order of adding, so the new row is last here although it is shown
    // second.
    VelaPersonListItem *row = m_attendees->getItems().last();
    QVERIFY(row->ownsAccount());
    // The account must be another object with equal contents: the one offered is deleted at the
    // end of this test, while the row lives on until cleanup().
    QVERIFY(row->getAccount() != offered.get());
    QCOMPARE(*row->getAccount(), *offered);
    // The kind has to come through the drag data as well, since checkType() decides by it on the
    // next drag.
    QCOMPARE(row->getAccount()->type, 1);
}

// Ada is on the source list already. The drop has to be reported as taken, or the list the drag
// came from would keep its row, but the number of rows must not change.
void TestVelaPersonList::dropOnDuplicateListAddsNothing()
{
    const int before = m_source->count();
    const std::unique_ptr<VelaAccount> offered(makeAccount(1, QStringLiteral("Ada"), 1));
    const auto data = accountData(*offered);
    QVERIFY(dropOn(m_source, data.get(), Qt::MoveAction));
    QCOMPARE(m_source->count(), before);
}

void TestVelaPersonList::moveBetweenSisterLists()
{
    auto *row = new VelaPersonListItem(m_attendees, makeAccount(2, QStringLiteral("Ben"), 1));
    m_attendees->addItem(row);
    // dragObject() is not told which row to take, so the row is selected first.
    row->setSelected(true);

    std::unique_ptr<QMimeData> data(m_attendees->dragObject());
    QVERIFY(data);
    QVERIFY(dropOn(m_optional, data.get(), Qt::MoveAction));
    // No real drag runs here, so the test reports its outcome itself. The drop only adds to the
    // receiving list; the row leaves the old one in this call.
    m_attendees->finishDrag(row, Qt::MoveAction);

    QCOMPARE(names(m_optional), QStringList{QStringLiteral("Ben")});
    QCOMPARE(m_attendees->count(), 0);

    // And back onto the source list: taken, nothing added there, the row leaves.
    VelaPersonListItem *moved = m_optional->getItems().first();
    moved->setSelected(true);
    // Fresh data from the second list; reset() also deletes that of the first drag, which the test
    // owns.
    data.reset(m_optional->dragObject());
    const int sourceRows = m_source->count();
    QVERIFY(dropOn(m_source, data.get(), Qt::MoveAction));
    m_optional->finishDrag(moved, Qt::MoveAction);
    QCOMPARE(m_optional->count(), 0);
    QCOMPARE(m_source->count(), sourceRows);
}

// The action performed is what the finished drag reports: just a move that was taken removes the
// row. IgnoreAction stands for a drop that nobody accepted, and losing the row then would lose the
// attendee.
void TestVelaPersonList::finishDragKeepsRowUnlessMoved_data()
{
    QTest::addColumn<bool>("fromSource");
    QTest::addColumn<int>("performed");
    QTest::addColumn<bool>("kept");

    QTest::newRow("move taken") << false << int(Qt::MoveAction) << false;
    QTest::newRow("dropped nowhere") << false << int(Qt::IgnoreAction) << true;
    QTest::newRow("copied") << false << int(Qt::CopyAction) << true;
    QTest::newRow("source keeps its rows") << true << int(Qt::MoveAction) << true;
}

void TestVelaPersonList::finishDragKeepsRowUnlessMoved()
{
    QFETCH(bool, fromSource);
    QFETCH(int, performed);
    QFETCH(bool, kept);

    VelaPersonList *list = fromSource ? m_source : m_attendees;
    if (!fromSource)
        m_attendees->addItem(new VelaPersonListItem(m_attendees, makeAccount(2, QStringLiteral("Ben"), 1)));
    // Ada's row on the source list, or the Ben added above on the attendee list.
    VelaPersonListItem *row = list->getItems().first();
    const int before = list->count();
    list->finishDrag(row, Qt::DropAction(performed));
    QCOMPARE(list->count(), kept ? before : before - 1);
}

void TestVelaPersonList::listChangedAndOrder()
{
    QSignalSpy changed(m_attendees, &VelaPersonList::listChanged);
    auto *zed = new VelaPersonListItem(m_attendees, makeAccount(0, QStringLiteral("Zed"), 1));
    m_attendees->addItem(zed);
    m_attendees->addItem(new VelaPersonListItem(m_attendees, makeAccount(0, QStringLiteral("Amy"), 1)));
    QCOMPARE(changed.count(), 2);
    // The names are not sorted: Zed was added first and stays before Amy.
    QCOMPARE(names(m_attendees), (QStringList{QStringLiteral("Zed"), QStringLiteral("Amy")}));

    m_attendees->removeItem(zed);
    QCOMPARE(changed.count(), 3);
    QCOMPARE(names(m_attendees), QStringList{QStringLiteral("Amy")});
    // The list's own record of rows and the tree are two things, so both are checked after
    // removing and after clearing.
    QCOMPARE(m_attendees->topLevelItemCount(), 1);

    m_attendees->clearItems();
    QCOMPARE(changed.count(), 4);
    QCOMPARE(m_attendees->count(), 0);
    QCOMPARE(m_attendees->topLevelItemCount(), 0);

    // Source rows show the window's accounts and never delete them.
    m_source->clearItems();
    QCOMPARE(m_host->accounts.size(), 3);
    QCOMPARE(m_host->accounts.first()->name, QStringLiteral("Ada"));
}

// The user of the document has id 7. The rows expect an unanswered 0 to become 4, accepted, for
// the user's own account, and an answer already given, such as 2 for declined, to stay.
void TestVelaPersonList::organiserShowsAccepted_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<quint32>("accountId");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("shown");

    QTest::newRow("own account unanswered") << 1 << quint32(7) << 0 << 4;
    QTest::newRow("own account on the source list") << 0 << quint32(7) << 0 << 4;
    QTest::newRow("own account declined stays declined") << 1 << quint32(7) << 2 << 2;
    QTest::newRow("somebody else") << 1 << quint32(8) << 0 << 0;
    // People from the address book have id 0, which must not be taken for the user.
    QTest::newRow("address book person") << 1 << quint32(0) << 0 << 0;
    QTest::newRow("plain name list") << 3 << quint32(7) << 0 << 0;
}

void TestVelaPersonList::organiserShowsAccepted()
{
    QFETCH(int, mode);
    QFETCH(quint32, accountId);
    QFETCH(int, status);
    QFETCH(int, shown);

    // The user and the document are set before the row exists, because the list can recognise the
    // user's own account only through them.
    m_host->doc->setUserId(7);
    VelaPersonList list(nullptr, mode, false);
    list.setDocument(m_host->doc);
    VelaAccount *account = makeAccount(accountId, QStringLiteral("Me"), 1);
    account->status = status;
    // Rows of modes 0 and 3 do not own the account, so the test deletes it; in modes 1 and 2 the
    // row does, and keep stays empty to avoid deleting it twice.
    std::unique_ptr<VelaAccount> keep(mode == 0 || mode == 3 ? account : nullptr);
    auto *row = new VelaPersonListItem(&list, account);
    list.addItem(row);
    QCOMPARE(row->getAccount()->status, shown);
    QCOMPARE(row->ownsAccount(), mode == 1 || mode == 2);
    // The status picture: "yes" for accepted, "no" for declined, none while unanswered.
    if (mode == 1)
        QCOMPARE(row->icon(0).isNull(), shown < 2);
    // A plain name list has a single column, so the name stands in column 0. On the other lists
    // column 0 is for the status picture, with the name in column 1 and the e-mail in column 2.
    if (mode == 3) {
        QCOMPARE(list.columnCount(), 1);
        QCOMPARE(row->text(0), QStringLiteral("Me"));
    }
}

void TestVelaPersonList::addresseeRow()
{
    KContacts::Addressee addressee;
    addressee.setNameFromString(QStringLiteral("Dora Diaz"));
    addressee.addEmail(KContacts::Email(QStringLiteral("other@example.org")));
    // Added second on purpose: the row has to choose by preference, not take the first address.
    KContacts::Email preferred(QStringLiteral("dora@example.org"));
    preferred.setPreferred(true);
    addressee.addEmail(preferred);
    auto *row = new VelaPersonListItem(m_source, addressee);
    m_source->addItem(row);
    // This row sits on the source list and owns its account all the same, because the constructor
    // made it from the addressee and no other object holds it.
    QVERIFY(row->ownsAccount());
    // Someone from the address book has no account on the server, which id 0 expresses; the type
    // is 1, so the attendee lists accept the row when it is dragged there.
    QCOMPARE(row->getAccount()->id, quint32(0));
    QCOMPARE(row->getAccount()->type, 1);
    QCOMPARE(row->getAccount()->name, QStringLiteral("Dora Diaz"));
    QCOMPARE(row->getAccount()->email, QStringLiteral("dora@example.org"));
    QCOMPARE(row->text(2), QStringLiteral("dora@example.org"));
    // The narrow lists elide; the tool tip tells name and address, as text.
    QCOMPARE(row->toolTip(1), QStringLiteral("<qt>Dora Diaz &lt;dora@example.org&gt;</qt>"));
}

ORVIA_TEST_MAIN(TestVelaPersonList)
#include "testvelapersonlist.moc"

// SPDX-License-Identifier: GPL-2.0-or-later
// The shared vocabulary: every name and number as peers and files know it.
#include <QTest>

#include "model/velawire.h"
#include "testsupport/testmain.h"

// Checks the request names, numbers, access predicates and framing bytes of VelaWire against
// literals, so that renumbering or renaming a constant fails a test instead of changing what is
// sent or stored. Most tests come in pairs: Qt Test runs the slot ending in _data to fill a table,
// then runs the slot of the same name once per row, which fetches the columns by name. The tests
// share no state, so their order does not matter.
class TestVelaWire : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void requestNames_data();
    void requestNames();
    void unknownRequests_data();
    void unknownRequests();
    void storedNumbers_data();
    void storedNumbers();
    void levelPredicates_data();
    void levelPredicates();
    void framing();
};

void TestVelaWire::requestNames_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("number");
    // The number is written out rather than taken from the constant; otherwise requestNames()
    // would compare the constant with itself.
    QTest::newRow("sync") << int(VelaWire::Sync) << QStringLiteral("sync") << 1;
    QTest::newRow("userlist") << int(VelaWire::UserList) << QStringLiteral("userlist") << 2;
    // The numbers jump from 2 to 4. No request has number 3, and unknownRequests_data() holds that
    // gap open.
    QTest::newRow("userbusy") << int(VelaWire::UserBusy) << QStringLiteral("userbusy") << 4;
    QTest::newRow("getuserrights") << int(VelaWire::GetUserRights) << QStringLiteral("getuserrights") << 5;
    QTest::newRow("setuserrights") << int(VelaWire::SetUserRights) << QStringLiteral("setuserrights") << 6;
    QTest::newRow("changepass") << int(VelaWire::ChangePass) << QStringLiteral("changepass") << 7;
    QTest::newRow("getentries") << int(VelaWire::GetEntries) << QStringLiteral("getentries") << 8;
}

void TestVelaWire::requestNames()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(int, number);
    // Each row goes full circle: for the first one Sync must be 1, 1 must give "sync", and "sync"
    // must give 1 again.
    QCOMPARE(type, number);
    QCOMPARE(VelaWire::requestName(type), name);
    QCOMPARE(int(VelaWire::requestType(name)), type);
}

void TestVelaWire::unknownRequests_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    // The two columns are separate bad inputs, one for each direction of the lookup; the number
    // and the name of a row do not belong together.
    QTest::newRow("none") << 0 << QString();
    QTest::newRow("the gap in the numbers") << 3 << QStringLiteral("3");
    // 9 is one past GetEntries (8), and "Sync" differs from a real name only in case.
    QTest::newRow("past the last") << 9 << QStringLiteral("Sync");
    // The trailing space must make the name unknown, so the lookup may not trim its input.
    QTest::newRow("negative") << -1 << QStringLiteral("sync ");
}

void TestVelaWire::unknownRequests()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QVERIFY(VelaWire::requestName(type).isEmpty());
    // Names are matched exactly, as the server reads them.
    QCOMPARE(VelaWire::requestType(name), VelaWire::NoRequest);
}

void TestVelaWire::storedNumbers_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("stored");
    // Several enumerations share this table and their numbers overlap: 0 is NoError, DefaultLevel,
    // AnyType and more. The row name tells which one failed.
    QTest::newRow("no error") << int(VelaWire::NoError) << 0;
    QTest::newRow("bad credential") << int(VelaWire::BadCredential) << 1;
    QTest::newRow("access denied") << int(VelaWire::AccessDenied) << 2;
    QTest::newRow("maintenance") << int(VelaWire::Maintenance) << 3;
    QTest::newRow("server error") << int(VelaWire::ServerError) << 4;
    QTest::newRow("bad version") << int(VelaWire::BadVersion) << 5;
    QTest::newRow("default level") << int(VelaWire::DefaultLevel) << 0;
    QTest::newRow("no access") << int(VelaWire::NoAccess) << 1;
    QTest::newRow("read access") << int(VelaWire::ReadAccess) << 2;
    QTest::newRow("write access") << int(VelaWire::WriteAccess) << 3;
    QTest::newRow("full access") << int(VelaWire::FullAccess) << 4;
    // The one negative number here. An entry declined by the user keeps this value as its type,
    // which declineStoredInvitation() relies on.
    QTest::newRow("tombstone") << int(VelaWire::Tombstone) << -1;
    QTest::newRow("any type") << int(VelaWire::AnyType) << 0;
    QTest::newRow("event") << int(VelaWire::Event) << 1;
    QTest::newRow("to-do") << int(VelaWire::Todo) << 2;
    QTest::newRow("no account type") << int(VelaWire::NoAccountType) << 0;
    QTest::newRow("person") << int(VelaWire::Person) << 1;
    QTest::newRow("resource") << int(VelaWire::Resource) << 2;
    QTest::newRow("unanswered") << int(VelaWire::Unanswered) << 0;
    // Answers go from 0 straight to 2, so a status cannot be used as a gapless index.
    QTest::newRow("declined") << int(VelaWire::Declined) << 2;
    QTest::newRow("tentative") << int(VelaWire::Tentative) << 3;
    QTest::newRow("accepted") << int(VelaWire::Accepted) << 4;
    QTest::newRow("required attendee") << int(VelaWire::RequiredAttendee) << 0;
    QTest::newRow("optional attendee") << int(VelaWire::OptionalAttendee) << 1;
    QTest::newRow("resource attendee") << int(VelaWire::ResourceAttendee) << 2;
    // One more than the last role: the roles run from 0 to 2, which makes 3 of them.
    QTest::newRow("attendee roles") << VelaWire::AttendeeRoles << 3;
}

void TestVelaWire::storedNumbers()
{
    QFETCH(int, value);
    QFETCH(int, stored);
    QCOMPARE(value, stored);
}

void TestVelaWire::levelPredicates_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("write");
    QTest::addColumn<bool>("remove");
    // The levels are cumulative: 2 adds reading, 3 adds writing, 4 adds deleting. The numbers are
    // those of NoAccess to FullAccess in storedNumbers_data().
    QTest::newRow("no access") << 1 << false << false << false;
    QTest::newRow("read") << 2 << true << false << false;
    QTest::newRow("write, no deleting") << 3 << true << true << false;
    QTest::newRow("full") << 4 << true << true << true;
}

void TestVelaWire::levelPredicates()
{
    QFETCH(int, level);
    QFETCH(bool, read);
    QFETCH(bool, write);
    QFETCH(bool, remove);
    QCOMPARE(VelaWire::mayRead(level), read);
    QCOMPARE(VelaWire::mayWrite(level), write);
    QCOMPARE(VelaWire::mayDelete(level), remove);
}

void TestVelaWire::framing()
{
    QCOMPARE(VelaWire::Terminator, '\x1a');
    // Wrapping both sides in QByteArray compares the characters, not two pointers. Quotes and the
    // spaces around the equals signs count too.
    QCOMPARE(QByteArray(VelaWire::Declaration), QByteArray("<?xml version = '1.0' encoding = 'ISO-8859-15' ?>"));
}

ORVIA_TEST_GUILESS_MAIN(TestVelaWire)
#include "testvelawire.moc"

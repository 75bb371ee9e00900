// SPDX-License-Identifier: GPL-2.0-or-later
#include <QDomDocument>
#include <QTest>

#include "document/veladoc.h"
#include "document/velaquiethost.h"
#include "document/velaxml.h"
#include "model/velawire.h"
#include "net/velasyncledger.h"
#include "net/velasyncmerge.h"
#include "testsupport/residentmemory.h"
#include "testsupport/testmain.h"

namespace
{
// The own user of the test calendar. Entries that belong to Boss instead reach the merge as
// invitations.
const quint32 Me = 7;
const quint32 Boss = 9;

QDateTime t(int day, int hour)
{
    return QDateTime(QDate(2002, 5, day), QTime(hour, 0));
}

// Answers the entry information window as the window does: the answer goes
// into the own attendee record, and a declined entry becomes a tombstone.
class AnswerHost : public VelaMergeHost
{
public:
    // Keeps the bare pointer, so the document has to outlive this host; the member order in
    // Fixture sees to that.
    explicit AnswerHost(VelaDoc *doc)
        : doc(doc)
    {
    }
    int showEntryInfo(VelaEntry *e, int mode, const QString &text) override
    {
        // Noted before the choice is made, so a window that is closed unanswered or goes away is
        // recorded too.
        modes << mode;
        texts << text;
        // Answers are used up in the order the test queued them, and an empty queue acts like a
        // window closed unanswered. Below 0 means the window went away, 0 means no answer, and a
        // positive value is the new attendee status.
        const int choice = answers.isEmpty() ? 0 : answers.takeFirst();
        if (choice <= 0)
            return choice;
        if (VelaAccount *own = e->accounts.get(doc->getUserId())) {
            // The status is stored before the deletion, so the tombstone still carries the
            // refusal. The declined rows of invitations_data() expect type -1 together with status
            // 2.
            own->status = choice;
            e->uDirty(1);
            if (choice == 2)
                doc->deleteEntry(e, false);
        }
        return choice;
    }
    VelaDoc *doc;
    QList<int> answers;
    QList<int> modes;
    QStringList texts;
};

struct Fixture {
    Fixture()
        : doc(&host)
        , answers(&doc)
    {
        host.setPrintErrors(false);
        doc.setUserId(Me);
    }
    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. The document is given the host and the answers are given the document, so each must
    // be declared after what it points to.
    VelaQuietHost host;
    VelaDoc doc;
    VelaSyncLedger ledger;
    AnswerHost answers;

    VelaEntry *add(const QString &title, quint32 globalid, int dirty, quint32 user = Me)
    {
        // These are the times entry() writes into a reply, so a stored entry counts as moved only
        // when a test changes one of the two sides.
        VelaEntry *e = doc.newEntry(VelaWire::Event, t(7, 9), t(7, 10));
        e->title = title;
        e->globalid = globalid;
        e->dirty = dirty;
        e->user = user;
        doc.addEntry(e);
        return e;
    }
    /// Records the request as the window writes it.
    void send()
    {
        // The ledger has to see the entries as they are at this moment. Tests such as
        // changedAfterSending() edit them afterwards, and the merge tells the edit by comparing
        // with what was sent. For an answer to a request, call this before merge().
        ledger.recordSent(ledger.entriesToSend(&doc));
    }
    int merge(const QString &entries, bool total = false, VelaSyncMerge **out = nullptr)
    {
        QString text = QStringLiteral("<calendar>\n<action type=\"sync\">\n");
        if (total)
            text += QStringLiteral(" <totalsync></totalsync>\n");
        // The stamp is raised before it is used, so the first reply of a fixture carries synctime
        // "s1", the next "s2".
        text += QStringLiteral(" <userid>%1</userid>\n <origright>%2</origright>\n <synctime>s%3</synctime>\n</action>\n").arg(Me).arg(right).arg(++stamp);
        text += entries + QStringLiteral("</calendar>\n");
        // As the window reads a reply.
        std::vector<VelaDoc::Part> parts;
        QString error;
        // A reply that cannot be read is a mistake in the test's own XML, so the program stops
        // here instead of going on with half a reply.
        if (!VelaDoc::readParts(text.toUtf8(), &parts, &error, VelaXmlLimits()))
            qFatal("%s", qPrintable(error));
        // Static, so that a test can still question the merge through the out pointer after this
        // function has returned. The pointer is good until the next merge(), which deletes the
        // object, whichever fixture makes that call.
        static VelaSyncMerge *last = nullptr;
        delete last;
        last = new VelaSyncMerge(&doc, &ledger, &answers);
        if (out)
            *out = last;
        return last->apply(parts);
    }
    VelaEntryList stored() const
    {
        VelaEntryList list = doc.getEntries();
        // Sorted by local id, so that tests can address entries in the order they were added.
        std::sort(list.begin(), list.end(), [](VelaEntry *a, VelaEntry *b) {
            return a->localid < b->localid;
        });
        return list;
    }
    // Written into each reply as origright. With 4 the merge asks about invitations;
    // invitationsOnSomebodyElsesCalendar() sets 2 and expects no question.
    int right = 4;
    int stamp = 0;
};

QString entry(quint32 localid, quint32 globalid, const QString &title, int type = 1, quint32 user = Me, const QString &extra = QString())
{
    // The values are put in as they are, one arg() after the other. A title must therefore contain
    // no markup, and no percent sign followed by a digit, which a later arg() would fill in. A
    // local id of 0 stands for one the server does not know, and type -1 for a deletion.
    return QStringLiteral(
               "<entry><localid>%1</localid><globalid>%2</globalid><title>%3</title><start>2002-5-7 9:0</start><end>2002-5-7 10:0</end>"
               "<type>%4</type><user>%5</user>%6</entry>\n")
        .arg(localid)
        .arg(globalid)
        .arg(title)
        .arg(type)
        .arg(user)
        .arg(extra);
}

QString attendee(quint32 id, int status)
{
    // One arg() fills both places marked %1, so attendee 7 is named n7.
    return QStringLiteral("<account><id>%1</id><name>n%1</name><status>%2</status></account>").arg(id).arg(status);
}
}

// Each test builds a Fixture of its own, so local ids start again at 1;
// firstSynchronisationKeepsLocalIds() and errorChangesNothing() count on that.
class TestVelaSyncMerge : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstSynchronisationKeepsLocalIds();
    void echoConfirms();
    void unknownLocalIdFoundByGlobalId();
    void deletionOnServer();
    void changedAfterSending();
    void removedAfterSending();
    void lostReplyNoDuplicate_data();
    void lostReplyNoDuplicate();
    void totalReplyTakesAwayWhatServerLacks();
    void requestsStayUnderTheLimit();
    void errorChangesNothing();
    void invitations_data();
    void invitations();
    void invitationsOnSomebodyElsesCalendar();
    void windowGoesAway();
    void farReachingInvitations();
};

// A new calendar's entries come back with the server's ids and no local
// ones; they must replace the local entries, not join them.
void TestVelaSyncMerge::firstSynchronisationKeepsLocalIds()
{
    Fixture f;
    // The calendar has no user id yet and its entries belong to user 0, while the entries in the
    // reply belong to user 7. The pairing must not fail over that difference.
    f.doc.setUserId(0);
    f.add(QStringLiteral("One"), 0, 1, 0);
    f.add(QStringLiteral("Two"), 0, 1, 0);
    f.add(QStringLiteral("Two"), 0, 1, 0);
    f.send();
    // Nothing but the content can pair these with the local entries, and the order differs too.
    // "One" takes 50; the two equal entries named "Two" take 51 and 52 in turn, so neither is
    // matched twice nor left over as a new entry.
    const int r = f.merge(entry(0, 51, QStringLiteral("Two")) + entry(0, 50, QStringLiteral("One")) + entry(0, 52, QStringLiteral("Two")), true);
    QCOMPARE(r, 3);
    const VelaEntryList list = f.stored();
    QCOMPARE(list.size(), 3);
    QCOMPARE(list.at(0)->localid, 1u);
    QCOMPARE(list.at(0)->globalid, 50u);
    QCOMPARE(list.at(1)->globalid, 51u);
    QCOMPARE(list.at(2)->globalid, 52u);
    for (const VelaEntry *e : list)
        QCOMPARE(e->dirty, 0);
    QCOMPARE(f.doc.getUserId(), Me);
    QCOMPARE(f.doc.getSynctime(), QStringLiteral("s1"));
}

void TestVelaSyncMerge::echoConfirms()
{
    Fixture f;
    VelaEntry *e = f.add(QStringLiteral("Mine"), 0, 1);
    // The id is kept rather than the pointer, since a merge may replace or remove the stored
    // entry; after it, entries are looked up again.
    const quint32 id = e->localid;
    f.send();
    QCOMPARE(f.merge(entry(id, 60, QStringLiteral("Mine"))), 1);
    QCOMPARE(f.doc.count(), 1);
    QCOMPARE(f.doc.getEntry(id)->globalid, 60u);
    QCOMPARE(f.doc.getEntry(id)->dirty, 0);
    QCOMPARE(f.doc.getLocalId(60), id);
}

void TestVelaSyncMerge::unknownLocalIdFoundByGlobalId()
{
    Fixture f;
    VelaEntry *e = f.add(QStringLiteral("Old"), 70, 0);
    const quint32 id = e->localid;
    // Local id 0, and a local id this client never sent: both mean "look it up".
    f.merge(entry(0, 70, QStringLiteral("New")) + entry(99, 71, QStringLiteral("Other")));
    QCOMPARE(f.doc.count(), 2);
    QCOMPARE(f.doc.getEntry(id)->title, QStringLiteral("New"));
    QVERIFY(f.doc.getLocalId(71) != 0);
    // The 99 from the reply is not taken over. The entry joins under a local id given out here,
    // because a foreign number could clash with one of the client's own.
    QVERIFY(!f.doc.getEntry(99));
}

void TestVelaSyncMerge::deletionOnServer()
{
    Fixture f;
    f.add(QStringLiteral("Gone"), 80, 0);
    f.add(QStringLiteral("Edited"), 81, 1);
    // Entry 81 has a change that was never sent, and the deletion still wins. As both are the
    // user's own entries, they go without a window being shown.
    f.merge(entry(0, 80, QStringLiteral("Gone"), -1) + entry(0, 81, QStringLiteral("Edited"), -1));
    QCOMPARE(f.doc.count(), 0);
    QVERIFY(f.answers.texts.isEmpty());
}

// The user changed an entry while its request was on the way: the echo of
// the older copy must not overwrite the change, and the change must still
// reach the server.
void TestVelaSyncMerge::changedAfterSending()
{
    Fixture f;
    VelaEntry *fresh = f.add(QStringLiteral("Draft"), 0, 1);
    VelaEntry *known = f.add(QStringLiteral("Known"), 90, 1);
    const quint32 freshId = fresh->localid;
    const quint32 knownId = known->localid;
    f.send();
    // The dirty flag is 1 before and after these edits, so it cannot reveal them. Only a
    // comparison of the content with the sent copy can.
    fresh->title = QStringLiteral("Final");
    known->start = t(7, 8);
    f.merge(entry(freshId, 91, QStringLiteral("Draft")) + entry(knownId, 90, QStringLiteral("Known")));
    QCOMPARE(f.doc.count(), 2);
    QCOMPARE(f.doc.getEntry(freshId)->title, QStringLiteral("Final"));
    // The global id is taken from the echo even though the rest of it is ignored. Without it the
    // next request would offer the entry as new once more.
    QCOMPARE(f.doc.getEntry(freshId)->globalid, 91u);
    QCOMPARE(f.doc.getEntry(freshId)->dirty, 1);
    QCOMPARE(f.doc.getLocalId(91), freshId);
    QCOMPARE(f.doc.getEntry(knownId)->start, t(7, 8));
    QCOMPARE(f.doc.getEntry(knownId)->dirty, 1);
    // The next request carries both, the new one now with its global id.
    const VelaEntryList next = f.ledger.entriesToSend(&f.doc);
    QCOMPARE(next.size(), 2);
}

void TestVelaSyncMerge::removedAfterSending()
{
    Fixture f;
    VelaEntry *e = f.add(QStringLiteral("Mistake"), 0, 1);
    const quint32 id = e->localid;
    f.send();
    // With global id 0 there is nothing to delete on a server as far as the client knows, so no
    // tombstone is left and the entry is gone.
    f.doc.deleteEntry(e, false);
    QCOMPARE(f.doc.count(), 0);
    f.merge(entry(id, 95, QStringLiteral("Mistake")));
    // The server has it now; a tombstone takes it away there too.
    QCOMPARE(f.doc.count(), 1);
    // The tombstone is made by the merge, under the local id that was sent and with the global id
    // just learned, and it is dirty so that the next request carries it.
    QCOMPARE(f.doc.getEntry(id)->type, -1);
    QCOMPARE(f.doc.getEntry(id)->globalid, 95u);
    QCOMPARE(f.doc.getEntry(id)->dirty, 1);
}

void TestVelaSyncMerge::lostReplyNoDuplicate_data()
{
    QTest::addColumn<bool>("serverStoredIt");
    QTest::addColumn<bool>("total");
    QTest::newRow("stored, reply of changes") << true << false;
    QTest::newRow("stored, total reply") << true << true;
    QTest::newRow("never arrived") << false << false;
}

// The connection broke after a request with a new entry had been sent: the
// server may have stored it. It is not sent again until a reply has shown
// whether it is there.
void TestVelaSyncMerge::lostReplyNoDuplicate()
{
    QFETCH(bool, serverStoredIt);
    QFETCH(bool, total);
    Fixture f;
    VelaEntry *e = f.add(QStringLiteral("Lunch"), 0, 1);
    VelaEntry *other = f.add(QStringLiteral("Other"), 0, 1);
    const quint32 id = e->localid;
    f.send();
    f.ledger.requestFailed();
    QVERIFY(f.ledger.isInDoubt(id));
    // Both entries are still dirty, yet neither is offered while it is in doubt.
    QVERIFY(f.ledger.entriesToSend(&f.doc).isEmpty());

    // A later entry is sent meanwhile; the doubtful ones wait.
    const quint32 laterId = f.add(QStringLiteral("Later"), 0, 1)->localid;
    const quint32 otherId = other->localid;
    f.send();
    // A total reply gives no local ids, so there even the entry just sent has to be found by its
    // content; a reply of changes names it by the id from the request.
    QString reply = entry(total ? 0 : laterId, 202, QStringLiteral("Later"));
    if (serverStoredIt)
        reply += entry(0, 200, QStringLiteral("Lunch")) + entry(0, 201, QStringLiteral("Other"));
    VelaSyncMerge *merge = nullptr;
    f.merge(reply, total, &merge);
    // Three in each row: the doubtful entries are paired with the server's copies or stay as they
    // were, and are neither doubled nor lost.
    QCOMPARE(f.doc.count(), 3);
    QCOMPARE(f.doc.getEntry(laterId)->globalid, 202u);
    if (serverStoredIt) {
        QCOMPARE(f.doc.getEntry(id)->globalid, 200u);
        QCOMPARE(f.doc.getEntry(id)->dirty, 0);
        QCOMPARE(f.doc.getEntry(otherId)->globalid, 201u);
        QVERIFY(!merge->hasHeldBack());
        QVERIFY(f.ledger.entriesToSend(&f.doc).isEmpty());
    } else {
        QCOMPARE(f.doc.getEntry(id)->globalid, 0u);
        QCOMPARE(f.doc.getEntry(id)->dirty, 1);
        // A reply that does not show the doubtful entries settles the matter: they never arrived.
        // The merge reports that they were held back, and both may now be sent.
        QVERIFY(merge->hasHeldBack());
        QCOMPARE(f.ledger.entriesToSend(&f.doc).size(), 2);
    }
}

void TestVelaSyncMerge::totalReplyTakesAwayWhatServerLacks()
{
    Fixture f;
    f.add(QStringLiteral("Purged"), 300, 0);
    VelaEntry *edited = f.add(QStringLiteral("Edited offline"), 301, 1);
    VelaEntry *tomb = f.add(QStringLiteral("Tomb"), 302, 1);
    // Turned into a tombstone by hand. The server no longer has entry 302, so nothing is left to
    // delete there and the tombstone can go.
    tomb->type = -1;
    VelaEntry *refused = f.add(QStringLiteral("Refused"), 0, 1);
    VelaEntry *unanswered = f.add(QStringLiteral("Not answered for"), 0, 1);
    f.send();
    // Added after send(), so it was not part of the request, and the reply's silence about it must
    // not count against it.
    VelaEntry *unsent = f.add(QStringLiteral("Made during the sync"), 0, 1);
    const quint32 editedId = edited->localid;
    const quint32 unsentId = unsent->localid;
    const quint32 refusedId = refused->localid;
    const quint32 unansweredId = unanswered->localid;
    VelaSyncMerge *merge = nullptr;
    // A refusal is an entry that names the local id sent, has global id 0 and type -1.
    f.merge(entry(0, 303, QStringLiteral("From elsewhere")) + entry(refusedId, 0, QStringLiteral("Refused"), -1), true, &merge);
    // Six local entries and the one from elsewhere make seven. The purged one, the tombstone and
    // the refused one go, which leaves four.
    QCOMPARE(f.doc.count(), 4);
    // The server takes an own entry it does not know as a new one: it stays for the next request.
    QVERIFY(f.doc.getEntry(editedId));
    QVERIFY(f.doc.getEntry(unsentId));
    // Taken away only when the reply says so; one it says nothing of is sent again.
    QVERIFY(!f.doc.getEntry(refusedId));
    QCOMPARE(merge->refusedCount(), 1);
    QVERIFY(f.doc.getEntry(unansweredId));
    QCOMPARE(f.doc.getEntry(unansweredId)->dirty, 1);
    QVERIFY(f.doc.getLocalId(303) != 0);
}

// Waiting entries go in requests of at most MaxRequestChars, each after the
// last one's entries, until all went once; then a new round starts.
void TestVelaSyncMerge::requestsStayUnderTheLimit()
{
    Fixture f;
    // Four such descriptions come close to filling a request by themselves, and the other fields
    // of the entries push them over the limit. So three entries fit and the fourth has to wait.
    const QString quarter(VelaSyncLedger::MaxRequestChars / 4, QLatin1Char('q'));
    QList<quint32> ids;
    for (int i = 0; i < 6; ++i) {
        VelaEntry *e = f.add(QStringLiteral("Quarter %1").arg(i), 0, 1);
        e->description = quarter;
        ids << e->localid;
    }
    // Alone over the limit: it goes alone.
    VelaEntry *huge = f.add(QStringLiteral("Huge"), 0, 1);
    huge->description = QString(VelaSyncLedger::MaxRequestChars + 1, QLatin1Char('h'));
    f.add(QStringLiteral("Small"), 0, 1);

    qint64 largest = 0;
    // Plays one request: the batch is chosen first, then recorded together with the flag saying
    // whether more is waiting. The ledger takes its place in the round from that record, so
    // leaving it out would make the next call start from the same place.
    auto next = [&f, &largest](bool *more) {
        const VelaEntryList batch = f.ledger.entriesToSend(&f.doc, more);
        f.ledger.recordSent(batch, *more);
        QStringList titles;
        qint64 chars = 0;
        for (const VelaEntry *e : batch) {
            titles << e->title;
            chars += VelaSyncLedger::snapshot(e).size();
        }
        // A batch of one may exceed the limit, as "Huge" does, so only batches of several entries
        // are measured against it.
        if (batch.size() > 1)
            largest = qMax(largest, chars);
        return titles;
    };
    bool more = false;
    // Nothing is answered: the entries stay waiting, and still each goes once a round.
    QCOMPARE(next(&more), QStringList({QStringLiteral("Quarter 0"), QStringLiteral("Quarter 1"), QStringLiteral("Quarter 2")}));
    QVERIFY(more);
    QVERIFY(f.ledger.hasMoreToSend());
    QCOMPARE(next(&more), QStringList({QStringLiteral("Quarter 3"), QStringLiteral("Quarter 4"), QStringLiteral("Quarter 5")}));
    QVERIFY(more);
    QVERIFY(f.ledger.continuesRequest());
    QCOMPARE(next(&more), QStringList({QStringLiteral("Huge")}));
    QVERIFY(more);
    QCOMPARE(next(&more), QStringList({QStringLiteral("Small")}));
    QVERIFY(!more);
    QVERIFY(!f.ledger.hasMoreToSend());
    // Still true although nothing is left, since it tells of the request just recorded, which
    // followed others in the same round. It turns false with the first request of the next round.
    QVERIFY(f.ledger.continuesRequest());
    QVERIFY(largest > 0 && largest <= VelaSyncLedger::MaxRequestChars);
    QCOMPARE(next(&more).first(), QStringLiteral("Quarter 0"));
    QVERIFY(!f.ledger.continuesRequest());

    // A refused request ends the round: the next starts from the first waiting entry.
    QVERIFY(f.ledger.hasMoreToSend());
    f.ledger.requestRefused();
    QVERIFY(!f.ledger.hasMoreToSend());
    // Acts as if the first entry had been confirmed. The new round then starts at "Quarter 1"; had
    // the old round gone on after its first three entries, it would be "Quarter 3".
    f.doc.getEntry(ids.first())->dirty = 0;
    QCOMPARE(f.ledger.entriesToSend(&f.doc, &more).first()->title, QStringLiteral("Quarter 1"));
}

void TestVelaSyncMerge::errorChangesNothing()
{
    Fixture f;
    f.host.setQuietTask(true);
    f.add(QStringLiteral("Mine"), 0, 1);
    f.send();
    // The entry names local id 1, the one just sent, so a merge that overlooked the error would
    // confirm it with global id 5 and clear its dirty flag.
    const QString reply = QStringLiteral("<calendar><action type=\"sync\"><error>1</error></action>%1</calendar>").arg(entry(1, 5, QStringLiteral("x")));
    QDomDocument document;
    QVERIFY(VelaXml::parse(reply.toUtf8(), &document));
    // Built directly, because the fixture's merge() writes an action element without an error.
    VelaSyncMerge merge(&f.doc, &f.ledger, &f.answers);
    QCOMPARE(merge.apply(document), -1);
    QCOMPARE(f.doc.count(), 1);
    QCOMPARE(f.doc.getEntry(1)->dirty, 1);
    QCOMPARE(f.doc.getEntry(1)->globalid, 0u);
    QVERIFY(f.host.errors().isEmpty());
}

void TestVelaSyncMerge::invitations_data()
{
    QTest::addColumn<int>("storedStatus"); // -1: nothing stored
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("status"); // -1: no own attendee record
    // The stored copy starts at 9, so 8 makes a moved appointment.
    QTest::addColumn<int>("startHour");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("text");
    // 1 goes with a question the user can answer, 2 with a mere notice, and 0 with no window at
    // all.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("resultType"); // 0: not stored
    QTest::addColumn<int>("resultStatus");
    QTest::addColumn<int>("resultDirty");

    QTest::newRow("new, accepted") << -1 << 1 << 0 << 9 << 4 << "Request for new appointment" << 1 << 1 << 4 << 1;
    QTest::newRow("new, tentative") << -1 << 1 << 0 << 9 << 3 << "Request for new appointment" << 1 << 1 << 3 << 1;
    // A refusal stays as a dirty tombstone, so that it can still travel to the server.
    QTest::newRow("new, declined") << -1 << 1 << 0 << 9 << 2 << "Request for new appointment" << 1 << -1 << 2 << 1;
    QTest::newRow("new, closed unanswered") << -1 << 1 << 0 << 9 << 0 << "Request for new appointment" << 1 << 1 << 0 << 0;
    QTest::newRow("moved, accepted again") << 4 << 1 << 4 << 8 << 4 << "Appointment has changed" << 1 << 1 << 4 << 1;
    QTest::newRow("moved, declined") << 4 << 1 << 4 << 8 << 2 << "Appointment has changed" << 1 << -1 << 2 << 1;
    // Closing the window keeps the earlier answer and leaves the entry clean, yet the new start
    // time is taken over.
    QTest::newRow("moved, closed") << 3 << 1 << 3 << 8 << 0 << "Appointment has changed" << 1 << 1 << 3 << 0;
    QTest::newRow("unchanged") << 4 << 1 << 4 << 9 << 0 << "" << 0 << 1 << 4 << 0;
    QTest::newRow("cancelled after accepting") << 4 << -1 << 4 << 9 << 0 << "Appointment has been cancelled by the organizer." << 2 << 0 << 0 << 0;
    // Told apart from the row above by the stored status alone: a user who never answered is not
    // told of the cancellation, and the entry just disappears.
    QTest::newRow("cancelled, never answered") << 0 << -1 << 0 << 9 << 0 << "" << 0 << 0 << 0 << 0;
    QTest::newRow("cancelled, never stored") << -1 << -1 << 4 << 9 << 0 << "" << 0 << 0 << 0 << 0;
    QTest::newRow("removed from the attendees") << 4 << 1 << -1 << 9 << 0 << "Appointment organizer has removed you from the attendees." << 2 << 0 << 0 << 0;
    QTest::newRow("not invited, not stored") << -1 << 1 << -1 << 9 << 0 << "" << 0 << 0 << 0 << 0;
    QTest::newRow("declined elsewhere") << 4 << 1 << 2 << 9 << 0 << "" << 0 << 0 << 0 << 0;
}

void TestVelaSyncMerge::invitations()
{
    QFETCH(int, storedStatus);
    QFETCH(int, type);
    QFETCH(int, status);
    QFETCH(int, startHour);
    QFETCH(int, answer);
    QFETCH(QString, text);
    QFETCH(int, mode);
    QFETCH(int, resultType);
    QFETCH(int, resultStatus);
    QFETCH(int, resultDirty);

    Fixture f;
    if (storedStatus >= 0) {
        VelaEntry *e = f.add(QStringLiteral("Meeting"), 400, 0, Boss);
        auto *me = new VelaAccount(QStringLiteral("me"), QString(), Me);
        me->status = storedStatus;
        e->accounts << me;
    }
    f.answers.answers << answer;
    QString people = attendee(Boss, 4);
    if (status >= 0)
        people += attendee(Me, status);
    QString reply = entry(0, 400, QStringLiteral("Meeting"), type, Boss, people);
    // The text searched for must match what entry() writes to the letter. If it does not, nothing
    // is replaced and the appointment stays at 9.
    reply.replace(QStringLiteral("<start>2002-5-7 9:0</start>"), QStringLiteral("<start>2002-5-7 %1:0</start>").arg(startHour));
    f.merge(reply);

    // Comparing whole lists also shows that the window came up no more than once.
    QCOMPARE(f.answers.texts, text.isEmpty() ? QStringList() : QStringList{text});
    QCOMPARE(f.answers.modes, mode == 0 ? QList<int>() : QList<int>{mode});
    const quint32 id = f.doc.getLocalId(400);
    if (resultType == 0) {
        // Not even a tombstone may remain. The expected status and dirty flag of such rows are not
        // looked at.
        QCOMPARE(f.doc.count(), 0);
        return;
    }
    QCOMPARE(f.doc.count(), 1);
    VelaEntry *e = f.doc.getEntry(id);
    QVERIFY(e);
    QCOMPARE(e->type, resultType);
    QCOMPARE(e->getAccountStatus(Me), resultStatus);
    QCOMPARE(e->dirty, resultDirty);
    QCOMPARE(e->start.time().hour(), startHour);
}

// Whoever opens a colleague's calendar with read access is not asked to
// answer the colleague's invitations.
void TestVelaSyncMerge::invitationsOnSomebodyElsesCalendar()
{
    Fixture f;
    f.right = 2;
    // Queued so that a window shown by mistake would leave a trace: the status would become 4
    // instead of staying 0.
    f.answers.answers << 4;
    f.merge(entry(0, 500, QStringLiteral("Meeting"), 1, Boss, attendee(Me, 0)));
    QVERIFY(f.answers.texts.isEmpty());
    QCOMPARE(f.doc.count(), 1);
    QCOMPARE(f.doc.getEntry(f.doc.getLocalId(500))->getAccountStatus(Me), 0);
}

void TestVelaSyncMerge::windowGoesAway()
{
    Fixture f;
    f.answers.answers << -1;
    VelaSyncMerge *merge = nullptr;
    // The second entry needs no answer, but once the merge has been aborted it must not be stored
    // either.
    f.merge(entry(0, 600, QStringLiteral("Ask"), 1, Boss, attendee(Me, 0)) + entry(0, 601, QStringLiteral("Own")), false, &merge);
    QVERIFY(merge->wasAborted());
    QCOMPARE(f.doc.count(), 0);
}

// Ten invitations whose daily rules run from year 1000 to 9999: kept
// unanswered in the calendar at the cost of the occurrences looked at.
void TestVelaSyncMerge::farReachingInvitations()
{
    Fixture f;
    QString entries;
    for (int i = 0; i < 10; ++i) {
        // Written out here because entry() has its start and end fixed in 2002.
        entries += QStringLiteral(
                       "<entry><globalid>%1</globalid><title>Daily</title><start>1000-1-1 6:0</start><end>1000-1-1 7:0</end><type>1</type><user>%2</user>"
                       "<recurringtype>1</recurringtype><occurevery>1</occurevery><occurenddate>9999-12-31</occurenddate>%3</entry>\n")
                       .arg(700 + i)
                       .arg(Boss)
                       .arg(attendee(Me, 0));
    }
    const qint64 before = residentBytes();
    QCOMPARE(f.merge(entries), 10);
    // No answers were queued, so each invitation was shown once and closed unanswered, and all ten
    // stay in the calendar.
    QCOMPARE(f.answers.modes.size(), 10);
    QCOMPARE(f.doc.count(), 10);
    // Ten daily entries over the seven days from 1 to 7 March give 70 occurrences.
    QCOMPARE(f.doc.getEntries(QDate(2027, 3, 1), 1, true, QDate(2027, 3, 7)).size(), 70);
    // Each rule covers about 3.3 million days, so the ten have some 33 million occurrences. The
    // limit of 16777216 bytes is about half a byte for each, which rules out keeping them all. It
    // is checked after the query above, so the week's occurrences are included.
    QVERIFY2(residentBytes() - before < 16 * 1024 * 1024, qPrintable(QStringLiteral("grew by %1 bytes").arg(residentBytes() - before)));
}

ORVIA_TEST_GUILESS_MAIN(TestVelaSyncMerge)
#include "testvelasyncmerge.moc"

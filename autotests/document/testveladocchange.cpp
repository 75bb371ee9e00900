// SPDX-License-Identifier: GPL-2.0-or-later
// VelaDocChange: one change of the user's, recorded by local id, undone and redone as a new change, and refused
// once the entries are no longer as it left them.
#include "document/veladoc.h"
#include "document/veladocchange.h"
#include "document/velaquiethost.h"
#include "model/velaentry.h"
#include "model/velawire.h"

#include "testsupport/testmain.h"

#include <QTest>

#include <memory>

namespace
{
// Entries made by add() start here and end an hour later, so the move in the first test takes one
// from 10:00-11:00 to 11:00-12:00.
const QDateTime Ten(QDate(2024, 3, 13), QTime(10, 0));

// A host that keeps the changes the document hands over.
class RecordingHost : public VelaQuietHost
{
public:
    // Ownership passes to the host, so a change stays usable for undo and redo after the scope
    // that recorded it has ended.
    void changeMade(std::unique_ptr<VelaDocChange> change) override
    {
        changes.push_back(std::move(change));
    }
    void changesForgotten() override
    {
        ++forgotten;
    }
    std::vector<std::unique_ptr<VelaDocChange>> changes;
    int forgotten = 0;
};

// What happens to the entry between the change and its undo.
enum Meanwhile { Nothing, Synchronised, ReminderShown, TitleChanged, Removed };
}
// addColumn and QFETCH carry the value through QVariant, which needs the type declared, and the
// macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Meanwhile)

class TestVelaDocChange : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs this before each test function and each data row, so front() is the change made
    // by the running case and not one left by an earlier case.
    void init()
    {
        m_host.reset(new RecordingHost);
        m_doc.reset(new VelaDoc(m_host.get()));
    }

    void testChangeUndoneAndRedone()
    {
        VelaEntry *e = add(QStringLiteral("Team meeting"), 0);
        const quint32 id = e->localid;
        {
            // The inner braces matter: the change reaches the host only when the scope object is
            // destroyed, so the host is looked at after them.
            const VelaDoc::ChangeScope change(m_doc.get(), QStringLiteral("Move 'Team meeting'"), {id});
            e->setStart(Ten.addSecs(3600));
            e->setEnd(Ten.addSecs(7200));
        }
        QCOMPARE(m_host->changes.size(), size_t(1));
        VelaDocChange &change = *m_host->changes.front();
        QCOMPARE(change.text(), QStringLiteral("Move 'Team meeting'"));
        QCOMPARE(change.needs(true), int(VelaDocChange::Writes));
        // Both flags are cleared so that the checks after the undo show that apply() itself set
        // them again.
        m_doc->getEntry(id)->uDirty(0);
        m_doc->setModified(false);

        // True means undo and false means redo, on one and the same object. The entry is looked up
        // by id after each step, so nothing depends on the old pointer still being the document's
        // entry.
        QVERIFY(change.apply(m_doc.get(), true));
        QCOMPARE(m_doc->getEntry(id)->start, Ten);
        QCOMPARE(m_doc->getEntry(id)->dirty, 1);
        QVERIFY(m_doc->isModified());
        // Undone, it applies only to a redo.
        QVERIFY(!change.applies(m_doc.get(), true));
        QVERIFY(change.apply(m_doc.get(), false));
        QCOMPARE(m_doc->getEntry(id)->start, Ten.addSecs(3600));
    }

    void testNothingChangedRecordsNothing()
    {
        VelaEntry *e = add(QStringLiteral("Lunch"), 0);
        {
            const VelaDoc::ChangeScope change(m_doc.get(), QStringLiteral("Edit 'Lunch'"), {e->localid});
            // The dirty flag is the only thing touched in the scope, and a difference in it alone
            // does not count as a change.
            e->uDirty(1);
        }
        QVERIFY(m_host->changes.empty());
    }

    // An entry made within the change is found without being named; nested changes make one.
    void testCreationUndone()
    {
        m_doc->beginChange(QStringLiteral("Import 'a.vcs'"), {});
        m_doc->beginChange(QStringLiteral("inner"), {});
        const quint32 id = add(QStringLiteral("Imported"), 0)->localid;
        // Ending the inner change hands over nothing. Only the outermost end does, and the outer
        // text is the one kept.
        m_doc->endChange();
        QVERIFY(m_host->changes.empty());
        m_doc->endChange();
        QCOMPARE(m_host->changes.size(), size_t(1));
        VelaDocChange &change = *m_host->changes.front();
        QCOMPARE(change.text(), QStringLiteral("Import 'a.vcs'"));
        // Undoing a creation deletes and redoing it writes, so what a change needs depends on the
        // direction.
        QCOMPARE(change.needs(true), int(VelaDocChange::Deletes));
        QCOMPARE(change.needs(false), int(VelaDocChange::Writes));
        QVERIFY(change.apply(m_doc.get(), true));
        // With global id 0 the entry disappears altogether instead of becoming a tombstone, and
        // the redo brings it back under the same local id.
        QVERIFY(!m_doc->getEntry(id));
        QVERIFY(change.apply(m_doc.get(), false));
        QCOMPARE(m_doc->getEntry(id)->title, QStringLiteral("Imported"));
        QCOMPARE(m_doc->getEntry(id)->globalid, 0u);
    }

    // Undoing the creation of an entry the server has meanwhile is a deletion that reaches the server.
    void testUndoneCreationOfSynchronisedEntryIsTombstone()
    {
        m_doc->beginChange(QStringLiteral("New 'Planning'"), {});
        const quint32 id = add(QStringLiteral("Planning"), 0)->localid;
        m_doc->endChange();
        // The server id arrives after the change was recorded, so the undo has to go by the entry
        // as it is now: the tombstone carries 501.
        synchronise(m_doc->getEntry(id), 501);
        QVERIFY(m_host->changes.front()->apply(m_doc.get(), true));
        QCOMPARE(m_doc->getEntry(id)->type, int(VelaWire::Tombstone));
        QCOMPARE(m_doc->getEntry(id)->globalid, 501u);
        QCOMPARE(m_doc->getEntry(id)->dirty, 1);
    }

    // Server id, owner, dirty flag and shown reminder may differ without blocking the undo. A new
    // title blocks it even though the recorded change touched only the description.
    void testApplies_data()
    {
        QTest::addColumn<Meanwhile>("meanwhile");
        QTest::addColumn<bool>("applies");
        QTest::newRow("nothing") << Nothing << true;
        QTest::newRow("synchronised") << Synchronised << true;
        QTest::newRow("reminder shown") << ReminderShown << true;
        QTest::newRow("title changed") << TitleChanged << false;
        QTest::newRow("removed") << Removed << false;
    }

    void testApplies()
    {
        QFETCH(Meanwhile, meanwhile);
        QFETCH(bool, applies);
        VelaEntry *e = add(QStringLiteral("Review"), 0);
        const quint32 id = e->localid;
        {
            const VelaDoc::ChangeScope change(m_doc.get(), QStringLiteral("Edit 'Review'"), {id});
            e->setDescription(QStringLiteral("Bring the figures"));
        }
        switch (meanwhile) {
        case Nothing:
            break;
        case Synchronised:
            synchronise(e, 700);
            break;
        case ReminderShown:
            m_doc->setRemindersShown({id});
            QVERIFY(e->reminderfired);
            break;
        case TitleChanged:
            e->setTitle(QStringLiteral("Review, moved"));
            break;
        case Removed:
            // True removes the entry outright, so e is not used after this and the lookups below
            // give null.
            m_doc->deleteEntry(e, true);
            break;
        }
        VelaDocChange &change = *m_host->changes.front();
        QCOMPARE(change.applies(m_doc.get(), true), applies);
        // Read before apply(), so that a refused undo can be shown to have left the title alone; a
        // removed entry gives an empty string.
        const QString title = m_doc->getEntry(id) ? m_doc->getEntry(id)->title : QString();
        QCOMPARE(change.apply(m_doc.get(), true), applies);
        const VelaEntry *now = m_doc->getEntry(id);
        if (applies) {
            QVERIFY(now->description.isEmpty());
            // The undo takes back the description but keeps what happened since: global id 700 in
            // the synchronised row, the fired reminder in its own row.
            QCOMPARE(now->globalid, meanwhile == Synchronised ? 700u : 0u);
            QCOMPARE(now->reminderfired, meanwhile == ReminderShown);
        } else {
            // Nothing else is done instead.
            QCOMPARE(now ? now->title : QString(), title);
            QCOMPARE(now ? now->description : QString(), now ? QStringLiteral("Bring the figures") : QString());
        }
    }

    // The deletion of an entry the server knows, undone after the tombstone went to the server and was
    // dropped: the entry comes back as a new one, for the server to take as new.
    void testDeletionUndoneAfterTombstoneSent()
    {
        VelaEntry *e = add(QStringLiteral("Known"), 0);
        synchronise(e, 42);
        const quint32 id = e->localid;
        {
            const VelaDoc::ChangeScope change(m_doc.get(), QStringLiteral("Delete 'Known'"), {id});
            // False, on an entry with global id 42, leaves a tombstone in its place.
            m_doc->deleteEntry(e, false);
        }
        QCOMPARE(m_doc->getEntry(id)->type, int(VelaWire::Tombstone));
        QCOMPARE(m_host->changes.front()->needs(false), int(VelaDocChange::Deletes));
        // True drops the tombstone too. The undo still applies with no entry there, unlike the
        // "removed" row above, because this change left the entry deleted and not alive.
        m_doc->deleteEntry(m_doc->getEntry(id), true);
        QVERIFY(m_host->changes.front()->apply(m_doc.get(), true));
        QCOMPARE(m_doc->getEntry(id)->title, QStringLiteral("Known"));
        QCOMPARE(m_doc->getEntry(id)->globalid, 0u);
        QCOMPARE(m_doc->getEntry(id)->dirty, 1);
    }

    void testOpeningForgetsChanges()
    {
        m_doc->newDocument();
        QVERIFY(m_host->forgotten > 0);
    }

private:
    // Called between beginChange and endChange, this makes the new entry part of that change. The
    // local id is read from the returned entry, after addEntry.
    VelaEntry *add(const QString &title, quint32 user)
    {
        VelaEntry *e = m_doc->newEntry(VelaWire::Event, Ten, Ten.addSecs(3600));
        e->setTitle(title);
        e->user = user;
        m_doc->addEntry(e);
        return e;
    }

    // What a synchronisation records: the server's id, the owner and the entry clean.
    void synchronise(VelaEntry *e, quint32 globalid)
    {
        // The document's user and the entry's owner are set to the same id. The dirty flag is
        // cleared so that a later value of 1 can only come from the undo.
        m_doc->setUserId(5);
        e->globalid = globalid;
        e->user = 5;
        e->uDirty(0);
        m_doc->addEntry(e);
    }

    // Declared before the document, so it is destroyed after it: the document holds a plain
    // pointer to this host.
    std::unique_ptr<RecordingHost> m_host;
    std::unique_ptr<VelaDoc> m_doc;
};

ORVIA_TEST_GUILESS_MAIN(TestVelaDocChange)
#include "testveladocchange.moc"

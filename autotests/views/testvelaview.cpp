// SPDX-License-Identifier: GPL-2.0-or-later
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QMimeData>
#include <QTest>

#include "model/veladrag.h"
#include "testsupport/modalanswerer.h"
#include "testsupport/testcontroller.h"
#include "testsupport/testmain.h"
#include "testsupport/viewtesthost.h"
#include "views/veladayview.h"
#include "widgets/uxpopupmenu.h"

namespace
{
// Drives cut, copy, paste and delete through a day view and checks the document, the clipboard and
// the helpers that record what the view reports. An entry is added to the document, selected in
// the view and then acted on, with the system clipboard carrying it between cut or copy and paste.
// What a paste does depends on the entry's history: one known to the server leaves a tombstone
// when cut and is revived, while others come back as new entries. Recurring entries raise a modal
// question, so the answer has to be set up before the command is called.
const QDate Monday(2024, 3, 11);

// Takes a day offset from Monday: dt(3, 14, 0) is Thursday 14 March 2024, 14:00.
QDateTime dt(int day, int h, int m)
{
    return QDateTime(Monday.addDays(day), QTime(h, m));
}

// Returns the first match or null. Passing the original as except finds a pasted copy that has the
// same title. Tombstones are not found, which cutPasteSynchronised relies on.
const VelaEntry *findByTitle(const VelaDoc &doc, const QString &title, const VelaEntry *except = nullptr)
{
    const VelaEntryList all = doc.getEntries(QDate(), 1);
    for (const VelaEntry *e : all) {
        if (e->title == title && e != except)
            return e;
    }
    return nullptr;
}
}

/// Cut, copy, paste and delete of the view base, through the real clipboard.
class TestVelaView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void withoutSelectionNothingHappens();
    void copyPasteMakesNewEntry();
    void pasteOntoSelection_data();
    void pasteOntoSelection();
    void cutPasteSynchronised();
    void cutPasteNeverSynchronised();
    void tombstoneOfAnotherEntryStays();
    void mayPasteNeedsWriteAccess();
    void deleteRecurring_data();
    void deleteRecurring();
    void cutInstanceTakesSeries();
    void removedEntryIsNoLongerSelected_data();
    void removedEntryIsNoLongerSelected();
    void pasteForeignOwner();
    void contextMenus();

private:
    // Raw pointers, created afresh by init() and deleted by cleanup() for each test.
    ViewTestHost *m_host = nullptr;
    TestController *m_controller = nullptr;
    VelaDayView *m_view = nullptr;
};

void TestVelaView::initTestCase()
{
    initViewTestEnvironment(QDate(2024, 3, 13));
}

// The clipboard belongs to the whole application, so it is emptied here to keep an entry copied
// earlier from making mayPaste() true.
void TestVelaView::init()
{
    m_host = new ViewTestHost;
    m_controller = new TestController;
    m_view = new VelaDayView(nullptr, m_controller, 1);
    m_host->doc.addView(m_view);
    m_view->resize(700, 500);
    m_view->setRange(Monday, 7);
    QApplication::clipboard()->clear();
}

// The view goes first: the document must drop its pointer before the view is deleted, and the
// controller must outlive the view that was given it.
void TestVelaView::cleanup()
{
    m_host->doc.removeView(m_view);
    delete m_view;
    delete m_controller;
    delete m_host;
    QApplication::clipboard()->clear();
}

// The document does hold an entry, but none is selected. The unchanged count of 1 shows that cut
// and delete don't fall back to some entry of their own choice.
void TestVelaView::withoutSelectionNothingHappens()
{
    m_host->addEvent(dt(0, 9, 0), dt(0, 10, 0), QStringLiteral("a"));
    m_view->copy();
    QVERIFY(!VelaDrag::canDecode(QApplication::clipboard()->mimeData()));
    m_view->cut();
    m_view->del();
    QCOMPARE(m_host->doc.count(), 1);
    QVERIFY(!m_view->mayPaste());
    m_view->paste();
    QCOMPARE(m_host->doc.count(), 1);
}

// The original gets a global id so that the test can tell a copy from a clone: the pasted entry
// must have its own local id, global id 0 and the dirty flag. The count of 2 also shows that
// adding the same entry again replaces it rather than storing it twice.
void TestVelaView::copyPasteMakesNewEntry()
{
    VelaEntry *e = m_host->addEvent(dt(0, 9, 0), dt(0, 10, 30), QStringLiteral("a"));
    e->globalid = 77;
    m_host->doc.addEntry(e);
    m_view->setSelectedEntry(e, true);
    QCOMPARE(m_host->cutCopyEntry, e);
    m_view->copy();
    QVERIFY(m_view->mayPaste());
    m_view->paste();
    QCOMPARE(m_host->doc.count(), 2);
    const VelaEntry *copy = findByTitle(m_host->doc, QStringLiteral("a"), e);
    QVERIFY(copy);
    QVERIFY(copy->localid != e->localid);
    QCOMPARE(copy->globalid, quint32(0));
    QCOMPARE(copy->dirty, 1);
    // Without a time selection the entry keeps its own times; the window goes to its date.
    QCOMPARE(copy->start, dt(0, 9, 0));
    QCOMPARE(copy->end, dt(0, 10, 30));
    QCOMPARE(m_controller->dates, QList<QDate>{Monday});
    QVERIFY(m_host->doc.isModified());
    // A new entry informs nobody, unlike the revived one in cutPasteSynchronised.
    QVERIFY(m_host->informed.isEmpty());
}

// The copied entry lasts 90 minutes, from 9:00 to 10:30. Pasted on a selection starting Thursday
// 14:00, a timed entry ends at 15:30, although the selection itself is only 30 minutes long. An
// all-day entry takes over the date alone and stays at 9:00 to 10:30.
void TestVelaView::pasteOntoSelection_data()
{
    QTest::addColumn<bool>("notime");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::newRow("timed keeps its duration") << false << dt(3, 14, 0) << dt(3, 15, 30);
    QTest::newRow("all-day keeps its time of day") << true << dt(3, 9, 0) << dt(3, 10, 30);
}

void TestVelaView::pasteOntoSelection()
{
    QFETCH(bool, notime);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    VelaEntry *e = m_host->addEvent(dt(0, 9, 0), dt(0, 10, 30), QStringLiteral("a"));
    e->notime = notime;
    m_view->setSelectedEntry(e, false);
    m_view->copy();
    m_view->setSelection(dt(3, 14, 0), dt(3, 14, 30), true, true);
    m_view->paste();
    const VelaEntry *copy = findByTitle(m_host->doc, QStringLiteral("a"), e);
    QVERIFY(copy);
    QCOMPARE(copy->start, start);
    QCOMPARE(copy->end, end);
    QCOMPARE(m_controller->dates.last(), start.date());
}

// A global id together with dirty 0 stands for an entry the server already knows. Cutting it must
// keep a record under the same local id, and pasting must turn that record back into the entry
// instead of adding a second one.
void TestVelaView::cutPasteSynchronised()
{
    VelaEntry *e = m_host->addEvent(dt(1, 9, 0), dt(1, 10, 0), QStringLiteral("synced"));
    e->globalid = 501;
    e->dirty = 0;
    m_host->doc.addEntry(e);
    const quint32 id = e->localid;
    m_view->setSelectedEntry(e, true);
    m_view->cut();
    QVERIFY(!m_view->hasSelectedEntry());
    // Type -1 marks the tombstone; pasting sets the type back to 1.
    QCOMPARE(m_host->doc.getEntry(id)->type, -1);
    QVERIFY(findByTitle(m_host->doc, QStringLiteral("synced")) == nullptr);

    m_view->paste();
    QCOMPARE(m_host->doc.count(), 1);
    VelaEntry *back = m_host->doc.getEntry(id);
    QCOMPARE(back->type, 1);
    QCOMPARE(back->globalid, quint32(501));
    QCOMPARE(back->title, QStringLiteral("synced"));
    QCOMPARE(m_host->informed, QList<VelaEntry *>{back});
}

void TestVelaView::cutPasteNeverSynchronised()
{
    VelaEntry *e = m_host->addEvent(dt(1, 9, 0), dt(1, 10, 0), QStringLiteral("local"));
    // Kept as a value because the cut takes the entry out of the document.
    const quint32 id = e->localid;
    m_view->setSelectedEntry(e, true);
    m_view->cut();
    // Without a global id no tombstone is needed, so the document is empty after the cut. The
    // paste then has nothing to revive and adds an entry with a higher local id; the old one isn't
    // used again.
    QCOMPARE(m_host->doc.count(), 0);
    m_view->paste();
    QCOMPARE(m_host->doc.count(), 1);
    const VelaEntry *anew = findByTitle(m_host->doc, QStringLiteral("local"));
    QVERIFY(anew);
    QVERIFY(anew->localid > id);
    QVERIFY(m_host->informed.isEmpty());
}

void TestVelaView::tombstoneOfAnotherEntryStays()
{
    // The clipboard holds an entry of another calendar whose local id matches a tombstone here.
    VelaEntry *gone = m_host->addEvent(dt(1, 9, 0), dt(1, 10, 0), QStringLiteral("deleted here"));
    gone->globalid = 12;
    m_host->doc.addEntry(gone);
    // The entry has a global id, so it stays in the document as a tombstone and its local id can
    // still be read below.
    m_host->doc.deleteEntry(gone, false);
    // Same local id as the tombstone but global id 99 instead of 12. A paste that matched on the
    // local id alone would overwrite the tombstone, and the deletion would be lost.
    VelaEntry other(gone->localid, 1, dt(2, 9, 0), dt(2, 10, 0));
    other.globalid = 99;
    other.title = QStringLiteral("from elsewhere");
    // The clipboard takes ownership of the drag object, so the test doesn't delete it.
    QApplication::clipboard()->setMimeData(new VelaDrag(&m_host->doc, &other));
    m_view->paste();
    // The tombstone counts too: one tombstone and one pasted entry.
    QCOMPARE(m_host->doc.count(), 2);
    QCOMPARE(m_host->doc.getEntry(gone->localid)->type, -1);
    QCOMPARE(m_host->doc.getEntry(gone->localid)->globalid, quint32(12));
    const VelaEntry *pasted = findByTitle(m_host->doc, QStringLiteral("from elsewhere"));
    QVERIFY(pasted);
    QCOMPARE(pasted->globalid, quint32(0));
}

// The clipboard's content is what changes here: with a copied entry pasting is allowed, with plain
// text it is not, even though the entry is still selected.
void TestVelaView::mayPasteNeedsWriteAccess()
{
    VelaEntry *e = m_host->addEvent(dt(1, 9, 0), dt(1, 10, 0), QStringLiteral("a"));
    m_view->setSelectedEntry(e, false);
    m_view->copy();
    QVERIFY(m_view->mayPaste());
    QApplication::clipboard()->setText(QStringLiteral("just text"));
    QVERIFY(!m_view->mayPaste());
}

void TestVelaView::deleteRecurring_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("remaining");
    QTest::newRow("cancel") << QStringLiteral("Cancel") << 1;
    QTest::newRow("delete all") << QStringLiteral("Delete all occurrences") << 0;
}

// A series is stored as one entry however many occurrences it has, so the count is 1 after Cancel
// and 0 after deleting all.
void TestVelaView::deleteRecurring()
{
    QFETCH(QString, answer);
    QFETCH(int, remaining);
    VelaEntry *e = m_host->addEvent(dt(0, 9, 0), dt(0, 10, 0), QStringLiteral("daily"));
    e->recurringtype = 1;
    e->occurevery = 1;
    e->occurendcount = 3;
    m_host->doc.addEntry(e);
    m_view->setSelectedEntry(e, false);
    // Must exist before del(), which blocks in the dialog until a button is pressed. The title it
    // records also proves that the question was asked.
    ModalAnswerer caption(QDialog::staticMetaObject, ModalAnswerer::pressLabel(answer));
    m_view->del();
    QCOMPARE(caption.title(), QStringLiteral("Recurring event"));
    QCOMPARE(m_host->doc.count(), remaining);
}

void TestVelaView::removedEntryIsNoLongerSelected_data()
{
    QTest::addColumn<bool>("instance");
    QTest::newRow("entry") << false;
    QTest::newRow("occurrence of a series") << true;
}

void TestVelaView::removedEntryIsNoLongerSelected()
{
    // A synchronisation replaces stored entries before the views are rebuilt: the selection must not outlive them.
    QFETCH(bool, instance);
    VelaEntry *e = m_host->addEvent(dt(0, 9, 0), dt(0, 10, 0), QStringLiteral("replaced"));
    VelaEntry *other = m_host->addEvent(dt(1, 9, 0), dt(1, 10, 0), QStringLiteral("stays"));
    if (instance) {
        e->recurringtype = 1;
        e->occurevery = 1;
        e->occurendcount = 3;
        m_host->doc.addEntry(e);
    }
    // Asks for Tuesday's occurrence alone. value(0) gives null instead of reading past the end of
    // an empty list, and the check below reports that.
    VelaEntry *selected = instance ? e->instances(dt(1, 0, 0).date(), dt(1, 0, 0).date()).value(0) : e;
    QVERIFY(selected);
    m_view->setSelectedEntry(selected, false);
    // Removes the stored entry by its local id. In the occurrence row the selection is not that
    // entry but an instance of it, and it has to be cleared all the same.
    m_host->doc.removeEntry(e->localid);
    QVERIFY(!m_view->hasSelectedEntry());
    QCOMPARE(m_view->getSelectedEntry(), nullptr);
    // Another entry's removal leaves a selection alone.
    m_view->setSelectedEntry(other, false);
    VelaEntry *third = m_host->addEvent(dt(2, 9, 0), dt(2, 10, 0), QStringLiteral("goes"));
    m_host->doc.removeEntry(third->localid);
    QCOMPARE(m_view->getSelectedEntry(), other);
}

// One occurrence is selected, but choosing to cut them all must put the rule on the clipboard and
// take the whole series out of the document.
void TestVelaView::cutInstanceTakesSeries()
{
    VelaEntry *e = m_host->addEvent(dt(0, 9, 0), dt(0, 10, 0), QStringLiteral("daily"));
    e->recurringtype = 1;
    e->occurevery = 1;
    e->occurendcount = 3;
    m_host->doc.addEntry(e);
    m_host->doc.slotUpdateAllViews(nullptr);
    // Guards the first() call below, which needs a list that isn't empty.
    QVERIFY(!e->instances().isEmpty());
    VelaEntry *instance = e->instances().first();
    m_view->setSelectedEntry(instance, false);
    ModalAnswerer cutAll(QDialog::staticMetaObject, ModalAnswerer::pressLabel(QStringLiteral("Cut all occurrences")));
    m_view->cut();
    QCOMPARE(m_host->doc.count(), 0);
    // The decoded entry belongs to the caller, hence the delete at the end. Parent id 0, the
    // recurrence type and Monday's start show that it is the rule and not the selected occurrence.
    VelaEntry *onClipboard = VelaDrag::decode(QApplication::clipboard()->mimeData());
    QVERIFY(onClipboard);
    QCOMPARE(onClipboard->parentId, quint32(0));
    QCOMPARE(onClipboard->recurringtype, 1);
    QCOMPARE(onClipboard->start, dt(0, 9, 0));
    delete onClipboard;
}

// The entry on the clipboard belongs to user 9 while the document's user is 4. Pasting must make
// user 4 the owner and keep the attendee, but set the attendee's status from 4 back to 0, so an
// answer given to the old entry doesn't count for the new one.
void TestVelaView::pasteForeignOwner()
{
    m_host->doc.setUserId(4);
    VelaEntry invite(0, 1, dt(1, 9, 0), dt(1, 10, 0));
    invite.user = 9;
    invite.title = QStringLiteral("invite");
    auto *attendee = new VelaAccount(QStringLiteral("someone"), QString(), 5);
    attendee->status = 4;
    invite.accounts.append(attendee);
    QApplication::clipboard()->setMimeData(new VelaDrag(&m_host->doc, &invite));
    m_view->paste();
    const VelaEntry *pasted = findByTitle(m_host->doc, QStringLiteral("invite"));
    QVERIFY(pasted);
    QCOMPARE(pasted->user, quint32(4));
    QCOMPARE(pasted->accounts.size(), 1);
    QCOMPARE(pasted->accounts.first()->status, 0);
}

// Compares both menus item by item, with separators written as "-", so a change of order fails as
// well as a missing item.
void TestVelaView::contextMenus()
{
    QStringList entryItems;
    const QList<QAction *> items = m_view->getEntryPopup()->actions();
    for (const QAction *a : items)
        entryItems.append(a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(entryItems,
             (QStringList{QStringLiteral("edit_entry"),
                          QStringLiteral("view_entry"),
                          QStringLiteral("edit_delete"),
                          QStringLiteral("-"),
                          QStringLiteral("edit_cut"),
                          QStringLiteral("edit_copy"),
                          QStringLiteral("-"),
                          QStringLiteral("Print Event"),
                          QStringLiteral("Print Preview of Event")}));
    // Two calls must return the same menu object, so asking again doesn't build another one.
    QCOMPARE(m_view->getEntryPopup(), m_view->getEntryPopup());
    QStringList emptyItems;
    const QList<QAction *> items2 = m_view->getPopup()->actions();
    for (const QAction *a : items2)
        emptyItems.append(a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(emptyItems, (QStringList{QStringLiteral("new_entry"), QStringLiteral("-"), QStringLiteral("edit_paste")}));

    // The copy item runs the view's own copy.
    VelaEntry *e = m_host->addEvent(dt(1, 9, 0), dt(1, 10, 0), QStringLiteral("menu"));
    m_view->setSelectedEntry(e, false);
    // Separators count in the index: after three items and a separator, cut is at 4 and copy at 5.
    // Adding an item before them means changing this number.
    m_view->getEntryPopup()->actions().at(5)->trigger();
    QVERIFY(VelaDrag::canDecode(QApplication::clipboard()->mimeData()));
}

ORVIA_TEST_MAIN(TestVelaView)
#include "testvelaview.moc"

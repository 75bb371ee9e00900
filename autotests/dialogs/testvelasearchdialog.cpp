// SPDX-License-Identifier: GPL-2.0-or-later
// Edit → Find: results as the user types, the range, a calendar that
// changes under the dialog, and the window showing the chosen entry.
#include <KActionCollection>
#include <KLocalizedString>

#include <QAction>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <memory>

#include "app/velaapp.h"
#include "dialogs/velasearchdialog.h"
#include "document/veladoc.h"
#include "document/velaquiethost.h"
#include "model/velaclock.h"
#include "model/velawire.h"
#include "views/velamainview.h"
#include "views/velaview.h"

#include "testsupport/testmain.h"

namespace
{
// Rows below are worked out from this day: Today is 07/05/2002 and Today.addDays(1) is 08/05/2002.
// Moving it means changing the expected strings too.
const QDate Today(2002, 5, 7);

QDateTime at(const QDate &date, int hour)
{
    return QDateTime(date, QTime(hour, 0));
}

// Adds an entry of one hour (3600 s). A positive daily count makes it a rule of type 1 with
// interval 1, ending after that many occurrences; updRecurrence() runs once those fields are set
// and before the document gets the entry. The returned pointer is kept by callers that rename the
// entry or read its localid.
VelaEntry *add(VelaDoc *doc, const QDateTime &start, const QString &title, int daily = 0)
{
    VelaEntry *e = doc->newEntry(VelaWire::Event, start, start.addSecs(3600));
    e->title = title;
    if (daily > 0) {
        e->recurringtype = 1;
        e->occurevery = 1;
        e->occurendcount = daily;
        e->updRecurrence();
    }
    doc->addEntry(e);
    return e;
}

// Joins the three columns of each top-level row with single spaces, so one comparison covers the
// date, time, title and order of the results.
QStringList rows(const QTreeWidget *results)
{
    QStringList out;
    for (int i = 0; i < results->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = results->topLevelItem(i);
        out << item->text(0) + QLatin1Char(' ') + item->text(1) + QLatin1Char(' ') + item->text(2);
    }
    return out;
}
}

// The first two slots put the dialog on a bare document with a quiet host and read its widgets
// directly. The third goes through a whole window, from the Find action to the view that shows the
// chosen occurrence.
class TestVelaSearchDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        KLocalizedString::setApplicationDomain("orvia");
        // The expected rows hold dates as day/month/year, so the locale must not depend on the
        // machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        // The dialog's first range is not set here, so the clock has to be fixed for the entry
        // three years ahead to fall outside it.
        VelaClock::setNowForTesting(at(Today, 12));
    }

    void typingLists()
    {
        VelaQuietHost host;
        host.setPrintErrors(false);
        VelaDoc doc(&host);
        add(&doc, at(Today, 9), QStringLiteral("Budget review"));
        add(&doc, at(Today.addDays(1), 14), QStringLiteral("Café budget"));
        add(&doc, at(Today.addDays(2), 10), QStringLiteral("Lunch"));
        add(&doc, at(Today.addYears(3), 10), QStringLiteral("Budget far away"));
        // Declared after the document it searches, so it is destroyed first.
        VelaSearchDialog dialog(&doc);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        // Capitals match "Budget" and "budget" alike, at the start of a title or inside it.
        // "Budget far away" contains the text too, but in 2005 it lies beyond the range.
        QTest::keyClicks(dialog.searchField(), QStringLiteral("BUDG"));
        QCOMPARE(rows(dialog.results()), (QStringList{QStringLiteral("07/05/2002 09:00 Budget review"), QStringLiteral("08/05/2002 14:00 Café budget")}));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("searchCount"))->text(), QStringLiteral("2 entries found."));
        // The keys are appended, so the field now holds "BUDGet r". That leaves "Budget review"
        // and drops "Café budget".
        QTest::keyClicks(dialog.searchField(), QStringLiteral("et r"));
        QCOMPARE(rows(dialog.results()), QStringList{QStringLiteral("07/05/2002 09:00 Budget review")});
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("searchCount"))->text(), QStringLiteral("One entry found."));

        // Widened, the range finds what lies further out.
        dialog.searchField()->setText(QStringLiteral("budget"));
        QCOMPARE(dialog.results()->topLevelItemCount(), 2);
        // The new end is in May 2006, past the entry of May 2005. Changing the date alone repeats
        // the search, with no further typing.
        dialog.toEdit()->setDate(Today.addYears(4));
        QCOMPARE(dialog.results()->topLevelItemCount(), 3);

        // An empty text lists nothing instead of matching each title, and the count label is blank
        // rather than reporting zero.
        dialog.searchField()->clear();
        QCOMPARE(dialog.results()->topLevelItemCount(), 0);
        QVERIFY(dialog.findChild<QLabel *>(QStringLiteral("searchCount"))->text().isEmpty());
    }

    void followsTheCalendar()
    {
        VelaQuietHost host;
        host.setPrintErrors(false);
        VelaDoc doc(&host);
        VelaEntry *budget = add(&doc, at(Today, 9), QStringLiteral("Budget review"));
        VelaSearchDialog dialog(&doc);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.searchField()->setText(QStringLiteral("budget"));
        QCOMPARE(dialog.results()->topLevelItemCount(), 1);

        // Renamed and announced: the dialog reads the calendar again.
        budget->title = QStringLiteral("Forecast");
        doc.slotUpdateAllViews(nullptr);
        QCOMPARE(dialog.results()->topLevelItemCount(), 0);
        add(&doc, at(Today, 15), QStringLiteral("Second budget"));
        doc.slotUpdateAllViews(nullptr);
        QCOMPARE(rows(dialog.results()), QStringList{QStringLiteral("07/05/2002 15:00 Second budget")});
    }

    void choosingShowsTheEntry()
    {
        auto window = std::make_unique<VelaApp>();
        VelaDoc *doc = window->getDocument();
        // Ten daily occurrences, 7 to 16 May, share one entry and one localid. Each gets its own
        // row in the results.
        VelaEntry *series = add(doc, at(Today, 9), QStringLiteral("Stand-up"), 10);
        window->getMainView()->setDate(Today);

        QAction *find = window->actionCollection()->action(QStringLiteral("edit_find"));
        QVERIFY(find);
        QCOMPARE(find->shortcut(), QKeySequence(QKeySequence::Find));
        find->trigger();
        auto *dialog = window->findChild<VelaSearchDialog *>();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        dialog->searchField()->setText(QStringLiteral("stand"));
        QCOMPARE(dialog->results()->topLevelItemCount(), 10);

        QSignalSpy chosen(dialog, &VelaSearchDialog::entryChosen);
        // Row 3 is the fourth occurrence, 10 May, which is Today plus three days.
        QTreeWidgetItem *fourth = dialog->results()->topLevelItem(3);
        dialog->results()->setCurrentItem(fourth);
        QTest::keyClick(dialog->results(), Qt::Key_Return);
        QCOMPARE(chosen.count(), 1);
        // The signal names the series by its localid and the occurrence by its date, since the id
        // alone would not tell the ten rows apart.
        QCOMPARE(chosen.first().at(0).toUInt(), series->localid);
        QCOMPARE(chosen.first().at(1).toDate(), Today.addDays(3));

        // The window went to that day and selected the occurrence shown there.
        QCOMPARE(window->getMainView()->getDate(), Today.addDays(3));
        VelaView *view = window->getMainView()->getCurrentView();
        QVERIFY(view);
        QVERIFY(view->getSelectedEntry());
        QCOMPARE(view->getSelectedEntry()->start, at(Today.addDays(3), 9));

        // Opened again, it is the same dialog with its text.
        find->trigger();
        // A second child would mean that triggering the action builds a new dialog and loses the
        // text typed before.
        QCOMPARE(window->findChildren<VelaSearchDialog *>().size(), 1);
        QCOMPARE(dialog->searchField()->text(), QStringLiteral("stand"));
        // Leaves no unsaved mark on the document before the window is destroyed at the end of the
        // slot.
        doc->setModified(false);
    }
};

ORVIA_TEST_MAIN(TestVelaSearchDialog)
#include "testvelasearchdialog.moc"

// SPDX-License-Identifier: GPL-2.0-or-later
// Archiving old entries: which entries go, what the two files hold afterwards, the failures
// that must leave the calendar whole, the archive dialog and the window's Archive command.
#include <KActionCollection>
#include <KConfigGroup>
#include <KLineEdit>
#include <KLocalizedString>
#include <KSharedConfig>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include "app/velaapp.h"
#include "app/velasettings.h"
#include "document/velaarchive.h"
#include "document/velaarchiver.h"
#include "document/veladoc.h"
#include "document/velaquiethost.h"
#include "model/velaclock.h"
#include "model/velaentry.h"
#include "model/velawire.h"
#include "testsupport/modalanswerer.h"
#include "testsupport/testmain.h"
#include "views/velamainview.h"
#include "views/velaview.h"
#include "widgets/uxdatetimewidget.h"
#include "widgets/uxfileedit.h"

namespace
{
// An exclusive limit: what ends on this day, even at 00:00, stays in the calendar.
const QDate CutOff(2024, 1, 1);

// A file that cannot be opened reads as an empty array, the same as an empty file. Tests that care
// whether a file is there ask QFile::exists().
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QFile::copy() refuses to overwrite, so an earlier target is removed first. The copy takes over
// the permissions of its source, which may be read-only, so write permission is set for the tests
// that save over it.
bool copyData(const QString &name, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(QStringLiteral(DOCUMENT_DATA_DIR "/") + name, to) && QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
}

// Sorted, so that comparisons do not depend on the order in which the document hands out its
// entries.
QList<quint32> localIds(const VelaDoc &doc)
{
    QList<quint32> ids;
    const VelaEntryList entries = doc.getEntries();
    for (const VelaEntry *e : entries)
        ids << e->localid;
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Stands in for a real view and counts how often the document asks it to redraw. It is attached in
// init() and detached in cleanup().
class CountingView : public VelaDocView
{
public:
    void updateView() override
    {
        ++updates;
    }
    int updates = 0;
};

}

// Selection, file and failure tests drive VelaArchiver on m_doc, with m_host recording the errors
// that a window would show. The dialog tests build VelaArchive alone, and the command tests open a
// whole VelaApp on a copy of the same nine-entry calendar. Files are written to temporary
// directories, so the test data stays as it is.
class TestVelaArchive : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Must come before the configuration is opened: openWindow() deletes each group it finds
        // there, and test mode points it away from the user's own settings.
        QStandardPaths::setTestModeEnabled(true);
        KLocalizedString::setApplicationDomain("orvia");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }

    void init()
    {
        // The expansion of rules without an end date runs to a horizon after today.
        VelaClock::setNowForTesting(QDateTime(QDate(2024, 3, 15), QTime(12, 0)));
        // A fresh directory for each test and each data row, so an archive left by one row cannot
        // be taken for an existing archive by the next.
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        m_host.reset(new VelaQuietHost);
        m_host->setPrintErrors(false);
        // The document is given a plain pointer to the host, so the host has to exist first and go
        // last.
        m_doc.reset(new VelaDoc(m_host.get()));
        // The view is a member of the test object and outlives each document, which is why
        // cleanup() has to detach it.
        m_doc->addView(&m_view);
        m_view.updates = 0;
    }

    // Undoes init() in reverse: the view leaves the document, then the document goes, then its
    // host. Windows opened by a test are deleted here, so they are also removed when a check has
    // failed halfway and the slot returned early.
    void cleanup()
    {
        if (m_doc)
            m_doc->removeView(&m_view);
        m_doc.reset();
        m_host.reset();
        for (VelaApp *app : std::as_const(m_apps)) {
            if (app) {
                // Clears the unsaved mark before the window is deleted, whatever the test left in
                // its document.
                app->getDocument()->setModified(false);
                delete app;
            }
        }
        m_apps.clear();
        VelaClock::setNowForTesting(QDateTime());
    }

    // Selection

    void testSelection_data()
    {
        // Types here are 1 for an event, 2 for a task and -1 for a tombstone. A recurringtype of 0
        // means no rule, 1 daily, 2 weekly and 3 a day of the month. An invalid occurenddate
        // together with a count of 0 describes a rule without an end.
        QTest::addColumn<int>("type");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<int>("recurringtype");
        QTest::addColumn<QDate>("occurenddate");
        QTest::addColumn<int>("occurendcount");
        QTest::addColumn<bool>("archived");

        const QDateTime dec31(QDate(2023, 12, 31), QTime(9, 0));
        // The two sides of the limit: an end at 00:00 on 1 January is not before the cut-off,
        // while 23:59 on 31 December is.
        QTest::newRow("ends at 00:00 of the cut-off day") << 1 << dec31 << QDateTime(CutOff, QTime(0, 0)) << 0 << QDate() << 0 << false;
        QTest::newRow("ends a minute earlier") << 1 << dec31 << QDateTime(QDate(2023, 12, 31), QTime(23, 59)) << 0 << QDate() << 0 << true;
        QTest::newRow("ends on the cut-off day") << 1 << dec31 << QDateTime(CutOff, QTime(8, 0)) << 0 << QDate() << 0 << false;
        QTest::newRow("after the cut-off") << 1 << QDateTime(QDate(2024, 2, 1), QTime(9, 0)) << QDateTime(QDate(2024, 2, 1), QTime(10, 0)) << 0 << QDate() << 0
                                           << false;
        // Start and end are both 00:00 of the same day. That day, 31 December, is before the
        // cut-off, so the entry goes.
        QTest::newRow("all-day on the last day before")
            << 1 << QDateTime(QDate(2023, 12, 31), QTime(0, 0)) << QDateTime(QDate(2023, 12, 31), QTime(0, 0)) << 0 << QDate() << 0 << true;
        QTest::newRow("task due before") << 2 << QDateTime(QDate(2023, 12, 1), QTime(0, 0)) << QDateTime(QDate(2023, 12, 2), QTime(0, 0)) << 0 << QDate() << 0
                                         << true;
        QTest::newRow("tombstone before") << -1 << dec31 << dec31.addSecs(3600) << 0 << QDate() << 0 << true;
        // The end of the rule counts, not the end of the first occurrence. With a last possible
        // day of 1 September 2023 the whole series is old.
        QTest::newRow("weekly rule ending before") << 1 << QDateTime(QDate(2023, 6, 5), QTime(18, 0)) << QDateTime(QDate(2023, 6, 5), QTime(20, 0)) << 2
                                                   << QDate(2023, 9, 1) << 0 << true;
        // The first occurrence is a month before the cut-off, but the rule still yields one on 1
        // January from 8:00 to 9:00, so the series stays.
        QTest::newRow("daily rule ending on the cut-off day")
            << 1 << QDateTime(QDate(2023, 12, 1), QTime(8, 0)) << QDateTime(QDate(2023, 12, 1), QTime(9, 0)) << 1 << QDate(2024, 1, 2) << 0 << false;
        // A series with occurrences on both sides of the cut-off is kept whole. It is not split
        // into an old and a current part.
        QTest::newRow("rule running past the cut-off")
            << 1 << QDateTime(QDate(2023, 10, 2), QTime(14, 0)) << QDateTime(QDate(2023, 10, 2), QTime(16, 0)) << 3 << QDate(2024, 3, 1) << 0 << false;
        QTest::newRow("rule without an end") << 1 << QDateTime(QDate(2020, 1, 1), QTime(9, 0)) << QDateTime(QDate(2020, 1, 1), QTime(10, 0)) << 1 << QDate()
                                             << 0 << false;
        // Three daily occurrences fall on 20, 21 and 22 December. The last ends on 22 December at
        // 21:00, before the cut-off.
        QTest::newRow("count ending before") << 1 << QDateTime(QDate(2023, 12, 20), QTime(19, 0)) << QDateTime(QDate(2023, 12, 20), QTime(21, 0)) << 1
                                             << QDate() << 3 << true;
        // The same count from 30 December gives 30 and 31 December and 1 January, so the last
        // occurrence ends on the cut-off day.
        QTest::newRow("count ending after") << 1 << QDateTime(QDate(2023, 12, 30), QTime(19, 0)) << QDateTime(QDate(2023, 12, 30), QTime(21, 0)) << 1 << QDate()
                                            << 3 << false;
    }

    void testSelection()
    {
        QFETCH(int, type);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(int, recurringtype);
        QFETCH(QDate, occurenddate);
        QFETCH(int, occurendcount);
        QFETCH(bool, archived);
        VelaEntry *e = m_doc->newEntry(type, start, end);
        e->recurringtype = recurringtype;
        e->occurevery = 1;
        // Weekly and day-of-month rules need their days as well. For the latter the day is taken
        // from the start, so a start on 2 October gives a rule for the 2nd.
        if (recurringtype == 2)
            e->occurdays = {1, 3};
        if (recurringtype == 3)
            e->occurdays = {start.date().day()};
        e->occurenddate = occurenddate;
        e->occurendcount = occurendcount;
        m_doc->addEntry(e);
        const VelaEntryList chosen = VelaArchiver::select(m_doc.get(), CutOff);
        // Membership alone would miss a surplus entry in the result and the size alone a wrong
        // one, so both are checked.
        QCOMPARE(chosen.contains(e), archived);
        QCOMPARE(chosen.size(), archived ? 1 : 0);
    }

    void testCountCutShortByTheHorizonStays()
    {
        // 2000 daily occurrences from 2023 reach past the 750 days after today that the expansion covers.
        VelaEntry *e = m_doc->newEntry(VelaWire::Event, QDateTime(QDate(2023, 1, 1), QTime(9, 0)), QDateTime(QDate(2023, 1, 1), QTime(10, 0)));
        e->recurringtype = 1;
        e->occurevery = 1;
        e->occurendcount = 2000;
        m_doc->addEntry(e);
        // The count runs to June 2028, but 750 days after 15 March 2024 is 4 April 2026, so
        // roughly 1190 of the 2000 occurrences are expanded.
        QVERIFY(e->instances().size() < 1999);
        // An invalid time means that the end is not known. Returning the last expanded occurrence
        // instead would make a running series look finished.
        QVERIFY(!VelaArchiver::lastOccurrenceEnd(e).isValid());
        // Even a cut-off in 2030, later than the true last occurrence, does not select the entry.
        // When the end is unknown the entry stays.
        QVERIFY(VelaArchiver::select(m_doc.get(), QDate(2030, 1, 1)).isEmpty());
    }

    // Files

    void testGoldenFiles()
    {
        // The main case from start to finish: nine entries are loaded, five are archived, and both
        // files are compared byte for byte with the expected ones. A change in how the calendar is
        // written therefore shows up here too.
        const QString calendar = m_dir->filePath(QStringLiteral("calendar.xml"));
        QVERIFY(copyData(QStringLiteral("archive-calendar.xml"), calendar));
        QVERIFY(m_doc->openDocument(QUrl::fromLocalFile(calendar)));
        // Opening the document may already have notified the view, so the count starts again and
        // reflects the archiving alone.
        m_view.updates = 0;
        const QString archive = m_dir->filePath(QStringLiteral("old.xml"));

        VelaArchiver archiver(m_doc.get());
        VelaEntryList announced;
        // The callback receives the entries that are about to leave, which gives a window the
        // chance to let go of pointers to them. Here the list is merely counted afterwards; the
        // entries in it are not touched.
        archiver.setAboutToRemove([&announced](const VelaEntryList &entries) {
            announced = entries;
        });
        // The target is given as "old", while the file read back below is "old.xml": the archiver
        // adds the suffix.
        QCOMPARE(archiver.archive(QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("old"))), CutOff), VelaArchiver::Archived);
        QCOMPARE(archiver.count(), 5);
        QCOMPARE(announced.size(), 5);
        QVERIFY(archiver.isCalendarSaved());
        // The four entries that stay keep their local ids. Nothing is renumbered to close the
        // gaps.
        QCOMPARE(localIds(*m_doc), (QList<quint32>{2, 4, 5, 8}));
        // The calendar is written again after the removal, so it is left without unsaved changes.
        QVERIFY(!m_doc->isModified());
        QVERIFY(m_view.updates > 0);
        QVERIFY(m_host->errors().isEmpty());

        QCOMPARE(readAll(archive), readAll(QStringLiteral(DOCUMENT_DATA_DIR "/archive-old.expected.xml")));
        QCOMPARE(readAll(calendar), readAll(QStringLiteral(DOCUMENT_DATA_DIR "/archive-calendar.expected.xml")));

        // The archive is a calendar of the same user that opens like any other.
        VelaQuietHost otherHost;
        VelaDoc reopened(&otherHost);
        QVERIFY(reopened.openDocument(QUrl::fromLocalFile(archive)));
        // User id and synchronisation time come from the calendar. The user id is what a later
        // archiving checks before it adds to this file.
        QCOMPARE(reopened.getUserId(), quint32(7));
        QCOMPARE(reopened.getSynctime(), QStringLiteral("20240301120000"));
        QCOMPARE(localIds(reopened), (QList<quint32>{1, 3, 6, 7, 9}));
        const VelaEntry *review = reopened.getEntry(1);
        QCOMPARE(review->globalid, quint32(101));
        QCOMPARE(review->accounts.size(), 2);
        QCOMPARE(reopened.getEntry(3)->recurringtype, 2);
        QCOMPARE(reopened.getEntry(3)->occurenddate, QDate(2023, 9, 1));
        // The tombstone moves along with its type and its dirty mark intact, so the archive holds
        // it as the calendar did.
        QCOMPARE(reopened.getEntry(6)->type, -1);
        QCOMPARE(reopened.getEntry(6)->dirty, 1);
    }

    void testTombstoneIsNotSentAfterwards()
    {
        // Entry 6 is the tombstone with global id 500. It is checked before archiving as well, so
        // that its absence afterwards means something.
        const QString calendar = m_dir->filePath(QStringLiteral("calendar.xml"));
        QVERIFY(copyData(QStringLiteral("archive-calendar.xml"), calendar));
        QVERIFY(m_doc->openDocument(QUrl::fromLocalFile(calendar)));
        QVERIFY(m_doc->getEntry(6));
        VelaArchiver archiver(m_doc.get());
        QCOMPARE(archiver.archive(QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("old.xml"))), CutOff), VelaArchiver::Archived);
        // Nothing of it is left for a synchronisation to send: no tombstone, no global id in the index.
        QVERIFY(!m_doc->getEntry(6));
        // A local id of 0 is the answer for a global id that the document does not know.
        QCOMPARE(m_doc->getLocalId(500), quint32(0));
        for (const VelaEntry *e : m_doc->getEntries())
            QVERIFY(e->type != -1);
    }

    void testExistingArchiveGrows()
    {
        const QString calendar = m_dir->filePath(QStringLiteral("calendar.xml"));
        // Merging into a file that already has entries. Local ids are unique per file only, so ids
        // of the calendar may be taken in the archive, while a shared global id marks two copies
        // of one server entry.
        const QString archive = m_dir->filePath(QStringLiteral("old.xml"));
        QVERIFY(copyData(QStringLiteral("archive-calendar.xml"), calendar));
        QVERIFY(copyData(QStringLiteral("archive-existing.xml"), archive));
        QVERIFY(m_doc->openDocument(QUrl::fromLocalFile(calendar)));
        VelaArchiver archiver(m_doc.get());
        QCOMPARE(archiver.archive(QUrl::fromLocalFile(archive), CutOff), VelaArchiver::Archived);
        QCOMPARE(archiver.count(), 5);
        QCOMPARE(readAll(archive), readAll(QStringLiteral(DOCUMENT_DATA_DIR "/archive-existing.expected.xml")));

        VelaQuietHost otherHost;
        VelaDoc reopened(&otherHost);
        QVERIFY(reopened.openDocument(QUrl::fromLocalFile(archive)));
        // Earlier archived entries under the same local ids stay; the copies take free ids.
        QCOMPARE(reopened.getEntry(1)->title, QStringLiteral("Old note"));
        QCOMPARE(reopened.getEntry(3)->title, QStringLiteral("Ancient trip"));
        // Entries 1 and 3 of the calendar meet ids that are in use, so their copies become 21 and
        // 22.
        QCOMPARE(reopened.getEntry(21)->title, QStringLiteral("Year-end review"));
        QCOMPARE(reopened.getEntry(22)->title, QStringLiteral("Summer course"));
        // An older archived copy of the same server entry is replaced by the newer one.
        QVERIFY(!reopened.getEntry(20));
        // Global id 500 was held by entry 20 of the archive. The newer copy takes its place under
        // local id 6, which was free and is therefore kept.
        QCOMPARE(reopened.getLocalId(500), quint32(6));
        // The archive's own account list is kept.
        QCOMPARE(otherHost.getAccounts()->size(), 1);
        QCOMPARE(otherHost.getAccounts()->first()->name, QStringLiteral("Carl Dahl"));
    }

    void testNothingMatched()
    {
        const QString calendar = m_dir->filePath(QStringLiteral("calendar.xml"));
        QVERIFY(copyData(QStringLiteral("archive-calendar.xml"), calendar));
        QVERIFY(m_doc->openDocument(QUrl::fromLocalFile(calendar)));
        // The path is new, so its absence afterwards shows that an empty selection does not even
        // create an archive file.
        const QString archive = m_dir->filePath(QStringLiteral("old.xml"));
        VelaArchiver archiver(m_doc.get());
        QCOMPARE(archiver.archive(QUrl::fromLocalFile(archive), QDate(2020, 1, 1)), VelaArchiver::NothingArchived);
        QCOMPARE(archiver.count(), 0);
        QCOMPARE(m_doc->count(), 9);
        QVERIFY(!QFile::exists(archive));
        QVERIFY(!m_doc->isModified());
    }

    void testSameFile_data()
    {
        QTest::addColumn<QString>("target");
        // Four spellings of one file. A plain comparison of the given text would catch just the
        // first: the others need the suffix added, the path cleaned and the link resolved.
        QTest::newRow("same path") << QStringLiteral("calendar.xml");
        QTest::newRow("without the suffix") << QStringLiteral("calendar");
        QTest::newRow("through another directory") << QStringLiteral("sub/../calendar.xml");
        QTest::newRow("through a link") << QStringLiteral("link.xml");
    }

    void testSameFile()
    {
        QFETCH(QString, target);
        const QString calendar = m_dir->filePath(QStringLiteral("calendar.xml"));
        QVERIFY(copyData(QStringLiteral("archive-calendar.xml"), calendar));
        // The directory has to exist for "sub/../calendar.xml" to be a path that the file system
        // can follow.
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("sub")));
        QVERIFY(QFile::link(calendar, m_dir->filePath(QStringLiteral("link.xml"))));
        QVERIFY(m_doc->openDocument(QUrl::fromLocalFile(calendar)));
        const QByteArray before = readAll(calendar);
        VelaArchiver archiver(m_doc.get());
        QCOMPARE(archiver.archive(QUrl::fromLocalFile(m_dir->path() + QLatin1Char('/') + target), CutOff), VelaArchiver::SameFile);
        QCOMPARE(m_doc->count(), 9);
        // The refusal comes before anything is written. Archiving into the calendar itself would
        // mix the removed entries with those that stay.
        QCOMPARE(readAll(calendar), before);
    }

    void testCalendarWithoutSuffixIsTheSameFile()
    {
        // Saving gives the calendar "mycal" the name "mycal.xml", which is where "mycal" archives to.
        const QString calendar = m_dir->filePath(QStringLiteral("mycal"));
        QVERIFY(copyData(QStringLiteral("archive-calendar.xml"), calendar));
        QVERIFY(m_doc->openDocument(QUrl::fromLocalFile(calendar)));
        VelaArchiver archiver(m_doc.get());
        // The two names differ on disk at this moment. The check has to compare the names that the
        // files will have once both are saved.
        QCOMPARE(archiver.archive(QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("mycal.xml"))), CutOff), VelaArchiver::SameFile);
        QCOMPARE(m_doc->count(), 9);
    }

    void testOtherUsersArchive()
    {
        const QString calendar = m_dir->filePath(QStringLiteral("calendar.xml"));
        const QString archive = m_dir->filePath(QStringLiteral("old.xml"));
        QVERIFY(copyData(QStringLiteral("archive-calendar.xml"), calendar));
        QVERIFY(copyData(QStringLiteral("archive-existing.xml"), archive));
        QByteArray foreign = readAll(archive);
        // Turns the archive of user 7 into one of user 8 and changes nothing else, so the user id
        // is the sole reason for the refusal.
        foreign.replace("<userid>7</userid>", "<userid>8</userid>");
        QFile file(archive);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(foreign);
        // Closing flushes the text to disk before the archiver reads the file.
        file.close();
        QVERIFY(m_doc->openDocument(QUrl::fromLocalFile(calendar)));
        VelaArchiver archiver(m_doc.get());
        QCOMPARE(archiver.archive(QUrl::fromLocalFile(archive), CutOff), VelaArchiver::NotYours);
        QCOMPARE(m_doc->count(), 9);
        QCOMPARE(readAll(archive), foreign);
        // The calendar still equals the data it was copied from, as the archive equals its altered
        // text: neither file is touched when the user differs.
        QCOMPARE(readAll(calendar), readAll(QStringLiteral(DOCUMENT_DATA_DIR "/archive-calendar.xml")));
    }

    void testUnwritableArchiveLosesNothing()
    {
        const QString calendar = m_dir->filePath(QStringLiteral("calendar.xml"));
        QVERIFY(copyData(QStringLiteral("archive-calendar.xml"), calendar));
        QVERIFY(m_doc->openDocument(QUrl::fromLocalFile(calendar)));
        // The address is remembered to show later that the entry was never taken out and put back
        // as a copy.
        VelaEntry *kept = m_doc->getEntry(1);
        // An unsaved change, made so that the calendar file shows whether it was saved before the
        // archive failed.
        m_doc->getEntry(8)->setTitle(QStringLiteral("Planning, changed"));
        m_doc->setModified(true);
        // The parent folder does not exist, so the archive cannot be created there.
        const QString archive = m_dir->filePath(QStringLiteral("no-such-folder/old.xml"));

        VelaArchiver archiver(m_doc.get());
        bool removing = false;
        archiver.setAboutToRemove([&removing](const VelaEntryList &) {
            removing = true;
        });
        QCOMPARE(archiver.archive(QUrl::fromLocalFile(archive), CutOff), VelaArchiver::ArchiveNotSaved);
        // The order is to save the calendar, write the archive, then announce and remove. A
        // failure at the second step must not reach the third, or views would drop entries that
        // are staying.
        QVERIFY(!removing);
        QCOMPARE(archiver.count(), 0);
        QCOMPARE(m_host->errors(), QStringList{QStringLiteral("Cannot write to the file.")});
        // Every entry is still there, the very same ones, and the calendar file holds them all.
        QCOMPARE(m_doc->count(), 9);
        QCOMPARE(m_doc->getEntry(1), kept);
        QVERIFY(!QFile::exists(archive));
        VelaQuietHost otherHost;
        VelaDoc saved(&otherHost);
        // Read back from disk through a second document: the changed title proves that the first
        // save happened, and the count of nine that it was complete.
        QVERIFY(saved.openDocument(QUrl::fromLocalFile(calendar)));
        QCOMPARE(saved.count(), 9);
        QCOMPARE(saved.getEntry(8)->title, QStringLiteral("Planning, changed"));
    }

    // An archive only grows: once it would be larger than a calendar file may
    // be, archiving refuses with a message of its own and changes nothing.
    void testArchiveTooLargeLosesNothing()
    {
        const QString calendar = m_dir->filePath(QStringLiteral("calendar.xml"));
        const QString archive = m_dir->filePath(QStringLiteral("old.xml"));
        QVERIFY(copyData(QStringLiteral("archive-calendar.xml"), calendar));
        // Small enough to be reached quickly. The unit has to match the "32 KiB" in the expected
        // message.
        constexpr qint64 Limit = 32 * 1024;
        QVERIFY(m_doc->openDocument(QUrl::fromLocalFile(calendar)));
        {
            // A separate document builds the large archive under the default limit. The braces end
            // its life before archiving starts.
            VelaQuietHost otherHost;
            VelaDoc old(&otherHost);
            old.newDocument();
            // Without the same user id the archiver would refuse the file as belonging to somebody
            // else and never come to its size.
            old.setUserId(m_doc->getUserId());
            VelaEntry *e = old.newEntry(VelaWire::Event, QDateTime(QDate(2020, 1, 6), QTime(9, 0)), QDateTime(QDate(2020, 1, 6), QTime(10, 0)));
            old.addEntry(e);
            QUrl url = QUrl::fromLocalFile(archive);
            // The first save measures the file without a description; its size goes into the
            // length computed for the second.
            QVERIFY(old.saveDocument(url, true));
            // Just below the limit: any entry archived takes it over.
            e->setDescription(QString(Limit - 256 - QFileInfo(archive).size(), QLatin1Char('x')));
            // Each x takes one byte in the file. If the first save gave 1000 bytes, the
            // description has 32768 - 256 - 1000 = 31512 characters, which leaves about 256 bytes
            // up to the limit.
            QVERIFY(old.saveDocument(url, true));
            QVERIFY(QFileInfo(archive).size() < Limit - 128);
        }
        const QByteArray before = readAll(archive);
        // Set after loading, on the calendar's document. The archive is held to the same limit
        // although another document wrote it.
        m_doc->setMaxFileBytes(Limit);
        VelaArchiver archiver(m_doc.get());
        QCOMPARE(int(archiver.archive(QUrl::fromLocalFile(archive), CutOff)), int(VelaArchiver::ArchiveNotSaved));
        QCOMPARE(m_host->errors(), QStringList{QStringLiteral("The calendar is larger than 32 KiB, the most a calendar file may hold.")});
        QCOMPARE(m_doc->count(), 9);
        // The old archive is intact, so exceeding the limit is noticed before the existing file is
        // replaced.
        QCOMPARE(readAll(archive), before);
    }

    void testUnreadableArchiveIsLeftAlone()
    {
        const QString calendar = m_dir->filePath(QStringLiteral("calendar.xml"));
        const QString archive = m_dir->filePath(QStringLiteral("old.xml"));
        QVERIFY(copyData(QStringLiteral("archive-calendar.xml"), calendar));
        QFile file(archive);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Text that breaks off inside an element is not well-formed XML, so it cannot be loaded as
        // a calendar.
        file.write("<calendar><entry>broken");
        file.close();
        QVERIFY(m_doc->openDocument(QUrl::fromLocalFile(calendar)));
        VelaArchiver archiver(m_doc.get());
        QCOMPARE(archiver.archive(QUrl::fromLocalFile(archive), CutOff), VelaArchiver::ArchiveNotRead);
        QCOMPARE(m_host->errors(), QStringList{QStringLiteral("Cannot read from the file.")});
        QCOMPARE(m_doc->count(), 9);
        // An existing file that cannot be read is not treated as an empty archive and overwritten.
        // Its bytes may still matter to the user.
        QCOMPARE(readAll(archive), QByteArray("<calendar><entry>broken"));
    }

    void testCalendarNotSavedArchivesNothing()
    {
        QTemporaryDir gone;
        const QString calendar = gone.filePath(QStringLiteral("calendar.xml"));
        QVERIFY(copyData(QStringLiteral("archive-calendar.xml"), calendar));
        QVERIFY(m_doc->openDocument(QUrl::fromLocalFile(calendar)));
        // The calendar is already in memory when its directory disappears, so loading succeeds and
        // the next save fails.
        QVERIFY(gone.remove());
        const QString archive = m_dir->filePath(QStringLiteral("old.xml"));
        VelaArchiver archiver(m_doc.get());
        // The document has no changes at this point, yet the failure to save is reported: the
        // calendar is written before the archive regardless.
        QCOMPARE(archiver.archive(QUrl::fromLocalFile(archive), CutOff), VelaArchiver::CalendarNotSaved);
        QCOMPARE(m_host->errors(), QStringList{QStringLiteral("Cannot write to the file.")});
        QCOMPARE(m_doc->count(), 9);
        QVERIFY(!QFile::exists(archive));
    }

    void testUntitledCalendarIsSavedFirst()
    {
        m_doc->newDocument();
        // An event of May 2023, old enough for CutOff but not for the cut-off of 2020 used at the
        // end.
        m_doc->addEntry(m_doc->newEntry(VelaWire::Event, QDateTime(QDate(2023, 5, 1), QTime(9, 0)), QDateTime(QDate(2023, 5, 1), QTime(10, 0))));
        QVERIFY(m_doc->isUntitled());
        // The host answers the request for a file name as a user who cancels would.
        m_host->setSaveAsResult(false);
        const QString archive = m_dir->filePath(QStringLiteral("old.xml"));
        VelaArchiver archiver(m_doc.get());
        // Giving up on a name is a result of its own, not an error. No archive is written and the
        // entry stays.
        QCOMPARE(archiver.archive(QUrl::fromLocalFile(archive), CutOff), VelaArchiver::Cancelled);
        QCOMPARE(m_host->saveAsCount(), 1);
        QCOMPARE(m_doc->count(), 1);
        QVERIFY(!QFile::exists(archive));
        // Nothing to archive: no reason to ask for a file name.
        QCOMPARE(archiver.archive(QUrl::fromLocalFile(archive), QDate(2020, 1, 1)), VelaArchiver::NothingArchived);
        // The count is still 1 from the first attempt, so the selection is made before the host is
        // asked for a name.
        QCOMPARE(m_host->saveAsCount(), 1);
    }

    void testRemoteTargetIsRefused()
    {
        const QString calendar = m_dir->filePath(QStringLiteral("calendar.xml"));
        QVERIFY(copyData(QStringLiteral("archive-calendar.xml"), calendar));
        QVERIFY(m_doc->openDocument(QUrl::fromLocalFile(calendar)));
        VelaArchiver archiver(m_doc.get());
        // A target that is not a local file ends as a failed write, with the same message as a
        // folder that is missing.
        QCOMPARE(archiver.archive(QUrl(QStringLiteral("sftp://example.org/old.xml")), CutOff), VelaArchiver::ArchiveNotSaved);
        QCOMPARE(m_host->errors(), QStringList{QStringLiteral("Cannot write to the file.")});
        QCOMPARE(m_doc->count(), 9);
    }

    // The dialog

    void testDefaultDate_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("expected");
        // The default goes to the first of the month and then three months back: 17 December gives
        // 1 September. Starting from the first also means that 31 May gives 1 February, with no
        // 31st needed there, and 1 January 2025 crosses into 2024.
        QTest::newRow("17 December") << QDate(2024, 12, 17) << QDate(2024, 9, 1);
        QTest::newRow("10 March") << QDate(2024, 3, 10) << QDate(2023, 12, 1);
        QTest::newRow("31 May") << QDate(2024, 5, 31) << QDate(2024, 2, 1);
        QTest::newRow("1 January") << QDate(2025, 1, 1) << QDate(2024, 10, 1);
    }

    void testDefaultDate()
    {
        QFETCH(QDate, today);
        QFETCH(QDate, expected);
        // Has to precede the dialog, which takes its default date when it is built.
        VelaClock::setNowForTesting(QDateTime(today, QTime(12, 0)));
        VelaArchive dialog;
        QCOMPARE(dialog.getDate(), expected);
        // The cut-off is a whole day, so the time part of the input is not offered.
        QVERIFY(dialog.getDateInput()->isTimeHidden());
    }

    void testDialogLooks()
    {
        VelaArchive dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Archive calendar entries"));
        QStringList labels;
        for (const QLabel *label : dialog.findChildren<QLabel *>())
            labels << label->text();
        QVERIFY(labels.contains(QStringLiteral("Archive entries before")));
        QVERIFY(labels.contains(QStringLiteral("Archive file")));
        QCOMPARE(dialog.getFileEdit()->caption(), QStringLiteral("Archive to file..."));
        // Both ends of the exchange use one filter, so the file dialog here offers the same kinds
        // of file as the window does.
        QCOMPARE(dialog.getFileEdit()->filter(), VelaApp::getFilter());
        QCOMPARE(dialog.getButtonBox()->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QVERIFY(!dialog.getDateInput()->whatsThis().isEmpty());
        QVERIFY(!dialog.getFileEdit()->whatsThis().isEmpty());
        QVERIFY(dialog.getURL().isEmpty());
    }

    void testMalformedLocation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("absolute path") << QStringLiteral("/tmp/old.xml") << true;
        // An empty location passes this check although it names no file. A blank one, three
        // spaces, does not.
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("relative path") << QStringLiteral("old.xml") << false;
        QTest::newRow("blank") << QStringLiteral("   ") << false;
    }

    void testMalformedLocation()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        VelaArchive dialog;
        dialog.getFileEdit()->getLineEdit()->setText(text);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Created before the click, because a message box blocks inside click() until something
        // closes it.
        ModalRecorder messages;
        dialog.getButtonBox()->button(QDialogButtonBox::Ok)->click();
        if (accepted) {
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QVERIFY(!dialog.isVisible());
            QCOMPARE(messages.seen().size(), 0);
        } else {
            QCOMPARE(messages.seen().size(), 1);
            QVERIFY(messages.sawText(QStringLiteral("File location is invalid.")));
            // After a refusal the dialog stays open, so the location can be corrected without
            // entering the date again.
            QVERIFY(dialog.isVisible());
            // Rejected is also the value that a dialog starts with. Here it means that nothing has
            // accepted the dialog yet.
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
        }
    }

    void testMalformedUrls_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("malformed");
        QTest::newRow("local file") << QUrl::fromLocalFile(QStringLiteral("/home/anna/old.xml")) << false;
        QTest::newRow("remote") << QUrl(QStringLiteral("sftp://example.org/old.xml")) << false;
        // QUrl regards "old.xml" as valid but relative, so checking isValid() alone would let it
        // through. The space in the host name of the next row makes that URL invalid.
        QTest::newRow("no scheme") << QUrl(QStringLiteral("old.xml")) << true;
        QTest::newRow("invalid") << QUrl(QStringLiteral("http://exa mple.org/")) << true;
    }

    void testMalformedUrls()
    {
        QFETCH(QUrl, url);
        QFETCH(bool, malformed);
        QCOMPARE(VelaArchive::isMalformed(url), malformed);
    }

    void testInvalidDateIsRefused()
    {
        VelaArchive dialog;
        // The text is put into the edit field directly, as if typed, since a QDate could not carry
        // day 99 of month 99.
        dialog.getDateInput()->getDateEdit()->setText(QStringLiteral("99/99/2024"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        ModalRecorder messages;
        dialog.getButtonBox()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(messages.seen().size(), 1);
        QVERIFY(messages.sawText(QStringLiteral("Please enter a valid date.")));
        QVERIFY(dialog.isVisible());
    }

    // The window's command

    void testCommandArchives()
    {
        VelaApp *app = openWindow();
        QVERIFY(app);
        const QString archive = m_dir->filePath(QStringLiteral("old.xml"));
        // A path different from the one chosen later, so the test can tell the file offered by the
        // dialog from the one remembered afterwards.
        app->getSettings()->archiveFile = QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("preset.xml")));
        VelaView *view = app->getCurrentView();
        // Entry 1 is among those that will be archived, so the view starts with a selection that
        // is about to disappear.
        view->setSelectedEntry(app->getDocument()->getEntry(1), false);

        ModalRecorder unexpected;
        QString shownFile;
        QDate shownDate;
        // The trigger below blocks while the dialog is open, so the answer is prepared in advance.
        // It notes what the dialog offers before changing it, then accepts.
        DialogAnswer<VelaArchive> archiveDialog([&](VelaArchive *dialog) {
            shownFile = dialog->getFileEdit()->getLineEdit()->text();
            shownDate = dialog->getDate();
            dialog->getDateInput()->setDate(CutOff);
            dialog->getFileEdit()->setURL(QUrl::fromLocalFile(archive));
            ModalAnswerer::press(QDialogButtonBox::AcceptRole)(dialog);
        });
        // Answers the message that follows the archive dialog. Boxes beyond these two end up in
        // the recorder above, which must stay empty.
        ModalAnswerer message(QDialog::staticMetaObject, ModalAnswerer::press(QDialogButtonBox::AcceptRole));
        app->actionCollection()->action(QStringLiteral("file_archive"))->trigger();
        QVERIFY(archiveDialog.answered());
        QVERIFY(message.answered());
        QVERIFY2(unexpected.seen().isEmpty(), qPrintable(unexpected.allTexts().join(QLatin1Char('|'))));
        QCOMPARE(shownFile, m_dir->filePath(QStringLiteral("preset.xml")));
        // Three months back from the first of March 2024, the month that init() sets.
        QCOMPARE(shownDate, QDate(2023, 12, 1));
        QVERIFY(message.texts().contains(QStringLiteral("5 calendar entries were archived.")));
        QCOMPARE(app->getDocument()->count(), 4);
        QVERIFY(!app->getDocument()->isModified());
        // The archived entry is gone from the document, so a selection left behind would refer to
        // an entry that no longer belongs to it.
        QVERIFY(!view->hasSelectedEntry());
        QVERIFY(QFile::exists(archive));
        // The chosen file replaces the preset and becomes the suggestion for the next time.
        QCOMPARE(app->getSettings()->archiveFile, QUrl::fromLocalFile(archive));
    }

    void testCommandMessages_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("left");
        // Whether the chosen file is kept as the next suggestion. A file that can never serve, the
        // calendar itself or another user's archive, is not remembered; one that merely got
        // nothing this time, or could not be written, is.
        QTest::addColumn<bool>("remembered");
        QTest::newRow("same file") << QStringLiteral("calendar.xml") << CutOff << QStringLiteral("You cannot archive to same file.") << 9 << false;
        QTest::newRow("another user's") << QStringLiteral("foreign.xml") << CutOff << QStringLiteral("Selected archive file is not yours.") << 9 << false;
        QTest::newRow("nothing matched") << QStringLiteral("old.xml") << QDate(2020, 1, 1)
                                         << QStringLiteral("No calendar entries matched the archive criteria. Nothing archived.") << 9 << true;
        QTest::newRow("not writable") << QStringLiteral("missing/old.xml") << CutOff << QStringLiteral("Cannot write to the file.") << 9 << true;
    }

    void testCommandMessages()
    {
        QFETCH(QString, target);
        QFETCH(QDate, date);
        QFETCH(QString, message);
        QFETCH(int, left);
        QFETCH(bool, remembered);
        VelaApp *app = openWindow();
        QVERIFY(app);
        QByteArray foreign = readAll(QStringLiteral(DOCUMENT_DATA_DIR "/archive-existing.xml"));
        foreign.replace("<userid>7</userid>", "<userid>8</userid>");
        QFile file(m_dir->filePath(QStringLiteral("foreign.xml")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(foreign);
        file.close();
        // Built for each row, although the foreign archive is prepared in each of them and used by
        // one.
        const QUrl url = QUrl::fromLocalFile(m_dir->filePath(target));

        ModalRecorder unexpected;
        DialogAnswer<VelaArchive> archiveDialog([&](VelaArchive *dialog) {
            dialog->getDateInput()->setDate(date);
            dialog->getFileEdit()->setURL(url);
            ModalAnswerer::press(QDialogButtonBox::AcceptRole)(dialog);
        });
        ModalAnswerer box(QDialog::staticMetaObject, ModalAnswerer::press(QDialogButtonBox::AcceptRole));
        // Calls the slot itself; the way through the menu action is covered by
        // testCommandArchives().
        app->slotFileArchive();
        QVERIFY(archiveDialog.answered());
        QVERIFY(box.answered());
        QVERIFY2(unexpected.seen().isEmpty(), qPrintable(unexpected.allTexts().join(QLatin1Char('|'))));
        QVERIFY2(box.texts().contains(message), qPrintable(box.texts().join(QLatin1Char('|'))));
        QCOMPARE(app->getDocument()->count(), left);
        // Compares the outcome with the flag, so a file remembered by mistake fails just as one
        // that was forgotten.
        QCOMPARE(app->getSettings()->archiveFile == url, remembered);
    }

    void testCommandCancelled()
    {
        VelaApp *app = openWindow();
        QVERIFY(app);
        ModalRecorder unexpected;
        // Presses the reject button as soon as the dialog appears. No message may follow, which
        // the recorder checks.
        ModalAnswerer archiveDialog(VelaArchive::staticMetaObject, ModalAnswerer::press(QDialogButtonBox::RejectRole));
        app->slotFileArchive();
        QVERIFY(archiveDialog.answered());
        QVERIFY2(unexpected.seen().isEmpty(), qPrintable(unexpected.allTexts().join(QLatin1Char('|'))));
        QCOMPARE(app->getDocument()->count(), 9);
        // The calendar file equals its source byte for byte, so cancelling does not even cause a
        // save.
        QCOMPARE(readAll(m_dir->filePath(QStringLiteral("calendar.xml"))), readAll(QStringLiteral(DOCUMENT_DATA_DIR "/archive-calendar.xml")));
    }

private:
    // A calendar window on a copy of the golden calendar, its configuration emptied first.
    VelaApp *openWindow()
    {
        // Settings written by an earlier window, such as the remembered archive file, would
        // otherwise carry over into this one. They are cleared and synced before the new window is
        // built.
        KSharedConfigPtr config = KSharedConfig::openConfig();
        const QStringList groups = config->groupList();
        for (const QString &group : groups)
            config->deleteGroup(group);
        config->sync();
        const QString calendar = m_dir->filePath(QStringLiteral("calendar.xml"));
        if (!copyData(QStringLiteral("archive-calendar.xml"), calendar))
            return nullptr;
        auto *app = new VelaApp;
        // Registered before the document is opened, so cleanup() deletes the window even when the
        // count below is wrong and nullptr is returned.
        m_apps << app;
        app->openDocumentFile(QUrl::fromLocalFile(calendar));
        // The command tests rely on nine entries. A null result makes the caller's QVERIFY stop
        // the test there.
        if (app->getDocument()->count() != 9)
            return nullptr;
        return app;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared before m_doc, so that it outlives the document even when the members are destroyed
    // without cleanup().
    std::unique_ptr<VelaQuietHost> m_host;
    std::unique_ptr<VelaDoc> m_doc;
    CountingView m_view;
    // The guarded pointers turn null when a window has been deleted elsewhere, which keeps
    // cleanup() from deleting it twice.
    QList<QPointer<VelaApp>> m_apps;
};

ORVIA_TEST_MAIN(TestVelaArchive)
#include "testvelaarchive.moc"

// SPDX-License-Identifier: GPL-2.0-or-later
// Reading the start calendar ahead: the adopted result against an ordinary open, and every case in which it must not be used.
#include "document/veladoc.h"
#include "document/velafastreader.h"
#include "document/velaprefetch.h"
#include "document/velaquiethost.h"
#include "model/velaaccount.h"
#include "model/velaclock.h"
#include "model/velaentry.h"
#include "model/velawire.h"
#include "testsupport/testmain.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace
{
// DOCUMENT_DATA_DIR has to be a string literal, since it is joined to the slash at compile time.
// The name is not checked here: a missing fixture only shows when the caller copies or reads it.
QString dataFile(const QString &name)
{
    return QStringLiteral(DOCUMENT_DATA_DIR "/") + name;
}

// A file that cannot be opened gives the same empty array as an empty file, so callers check for
// content they expect before they build on it.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncating keeps the existing file and replaces its content, which the in-place case of
// testChangedFileIsNotTaken relies on. The QFile is closed on return, so the bytes can be read
// back through the path from then on.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The accounts come from the host, not from the document, so the host passed in must be the one
// the document was made with.
QByteArray docBytes(const VelaDoc &doc, VelaQuietHost &host)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    doc.writeXml(&buffer, host.getAccounts());
    return bytes;
}

// Local id, parent and start of what getEntries() gives for a day, in its order.
QStringList dayListing(const VelaDoc &doc, const QDate &day)
{
    QStringList listing;
    for (const VelaEntry *e : doc.getEntries(day, 0, true))
        listing << QStringLiteral("%1/%2/%3").arg(e->localid).arg(e->parentId).arg(e->start.toString(Qt::ISODate));
    return listing;
}

// Everything of two opened documents that an open sets, field by field.
void compareDocs(VelaDoc &adopted, VelaQuietHost &adoptedHost, VelaDoc &opened, VelaQuietHost &openedHost)
{
    // The loop below only looks up ids taken from the adopted document. The equal count is what
    // reveals an entry that only the opened one has.
    QCOMPARE(adopted.count(), opened.count());
    QList<quint32> ids;
    for (const VelaEntry *e : adopted.getEntries())
        ids << e->localid;
    // Sorting makes the check independent of the order of getEntries(), so a failure is reported
    // for the lowest id that differs.
    std::sort(ids.begin(), ids.end());
    for (quint32 id : qAsConst(ids)) {
        const VelaEntry *a = adopted.getEntry(id);
        const VelaEntry *b = opened.getEntry(id);
        // Has to come before b is dereferenced: the macro leaves the function when the id is
        // unknown to the opened document, and the message names that id.
        QVERIFY2(b, qPrintable(QString::number(id)));
        QCOMPARE(VelaEntry::asByteArray(*a), VelaEntry::asByteArray(*b));
        QCOMPARE(a->instances().size(), b->instances().size());
        for (int i = 0; i < a->instances().size(); ++i) {
            QCOMPARE(VelaEntry::asByteArray(*a->instances().at(i)), VelaEntry::asByteArray(*b->instances().at(i)));
            // Compared with the id itself instead of the other document's value, so the check
            // still fails if both documents are wrong in the same way.
            QCOMPARE(a->instances().at(i)->parentId, id);
        }
        // Entries with a globalid of 0 are left out. For the others the lookup by global id is
        // compared, which the field comparison above does not exercise.
        if (a->globalid != 0)
            QCOMPARE(adopted.getLocalId(a->globalid), opened.getLocalId(b->globalid));
    }
    QCOMPARE(adopted.URL(), opened.URL());
    QCOMPARE(adopted.isModified(), opened.isModified());
    QCOMPARE(adopted.isModsSynced(), opened.isModsSynced());
    QCOMPARE(adopted.getUserId(), opened.getUserId());
    QCOMPARE(adopted.getOrigRight(), opened.getOrigRight());
    QCOMPARE(adopted.getSynctime(), opened.getSynctime());
    QCOMPARE(adopted.getRights(), opened.getRights());
    // The two pointers belong to different documents and can never be equal, so local ids are
    // compared. 0 stands for no alarm entry, which makes two documents without one equal.
    QCOMPARE(adopted.getAlarmEntry() ? adopted.getAlarmEntry()->localid : 0u, opened.getAlarmEntry() ? opened.getAlarmEntry()->localid : 0u);
    QCOMPARE(adoptedHost.isEditLocked(), openedHost.isEditLocked());
    QCOMPARE(adoptedHost.isSaveEnabled(), openedHost.isSaveEnabled());
    QCOMPARE(adoptedHost.getOrigUserId(), openedHost.getOrigUserId());
    QCOMPARE(adoptedHost.errors(), openedHost.errors());
    QCOMPARE(adoptedHost.getAccounts()->size(), openedHost.getAccounts()->size());
    QCOMPARE(docBytes(adopted, adoptedHost), docBytes(opened, openedHost));
    // A fresh entry gets the id an ordinary open would hand out next.
    std::unique_ptr<VelaEntry> fresh(adopted.newEntry(VelaWire::Event, QDateTime(), QDateTime()));
    // Neither entry is handed to addEntry(), so the test keeps ownership and the unique_ptrs free
    // both when the function ends.
    std::unique_ptr<VelaEntry> freshOpened(opened.newEntry(VelaWire::Event, QDateTime(), QDateTime()));
    QCOMPARE(fresh->localid, freshOpened->localid);
    // All these days lie after the fixed now of 2027-02-15, from two weeks to almost a year ahead,
    // where entries of series come from expansion. Comparing the lists also compares the order
    // within a day.
    for (const QDate &day : {QDate(2027, 3, 1), QDate(2027, 3, 4), QDate(2027, 3, 9), QDate(2027, 10, 19), QDate(2027, 11, 16), QDate(2028, 2, 1)})
        QCOMPARE(dayListing(adopted, day), dayListing(opened, day));
}
}

// Making a VelaPrefetch starts reading the file on a thread, and take() hands the result over or
// returns null. The tests either compare a taken result with an ordinary open or reader pass, or
// bring about a reason for null and, where it matters, check that the ordinary open still behaves
// as it should.
class TestVelaPrefetch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before all tests, so the ordinary open and the prefetch expand series from the
    // same moment and the results do not depend on the day of the run.
    void initTestCase()
    {
        // Recurrences are expanded up to a horizon from today.
        VelaClock::setNowForTesting(QDateTime(QDate(2027, 2, 15), QTime(8, 0)));
    }

    // The clock is set through a static call and not per document, so the fixed time is replaced
    // by an invalid one after the last test.
    void cleanupTestCase()
    {
        VelaClock::setNowForTesting(QDateTime());
    }

    void init()
    {
        // Runs before every test function and every data row. Replacing the old directory deletes
        // it with its files, so tests can reuse names such as a.xml.
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
    }

    // Each fixture comes with both values of expand. The flag may change when series are expanded,
    // but not the document that results.
    void testAdoptedEqualsOpened_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("expand");
        QTest::newRow("generated, expanded ahead") << QStringLiteral("generated-60.xml") << true;
        QTest::newRow("generated, expanded on adoption") << QStringLiteral("generated-60.xml") << false;
        QTest::newRow("locked, entry without id, expanded ahead") << QStringLiteral("prefetch-locked.xml") << true;
        QTest::newRow("locked, entry without id, expanded on adoption") << QStringLiteral("prefetch-locked.xml") << false;
    }

    void testAdoptedEqualsOpened()
    {
        QFETCH(QString, fixture);
        QFETCH(bool, expand);
        const QString path = m_dir->filePath(fixture);
        QVERIFY(QFile::copy(dataFile(fixture), path));
        const QUrl url = QUrl::fromLocalFile(path);

        VelaQuietHost openedHost;
        VelaDoc opened(&openedHost);
        // The reference document is opened first, from the same copy that the prefetch reads next.
        QVERIFY(opened.openDocument(url));

        VelaPrefetch prefetch(path, expand);
        std::unique_ptr<VelaPrefetched> read = prefetch.take(path);
        QVERIFY(read);
        // Without this check a prefetch that ignored the flag would make both rows of a fixture
        // test the same path unnoticed.
        QCOMPARE(read->expanded, expand);
        VelaQuietHost adoptedHost;
        VelaDoc adopted(&adoptedHost);
        // Over a calendar that already holds entries, as the window's untitled one may.
        adopted.newDocument();
        // The entry lies on 2027-03-01, a day that compareDocs() lists. If adoption left it in
        // place, the count and that day's listing would differ.
        adopted.addEntry(adopted.newEntry(VelaWire::Event, QDateTime(QDate(2027, 3, 1), QTime(7, 0)), QDateTime(QDate(2027, 3, 1), QTime(8, 0))));
        QVERIFY(adopted.adoptPrefetched(*read, url));
        // A failed comparison inside the helper only leaves the helper. The checks below still
        // run, and the test counts as failed all the same.
        compareDocs(adopted, adoptedHost, opened, openedHost);
        // Two empty documents would also compare equal, so this shows that the comparison had
        // something to work on.
        QVERIFY(opened.count() > 0);
        QCOMPARE(adoptedHost.isEditLocked(), fixture == QLatin1String("prefetch-locked.xml"));
        // Taken once only.
        QVERIFY(!prefetch.take(path));
    }

    void testLargeFileReadAsInOnePass()
    {
        // Large enough to be read from the disk and parsed in several pieces
        // on a machine with several cores; the same entries again and again, so that order matters.
        const QByteArray fixture = readAll(dataFile(QStringLiteral("generated-60.xml")));
        // 11 is the length of the opening tag with its line break, so bodyStart is the first byte
        // after that line. The body then ends just before the closing tag.
        const int bodyStart = fixture.indexOf("<calendar>\n") + 11;
        const QByteArray body = fixture.mid(bodyStart, fixture.lastIndexOf("</calendar>") - bodyStart);
        // Also catches a fixture that could not be read, for which readAll() gives nothing.
        QVERIFY(!body.isEmpty());
        QByteArray bytes = fixture.left(bodyStart);
        // The loop stops at the first size of at least 10 MiB. Each round adds an entry with its
        // own id and title, 100000 and 0, then 100001 and 1. The repeated body alone would look
        // the same if two pieces were swapped; these entries would not.
        for (int i = 0; bytes.size() < 10 * 1024 * 1024; ++i)
            bytes += body + "<entry>\n <localid>" + QByteArray::number(100000 + i) + "</localid>\n <title>" + QByteArray::number(i)
                + "</title>\n <start>2027-3-1 9:00</start>\n <end>2027-3-1 10:00</end>\n</entry>\n";
        bytes += "</calendar>\n";
        const QString path = m_dir->filePath(QStringLiteral("large.xml"));
        QVERIFY(writeAll(path, bytes));

        VelaPrefetch prefetch(path, false);
        std::unique_ptr<VelaPrefetched> read = prefetch.take(path);
        QVERIFY(read);
        QCOMPARE(read->size, qint64(bytes.size()));
        std::vector<VelaFastReader::Part> onePass;
        // The reference is parsed from the bytes in memory, with neither file nor prefetch thread
        // involved.
        QVERIFY(VelaFastReader::read(bytes, &onePass, VelaXmlLimits::calendarFile(), 1));
        // Must hold before the loop, which runs to the size of onePass and uses the same index on
        // read->parts.
        QCOMPARE(read->parts.size(), onePass.size());
        for (size_t i = 0; i < onePass.size(); ++i) {
            const VelaFastReader::Part &a = read->parts[i];
            const VelaFastReader::Part &b = onePass[i];
            QCOMPARE(a.kind, b.kind);
            QCOMPARE(a.header, b.header);
            // A part need not have an account or an entry. A null pointer becomes an empty array,
            // so a part that has one on one side only is reported as a difference instead of being
            // dereferenced.
            QCOMPARE(a.account ? VelaAccount::asByteArray(*a.account) : QByteArray(), b.account ? VelaAccount::asByteArray(*b.account) : QByteArray());
            QCOMPARE(a.entry ? VelaEntry::asByteArray(*a.entry) : QByteArray(), b.entry ? VelaEntry::asByteArray(*b.entry) : QByteArray());
            // Tested against a fixed value, because two reads that agreed on another time spec
            // would pass the comparison above.
            if (a.entry)
                QCOMPARE(a.entry->start.timeSpec(), Qt::LocalTime);
        }
    }

    // The rows differ in what gives the change away: the modification time, the identity of the
    // file behind the name, the size, or the file being gone.
    void testChangedFileIsNotTaken_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("rewritten in place, same size, other time") << QStringLiteral("inplace");
        QTest::newRow("replaced, same size and time") << QStringLiteral("replaced");
        QTest::newRow("grown") << QStringLiteral("grown");
        QTest::newRow("removed") << QStringLiteral("removed");
    }

    void testChangedFileIsNotTaken()
    {
        QFETCH(QString, change);
        const QString path = m_dir->filePath(QStringLiteral("calendar.xml"));
        QVERIFY(QFile::copy(dataFile(QStringLiteral("generated-60.xml")), path));
        QByteArray original = readAll(path);
        // The same number of bytes with another title.
        QByteArray changed = original;
        // The result is the index of the first letter of the first title. Without a match it would
        // be -1 + 7 = 6, which the next check rejects.
        const int at = changed.indexOf("<title>") + 7;
        QVERIFY(at > 7);
        // Picks a letter that differs from the present one in any case: X becomes Y, everything
        // else becomes X. Only changed is altered, since the write detaches it from original.
        changed[at] = changed.at(at) == 'X' ? 'Y' : 'X';
        QCOMPARE(changed.size(), original.size());
        struct stat before;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);

        VelaPrefetch prefetch(path);
        // Asking for another file waits for the thread: it has read the file before it changes.
        QVERIFY(!prefetch.take(QStringLiteral("/nowhere/else.xml")));

        // utimensat() takes the access time first and the modification time second.
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        if (change == QLatin1String("inplace")) {
            QVERIFY(writeAll(path, changed));
            struct timespec other[2] = {before.st_atim, before.st_mtim};
            // A rewrite right after the read could end up with nearly the same time. Going back
            // 100 seconds makes the difference certain even where file times are coarse.
            other[1].tv_sec -= 100;
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), other, 0), 0);
        } else if (change == QLatin1String("replaced")) {
            const QString next = path + QStringLiteral(".new");
            QVERIFY(writeAll(next, changed));
            // The times are set before the rename, which leaves them as they are. The path then
            // shows the old size and modification time but leads to a different file.
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(next).constData(), times, 0), 0);
            QCOMPARE(std::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()), 0);
        } else if (change == QLatin1String("grown")) {
            // A line break after the root element keeps the document well-formed, so the ordinary
            // open below succeeds and only the size has changed.
            changed = original + "\n";
            QVERIFY(writeAll(path, changed));
        } else {
            QVERIFY(QFile::remove(path));
        }
        // The thread finished reading before the change, so the difference can only be noticed by
        // looking at the file again when the result is asked for.
        QVERIFY(!prefetch.take(path));

        // The ordinary open then reads what the file holds now.
        VelaQuietHost host;
        host.setPrintErrors(false);
        VelaDoc doc(&host);
        if (change == QLatin1String("removed")) {
            QVERIFY(!doc.openDocument(QUrl::fromLocalFile(path)));
            QCOMPARE(host.errors(), QStringList{QStringLiteral("Cannot open the file.")});
            return;
        }
        QVERIFY(doc.openDocument(QUrl::fromLocalFile(path)));
        QByteArray titled;
        for (const VelaEntry *e : doc.getEntries())
            titled += e->title.toLatin1();
        // Looks for the altered letter and the two after it; a title "Lunch" would be searched as
        // "Xun". The grown file is exempt, as its titles were not changed.
        QVERIFY(titled.contains(changed.mid(at, 3)) || change == QLatin1String("grown"));
    }

    void testUnreadableIsNotTaken_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("error");
        // Not well-formed: the ordinary open reports it.
        QTest::newRow("broken") << QByteArray("<?xml version = '1.0' encoding = 'ISO-8859-15' ?>\n<calendar>\n<meta>\n <userid>1</use") << false
                                << QStringLiteral("Cannot read from the file.");
        // Well-formed, but not in the shape the one-pass reader knows: the hardened reader opens it.
        QTest::newRow("other shape") << QByteArray(
            "<calendar><entry><localid>4</localid><title>Other shape</title><start>2027-03-01 9:00</start>"
            "<end>2027-03-01 10:00</end><type>1</type><extra/></entry></calendar>")
                                     << true << QString();
        QTest::newRow("empty") << QByteArray() << false << QStringLiteral("Cannot read from the file.");
    }

    void testUnreadableIsNotTaken()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, opens);
        QFETCH(QString, error);
        const QString path = m_dir->filePath(QStringLiteral("odd.xml"));
        QVERIFY(writeAll(path, bytes));
        VelaPrefetch prefetch(path);
        QVERIFY(!prefetch.take(path));

        VelaQuietHost host;
        host.setPrintErrors(false);
        VelaDoc doc(&host);
        // The expected warning must be announced before the open that causes it. An announced
        // message that never arrives fails the test, so this also proves that the warning starts
        // with the path.
        if (!error.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(path) + QStringLiteral(": ")));
        QCOMPARE(doc.openDocument(QUrl::fromLocalFile(path)), opens);
        QCOMPARE(host.errors(), error.isEmpty() ? QStringList() : QStringList{error});
        if (opens)
            QCOMPARE(doc.count(), 1);
    }

    void testOtherPathIsNotTaken()
    {
        const QString path = m_dir->filePath(QStringLiteral("a.xml"));
        // The second file has the same content, so only the path can be the reason for refusing
        // it.
        const QString other = m_dir->filePath(QStringLiteral("b.xml"));
        QVERIFY(QFile::copy(dataFile(QStringLiteral("generated-60.xml")), path));
        QVERIFY(QFile::copy(dataFile(QStringLiteral("generated-60.xml")), other));
        VelaPrefetch prefetch(path);
        QCOMPARE(prefetch.encodedPath(), QFile::encodeName(path));
        QVERIFY(!prefetch.take(other));
        QVERIFY(!prefetch.take(QString()));
        // Asking for another file leaves the result to the file it is for.
        std::unique_ptr<VelaPrefetched> read = prefetch.take(path);
        QVERIFY(read);
        QCOMPARE(read->path, path);
        QCOMPARE(read->size, QFileInfo(path).size());
    }

    void testNamedAsBytes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("taken");
        QTest::newRow("as the window names it") << QStringLiteral("a.xml") << true;
        // The window's name is the clean one; another name for the same file is simply not used.
        QTest::newRow("another name for the file") << QStringLiteral("./a.xml") << false;
    }

    void testNamedAsBytes()
    {
        QFETCH(QString, name);
        QFETCH(bool, taken);
        const QString path = m_dir->filePath(QStringLiteral("a.xml"));
        QVERIFY(QFile::copy(dataFile(QStringLiteral("prefetch-locked.xml")), path));
        // This constructor takes the encoded bytes as they are, so the second row reads ahead
        // under a path that still contains "/./".
        VelaPrefetch prefetch(QFile::encodeName(m_dir->path() + QLatin1Char('/') + name));
        // Resolving against the directory gives the same clean path in both rows, so only the
        // first row matches the name the prefetch was given.
        std::unique_ptr<VelaPrefetched> read = prefetch.take(QUrl::fromUserInput(name, m_dir->path(), QUrl::AssumeLocalFile).toLocalFile());
        QCOMPARE(bool(read), taken);
        if (read)
            QCOMPARE(read->path, path);
    }

    void testNeverTaken()
    {
        const QString path = m_dir->filePath(QStringLiteral("a.xml"));
        QVERIFY(QFile::copy(dataFile(QStringLiteral("generated-60.xml")), path));
        {
            VelaPrefetch prefetch(path);
            // The address of a local object is registered here. The destructor has to withdraw it
            // at the end of the block, or pending() would return a dangling pointer.
            VelaPrefetch::setPending(&prefetch);
            QCOMPARE(VelaPrefetch::pending(), &prefetch);
        }
        // The one that went away is no longer offered.
        QCOMPARE(VelaPrefetch::pending(), nullptr);
        {
            // Missing files fail on the thread and are left to the ordinary open.
            VelaPrefetch missing(m_dir->filePath(QStringLiteral("missing.xml")));
            // Decoding the prefetch's own path makes sure that the refusal comes from the missing
            // file and not from a path that does not match.
            QVERIFY(!missing.take(QFile::decodeName(missing.encodedPath())));
        }
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

ORVIA_TEST_GUILESS_MAIN(TestVelaPrefetch)
#include "testvelaprefetch.moc"

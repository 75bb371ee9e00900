// SPDX-License-Identifier: GPL-2.0-or-later
// The command-line tools of the orvia program, run as a user would run them: without a display.
#include "document/veladoc.h"
#include "document/velaquiethost.h"
#include "document/velavcalendar.h"
#include "model/velaentry.h"
#include "model/velawire.h"
#include "testsupport/testmain.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace
{
// One finished run of the program as the checks see it. exitCode keeps its -1 when the process
// could not be started, ran too long or crashed, so such a run cannot pass for success, and out
// and err are kept apart because several tests compare standard error exactly.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};
}

// Each test writes its input files into a temporary folder, starts the real program through run(),
// then checks the exit code, standard error and the files left behind. Calendars the program wrote
// are loaded again in this process with VelaDoc, so the checks look at entries and not at the XML
// text. The inputs come from writeCalendar() and writeVcs(), and several expected values in the
// tests follow from the times and titles set there.
class TestVelaCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and before each data row. Replacing the pointer
    // deletes the previous QTemporaryDir and its folder with it, so no row sees files left by
    // another, and reusing names such as cal.xml does no harm.
    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
    }

    // Both options have to answer on standard output with exit code 0, although run() names a
    // platform plugin that does not exist. A program that set up a graphical application before
    // handling them would stop with an error here.
    void testHelpAndVersionWithoutDisplay()
    {
        Run help = run({QStringLiteral("--help")});
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.out.contains("Orvia - Group calendar for organisations."));
        QVERIFY(help.out.contains("file to open"));
        QVERIFY(help.out.contains("--export-vcalendar"));
        QVERIFY(help.out.contains("--import-vcalendar"));
        QVERIFY(help.out.contains("--export-ical <OUT.ics>"));
        QVERIFY(help.out.contains("--import-ical <IN.ics>"));

        Run version = run({QStringLiteral("--version")});
        QCOMPARE(version.exitCode, 0);
        // trimmed() drops the line break after the version, so the rest must match exactly.
        QCOMPARE(version.out.trimmed(), QByteArray("orvia 1.0"));
    }

    // The file is checked twice: byte for byte against an export made in this process, then for
    // fixed lines. The comparison alone would still pass if both sides went wrong in the same way.
    void testExportWritesWhatTheExportCommandWrites()
    {
        const QString calendar = writeCalendar(QStringLiteral("cal.xml"));
        const QString out = path(QStringLiteral("out.vcs"));
        Run r = run({QStringLiteral("--export-vcalendar"), out, calendar});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.err.isEmpty(), r.err.constData());

        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();

        // The same calendar through the codec the window's Export command uses.
        VelaQuietHost host;
        // The document is given the host's address, so the host is declared first and is destroyed
        // last. The other tests that open a document keep the same order.
        VelaDoc doc(&host);
        QVERIFY(doc.openDocument(QUrl::fromLocalFile(calendar)));
        QBuffer expected;
        expected.open(QIODevice::WriteOnly);
        QVERIFY(VelaVCalendar::exportCalendar(&doc, &expected));
        QCOMPARE(written, expected.data());

        QVERIFY(written.startsWith("BEGIN:VCALENDAR\n"));
        QVERIFY(written.contains("DTSTART:20020507T090500\n"));
        // The alarm time is the start less the reminder: 09:05 minus 15 minutes gives 08:50.
        QVERIFY(written.contains("DALARM:20020507T085000;;1;beep!\n"));
        // This is the Stand-up entry of writeCalendar(): occurevery 1 gives W1, and occurdays 1, 3
        // and 5 give MO, WE and FR.
        QVERIFY(written.contains("RRULE:W1 MO WE FR #0\n"));
        QVERIFY(written.contains("BEGIN:VTODO\n"));
        // The tombstone is not exported.
        QVERIFY(!written.contains("SUMMARY:Gone"));
        QVERIFY(written.endsWith("END:VCALENDAR\n"));
    }

    void testExportOverwrites()
    {
        const QString calendar = writeCalendar(QStringLiteral("cal.xml"));
        const QString out = path(QStringLiteral("out.vcs"));
        QFile old(out);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old content is all x, so the check on the first bytes below passes only if the
        // export replaced the start of the file. Refusing to write, or appending, would leave an x
        // there.
        old.write(QByteArray(10000, 'x'));
        old.close();
        QCOMPARE(run({QStringLiteral("--export-vcalendar"), out, calendar}).exitCode, 0);
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith("BEGIN:VCALENDAR"));
    }

    // The target new.xml does not exist beforehand, so the import has to create the calendar
    // itself and still exit with 0 and an empty standard error.
    void testImportCreatesCalendar()
    {
        const QString vcs = writeVcs(QStringLiteral("in.vcs"));
        const QString calendar = path(QStringLiteral("new.xml"));
        Run r = run({QStringLiteral("--import-vcalendar"), vcs, calendar});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.err.isEmpty(), r.err.constData());

        VelaQuietHost host;
        VelaDoc doc(&host);
        QVERIFY(doc.openDocument(QUrl::fromLocalFile(calendar)));
        QCOMPARE(titles(doc), QStringList({QStringLiteral("Imported meeting"), QStringLiteral("Imported task")}));
        // The null date sets no limit to one day, and type 1 picks the events, so the imported
        // task is not in this list.
        const VelaEntryList events = doc.getEntries(QDate(), 1);
        QCOMPARE(events.size(), 1);
        // The file holds an alarm time and not a number of minutes: 08:50 against a start of 09:05
        // must come back as 15.
        QCOMPARE(events.first()->reminder, 15u);
        // An imported entry has to count as new and changed: dirty is set, and globalid is still
        // 0, unlike the 99 that writeCalendar() gives to one of its entries.
        QCOMPARE(events.first()->dirty, 1);
        QCOMPARE(events.first()->globalid, 0u);
    }

    // Importing must merge into the calendar. The old entries, the imported ones and the deleted
    // entry's record all have to be there after the program has saved the file.
    void testImportAddsToExistingCalendar()
    {
        const QString calendar = writeCalendar(QStringLiteral("cal.xml"));
        const QString vcs = writeVcs(QStringLiteral("in.vcs"));
        QCOMPARE(run({QStringLiteral("--import-vcalendar"), vcs, calendar}).exitCode, 0);

        VelaQuietHost host;
        VelaDoc doc(&host);
        QVERIFY(doc.openDocument(QUrl::fromLocalFile(calendar)));
        const QStringList names = titles(doc);
        QVERIFY(names.contains(QStringLiteral("Team meeting")));
        QVERIFY(names.contains(QStringLiteral("Imported meeting")));
        QVERIFY(names.contains(QStringLiteral("Imported task")));
        // The tombstone stays for the next synchronisation.
        QCOMPARE(doc.getEntries(QDate(), -1).size(), 1);
    }

    // Entries that cannot be used do not make the import fail: the exit code stays 0, the good
    // entry is kept and one line on standard error gives the count. The 2 comes from the task
    // without a DUE line and the event whose start has month 13 and day 45.
    void testImportTellsOfSkippedEntries()
    {
        QFile file(path(QStringLiteral("partly.vcs")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            "BEGIN:VCALENDAR\nVERSION:1.0\n"
            "BEGIN:VTODO\nSUMMARY:No due time\nDTSTART:20020508T000000\nEND:VTODO\n"
            "BEGIN:VEVENT\nSUMMARY:Kept\nDTSTART:20020507T090500\nDTEND:20020507T100000\nEND:VEVENT\n"
            "BEGIN:VEVENT\nSUMMARY:Impossible\nDTSTART:20021345T090500\nDTEND:20020507T100000\nEND:VEVENT\n"
            "END:VCALENDAR\n");
        // Closing writes out what QFile still holds in its buffer. The program opens the file by
        // name in another process and could otherwise read only part of it.
        file.close();
        const QString calendar = path(QStringLiteral("partly.xml"));
        Run r = run({QStringLiteral("--import-vcalendar"), file.fileName(), calendar});
        QCOMPARE(r.exitCode, 0);
        // The whole text is compared, so a change to the wording of the message has to be made
        // here too. encodeName() turns the path into the bytes used for file names on this system.
        QCOMPARE(r.err, QByteArray("orvia: " + QFile::encodeName(file.fileName()) + ": 2 entries were skipped: they have no valid start or end.\n"));

        VelaQuietHost host;
        VelaDoc doc(&host);
        QVERIFY(doc.openDocument(QUrl::fromLocalFile(calendar)));
        QCOMPARE(titles(doc), QStringList{QStringLiteral("Kept")});
    }

    // A round trip: export to iCalendar, check the text, then import it into a calendar that does
    // not exist yet and compare the entries with those writeCalendar() made.
    void testICalendarExportAndImport()
    {
        const QString calendar = writeCalendar(QStringLiteral("cal.xml"));
        const QString out = path(QStringLiteral("out.ics"));
        Run r = run({QStringLiteral("--export-ical"), out, calendar});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.err.isEmpty(), r.err.constData());
        const QByteArray written = readFile(out);
        QVERIFY(written.startsWith("BEGIN:VCALENDAR\r\n"));
        // The line breaks on both sides make sure that a whole line matches, and also that the
        // file uses CR LF, where the vCalendar export ends its lines with LF alone.
        QVERIFY(written.contains("\r\nVERSION:2.0\r\n"));
        QVERIFY(written.contains("\r\nSUMMARY:Team meeting\r\n"));
        QVERIFY(written.contains("\r\nRRULE:FREQ=WEEKLY;BYDAY=MO,WE,FR\r\n"));
        QVERIFY(written.contains("\r\nBEGIN:VTODO\r\n"));
        // The reminder of 15 minutes is written as a time span before the start, where the
        // vCalendar file holds the clock time 08:50.
        QVERIFY(written.contains("\r\nTRIGGER:-PT15M\r\n"));
        QVERIFY(!written.contains("Gone"));

        // Read back into a new calendar, as another user of the organisation would.
        const QString copy = path(QStringLiteral("copy.xml"));
        r = run({QStringLiteral("--import-ical"), out, copy});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.err.isEmpty(), r.err.constData());
        VelaQuietHost host;
        VelaDoc doc(&host);
        QVERIFY(doc.openDocument(QUrl::fromLocalFile(copy)));
        // This check also guards the loop below, which would pass without comparing anything if
        // the entries it looks for were not there.
        QCOMPARE(titles(doc), QStringList({QStringLiteral("Stand-up"), QStringLiteral("Team meeting"), QStringLiteral("Write report")}));
        for (const VelaEntry *e : doc.getEntries()) {
            if (e->title == QLatin1String("Team meeting")) {
                QCOMPARE(e->start, QDateTime(QDate(2002, 5, 7), QTime(9, 5)));
                QCOMPARE(e->reminder, 15u);
            } else if (e->title == QLatin1String("Stand-up")) {
                QCOMPARE(e->recurringtype, 2);
                QCOMPARE(e->occurdays, QList<int>({1, 3, 5}));
            }
        }
    }

    // The import succeeds but must say what it could not keep. The rule gives five days from 6 to
    // 10 May and EXDATE takes out the 8th. The calendar shows that day all the same, which counts
    // as one changed entry, and the journal entry is skipped. Both remarks share one line on
    // standard error.
    void testICalendarImportTellsOfChanges()
    {
        QFile file(path(QStringLiteral("other.ics")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\n"
            "BEGIN:VEVENT\r\nUID:1\r\nDTSTART:20020506T080000\r\nDTEND:20020506T083000\r\nSUMMARY:Stand-up\r\n"
            "RRULE:FREQ=DAILY;COUNT=5\r\nEXDATE:20020508T080000\r\nEND:VEVENT\r\n"
            "BEGIN:VJOURNAL\r\nUID:2\r\nDTSTART;VALUE=DATE:20020506\r\nSUMMARY:Notes\r\nEND:VJOURNAL\r\n"
            "END:VCALENDAR\r\n");
        file.close();
        const QString calendar = path(QStringLiteral("other.xml"));
        Run r = run({QStringLiteral("--import-ical"), file.fileName(), calendar});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err,
                 QByteArray("orvia: " + QFile::encodeName(file.fileName())
                            + ": One entry was changed: the dates its repeat rule leaves out are shown as occurrences. One journal entry was skipped: "
                              "this calendar holds events and tasks.\n"));
        VelaQuietHost host;
        VelaDoc doc(&host);
        QVERIFY(doc.openDocument(QUrl::fromLocalFile(calendar)));
        QCOMPARE(titles(doc), QStringList{QStringLiteral("Stand-up")});
    }

    // Each row is one command line that has to fail. The @ stands for the temporary folder, which
    // does not exist yet when the rows are built, since init() makes a new one for each row;
    // testFailures() puts the path in.
    void testFailures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // Tells whether cal.xml must keep its exact bytes. Every row sets it, including those that
        // do not name cal.xml at all.
        QTest::addColumn<bool>("calendarUntouched");
        // Part of the error line, where it matters which.
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("export of a missing calendar") << QStringList{QStringLiteral("--export-vcalendar"),
                                                                     QStringLiteral("@/out.vcs"),
                                                                     QStringLiteral("@/missing.xml")}
                                                      << true << QByteArray();
        QTest::newRow("export of a broken calendar") << QStringList{QStringLiteral("--export-vcalendar"),
                                                                    QStringLiteral("@/out.vcs"),
                                                                    QStringLiteral("@/broken.xml")}
                                                     << true << QByteArray();
        // The calendar is a good one here, so the failure can only come from the output path,
        // whose folders are not created on demand.
        QTest::newRow("export to a folder that does not exist")
            << QStringList{QStringLiteral("--export-vcalendar"), QStringLiteral("@/no/such/dir/out.vcs"), QStringLiteral("@/cal.xml")} << true << QByteArray();
        QTest::newRow("import of a missing file") << QStringList{QStringLiteral("--import-vcalendar"),
                                                                 QStringLiteral("@/missing.vcs"),
                                                                 QStringLiteral("@/cal.xml")}
                                                  << true << QByteArray();
        // The input is good and the target is not. The program must not replace an unreadable
        // calendar with a new one, and testFailures() compares broken.xml afterwards to see that.
        QTest::newRow("import into a broken calendar")
            << QStringList{QStringLiteral("--import-vcalendar"), QStringLiteral("@/in.vcs"), QStringLiteral("@/broken.xml")} << true << QByteArray();
        // Both files are usable by themselves, so what must be refused is asking for an import and
        // an export in one run. Neither half may be carried out: cal.xml stays as it was and
        // out.vcs is not created.
        QTest::newRow("both tools") << QStringList{QStringLiteral("--import-vcalendar"),
                                                   QStringLiteral("@/in.vcs"),
                                                   QStringLiteral("--export-vcalendar"),
                                                   QStringLiteral("@/out.vcs"),
                                                   QStringLiteral("@/cal.xml")}
                                    << true << QByteArray();
        QTest::newRow("import of a binary iCalendar file")
            << QStringList{QStringLiteral("--import-ical"), QStringLiteral("@/binary.ics"), QStringLiteral("@/cal.xml")} << true
            << QByteArray("binary.ics: The file is not a valid iCalendar file; nothing was imported.");
        QTest::newRow("import of a truncated iCalendar file")
            << QStringList{QStringLiteral("--import-ical"), QStringLiteral("@/truncated.ics"), QStringLiteral("@/cal.xml")} << true
            << QByteArray("truncated.ics: The file is not a valid iCalendar file; nothing was imported.");
        QTest::newRow("iCalendar export to a folder that does not exist")
            << QStringList{QStringLiteral("--export-ical"), QStringLiteral("@/no/such/dir/out.vcs"), QStringLiteral("@/cal.xml")} << true << QByteArray();
        QTest::newRow("iCalendar and vCalendar tools") << QStringList{QStringLiteral("--import-ical"),
                                                                      QStringLiteral("@/in.vcs"),
                                                                      QStringLiteral("--export-vcalendar"),
                                                                      QStringLiteral("@/out.vcs"),
                                                                      QStringLiteral("@/cal.xml")}
                                                       << true << QByteArray();
        QTest::newRow("no calendar") << QStringList{QStringLiteral("--export-vcalendar"), QStringLiteral("@/out.vcs")} << true << QByteArray();
        // other.xml is not created for this test; naming a second calendar is already enough to be
        // refused.
        QTest::newRow("two calendars") << QStringList{QStringLiteral("--export-vcalendar"),
                                                      QStringLiteral("@/out.vcs"),
                                                      QStringLiteral("@/cal.xml"),
                                                      QStringLiteral("@/other.xml")}
                                       << true << QByteArray();
        QTest::newRow("option without its file") << QStringList{QStringLiteral("--export-vcalendar")} << true << QByteArray();
    }

    // Writes the same set of files for each row, good and bad, so that a row fails for the reason
    // it names and not because some other file is absent. A failure must give a nonzero exit code
    // and exactly one line on standard error, and must leave no output file and no changed
    // calendar.
    void testFailures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, calendarUntouched);
        QFETCH(QByteArray, message);
        const QString calendar = writeCalendar(QStringLiteral("cal.xml"));
        writeVcs(QStringLiteral("in.vcs"));
        QFile binary(path(QStringLiteral("binary.ics")));
        QVERIFY(binary.open(QIODevice::WriteOnly));
        // Fills the file with a fixed pattern, so a failure can be repeated. 7919 is odd, so each
        // block of 256 bytes holds every byte value once, zero included: the file starts with 0,
        // 239, 222 and has 16 such blocks.
        for (int i = 0; i < 4096; ++i)
            binary.putChar(char((i * 7919) % 256));
        binary.close();
        QFile truncated(path(QStringLiteral("truncated.ics")));
        QVERIFY(truncated.open(QIODevice::WriteOnly));
        // Stops in the middle of an event, with no END lines and no final line break. The lines
        // before the cut are well formed, so an importer that took what it had read so far would
        // add half an entry.
        truncated.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:1\r\nDTSTART:20020507T090000\r\nSUMMARY:Cut");
        truncated.close();
        QFile broken(path(QStringLiteral("broken.xml")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("this is not a calendar <");
        broken.close();
        // Taken before the program runs, as the reference for the comparison further down.
        const QByteArray before = readFile(calendar);

        // The loop changes the local copy that QFETCH made, not the row itself. path() has no
        // slash at its end, so "@/cal.xml" becomes a proper path.
        for (QString &argument : arguments)
            argument.replace(QLatin1Char('@'), m_dir->path());
        Run r = run(arguments);
        QVERIFY(r.exitCode != 0);
        // Splitting an empty text still gives one empty piece, so the count alone would accept a
        // run that failed silently. The check for an empty first line catches that, and also a run
        // that was killed for taking too long.
        const QList<QByteArray> lines = r.err.trimmed().split('\n');
        QCOMPARE(lines.size(), 1);
        QVERIFY(!lines.first().isEmpty());
        QVERIFY2(lines.first().contains(message), lines.first().constData());
        QVERIFY(!QFile::exists(path(QStringLiteral("out.vcs"))));
        if (calendarUntouched)
            QCOMPARE(readFile(calendar), before);
        QCOMPARE(readFile(path(QStringLiteral("broken.xml"))), QByteArray("this is not a calendar <"));
    }

private:
    // Only builds the name and creates nothing, so tests can also use it for files that must not
    // exist yet.
    QString path(const QString &name) const
    {
        return m_dir->filePath(name);
    }

    // A file that cannot be opened reads as empty, so a comparison with expected text then fails
    // instead of stopping the test run.
    static QByteArray readFile(const QString &name)
    {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Sorted, so the tests do not depend on the order in which the document returns its entries.
    // Type -1 marks the record of a deleted entry, which is left out here and counted separately
    // where it matters.
    static QStringList titles(const VelaDoc &doc)
    {
        QStringList names;
        const VelaEntryList all = doc.getEntries();
        for (const VelaEntry *e : all) {
            if (e->type != -1)
                names << e->title;
        }
        names.sort();
        return names;
    }

    // Runs the program to its end and collects its result. It does not judge the outcome; the
    // caller has to look at the exit code.
    Run run(const QStringList &arguments) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Removing the display variables is not enough, because Qt could still choose a platform
        // plugin that needs no display. With a name that matches no plugin, starting a
        // QGuiApplication ends the program.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir->path());
        // Keeps the program away from the home and runtime folders of whoever runs the tests.
        env.insert(QStringLiteral("HOME"), m_dir->path());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(ORVIA_BINARY), arguments);
        Run r;
        // False after 60 seconds, but also when the program could not be started. The second wait
        // lets the killed process end before the QProcess object is destroyed.
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return r;
        }
        // exitCode() means something only after a normal exit, so a crash is reported as -1.
        r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        r.out = process.readAllStandardOutput();
        r.err = process.readAllStandardError();
        return r;
    }

    // Saves a calendar with a single event, a weekly event, a task and a deleted event, and
    // returns its path. The tests rely on these titles, times and repeat settings, so a change
    // here has to be carried over to the expected lines there.
    QString writeCalendar(const QString &name) const
    {
        VelaQuietHost host;
        VelaDoc doc(&host);
        doc.newDocument();
        VelaEntry *meeting = doc.newEntry(VelaWire::Event, QDateTime(QDate(2002, 5, 7), QTime(9, 5)), QDateTime(QDate(2002, 5, 7), QTime(10, 0)));
        meeting->setTitle(QStringLiteral("Team meeting"));
        meeting->reminder = 15;
        doc.addEntry(meeting);
        VelaEntry *weekly = doc.newEntry(VelaWire::Event, QDateTime(QDate(2002, 5, 6), QTime(8, 0)), QDateTime(QDate(2002, 5, 6), QTime(8, 30)));
        weekly->setTitle(QStringLiteral("Stand-up"));
        weekly->recurringtype = 2;
        weekly->occurevery = 1;
        // 1, 3 and 5 are Monday, Wednesday and Friday; the first start, 6 May 2002, is a Monday
        // and so fits the rule.
        weekly->occurdays = {1, 3, 5};
        doc.addEntry(weekly);
        VelaEntry *task = doc.newEntry(VelaWire::Todo, QDateTime(QDate(2002, 5, 8), QTime(0, 0)), QDateTime(QDate(2002, 5, 9), QTime(0, 0)));
        task->setTitle(QStringLiteral("Write report"));
        doc.addEntry(task);
        VelaEntry *gone = doc.newEntry(VelaWire::Event, QDateTime(QDate(2002, 5, 10), QTime(9, 0)), QDateTime(QDate(2002, 5, 10), QTime(10, 0)));
        gone->setTitle(QStringLiteral("Gone"));
        gone->globalid = 99;
        doc.addEntry(gone);
        // The entry is added first and then deleted, which leaves a record of type -1 in the saved
        // file. The exports must leave it out and an import must preserve it.
        doc.deleteEntry(gone, false);
        QUrl url = QUrl::fromLocalFile(path(name));
        const bool saved = doc.saveDocument(url, true);
        // QVERIFY cannot be used here, as it returns without a value. The save stands outside
        // Q_ASSERT because a release build drops the asserted expression, and Q_UNUSED avoids the
        // warning about the unused variable in such a build.
        Q_ASSERT(saved);
        Q_UNUSED(saved)
        return url.toLocalFile();
    }

    // Writes one event with an alarm 15 minutes before its start, and one task. The data is
    // flushed when the QFile is destroyed on return, before the caller starts the program. If the
    // file cannot be opened, the name is returned all the same and the import that uses it fails.
    QString writeVcs(const QString &name) const
    {
        QFile file(path(name));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(
                "BEGIN:VCALENDAR\nPRODID:-//Other//EN\nVERSION:1.0\n"
                "BEGIN:VEVENT\nDALARM:20020507T085000;;1;beep!\nSUMMARY:Imported meeting\n"
                "DTSTART:20020507T090500\nDTEND:20020507T100000\nEND:VEVENT\n"
                "BEGIN:VTODO\nSUMMARY:Imported task\nDTSTART:20020508T000000\nDUE:20020509T000000\nEND:VTODO\n"
                "END:VCALENDAR\n");
        }
        return file.fileName();
    }

    // Owns the folder of the current test; deleting the object removes the folder and its files,
    // the last one together with the test object.
    QScopedPointer<QTemporaryDir> m_dir;
};

ORVIA_TEST_GUILESS_MAIN(TestVelaCli)
#include "testvelacli.moc"

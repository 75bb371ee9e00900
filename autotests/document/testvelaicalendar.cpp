// SPDX-License-Identifier: GPL-2.0-or-later
// iCalendar files through KCalendarCore: entries of every kind there and back,
// the files of other programs, and input that must be refused.
#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/MemoryCalendar>
#include <KLocalizedString>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSharedPointer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "document/velacalendarfile.h"
#include "document/veladoc.h"
#include "document/velaicalendar.h"
#include "document/velaquiethost.h"
#include "model/velaclock.h"
#include "model/velaentry.h"
#include "model/velawire.h"
#include "testsupport/testmain.h"

using EntryPtr = QSharedPointer<VelaEntry>;
Q_DECLARE_METATYPE(EntryPtr)

namespace
{
QDateTime t(int y, int m, int d, int h, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

VelaAccount *account(const char *name, const char *email, int status, int attendee)
{
    auto *a = new VelaAccount(QString::fromUtf8(name), QLatin1String(email), 0);
    a->status = status;
    a->attendee = attendee;
    return a;
}

EntryPtr entry(int type, const QDateTime &start, const QDateTime &end, const char *title)
{
    EntryPtr e(new VelaEntry(0, type, start, end));
    e->title = QString::fromUtf8(title);
    e->access = 1;
    e->display = type == 1 ? 1 : 0;
    return e;
}

EntryPtr rule(EntryPtr e, int type, int every, const QList<int> &days, int daynumber, int count, const QDate &until)
{
    e->recurringtype = type;
    e->occurevery = every;
    e->occurdays = days;
    e->occurdaynumber = daynumber;
    e->occurendcount = count;
    e->occurenddate = until;
    return e;
}

QByteArray exported(const VelaDoc *doc)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!VelaICalendar::exportCalendar(doc, &buffer))
        qWarning("export failed");
    return buffer.data();
}

VelaImportReport import(VelaDoc *doc, const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return VelaICalendar::importCalendar(doc, &buffer);
}

QByteArray readData(const QString &name)
{
    QFile file(QStringLiteral(DOCUMENT_DATA_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

VelaEntry *byTitle(const VelaDoc *doc, const QString &title)
{
    for (VelaEntry *e : doc->getEntries()) {
        if (e->title == title)
            return e;
    }
    return nullptr;
}

// The dates on which an entry occurs, the entry itself first.
QList<QDate> occurrences(const VelaEntry *e)
{
    QList<QDate> dates{e->start.date()};
    for (const VelaEntry *instance : e->instances())
        dates << instance->start.date();
    return dates;
}

// One line that says everything an entry holds, to compare with what a file should give.
QString describe(const VelaEntry *e)
{
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm");
    QString text = QLatin1String(e->type == 1 ? "event " : "task ") + e->start.toString(format) + QStringLiteral("..") + e->end.toString(format);
    if (e->notime)
        text += QStringLiteral(" all-day");
    text += QStringLiteral(" access %1 display %2 priority %3 reminder %4").arg(e->access).arg(e->display).arg(e->priority).arg(e->reminder);
    if (e->complete)
        text += QStringLiteral(" done");
    if (e->recurringtype != 0) {
        QStringList days;
        for (int d : e->occurdays)
            days << QString::number(d);
        text += QStringLiteral(" rule %1/%2/%3/%4/%5/%6")
                    .arg(e->recurringtype)
                    .arg(e->occurevery)
                    .arg(days.join(QLatin1Char(',')))
                    .arg(e->occurdaynumber)
                    .arg(e->occurendcount)
                    .arg(e->occurenddate.toString(Qt::ISODate));
    }
    for (const VelaAccount *a : e->accounts)
        text += QStringLiteral(" [%1 <%2> %3/%4]").arg(a->name, a->email).arg(a->status).arg(a->attendee);
    return text;
}
}

class TestVelaICalendar : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void roundTrip_data();
    void roundTrip();
    void otherPrograms_data();
    void otherPrograms();
    void otherProgramsReport();
    void descriptionsAndTexts();
    void organizer();
    void vCalendarInIcsFile();
    void refused_data();
    void refused();
    void longLineReadsAtOnce();
    void hugeCount();
    void formatOfFile_data();
    void formatOfFile();
    void uidsStayTheSame();
    void reimport_data();
    void reimport();

private:
    /// Four entries of m_doc saved as path: two of this calendar alone, two the server knows.
    void fillAndSave(const QString &path);

    std::unique_ptr<VelaQuietHost> m_host;
    std::unique_ptr<VelaDoc> m_doc;
};

void TestVelaICalendar::init()
{
    VelaClock::setNowForTesting(t(2024, 3, 1, 12));
    m_host.reset(new VelaQuietHost);
    m_host->setPrintErrors(false);
    m_doc.reset(new VelaDoc(m_host.get()));
}

void TestVelaICalendar::cleanup()
{
    m_doc.reset();
    m_host.reset();
    VelaClock::setNowForTesting(QDateTime());
}

void TestVelaICalendar::roundTrip_data()
{
    QTest::addColumn<EntryPtr>("entry");
    const QDate noDate;
    EntryPtr meeting = entry(1, t(2024, 3, 13, 9, 5), t(2024, 3, 13, 10, 30), "Planning");
    meeting->description = QStringLiteral("First line\nSecond line; with, punctuation \\ and more");
    meeting->access = 2;
    meeting->reminder = 15;
    meeting->accounts << account("Anna Berg", "anna@example.org", 4, 0) << account("Ben Ode", "ben@example.org", 3, 1)
                      << account("Room 1", "room1@example.org", 2, 2) << account("Cleo", "cleo@example.org", 0, 0);
    QTest::newRow("event with attendees") << meeting;
    EntryPtr allDay = entry(1, t(2024, 3, 14, 0), t(2024, 3, 15, 23, 59), "Trade fair");
    allDay->notime = true;
    allDay->display = 2;
    QTest::newRow("all-day, two days, free") << allDay;
    EntryPtr tentative = entry(1, t(2024, 3, 18, 14), t(2024, 3, 18, 15), "Maybe");
    tentative->display = 3;
    tentative->priority = 5;
    QTest::newRow("tentative") << tentative;
    EntryPtr task = entry(2, t(2024, 3, 13, 8), t(2024, 3, 15, 17), "Report");
    task->notime = false;
    task->priority = 3;
    task->complete = true;
    QTest::newRow("task with times, done") << task;
    EntryPtr dated = entry(2, t(2024, 3, 20, 0), t(2024, 3, 22, 0), "Taxes");
    dated->priority = 9;
    dated->reminder = 24 * 60;
    dated->access = 2;
    QTest::newRow("task by date") << dated;
    QTest::newRow("daily, every 3, count") << rule(entry(1, t(2024, 3, 4, 8), t(2024, 3, 4, 8, 10), "Dose"), 1, 3, {}, 0, 5, noDate);
    QTest::newRow("weekly, every 2, until") << rule(entry(1, t(2024, 3, 4, 9), t(2024, 3, 4, 9, 30), "Sync"), 2, 2, {1, 3, 5}, 0, 0, QDate(2024, 6, 1));
    QTest::newRow("weekly, no end") << rule(entry(1, t(2024, 3, 5, 18), t(2024, 3, 5, 19), "Choir"), 2, 1, {2}, 0, 0, noDate);
    QTest::newRow("monthly on the 15th") << rule(entry(1, t(2024, 3, 15, 12), t(2024, 3, 15, 13), "Rent"), 3, 1, {15}, 0, 10, noDate);
    QTest::newRow("monthly on the 31st") << rule(entry(1, t(2024, 1, 31, 18), t(2024, 1, 31, 19), "Month end"), 3, 1, {31}, 0, 14, noDate);
    QTest::newRow("monthly on the 30th") << rule(entry(1, t(2024, 1, 30, 18), t(2024, 1, 30, 19), "Almost end"), 3, 1, {30}, 0, 14, noDate);
    QTest::newRow("every 2 months on the 29th")
        << rule(entry(1, t(2023, 12, 29, 18), t(2023, 12, 29, 19), "Odd months"), 3, 2, {29}, 0, 0, QDate(2025, 12, 31));
    QTest::newRow("second tuesday") << rule(entry(1, t(2024, 3, 12, 10), t(2024, 3, 12, 11), "Board"), 3, 1, {2}, 2, 12, noDate);
    QTest::newRow("fourth thursday, every 3 months") << rule(entry(1, t(2024, 3, 28, 10), t(2024, 3, 28, 11), "Quarter"), 3, 3, {4}, 4, 0, QDate(2026, 1, 1));
    QTest::newRow("last friday") << rule(entry(1, t(2024, 3, 29, 17), t(2024, 3, 29, 19), "Drinks"), 3, 1, {5}, -1, 0, noDate);
    QTest::newRow("yearly") << rule(entry(1, t(2024, 5, 6, 0), t(2024, 5, 6, 23, 59), "Anniversary"), 4, 1, {}, 0, 0, noDate);
    QTest::newRow("yearly, every 2, until") << rule(entry(1, t(2024, 7, 5, 18), t(2024, 7, 5, 23), "Party"), 4, 2, {}, 0, 0, QDate(2031, 1, 1));
    EntryPtr holiday = rule(entry(1, t(2024, 3, 25, 0), t(2024, 3, 25, 23, 59), "Gym day"), 2, 1, {1, 4}, 0, 0, QDate(2024, 5, 1));
    holiday->notime = true;
    QTest::newRow("all-day weekly, until") << holiday;
    EntryPtr text = entry(1, t(2024, 4, 2, 9), t(2024, 4, 2, 10), "日本語の会議 — Встреча «план» 😀");
    text->description = QString::fromUtf8("Строка один\n第二行：議題\n\n") + QString(300, QChar(0x00e9)) + QStringLiteral(" ;,:\\n end");
    QTest::newRow("non-Latin text, long lines") << text;
}

void TestVelaICalendar::roundTrip()
{
    QFETCH(EntryPtr, entry);
    // The document takes the entry over; the table keeps its copy.
    auto *x = new VelaEntry(entry.data(), true);
    m_doc->newEntry(x);
    m_doc->addEntry(x);
    const QByteArray bytes = exported(m_doc.get());
    QVERIFY(bytes.startsWith("BEGIN:VCALENDAR"));
    QVERIFY(bytes.contains("PRODID:-//Tarnwick/Orvia 1.0//EN"));

    VelaQuietHost host;
    VelaDoc doc(&host);
    const VelaImportReport report = import(&doc, bytes);
    QCOMPARE(report.messages(), QStringList());
    QCOMPARE(report.imported(), 1);
    const VelaEntry *y = doc.getEntries().first();
    QCOMPARE(y->type, x->type);
    QCOMPARE(y->title, x->title);
    QCOMPARE(y->description, x->description);
    QCOMPARE(y->start, x->start);
    QCOMPARE(y->end, x->end);
    QCOMPARE(y->notime, x->notime);
    QCOMPARE(y->access, x->access);
    QCOMPARE(y->display, x->display);
    QCOMPARE(y->priority, x->priority);
    QCOMPARE(y->complete, x->complete);
    QCOMPARE(y->reminder, x->reminder);
    QCOMPARE(y->recurringtype, x->recurringtype);
    QCOMPARE(y->occurevery, x->occurevery);
    if (x->recurringtype != 4)
        QCOMPARE(y->occurdays, x->occurdays);
    QCOMPARE(y->occurdaynumber, x->occurdaynumber);
    QCOMPARE(y->occurendcount, x->occurendcount);
    QCOMPARE(y->occurenddate, x->occurenddate);
    QCOMPARE(y->accounts.size(), x->accounts.size());
    for (int i = 0; i < x->accounts.size(); ++i) {
        QCOMPARE(y->accounts.at(i)->name, x->accounts.at(i)->name);
        QCOMPARE(y->accounts.at(i)->email, x->accounts.at(i)->email);
        QCOMPARE(y->accounts.at(i)->status, x->accounts.at(i)->status);
        QCOMPARE(y->accounts.at(i)->attendee, x->accounts.at(i)->attendee);
    }
    QCOMPARE(y->dirty, 1);
    QCOMPARE(y->globalid, 0u);
    QCOMPARE(occurrences(y), occurrences(x));

    // Another program that reads the file finds the same occurrences.
    KCalendarCore::MemoryCalendar::Ptr calendar(new KCalendarCore::MemoryCalendar(QTimeZone::systemTimeZone()));
    KCalendarCore::ICalFormat format;
    QVERIFY(format.fromRawString(calendar, bytes));
    const KCalendarCore::Incidence::Ptr incidence = calendar->rawIncidences().first();
    QList<QDate> theirs{x->start.date()};
    if (incidence->recurs()) {
        theirs.clear();
        const QDateTime last = QDateTime(occurrences(x).last(), QTime(23, 59));
        for (const QDateTime &dt : incidence->recurrence()->timesInInterval(incidence->dtStart(), last.toTimeZone(QTimeZone::systemTimeZone())))
            theirs << (incidence->allDay() ? dt.date() : dt.toLocalTime().date());
        // Past Orvia's last occurrence the file's rule must end too, unless Orvia only stopped at its horizon.
        const QDateTime next = incidence->recurrence()->getNextDateTime(last.toTimeZone(QTimeZone::systemTimeZone()));
        if (x->occurendcount > 0 || x->occurenddate.isValid())
            QVERIFY2(!next.isValid(), qPrintable(next.toString(Qt::ISODate)));
    }
    QCOMPARE(theirs, occurrences(x));
}

void TestVelaICalendar::otherPrograms_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");
    // A web calendar's export: CRLF, UTC times, all-day dates with an exclusive end, EXDATE, VALARM, folded non-Latin text.
    const QString web = QStringLiteral("ical-webcalendar.ics");
    QTest::newRow("web: all-day") << web << QStringLiteral("Company holiday")
                                  << QStringLiteral("event 2024-03-25 00:00..2024-03-26 23:59 all-day access 1 display 2 priority 0 reminder 0");
    // 13:00 UTC is 14:00 in Berlin in March; the organiser is among the attendees already.
    QTest::newRow("web: weekly in UTC") << web << QStringLiteral("Weekly sync")
                                        << QStringLiteral(
                                               "event 2024-03-04 14:00..2024-03-04 15:00 access 1 display 1 priority 0 reminder 10 rule 2/1/1/0/0/2024-04-30"
                                               " [Mia Roth <mia@example.com> 4/0] [Ole Brandt <ole@example.com> 0/0]");
    QTest::newRow("web: all-day yearly without end")
        << web << QString::fromUtf8("Birthday Zoë")
        << QStringLiteral("event 1990-06-12 00:00..1990-06-12 23:59 all-day access 1 display 2 priority 0 reminder 0 rule 4/1//0/0/");
    // A desktop mail client's export: times in zones of their own (VTIMEZONE, TZID), two alarms, every kind of rule.
    const QString desk = QStringLiteral("ical-desktopclient.ics");
    QTest::newRow("desktop: New York time") << desk << QStringLiteral("Call with New York")
                                            << QStringLiteral("event 2024-03-06 15:00..2024-03-06 16:00 access 1 display 1 priority 0 reminder 0");
    // New York changes to summer time two weeks before Berlin: the file's 09:00 there is 14:00 here for two weeks, 15:00 before and after.
    QTest::newRow("desktop: weekly in New York time")
        << desk << QStringLiteral("New York stand-up")
        << QStringLiteral("event 2024-03-05 15:00..2024-03-05 15:15 access 1 display 1 priority 0 reminder 0 rule 2/1/2/0/10/");
    QTest::newRow("desktop: London, second tuesday")
        << desk << QStringLiteral("London review")
        << QStringLiteral(
               "event 2024-03-12 11:00..2024-03-12 12:30 access 2 display 1 priority 1 reminder 30 rule 3/1/2/2/6/"
               " [Kim Lee <kim@example.co.uk> 4/0] [Ana Ruiz <ana@example.es> 3/1] [Room 3 <room3@example.co.uk> 4/2]");
    QTest::newRow("desktop: moved occurrence") << desk << QStringLiteral("London review (moved)")
                                               << QStringLiteral("event 2024-04-10 15:00..2024-04-10 16:30 access 1 display 1 priority 0 reminder 0");
    QTest::newRow("desktop: hourly") << desk << QStringLiteral("Hourly check")
                                     << QStringLiteral("event 2024-03-05 09:00..2024-03-05 09:10 access 1 display 1 priority 0 reminder 0");
    QTest::newRow("desktop: weekly with an extra date")
        << desk << QStringLiteral("Gardening")
        << QStringLiteral("event 2024-03-06 17:00..2024-03-06 18:00 access 1 display 1 priority 0 reminder 0 rule 2/1/3/0/8/");
    QTest::newRow("desktop: last working day") << desk << QStringLiteral("Last working day")
                                               << QStringLiteral(
                                                      "event 2024-03-29 16:00..2024-03-29 17:00 access 1 display 1 priority 0 reminder 0 rule 3/1/29/0/0/");
    QTest::newRow("desktop: yearly fourth thursday of november")
        << desk << QStringLiteral("Thanksgiving")
        << QStringLiteral("event 2024-11-28 00:00..2024-11-28 23:59 all-day access 1 display 1 priority 0 reminder 0 rule 3/12/4/4/0/");
    QTest::newRow("desktop: daily on working days")
        << desk << QStringLiteral("Workdays")
        << QStringLiteral("event 2024-03-04 07:30..2024-03-04 07:45 access 1 display 1 priority 0 reminder 0 rule 2/1/1,2,3,4,5/0/0/2024-04-01");
    QTest::newRow("desktop: last day of the month, alarm at the start")
        << desk << QStringLiteral("Month end")
        << QStringLiteral("event 2024-01-31 18:00..2024-01-31 18:30 access 1 display 1 priority 0 reminder 1 rule 3/1/31/0/12/");
    QTest::newRow("desktop: task with a due date only")
        << desk << QStringLiteral("Send invoices")
        << QStringLiteral("task 2024-03-15 00:00..2024-03-15 00:00 all-day access 1 display 0 priority 2 reminder 0");
    QTest::newRow("desktop: task done") << desk << QStringLiteral("Renew passport")
                                        << QStringLiteral("task 2024-03-01 00:00..2024-04-01 00:00 all-day access 1 display 0 priority 0 reminder 0 done");
}

void TestVelaICalendar::otherPrograms()
{
    QFETCH(QString, file);
    QFETCH(QString, title);
    QFETCH(QString, expected);
    const VelaImportReport report = import(m_doc.get(), readData(file));
    QCOMPARE(report.error(), QString());
    const VelaEntry *e = byTitle(m_doc.get(), title);
    QVERIFY2(e, qPrintable(title));
    QCOMPARE(describe(e), expected);
    QCOMPARE(e->dirty, 1);
    QCOMPARE(e->globalid, 0u);
    QCOMPARE(e->user, 0u);
}

void TestVelaICalendar::otherProgramsReport()
{
    const VelaImportReport web = import(m_doc.get(), readData(QStringLiteral("ical-webcalendar.ics")));
    QCOMPARE(web.imported(), 3);
    QCOMPARE(web.changed(), 1);
    QCOMPARE(web.messages(),
             (QStringList{QStringLiteral("One entry was changed: the dates its repeat rule leaves out are shown as occurrences."),
                          QStringLiteral("One entry was changed: it repeats in another time zone; all its occurrences keep the local time of the first."),
                          QStringLiteral("One entry was changed: its location was added to its description."),
                          QStringLiteral("One cancelled entry was skipped.")}));

    VelaQuietHost host;
    VelaDoc doc(&host);
    const VelaImportReport desk = import(&doc, readData(QStringLiteral("ical-desktopclient.ics")));
    QCOMPARE(desk.imported(), 12);
    QCOMPARE(desk.changed(), 7);
    QCOMPARE(desk.skipped(), 1);
    QCOMPARE(desk.messages(),
             (QStringList{QStringLiteral("One entry was changed: its repeat rule cannot be held here and was reduced to the nearest rule that can."),
                          QStringLiteral("One entry was changed: it repeats more often than daily and was imported once."),
                          QStringLiteral("One entry was changed: the extra dates of its repeat rule were left out."),
                          QStringLiteral("One entry was changed: it has more than one alarm; the first is kept."),
                          QStringLiteral("One entry was changed: its alarm at or after the start was moved to one minute before the start, or left out."),
                          QStringLiteral("One entry was changed: it repeats in another time zone; all its occurrences keep the local time of the first."),
                          QStringLiteral("One changed occurrence of a repeating entry was imported as an entry of its own."),
                          QStringLiteral("One journal entry was skipped: this calendar holds events and tasks.")}));
}

void TestVelaICalendar::descriptionsAndTexts()
{
    import(m_doc.get(), readData(QStringLiteral("ical-webcalendar.ics")));
    const VelaEntry *sync = byTitle(m_doc.get(), QStringLiteral("Weekly sync"));
    QVERIFY(sync);
    // Folded in the middle of multi-byte characters, escaped commas and semicolons, the location added.
    QCOMPARE(sync->description,
             QString::fromUtf8("Übersicht der Woche — bitte vorher lesen.\n東京オフィスとの定例会議です。議題は前日までに送ってください。Повестка дня: бюджет, "
                               "планы; вопросы.\n\nLocation: Raum Ost"));
    // An empty LOCATION adds nothing.
    QCOMPARE(byTitle(m_doc.get(), QStringLiteral("Company holiday"))->description, QString());
}

void TestVelaICalendar::organizer()
{
    // The calendar's user, known to the window, organises the entries of the calendar.
    auto *me = new VelaAccount(QStringLiteral("Ida Moss"), QStringLiteral("ida@example.org"), 7);
    m_host->getAccounts()->append(me);
    m_doc->setUserId(7);
    VelaEntry *e = m_doc->newEntry(VelaWire::Event, t(2024, 3, 13, 9), t(2024, 3, 13, 10));
    e->title = QStringLiteral("Mine");
    e->accounts << account("Jon", "jon@example.org", 0, 0);
    m_doc->addEntry(e);
    const QByteArray bytes = exported(m_doc.get());
    QVERIFY(bytes.contains("ORGANIZER;CN=Ida Moss:MAILTO:ida@example.org"));

    // Read back by the same user, the organiser is the user; by another, the organiser takes part.
    VelaQuietHost sameHost;
    sameHost.getAccounts()->append(new VelaAccount(QStringLiteral("Ida Moss"), QStringLiteral("IDA@example.org"), 3));
    VelaDoc same(&sameHost);
    same.setUserId(3);
    import(&same, bytes);
    QCOMPARE(same.getEntries().first()->accounts.size(), 1);

    VelaQuietHost otherHost;
    VelaDoc other(&otherHost);
    import(&other, bytes);
    const VelaEntry *back = other.getEntries().first();
    QCOMPARE(back->accounts.size(), 2);
    QCOMPARE(back->accounts.at(1)->name, QStringLiteral("Ida Moss"));
    QCOMPARE(back->accounts.at(1)->email, QStringLiteral("ida@example.org"));
    QCOMPARE(back->accounts.at(1)->status, 4);
}

void TestVelaICalendar::vCalendarInIcsFile()
{
    const QByteArray vcs =
        "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nSUMMARY:Old format\r\nDTSTART:20240305T090000\r\nDTEND:20240305T100000\r\n"
        "RRULE:YM2 3 #4\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    const VelaImportReport report = import(m_doc.get(), vcs);
    QCOMPARE(report.error(), QString());
    QCOMPARE(report.imported(), 1);
    QCOMPARE(describe(m_doc->getEntries().first()),
             QStringLiteral("event 2024-03-05 09:00..2024-03-05 10:00 access 0 display 0 priority 0 reminder 0 rule 4/2//0/4/"));
}

void TestVelaICalendar::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    const QString invalid = QStringLiteral("The file is not a valid iCalendar file; nothing was imported.");
    const QByteArray event = "BEGIN:VEVENT\r\nUID:1\r\nDTSTART:20240305T090000Z\r\nDTEND:20240305T100000Z\r\nSUMMARY:Would be imported\r\nEND:VEVENT\r\n";
    const QByteArray whole = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//y//EN\r\n" + event + event + "END:VCALENDAR\r\n";
    QTest::newRow("truncated") << whole.left(whole.size() - 40) << invalid;
    QTest::newRow("cut after the header") << whole.left(40) << invalid;
    QByteArray binary(4096, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 7919) % 256);
    QTest::newRow("binary") << binary << invalid;
    QTest::newRow("binary after the header") << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + binary << invalid;
    QTest::newRow("empty") << QByteArray() << invalid;
    QTest::newRow("plain text") << QByteArray("Meeting on Tuesday at nine.\n") << invalid;
    QTest::newRow("an address card") << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nEND:VCARD\r\n") << invalid;
    // Generated here, never kept in the repository.
    QByteArray big = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//y//EN\r\n";
    big.reserve(50 * 1024 * 1024 + 1024);
    while (big.size() < 50 * 1024 * 1024)
        big += event;
    big += "END:VCALENDAR\r\n";
    QTest::newRow("50 MB") << big << QStringLiteral("The file is larger than 32 MB; nothing was imported.");
}

void TestVelaICalendar::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    VelaEntry *existing = m_doc->newEntry(VelaWire::Event, t(2024, 3, 4, 9), t(2024, 3, 4, 10));
    existing->title = QStringLiteral("Existing");
    m_doc->addEntry(existing);
    m_doc->setModified(false);
    const VelaImportReport report = import(m_doc.get(), bytes);
    QCOMPARE(report.error(), error);
    QCOMPARE(report.messages(), QStringList{error});
    QCOMPARE(report.imported(), 0);
    QCOMPARE(m_doc->count(), 1);
    QCOMPARE(m_doc->getEntry(existing->localid), existing);
    QCOMPARE(existing->title, QStringLiteral("Existing"));
    QVERIFY(!m_doc->isModified());
}

void TestVelaICalendar::longLineReadsAtOnce()
{
    // One unfolded line of 24 MB: read line by line as it is, the library would take minutes.
    const QByteArray text =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:1\r\nDTSTART:20240305T090000\r\nDTEND:20240305T100000\r\nSUMMARY:Long\r\nDESCRIPTION:"
        + QByteArray(24 * 1024 * 1024, 'y') + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    QElapsedTimer timer;
    timer.start();
    const VelaImportReport report = import(m_doc.get(), text);
    QVERIFY2(timer.elapsed() < 20000, qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));
    QCOMPARE(report.imported(), 1);
    QCOMPARE(m_doc->getEntries().first()->description.size(), 24 * 1024 * 1024);
}

void TestVelaICalendar::hugeCount()
{
    // A count no calendar reaches: the rule repeats as far as one without an end does, and the import stays small and quick.
    const QByteArray text =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//y//EN\r\nBEGIN:VEVENT\r\nUID:1\r\nDTSTART:19700101T090000\r\nDTEND:19700101T100000\r\n"
        "SUMMARY:Forever\r\nRRULE:FREQ=DAILY;COUNT=2000000000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    QElapsedTimer timer;
    timer.start();
    const VelaImportReport report = import(m_doc.get(), text);
    QCOMPARE(report.imported(), 1);
    QCOMPARE(report.messages(), QStringList());
    const VelaEntry *e = m_doc->getEntries().first();
    QCOMPARE(e->occurendcount, 2000000000);
    // Up to the horizon, 750 days after today, as for a rule without an end.
    const QList<QDate> dates = occurrences(e);
    const QDate last = VelaClock::today().addDays(749);
    QCOMPARE(dates.last(), last);
    QCOMPARE(dates.size(), int(QDate(1970, 1, 1).daysTo(last)) + 1);
    QVERIFY2(timer.elapsed() < 20000, qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));
}

void TestVelaICalendar::formatOfFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("format");
    const QByteArray ics = "BEGIN:VCALENDAR\r\nPRODID:-//x//y//EN\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n";
    const QByteArray vcs = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nEND:VCALENDAR\r\n";
    QTest::newRow("ics") << QStringLiteral("a.ics") << vcs << int(VelaCalendarFile::ICalendar);
    QTest::newRow("ICS") << QStringLiteral("A.ICS") << vcs << int(VelaCalendarFile::ICalendar);
    QTest::newRow("vcs") << QStringLiteral("a.vcs") << ics << int(VelaCalendarFile::VCalendar);
    QTest::newRow("other suffix, iCalendar content") << QStringLiteral("export.txt") << ics << int(VelaCalendarFile::ICalendar);
    QTest::newRow("other suffix, vCalendar content") << QStringLiteral("export.txt") << vcs << int(VelaCalendarFile::VCalendar);
    QTest::newRow("no suffix, lower case") << QStringLiteral("calendar") << QByteArray("begin:vcalendar\nversion:2.0\n") << int(VelaCalendarFile::ICalendar);
}

void TestVelaICalendar::formatOfFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, format);
    QBuffer buffer(&content);
    buffer.open(QIODevice::ReadOnly);
    QCOMPARE(int(VelaCalendarFile::formatOf(name, VelaCalendarFile::contentFormat(&buffer))), format);
    // Nothing was read.
    QCOMPARE(buffer.pos(), 0);
}

namespace
{
// The UIDs of a file, sorted: those of the server's entries first.
QStringList uids(const QByteArray &ics)
{
    QStringList list;
    static const QRegularExpression line(QStringLiteral("^UID:([^\\r\\n]*)"), QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(QString::fromUtf8(ics)); it.hasNext();)
        list << it.next().captured(1);
    list.sort();
    return list;
}
}

void TestVelaICalendar::fillAndSave(const QString &path)
{
    m_doc->setUserId(5);
    for (const EntryPtr &e : {rule(entry(1, t(2024, 3, 4, 9), t(2024, 3, 4, 10), "Local event"), 2, 1, {1}, 0, 3, QDate()),
                              entry(2, t(2024, 3, 5, 9), t(2024, 3, 5, 9), "Local task"),
                              entry(1, t(2024, 3, 6, 9), t(2024, 3, 6, 10), "Own on the server"),
                              entry(1, t(2024, 3, 7, 9), t(2024, 3, 7, 10), "Invitation")}) {
        auto *x = new VelaEntry(e.data(), true);
        m_doc->newEntry(x);
        m_doc->addEntry(x);
    }
    VelaEntry *own = byTitle(m_doc.get(), QStringLiteral("Own on the server"));
    own->globalid = 70;
    m_doc->addEntry(own);
    VelaEntry *invitation = byTitle(m_doc.get(), QStringLiteral("Invitation"));
    invitation->globalid = 71;
    invitation->user = 9;
    m_doc->addEntry(invitation);
    QUrl url = QUrl::fromLocalFile(path);
    QVERIFY(m_doc->saveDocument(url, true));
}

// An entry keeps its UID from one export to the next; a server's entry has
// the same UID in every calendar, an entry of one calendar alone another
// UID than a like entry of another calendar.
void TestVelaICalendar::uidsStayTheSame()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    fillAndSave(dir.filePath(QStringLiteral("a.xml")));
    const QStringList first = uids(exported(m_doc.get()));
    QCOMPARE(first.size(), 4);
    QCOMPARE(uids(exported(m_doc.get())), first);
    QCOMPARE(QSet<QString>(first.begin(), first.end()).size(), 4);
    QCOMPARE(first.mid(0, 2), (QStringList{QStringLiteral("orvia-5-70"), QStringLiteral("orvia-9-71")}));
    // Opened again, as another program run does.
    VelaQuietHost host;
    VelaDoc again(&host);
    QVERIFY(again.openDocument(QUrl::fromLocalFile(dir.filePath(QStringLiteral("a.xml")))));
    QCOMPARE(uids(exported(&again)), first);
    // One drag or copy carries the UID of the file.
    QCOMPARE(uids(VelaICalendar::entryText(m_doc.get(), *byTitle(m_doc.get(), QStringLiteral("Local event")))),
             QStringList{VelaICalendar::uid(m_doc.get(), *byTitle(m_doc.get(), QStringLiteral("Local event")))});

    // An occurrence, whose local id is its place in the series, names no entry.
    const VelaEntryList occurrences = byTitle(m_doc.get(), QStringLiteral("Local event"))->instances();
    QCOMPARE(occurrences.size(), 2);
    const QStringList dragged = uids(VelaICalendar::entryText(m_doc.get(), *occurrences.first()));
    QCOMPARE(dragged.size(), 1);
    QVERIFY(!first.contains(dragged.first()));

    m_doc.reset(new VelaDoc(m_host.get()));
    fillAndSave(dir.filePath(QStringLiteral("b.xml")));
    const QStringList other = uids(exported(m_doc.get()));
    QCOMPARE(other.mid(0, 2), first.mid(0, 2));
    QVERIFY(!other.contains(first.at(2)));
    QVERIFY(!other.contains(first.at(3)));

    // Another program reading both exports holds each entry once.
    KCalendarCore::MemoryCalendar::Ptr calendar(new KCalendarCore::MemoryCalendar(QTimeZone::systemTimeZone()));
    KCalendarCore::ICalFormat format;
    QVERIFY(format.fromRawString(calendar, exported(&again)));
    QVERIFY(format.fromRawString(calendar, exported(&again)));
    QCOMPARE(calendar->rawIncidences().size(), 4);
}

void TestVelaICalendar::reimport_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("imported");
    // What happened to the calendar between export and import.
    QTest::newRow("nothing") << QString() << 0;
    QTest::newRow("the server took the local entries") << QStringLiteral("synchronised") << 0;
    QTest::newRow("an entry deleted") << QStringLiteral("deleted") << 1;
    QTest::newRow("another calendar") << QStringLiteral("other calendar") << 4;
    QTest::newRow("another owner of the server entries") << QStringLiteral("other owner") << 2;
}

// A file the calendar wrote brings back what it no longer holds, and nothing twice.
void TestVelaICalendar::reimport()
{
    QFETCH(QString, change);
    QFETCH(int, imported);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    fillAndSave(dir.filePath(QStringLiteral("a.xml")));
    const QByteArray bytes = exported(m_doc.get());
    if (change == QLatin1String("synchronised")) {
        for (VelaEntry *e : m_doc->getEntries()) {
            if (e->globalid == 0) {
                e->globalid = 100 + e->localid;
                m_doc->addEntry(e);
            }
        }
    } else if (change == QLatin1String("deleted")) {
        m_doc->deleteEntry(byTitle(m_doc.get(), QStringLiteral("Own on the server")), false);
    } else if (change == QLatin1String("other calendar")) {
        m_doc.reset(new VelaDoc(m_host.get()));
        QUrl url = QUrl::fromLocalFile(dir.filePath(QStringLiteral("b.xml")));
        QVERIFY(m_doc->saveDocument(url, true));
    } else if (change == QLatin1String("other owner")) {
        // The same server ids in the calendar of another server's user.
        for (VelaEntry *e : m_doc->getEntries()) {
            if (e->globalid != 0) {
                e->user = 6;
                m_doc->addEntry(e);
            }
        }
    }
    const int before = m_doc->count();
    const VelaImportReport report = import(m_doc.get(), bytes);
    QCOMPARE(report.imported(), imported);
    QCOMPARE(report.count(VelaImportReport::AlreadyStored), 4 - imported);
    QCOMPARE(m_doc->count(), before + imported);
    if (imported < 4)
        QVERIFY(report.messages().contains(
            i18np("One entry was skipped: it is in this calendar already.", "%1 entries were skipped: they are in this calendar already.", 4 - imported)));
}

// Times in iCalendar files are read into the local zone.
ORVIA_TEST_ZONE("Europe/Berlin")
ORVIA_TEST_GUILESS_MAIN(TestVelaICalendar)

#include "testvelaicalendar.moc"

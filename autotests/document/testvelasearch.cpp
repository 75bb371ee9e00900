// SPDX-License-Identifier: GPL-2.0-or-later
// Finding entries by their texts: folding, what is searched, the range,
// occurrences of series, order and the kept texts.
#include <QTest>

#include "document/veladoc.h"
#include "document/velaquiethost.h"
#include "document/velasearch.h"
#include "model/velaentry.h"
#include "testsupport/testmain.h"

namespace
{
// All dates lie in 2002 and on the full hour, so the tests only spell out what matters to them.
// The hour defaults to 9, the usual start of an entry here.
QDateTime at(int month, int day, int hour = 9)
{
    return QDateTime(QDate(2002, month, day), QTime(hour, 0));
}
}

// Each test fills a new document through add(), builds a VelaSearch on it and checks what find()
// returns for a text and a range of days. Both ends of the range are included. Type 1 entries
// serve as events and type 2 entries as tasks.
class TestVelaSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_host.setPrintErrors(false);
        // Runs before every test and data row, so no entry carries over. The host is shared by all
        // the documents.
        m_doc.reset(new VelaDoc(&m_host));
    }

    void fold_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folded");
        QTest::newRow("case") << QStringLiteral("Team MEETING") << QStringLiteral("team meeting");
        QTest::newRow("acute") << QStringLiteral("Café") << QStringLiteral("cafe");
        QTest::newRow("capital with accent") << QStringLiteral("ÉCOLE") << QStringLiteral("ecole");
        QTest::newRow("umlaut") << QStringLiteral("Über Müller") << QStringLiteral("uber muller");
        // Here the accent is a separate combining character after the e. Five characters fold to
        // four, the same result as for the single character é.
        QTest::newRow("decomposed already") << QStringLiteral("Cafe\u0301") << QStringLiteral("cafe");
        // One character becomes two letters, so folded text can be longer than the original and
        // positions in one do not apply to the other.
        QTest::newRow("ligature") << QStringLiteral("\uFB01le") << QStringLiteral("file");
        // Folding removes the accent and the capital but stays within the Greek script.
        QTest::newRow("greek") << QStringLiteral("Ωμέγα") << QStringLiteral("ωμεγα");
        QTest::newRow("empty") << QString() << QString();
    }

    void fold()
    {
        QFETCH(QString, text);
        QFETCH(QString, folded);
        QCOMPARE(VelaSearch::fold(text), folded);
    }

    void whatIsSearched_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("title") << QStringLiteral("budget") << QStringList{QStringLiteral("Budget review")};
        QTest::newRow("accents in the text") << QStringLiteral("BÜDGET") << QStringList{QStringLiteral("Budget review")};
        QTest::newRow("accents in the entry") << QStringLiteral("cafe") << QStringList{QStringLiteral("Café with Zoë")};
        QTest::newRow("description") << QStringLiteral("figures") << QStringList{QStringLiteral("Budget review")};
        // Found in two places: Zoë in the title of one entry and Zoé as the name of an account on
        // another. Hits come by date, the 8th before the 9th.
        QTest::newRow("attendee name") << QStringLiteral("zoe") << QStringList{QStringLiteral("Café with Zoë"), QStringLiteral("Planning")};
        // The account added below has an address that contains this text, so a hit would mean that
        // addresses are searched.
        QTest::newRow("not an address") << QStringLiteral("example.org") << QStringList();
        // The title ends in "review" and the description begins with "Bring". Searching both as
        // one text joined by a space would match.
        QTest::newRow("not across title and description") << QStringLiteral("review bring") << QStringList();
        // Titles such as "Write report" contain spaces, but a text of nothing but spaces must not
        // turn them into hits.
        QTest::newRow("blank") << QStringLiteral("   ") << QStringList();
        QTest::newRow("task") << QStringLiteral("report") << QStringList{QStringLiteral("Write report")};
    }

    void whatIsSearched()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        // The description is set after the entry was added, which is in time because the search is
        // only built further down.
        add(1, at(5, 7), at(5, 7, 10), QStringLiteral("Budget review"))->description = QStringLiteral("Bring the figures.");
        add(1, at(5, 8), at(5, 8, 10), QStringLiteral("Café with Zoë"));
        VelaEntry *planning = add(1, at(5, 9), at(5, 9, 10), QStringLiteral("Planning"));
        planning->accounts.append(new VelaAccount(QStringLiteral("Zoé Martin"), QStringLiteral("zoe@example.org"), 8));
        add(2, at(5, 1), at(5, 10, 17), QStringLiteral("Write report"));
        VelaSearch search(m_doc.get());
        QCOMPARE(titles(search.find(text, QDate(2002, 5, 1), QDate(2002, 5, 31))), found);
    }

    void rangeAndOccurrences()
    {
        // Daily from the 6th, five times; a single event on the 20th; a task due on the 15th.
        VelaEntry *daily = add(1, at(5, 6), at(5, 6, 10), QStringLiteral("Stand-up"));
        daily->recurringtype = 1;
        daily->occurevery = 1;
        daily->occurendcount = 5;
        // Comes after the three fields, since the occurrences follow from them: every day from 6
        // May, five in all, so the last is on the 10th.
        daily->updRecurrence();
        add(1, at(5, 20), at(5, 20, 10), QStringLiteral("Stand-up review"));
        add(2, at(5, 1), at(5, 15, 17), QStringLiteral("Stand-up notes"));
        VelaSearch search(m_doc.get());

        const QList<VelaSearch::Hit> all = search.find(QStringLiteral("stand"), QDate(2002, 5, 1), QDate(2002, 5, 31));
        QList<QDate> dates;
        for (const VelaSearch::Hit &hit : all)
            dates << hit.date;
        // Five occurrences, then the task on its due day, the 15th, although it starts on the 1st,
        // then the single event on the 20th.
        QCOMPARE(dates,
                 (QList<QDate>{QDate(2002, 5, 6),
                               QDate(2002, 5, 7),
                               QDate(2002, 5, 8),
                               QDate(2002, 5, 9),
                               QDate(2002, 5, 10),
                               QDate(2002, 5, 15),
                               QDate(2002, 5, 20)}));
        // Every occurrence names its series, whose local id the window finds it by.
        QCOMPARE(all.at(3).localid, daily->localid);
        // Index 3 is the fourth occurrence, so the hit carries the day of the occurrence and not
        // the 6th, on which the series starts.
        QCOMPARE(all.at(3).date, QDate(2002, 5, 9));
        QCOMPARE(all.at(3).time, QTime(9, 0));

        // A narrower range holds only what touches it; a task only when it is due in it.
        QCOMPARE(search.find(QStringLiteral("stand"), QDate(2002, 5, 8), QDate(2002, 5, 9)).size(), 2);
        // The range includes the task's start on the 1st but ends one day before it is due, so
        // there is no hit.
        QCOMPARE(search.find(QStringLiteral("notes"), QDate(2002, 5, 1), QDate(2002, 5, 14)).size(), 0);
        QCOMPARE(search.find(QStringLiteral("stand"), QDate(2002, 6, 1), QDate(2002, 6, 30)).size(), 0);
        // A range whose end lies before its start gives an empty result.
        QCOMPARE(search.find(QStringLiteral("stand"), QDate(2002, 5, 9), QDate(2002, 5, 8)).size(), 0);
        // The most asked for, the earliest first.
        const QList<VelaSearch::Hit> two = search.find(QStringLiteral("stand"), QDate(2002, 5, 1), QDate(2002, 5, 31), 2);
        QCOMPARE(two.size(), 2);
        // With a limit of 2 the hits kept are the 6th and the 7th, so the limit must not drop
        // earlier hits in favour of later ones.
        QCOMPARE(two.at(1).date, QDate(2002, 5, 7));
    }

    void sameStartByLocalId()
    {
        VelaEntry *first = add(1, at(5, 7), at(5, 7, 10), QStringLiteral("Meeting A"));
        VelaEntry *second = add(1, at(5, 7), at(5, 7, 10), QStringLiteral("Meeting B"));
        VelaSearch search(m_doc.get());
        const QList<VelaSearch::Hit> hits = search.find(QStringLiteral("meeting"), QDate(2002, 5, 1), QDate(2002, 5, 31));
        QCOMPARE(hits.size(), 2);
        // Taking the smaller and the larger id keeps the test free of assumptions about the order
        // in which ids are handed out.
        QCOMPARE(hits.at(0).localid, qMin(first->localid, second->localid));
        QCOMPARE(hits.at(1).localid, qMax(first->localid, second->localid));
    }

    void forgetReadsChangedTexts()
    {
        VelaEntry *e = add(1, at(5, 7), at(5, 7, 10), QStringLiteral("Budget"));
        VelaSearch search(m_doc.get());
        // This first search also makes the object keep the texts, without which the later steps
        // could not show that forget() drops them.
        QCOMPARE(search.find(QStringLiteral("budget"), QDate(2002, 5, 1), QDate(2002, 5, 31)).size(), 1);
        // The title is changed directly on the entry, so forget() has to tell the search that its
        // kept texts are out of date.
        e->title = QStringLiteral("Forecast");
        search.forget();
        QCOMPARE(search.find(QStringLiteral("budget"), QDate(2002, 5, 1), QDate(2002, 5, 31)).size(), 0);
        QCOMPARE(titles(search.find(QStringLiteral("forecast"), QDate(2002, 5, 1), QDate(2002, 5, 31))), QStringList{QStringLiteral("Forecast")});
        // A deleted entry is no hit.
        m_doc->deleteEntry(e, false);
        // The texts kept by the last search date from before the deletion, so they are dropped
        // again. The pointer e is not used after this point.
        search.forget();
        QCOMPARE(search.find(QStringLiteral("forecast"), QDate(2002, 5, 1), QDate(2002, 5, 31)).size(), 0);
    }

private:
    // The title is set before the entry joins the document. The returned pointer is for further
    // changes only, and the tests never delete it.
    VelaEntry *add(int type, const QDateTime &start, const QDateTime &end, const QString &title)
    {
        VelaEntry *e = m_doc->newEntry(type, start, end);
        e->title = title;
        m_doc->addEntry(e);
        return e;
    }

    // Keeps the order of the hits, so comparing the titles also checks how they are sorted.
    static QStringList titles(const QList<VelaSearch::Hit> &hits)
    {
        QStringList out;
        for (const VelaSearch::Hit &hit : hits)
            out << hit.title;
        return out;
    }

    // Declared before m_doc, which is given its address. Members are destroyed in reverse order,
    // so the host outlives the document.
    VelaQuietHost m_host;
    std::unique_ptr<VelaDoc> m_doc;
};

ORVIA_TEST_GUILESS_MAIN(TestVelaSearch)
#include "testvelasearch.moc"

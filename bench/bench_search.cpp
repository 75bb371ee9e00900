// SPDX-License-Identifier: GPL-2.0-or-later
// Edit → Find as the user types: each keystroke of a word searched in the
// generated calendar over its three years, by Orvia's VelaSearch and by
// KCalendarCore's range API (OccurrenceIterator, its texts compared without
// regard to case) on the iCalendar copy of the same calendar.
//
//   bench_search --data=DIR [--sizes=1000,10000,100000] [--first=2026-01-01] [benchmark flags]
#include <QCoreApplication>
#include <QDir>

#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/MemoryCalendar>
#include <KCalendarCore/OccurrenceIterator>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "benchspan.h"
#include "document/veladoc.h"
#include "document/velaquiethost.h"
#include "document/velasearch.h"

using namespace BenchCalendars;

namespace
{
QString g_dataDir;
Span g_span;
// What a user types, one keystroke after another: a word the generator puts in titles.
const QStringList Keystrokes{QStringLiteral("Z"), QStringLiteral("Zü"), QStringLiteral("Zür"), QStringLiteral("Züri")};

QString inputPath(int n, const char *suffix)
{
    return QDir(g_dataDir).filePath(QStringLiteral("cal-%1.%2").arg(n).arg(QLatin1String(suffix)));
}

struct OrviaSide {
    VelaQuietHost host;
    VelaDoc doc{&host};
};

OrviaSide *orvia(int n)
{
    static std::unique_ptr<OrviaSide> side;
    static int size = 0;
    if (size != n) {
        side = std::make_unique<OrviaSide>();
        side->host.setPrintErrors(false);
        size = side->doc.openDocument(QUrl::fromLocalFile(inputPath(n, "xml"))) ? n : 0;
    }
    return size == n ? side.get() : nullptr;
}

KCalendarCore::MemoryCalendar::Ptr peer(int n)
{
    static KCalendarCore::MemoryCalendar::Ptr calendar;
    static int size = 0;
    if (size != n) {
        calendar.reset(new KCalendarCore::MemoryCalendar(QTimeZone::systemTimeZone()));
        KCalendarCore::ICalFormat format;
        size = format.load(calendar, inputPath(n, "ics")) ? n : 0;
    }
    return size == n ? calendar : KCalendarCore::MemoryCalendar::Ptr();
}

bool peerMatches(const KCalendarCore::Incidence::Ptr &incidence, const QString &text)
{
    if (incidence->summary().contains(text, Qt::CaseInsensitive) || incidence->description().contains(text, Qt::CaseInsensitive))
        return true;
    const KCalendarCore::Attendee::List attendees = incidence->attendees();
    for (const KCalendarCore::Attendee &a : attendees) {
        if (a.name().contains(text, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

/// Orvia, the calendar just opened: the first keystroke reads every text once.
void searchColdOrvia(benchmark::State &state, int n)
{
    OrviaSide *side = orvia(n);
    if (!side) {
        state.SkipWithError("cannot open the calendar");
        return;
    }
    qint64 hits = 0;
    for (auto _ : state) {
        VelaSearch search(&side->doc);
        hits = search.find(Keystrokes.first(), g_span.first, g_span.end.addDays(-1)).size();
    }
    state.counters["hits"] = double(hits);
}

/// Orvia, the three keystrokes after the first (an iteration is three searches).
void searchTypingOrvia(benchmark::State &state, int n)
{
    OrviaSide *side = orvia(n);
    if (!side) {
        state.SkipWithError("cannot open the calendar");
        return;
    }
    VelaSearch search(&side->doc);
    search.find(Keystrokes.first(), g_span.first, g_span.end.addDays(-1));
    qint64 hits = 0;
    for (auto _ : state) {
        for (const QString &text : Keystrokes.mid(1))
            hits = search.find(text, g_span.first, g_span.end.addDays(-1)).size();
    }
    state.counters["hits"] = double(hits);
}

/// The peer, the same three keystrokes: its range API over the three years, then the texts.
void searchTypingPeer(benchmark::State &state, int n)
{
    KCalendarCore::MemoryCalendar::Ptr calendar = peer(n);
    if (!calendar) {
        state.SkipWithError("cannot load the calendar");
        return;
    }
    qint64 hits = 0;
    for (auto _ : state) {
        for (const QString &text : Keystrokes.mid(1)) {
            hits = 0;
            KCalendarCore::OccurrenceIterator it(*calendar, QDateTime(g_span.first, QTime(0, 0)), QDateTime(g_span.end, QTime(0, 0)).addSecs(-1));
            while (it.hasNext()) {
                it.next();
                hits += peerMatches(it.incidence(), text);
            }
        }
    }
    state.counters["hits"] = double(hits);
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> sizes{1000, 10000, 100000};
    QDate first(2026, 1, 1);
    std::vector<char *> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--data=", 7) == 0) {
            g_dataDir = QString::fromLocal8Bit(argv[i] + 7);
        } else if (std::strncmp(argv[i], "--sizes=", 8) == 0) {
            sizes.clear();
            for (const QString &s : QString::fromLatin1(argv[i] + 8).split(QLatin1Char(',')))
                sizes << s.toInt();
        } else if (std::strncmp(argv[i], "--first=", 8) == 0) {
            first = QDate::fromString(QString::fromLatin1(argv[i] + 8), Qt::ISODate);
        } else {
            rest.push_back(argv[i]);
        }
    }
    g_span = span(first);
    for (int n : sizes) {
        benchmark::RegisterBenchmark(qPrintable(QStringLiteral("SearchCold/Orvia/%1").arg(n)), searchColdOrvia, n)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(qPrintable(QStringLiteral("SearchTyping/Orvia/%1").arg(n)), searchTypingOrvia, n)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(qPrintable(QStringLiteral("SearchTyping/Peer/%1").arg(n)), searchTypingPeer, n)->Unit(benchmark::kMillisecond);
    }
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

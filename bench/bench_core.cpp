// SPDX-License-Identifier: GPL-2.0-or-later
// Core benchmarks: Orvia's document and KCalendarCore doing the same work on
// the same generated calendar (gencal.py writes cal-N.xml and cal-N.ics).
//
//   bench_core --data=DIR [--sizes=1000,10000,100000] [--first=2026-01-01] [benchmark flags]

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "benchcalendars.h"
#include "model/velaclock.h"

using namespace BenchCalendars;

namespace
{
// main() fills these globals before it registers a benchmark, and the benchmarks only read them.
QString g_dataDir;
Span g_span;
// Created in main() once the application object exists. The directory and the files saved in it
// are removed when this is destroyed.
std::unique_ptr<QTemporaryDir> g_outDir;

// For 1000 and "xml" this gives cal-1000.xml in the data directory.
QString inputPath(int n, const char *suffix)
{
    return QDir(g_dataDir).filePath(QStringLiteral("cal-%1.%2").arg(n).arg(QLatin1String(suffix)));
}

// One loaded calendar per side is kept between benchmarks of the same size.
template<typename Calendar>
Calendar *loaded(int n, const char *suffix)
{
    // Each template instance has its own statics, so the two sides each keep a calendar and do not
    // push each other out. The pointer returned stays owned here and is good until the same side
    // asks for another size.
    static std::unique_ptr<Calendar> calendar;
    static int loadedSize = 0;
    if (loadedSize != n) {
        // Frees the old calendar before the new one is built, so that two large ones are not in
        // memory together.
        calendar.reset();
        calendar.reset(new Calendar(g_span));
        if (!calendar->load(inputPath(n, suffix))) {
            calendar.reset();
            // 0 means nothing is loaded, so the next call with this size tries again.
            loadedSize = 0;
            return nullptr;
        }
        loadedSize = n;
    }
    return calendar.get();
}

// Times building and loading a calendar. Counting its events and deleting it happen with the timer
// paused.
template<typename Calendar>
void benchLoad(benchmark::State &state, int n, const char *suffix)
{
    const QString path = inputPath(n, suffix);
    int events = 0;
    for (auto _ : state) {
        auto *calendar = new Calendar(g_span);
        if (!calendar->load(path)) {
            state.SkipWithError("cannot load the calendar");
            delete calendar;
            // After SkipWithError() the benchmark has to leave the loop itself.
            return;
        }
        state.PauseTiming();
        events = calendar->count();
        delete calendar;
        state.ResumeTiming();
    }
    state.counters["events"] = events;
}

template<typename Calendar>
void benchSave(benchmark::State &state, int n, const char *suffix)
{
    // Saves the calendar kept by loaded(), so loading is not part of the time.
    Calendar *calendar = loaded<Calendar>(n, suffix);
    if (!calendar) {
        state.SkipWithError("cannot load the calendar");
        return;
    }
    // A new file each time: neither side then copies an old one aside.
    const QString out = g_outDir->filePath(QStringLiteral("saved-%1.%2").arg(n).arg(QLatin1String(suffix)));
    qint64 bytes = 0;
    for (auto _ : state) {
        // Removing the last output and its "~" copy, and reading the file size below, are
        // housekeeping and stay out of the measured time.
        state.PauseTiming();
        QFile::remove(out);
        QFile::remove(out + QLatin1Char('~'));
        state.ResumeTiming();
        if (!calendar->save(out)) {
            state.SkipWithError("cannot save the calendar");
            return;
        }
        state.PauseTiming();
        bytes = QFileInfo(out).size();
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(bytes);
}

// The first query after opening: each side may build what it needs for it then.
template<typename Calendar>
void benchGridCold(benchmark::State &state, int n, const char *suffix)
{
    const QString path = inputPath(n, suffix);
    qint64 listed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new calendar for each iteration, loaded while the timer is paused; reusing one would
        // measure later queries, as benchGrid() does.
        auto calendar = std::make_unique<Calendar>(g_span);
        if (!calendar->load(path)) {
            state.SkipWithError("cannot load the calendar");
            return;
        }
        state.ResumeTiming();
        const QVector<int> counts = calendar->listGrid();
        // Keeps the compiler from dropping a result that is otherwise hardly used.
        benchmark::DoNotOptimize(counts.constData());
        listed = total(counts);
        state.PauseTiming();
        // Destroyed here, with the timer paused, rather than at the end of the scope, where it
        // would be timed.
        calendar.reset();
        state.ResumeTiming();
    }
    state.counters["listed"] = double(listed);
}

// Asked again on the same calendar.
template<typename Calendar>
void benchGrid(benchmark::State &state, int n, const char *suffix)
{
    // The calendar is shared with the save and expand benchmarks of this side and size, so it may
    // already have been used.
    Calendar *calendar = loaded<Calendar>(n, suffix);
    if (!calendar) {
        state.SkipWithError("cannot load the calendar");
        return;
    }
    qint64 listed = 0;
    for (auto _ : state) {
        const QVector<int> counts = calendar->listGrid();
        benchmark::DoNotOptimize(counts.constData());
        listed = total(counts);
    }
    state.counters["listed"] = double(listed);
}

void benchExpandOrvia(benchmark::State &state, int n)
{
    OrviaCalendar *calendar = loaded<OrviaCalendar>(n, "xml");
    if (!calendar) {
        state.SkipWithError("cannot load the calendar");
        return;
    }
    qint64 occurrences = 0;
    for (auto _ : state) {
        occurrences = calendar->expand();
        benchmark::DoNotOptimize(occurrences);
    }
    state.counters["occurrences"] = double(occurrences);
}

void benchExpandKCal(benchmark::State &state, int n)
{
    KCalCalendar *calendar = loaded<KCalCalendar>(n, "ics");
    if (!calendar) {
        state.SkipWithError("cannot load the calendar");
        return;
    }
    qint64 occurrences = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Called before each expand() with the timer paused, so that its own cost is not counted.
        calendar->forgetExpansions();
        state.ResumeTiming();
        occurrences = calendar->expand();
        benchmark::DoNotOptimize(occurrences);
    }
    state.counters["occurrences"] = double(occurrences);
}

// Registers all benchmarks of one size together. They run in this order, so loaded() replaces its
// calendars only when the next size begins.
void registerSize(int n)
{
    const std::string size = std::to_string(n);
    auto reg = [&size](const std::string &name, auto &&fn) {
        // Gives names such as "load/orvia/1000". CPU time covers the whole process, including
        // other threads, and the wall clock decides how many iterations are run.
        benchmark::RegisterBenchmark((name + "/" + size).c_str(), fn)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
    };
    // n is captured by value because the benchmark runs long after registerSize() has returned.
    reg("load/orvia", [n](benchmark::State &s) {
        benchLoad<OrviaCalendar>(s, n, "xml");
    });
    reg("load/kcal", [n](benchmark::State &s) {
        benchLoad<KCalCalendar>(s, n, "ics");
    });
    reg("save/orvia", [n](benchmark::State &s) {
        benchSave<OrviaCalendar>(s, n, "xml");
    });
    reg("grid/orvia", [n](benchmark::State &s) {
        benchGrid<OrviaCalendar>(s, n, "xml");
    });
    reg("gridcold/orvia", [n](benchmark::State &s) {
        benchGridCold<OrviaCalendar>(s, n, "xml");
    });
    reg("expand/orvia", [n](benchmark::State &s) {
        benchExpandOrvia(s, n);
    });
    reg("save/kcal", [n](benchmark::State &s) {
        benchSave<KCalCalendar>(s, n, "ics");
    });
    reg("grid/kcal", [n](benchmark::State &s) {
        benchGrid<KCalCalendar>(s, n, "ics");
    });
    reg("gridcold/kcal", [n](benchmark::State &s) {
        benchGridCold<KCalCalendar>(s, n, "ics");
    });
    reg("expand/kcal", [n](benchmark::State &s) {
        benchExpandKCal(s, n);
    });
}
}

int main(int argc, char **argv)
{
    // As orvia and orvia-server start; the peer shares the process and so the setting.
    VelaClock::keepTimeZone();
    QCoreApplication app(argc, argv);

    // Our own flags first; the rest goes to Google Benchmark.
    std::vector<char *> rest;
    QList<int> sizes = {1000, 10000, 100000};
    QDate first(2026, 1, 1);
    // Starts at 0 on purpose: the program name matches none of the flags and becomes the first
    // entry of rest, where Google Benchmark expects it.
    for (int i = 0; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--data="))) {
            g_dataDir = arg.mid(7);
        } else if (arg.startsWith(QLatin1String("--first="))) {
            // A date that cannot be read becomes invalid and ends in the usage message below.
            first = QDate::fromString(arg.mid(8), Qt::ISODate);
        } else if (arg.startsWith(QLatin1String("--sizes="))) {
            // The sizes given replace the defaults rather than add to them. Empty parts are
            // skipped, so "1000,,5000" gives two sizes.
            sizes.clear();
            const QStringList parts = arg.mid(8).split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (const QString &p : parts)
                sizes.append(p.toInt());
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (g_dataDir.isEmpty() || !first.isValid()) {
        std::fprintf(stderr, "usage: %s --data=DIR [--sizes=N,...] [--first=YYYY-MM-DD] [benchmark flags]\n", argv[0]);
        return 2;
    }
    // The span has to be set before anything runs, since each calendar is constructed with it.
    g_span = span(first);
    pinToday(g_span);
    g_outDir.reset(new QTemporaryDir);

    for (int n : std::as_const(sizes))
        registerSize(n);

    int restCount = int(rest.size());
    // Takes out the flags it knows and lowers restCount, so what is left for the check below is
    // unknown to both parsers.
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data()))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

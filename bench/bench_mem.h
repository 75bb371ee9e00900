// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef BENCH_MEM_H
#define BENCH_MEM_H

// Peak memory of the core work: a program loads a calendar, lists the month
// grid and expands the recurrences, then reports its peak resident size. Each
// side is a program of its own (bench_mem_orvia, bench_mem_kcal), so that
// neither carries the other's libraries:
//
//   bench_mem_orvia FILE [--first=YYYY-MM-DD]

#include <QCoreApplication>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

#include "benchspan.h"

namespace BenchMem
{
template<typename Calendar>
int run(const BenchCalendars::Span &s, const QString &path)
{
    Calendar calendar(s);
    if (!calendar.load(path)) {
        std::fprintf(stderr, "cannot load %s\n", qPrintable(path));
        return 1;
    }
    const QVector<int> days = calendar.listGrid();
    const qint64 listed = BenchCalendars::total(days);
    const qint64 occurrences = calendar.expand();
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("{\"events\": %d, \"listed\": %lld, \"occurrences\": %lld, \"maxrss_kib\": %ld}\n",
                calendar.count(),
                static_cast<long long>(listed),
                static_cast<long long>(occurrences),
                usage.ru_maxrss);
    if (qEnvironmentVariableIsSet("BENCH_MEM_DAYS")) {
        for (int i = 0; i < days.size(); ++i)
            std::fprintf(stderr, "%s %d\n", qPrintable(s.gridStart.addDays(i).toString(Qt::ISODate)), days.at(i));
    }
    return 0;
}

/// The program's main after the side's own set-up: FILE [--first=YYYY-MM-DD].
template<typename Calendar>
int main(int argc, char **argv, void (*prepare)(const BenchCalendars::Span &))
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [--first=YYYY-MM-DD]\n", argv[0]);
        return 2;
    }
    QDate first(2026, 1, 1);
    if (argc > 2 && std::strncmp(argv[2], "--first=", 8) == 0)
        first = QDate::fromString(QString::fromLatin1(argv[2] + 8), Qt::ISODate);
    if (!first.isValid()) {
        std::fprintf(stderr, "bad --first\n");
        return 2;
    }
    const BenchCalendars::Span s = BenchCalendars::span(first);
    if (prepare)
        prepare(s);
    return run<Calendar>(s, QString::fromLocal8Bit(argv[1]));
}
}

#endif

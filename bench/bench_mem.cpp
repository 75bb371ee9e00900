// SPDX-License-Identifier: GPL-2.0-or-later
// Peak memory of the core work: one process loads a calendar, lists the month
// grid and expands the recurrences, then reports its peak resident size.
//
//   bench_mem orvia|kcal FILE [--first=YYYY-MM-DD]

#include <QCoreApplication>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

#include "benchcalendars.h"
#include "model/velaclock.h"

using namespace BenchCalendars;

namespace
{
template<typename Calendar>
int run(const Span &s, const QString &path)
{
    Calendar calendar(s);
    if (!calendar.load(path)) {
        std::fprintf(stderr, "cannot load %s\n", qPrintable(path));
        return 1;
    }
    const QVector<int> days = calendar.listGrid();
    const qint64 listed = total(days);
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
}

int main(int argc, char **argv)
{
    // As orvia and orvia-server start; the peer shares the process and so the setting.
    VelaClock::keepTimeZone();
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s orvia|kcal FILE [--first=YYYY-MM-DD]\n", argv[0]);
        return 2;
    }
    QDate first(2026, 1, 1);
    if (argc > 3 && std::strncmp(argv[3], "--first=", 8) == 0)
        first = QDate::fromString(QString::fromLatin1(argv[3] + 8), Qt::ISODate);
    const Span s = span(first);
    pinToday(s);
    const QString path = QString::fromLocal8Bit(argv[2]);
    if (std::strcmp(argv[1], "orvia") == 0)
        return run<OrviaCalendar>(s, path);
    if (std::strcmp(argv[1], "kcal") == 0)
        return run<KCalCalendar>(s, path);
    std::fprintf(stderr, "unknown side %s\n", argv[1]);
    return 2;
}

// SPDX-License-Identifier: GPL-2.0-or-later
// Peak memory of KCalendarCore doing the same work, in a program linked with KCalendarCore only.

#include <ctime>

#include "bench_mem.h"
#include "benchkcal.h"

int main(int argc, char **argv)
{
    // The time zone named as Orvia's programs name it, so both sides read it alike.
    if (!qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", ":/etc/localtime");
        tzset();
    }
    return BenchMem::main<BenchCalendars::KCalCalendar>(argc, argv, nullptr);
}

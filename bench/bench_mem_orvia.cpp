// SPDX-License-Identifier: GPL-2.0-or-later
// Peak memory of Orvia's core work, in a program linked with orviacore only.

#include "bench_mem.h"
#include "benchorvia.h"
#include "model/velaclock.h"

int main(int argc, char **argv)
{
    // As orvia and orvia-server start.
    VelaClock::keepTimeZone();
    return BenchMem::main<BenchCalendars::OrviaCalendar>(argc, argv, &BenchCalendars::pinToday);
}

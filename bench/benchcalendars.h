// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef BENCHCALENDARS_H
#define BENCHCALENDARS_H

/**
 * The work both sides of the core benchmarks do, written once so that the
 * benchmark and the memory probes cannot drift apart: load a calendar file,
 * save it, list the 42 days of a month grid, expand the recurrences of the
 * three years the generator filled. Each side has its own file, so that a
 * program can hold one side without the other's libraries.
 */
#include "benchkcal.h"
#include "benchorvia.h"
#include "benchspan.h"

#endif

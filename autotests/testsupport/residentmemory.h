// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef RESIDENTMEMORY_H
#define RESIDENTMEMORY_H

#include <QtGlobal>

/// The memory this process holds now (its resident set), in bytes; 0 where it cannot be read.
qint64 residentBytes();

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAASSERT_H
#define VELAASSERT_H

#include <QtGlobal>

/// Reports a violated precondition the way the toolkit's old assertion did, and goes on.
#define VELA_ASSERT(cond)                                                                                                                                      \
    do {                                                                                                                                                       \
        if (!(cond))                                                                                                                                           \
            qWarning("ASSERT: \"%s\" in %s (%d)", #cond, __FILE__, __LINE__);                                                                                  \
    } while (false)

#endif

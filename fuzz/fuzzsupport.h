// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef FUZZSUPPORT_H
#define FUZZSUPPORT_H

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

#include "document/veladoc.h"
#include "document/velaquiethost.h"

/**
 * What every fuzz target shares: one QCoreApplication for the whole run
 * (LLVMFuzzerInitialize is defined once, here), a fixed time zone and
 * locale so that an input behaves the same on every machine, an empty
 * calendar, and the check that ends the run when a property does not hold.
 */
namespace FuzzSupport
{
/// Sets TZ and the locale, creates the application; called once before the first input.
void initialise(int *argc, char ***argv);

/// The input as bytes, without a copy.
inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
}

/// An empty calendar on a host that prints nothing, as a command-line tool has one.
struct Calendar {
    Calendar();
    VelaQuietHost host;
    VelaDoc doc;
};

/// Prints what did not hold and aborts, so that libFuzzer keeps the input.
[[noreturn]] void fail(const char *target, const QString &what);
}

#define FUZZ_CHECK(target, condition, what)                                                                                                                    \
    do {                                                                                                                                                       \
        if (!(condition))                                                                                                                                      \
            FuzzSupport::fail(target, what);                                                                                                                   \
    } while (false)

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef FUZZSUPPORT_H
#define FUZZSUPPORT_H

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

/**
 * What every fuzz target shares: one QCoreApplication for the whole run, a
 * fixed time zone and locale so that an input behaves the same on every
 * machine, and the check that ends the run when a property does not hold.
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

/// Prints what did not hold and aborts, so that libFuzzer keeps the input.
[[noreturn]] void fail(const char *target, const QString &what);
}

#define FUZZ_CHECK(target, condition, what)                                                                                                                    \
    do {                                                                                                                                                       \
        if (!(condition))                                                                                                                                      \
            FuzzSupport::fail(target, what);                                                                                                                   \
    } while (false)

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELACLOCK_H
#define VELACLOCK_H

#include <QDateTime>

/**
 * The current date and time as the model sees them. Tests pin them to a fixed
 * moment so that results that depend on "today" are reproducible.
 */
class VelaClock
{
public:
    static QDate today();
    static QDateTime now();
    /// Pins now() and today(); an invalid date-time goes back to the system clock.
    static void setNowForTesting(const QDateTime &now);
    /// Lets the C library keep the system time zone it has read. Programs call
    /// it first thing in main(), before any thread starts.
    static void keepTimeZone();
};

#endif

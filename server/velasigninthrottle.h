// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELASIGNINTHROTTLE_H
#define VELASIGNINTHROTTLE_H

#include <QHash>
#include <QMutex>
#include <QString>

/**
 * Failed sign-ins per address and per user name. After a few failures the
 * next sign-in of that address or name waits before its password is checked,
 * longer with every failure; after many, its sign-ins are refused for a while
 * without being checked (logged once). Failures are forgotten some time after
 * the last one; a success forgets those of its user name. Credentials the
 * server remembers never come here. Shared by all worker threads.
 */
class VelaSignInThrottle
{
public:
    struct Limit {
        /// Failures that cost nothing; each further one doubles the wait, from baseDelayMs.
        int freeFailures = 0;
        /// Failures after which sign-ins are refused.
        int refuseAfter = 0;
    };
    struct Params {
        Limit perUser{5, 10};
        Limit perAddress{10, 50};
        int baseDelayMs = 100;
        int maxDelayMs = 2000;
        /// How long refusals last, and how long after its last failure a record is kept.
        int refusalSeconds = 300;
        /// Records kept at most (names and addresses together).
        int maxRecords = 10000;
    };

    VelaSignInThrottle();
    explicit VelaSignInThrottle(const Params &params);

    /// Milliseconds the sign-in has to wait before its password is checked; -1 when it is refused.
    int delayFor(const QString &address, const QString &user);
    void failed(const QString &address, const QString &user);
    void succeeded(const QString &user);

private:
    struct Record {
        int failures = 0;
        qint64 last = 0;
        bool refusalLogged = false;
    };
    /// Failures counting now for the key (0 when they are forgotten).
    int failures(const QString &key, qint64 now);
    /// -1 refused, else the wait for failures under the limit; logs a refusal once.
    int delayFor(const QString &key, const Limit &limit, const QString &what, qint64 now);
    void add(const QString &key, qint64 now);

    Params m_params;
    QMutex m_mutex;
    QHash<QString, Record> m_records;
};

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#include "velasigninthrottle.h"

#include <QDateTime>
#include <QMutexLocker>

#include "velaserverlog.h"

namespace
{
// The "user " prefix keeps names apart from addresses, which share the same hash. The cut to 64
// characters bounds the key's length.
QString userKey(const QString &user)
{
    // Names sign in in any case: guesses at "Anna" and "anna" count together.
    return QLatin1String("user ") + user.left(64).toCaseFolded();
}

QString addressKey(const QString &address)
{
    return QLatin1String("address ") + address;
}
}

VelaSignInThrottle::VelaSignInThrottle()
    : VelaSignInThrottle(Params())
{
}

VelaSignInThrottle::VelaSignInThrottle(const Params &params)
    : m_params(params)
{
}

int VelaSignInThrottle::failures(const QString &key, qint64 now)
{
    auto it = m_records.find(key);
    if (it == m_records.end())
        return 0;
    // The age is measured from the last failure, so each new failure restarts the period: with 300
    // seconds a record goes once more than 300000 ms have passed.
    if (now - it->last > qint64(m_params.refusalSeconds) * 1000) {
        m_records.erase(it);
        return 0;
    }
    return it->failures;
}

int VelaSignInThrottle::delayFor(const QString &key, const Limit &limit, const QString &what, qint64 now)
{
    const int n = failures(key, now);
    if (n >= limit.refuseAfter) {
        Record &r = m_records[key];
        if (!r.refusalLogged)
            qCWarning(lcServer).noquote() << n << "failed sign-ins" << what << "; refusing its sign-ins for" << m_params.refusalSeconds << "s";
        r.refusalLogged = true;
        return -1;
    }
    if (n < limit.freeFailures)
        return 0;
    // With the per-user limits {5, 10} and a base of 100 ms, the 5th failure gives 100 ms, the 6th
    // 200 and the 9th 1600; the 10th is refused above. Per address the 15th would give 3200, cut
    // to 2000. The shift stops at 20.
    const qint64 delay = qint64(m_params.baseDelayMs) << qMin(n - limit.freeFailures, 20);
    return int(qMin<qint64>(delay, m_params.maxDelayMs));
}

int VelaSignInThrottle::delayFor(const QString &address, const QString &user)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QMutexLocker lock(&m_mutex);
    const int byUser = delayFor(userKey(user), m_params.perUser, QStringLiteral("for user %1").arg(user.left(64)), now);
    const int byAddress = delayFor(addressKey(address), m_params.perAddress, QStringLiteral("from %1").arg(address), now);
    // A refusal by either key wins; otherwise the longer wait counts, not the sum.
    return byUser < 0 || byAddress < 0 ? -1 : qMax(byUser, byAddress);
}

void VelaSignInThrottle::add(const QString &key, qint64 now)
{
    // Only a key without a current record needs room, so a full table still counts further
    // failures of the keys it holds. The sweep runs just then.
    if (failures(key, now) == 0 && m_records.size() >= m_params.maxRecords) {
        for (auto it = m_records.begin(); it != m_records.end();) {
            if (now - it->last > qint64(m_params.refusalSeconds) * 1000)
                it = m_records.erase(it);
            else
                ++it;
        }
        // Full of recent failures: the address still counts for whoever makes them.
        if (m_records.size() >= m_params.maxRecords)
            return;
    }
    Record &r = m_records[key];
    ++r.failures;
    r.last = now;
}

void VelaSignInThrottle::failed(const QString &address, const QString &user)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QMutexLocker lock(&m_mutex);
    add(userKey(user), now);
    add(addressKey(address), now);
}

void VelaSignInThrottle::succeeded(const QString &user)
{
    QMutexLocker lock(&m_mutex);
    m_records.remove(userKey(user));
}

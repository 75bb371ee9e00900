// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAAUTH_H
#define VELAAUTH_H

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <memory>

#include "velasigninthrottle.h"

class QObject;

/**
 * Credentials. The wire carries the MD5 digest of a password; the database
 * keeps only an Argon2id hash of that digest. Verifying costs a few
 * milliseconds, and every request carries the credential, so a verified
 * (stored hash, digest) pair is remembered for a while under a keyed hash.
 * A changed password changes the stored hash, so a remembered pair can never
 * outlive it. Shared by all worker threads.
 *
 * Each Argon2id computation holds memLimit bytes while it runs. Only
 * concurrentHashes of them run at once in the process; further sign-ins wait
 * their turn in the order they came, so the memory sign-ins can make the
 * server hold is bounded whatever the number of threads or clients.
 *
 * A serving process hashes on threads of its own (startHashing()), so that
 * a connection thread never waits for a hash: its other connections, and
 * every remembered credential, are served meanwhile.
 */
class VelaAuth
{
public:
    struct Params {
        // One of the published Argon2id minimums (12 MiB with 3 passes counts
        // as much as 19 MiB with 2); the lower memory keeps a sign-in cheap to serve.
        quint64 opsLimit = 3;
        quint64 memLimit = 12 * 1024 * 1024;
        int cacheSeconds = 600;
        int cacheSize = 10000;
        int concurrentHashes = 1;
    };

    /// A turn to compute a hash, held for the life of the object. Blocks
    /// until fewer than concurrentHashes turns are held; first come, first served.
    class HashTurn
    {
    public:
        explicit HashTurn(const VelaAuth *auth);
        ~HashTurn();
        HashTurn(const HashTurn &) = delete;
        HashTurn &operator=(const HashTurn &) = delete;

    private:
        const VelaAuth *m_auth;
    };

    /// Initialises libsodium; false when it cannot be used.
    static bool initialise();
    static bool validParams(const Params &params, QString *error);

    explicit VelaAuth(const Params &params);

    /// True for 32 hexadecimal digits.
    static bool isDigest(const QString &text);
    /// The digest the client sends for a password (MD5 of its Latin-1 bytes).
    static QString digestOfPassword(const QString &password);

    /// An Argon2id string for the digest; empty on failure.
    QByteArray hashDigest(const QString &digest) const;
    /// Checks the digest against the stored hash in constant time. An empty
    /// stored hash never verifies, but costs the same as one that does not match.
    bool verify(const QString &digest, const QByteArray &storedHash);
    /// The stored hash was made with other parameters than the current ones.
    bool needsRehash(const QByteArray &storedHash) const;
    /// The pair verified lately: it is accepted without a hash.
    bool remembered(const QString &digest, const QByteArray &storedHash);

    /// A verification, and the stored hash remade with the current cost when it verified but needs one.
    struct Verdict {
        bool ok = false;
        QByteArray rehashed;
    };
    Verdict verifyNow(const QString &digest, const QByteArray &storedHash);
    /// Set by the caller when the answer is no longer wanted (its connection closed).
    using Cancelled = std::shared_ptr<const std::atomic<bool>>;
    /// verifyNow() on a hashing thread; done is then called in the receiver's
    /// thread, unless cancelled was set before the work started. Without
    /// hashing threads both happen at once, in the caller's thread.
    void
    verifyLater(const QString &digest, const QByteArray &storedHash, QObject *receiver, const Cancelled &cancelled, std::function<void(const Verdict &)> done);
    /// hashDigest() in the same way.
    void hashLater(const QString &digest, QObject *receiver, const Cancelled &cancelled, std::function<void(const QByteArray &)> done);
    /// Starts the hashing threads, concurrentHashes of them.
    void startHashing();
    /// Drops the work not started and waits for the rest: nothing is handed to a receiver after it, nothing hashes later.
    void stopHashing();
    bool hashesInBackground() const;

    VelaSignInThrottle &throttle()
    {
        return m_throttle;
    }

    const Params &params() const
    {
        return m_params;
    }

    /// Turns held now, turns asked for and not yet given, and the most turns
    /// ever held at once.
    int hashesRunning() const;
    int hashesWaiting() const;
    int peakHashesRunning() const;

private:
    QByteArray cacheKey(const QByteArray &storedHash, const QByteArray &digest) const;
    bool cached(const QByteArray &key);
    void remember(const QByteArray &key);

    Params m_params;
    QByteArray m_cacheSecret;
    QByteArray m_dummyHash;
    QMutex m_mutex;
    QHash<QByteArray, qint64> m_cache; ///< keyed hash -> expiry (ms since epoch)

    mutable QMutex m_turnMutex;
    mutable QWaitCondition m_turnGiven;
    mutable quint64 m_nextTicket = 0;
    mutable quint64 m_admitted = 0; ///< tickets below this may run
    mutable int m_running = 0;
    mutable int m_waiting = 0;
    mutable int m_peakRunning = 0;

    /// Runs work on the hashing threads and what it returns in the receiver's
    /// thread; without hashing threads both here and now; after stopHashing() nothing.
    void runHashing(std::function<std::function<void()>()> work, QObject *receiver, const Cancelled &cancelled);
    enum class HashingState { Here, Threads, Stopped };
    QThreadPool m_hashing;
    mutable QMutex m_hashingMutex;
    HashingState m_hashingState = HashingState::Here;
    VelaSignInThrottle m_throttle;
};

#endif

// SPDX-License-Identifier: GPL-2.0-or-later
#include "velaauth.h"

#include <KLocalizedString>

#include <QDateTime>
#include <QMutexLocker>
#include <QObject>

#include <sodium.h>

#include "net/uxsecurity.h"

// Has to succeed before an object is constructed, as the constructor already draws random bytes
// and hashes. sodium_init() gives 1 when it has run before, so repeated calls succeed as well.
bool VelaAuth::initialise()
{
    return sodium_init() >= 0;
}

// Stops at the first setting out of range. The error text is written only when the result is
// false, and error must not be null.
bool VelaAuth::validParams(const Params &p, QString *error)
{
    if (p.opsLimit < crypto_pwhash_OPSLIMIT_MIN || p.opsLimit > crypto_pwhash_OPSLIMIT_MAX) {
        *error = i18n("hash-opslimit must be between %1 and %2", crypto_pwhash_OPSLIMIT_MIN, quint64(crypto_pwhash_OPSLIMIT_MAX));
        return false;
    }
    // The ull suffix makes the product 64 bits wide; 4 GiB is 4294967296, which does not fit an
    // int.
    if (p.memLimit < crypto_pwhash_MEMLIMIT_MIN || p.memLimit > 4ull * 1024 * 1024 * 1024) {
        *error = i18n("hash-memlimit must be between %1 bytes and 4 GiB", crypto_pwhash_MEMLIMIT_MIN);
        return false;
    }
    if (p.concurrentHashes < 1 || p.concurrentHashes > 64) {
        *error = i18n("hash-concurrency must be 1 to 64");
        return false;
    }
    // Zero is allowed for either setting and turns the cache off, see remember().
    if (p.cacheSeconds < 0 || p.cacheSize < 0) {
        *error = i18n("the credential cache settings must not be negative");
        return false;
    }
    return true;
}

// m_admitted is the first ticket number that has to wait. It must be set before the body runs,
// because hashDigest() below takes a turn itself.
VelaAuth::VelaAuth(const Params &params)
    : m_params(params)
    , m_admitted(quint64(qMax(1, params.concurrentHashes)))
{
    // The secret is new for each object, so cache keys mean nothing to another object or after a
    // restart.
    m_cacheSecret.resize(crypto_generichash_KEYBYTES);
    randombytes_buf(m_cacheSecret.data(), size_t(m_cacheSecret.size()));
    // Unknown users are checked against this, so that they cost what a wrong
    // password costs and do not show themselves by a quick answer.
    QByteArray random(16, Qt::Uninitialized);
    randombytes_buf(random.data(), size_t(random.size()));
    m_dummyHash = hashDigest(QString::fromLatin1(random.toHex()));
}

// Hands out turns in order of arrival. With two concurrent hashes m_admitted starts at 2: tickets
// 0 and 1 go on at once, ticket 2 waits until a finished turn raises m_admitted to 3. A thread
// must not take a second turn while holding one, or with a single slot it would wait for itself.
VelaAuth::HashTurn::HashTurn(const VelaAuth *auth)
    : m_auth(auth)
{
    QMutexLocker lock(&auth->m_turnMutex);
    const quint64 ticket = auth->m_nextTicket++;
    if (ticket >= auth->m_admitted) {
        ++auth->m_waiting;
        // A loop, since every finished turn wakes all waiters, whatever their ticket.
        while (ticket >= auth->m_admitted)
            auth->m_turnGiven.wait(&auth->m_turnMutex);
        --auth->m_waiting;
    }
    ++auth->m_running;
    auth->m_peakRunning = qMax(auth->m_peakRunning, auth->m_running);
}

VelaAuth::HashTurn::~HashTurn()
{
    QMutexLocker lock(&m_auth->m_turnMutex);
    --m_auth->m_running;
    // Raising the limit by one admits exactly one more ticket, which keeps the number running
    // within the configured count.
    ++m_auth->m_admitted;
    // Every waiter checks its own ticket; only the next one goes on.
    m_auth->m_turnGiven.wakeAll();
}

int VelaAuth::hashesRunning() const
{
    QMutexLocker lock(&m_turnMutex);
    return m_running;
}

int VelaAuth::hashesWaiting() const
{
    QMutexLocker lock(&m_turnMutex);
    return m_waiting;
}

// The highest count since construction. It is at least 1, because the dummy hash took a turn.
int VelaAuth::peakHashesRunning() const
{
    QMutexLocker lock(&m_turnMutex);
    return m_peakRunning;
}

// Accepts 32 hex digits in either case. The methods that hash or look up a digest lower its case
// first, so both spellings count as the same one.
bool VelaAuth::isDigest(const QString &text)
{
    if (text.size() != 32)
        return false;
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
              || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    return true;
}

QString VelaAuth::digestOfPassword(const QString &password)
{
    return UxSecurity::md5(password);
}

// Blocks until a turn is free, then for the length of the hash. Returns an empty array when
// libsodium fails, for instance for want of memory, so callers have to check.
QByteArray VelaAuth::hashDigest(const QString &digest) const
{
    const QByteArray input = digest.toLower().toLatin1();
    QByteArray out(crypto_pwhash_STRBYTES, '\0');
    const HashTurn turn(this);
    if (crypto_pwhash_str_alg(out.data(), input.constData(), quint64(input.size()), m_params.opsLimit, size_t(m_params.memLimit), crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        return QByteArray();
    // The buffer has the maximum length and is padded with zeros; only the text before the first
    // zero is kept.
    out.truncate(int(qstrlen(out.constData())));
    return out;
}

// True when the cost stored in the hash differs from the current settings, in either direction. A
// string libsodium cannot parse gives -1 and so counts as true too.
bool VelaAuth::needsRehash(const QByteArray &storedHash) const
{
    if (storedHash.isEmpty())
        return false;
    const QByteArray terminated = storedHash + '\0';
    return crypto_pwhash_str_needs_rehash(terminated.constData(), m_params.opsLimit, size_t(m_params.memLimit)) != 0;
}

// A keyed hash of the stored hash and the digest together. When a user's stored hash changes, the
// key changes with it, so old entries stop matching without being removed. The digest must already
// be in lower case.
QByteArray VelaAuth::cacheKey(const QByteArray &storedHash, const QByteArray &digest) const
{
    QByteArray message = storedHash;
    message += '\0';
    message += digest;
    QByteArray key(crypto_generichash_BYTES, '\0');
    crypto_generichash(reinterpret_cast<unsigned char *>(key.data()),
                       size_t(key.size()),
                       reinterpret_cast<const unsigned char *>(message.constData()),
                       quint64(message.size()),
                       reinterpret_cast<const unsigned char *>(m_cacheSecret.constData()),
                       size_t(m_cacheSecret.size()));
    // The message holds the digest, so it is wiped before its memory is released.
    sodium_memzero(message.data(), size_t(message.size()));
    return key;
}

bool VelaAuth::cached(const QByteArray &key)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_cache.find(key);
    if (it == m_cache.end())
        return false;
    // The hash table found a bucket; the keys are compared once more in constant time.
    if (sodium_memcmp(it.key().constData(), key.constData(), size_t(key.size())) != 0)
        return false;
    // The value is the time of expiry in milliseconds. A hit does not extend it.
    if (it.value() < QDateTime::currentMSecsSinceEpoch()) {
        m_cache.erase(it);
        return false;
    }
    return true;
}

void VelaAuth::remember(const QByteArray &key)
{
    if (m_params.cacheSeconds <= 0 || m_params.cacheSize <= 0)
        return;
    QMutexLocker lock(&m_mutex);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // When full, expired entries go first. If that frees nothing the whole cache is emptied, which
    // costs each user concerned one more full hash.
    if (m_cache.size() >= m_params.cacheSize) {
        for (auto it = m_cache.begin(); it != m_cache.end();) {
            if (it.value() < now)
                it = m_cache.erase(it);
            else
                ++it;
        }
        if (m_cache.size() >= m_params.cacheSize)
            m_cache.clear();
    }
    // With cacheSeconds at 300 the entry expires 300000 ms from now. The multiplication is done in
    // 64 bits so that large settings do not overflow.
    m_cache.insert(key, now + qint64(m_params.cacheSeconds) * 1000);
}

// Looks in the cache only and never runs the slow hash. False therefore means not known, not that
// the password is wrong.
bool VelaAuth::remembered(const QString &digest, const QByteArray &storedHash)
{
    if (storedHash.isEmpty() || !isDigest(digest))
        return false;
    QByteArray input = digest.toLower().toLatin1();
    const bool known = cached(cacheKey(storedHash, input));
    sodium_memzero(input.data(), size_t(input.size()));
    return known;
}

// Runs in the calling thread and may hash twice, once to check and once to renew. The new hash is
// only returned in rehashed, which stays empty if none was needed or hashing failed; storing it is
// up to the caller.
VelaAuth::Verdict VelaAuth::verifyNow(const QString &digest, const QByteArray &storedHash)
{
    Verdict verdict;
    verdict.ok = verify(digest, storedHash);
    // The administrator changed the hash cost; the stored hash follows, and
    // the pair with the new one is remembered, so that the next request does not hash again.
    if (verdict.ok && needsRehash(storedHash)) {
        verdict.rehashed = hashDigest(digest);
        QByteArray input = digest.toLower().toLatin1();
        if (!verdict.rehashed.isEmpty())
            remember(cacheKey(verdict.rehashed, input));
        sodium_memzero(input.data(), size_t(input.size()));
    }
    return verdict;
}

// work() does the slow part and returns a function that delivers the result. In the Here state
// both run before this call returns; in the Threads state the result is queued to the receiver's
// thread; once stopped, the request is dropped and nothing is delivered.
void VelaAuth::runHashing(std::function<std::function<void()>()> work, QObject *receiver, const Cancelled &cancelled)
{
    QMutexLocker lock(&m_hashingMutex);
    if (m_hashingState == HashingState::Stopped)
        return;
    if (m_hashingState == HashingState::Here) {
        // Released before the work, since the delivered result may ask for another hash and come
        // back to this mutex.
        lock.unlock();
        work()();
        return;
    }
    // Started with the mutex still held, so that no task can slip into the pool after
    // stopHashing() has cleared it.
    m_hashing.start([work, receiver, cancelled]() {
        // Looked at once, before hashing. A flag set later neither stops the hash nor holds back
        // its result.
        if (cancelled && cancelled->load())
            return;
        // work() is evaluated here in the pool thread; only the function it returns crosses over.
        // The receiver is a plain pointer and must still exist at this point.
        QMetaObject::invokeMethod(receiver, work(), Qt::QueuedConnection);
    });
}

void VelaAuth::verifyLater(const QString &digest,
                           const QByteArray &storedHash,
                           QObject *receiver,
                           const Cancelled &cancelled,
                           std::function<void(const Verdict &)> done)
{
    runHashing(
        [this, digest, storedHash, done]() {
            const Verdict verdict = verifyNow(digest, storedHash);
            return std::function<void()>([done, verdict]() {
                done(verdict);
            });
        },
        receiver,
        cancelled);
}

// done receives an empty array if hashing failed.
void VelaAuth::hashLater(const QString &digest, QObject *receiver, const Cancelled &cancelled, std::function<void(const QByteArray &)> done)
{
    runHashing(
        [this, digest, done]() {
            const QByteArray hash = hashDigest(digest);
            return std::function<void()>([done, hash]() {
                done(hash);
            });
        },
        receiver,
        cancelled);
}

void VelaAuth::startHashing()
{
    QMutexLocker lock(&m_hashingMutex);
    m_hashing.setMaxThreadCount(qMax(1, m_params.concurrentHashes));
    // A negative timeout keeps idle threads from expiring between requests.
    m_hashing.setExpiryTimeout(-1);
    m_hashingState = HashingState::Threads;
}

// Tasks that have not begun are discarded and their done is never called. Those already hashing
// finish and still post their results. Does nothing unless startHashing() came before.
void VelaAuth::stopHashing()
{
    {
        QMutexLocker lock(&m_hashingMutex);
        if (m_hashingState != HashingState::Threads)
            return;
        m_hashingState = HashingState::Stopped;
        m_hashing.clear();
    }
    // Waits without the mutex, so that other threads can still call runHashing() and be turned
    // away at once.
    m_hashing.waitForDone();
}

// Also true after stopHashing(). False means that done is called before verifyLater() or
// hashLater() returns.
bool VelaAuth::hashesInBackground() const
{
    QMutexLocker lock(&m_hashingMutex);
    return m_hashingState != HashingState::Here;
}

// Text that is no digest is refused without hashing. An empty stored hash stands for a user who
// cannot sign in: the dummy hash is checked for its time alone and the answer is false whatever it
// gives.
bool VelaAuth::verify(const QString &digest, const QByteArray &storedHash)
{
    if (!isDigest(digest))
        return false;
    QByteArray input = digest.toLower().toLatin1();
    if (storedHash.isEmpty()) {
        const QByteArray terminated = m_dummyHash + '\0';
        const HashTurn turn(this);
        const int ignored = crypto_pwhash_str_verify(terminated.constData(), input.constData(), quint64(input.size()));
        Q_UNUSED(ignored)
        return false;
    }
    const QByteArray key = cacheKey(storedHash, input);
    if (cached(key))
        return true;
    const QByteArray terminated = storedHash + '\0';
    bool ok = false;
    {
        // The turn covers the hash alone and ends with this block, so the next waiter need not
        // wait for the cache.
        const HashTurn turn(this);
        ok = crypto_pwhash_str_verify(terminated.constData(), input.constData(), quint64(input.size())) == 0;
    }
    sodium_memzero(input.data(), size_t(input.size()));
    // Only successes are remembered; a wrong password costs a full hash at every try.
    if (ok)
        remember(key);
    return ok;
}

// SPDX-License-Identifier: GPL-2.0-or-later
#include "velastore.h"

#include <KLocalizedString>

#include <QAtomicInt>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlRecord>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include "model/velaaccount.h"
#include "model/velaentry.h"
#include "velaentryrow.h"
#include "velapgstore.h"
#include "velasqlitestore.h"

namespace
{
// Stored in the meta row "schema" when a database is first set up and compared at each open. Once
// a database holds a higher number, servers that know only a lower one refuse to open it.
const int SchemaVersion = 1;

using VelaEntryRow::AttendeeColumns;
using VelaEntryRow::EntryColumns;

// An invitation the calendar's user declined is no longer part of that calendar.
const char NotDeclined[] =
    "(e.owner_id = c.calendar_id OR NOT EXISTS (SELECT 1 FROM attendees d WHERE d.entry_id = e.id AND d.account_id = c.calendar_id AND d.status = 2))";

// Digits of a value of 0 to 10^width - 1, zero-padded; false for anything else.
bool putDigits(char *&d, int value, int width)
{
    // A negative value leaves d where it was. The caller gives up the whole buffer on false, so
    // the gap does no harm.
    if (value < 0)
        return false;
    // Digits are filled in from the right: 7 in width 2 writes '7', then '0', giving "07" with
    // nothing left over. 123 in width 2 writes "23" and leaves 1, which makes the result false.
    char *end = d + width;
    for (char *p = end; p > d;) {
        *--p = char('0' + value % 10);
        value /= 10;
    }
    d = end;
    return value == 0;
}

// "yyyy-MM-dd HH:mm" (or with 'T' and seconds and 'Z', as Qt::ISODate writes a UTC time) without going through printf or QDateTime::toString.
bool putSortable(char *buffer, const QDate &date, const QTime *time, bool iso, int *length)
{
    char *d = buffer;
    // After the first failure the remaining putDigits() calls are skipped by the && and only
    // separators are written. The longest text, "2024-05-06T07:08:09Z", takes 20 characters, so a
    // buffer must hold at least that; there is no terminating zero, hence the length.
    bool ok = putDigits(d, date.year(), 4);
    *d++ = '-';
    ok = ok && putDigits(d, date.month(), 2);
    *d++ = '-';
    ok = ok && putDigits(d, date.day(), 2);
    if (time) {
        *d++ = iso ? 'T' : ' ';
        ok = ok && putDigits(d, time->hour(), 2);
        *d++ = ':';
        ok = ok && putDigits(d, time->minute(), 2);
        if (iso) {
            *d++ = ':';
            ok = ok && putDigits(d, time->second(), 2);
            *d++ = 'Z';
        }
    }
    *length = int(d - buffer);
    return ok;
}

// The current row of a QSqlQuery.
class QtRow : public VelaStore::Row
{
public:
    // Holds a reference, so the query must outlive the row object. It reads whatever row the query
    // stands on, which lets one object serve a whole loop over next().
    explicit QtRow(QSqlQuery &q)
        : m_q(q)
    {
    }
    bool isNull(int i) const override
    {
        return m_q.value(i).isNull();
    }
    qint64 integer(int i) const override
    {
        return m_q.value(i).toLongLong();
    }
    QString text(int i) const override
    {
        return m_q.value(i).toString();
    }

private:
    QSqlQuery &m_q;
};

// Gives the value of accounts.name_key. Writing and looking up must fold in the same way, or an
// account could not be found again; since the column is UNIQUE, "Anna" and "anna" cannot both
// exist.
QString foldName(const QString &name)
{
    return name.toCaseFolded();
}

}

// QtSql binds a null QString as NULL, which the NOT NULL columns would reject. An empty string
// that is not null is stored as an empty text instead.
QString VelaStore::text(const QString &s)
{
    return s.isNull() ? QString::fromLatin1("") : s;
}

// The result has the form "2024-05-06T07:08:09Z", the same as Qt::ISODate gives for a UTC time.
// lastSeqBefore() compares changed_at with such a text as a string, so the two forms must stay
// identical.
QString VelaStore::nowText()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDate date = now.date();
    const QTime time = now.time();
    char buffer[32];
    int length = 0;
    if (date.isValid() && time.isValid() && putSortable(buffer, date, &time, true, &length))
        return QString::fromLatin1(buffer, length);
    return now.toString(Qt::ISODate);
}

// Days 1, 3 and 5 become "1,3,5". An empty list gives an empty text, which entryValues() passes
// through text() because the column takes no NULL.
QString VelaStore::joinInts(const QList<int> &list)
{
    QStringList parts;
    for (int v : list)
        parts << QString::number(v);
    return parts.join(QLatin1Char(','));
}

VelaStore::VelaStore()
{
    // QtSql finds connections by a name that is unique in the process. The atomic counter gives
    // each store its own, "orvia-store-0", then "orvia-store-1", even when stores are made in
    // several threads at once.
    static QAtomicInt counter;
    m_connectionName = QStringLiteral("orvia-store-%1").arg(counter.fetchAndAddRelaxed(1));
}

VelaStore::~VelaStore()
{
    // In a base class destructor virtual calls no longer reach the derived class, so close() runs
    // the empty dropStatements() from here. A derived store with statements of its own has to drop
    // them in its own destructor.
    close();
}

std::unique_ptr<VelaStore> VelaStore::create(const QString &url, QString *error)
{
    if (url.startsWith(QLatin1String("sqlite:"))) {
        QString path = url.mid(7);
        // "sqlite:///abs/path" and "sqlite:/abs/path" name the same file.
        if (path.startsWith(QLatin1String("//")))
            path = path.mid(2);
        if (path.isEmpty()) {
            if (error)
                *error = i18n("sqlite: URL without a file name");
            return nullptr;
        }
        return std::unique_ptr<VelaStore>(new VelaSqliteStore(path));
    }
    if (url.startsWith(QLatin1String("postgresql://")) || url.startsWith(QLatin1String("postgres://"))) {
        auto store = std::unique_ptr<VelaPgStore>(new VelaPgStore());
        if (!store->parseUrl(url, error))
            return nullptr;
        return store;
    }
    if (error)
        *error = i18n("unknown database \"%1\": use sqlite:PATH or a postgresql:// URL", redactUrl(url));
    return nullptr;
}

// Makes a URL fit for messages, replacing a password in the user part as well as one given as a
// query parameter. The short prefix matches both spellings that create() accepts.
QString VelaStore::redactUrl(const QString &url)
{
    if (!url.startsWith(QLatin1String("postgres")))
        return url;
    QUrl u(url);
    // In a URL that cannot be parsed the password cannot be located, so nothing of the text is
    // shown.
    if (!u.isValid())
        return QStringLiteral("postgresql://(unreadable URL)");
    if (!u.password().isEmpty())
        u.setPassword(QStringLiteral("xxxxx"));
    QUrlQuery query(u);
    if (query.hasQueryItem(QStringLiteral("password"))) {
        // Removing all items of that name first also catches a password given more than once.
        query.removeAllQueryItems(QStringLiteral("password"));
        query.addQueryItem(QStringLiteral("password"), QStringLiteral("xxxxx"));
        u.setQuery(query);
    }
    return u.toString();
}

QSqlDatabase VelaStore::database() const
{
    // The false keeps QtSql from opening the connection by itself, so a closed store stays closed.
    // The object returned is a handle on the shared connection; keeping one past close() would
    // leave the connection in use when it is removed.
    return QSqlDatabase::database(m_connectionName, false);
}

// Builds the connection from nothing: configure() sets its parameters before it is opened,
// afterOpen() sets up the session and createSchema() makes or checks the tables. Any earlier
// connection, with its prepared queries and open transaction, is gone first.
bool VelaStore::open()
{
    close();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(traits().driver, m_connectionName);
        if (!db.isValid())
            return fail(i18n("the Qt SQL driver for %1 is not installed", traits().product));
        if (!configure(db))
            return false;
        if (!db.open()) {
            m_lastError = i18n("cannot open %1: %2", describe(), db.lastError().text());
            return false;
        }
    }
    // Cleared before afterOpen() and createSchema(), since a statement of theirs may find the new
    // connection broken and set the flag again.
    m_broken = false;
    if (!afterOpen() || !createSchema()) {
        // The error is carried over close(), so that lastError() still tells why opening failed.
        const QString error = m_lastError;
        close();
        m_lastError = error;
        return false;
    }
    return true;
}

void VelaStore::close()
{
    // Statements and queries go before the connection, because both depend on it: SQLite does not
    // close a connection that still has prepared statements, and QtSql complains when a connection
    // is removed while queries use it. Calling close() on a closed store does nothing harmful.
    dropStatements();
    m_queries.clear();
    m_inTransaction = false;
    if (QSqlDatabase::contains(m_connectionName)) {
        {
            // The inner block ends the life of this handle before removeDatabase(), which expects
            // that no QSqlDatabase object for the name is left.
            QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

bool VelaStore::isOpen() const
{
    return database().isOpen();
}

// The flag is set by exec() and execDirect() when an error means that the connection is lost.
// Reopening throws away a running transaction and the prepared queries, so this belongs between
// transactions, not inside one.
bool VelaStore::reopenIfBroken()
{
    if (!m_broken && isOpen())
        return true;
    return open();
}

QString VelaStore::lastError() const
{
    return m_lastError;
}

// Returns false in each case, so that a method can record the message and give up in one
// statement.
bool VelaStore::fail(const QString &what)
{
    m_lastError = what;
    return false;
}

bool VelaStore::afterOpen()
{
    return true;
}

void VelaStore::dropStatements()
{
}

// Called by createSchema() inside its write transaction and before the first CREATE. Nothing is
// needed here for SQLite, whose write transaction holds the database lock from its beginning.
bool VelaStore::lockSchema()
{
    return true;
}

bool VelaStore::beginWriteTransaction()
{
    return execDirect(QStringLiteral("BEGIN"));
}

// copyTo() calls this on the target after the last row and before the commit. Returning false
// undoes the whole copy.
bool VelaStore::afterCopy()
{
    return true;
}

bool VelaStore::backupTo(const QString &)
{
    return fail(i18n("back up a PostgreSQL database with pg_dump"));
}

bool VelaStore::copyTo(VelaStore *target, QString *error)
{
    // Copies the error out first, then ends both transactions. rollback() does nothing on a store
    // without a transaction, so this serves for failures before the transactions begin too.
    auto failed = [&](VelaStore *which) {
        *error = which->lastError();
        target->rollback();
        rollback();
        return false;
    };
    // Counted before any transaction is started, so the return for a target in use needs no
    // rollback. The rows deleted further down are then only those of a database without accounts.
    int count = 0;
    if (!target->accountCount(&count))
        return failed(target);
    if (count > 0) {
        *error = i18n("the target database has accounts already; it must be empty");
        return false;
    }
    if (!beginRead() || !target->beginWrite())
        return failed(this);
    // Parents before children, so that the foreign keys hold at every row.
    static const char *const tables[] = {"meta", "counters", "accounts", "rights", "entries", "attendees", "calendar_entries"};
    for (const char *table : tables) {
        const QString name = QLatin1String(table);
        // Opening the target has already put rows such as "schema" and the counter "seq" into it,
        // which would collide with the copied ones. The copied rows also bring the source's
        // database id and change counter along.
        if (!target->execDirect(QStringLiteral("DELETE FROM %1").arg(name)))
            return failed(target);
        QSqlQuery source(database());
        source.setForwardOnly(true);
        if (!source.exec(QStringLiteral("SELECT * FROM %1").arg(name))) {
            m_lastError = source.lastError().text();
            return failed(this);
        }
        // The column names come from the source's result and are spelled out in the INSERT, so the
        // copy does not depend on both databases having their columns in the same order. Values
        // are bound in the order of that list.
        const QSqlRecord record = source.record();
        QStringList columns;
        QStringList marks;
        for (int i = 0; i < record.count(); ++i) {
            columns << record.fieldName(i);
            marks << QStringLiteral("?");
        }
        QSqlQuery &insert =
            target->query(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(name, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
        while (source.next()) {
            for (int i = 0; i < record.count(); ++i)
                insert.addBindValue(source.value(i));
            if (!target->exec(insert))
                return failed(target);
            insert.finish();
        }
    }
    if (!target->afterCopy() || !target->commit())
        return failed(target);
    // The source was only read, and the copy is already committed, so the outcome of this COMMIT
    // does not matter.
    commit();
    return true;
}

QStringList VelaStore::schemaStatements() const
{
    // Ids are never handed out twice: clients keep global ids, and attendee lists keep account ids.
    const QString id = traits().idColumn;
    // Ids are unsigned 32-bit numbers in the program. A signed 32-bit column would end at
    // 2147483647, so columns that refer to ids, and change numbers, use the wide type.
    const QString big = traits().bigIntColumn;
    QStringList s;
    s << QStringLiteral("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    s << QStringLiteral("CREATE TABLE IF NOT EXISTS counters (name TEXT PRIMARY KEY, value %1 NOT NULL)").arg(big);
    s << QStringLiteral(
             "CREATE TABLE IF NOT EXISTS accounts (id %1, name TEXT NOT NULL, name_key TEXT NOT NULL UNIQUE, email TEXT NOT NULL, "
             "type INTEGER NOT NULL, pass_hash TEXT, default_right INTEGER NOT NULL, created_at TEXT NOT NULL)")
             .arg(id);
    s << QStringLiteral(
             "CREATE TABLE IF NOT EXISTS rights (owner_id %1 NOT NULL REFERENCES accounts(id) ON DELETE CASCADE, "
             "grantee_id %1 NOT NULL REFERENCES accounts(id) ON DELETE CASCADE, level INTEGER NOT NULL, PRIMARY KEY (owner_id, grantee_id))")
             .arg(big);
    // owner_id has no foreign key on purpose of the data: removeAccount() deletes the account but
    // leaves its entries as type -1, and a reference would forbid or delete them. An unset end
    // date of a recurrence is NULL.
    s << QStringLiteral(
             "CREATE TABLE IF NOT EXISTS entries (id %1, owner_id %2 NOT NULL, type INTEGER NOT NULL, title TEXT NOT NULL, "
             "description TEXT NOT NULL, start_at TEXT NOT NULL, end_at TEXT NOT NULL, access INTEGER NOT NULL, display INTEGER NOT NULL, "
             "priority INTEGER NOT NULL, notime INTEGER NOT NULL, complete INTEGER NOT NULL, reminder %2 NOT NULL, reminderfired INTEGER NOT NULL, "
             "recurringtype INTEGER NOT NULL, occurevery INTEGER NOT NULL, occurdays TEXT NOT NULL, occurdaynumber INTEGER NOT NULL, "
             "occurenddate TEXT, occurendcount INTEGER NOT NULL, seq %2 NOT NULL, changed_at TEXT NOT NULL)")
             .arg(id, big);
    s << QStringLiteral("CREATE INDEX IF NOT EXISTS entries_owner ON entries (owner_id)");
    s << QStringLiteral(
             "CREATE TABLE IF NOT EXISTS attendees (entry_id %1 NOT NULL REFERENCES entries(id) ON DELETE CASCADE, pos INTEGER NOT NULL, "
             "account_id %1 NOT NULL, name TEXT NOT NULL, email TEXT NOT NULL, type INTEGER NOT NULL, status INTEGER NOT NULL, "
             "role INTEGER NOT NULL, PRIMARY KEY (entry_id, pos))")
             .arg(big);
    s << QStringLiteral("CREATE INDEX IF NOT EXISTS attendees_account ON attendees (account_id)");
    // A row with active 0 records that the entry has left the calendar. It keeps its own seq,
    // apart from the entry's, which is what calendarEntries() selects by. It stays until purge().
    s << QStringLiteral(
             "CREATE TABLE IF NOT EXISTS calendar_entries (calendar_id %1 NOT NULL, entry_id %1 NOT NULL REFERENCES entries(id) ON DELETE CASCADE, "
             "active INTEGER NOT NULL, seq %1 NOT NULL, PRIMARY KEY (calendar_id, entry_id))")
             .arg(big);
    // Matches the lookup of calendarEntries(): one calendar and a range of change numbers.
    s << QStringLiteral("CREATE INDEX IF NOT EXISTS calendar_entries_seq ON calendar_entries (calendar_id, seq)");
    // The primary key starts with calendar_id, so it does not help the statements that look for
    // one entry in any calendar, as setCalendars() and entryCalendars() do.
    s << QStringLiteral("CREATE INDEX IF NOT EXISTS calendar_entries_entry ON calendar_entries (entry_id)");
    return s;
}

// Runs at each open. Statements with IF NOT EXISTS leave an existing database alone, and the
// single transaction ensures that a failure part of the way leaves no half-made schema.
bool VelaStore::createSchema()
{
    if (!beginWrite())
        return false;
    if (!lockSchema()) {
        rollback();
        return false;
    }
    const QStringList statements = schemaStatements();
    for (const QString &sql : statements) {
        if (!execDirect(sql)) {
            rollback();
            return false;
        }
    }
    QString version;
    bool found = false;
    if (!metaValue(QStringLiteral("schema"), &version, &found)) {
        rollback();
        return false;
    }
    // With SchemaVersion 1, a stored 2 is refused and a stored 1 goes on. The rollback comes
    // before fail(), so that the message set last is this one.
    if (found && version.toInt() > SchemaVersion) {
        rollback();
        return fail(i18n("the database was made by a newer orvia-server (schema %1, this one knows %2)", version, SchemaVersion));
    }
    if (!found) {
        // A random 64-bit number written as 16 hexadecimal digits. Leading zeros are filled in, so
        // that the id has the same length whatever the number is.
        const QByteArray id = QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
        // A missing "schema" row marks a new database. The counter starts at 0, so the first
        // change gets number 1, and an existing counter is left as it is.
        QSqlQuery q = query(QStringLiteral("INSERT INTO counters (name, value) VALUES ('seq', 0) ON CONFLICT (name) DO NOTHING"));
        if (!exec(q) || !setMetaValue(QStringLiteral("database-id"), QString::fromLatin1(id))
            || !setMetaValue(QStringLiteral("maintenance"), QStringLiteral("0")) || !setMetaValue(QStringLiteral("purge-seq"), QStringLiteral("0"))
            || !setMetaValue(QStringLiteral("schema"), QString::number(SchemaVersion))) {
            rollback();
            return false;
        }
    }
    return commit();
}

QSqlQuery &VelaStore::query(const QString &sql)
{
    // Queries are kept by their exact text. Values therefore belong in bound parameters, since a
    // text that varied with them would prepare and keep one more query each time. The reference
    // returned is no longer valid after close(), and a caller calls finish() when it has read its
    // rows, so that no result stays open.
    auto it = m_queries.find(sql);
    if (it == m_queries.end()) {
        QSqlQuery q(database());
        // Rows are read once, front to back; no copy of the result is kept.
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            m_lastError = i18n("cannot prepare: %1", q.lastError().text());
        it = m_queries.insert(sql, q);
    }
    return it.value();
}

bool VelaStore::exec(QSqlQuery &q)
{
    if (q.exec()) {
        ++m_statementsDone;
        return true;
    }
    // The error is copied before finish(), which may clear it. Setting m_broken only marks the
    // connection; it is reopened later by reopenIfBroken().
    const QSqlError error = q.lastError();
    m_lastError = error.text();
    if (breaksConnection(error) || !database().isOpen())
        m_broken = true;
    q.finish();
    return false;
}

bool VelaStore::execDirect(const QString &sql)
{
    // The query is local and not kept, which suits schema statements and others that run rarely.
    QSqlQuery q(database());
    if (q.exec(sql)) {
        q.finish();
        ++m_statementsDone;
        return true;
    }
    m_lastError = q.lastError().text();
    if (breaksConnection(q.lastError()))
        m_broken = true;
    return false;
}

bool VelaStore::breaksConnection(const QSqlError &error) const
{
    return error.type() == QSqlError::ConnectionError;
}

bool VelaStore::beginRead()
{
    transactionEnds();
    // Cached meta values count for one transaction only, because another process may change the
    // rows between two of them.
    m_meta.clear();
    if (!execControl(QStringLiteral("BEGIN")))
        return false;
    m_inTransaction = true;
    return true;
}

bool VelaStore::beginWrite()
{
    transactionEnds();
    m_meta.clear();
    if (!beginWriteTransaction())
        return false;
    // Set only after the BEGIN succeeded, so that a rollback() following a failed start sends no
    // ROLLBACK.
    m_inTransaction = true;
    return true;
}

bool VelaStore::commit()
{
    transactionEnds();
    // Cleared before the COMMIT is tried. When that fails, the ROLLBACK is sent right here, and a
    // later rollback() by the caller finds no transaction and does nothing.
    m_inTransaction = false;
    m_meta.clear();
    if (execControl(QStringLiteral("COMMIT")))
        return true;
    // A failed COMMIT leaves SQLite inside the transaction.
    execDirect(QStringLiteral("ROLLBACK"));
    return false;
}

void VelaStore::rollback()
{
    transactionEnds();
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    m_meta.clear();
    // A SELECT given up halfway would otherwise still be open on rows that the ROLLBACK takes
    // back.
    for (auto it = m_queries.begin(); it != m_queries.end(); ++it)
        it.value().finish();
    // execDirect() overwrites the error when the ROLLBACK fails too, for instance on a lost
    // connection. The caller should see the failure that led here.
    const QString error = m_lastError;
    execDirect(QStringLiteral("ROLLBACK"));
    m_lastError = error;
}

bool VelaStore::execControl(const QString &sql)
{
    return execDirect(sql);
}

// Marks a point inside a transaction, so that one request can be undone without losing what others
// did before it in the same transaction. There is one fixed name, and each savepoint has to be
// ended by releaseSavepoint() or rollbackToSavepoint().
bool VelaStore::savepoint()
{
    return execControl(QStringLiteral("SAVEPOINT request"));
}

bool VelaStore::releaseSavepoint()
{
    return execControl(QStringLiteral("RELEASE SAVEPOINT request"));
}

bool VelaStore::rollbackToSavepoint()
{
    // The cache may hold values read after the savepoint, including some whose writing is now
    // undone.
    m_meta.clear();
    for (auto it = m_queries.begin(); it != m_queries.end(); ++it)
        it.value().finish();
    // ROLLBACK TO undoes the changes but leaves the savepoint standing, so it is released as well.
    // The earlier error is put back only if both succeed; otherwise the new error stays, and the
    // transaction as a whole is still open.
    const QString error = m_lastError;
    if (!execControl(QStringLiteral("ROLLBACK TO SAVEPOINT request")) || !execControl(QStringLiteral("RELEASE SAVEPOINT request")))
        return false;
    m_lastError = error;
    return true;
}

bool VelaStore::metaValue(const QString &key, QString *value, bool *found)
{
    // Within a transaction a value read once stands: the writer's requests
    // share one, and each would read the same rows again.
    if (m_inTransaction) {
        // In the cache a null string means that the row is known to be missing, while an empty one
        // is a stored empty value.
        auto it = m_meta.constFind(key);
        if (it != m_meta.constEnd()) {
            *found = !it.value().isNull();
            if (*found)
                *value = it.value();
            return true;
        }
    }
    if (m_inTransaction) {
        // The few rows at once: a synchronisation needs two of them.
        if (!selectRows(QStringLiteral("SELECT key, value FROM meta"), {}, [this](const Row &row) {
                // text() turns a null string into an empty one, so that no stored row looks like a
                // missing one.
                m_meta.insert(row.text(0), text(row.text(1)));
            }))
            return false;
        // For a key without a row this is a null string. Inserting it remembers the absence, so
        // the next question for the key needs no statement.
        const QString stored = m_meta.value(key);
        m_meta.insert(key, stored);
        *found = !stored.isNull();
        if (*found)
            *value = stored;
        return true;
    }
    // Outside a transaction nothing is cached, so a change made by another process is seen at
    // once.
    QSqlQuery &q = query(QStringLiteral("SELECT value FROM meta WHERE key = ?"));
    q.addBindValue(key);
    if (!exec(q))
        return false;
    *found = q.next();
    if (*found)
        *value = q.value(0).toString();
    q.finish();
    return true;
}

bool VelaStore::setMetaValue(const QString &key, const QString &value)
{
    QSqlQuery &q = query(QStringLiteral("INSERT INTO meta (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value"));
    q.addBindValue(key);
    q.addBindValue(value);
    const bool ok = exec(q);
    q.finish();
    // The cached value is dropped, not replaced, so a failed write cannot leave a wrong one
    // behind. The next metaValue() in this transaction reads the rows again.
    m_meta.remove(key);
    return ok;
}

bool VelaStore::databaseId(QString *id)
{
    bool found = false;
    if (!metaValue(QStringLiteral("database-id"), id, &found))
        return false;
    return found || fail(i18n("the database has no id"));
}

bool VelaStore::maintenance(bool *on)
{
    // A missing row, or any text other than "1", counts as off.
    QString value;
    bool found = false;
    if (!metaValue(QStringLiteral("maintenance"), &value, &found))
        return false;
    *on = found && value == QLatin1String("1");
    return true;
}

bool VelaStore::setMaintenance(bool on)
{
    return setMetaValue(QStringLiteral("maintenance"), on ? QStringLiteral("1") : QStringLiteral("0"));
}

bool VelaStore::currentSeq(qint64 *seq)
{
    QSqlQuery &q = query(QStringLiteral("SELECT value FROM counters WHERE name = 'seq'"));
    if (!exec(q))
        return false;
    // No row is an error rather than 0, since numbers starting again from there would look old to
    // readers that already saw higher ones.
    if (!q.next()) {
        q.finish();
        return fail(i18n("the change counter is missing"));
    }
    *seq = q.value(0).toLongLong();
    q.finish();
    return true;
}

// Adds one and returns the new value in the same statement: a counter at 41 becomes 42, and 42 is
// handed out. Call it within the write transaction that uses the number, as a rollback gives the
// number back together with the changes.
bool VelaStore::nextSeq(qint64 *seq)
{
    // The row lock this update takes is held to the end of the transaction,
    // so change numbers are committed in the order they are handed out.
    QSqlQuery &q = query(QStringLiteral("UPDATE counters SET value = value + 1 WHERE name = 'seq' RETURNING value"));
    if (!exec(q))
        return false;
    if (!q.next()) {
        q.finish();
        return fail(i18n("the change counter is missing"));
    }
    *seq = q.value(0).toLongLong();
    q.finish();
    return true;
}

bool VelaStore::nextSeqFor(quint32 owner, qint64 *seq, bool *ownerExists)
{
    // One statement checks the calendar and takes the number: under the
    // counter's lock, so an account removal cannot come in between.
    if (!execValues(QStringLiteral("UPDATE counters SET value = value + 1 WHERE name = 'seq' AND EXISTS (SELECT 1 FROM accounts WHERE id = ?) RETURNING value"),
                    {qint64(owner)},
                    seq,
                    ownerExists))
        return false;
    // No row came back, so either the account or the counter row is missing. currentSeq() tells
    // them apart: it fails without the counter, and otherwise the result is true with ownerExists
    // false and no number taken.
    if (*ownerExists)
        return true;
    qint64 current = 0;
    return currentSeq(&current);
}

bool VelaStore::purgeSeq(qint64 *seq)
{
    QString value;
    bool found = false;
    if (!metaValue(QStringLiteral("purge-seq"), &value, &found))
        return false;
    *seq = found ? value.toLongLong() : 0;
    return true;
}

bool VelaStore::accountFromQuery(QSqlQuery &q, VelaStoredAccount *account, int first)
{
    accountFromRow(QtRow(q), account, first);
    return true;
}

void VelaStore::accountFromRow(const Row &row, VelaStoredAccount *account, int first)
{
    // Reads six columns from first on: id, name, email, type, pass_hash, default_right. Each
    // SELECT that feeds this must keep that order; requestState() starts at 1 because its column 0
    // is the maintenance flag.
    account->id = quint32(row.integer(first));
    account->name = row.text(first + 1);
    account->email = row.text(first + 2);
    account->type = int(row.integer(first + 3));
    // An account without a password hash has NULL in the column and an empty array here, the
    // reverse of what addAccount() and setPassHash() write.
    account->passHash = row.isNull(first + 4) ? QByteArray() : row.text(first + 4).toLatin1();
    account->defaultRight = int(row.integer(first + 5));
}

bool VelaStore::selectRows(const QString &sql, const std::vector<QVariant> &values, const std::function<void(const Row &)> &row)
{
    QSqlQuery &q = query(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!exec(q))
        return false;
    // The row object is the same in each call and follows the query, so the callback must copy
    // what it needs. It must not run the same SQL on this store either, because that would restart
    // the query it is being called from.
    const QtRow current(q);
    while (q.next())
        row(current);
    q.finish();
    return true;
}

bool VelaStore::requestState(const QString &name, bool *maintenance, VelaStoredAccount *account, bool *found)
{
    static const QString sql = QStringLiteral(
        "SELECT m.value, a.id, a.name, a.email, a.type, a.pass_hash, a.default_right FROM meta m "
        "LEFT JOIN accounts a ON a.name_key = ? WHERE m.key = 'maintenance'");
    // Counting from the meta row, the LEFT JOIN yields a row even for an unknown name, with a NULL
    // id that sets found to false. No row at all means that the flag itself is missing. The calls
    // in that case are qualified, as the parameter called maintenance hides the method.
    bool any = false;
    const bool ok = selectRows(sql, {foldName(name)}, [&](const Row &row) {
        if (any)
            return;
        any = true;
        *maintenance = row.text(0) == QLatin1String("1");
        *found = !row.isNull(1);
        if (*found)
            accountFromRow(row, account, 1);
    });
    if (!ok)
        return false;
    // A database without the flag's row: read the two on their own.
    return any || (VelaStore::maintenance(maintenance) && findAccount(name, account, found));
}

// An unknown name is no error: the result is true with found false, and account is left untouched.
// False is returned only when the statement fails.
bool VelaStore::findAccount(const QString &name, VelaStoredAccount *account, bool *found)
{
    QSqlQuery &q = query(QStringLiteral("SELECT id, name, email, type, pass_hash, default_right FROM accounts WHERE name_key = ?"));
    q.addBindValue(foldName(name));
    if (!exec(q))
        return false;
    *found = q.next();
    if (*found)
        accountFromQuery(q, account);
    q.finish();
    return true;
}

bool VelaStore::account(quint32 id, VelaStoredAccount *account, bool *found)
{
    QSqlQuery &q = query(QStringLiteral("SELECT id, name, email, type, pass_hash, default_right FROM accounts WHERE id = ?"));
    q.addBindValue(qint64(id));
    if (!exec(q))
        return false;
    *found = q.next();
    if (*found)
        accountFromQuery(q, account);
    q.finish();
    return true;
}

bool VelaStore::accounts(QList<VelaStoredAccount> *list)
{
    QSqlQuery &q = query(QStringLiteral("SELECT id, name, email, type, pass_hash, default_right FROM accounts ORDER BY name_key, id"));
    if (!exec(q))
        return false;
    // Cleared only after the query has run, so on failure the caller's list stays as it was.
    list->clear();
    while (q.next()) {
        VelaStoredAccount a;
        accountFromQuery(q, &a);
        list->append(a);
    }
    q.finish();
    return true;
}

bool VelaStore::accountCount(int *count)
{
    QSqlQuery &q = query(QStringLiteral("SELECT COUNT(*) FROM accounts"));
    if (!exec(q))
        return false;
    *count = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    return true;
}

bool VelaStore::addAccount(VelaStoredAccount *account, bool *taken)
{
    if (taken)
        *taken = false;
    {
        // Asking first lets the caller tell a taken name from other failures by the flag. Should
        // another connection add the name in between, the UNIQUE name_key still makes the INSERT
        // fail, then without the flag.
        QSqlQuery &q = query(QStringLiteral("SELECT id FROM accounts WHERE name_key = ?"));
        q.addBindValue(foldName(account->name));
        if (!exec(q))
            return false;
        const bool exists = q.next();
        q.finish();
        if (exists) {
            if (taken)
                *taken = true;
            return fail(i18n("an account named \"%1\" exists already", account->name));
        }
    }
    QSqlQuery &q = query(
        QStringLiteral("INSERT INTO accounts (name, name_key, email, type, pass_hash, default_right, created_at) VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING id"));
    q.addBindValue(text(account->name));
    q.addBindValue(foldName(account->name));
    q.addBindValue(text(account->email));
    q.addBindValue(account->type);
    // An empty hash is stored as NULL; a QVariant made from the type alone is a null value of that
    // type.
    q.addBindValue(account->passHash.isEmpty() ? QVariant(QVariant::String) : QVariant(QString::fromLatin1(account->passHash)));
    q.addBindValue(account->defaultRight);
    q.addBindValue(nowText());
    if (!exec(q))
        return false;
    if (!q.next()) {
        q.finish();
        return fail(i18n("no id for the new account"));
    }
    account->id = q.value(0).toUInt();
    q.finish();
    return true;
}

// Marks the account's entries as cancelled and then deletes the account with its rights and its
// own calendar. It takes several statements, so the caller needs a write transaction and must roll
// it back on false.
bool VelaStore::removeAccount(quint32 id, qint64 seq)
{
    const QString now = nowText();
    {
        // Attendees hear of the cancellation through their calendar rows.
        QSqlQuery &q =
            query(QStringLiteral("UPDATE calendar_entries SET seq = ? WHERE entry_id IN (SELECT id FROM entries WHERE owner_id = ? AND type <> -1)"));
        q.addBindValue(seq);
        q.addBindValue(qint64(id));
        if (!exec(q))
            return false;
        q.finish();
    }
    {
        // This comes after the update of the calendar rows, whose subquery looks for entries that
        // are not yet -1 and would find none afterwards. Entries cancelled earlier keep their old
        // number and time.
        QSqlQuery &q = query(QStringLiteral("UPDATE entries SET type = -1, seq = ?, changed_at = ? WHERE owner_id = ? AND type <> -1"));
        q.addBindValue(seq);
        q.addBindValue(now);
        q.addBindValue(qint64(id));
        if (!exec(q))
            return false;
        q.finish();
    }
    const QStringList deletes = {QStringLiteral("DELETE FROM calendar_entries WHERE calendar_id = ?"),
                                 QStringLiteral("DELETE FROM rights WHERE owner_id = ?"),
                                 QStringLiteral("DELETE FROM rights WHERE grantee_id = ?"),
                                 QStringLiteral("DELETE FROM accounts WHERE id = ?")};
    for (const QString &sql : deletes) {
        QSqlQuery &q = query(sql);
        q.addBindValue(qint64(id));
        if (!exec(q))
            return false;
        q.finish();
    }
    return true;
}

bool VelaStore::setPassHash(quint32 id, const QByteArray &hash)
{
    QSqlQuery &q = query(QStringLiteral("UPDATE accounts SET pass_hash = ? WHERE id = ?"));
    q.addBindValue(hash.isEmpty() ? QVariant(QVariant::String) : QVariant(QString::fromLatin1(hash)));
    q.addBindValue(qint64(id));
    const bool ok = exec(q);
    // Read before finish(), which ends the result. An UPDATE that matches no id succeeds in SQL,
    // so the count is what reveals an unknown account.
    const bool changed = ok && q.numRowsAffected() > 0;
    q.finish();
    return ok && (changed || fail(i18n("no account with id %1", id)));
}

// An unknown id is not reported here, unlike in setPassHash(): the statement changes no row and
// the result is true.
bool VelaStore::setDefaultRight(quint32 id, int level)
{
    QSqlQuery &q = query(QStringLiteral("UPDATE accounts SET default_right = ? WHERE id = ?"));
    q.addBindValue(level);
    q.addBindValue(qint64(id));
    const bool ok = exec(q);
    q.finish();
    return ok;
}

bool VelaStore::setEmail(quint32 id, const QString &email)
{
    QSqlQuery &q = query(QStringLiteral("UPDATE accounts SET email = ? WHERE id = ?"));
    q.addBindValue(text(email));
    q.addBindValue(qint64(id));
    const bool ok = exec(q);
    q.finish();
    return ok;
}

// Gives 0 when there is no row. The owner's default_right is not looked at, so a caller that wants
// the effective right has to combine the two.
bool VelaStore::grantedRight(quint32 owner, quint32 grantee, int *level)
{
    QSqlQuery &q = query(QStringLiteral("SELECT level FROM rights WHERE owner_id = ? AND grantee_id = ?"));
    q.addBindValue(qint64(owner));
    q.addBindValue(qint64(grantee));
    if (!exec(q))
        return false;
    *level = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    return true;
}

bool VelaStore::grants(quint32 owner, QMap<quint32, int> *levels)
{
    QSqlQuery &q = query(QStringLiteral("SELECT grantee_id, level FROM rights WHERE owner_id = ? ORDER BY grantee_id"));
    q.addBindValue(qint64(owner));
    if (!exec(q))
        return false;
    levels->clear();
    while (q.next())
        levels->insert(q.value(0).toUInt(), q.value(1).toInt());
    q.finish();
    return true;
}

// The map is the complete new set, and grants not in it are lost. Between the DELETE and the last
// INSERT the set is incomplete, so the steps belong in one transaction.
bool VelaStore::replaceGrants(quint32 owner, const QMap<quint32, int> &levels)
{
    {
        QSqlQuery &q = query(QStringLiteral("DELETE FROM rights WHERE owner_id = ?"));
        q.addBindValue(qint64(owner));
        if (!exec(q))
            return false;
        q.finish();
    }
    for (auto it = levels.cbegin(); it != levels.cend(); ++it) {
        // Level 0 needs no row, because grantedRight() reads a missing one as 0, and an owner gets
        // no grant on the own calendar.
        if (it.value() == 0 || it.key() == owner)
            continue;
        QSqlQuery &q = query(QStringLiteral("INSERT INTO rights (owner_id, grantee_id, level) VALUES (?, ?, ?)"));
        q.addBindValue(qint64(owner));
        q.addBindValue(qint64(it.key()));
        q.addBindValue(it.value());
        if (!exec(q))
            return false;
        q.finish();
    }
    return true;
}

std::vector<QVariant> VelaStore::entryValues(const VelaEntry &e, qint64 seq)
{
    // The 21 values stand in the order of the columns in both insertEntry() and updateEntry(); a
    // change here has to be made in both statements. Ids are widened to 64 bits. An invalid end
    // date becomes NULL, and the last value is the time of writing.
    return {qint64(e.user),
            e.type,
            text(e.title),
            text(e.description),
            sortableDateTime(e.start),
            sortableDateTime(e.end),
            e.access,
            e.display,
            e.priority,
            e.notime ? 1 : 0,
            e.complete ? 1 : 0,
            qint64(e.reminder),
            e.reminderfired ? 1 : 0,
            e.recurringtype,
            e.occurevery,
            text(joinInts(e.occurdays)),
            e.occurdaynumber,
            e.occurenddate.isValid() ? QVariant(sortableDate(e.occurenddate)) : QVariant(QVariant::String),
            e.occurendcount,
            seq,
            nowText()};
}

bool VelaStore::execValues(const QString &sql, const std::vector<QVariant> &values, qint64 *first, bool *hadRow, int *changed)
{
    QSqlQuery &q = query(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!exec(q))
        return false;
    if (changed)
        *changed = q.numRowsAffected();
    // The result is advanced only if the caller asked for something from it. first is left
    // untouched when no row came back, so hadRow is needed to tell that from a real value. More
    // than one row is not read.
    if (first || hadRow) {
        const bool row = q.next();
        if (hadRow)
            *hadRow = row;
        if (row && first)
            *first = q.value(0).toLongLong();
    }
    q.finish();
    return true;
}

bool VelaStore::insertEntry(VelaEntry *entry, qint64 seq)
{
    static const QString sql = QStringLiteral(
        "INSERT INTO entries (owner_id, type, title, description, start_at, end_at, access, display, priority, notime, complete, "
        "reminder, reminderfired, recurringtype, occurevery, occurdays, occurdaynumber, occurenddate, occurendcount, seq, changed_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id");
    qint64 id = 0;
    bool returned = false;
    if (!execValues(sql, entryValues(*entry, seq), &id, &returned))
        return false;
    if (!returned)
        return fail(i18n("no id for the new entry"));
    // Global ids have 32 bits in the program, and the cast below would turn 4294967296 into 0. The
    // row is already inserted at this point, so the caller has to roll back.
    if (id <= 0 || id > qint64(0xFFFFFFFFu))
        return fail(i18n("entry ids are exhausted"));
    // Set before the attendees are written, because their rows refer to this id.
    entry->globalid = quint32(id);
    return writeAttendees(*entry);
}

bool VelaStore::updateEntry(const VelaEntry &entry, qint64 seq, bool hadAttendees)
{
    static const QString sql = QStringLiteral(
        "UPDATE entries SET owner_id = ?, type = ?, title = ?, description = ?, start_at = ?, end_at = ?, access = ?, display = ?, "
        "priority = ?, notime = ?, complete = ?, reminder = ?, reminderfired = ?, recurringtype = ?, occurevery = ?, occurdays = ?, "
        "occurdaynumber = ?, occurenddate = ?, occurendcount = ?, seq = ?, changed_at = ? WHERE id = ?");
    std::vector<QVariant> values = entryValues(entry, seq);
    // The id is the 22nd value and belongs to the WHERE at the end of the statement.
    values.push_back(qint64(entry.globalid));
    int changed = 0;
    if (!execValues(sql, values, nullptr, nullptr, &changed))
        return false;
    if (changed <= 0)
        return fail(i18n("no entry with id %1", entry.globalid));
    // Skips a DELETE that would find nothing. hadAttendees must be true if the stored entry has
    // any attendee rows, or the new row at position 0 collides with the old one on the primary
    // key.
    if (!hadAttendees)
        return writeAttendees(entry);
    if (!execValues(QStringLiteral("DELETE FROM attendees WHERE entry_id = ?"), {qint64(entry.globalid)}))
        return false;
    return writeAttendees(entry);
}

bool VelaStore::writeAttendees(const VelaEntry &entry)
{
    static const QString sql =
        QStringLiteral("INSERT INTO attendees (entry_id, pos, account_id, name, email, type, status, role) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    // Positions count only the accounts written: with a null pointer between two accounts they
    // still get 0 and 1. Reading orders by pos and so returns the attendees in the order of the
    // list.
    int pos = 0;
    for (const VelaAccount *a : entry.accounts) {
        if (!a)
            continue;
        if (!execValues(sql, {qint64(entry.globalid), pos++, qint64(a->id), text(a->name), text(a->email), a->type, a->status, a->attendee}))
            return false;
    }
    return true;
}

bool VelaStore::setCalendars(quint32 globalid, const QSet<quint32> &active, qint64 seq)
{
    // First switches off each calendar's row, then switches on those in the set. If the entry was
    // in 3 and 5 and now belongs to 5 and 8, row 3 ends inactive, 5 active and 8 is new, all with
    // the new seq. The inactive row is how calendar 3 learns of the removal.
    if (!execValues(QStringLiteral("UPDATE calendar_entries SET active = 0, seq = ? WHERE entry_id = ?"), {seq, qint64(globalid)}))
        return false;
    QList<quint32> ids = active.values();
    // A QSet has no fixed order; sorting makes the rows be written in the same order each time.
    std::sort(ids.begin(), ids.end());
    for (quint32 calendar : qAsConst(ids)) {
        if (!execValues(QStringLiteral("INSERT INTO calendar_entries (calendar_id, entry_id, active, seq) VALUES (?, ?, 1, ?) "
                                       "ON CONFLICT (calendar_id, entry_id) DO UPDATE SET active = 1, seq = excluded.seq"),
                        {qint64(calendar), qint64(globalid), seq}))
            return false;
    }
    return true;
}

bool VelaStore::entryCalendars(quint32 globalid, QSet<quint32> *calendars)
{
    QSqlQuery &q = query(QStringLiteral("SELECT calendar_id FROM calendar_entries WHERE entry_id = ? AND active = 1"));
    q.addBindValue(qint64(globalid));
    if (!exec(q))
        return false;
    calendars->clear();
    while (q.next())
        calendars->insert(q.value(0).toUInt());
    q.finish();
    return true;
}

bool VelaStore::readEntries(QSqlQuery &q, VelaEntryVector *entries, bool withAttendees)
{
    // The join returns one row per attendee, so an entry can span several rows. This pointer is
    // handed on from row to row, and it relies on the rows of an entry coming one after another.
    VelaEntry *current = nullptr;
    while (q.next())
        readEntryRow(q, entries, withAttendees, &current);
    q.finish();
    return true;
}

void VelaStore::readEntryRow(QSqlQuery &q, VelaEntryVector *entries, bool withAttendees, VelaEntry **last)
{
    VelaEntryRow::read(QtRow(q), entries, withAttendees, last);
}

bool VelaStore::loadEntry(quint32 globalid, VelaEntryPtr *entry)
{
    // There is no filter on the type, so a cancelled entry is returned as well.
    static const QString sql = QStringLiteral("SELECT %1, %2 FROM entries e LEFT JOIN attendees a ON a.entry_id = e.id WHERE e.id = ? ORDER BY a.pos")
                                   .arg(QLatin1String(EntryColumns), QLatin1String(AttendeeColumns));
    VelaEntryVector list;
    if (!selectEntries(sql, {qint64(globalid)}, &list))
        return false;
    // With no matching row the pointer becomes null and the result is still true.
    entry->reset(list.empty() ? nullptr : list.front().release());
    return true;
}

bool VelaStore::calendarEntries(quint32 calendar, bool total, qint64 after, qint64 upto, VelaEntryVector *entries)
{
    static const QString head =
        QStringLiteral("SELECT %1, %2 FROM calendar_entries c JOIN entries e ON e.id = c.entry_id LEFT JOIN attendees a ON a.entry_id = e.id ")
            .arg(QLatin1String(EntryColumns), QLatin1String(AttendeeColumns));
    // The full state leaves out what a reader starting afresh need not know: inactive rows,
    // cancelled entries and invitations that were declined.
    if (total) {
        static const QString sql = head
            + QStringLiteral("WHERE c.calendar_id = ? AND c.active = 1 AND c.seq <= ? AND e.type <> -1 AND %1 ORDER BY e.id, a.pos")
                  .arg(QLatin1String(NotDeclined));
        return selectEntries(sql, {qint64(calendar), upto}, entries);
    }
    // Changes come without those filters, because a reader that has the entry must hear that it
    // went away. The range excludes after and includes upto: 40 and 42 select 41 and 42, and
    // passing 42 as the next after neither repeats nor skips one.
    static const QString sql = head + QStringLiteral("WHERE c.calendar_id = ? AND c.seq > ? AND c.seq <= ? ORDER BY e.id, a.pos");
    return selectEntries(sql, {qint64(calendar), after, upto}, entries);
}

bool VelaStore::selectEntries(const QString &sql, std::initializer_list<qint64> values, VelaEntryVector *entries)
{
    const std::vector<QVariant> bound(values.begin(), values.end());
    VelaEntry *current = nullptr;
    return selectRows(sql, bound, [entries, &current](const Row &row) {
        VelaEntryRow::read(row, entries, true, &current);
    });
}

bool VelaStore::busyCandidates(quint32 calendar, const QDateTime &from, const QDateTime &to, VelaEntryVector *entries)
{
    // Finds entries that begin before to and end after from: for 10:00 to 11:00, one from 09:30 to
    // 10:00 is left out, one until 10:01 is in. A recurring entry counts whatever its end, as a
    // later occurrence may fall in the range, and the caller has to work that out. The comparisons
    // are on text, which works because sortableDateTime() has fixed widths.
    QSqlQuery &q = query(QStringLiteral("SELECT %1 FROM calendar_entries c JOIN entries e ON e.id = c.entry_id "
                                        "WHERE c.calendar_id = ? AND c.active = 1 AND e.type = 1 AND e.display <> 2 AND e.start_at < ? "
                                        "AND (e.end_at > ? OR e.recurringtype > 0) AND %2 ORDER BY e.start_at, e.id")
                             .arg(QLatin1String(EntryColumns), QLatin1String(NotDeclined)));
    q.addBindValue(qint64(calendar));
    q.addBindValue(sortableDateTime(to));
    q.addBindValue(sortableDateTime(from));
    if (!exec(q))
        return false;
    return readEntries(q, entries, false);
}

bool VelaStore::entryCount(quint32 owner, int *count)
{
    // Cancelled entries remain in the table as type -1 until they are purged and are not counted.
    QSqlQuery &q = query(QStringLiteral("SELECT COUNT(*) FROM entries WHERE owner_id = ? AND type <> -1"));
    q.addBindValue(qint64(owner));
    if (!exec(q))
        return false;
    *count = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    return true;
}

bool VelaStore::lastSeqBefore(const QDateTime &utc, qint64 *seq)
{
    QSqlQuery &q = query(QStringLiteral("SELECT MAX(seq) FROM entries WHERE changed_at < ?"));
    // Converted to UTC so that the text ends in 'Z' like the stored times and compares correctly
    // with them.
    q.addBindValue(utc.toUTC().toString(Qt::ISODate));
    if (!exec(q))
        return false;
    *seq = q.next() && !q.value(0).isNull() ? q.value(0).toLongLong() : 0;
    q.finish();
    return true;
}

// Removes the traces of deletions up to seq and records how far it went, since a reader asking for
// changes from before that point would miss those deletions. Several statements depend on one
// another, so run it in a write transaction.
bool VelaStore::purge(qint64 seq, int *removed)
{
    qint64 old = 0;
    if (!purgeSeq(&old))
        return false;
    {
        QSqlQuery &q = query(QStringLiteral("DELETE FROM calendar_entries WHERE active = 0 AND seq <= ?"));
        q.addBindValue(seq);
        if (!exec(q))
            return false;
        q.finish();
    }
    // The foreign keys delete the attendees and remaining calendar rows of these entries with
    // them. removed counts the entries only.
    QSqlQuery &q = query(QStringLiteral("DELETE FROM entries WHERE type = -1 AND seq <= ?"));
    q.addBindValue(seq);
    if (!exec(q))
        return false;
    *removed = q.numRowsAffected();
    q.finish();
    // The mark never moves down: after a purge up to 50, one up to 30 leaves it at 50.
    return setMetaValue(QStringLiteral("purge-seq"), QString::number(qMax(old, seq)));
}

// Gives "2024-03-05 09:07", with the largest unit first and zeros filled in, so that sorting the
// text sorts by time. Seconds are dropped, and the value is written in its own time zone without
// conversion.
QString VelaStore::sortableDateTime(const QDateTime &dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    char buffer[32];
    int length = 0;
    if (putSortable(buffer, d, &t, false, &length))
        return QString::fromLatin1(buffer, length);
    // Out of the usual range (an invalid date or time, a year past 9999).
    return QString::asprintf("%04d-%02d-%02d %02d:%02d", d.year(), d.month(), d.day(), t.hour(), t.minute());
}

// The first ten characters of the form above; the null time pointer makes putSortable() stop after
// the date.
QString VelaStore::sortableDate(const QDate &d)
{
    char buffer[32];
    int length = 0;
    if (putSortable(buffer, d, nullptr, false, &length))
        return QString::fromLatin1(buffer, length);
    return QString::asprintf("%04d-%02d-%02d", d.year(), d.month(), d.day());
}

QDateTime VelaStore::parseSortableDateTime(const QString &text)
{
    const QDate d = parseSortableDate(text.left(10));
    // Only the 16-character form is accepted, so nowText()'s 20 characters give an invalid result.
    // The length is tested first, which keeps at(10) within the text.
    if (text.size() != 16 || text.at(10) != QLatin1Char(' ') || !d.isValid())
        return QDateTime();
    const QTime t(text.midRef(11, 2).toInt(), text.midRef(14, 2).toInt());
    return QDateTime(d, t);
}

QDate VelaStore::parseSortableDate(const QString &text)
{
    if (text.size() != 10)
        return QDate();
    // QDate checks the numbers itself: "2023-02-30" has the right length but yields an invalid
    // date.
    return QDate(text.leftRef(4).toInt(), text.midRef(5, 2).toInt(), text.midRef(8, 2).toInt());
}

// A hook called at the start of beginRead(), beginWrite(), commit() and rollback(), in the last
// case even if no transaction is open. An override must therefore cope with having nothing to end.
void VelaStore::transactionEnds()
{
}

// The keys are not used here: a batch is an ordinary write transaction.
bool VelaStore::beginBatch(const BatchKeys &)
{
    return beginWrite();
}

// The change queries are neither run nor altered here, so the caller still has to answer them
// after a commit.
VelaStore::BatchEnd VelaStore::commitBatch(std::vector<ChangeQuery> &)
{
    return commit() ? BatchEnd::Committed : BatchEnd::CommitFailed;
}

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
const int SchemaVersion = 1;

// Entry columns in the order bindEntry() and readEntries() use them.
const char EntryColumns[] =
    "e.id, e.owner_id, e.type, e.title, e.description, e.start_at, e.end_at, e.access, e.display, e.priority, e.notime, e.complete, "
    "e.reminder, e.reminderfired, e.recurringtype, e.occurevery, e.occurdays, e.occurdaynumber, e.occurenddate, e.occurendcount";
const int EntryColumnCount = VelaEntryRow::EntryColumnCount;
const char AttendeeColumns[] = "a.account_id, a.name, a.email, a.type, a.status, a.role";

// An invitation the calendar's user declined is no longer part of that calendar.
const char NotDeclined[] =
    "(e.owner_id = c.calendar_id OR NOT EXISTS (SELECT 1 FROM attendees d WHERE d.entry_id = e.id AND d.account_id = c.calendar_id AND d.status = 2))";

QString joinInts(const QList<int> &list)
{
    QStringList parts;
    for (int v : list)
        parts << QString::number(v);
    return parts.join(QLatin1Char(','));
}

// Digits of a value of 0 to 10^width - 1, zero-padded; false for anything else.
bool putDigits(char *&d, int value, int width)
{
    if (value < 0)
        return false;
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

QString nowText()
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

// The current row of a QSqlQuery.
class QtRow : public VelaStore::Row
{
public:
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

// QtSql binds a null QString as NULL; the text columns are NOT NULL.
QString text(const QString &s)
{
    return s.isNull() ? QString::fromLatin1("") : s;
}

QString foldName(const QString &name)
{
    return name.toCaseFolded();
}

// A PostgreSQL array literal of ids, bound as one text value.
QString idArray(const std::vector<quint32> &ids)
{
    QString text = QStringLiteral("{");
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i)
            text += QLatin1Char(',');
        text += QString::number(ids[i]);
    }
    return text + QLatin1Char('}');
}

// Rows for jsonb_to_recordset(), written straight into one text (QJsonArray
// copies itself for every row appended).
class JsonRows
{
public:
    void begin()
    {
        m_text += m_text.isEmpty() ? QLatin1Char('[') : QLatin1Char(',');
        m_text += QLatin1Char('{');
        m_first = true;
    }
    void end()
    {
        m_text += QLatin1Char('}');
        ++m_count;
    }
    void add(const char *name, qint64 value)
    {
        key(name);
        m_text += QString::number(value);
    }
    void add(const char *name, const QString &value)
    {
        key(name);
        m_text += QLatin1Char('"');
        for (const QChar c : value) {
            const ushort u = c.unicode();
            if (u == '"' || u == '\\') {
                m_text += QLatin1Char('\\');
                m_text += c;
            } else if (u < 0x20) {
                m_text += QString::asprintf("\\u%04x", u);
            } else {
                m_text += c;
            }
        }
        m_text += QLatin1Char('"');
    }
    void addNull(const char *name)
    {
        key(name);
        m_text += QLatin1String("null");
    }
    int count() const
    {
        return m_count;
    }
    QString text() const
    {
        return m_text.isEmpty() ? QStringLiteral("[]") : m_text + QLatin1Char(']');
    }

private:
    void key(const char *name)
    {
        if (!m_first)
            m_text += QLatin1Char(',');
        m_first = false;
        m_text += QLatin1Char('"');
        m_text += QLatin1String(name);
        m_text += QLatin1String("\":");
    }

    QString m_text;
    bool m_first = true;
    int m_count = 0;
};

// Entry fields as the batched statements read them with jsonb_to_recordset().
const char EntryRecord[] =
    "id bigint, owner_id bigint, type integer, title text, description text, start_at text, end_at text, access integer, display integer, "
    "priority integer, notime integer, complete integer, reminder bigint, reminderfired integer, recurringtype integer, occurevery integer, "
    "occurdays text, occurdaynumber integer, occurenddate text, occurendcount integer, seq bigint, changed_at text";
const char EntryFields[] =
    "owner_id, type, title, description, start_at, end_at, access, display, priority, notime, complete, reminder, reminderfired, recurringtype, "
    "occurevery, occurdays, occurdaynumber, occurenddate, occurendcount, seq, changed_at";
}

VelaStore::VelaStore()
{
    static QAtomicInt counter;
    m_connectionName = QStringLiteral("orvia-store-%1").arg(counter.fetchAndAddRelaxed(1));
}

VelaStore::~VelaStore()
{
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

QString VelaStore::redactUrl(const QString &url)
{
    if (!url.startsWith(QLatin1String("postgres")))
        return url;
    QUrl u(url);
    if (!u.isValid())
        return QStringLiteral("postgresql://(unreadable URL)");
    if (!u.password().isEmpty())
        u.setPassword(QStringLiteral("xxxxx"));
    QUrlQuery query(u);
    if (query.hasQueryItem(QStringLiteral("password"))) {
        query.removeAllQueryItems(QStringLiteral("password"));
        query.addQueryItem(QStringLiteral("password"), QStringLiteral("xxxxx"));
        u.setQuery(query);
    }
    return u.toString();
}

QSqlDatabase VelaStore::database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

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
    m_broken = false;
    if (!afterOpen() || !createSchema()) {
        const QString error = m_lastError;
        close();
        m_lastError = error;
        return false;
    }
    return true;
}

void VelaStore::close()
{
    dropStatements();
    m_queries.clear();
    m_pgPrepared = VelaPgPipeline::Prepared();
    m_inTransaction = false;
    if (QSqlDatabase::contains(m_connectionName)) {
        {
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

bool VelaStore::lockSchema()
{
    return true;
}

bool VelaStore::beginWriteTransaction()
{
    return execDirect(QStringLiteral("BEGIN"));
}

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
    auto failed = [&](VelaStore *which) {
        *error = which->lastError();
        target->rollback();
        rollback();
        return false;
    };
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
        if (!target->execDirect(QStringLiteral("DELETE FROM %1").arg(name)))
            return failed(target);
        QSqlQuery source(database());
        source.setForwardOnly(true);
        if (!source.exec(QStringLiteral("SELECT * FROM %1").arg(name))) {
            m_lastError = source.lastError().text();
            return failed(this);
        }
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
    commit();
    return true;
}

QStringList VelaStore::schemaStatements() const
{
    // Ids are never handed out twice: clients keep global ids, and attendee lists keep account ids.
    const QString id = traits().idColumn;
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
    s << QStringLiteral(
             "CREATE TABLE IF NOT EXISTS calendar_entries (calendar_id %1 NOT NULL, entry_id %1 NOT NULL REFERENCES entries(id) ON DELETE CASCADE, "
             "active INTEGER NOT NULL, seq %1 NOT NULL, PRIMARY KEY (calendar_id, entry_id))")
             .arg(big);
    s << QStringLiteral("CREATE INDEX IF NOT EXISTS calendar_entries_seq ON calendar_entries (calendar_id, seq)");
    s << QStringLiteral("CREATE INDEX IF NOT EXISTS calendar_entries_entry ON calendar_entries (entry_id)");
    return s;
}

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
    if (found && version.toInt() > SchemaVersion) {
        rollback();
        return fail(i18n("the database was made by a newer orvia-server (schema %1, this one knows %2)", version, SchemaVersion));
    }
    if (!found) {
        const QByteArray id = QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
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
    const QSqlError error = q.lastError();
    m_lastError = error.text();
    if (breaksConnection(error) || !database().isOpen())
        m_broken = true;
    q.finish();
    return false;
}

bool VelaStore::execDirect(const QString &sql)
{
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
    endBatch();
    m_meta.clear();
    if (!execControl(QStringLiteral("BEGIN")))
        return false;
    m_inTransaction = true;
    return true;
}

bool VelaStore::beginWrite()
{
    endBatch();
    m_meta.clear();
    if (!beginWriteTransaction())
        return false;
    m_inTransaction = true;
    return true;
}

bool VelaStore::commit()
{
    if (m_batch && !flushBatch()) {
        rollback();
        return false;
    }
    endBatch();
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
    endBatch();
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    m_meta.clear();
    for (auto it = m_queries.begin(); it != m_queries.end(); ++it)
        it.value().finish();
    const QString error = m_lastError;
    execDirect(QStringLiteral("ROLLBACK"));
    m_lastError = error;
}

bool VelaStore::execControl(const QString &sql)
{
    return execDirect(sql);
}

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
    m_meta.clear();
    for (auto it = m_queries.begin(); it != m_queries.end(); ++it)
        it.value().finish();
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
                m_meta.insert(row.text(0), text(row.text(1)));
            }))
            return false;
        const QString stored = m_meta.value(key);
        m_meta.insert(key, stored);
        *found = !stored.isNull();
        if (*found)
            *value = stored;
        return true;
    }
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
    if (m_batch) {
        *seq = m_batchSeq;
        return true;
    }
    QSqlQuery &q = query(QStringLiteral("SELECT value FROM counters WHERE name = 'seq'"));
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

bool VelaStore::nextSeq(qint64 *seq)
{
    if (m_batch) {
        // The batch holds the counter's row: nobody else can number a change before it commits.
        *seq = ++m_batchSeq;
        m_batchSeqTaken = true;
        return true;
    }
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
    if (m_batch) {
        // Accounts are removed only under the counter's lock, which the batch holds.
        VelaStoredAccount account;
        if (!this->account(owner, &account, ownerExists))
            return false;
        return !*ownerExists || nextSeq(seq);
    }
    // One statement checks the calendar and takes the number: under the
    // counter's lock, so an account removal cannot come in between.
    if (!execValues(QStringLiteral("UPDATE counters SET value = value + 1 WHERE name = 'seq' AND EXISTS (SELECT 1 FROM accounts WHERE id = ?) RETURNING value"),
                    {qint64(owner)},
                    seq,
                    ownerExists))
        return false;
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
    account->id = quint32(row.integer(first));
    account->name = row.text(first + 1);
    account->email = row.text(first + 2);
    account->type = int(row.integer(first + 3));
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
    if (m_batch) {
        auto it = m_batchAccounts.constFind(id);
        if (it != m_batchAccounts.constEnd()) {
            *found = it.value().has_value();
            if (*found)
                *account = *it.value();
            return true;
        }
    }
    QSqlQuery &q = query(QStringLiteral("SELECT id, name, email, type, pass_hash, default_right FROM accounts WHERE id = ?"));
    q.addBindValue(qint64(id));
    if (!exec(q))
        return false;
    *found = q.next();
    if (*found)
        accountFromQuery(q, account);
    q.finish();
    if (m_batch)
        m_batchAccounts.insert(id, *found ? std::optional<VelaStoredAccount>(*account) : std::nullopt);
    return true;
}

bool VelaStore::accounts(QList<VelaStoredAccount> *list)
{
    QSqlQuery &q = query(QStringLiteral("SELECT id, name, email, type, pass_hash, default_right FROM accounts ORDER BY name_key, id"));
    if (!exec(q))
        return false;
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
    const bool changed = ok && q.numRowsAffected() > 0;
    q.finish();
    return ok && (changed || fail(i18n("no account with id %1", id)));
}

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
    if (m_batch) {
        // The id now, the row with the batch's others.
        QSqlQuery &q = query(QStringLiteral("SELECT nextval(pg_get_serial_sequence('entries', 'id'))"));
        if (!exec(q))
            return false;
        const qint64 id = q.next() ? q.value(0).toLongLong() : 0;
        q.finish();
        if (id <= 0 || id > qint64(0xFFFFFFFFu))
            return fail(i18n("entry ids are exhausted"));
        entry->globalid = quint32(id);
        m_batchEntries.erase(entry->globalid);
        PendingEntry pending;
        pending.entry = std::make_unique<VelaEntry>(entry, true);
        pending.isNew = true;
        pending.hadAttendees = false;
        pending.seq = seq;
        pending.changedAt = nowText();
        m_pending.push_back(std::move(pending));
        return true;
    }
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
    if (id <= 0 || id > qint64(0xFFFFFFFFu))
        return fail(i18n("entry ids are exhausted"));
    entry->globalid = quint32(id);
    return writeAttendees(*entry);
}

bool VelaStore::updateEntry(const VelaEntry &entry, qint64 seq, bool hadAttendees)
{
    if (m_batch && pendingEntry(entry.globalid) && !flushBatch())
        return false;
    if (m_batch) {
        m_batchEntries.erase(entry.globalid);
        PendingEntry pending;
        pending.entry = std::make_unique<VelaEntry>(&entry, true);
        pending.hadAttendees = hadAttendees;
        pending.seq = seq;
        pending.changedAt = nowText();
        m_pending.push_back(std::move(pending));
        return true;
    }
    static const QString sql = QStringLiteral(
        "UPDATE entries SET owner_id = ?, type = ?, title = ?, description = ?, start_at = ?, end_at = ?, access = ?, display = ?, "
        "priority = ?, notime = ?, complete = ?, reminder = ?, reminderfired = ?, recurringtype = ?, occurevery = ?, occurdays = ?, "
        "occurdaynumber = ?, occurenddate = ?, occurendcount = ?, seq = ?, changed_at = ? WHERE id = ?");
    std::vector<QVariant> values = entryValues(entry, seq);
    values.push_back(qint64(entry.globalid));
    int changed = 0;
    if (!execValues(sql, values, nullptr, nullptr, &changed))
        return false;
    if (changed <= 0)
        return fail(i18n("no entry with id %1", entry.globalid));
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
    if (m_batch && !m_pending.empty() && m_pending.back().entry->globalid == globalid && !m_pending.back().calendarsSet) {
        PendingEntry &pending = m_pending.back();
        pending.calendarsSet = true;
        pending.calendars = active.values();
        std::sort(pending.calendars.begin(), pending.calendars.end());
        pending.seq = seq;
        return true;
    }
    if (m_batch && !flushBatch())
        return false;
    return writeCalendars(globalid, active, seq);
}

bool VelaStore::writeCalendars(quint32 globalid, const QSet<quint32> &active, qint64 seq)
{
    if (!execValues(QStringLiteral("UPDATE calendar_entries SET active = 0, seq = ? WHERE entry_id = ?"), {seq, qint64(globalid)}))
        return false;
    QList<quint32> ids = active.values();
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
    if (m_batch && !flushBatch())
        return false;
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
    if (m_batch) {
        // Written in this batch: read back from the table, as the rows come out of it.
        if (pendingEntry(globalid)) {
            if (!flushBatch())
                return false;
        } else {
            auto it = m_batchEntries.find(globalid);
            if (it != m_batchEntries.end()) {
                entry->reset(it->second ? new VelaEntry(it->second.get(), true) : nullptr);
                return true;
            }
        }
    }
    static const QString sql = QStringLiteral("SELECT %1, %2 FROM entries e LEFT JOIN attendees a ON a.entry_id = e.id WHERE e.id = ? ORDER BY a.pos")
                                   .arg(QLatin1String(EntryColumns), QLatin1String(AttendeeColumns));
    VelaEntryVector list;
    if (!selectEntries(sql, {qint64(globalid)}, &list))
        return false;
    entry->reset(list.empty() ? nullptr : list.front().release());
    return true;
}

bool VelaStore::calendarEntries(quint32 calendar, bool total, qint64 after, qint64 upto, VelaEntryVector *entries)
{
    if (m_batch && !flushBatch())
        return false;
    static const QString head =
        QStringLiteral("SELECT %1, %2 FROM calendar_entries c JOIN entries e ON e.id = c.entry_id LEFT JOIN attendees a ON a.entry_id = e.id ")
            .arg(QLatin1String(EntryColumns), QLatin1String(AttendeeColumns));
    if (total) {
        static const QString sql = head
            + QStringLiteral("WHERE c.calendar_id = ? AND c.active = 1 AND c.seq <= ? AND e.type <> -1 AND %1 ORDER BY e.id, a.pos")
                  .arg(QLatin1String(NotDeclined));
        return selectEntries(sql, {qint64(calendar), upto}, entries);
    }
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
    q.addBindValue(utc.toUTC().toString(Qt::ISODate));
    if (!exec(q))
        return false;
    *seq = q.next() && !q.value(0).isNull() ? q.value(0).toLongLong() : 0;
    q.finish();
    return true;
}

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
    QSqlQuery &q = query(QStringLiteral("DELETE FROM entries WHERE type = -1 AND seq <= ?"));
    q.addBindValue(seq);
    if (!exec(q))
        return false;
    *removed = q.numRowsAffected();
    q.finish();
    return setMetaValue(QStringLiteral("purge-seq"), QString::number(qMax(old, seq)));
}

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
    if (text.size() != 16 || text.at(10) != QLatin1Char(' ') || !d.isValid())
        return QDateTime();
    const QTime t(text.midRef(11, 2).toInt(), text.midRef(14, 2).toInt());
    return QDateTime(d, t);
}

QDate VelaStore::parseSortableDate(const QString &text)
{
    if (text.size() != 10)
        return QDate();
    return QDate(text.leftRef(4).toInt(), text.midRef(5, 2).toInt(), text.midRef(8, 2).toInt());
}

void VelaStore::endBatch()
{
    m_batch = false;
    m_batchSeqTaken = false;
    m_batchAccounts.clear();
    m_batchEntries.clear();
    m_pending.clear();
}

bool VelaStore::pendingEntry(quint32 globalid) const
{
    for (const PendingEntry &p : m_pending) {
        if (p.entry->globalid == globalid)
            return true;
    }
    return false;
}

namespace
{
// A row of a pipeline's statement as libpq hands it over, its columns counted from first.
class PipelineRow : public VelaStore::Row
{
public:
    PipelineRow(const VelaPgPipeline &p, int statement, int row, int first = 0)
        : m_p(p)
        , m_statement(statement)
        , m_row(row)
        , m_first(first)
    {
    }
    bool isNull(int i) const override
    {
        return m_p.isNull(m_statement, m_row, m_first + i);
    }
    qint64 integer(int i) const override
    {
        return m_p.number(m_statement, m_row, m_first + i);
    }
    QString text(int i) const override
    {
        return m_p.text(m_statement, m_row, m_first + i);
    }

private:
    const VelaPgPipeline &m_p;
    int m_statement;
    int m_row;
    int m_first;
};

void readPipelineEntryRow(const VelaPgPipeline &p, int statement, int row, int first, VelaEntryVector *entries, VelaEntry **last)
{
    VelaEntryRow::read(PipelineRow(p, statement, row, first), entries, true, last);
}

QByteArray utf8(const QString &s)
{
    return s.toUtf8();
}
}

bool VelaStore::runPipeline(VelaPgPipeline &p)
{
    const bool sent = p.run();
    if (sent && p.firstFailure() < 0) {
        ++m_statementsDone;
        return true;
    }
    m_lastError = p.errorText();
    // As exec(): a PostgreSQL connection that failed is rebuilt before the next request.
    m_broken = true;
    return false;
}

bool VelaStore::pipelinesBatches() const
{
    return false;
}

bool VelaStore::beginBatch(const BatchKeys &keys)
{
    if (!pipelinesBatches())
        return beginWrite();
    endBatch();
    m_meta.clear();
    // One round trip: the transaction, the counter's row and then the rows
    // the requests will read. Once the counter is locked no other writer
    // numbers a change or removes an account until this transaction ends, so
    // what is read after it stays true for the whole batch. The meta values
    // come along.
    VelaPgPipeline p(database(), &m_pgPrepared);
    p.add("BEGIN");
    // The batch's statements take arrays and JSON rows, which make the planner
    // plan them again for every call (0.4-0.5 ms each) rather than keep a plan
    // that is as good; the writer's lookups by key plan the same either way.
    p.add("SET LOCAL plan_cache_mode = force_generic_plan");
    const int lock = p.add("SELECT c.value, m.key, m.value FROM counters c LEFT JOIN meta m ON true WHERE c.name = 'seq' FOR UPDATE OF c");
    // Entries with their attendees and then the accounts, in one statement:
    // account rows have no entry id and come first.
    static const QByteArray rowsSql = QStringLiteral(
                                          "SELECT %1, %2, a.pos, CAST(NULL AS bigint), CAST(NULL AS text), CAST(NULL AS text), CAST(NULL AS integer), "
                                          "CAST(NULL AS text), CAST(NULL AS integer) FROM entries e LEFT JOIN attendees a ON a.entry_id = e.id "
                                          "WHERE e.id = ANY (CAST($1 AS bigint[])) UNION ALL SELECT %3, id, name, email, type, pass_hash, default_right "
                                          "FROM accounts WHERE id = ANY (CAST($2 AS bigint[])) ORDER BY 1 NULLS FIRST, %4")
                                          .arg(QLatin1String(EntryColumns), QLatin1String(AttendeeColumns))
                                          .arg(QString(QStringLiteral("NULL, ")).repeated(EntryColumnCount + 7).chopped(2))
                                          .arg(EntryColumnCount + 7)
                                          .toUtf8();
    const bool readRows = !keys.accounts.empty() || !keys.entries.empty();
    const int rows = readRows ? p.add(rowsSql, {utf8(idArray(keys.entries)), utf8(idArray(keys.accounts))}) : -1;
    // Whatever part of it ran, rollback() ends it.
    m_inTransaction = true;
    if (!runPipeline(p))
        return false;
    if (p.rows(lock) == 0)
        return fail(i18n("the change counter is missing"));
    for (int r = 0; r < p.rows(lock); ++r) {
        m_batchSeq = p.number(lock, r, 0);
        if (!p.isNull(lock, r, 1))
            m_meta.insert(p.text(lock, r, 1), text(p.text(lock, r, 2)));
    }
    m_batch = true;
    if (!readRows)
        return true;
    for (quint32 id : keys.accounts)
        m_batchAccounts.insert(id, std::nullopt);
    for (quint32 id : keys.entries)
        m_batchEntries[id];
    VelaEntryVector list;
    VelaEntry *current = nullptr;
    for (int r = 0; r < p.rows(rows); ++r) {
        if (p.isNull(rows, r, 0)) {
            VelaStoredAccount account;
            accountFromRow(PipelineRow(p, rows, r), &account, EntryColumnCount + 7);
            m_batchAccounts.insert(account.id, account);
        } else {
            readPipelineEntryRow(p, rows, r, 0, &list, &current);
        }
    }
    for (VelaEntryPtr &e : list) {
        const quint32 id = e->globalid;
        m_batchEntries[id] = std::move(e);
    }
    return true;
}

bool VelaStore::addPendingWrites(VelaPgPipeline &p, int *updatedCount)
{
    JsonRows inserted;
    JsonRows updated;
    JsonRows attendees;
    JsonRows cleared;
    JsonRows calendars;
    std::vector<quint32> replaced;
    std::vector<quint32> clearedIds;
    std::vector<quint32> updatedIds;
    for (const PendingEntry &pending : m_pending) {
        const VelaEntry &e = *pending.entry;
        JsonRows &row = pending.isNew ? inserted : updated;
        row.begin();
        row.add("id", qint64(e.globalid));
        row.add("owner_id", qint64(e.user));
        row.add("type", e.type);
        row.add("title", text(e.title));
        row.add("description", text(e.description));
        row.add("start_at", sortableDateTime(e.start));
        row.add("end_at", sortableDateTime(e.end));
        row.add("access", e.access);
        row.add("display", e.display);
        row.add("priority", e.priority);
        row.add("notime", e.notime ? 1 : 0);
        row.add("complete", e.complete ? 1 : 0);
        row.add("reminder", qint64(e.reminder));
        row.add("reminderfired", e.reminderfired ? 1 : 0);
        row.add("recurringtype", e.recurringtype);
        row.add("occurevery", e.occurevery);
        row.add("occurdays", text(joinInts(e.occurdays)));
        row.add("occurdaynumber", e.occurdaynumber);
        if (e.occurenddate.isValid())
            row.add("occurenddate", sortableDate(e.occurenddate));
        else
            row.addNull("occurenddate");
        row.add("occurendcount", e.occurendcount);
        row.add("seq", pending.seq);
        row.add("changed_at", pending.changedAt);
        row.end();
        if (!pending.isNew)
            updatedIds.push_back(e.globalid);
        if (!pending.isNew && pending.hadAttendees)
            replaced.push_back(e.globalid);
        int pos = 0;
        for (const VelaAccount *a : e.accounts) {
            if (!a)
                continue;
            attendees.begin();
            attendees.add("entry_id", qint64(e.globalid));
            attendees.add("pos", pos++);
            attendees.add("account_id", qint64(a->id));
            attendees.add("name", text(a->name));
            attendees.add("email", text(a->email));
            attendees.add("type", a->type);
            attendees.add("status", a->status);
            attendees.add("role", a->attendee);
            attendees.end();
        }
        if (!pending.calendarsSet)
            continue;
        if (!pending.isNew) {
            cleared.begin();
            cleared.add("id", qint64(e.globalid));
            cleared.add("seq", pending.seq);
            cleared.end();
            clearedIds.push_back(e.globalid);
        }
        for (quint32 calendar : pending.calendars) {
            calendars.begin();
            calendars.add("calendar_id", qint64(calendar));
            calendars.add("entry_id", qint64(e.globalid));
            calendars.add("seq", pending.seq);
            calendars.end();
        }
    }
    static const QByteArray insertSql =
        QStringLiteral("INSERT INTO entries (id, %1) SELECT id, %1 FROM jsonb_to_recordset(CAST($1 AS jsonb)) AS x(%2) ORDER BY id")
            .arg(QLatin1String(EntryFields), QLatin1String(EntryRecord))
            .toUtf8();
    if (inserted.count() > 0)
        p.add(insertSql, {utf8(inserted.text())});
    if (!replaced.empty())
        p.add("DELETE FROM attendees WHERE entry_id = ANY (CAST($1 AS bigint[]))", {utf8(idArray(replaced))});
    if (attendees.count() > 0)
        p.add(
            "INSERT INTO attendees (entry_id, pos, account_id, name, email, type, status, role) "
            "SELECT entry_id, pos, account_id, name, email, type, status, role FROM jsonb_to_recordset(CAST($1 AS jsonb)) "
            "AS x(entry_id bigint, pos integer, account_id bigint, name text, email text, type integer, status integer, role integer)",
            {utf8(attendees.text())});
    // Entry rows, calendar rows and the counter in one statement. The calendar
    // rows an entry keeps are set by the insert, those it lost by the update,
    // so that no row is written twice by it. A row that is not there fails
    // the statement, so that a commit sent along with it does not happen.
    // Entry rows are found by their ids, whatever plan the statement gets: the
    // generic plan took the JSON rows for a hundred and read the whole table.
    static const QByteArray writeSql = [] {
        QStringList sets;
        for (const QString &field : QString::fromLatin1(EntryFields).split(QStringLiteral(", ")))
            sets << QStringLiteral("%1 = x.%1").arg(field);
        return QStringLiteral(
                   "WITH u AS (UPDATE entries e SET %1 FROM jsonb_to_recordset(CAST($1 AS jsonb)) AS x(%2) WHERE e.id = x.id AND e.id = ANY (CAST($7 AS "
                   "bigint[])) RETURNING 1), "
                   "n AS (SELECT * FROM jsonb_to_recordset(CAST($2 AS jsonb)) AS x(calendar_id bigint, entry_id bigint, seq bigint)), "
                   "off AS (UPDATE calendar_entries c SET active = 0, seq = x.seq FROM jsonb_to_recordset(CAST($3 AS jsonb)) "
                   "AS x(id bigint, seq bigint) WHERE c.entry_id = ANY (CAST($6 AS bigint[])) AND c.entry_id = x.id AND NOT EXISTS "
                   "(SELECT 1 FROM n WHERE n.calendar_id = c.calendar_id AND n.entry_id = c.entry_id) RETURNING 1), "
                   "k AS (UPDATE counters SET value = CAST($4 AS bigint) WHERE name = 'seq' AND CAST($4 AS bigint) IS NOT NULL RETURNING 1), "
                   "i AS (INSERT INTO calendar_entries (calendar_id, entry_id, active, seq) SELECT calendar_id, entry_id, 1, seq FROM n "
                   "ON CONFLICT (calendar_id, entry_id) DO UPDATE SET active = 1, seq = excluded.seq RETURNING 1) "
                   "SELECT CAST(CASE WHEN (SELECT count(*) FROM u) = CAST($5 AS bigint) "
                   "AND (SELECT count(*) FROM k) = (CASE WHEN CAST($4 AS bigint) IS NULL THEN 0 ELSE 1 END) "
                   "THEN '1' ELSE 'an entry or the change counter was not there to update' END AS integer)")
            .arg(sets.join(QStringLiteral(", ")), QLatin1String(EntryRecord))
            .toUtf8();
    }();
    p.add(writeSql,
          {utf8(updated.text()),
           utf8(calendars.text()),
           utf8(cleared.text()),
           m_batchSeqTaken ? VelaPgPipeline::number(m_batchSeq) : VelaPgPipeline::Value(),
           VelaPgPipeline::number(updated.count()),
           utf8(idArray(clearedIds)),
           utf8(idArray(updatedIds))});
    if (updatedCount)
        *updatedCount = updated.count();
    return true;
}

void VelaStore::pendingWritten()
{
    m_pending.clear();
    m_batchSeqTaken = false;
}

bool VelaStore::flushBatch()
{
    if (!m_batch || (m_pending.empty() && !m_batchSeqTaken))
        return true;
    // Whatever fails here fails the whole batch, which then runs request by request.
    VelaPgPipeline p(database(), &m_pgPrepared);
    if (!addPendingWrites(p, nullptr) || !runPipeline(p))
        return false;
    pendingWritten();
    return true;
}

VelaStore::BatchEnd VelaStore::commitBatch(std::vector<ChangeQuery> &queries)
{
    if (!m_batch || !pipelinesBatches()) {
        if (!flushBatch())
            return BatchEnd::WritesFailed;
        return commit() ? BatchEnd::Committed : BatchEnd::CommitFailed;
    }
    // The writes, what each synchronisation sends back as the writes left it,
    // and the commit: one round trip. The large answers come last, after the
    // database has read every statement sent.
    VelaPgPipeline p(database(), &m_pgPrepared);
    if ((!m_pending.empty() || m_batchSeqTaken) && !addPendingWrites(p, nullptr))
        return BatchEnd::WritesFailed;
    static const QByteArray changesSql =
        QStringLiteral(
            "SELECT j.n, %1, %2 FROM unnest(CAST($1 AS bigint[]), CAST($2 AS bigint[]), CAST($3 AS bigint[])) "
            "WITH ORDINALITY AS j(calendar_id, after, upto, n) CROSS JOIN LATERAL (SELECT c.entry_id FROM calendar_entries c "
            "WHERE c.calendar_id = j.calendar_id AND c.seq > j.after AND c.seq <= j.upto OFFSET 0) c JOIN entries e ON e.id = c.entry_id "
            "LEFT JOIN attendees a ON a.entry_id = e.id ORDER BY j.n, e.id, a.pos")
            .arg(QLatin1String(EntryColumns), QLatin1String(AttendeeColumns))
            .toUtf8();
    // The changes since a stamp, for the whole batch in one statement. A full
    // calendar is left to the worker after the commit: it may be large, and
    // reading it here would hold every writer of the database off meanwhile.
    std::vector<size_t> changed;
    std::vector<quint32> calendarIds;
    QByteArray after = "{";
    QByteArray upto = "{";
    for (size_t i = 0; i < queries.size(); ++i) {
        const ChangeQuery &q = queries[i];
        if (q.total)
            continue;
        if (!changed.empty()) {
            after += ',';
            upto += ',';
        }
        changed.push_back(i);
        calendarIds.push_back(q.calendar);
        after += QByteArray::number(q.after);
        upto += QByteArray::number(q.upto);
    }
    const int changes = changed.empty() ? -1 : p.add(changesSql, {utf8(idArray(calendarIds)), after + '}', upto + '}'});
    const int commitIndex = p.add("COMMIT");
    const bool sent = p.run();
    const int failed = sent ? p.firstFailure() : commitIndex;
    if (failed >= 0) {
        m_lastError = p.errorText();
        m_broken = true;
        if (failed < commitIndex)
            return BatchEnd::WritesFailed;
        // A COMMIT that failed ended the transaction, as one whose answer never came will.
        endBatch();
        m_inTransaction = false;
        m_meta.clear();
        return BatchEnd::CommitFailed;
    }
    endBatch();
    m_inTransaction = false;
    m_meta.clear();
    for (size_t i : changed)
        queries[i].entries->clear();
    VelaEntry *current = nullptr;
    qint64 query = -1;
    for (int r = 0; r < p.rows(changes); ++r) {
        const qint64 n = p.number(changes, r, 0) - 1;
        if (n < 0 || n >= qint64(changed.size()))
            continue;
        if (n != query) {
            query = n;
            current = nullptr;
        }
        readPipelineEntryRow(p, changes, r, 1, queries[changed[size_t(n)]].entries, &current);
    }
    for (size_t i : changed) {
        if (queries[i].read)
            *queries[i].read = true;
    }
    return BatchEnd::Committed;
}

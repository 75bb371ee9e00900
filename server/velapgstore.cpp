// SPDX-License-Identifier: GPL-2.0-or-later
#include "velapgstore.h"

#include <KLocalizedString>

#include <QRegularExpression>

#include <QUrl>
#include <QUrlQuery>
#include <algorithm>

#include "velaentryrow.h"

namespace
{
using VelaEntryRow::AttendeeColumns;
using VelaEntryRow::EntryColumnCount;
using VelaEntryRow::EntryColumns;

// A PostgreSQL array literal of ids, bound as one text value.
QString idArray(const std::vector<quint32> &ids)
{
    // Ids are plain digits, so nothing needs quoting: 3 and 7 give {3,7}. An empty vector gives
    // {}, a valid array that = ANY matches with no row, so callers may bind it without a special
    // case.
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
    // The add calls for one row belong between begin() and end(). The first row opens the array
    // and later ones put a comma before themselves; the closing bracket is left to text(), so
    // m_text is an unfinished array while rows are collected.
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
    // Closes a copy, leaving m_text open. Without rows the result is an empty array, which
    // jsonb_to_recordset() expands to no rows; the combined write statement depends on this when a
    // batch has nothing for one of its lists.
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
// The names of EntryRecord without id, in a form usable as a column list. The SET list of the
// update is made by splitting this text at comma and space, so the separator must stay exactly
// that. A new column has to go into both constants and into the rows built by addPendingWrites():
// a key missing from the JSON would be written as NULL.
const char EntryFields[] =
    "owner_id, type, title, description, start_at, end_at, access, display, priority, notime, complete, reminder, reminderfired, recurringtype, "
    "occurevery, occurdays, occurdaynumber, occurenddate, occurendcount, seq, changed_at";
// A row of a pipeline's statement as libpq hands it over, its columns counted from first.
class PipelineRow : public VelaStore::Row
{
public:
    // Keeps a reference, so the pipeline must outlive the row. An offset of 1, for instance, makes
    // column 0 of this row the statement's column 1, which skips a leading query number.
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

// A joined entry with three attendees arrives as three rows. Callers hand in the same last pointer
// from row to row and have the database sort by entry id, so that rows of one entry follow each
// other.
void readPipelineEntryRow(const VelaPgPipeline &p, int statement, int row, int first, VelaEntryVector *entries, VelaEntry **last)
{
    VelaEntryRow::read(PipelineRow(p, statement, row, first), entries, true, last);
}

QByteArray utf8(const QString &s)
{
    return s.toUtf8();
}
}

VelaPgStore::VelaPgStore() = default;

// Members are assigned while the URL is read, so after a false return they may hold part of the
// rejected URL. Options are appended to m_options and not cleared first.
bool VelaPgStore::parseUrl(const QString &text, QString *error)
{
    const QUrl url(text, QUrl::StrictMode);
    // The URL may contain a password, so the message quotes it through redactUrl().
    auto bad = [&](const QString &why) {
        if (error)
            *error = i18n("%1: %2", redactUrl(text), why);
        return false;
    };
    if (!url.isValid())
        return bad(i18n("not a valid URL"));
    // The port is -1 when the URL names none; describe() and configure() treat anything not above
    // 0 as unset.
    m_host = url.host();
    m_port = url.port(-1);
    m_user = url.userName(QUrl::FullyDecoded);
    m_password = url.password(QUrl::FullyDecoded);
    m_database = url.path(QUrl::FullyDecoded);
    // A path of /orvia becomes orvia. A slash still present after that, as in /a/b, means more
    // than one name and is refused below.
    if (m_database.startsWith(QLatin1Char('/')))
        m_database = m_database.mid(1);
    if (m_database.isEmpty() || m_database.contains(QLatin1Char('/')))
        return bad(i18n("the URL must name one database, as in postgresql://host/orvia"));

    // Only plain keyword values reach libpq's connection string, so nothing
    // from the URL can add keywords of its own.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:+-]*$"));
    static const QStringList allowed = {QStringLiteral("sslmode"),
                                        QStringLiteral("sslrootcert"),
                                        QStringLiteral("sslcert"),
                                        QStringLiteral("sslkey"),
                                        QStringLiteral("sslcrl"),
                                        QStringLiteral("connect_timeout"),
                                        QStringLiteral("application_name"),
                                        QStringLiteral("target_session_attrs"),
                                        QStringLiteral("keepalives"),
                                        QStringLiteral("keepalives_idle"),
                                        QStringLiteral("service")};
    bool haveTimeout = false;
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    for (const auto &item : items) {
        // Parameters come after the parts before the question mark and replace them. A socket
        // directory has to be given this way, since a path cannot stand in the host position of a
        // URL.
        if (item.first == QLatin1String("host")) {
            m_host = item.second;
        } else if (item.first == QLatin1String("port")) {
            bool ok = false;
            m_port = item.second.toInt(&ok);
            if (!ok || m_port <= 0 || m_port > 65535)
                return bad(i18n("bad port"));
        } else if (item.first == QLatin1String("user")) {
            m_user = item.second;
        } else if (item.first == QLatin1String("password")) {
            m_password = item.second;
        } else if (allowed.contains(item.first)) {
            // configure() joins the options with semicolons, so a value holding one would be split
            // into two options. A value such as verify-full passes, one with a space or semicolon
            // does not, and an empty one is accepted.
            if (!plain.match(item.second).hasMatch())
                return bad(i18n("the value of %1 has characters that are not accepted", item.first));
            m_options << item.first + QLatin1Char('=') + item.second;
            haveTimeout = haveTimeout || item.first == QLatin1String("connect_timeout");
        } else {
            return bad(i18n("unknown parameter %1", item.first));
        }
    }
    // Without a limit of its own, a connection attempt to a host that does not answer could block
    // for as long as the system lets it. A value from the URL takes precedence.
    if (!haveTimeout)
        m_options << QStringLiteral("connect_timeout=10");
    if (!m_options.contains(QStringLiteral("application_name=orvia-server")) && !std::any_of(m_options.cbegin(), m_options.cend(), [](const QString &o) {
            return o.startsWith(QLatin1String("application_name="));
        }))
        m_options << QStringLiteral("application_name=orvia-server");
    return true;
}

// Leaves out user and password. With host db1 and port 5433 the place reads db1:5433; a socket
// directory given as the host is shown as its path.
QString VelaPgStore::describe() const
{
    QString where = m_host.isEmpty() ? QStringLiteral("local socket") : m_host;
    if (m_port > 0)
        where += QLatin1Char(':') + QString::number(m_port);
    return QStringLiteral("PostgreSQL database %1 on %2").arg(m_database, where);
}

bool VelaPgStore::configure(QSqlDatabase &db)
{
    // Parts the URL left out are not set at all, so libpq can use its own defaults, the
    // environment or the service option for them. The database name is set unconditionally, as
    // parseUrl() refuses an empty one.
    if (!m_host.isEmpty())
        db.setHostName(m_host);
    if (m_port > 0)
        db.setPort(m_port);
    db.setDatabaseName(m_database);
    if (!m_user.isEmpty())
        db.setUserName(m_user);
    if (!m_password.isEmpty())
        db.setPassword(m_password);
    db.setConnectOptions(m_options.join(QLatin1Char(';')));
    return true;
}

bool VelaPgStore::afterOpen()
{
    // Short statements only; a stuck lock must not hang a request for ever.
    return execDirect(QStringLiteral("SET lock_timeout = '20s'")) && execDirect(QStringLiteral("SET statement_timeout = '60s'"))
        && execDirect(QStringLiteral("SET client_min_messages = warning"));
}

// The lock is held until the surrounding transaction ends, so this has to be called inside one; in
// autocommit mode it would be released as soon as the SELECT finished. The number is the key
// servers meet on and must be the same in all of them.
bool VelaPgStore::lockSchema()
{
    // Several servers may start at once on one database.
    return execDirect(QStringLiteral("SELECT pg_advisory_xact_lock(7061726)"));
}

bool VelaPgStore::afterCopy()
{
    // Rows came with their ids; the identity columns go on after the highest.
    for (const char *table : {"accounts", "entries"}) {
        // The last argument false makes the given value itself the next one handed out. With a
        // highest id of 41 the next row gets 42, and in an empty table it gets 1. Without this
        // step new rows would collide with copied ids.
        const QString sql =
            QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'id'), COALESCE((SELECT MAX(id) FROM %1), 0) + 1, false)").arg(QLatin1String(table));
        if (!execDirect(sql))
            return false;
    }
    return true;
}

VelaStore::Traits VelaPgStore::traits() const
{
    // BY DEFAULT, not ALWAYS, because ids are also written explicitly: insertEntry() draws one
    // from the sequence first and the batch's INSERT names it.
    return {QStringLiteral("QPSQL"),
            QStringLiteral("PostgreSQL"),
            QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"),
            QStringLiteral("BIGINT")};
}

bool VelaPgStore::breaksConnection(const QSqlError &) const
{
    return true;
}

// The batch pipelines share m_prepared. PostgreSQL keeps prepared statements per session, so what
// was noted for one connection does not hold for the next.
void VelaPgStore::dropStatements()
{
    m_prepared = VelaPgPipeline::Prepared();
}

// Queued writes exist only in memory, so they have to reach the database before the transaction is
// committed. If they cannot be written, the whole transaction is undone and nothing of it is
// committed.
bool VelaPgStore::commit()
{
    if (m_batch && !flushBatch()) {
        rollback();
        return false;
    }
    return VelaStore::commit();
}

// Within a batch the answer includes numbers already given out that the counters table does not
// show yet.
bool VelaPgStore::currentSeq(qint64 *seq)
{
    if (!m_batch)
        return VelaStore::currentSeq(seq);
    *seq = m_batchSeq;
    return true;
}

// With 100 read from the counter, two calls give 101 and 102 while the table still says 100; the
// next flush or commitBatch() writes 102. The taken flag makes that happen even when no entry
// write is queued.
bool VelaPgStore::nextSeq(qint64 *seq)
{
    if (!m_batch)
        return VelaStore::nextSeq(seq);
    // The batch holds the counter's row: nobody else can number a change before it commits.
    *seq = ++m_batchSeq;
    m_batchSeqTaken = true;
    return true;
}

// An owner who does not exist is not an error: the call returns true with *ownerExists false,
// takes no number and leaves *seq alone.
bool VelaPgStore::nextSeqFor(quint32 owner, qint64 *seq, bool *ownerExists)
{
    if (!m_batch)
        return VelaStore::nextSeqFor(owner, seq, ownerExists);
    // Accounts are removed only under the counter's lock, which the batch holds.
    VelaStoredAccount account;
    if (!this->account(owner, &account, ownerExists))
        return false;
    return !*ownerExists || nextSeq(seq);
}

bool VelaPgStore::account(quint32 id, VelaStoredAccount *account, bool *found)
{
    if (!m_batch)
        return VelaStore::account(id, account, found);
    // The cache tells three cases apart: no key means not looked up yet, an empty optional means
    // known to be missing, and a value is the account. A missing account is remembered too, so
    // asking again costs no query. *account is left untouched when nothing is found.
    auto it = m_batchAccounts.constFind(id);
    if (it != m_batchAccounts.constEnd()) {
        *found = it.value().has_value();
        if (*found)
            *account = *it.value();
        return true;
    }
    if (!VelaStore::account(id, account, found))
        return false;
    m_batchAccounts.insert(id, *found ? std::optional<VelaStoredAccount>(*account) : std::nullopt);
    return true;
}

bool VelaPgStore::insertEntry(VelaEntry *entry, qint64 seq)
{
    if (!m_batch)
        return VelaStore::insertEntry(entry, seq);
    // The id now, the row with the batch's others.
    QSqlQuery &q = query(QStringLiteral("SELECT nextval(pg_get_serial_sequence('entries', 'id'))"));
    if (!exec(q))
        return false;
    // No row yields 0, which the range check refuses. The upper bound is 4294967295, since a
    // larger id would be cut when stored in the 32-bit globalid. Sequences are not rolled back, so
    // an abandoned batch leaves a gap in the ids.
    const qint64 id = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    if (id <= 0 || id > qint64(0xFFFFFFFFu))
        return fail(i18n("entry ids are exhausted"));
    entry->globalid = quint32(id);
    addPending(*entry, true, false, seq);
    return true;
}

bool VelaPgStore::updateEntry(const VelaEntry &entry, qint64 seq, bool hadAttendees)
{
    if (!m_batch)
        return VelaStore::updateEntry(entry, seq, hadAttendees);
    // An entry may be queued only once. Its row must exist before an update can find it, and two
    // JSON rows with one id would update a single row while the statement expects two, which makes
    // it fail. Flushing first turns the second write into an ordinary update.
    if (pendingEntry(entry.globalid) && !flushBatch())
        return false;
    addPending(entry, false, hadAttendees, seq);
    return true;
}

void VelaPgStore::addPending(const VelaEntry &entry, bool isNew, bool hadAttendees, qint64 seq)
{
    // The copy read at the start of the batch is out of date now. Dropping it makes a later
    // loadEntry() go to the table, after a flush, instead of returning old values.
    m_batchEntries.erase(entry.globalid);
    PendingEntry pending;
    // The queue owns its own VelaEntry, because the statements are built later, when the caller
    // may have changed or destroyed the one passed in. The change time is likewise taken now, not
    // at the flush.
    pending.entry = std::make_unique<VelaEntry>(&entry, true);
    pending.isNew = isNew;
    pending.hadAttendees = hadAttendees;
    pending.seq = seq;
    pending.changedAt = nowText();
    m_pending.push_back(std::move(pending));
}

bool VelaPgStore::loadEntry(quint32 globalid, VelaEntryPtr *entry)
{
    if (m_batch) {
        // Written in this batch: read back from the table, as the rows come out of it.
        if (pendingEntry(globalid)) {
            if (!flushBatch())
                return false;
        } else {
            auto it = m_batchEntries.find(globalid);
            if (it != m_batchEntries.end()) {
                // A null in the cache means the row is known not to exist; the caller gets an
                // empty pointer and true, since the lookup itself worked. Otherwise a copy is
                // handed out, so changes made by the caller do not reach the cached entry.
                entry->reset(it->second ? new VelaEntry(it->second.get(), true) : nullptr);
                return true;
            }
        }
    }
    return VelaStore::loadEntry(globalid, entry);
}

// The answer comes from the table, so queued calendar changes have to be there first. Outside a
// batch flushBatch() returns true at once.
bool VelaPgStore::entryCalendars(quint32 globalid, QSet<quint32> *calendars)
{
    return flushBatch() && VelaStore::entryCalendars(globalid, calendars);
}

bool VelaPgStore::calendarEntries(quint32 calendar, bool total, qint64 after, qint64 upto, VelaEntryVector *entries)
{
    return flushBatch() && VelaStore::calendarEntries(calendar, total, after, upto, entries);
}

bool VelaPgStore::setCalendars(quint32 globalid, const QSet<quint32> &active, qint64 seq)
{
    // Joins the calendars to the entry write queued just before, so both go out together. This
    // works only for the last queued entry and once; in other cases the queue is flushed and the
    // calendars are written directly. The seq given here also replaces the entry's own.
    if (m_batch && !m_pending.empty() && m_pending.back().entry->globalid == globalid && !m_pending.back().calendarsSet) {
        PendingEntry &pending = m_pending.back();
        pending.calendarsSet = true;
        pending.calendars = active.values();
        // A QSet has no defined order; sorting makes the order in which rows are sent repeatable.
        std::sort(pending.calendars.begin(), pending.calendars.end());
        pending.seq = seq;
        return true;
    }
    if (!flushBatch())
        return false;
    // An empty set or several calendars are left to the base class, since the statement below
    // switches on exactly one.
    if (active.size() != 1)
        return VelaStore::setCalendars(globalid, active, seq);
    // The usual case in one round trip: the two parts touch different rows.
    const quint32 calendar = *active.cbegin();
    // Moving entry 5 from calendar 2 to 3 sets row (2, 5) inactive and inserts or reactivates (3,
    // 5), both with the new seq. The <> condition keeps the two parts apart, as PostgreSQL does
    // not support changing one row twice in a single statement.
    QSqlQuery &q =
        query(QStringLiteral("WITH off AS (UPDATE calendar_entries SET active = 0, seq = ? WHERE entry_id = ? AND calendar_id <> ?) "
                             "INSERT INTO calendar_entries (calendar_id, entry_id, active, seq) VALUES (?, ?, 1, ?) "
                             "ON CONFLICT (calendar_id, entry_id) DO UPDATE SET active = 1, seq = excluded.seq"));
    // Values are bound by position: the first three belong to the UPDATE, the last three to the
    // INSERT, which takes the calendar before the entry.
    q.addBindValue(seq);
    q.addBindValue(qint64(globalid));
    q.addBindValue(qint64(calendar));
    q.addBindValue(qint64(calendar));
    q.addBindValue(qint64(globalid));
    q.addBindValue(seq);
    if (!exec(q))
        return false;
    q.finish();
    return true;
}

// Throws queued writes away without sending them, so it must come after a flush or when the
// transaction is given up.
void VelaPgStore::transactionEnds()
{
    m_batch = false;
    m_batchSeqTaken = false;
    m_batchAccounts.clear();
    m_batchEntries.clear();
    m_pending.clear();
}

bool VelaPgStore::pendingEntry(quint32 globalid) const
{
    for (const PendingEntry &p : m_pending) {
        if (p.entry->globalid == globalid)
            return true;
    }
    return false;
}

bool VelaPgStore::runPipeline(VelaPgPipeline &p)
{
    const bool sent = p.run();
    // run() tells whether the exchange took place, firstFailure() whether a statement in it was
    // refused; success needs both, with a negative index meaning none failed. A whole pipeline
    // counts as one statement done.
    if (sent && p.firstFailure() < 0) {
        ++m_statementsDone;
        return true;
    }
    m_lastError = p.errorText();
    // As exec(): a PostgreSQL connection that failed is rebuilt before the next request.
    m_broken = true;
    return false;
}

bool VelaPgStore::beginBatch(const BatchKeys &keys)
{
    // Nothing cached or queued by an earlier transaction may carry over into this one.
    transactionEnds();
    m_meta.clear();
    // One round trip: the transaction, the counter's row and then the rows
    // the requests will read. Once the counter is locked no other writer
    // numbers a change or removes an account until this transaction ends, so
    // what is read after it stays true for the whole batch. The meta values
    // come along.
    VelaPgPipeline p(database(), &m_prepared);
    // BEGIN travels in the pipeline, so m_inTransaction has to be set by hand further down. SET
    // LOCAL ends with the transaction and does not affect later ones on this connection.
    p.add("BEGIN");
    // The batch's statements take arrays and JSON rows, which make the planner
    // plan them again for every call (0.4-0.5 ms each) rather than keep a plan
    // that is as good; the writer's lookups by key plan the same either way.
    p.add("SET LOCAL plan_cache_mode = force_generic_plan");
    // Gives one row for each meta value, with the counter repeated in all of them, or a single row
    // with a null key if meta is empty. OF c limits the lock to the counter. It precedes the row
    // query because, at PostgreSQL's default isolation level, a later statement then sees what the
    // previous holder of the lock committed.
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
    // The outer join yields at least one row whenever the counter exists, even with no meta
    // values, so no rows can only mean that the counter is missing.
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
    // Every requested id is first entered as missing, and rows that were found replace that. If
    // entries 4 and 9 were asked for and only 4 came back, 9 stays null, and loadEntry() answers
    // for it without a query.
    for (quint32 id : keys.accounts)
        m_batchAccounts.insert(id, std::nullopt);
    for (quint32 id : keys.entries)
        m_batchEntries[id];
    VelaEntryVector list;
    VelaEntry *current = nullptr;
    for (int r = 0; r < p.rows(rows); ++r) {
        // The first column is an entry id, null only in the account half of the union. That half
        // fills the entry, attendee and position columns, EntryColumnCount + 7 of them, with NULL,
        // so the account's own fields start at that offset.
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

// Turns the queue into statements of p but neither sends them nor clears the queue;
// pendingWritten() does the latter once they have succeeded. The order counts: old attendees are
// deleted before new ones are inserted, or the new ones would be deleted as well.
bool VelaPgStore::addPendingWrites(VelaPgPipeline &p, int *updatedCount)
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
        // An invalid date stands for no end date and is stored as NULL.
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
        // A new entry has no attendee rows to delete, and hadAttendees false says the same of an
        // existing one, which saves the DELETE.
        if (!pending.isNew && pending.hadAttendees)
            replaced.push_back(e.globalid);
        // Positions count only the attendees written: a list of A, null, B gives 0 and 1. Reads
        // sort by this column, which brings the list back in the same order.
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
        // Without a setCalendars() call the calendar rows stay as they are. A call with an empty
        // set is different: the entry goes into cleared but adds nothing to calendars, so all its
        // calendar rows become inactive.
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
    // The statements up to here are added only when they have rows. The last one goes out in any
    // case, as it also carries the counter.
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
        // Builds the assignments from the shared field list, such as title = x.title, so the
        // update covers the same columns as the insert.
        for (const QString &field : QString::fromLatin1(EntryFields).split(QStringLiteral(", ")))
            sets << QStringLiteral("%1 = x.%1").arg(field);
        // For entry 5 going from calendars 2 and 3 to 3 and 4, off deactivates 2, NOT EXISTS
        // spares 3, and i reactivates 3 and inserts 4. The final CASE compares counts: if three
        // entries were to be updated and two were found, it casts a sentence to integer. That
        // raises an error carrying the sentence as its message and aborts the transaction.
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
    // Values follow the order $1 to $7. If the batch took no number, $4 is NULL: the counter is
    // left alone and the check expects no counter row to be updated.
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

// To be called only after the writes have succeeded. The batch itself goes on, and m_batchSeq
// keeps counting from where it stands.
void VelaPgStore::pendingWritten()
{
    m_pending.clear();
    m_batchSeqTaken = false;
}

bool VelaPgStore::flushBatch()
{
    // A number that was taken must reach the counter even if no entry is queued, so an empty queue
    // alone is not enough to skip the flush.
    if (!m_batch || (m_pending.empty() && !m_batchSeqTaken))
        return true;
    // Whatever fails here fails the whole batch, which then runs request by request.
    VelaPgPipeline p(database(), &m_prepared);
    if (!addPendingWrites(p, nullptr) || !runPipeline(p))
        return false;
    pendingWritten();
    return true;
}

VelaStore::BatchEnd VelaPgStore::commitBatch(std::vector<ChangeQuery> &queries)
{
    if (!m_batch)
        return VelaStore::commitBatch(queries);
    // The writes, what each synchronisation sends back as the writes left it,
    // and the commit: one round trip. The large answers come last, after the
    // database has read every statement sent.
    VelaPgPipeline p(database(), &m_prepared);
    // On WritesFailed the transaction is still marked as open, so a rollback has to follow.
    if ((!m_pending.empty() || m_batchSeqTaken) && !addPendingWrites(p, nullptr))
        return BatchEnd::WritesFailed;
    // The three arrays are read side by side, and n numbers the queries from 1. The range excludes
    // after and includes upto: 100 and 102 select 101 and 102. The active flag is not tested, so
    // entries taken off a calendar are returned too. OFFSET 0 keeps the planner from merging the
    // subquery into the outer joins.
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
        // Remembers which query each array position stands for. If query 0 is total and 1 and 2
        // are not, changed holds 1 and 2, and rows numbered 1 belong to queries[1].
        changed.push_back(i);
        calendarIds.push_back(q.calendar);
        after += QByteArray::number(q.after);
        upto += QByteArray::number(q.upto);
    }
    const int changes = changed.empty() ? -1 : p.add(changesSql, {utf8(idArray(calendarIds)), after + '}', upto + '}'});
    const int commitIndex = p.add("COMMIT");
    const bool sent = p.run();
    // When the exchange itself broke down, nobody can tell whether COMMIT was carried out. It is
    // therefore counted as a failure of COMMIT, not as writes that certainly did not happen.
    const int failed = sent ? p.firstFailure() : commitIndex;
    if (failed >= 0) {
        m_lastError = p.errorText();
        m_broken = true;
        if (failed < commitIndex)
            return BatchEnd::WritesFailed;
        // A COMMIT that failed ended the transaction, as one whose answer never came will.
        transactionEnds();
        m_inTransaction = false;
        m_meta.clear();
        return BatchEnd::CommitFailed;
    }
    // COMMIT went through the pipeline and not through VelaStore::commit(), so the transaction's
    // state is reset here.
    transactionEnds();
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
        // One entry can be the last of one query and the first of the next. Forgetting the current
        // entry at the boundary makes it start afresh in the new query's list instead of
        // continuing the one in the old list.
        if (n != query) {
            query = n;
            current = nullptr;
        }
        readPipelineEntryRow(p, changes, r, 1, queries[changed[size_t(n)]].entries, &current);
    }
    // Set only after the commit, and also for a query that found no changes. Total queries keep
    // their flag as it was, which shows that their entries still have to be read.
    for (size_t i : changed) {
        if (queries[i].read)
            *queries[i].read = true;
    }
    return BatchEnd::Committed;
}

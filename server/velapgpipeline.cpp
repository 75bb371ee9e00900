// SPDX-License-Identifier: GPL-2.0-or-later
#include "velapgpipeline.h"

#include <KLocalizedString>

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>
#include <poll.h>

namespace
{
// Sends a batch of queued statements through libpq's pipeline mode on a connection borrowed from
// QtSql. add() queues; run() drains leftovers, sends everything with one sync at the end, reads
// the answers in the order sent and leaves pipeline mode again. The results stay with their
// statements, where the accessors read them by index until the destructor frees them. A failed
// connection makes run() return false, whereas a failed statement does not, so callers must also
// ask ok() or firstFailure(). A closed database or another driver gives a null connection, which
// run() reports.
PGconn *connectionOf(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // The type name is checked before the cast, because another driver's handle would be read as a
    // PGconn pointer.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "PGconn*") != 0)
        return nullptr;
    // The variant stores the pointer itself, so constData() is the address of a pointer.
    return *static_cast<PGconn *const *>(handle.constData());
}

// libpq keeps the single-row mode QtSql set for a query of its own and applies
// it to the first statement of the next pipeline: its rows then come one
// result each, and are put back together into one result here.
PGresult *gatherRows(PGconn *conn, PGresult *first)
{
    // libpq gives such a copy the status PGRES_TUPLES_OK, so the gathered result passes ok() like
    // an ordinary one.
    PGresult *all = PQcopyResult(first, PG_COPYRES_ATTRS | PG_COPYRES_TUPLES);
    PQclear(first);
    if (!all)
        return nullptr;
    while (PGresult *r = PQgetResult(conn)) {
        const ExecStatusType status = PQresultStatus(r);
        if (status != PGRES_SINGLE_TUPLE) {
            // The end of the rows, or the error that cut them short.
            if (status == PGRES_TUPLES_OK) {
                PQclear(r);
            } else {
                // The rows gathered so far are dropped in favour of the error result, so that ok()
                // fails and the message is kept.
                PQclear(all);
                all = r;
            }
            return all;
        }
        // Taken once per row, because setting column 0 at index PQntuples() appends the row and
        // raises the count. With 2 rows gathered, row stays 2 for all columns.
        const int row = PQntuples(all);
        for (int column = 0; column < PQnfields(r); ++column) {
            const bool null = PQgetisnull(r, 0, column);
            // Length -1 stores NULL, which keeps it apart from an empty string.
            if (!PQsetvalue(all, row, column, null ? nullptr : PQgetvalue(r, 0, column), null ? -1 : PQgetlength(r, 0, column))) {
                PQclear(r);
                PQclear(all);
                return nullptr;
            }
        }
        PQclear(r);
    }
    return all;
}
}

// The prepared names exist only in one server session, so the map must belong to this same
// connection and outlive the pipeline.
VelaPgPipeline::VelaPgPipeline(const QSqlDatabase &db, Prepared *prepared)
    : m_conn(connectionOf(db))
    , m_prepared(prepared)
{
}

VelaPgPipeline::~VelaPgPipeline()
{
    // Statements that never got a result hold null, which PQclear() accepts.
    for (Statement &s : m_statements)
        PQclear(static_cast<PGresult *>(s.result));
}

// Statements are only ever appended, so a returned index stays valid for the accessors.
int VelaPgPipeline::add(const QByteArray &sql, std::vector<Value> params)
{
    Statement s;
    s.sql = sql;
    s.params = std::move(params);
    m_statements.push_back(std::move(s));
    return int(m_statements.size()) - 1;
}

bool VelaPgPipeline::fail(const QString &why)
{
    m_error = why;
    return false;
}

bool VelaPgPipeline::run()
{
    auto *conn = static_cast<PGconn *>(m_conn);
    if (!conn)
        return fail(i18n("no PostgreSQL connection"));
    // Ends a run after a connection failure. The message is fetched first, since reading the
    // remaining results may replace it. A connection that cannot leave pipeline mode is marked
    // broken even if its status still looks good.
    auto lost = [&]() {
        m_broken = PQstatus(conn) != CONNECTION_OK;
        const QString why = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        if (PQpipelineStatus(conn) != PQ_PIPELINE_OFF) {
            // Read what is left so that QtSql finds the connection idle, or mark it broken.
            while (PGresult *r = PQgetResult(conn))
                PQclear(r);
            if (!PQexitPipelineMode(conn))
                m_broken = true;
        }
        return fail(why.isEmpty() ? QStringLiteral("the PostgreSQL connection failed") : why);
    };
    // A query QtSql read in single-row mode may leave its last, empty results
    // unread after finish(); they belong to no one any more.
    while (PGresult *r = PQgetResult(conn))
        PQclear(r);
    // An open but idle transaction is fine here; only a command still in progress stops the run.
    if (PQtransactionStatus(conn) == PQTRANS_ACTIVE || !PQenterPipelineMode(conn))
        return fail(i18n("the PostgreSQL connection is busy"));

    std::vector<const char *> values;
    std::vector<int> lengths;
    for (Statement &s : m_statements) {
        // A text not seen before gets an empty name inserted here, which marks it as new. The same
        // text queued twice is thus prepared once.
        QByteArray &name = m_prepared->names[s.sql];
        if (name.isEmpty()) {
            name = "orvia_" + QByteArray::number(m_prepared->next++);
            // Tells the reading loop below that one more answer precedes this statement's own.
            s.prepare = true;
            if (!PQsendPrepare(conn, name.constData(), s.sql.constData(), 0, nullptr))
                return lost();
        }
        values.clear();
        lengths.clear();
        for (const Value &v : s.params) {
            // A null pointer sends NULL; an empty value keeps a valid pointer and arrives as ''.
            values.push_back(v ? v->constData() : nullptr);
            lengths.push_back(v ? int(v->size()) : 0);
        }
        // Without a format array all parameters go as text, which libpq reads up to the
        // terminating zero.
        if (!PQsendQueryPrepared(conn, name.constData(), int(values.size()), values.data(), lengths.data(), nullptr, 0))
            return lost();
    }
    // The sync ends the batch: after an error the server skips everything up to this point.
    if (!PQpipelineSync(conn))
        return lost();
    // A connection QtSql put into non-blocking mode may hold part of it back.
    int flushed = 0;
    while ((flushed = PQflush(conn)) == 1) {
        // Waits for input as well as output: a server blocked on sending its answers would stop
        // reading, and both sides would wait for each other.
        pollfd fd{PQsocket(conn), POLLIN | POLLOUT, 0};
        if (::poll(&fd, 1, -1) < 0 || ((fd.revents & POLLIN) && !PQconsumeInput(conn)))
            return lost();
    }
    if (flushed < 0)
        return lost();

    for (Statement &s : m_statements) {
        if (s.prepare) {
            PGresult *prepared = PQgetResult(conn);
            if (!prepared)
                return lost();
            // Also reached when an earlier failure made the server skip the prepare. Forgetting
            // the name lets a later run prepare the text again.
            if (PQresultStatus(prepared) != PGRES_COMMAND_OK)
                m_prepared->names.remove(s.sql);
            PQclear(prepared);
            // Takes the null that ends the answer to the prepare.
            if (PGresult *end = PQgetResult(conn))
                PQclear(end);
        }
        PGresult *r = PQgetResult(conn);
        if (!r)
            return lost();
        if (PQresultStatus(r) == PGRES_SINGLE_TUPLE)
            r = gatherRows(conn, r);
        s.result = r;
        // Each statement's results end with a null.
        while (PGresult *more = PQgetResult(conn))
            PQclear(more);
    }
    // The sync answers with a single result and no null after it. Pipeline mode can only be left
    // once it has been read.
    PGresult *sync = PQgetResult(conn);
    const bool synced = sync && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
    PQclear(sync);
    if (!synced || !PQexitPipelineMode(conn))
        return lost();
    // Later statements fail merely because they were skipped, so the first failure holds the
    // cause.
    const int failed = firstFailure();
    if (failed >= 0)
        m_error = QString::fromUtf8(PQresultErrorMessage(static_cast<PGresult *>(m_statements[size_t(failed)].result))).trimmed();
    return true;
}

void *VelaPgPipeline::result(int statement) const
{
    // An index out of range gives null, which the accessors turn into a failure, 0 or NULL.
    return statement >= 0 && statement < int(m_statements.size()) ? m_statements[size_t(statement)].result : nullptr;
}

bool VelaPgPipeline::ok(int statement) const
{
    const auto *r = static_cast<const PGresult *>(result(statement));
    // A statement without a result, such as before run(), counts as failed.
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

int VelaPgPipeline::firstFailure() const
{
    for (int i = 0; i < int(m_statements.size()); ++i) {
        if (!ok(i))
            return i;
    }
    return -1;
}

QString VelaPgPipeline::errorText() const
{
    return m_error;
}

int VelaPgPipeline::rows(int statement) const
{
    const auto *r = static_cast<const PGresult *>(result(statement));
    return r ? PQntuples(r) : 0;
}

int VelaPgPipeline::affected(int statement) const
{
    const auto *r = static_cast<const PGresult *>(result(statement));
    // libpq gives the count as text: "3" becomes 3, and the empty string of a statement that
    // counts nothing becomes 0.
    return r ? QByteArray(PQcmdTuples(const_cast<PGresult *>(r))).toInt() : 0;
}

// Null stands for SQL NULL and for any position out of range alike. The pointer belongs to the
// result and dies with the pipeline.
const char *VelaPgPipeline::value(int statement, int row, int column) const
{
    const auto *r = static_cast<const PGresult *>(result(statement));
    if (!r || row < 0 || row >= PQntuples(r) || column < 0 || column >= PQnfields(r) || PQgetisnull(r, row, column))
        return nullptr;
    return PQgetvalue(r, row, column);
}

bool VelaPgPipeline::isNull(int statement, int row, int column) const
{
    return !value(statement, row, column);
}

QString VelaPgPipeline::text(int statement, int row, int column) const
{
    const auto *r = static_cast<const PGresult *>(result(statement));
    const char *v = value(statement, row, column);
    // NULL becomes a null QString, while '' gives an empty one that is not null.
    return v ? QString::fromUtf8(v, PQgetlength(r, row, column)) : QString();
}

qint64 VelaPgPipeline::number(int statement, int row, int column) const
{
    const char *v = value(statement, row, column);
    // Parses the text in place without copying it. NULL and text that is no integer both give 0,
    // so isNull() is needed to tell NULL from a real 0.
    return v ? QByteArray::fromRawData(v, int(qstrlen(v))).toLongLong() : 0;
}

// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAPGPIPELINE_H
#define VELAPGPIPELINE_H

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

class QSqlDatabase;

/**
 * Statements sent to PostgreSQL at once and answered together, in one round
 * trip where QtSql takes one per statement. Works on the libpq connection of
 * an open QPSQL database and leaves it idle again, so QtSql goes on using it.
 * Once a statement fails, the database skips the rest of the run.
 */
class VelaPgPipeline
{
public:
    /// A parameter in PostgreSQL's text form; nullopt is NULL.
    using Value = std::optional<QByteArray>;

    /// The statements prepared on one connection, by their text.
    struct Prepared {
        QHash<QByteArray, QByteArray> names;
        int next = 0;
    };

    VelaPgPipeline(const QSqlDatabase &db, Prepared *prepared);
    ~VelaPgPipeline();
    VelaPgPipeline(const VelaPgPipeline &) = delete;
    VelaPgPipeline &operator=(const VelaPgPipeline &) = delete;

    /// Queues a statement with parameters $1, $2, ... and returns its index.
    int add(const QByteArray &sql, std::vector<Value> params = {});
    int count() const
    {
        return int(m_statements.size());
    }
    /// Sends what was queued and reads every answer; false when the
    /// connection failed, and then the outcome of the statements is unknown.
    bool run();
    /// After run(): the statement succeeded.
    bool ok(int statement) const;
    /// The first statement that failed, -1 when none did.
    int firstFailure() const;
    /// Why run() or the first failing statement failed.
    QString errorText() const;
    /// The connection is unusable after a failure.
    bool broken() const
    {
        return m_broken;
    }

    int rows(int statement) const;
    /// Rows a data change statement changed.
    int affected(int statement) const;
    bool isNull(int statement, int row, int column) const;
    QString text(int statement, int row, int column) const;
    qint64 number(int statement, int row, int column) const;

    static Value number(qint64 value)
    {
        return QByteArray::number(value);
    }
    static Value text(const QString &value)
    {
        QByteArray bytes = value.toUtf8();
        // toUtf8() of an empty string may be a null array; the value is still ''.
        return bytes.isNull() ? QByteArray("") : bytes;
    }

private:
    struct Statement {
        QByteArray sql;
        std::vector<Value> params;
        bool prepare = false;
        void *result = nullptr;
    };
    const char *value(int statement, int row, int column) const;
    void *result(int statement) const;
    bool fail(const QString &why);

    void *m_conn = nullptr;
    Prepared *m_prepared;
    std::vector<Statement> m_statements;
    QString m_error;
    bool m_broken = false;
};

#endif

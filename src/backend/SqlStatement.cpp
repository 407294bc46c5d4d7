/*
 * Wraps one SQLite statement: the constructor compiles it, the bind calls fill its parameters,
 * next() moves to a row and the column readers read that row. Results of preparing, binding and
 * stepping go through check(), which turns errors into exceptions.
 */
#include "backend/SqlStatement.h"

#include <sqlite3.h>

#include <stdexcept>

static void check(sqlite3 *db, int rc)
{
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db));
}

SqlStatement::SqlStatement(sqlite3 *db, const char *sql)
    : m_db(db)
{
    // If this throws, the destructor does not run, but SQLite leaves the handle null on failure,
    // so nothing leaks.
    check(m_db, sqlite3_prepare_v2(m_db, sql, -1, &m_stmt, nullptr));
}

SqlStatement::~SqlStatement()
{
    sqlite3_finalize(m_stmt);
}

SqlStatement &SqlStatement::bind(int index, const QVariant &value)
{
    int rc = SQLITE_OK;
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        rc = sqlite3_bind_null(m_stmt, index);
        break;
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which it needs because the buffer is gone
        // before the statement runs.
        rc = sqlite3_bind_blob(m_stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QByteArray utf8 = value.toString().toUtf8();
        rc = sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    }
    check(m_db, rc);
    return *this;
}

bool SqlStatement::next()
{
    const int rc = sqlite3_step(m_stmt);
    check(m_db, rc);
    return rc == SQLITE_ROW;
}

int SqlStatement::exec()
{
    while (next()) {
    }
    // SQLite keeps this count per connection for the last INSERT, UPDATE or DELETE, so it means
    // nothing after a SELECT.
    return sqlite3_changes(m_db);
}

bool SqlStatement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

qint64 SqlStatement::int64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

QString SqlStatement::text(int column) const
{
    // Text is fetched before its size, so that the size is that of the UTF-8 form.
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
}

QByteArrayView SqlStatement::bytes(int column) const
{
    const auto *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
    return QByteArrayView(data, sqlite3_column_bytes(m_stmt, column));
}

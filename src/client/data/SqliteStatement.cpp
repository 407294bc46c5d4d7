/*
 * Compiles one SQL text, binds values to it, steps through its rows and reads their columns as Qt
 * types. Values are bound before the first step, and a statement that is run again goes through
 * reset first. Parameters count from 1 but columns from 0, and columns hold a row only after step
 * has returned true. SQLite's errors are reported through the connection, which must outlive the
 * statement because only a reference is kept.
 */
#include "data/SqliteStatement.h"

#include "data/DatabaseError.h"
#include "data/SqliteConnection.h"

#include <sqlite3.h>

SqliteStatement::SqliteStatement(SqliteConnection &connection, const QString &sql)
    : m_connection(connection)
{
    const QByteArray utf8 = sql.toUtf8();
    // Only the first statement of the text is compiled. On failure SQLite leaves the statement
    // pointer null, so there is nothing to finalize when the constructor throws.
    if (sqlite3_prepare_v2(connection.handle(), utf8.constData(), int(utf8.size()), &m_statement, nullptr) != SQLITE_OK)
        connection.fail(QStringLiteral("prepare \"%1\"").arg(sql));
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

// For calls that answer SQLITE_OK on success. step has two other good results and tests its code
// itself.
void SqliteStatement::check(int rc, const char *what) const
{
    if (rc != SQLITE_OK)
        m_connection.fail(QString::fromLatin1(what));
}

void SqliteStatement::bindText(int index, const QString &value)
{
    // The UTF-8 bytes are a temporary, so this needs the copying variant.
    bindUtf8(index, value.toUtf8());
}

void SqliteStatement::bindUtf8(int index, QByteArrayView value)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns.
    bindUtf8(index, value, SQLITE_TRANSIENT);
}

void SqliteStatement::bindUtf8InPlace(int index, QByteArrayView value)
{
    // SQLITE_STATIC makes no copy: the caller's bytes must stay alive and unchanged until the
    // parameter is bound again or cleared, or the statement is finalized.
    bindUtf8(index, value, SQLITE_STATIC);
}

void SqliteStatement::bindUtf8(int index, QByteArrayView value, void (*lifetime)(void *))
{
    // A null view would bind NULL; text columns get "" instead.
    check(sqlite3_bind_text(m_statement, index, value.isNull() ? "" : value.data(), int(value.size()), lifetime),
          "bind");
}

void SqliteStatement::bindDouble(int index, double value)
{
    check(sqlite3_bind_double(m_statement, index, value), "bind");
}

void SqliteStatement::bindNull(int index)
{
    check(sqlite3_bind_null(m_statement, index), "bind");
}

void SqliteStatement::bindInteger(int index, qint64 value)
{
    check(sqlite3_bind_int64(m_statement, index, value), "bind");
}

void SqliteStatement::bind(int index, const QVariant &value)
{
    switch (value.typeId()) {
    // An invalid variant and one holding nullptr both become NULL.
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        bindNull(index);
        return;
    case QMetaType::Bool:
        bindInteger(index, value.toBool() ? 1 : 0);
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
        bindInteger(index, value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        bindDouble(index, value.toDouble());
        return;
    case QMetaType::QString:
        bindText(index, value.toString());
        return;
    case QMetaType::QByteArray: {
        // An empty array still has a non-null data pointer, so it is stored as a zero-length blob,
        // not as NULL.
        const QByteArray bytes = value.toByteArray();
        check(sqlite3_bind_blob(m_statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT), "bind");
        return;
    }
    default:
        // Thrown directly, because SQLite has no error of its own to report here.
        throw DatabaseError(QStringLiteral("cannot store a value of type %1").arg(QString::fromLatin1(value.typeName())).toStdString());
    }
}

void SqliteStatement::bindAll(const QVariantList &values)
{
    // The first value goes to parameter 1. With fewer values than parameters, the remaining ones
    // keep their binding, which is NULL if none was made.
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values.at(i));
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // fail does not return, so no value is needed after it.
    m_connection.fail(QStringLiteral("step \"%1\"").arg(QString::fromUtf8(sqlite3_sql(m_statement))));
}

void SqliteStatement::run()
{
    // Rows are discarded, but stepping to the end is what completes the statement.
    while (step()) {
    }
}

void SqliteStatement::reset()
{
    // The result is ignored because it repeats the error of the last step, which step has already
    // thrown.
    sqlite3_reset(m_statement);
    // Resetting alone keeps the old values; after clearing, a parameter that is not bound again is
    // NULL.
    sqlite3_clear_bindings(m_statement);
}

bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

qint64 SqliteStatement::integerAt(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

QString SqliteStatement::textAt(int column) const
{
    // The text is fetched before its length, since fetching may convert the value and the length
    // must be that of the UTF-8 form. NULL gives a null pointer and length 0, hence an empty
    // string.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(m_statement, column));
}

QVariant SqliteStatement::valueAt(int column) const
{
    // The type is that of the value in this row, which in SQLite can differ from the column's
    // declared type.
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return integerAt(column);
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_statement, column);
    case SQLITE_TEXT:
        return textAt(column);
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(m_statement, column)),
                          sqlite3_column_bytes(m_statement, column));
    default:
        return {};
    }
}

QStringList SqliteStatement::columnNames() const
{
    QStringList names;
    const int count = sqlite3_column_count(m_statement);
    for (int i = 0; i < count; ++i)
        names << QString::fromUtf8(sqlite3_column_name(m_statement, i));
    return names;
}

QVariantMap SqliteStatement::row() const
{
    return row(columnNames());
}

QVariantMap SqliteStatement::row(const QStringList &names) const
{
    QVariantMap row;
    // Names are matched to columns by position. NULL columns are left out, so looking one up in
    // the map gives an invalid variant.
    for (int i = 0; i < names.size(); ++i) {
        if (!isNull(i))
            row.insert(names.at(i), valueAt(i));
    }
    return row;
}

QString SqliteStatement::placeholders(qsizetype count)
{
    QString marks;
    // Room for a mark and a comma each: 3 reserves 6 and gives ?,?,? while 0 gives an empty
    // string.
    marks.reserve(count * 2);
    for (qsizetype i = 0; i < count; ++i)
        marks += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    return marks;
}

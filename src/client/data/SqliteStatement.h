#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

struct sqlite3_stmt;
class SqliteConnection;

// A prepared statement: bind by 1-based index, step, read the current row. Values go in
// and out as QVariant: integers as qint64, text as QString, NULL as an invalid QVariant
// (and absent from row()).
class SqliteStatement
{
public:
    SqliteStatement(SqliteConnection &connection, const QString &sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    void bind(int index, const QVariant &value);
    void bindText(int index, const QString &value);
    void bindInteger(int index, qint64 value);
    void bindDouble(int index, double value);
    void bindNull(int index);
    // UTF-8 text, copied by SQLite.
    void bindUtf8(int index, QByteArrayView value);
    // UTF-8 text read in place, without a copy: the bytes must stay unchanged until the
    // statement has run and the index is bound again.
    void bindUtf8InPlace(int index, QByteArrayView value);
    void bindAll(const QVariantList &values);

    // True while a row is available; throws DatabaseError on failure.
    bool step();
    // Runs a statement that returns no rows.
    void run();
    // Makes the statement ready for new bindings.
    void reset();

    bool isNull(int column) const;
    qint64 integerAt(int column) const;
    QString textAt(int column) const;
    QVariant valueAt(int column) const;
    // The result's column names, in column order.
    QStringList columnNames() const;
    // The current row by column name, NULL columns left out.
    QVariantMap row() const;
    // The same with names columnNames() gave: every row read this way shares their text.
    QVariantMap row(const QStringList &names) const;

    // "?,?,...,?" with `count` marks.
    static QString placeholders(qsizetype count);

private:
    void check(int rc, const char *what) const;
    void bindUtf8(int index, QByteArrayView value, void (*lifetime)(void *));

    SqliteConnection &m_connection;
    sqlite3_stmt *m_statement = nullptr;
};

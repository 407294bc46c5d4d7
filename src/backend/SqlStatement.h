#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

// One prepared statement with bound parameters (never string-built SQL). Throws
// std::runtime_error with SQLite's message on any failure.
class SqlStatement
{
public:
    SqlStatement(sqlite3 *db, const char *sql);
    ~SqlStatement();
    SqlStatement(const SqlStatement &) = delete;
    SqlStatement &operator=(const SqlStatement &) = delete;

    // Binds in order, 1-based; QVariant() binds NULL.
    SqlStatement &bind(int index, const QVariant &value);
    template<typename... Values>
    SqlStatement &bindAll(const Values &...values)
    {
        int index = 1;
        (bind(index++, QVariant::fromValue(values)), ...);
        return *this;
    }

    // Advances to the next row; false when done.
    bool next();
    // Runs a statement that returns no rows; returns the number of changed rows.
    int exec();

    bool isNull(int column) const;
    qint64 int64(int column) const;
    QString text(int column) const;
    // Valid until the next step of the statement.
    QByteArrayView bytes(int column) const;

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

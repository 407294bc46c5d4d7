#pragma once

#include <QString>

struct sqlite3;

// One open SQLite connection. Used by one thread at a time (the database worker), so it is
// opened without SQLite's own mutex.
class SqliteConnection
{
public:
    // Opens or creates the file; throws DatabaseError.
    explicit SqliteConnection(const QString &path);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    sqlite3 *handle() const { return m_db; }

    // Runs one or more statements without results; throws DatabaseError.
    void execute(const QString &sql);
    qint64 userVersion();
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;

    // Throws a DatabaseError made of what failed and SQLite's message.
    [[noreturn]] void fail(const QString &what) const;

private:
    sqlite3 *m_db = nullptr;
};

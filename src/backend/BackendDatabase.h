#pragma once

#include "backend/SqlStatement.h"

#include <QString>

#include <mutex>

struct sqlite3;

// The backend's one SQLite connection (WAL). Every use goes through `transaction`, which
// holds the connection's lock for the whole unit of work: requests run on several server
// threads, and read-modify-write steps (view counts, single-use tokens) must not interleave.
// Other processes (the admin commands) write through their own connection; SQLite's busy
// timeout makes them wait for each other.
class BackendDatabase
{
public:
    explicit BackendDatabase(const QString &path);
    ~BackendDatabase();
    BackendDatabase(const BackendDatabase &) = delete;
    BackendDatabase &operator=(const BackendDatabase &) = delete;

    // Runs `work` inside BEGIN IMMEDIATE ... COMMIT; an exception rolls back and propagates.
    // Nested calls join the outer transaction.
    template<typename Work>
    auto transaction(Work &&work)
    {
        std::lock_guard lock(m_mutex);
        Scope scope(*this);
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            scope.commit();
        } else {
            auto result = work();
            scope.commit();
            return result;
        }
    }

    SqlStatement prepare(const char *sql) { return SqlStatement(m_db, sql); }

private:
    class Scope
    {
    public:
        explicit Scope(BackendDatabase &db);
        ~Scope();
        void commit();

    private:
        BackendDatabase &m_db;
        bool m_done = false;
    };

    void execute(const char *sql);
    void createSchema();

    sqlite3 *m_db = nullptr;
    std::recursive_mutex m_mutex;
    int m_depth = 0;
};

#pragma once

class SqliteConnection;

// BEGIN on construction, ROLLBACK on destruction unless commit() ran, so an exception
// anywhere inside leaves nothing of the transaction behind.
class SqliteTransaction
{
public:
    explicit SqliteTransaction(SqliteConnection &connection);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction &) = delete;
    SqliteTransaction &operator=(const SqliteTransaction &) = delete;

    void commit();

private:
    SqliteConnection &m_connection;
    bool m_done = false;
};

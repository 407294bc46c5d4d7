#include "data/SqliteTransaction.h"

#include "data/SqliteConnection.h"

#include <sqlite3.h>

SqliteTransaction::SqliteTransaction(SqliteConnection &connection)
    : m_connection(connection)
{
    m_connection.execute(QStringLiteral("BEGIN IMMEDIATE"));
}

SqliteTransaction::~SqliteTransaction()
{
    // A failed statement may already have ended the transaction; then there is nothing to undo.
    if (!m_done && !sqlite3_get_autocommit(m_connection.handle()))
        sqlite3_exec(m_connection.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::commit()
{
    m_connection.execute(QStringLiteral("COMMIT"));
    m_done = true;
}

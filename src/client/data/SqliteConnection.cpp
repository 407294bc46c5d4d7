/*
 * Holds one SQLite handle from opening to closing and turns SQLite's failures into DatabaseError
 * with its message. Plain statements run directly on the handle, while a query that returns a
 * value goes through SqliteStatement.
 */
#include "data/SqliteConnection.h"

#include "data/DatabaseError.h"
#include "data/SqliteStatement.h"

#include <sqlite3.h>

SqliteConnection::SqliteConnection(const QString &path)
{
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually leaves a handle even when opening fails, and the message must be copied
        // from it before it is closed.
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
        // The destructor does not run when a constructor throws, so the handle is closed here.
        sqlite3_close(m_db);
        m_db = nullptr;
        throw DatabaseError(QStringLiteral("cannot open %1: %2").arg(path, message).toStdString());
    }
    sqlite3_extended_result_codes(m_db, 1);
    // Another process holding the file (a second client) waits a little instead of failing at once.
    sqlite3_busy_timeout(m_db, 5000);
}

SqliteConnection::~SqliteConnection()
{
    // With statements still unfinalized, this form delays the real close until the last one is
    // finalized.
    sqlite3_close_v2(m_db);
}

void SqliteConnection::execute(const QString &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        // Copied before the buffer that may hold it is freed.
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(m_db));
        sqlite3_free(error);
        throw DatabaseError(message.toStdString());
    }
}

qint64 SqliteConnection::userVersion()
{
    SqliteStatement statement(*this, QStringLiteral("PRAGMA user_version"));
    return statement.step() ? statement.integerAt(0) : 0;
}

int SqliteConnection::changes() const
{
    return sqlite3_changes(m_db);
}

void SqliteConnection::fail(const QString &what) const
{
    throw DatabaseError(QStringLiteral("%1: %2").arg(what, QString::fromUtf8(sqlite3_errmsg(m_db))).toStdString());
}

/*
 * Opens the SQLite connection, configures it, creates missing tables and implements the nesting
 * scope behind `transaction`. The constructor throws if any of these steps fails. Scope counts
 * open levels in m_depth, which is guarded by the mutex that `transaction` holds, so the outermost
 * level alone sends BEGIN, COMMIT or ROLLBACK and inner levels only move the counter.
 */
#include "backend/BackendDatabase.h"

#include <sqlite3.h>

#include <stdexcept>

BackendDatabase::BackendDatabase(const QString &path)
{
    const QByteArray utf8 = path.toUtf8();
    if (sqlite3_open_v2(utf8.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr)
        != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it carries the error
        // text. The text is copied before the close because it belongs to the connection.
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        throw std::runtime_error("cannot open database " + utf8.toStdString() + ": " + message);
    }
    sqlite3_busy_timeout(m_db, 10000);
    execute("PRAGMA journal_mode=WAL");
    // In WAL mode this skips the sync on each commit: a power cut may lose the latest commits but
    // does not corrupt the file.
    execute("PRAGMA synchronous=NORMAL");
    // SQLite enforces the REFERENCES clauses only on connections that ask for it.
    execute("PRAGMA foreign_keys=ON");
    // Large reads (the full catalogue) come straight from the mapped file instead of copies.
    execute("PRAGMA mmap_size=1073741824");
    createSchema();
}

BackendDatabase::~BackendDatabase()
{
    sqlite3_close(m_db);
}

void BackendDatabase::execute(const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("database: " + message);
    }
}

void BackendDatabase::createSchema()
{
    // Runs at every start. IF NOT EXISTS leaves an existing table as it is, so a column added here
    // does not reach databases created earlier.
    execute(R"sql(
CREATE TABLE IF NOT EXISTS users(
  uid TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  password_hash TEXT NOT NULL,
  display_name TEXT NOT NULL DEFAULT '',
  vip INTEGER NOT NULL DEFAULT 0,
  vip_expiry TEXT,
  disabled INTEGER NOT NULL DEFAULT 0,
  created_ms INTEGER NOT NULL,
  last_login_ms INTEGER,
  valid_since_ms INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS refresh_tokens(
  token_hash TEXT PRIMARY KEY,
  uid TEXT NOT NULL REFERENCES users(uid),
  created_ms INTEGER NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS device_accounts(
  device_id TEXT NOT NULL,
  uid TEXT NOT NULL REFERENCES users(uid),
  created_ms INTEGER NOT NULL,
  PRIMARY KEY(device_id, uid));
CREATE TABLE IF NOT EXISTS user_devices(
  uid TEXT NOT NULL REFERENCES users(uid),
  device_id TEXT NOT NULL,
  device_name TEXT NOT NULL DEFAULT '',
  first_seen_ms INTEGER NOT NULL,
  last_seen_ms INTEGER NOT NULL,
  PRIMARY KEY(uid, device_id));
CREATE TABLE IF NOT EXISTS documents(
  collection TEXT NOT NULL,
  doc_id TEXT NOT NULL,
  fields TEXT NOT NULL,
  create_ms INTEGER NOT NULL,
  update_ms INTEGER NOT NULL,
  PRIMARY KEY(collection, doc_id));
CREATE TABLE IF NOT EXISTS movies(
  code TEXT PRIMARY KEY,
  record TEXT NOT NULL,
  source TEXT NOT NULL,
  storage TEXT NOT NULL DEFAULT '{}',
  last_updated_ms INTEGER NOT NULL,
  is_deleted INTEGER NOT NULL DEFAULT 0,
  relative_media INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS movies_by_change ON movies(last_updated_ms);
CREATE TABLE IF NOT EXISTS nonces(
  nonce_hash TEXT PRIMARY KEY,
  purpose TEXT NOT NULL,
  uid TEXT,
  expires_ms INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS nonces_by_expiry ON nonces(expires_ms);
CREATE TABLE IF NOT EXISTS view_grants(
  token_hash TEXT PRIMARY KEY,
  uid TEXT NOT NULL,
  day TEXT NOT NULL,
  expires_ms INTEGER NOT NULL,
  episode TEXT,
  streamed_ms INTEGER,
  confirmed INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS view_grants_by_user ON view_grants(uid, day);
)sql");
}

BackendDatabase::Scope::Scope(BackendDatabase &db)
    : m_db(db)
{
    // IMMEDIATE takes the write lock up front, so work that reads first and writes later cannot
    // lose the lock to another process in between.
    if (m_db.m_depth++ == 0)
        m_db.execute("BEGIN IMMEDIATE");
}

void BackendDatabase::Scope::commit()
{
    // An inner commit only marks its scope as done; its writes become permanent with the outermost
    // COMMIT. If COMMIT throws, m_done stays false and the destructor rolls back.
    if (m_db.m_depth == 1)
        m_db.execute("COMMIT");
    m_done = true;
}

BackendDatabase::Scope::~Scope()
{
    --m_db.m_depth;
    // Calls SQLite directly because `execute` can throw, and a throw while another exception
    // unwinds would end the process.
    if (!m_done && m_db.m_depth == 0)
        sqlite3_exec(m_db.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

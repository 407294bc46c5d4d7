#pragma once

class SqliteConnection;

// Brings a freshly opened file to the current schema: creates the tables of a new file,
// upgrades older versions step by step, and stamps the version.
namespace SchemaMigrations {
inline constexpr int CurrentVersion = 26;

extern const char *const MoviesDefinition;
extern const char *const WatchProgressDefinition;

// Adds what only speeds up reads (the search and newest-first indexes); a failure is
// logged, never thrown.
// Left out on the open that finds a newer schema, which the upgrade must not change.
void addReadIndexes(SqliteConnection &connection);

// Runs the create or upgrade step (versions 1 to 25 only) and the version stamp in one
// transaction; at the current version it only adds back columns an older client's upgrade
// skipped. Throws DatabaseError when the transaction itself fails.
void apply(SqliteConnection &connection);
}

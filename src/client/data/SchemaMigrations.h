#pragma once

class SqliteConnection;

// Brings a freshly opened file to the current schema: creates the tables of a new file,
// upgrades older versions step by step, and stamps the version.
namespace SchemaMigrations {
inline constexpr int CurrentVersion = 26;

extern const char *const MoviesDefinition;
extern const char *const WatchProgressDefinition;

// Adds what only speeds up reads (the search index); a failure is logged, never thrown.
// Left out on the open that finds a newer schema, which the upgrade must not change.
void addReadIndexes(SqliteConnection &connection);

// Runs the create or upgrade step and the version stamp in one transaction; does nothing
// at the current version. Throws DatabaseError when the transaction itself fails.
void apply(SqliteConnection &connection);
}

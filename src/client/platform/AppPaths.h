#pragma once

#include <QString>

// Every per-user path of the client. With QUILLORA_HOME set, all of them move below that
// folder, so tests and demos never touch a user's real settings or data.
namespace AppPaths {
QString dataDir();          // application support: database, subtitle fonts, keys, log
QString configDir();        // preferences
QString cacheDir();
QString preferencesFile();
QString logFile();
QString executableDir();
// The system's temporary folder (honours TMPDIR).
QString tempDir();
}

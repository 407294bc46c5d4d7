#pragma once

#include <QString>

// Sends every Qt log message (all categories) to one append-only file as well as to
// standard error. Lines carry time, level and category; the message text is written
// as given, so callers keep secrets out of it.
namespace LogFile {
// Returns false when the file cannot be opened; logging then stays on standard error.
bool install(const QString &path);
}

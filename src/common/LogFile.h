#pragma once

#include <QString>

// Sends every Qt log message (all categories) to one append-only file as well as to
// standard error. Lines carry time, level and category; the message text is written
// as given, except that the value of every "token=" is replaced by "***" (stream URLs
// carry the engine's run token); callers keep other secrets out of it.
namespace LogFile {
// Returns false when the file cannot be opened; logging then stays on standard error.
bool install(const QString &path);
}

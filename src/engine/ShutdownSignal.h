#pragma once

#include <functional>

// Runs a callback (on a thread of its own) when the process is asked to end: SIGTERM or
// SIGINT, or the console close and break events on Windows.
namespace ShutdownSignal {
// Call before any other thread starts, so that every thread inherits the signal set-up.
void install(std::function<void()> onShutdown);
}

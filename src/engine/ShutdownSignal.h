#pragma once

#include <functional>

// Runs a callback (on a thread of its own, once) when the process is asked to end: SIGTERM
// or SIGINT, the console close and break events on Windows, or, once watched, the end of
// standard input.
namespace ShutdownSignal {
// Call before any other thread starts, so that every thread inherits the signal set-up.
void install(std::function<void()> onShutdown);
// Also ends on the end of standard input: the parent closed it, or died. This is the one
// request to end that every platform delivers to a console program, also when the parent
// is killed outright.
void watchStandardInput();
}

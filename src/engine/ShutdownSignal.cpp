#include "engine/ShutdownSignal.h"

#include <QtGlobal>

#include <thread>

#ifdef Q_OS_WIN
#include <windows.h>

namespace {
std::function<void()> g_onShutdown;

BOOL WINAPI consoleHandler(DWORD)
{
    g_onShutdown();
    return TRUE;
}
}

void ShutdownSignal::install(std::function<void()> onShutdown)
{
    g_onShutdown = std::move(onShutdown);
    SetConsoleCtrlHandler(consoleHandler, TRUE);
}

#else
#include <csignal>
#include <pthread.h>

void ShutdownSignal::install(std::function<void()> onShutdown)
{
    // A peer closing mid-write must fail the write, not kill the process.
    std::signal(SIGPIPE, SIG_IGN);

    // Blocked here, inherited by every later thread, and taken synchronously by one
    // waiter, so the callback runs as ordinary code rather than in a signal handler.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals, onShutdown = std::move(onShutdown)] {
        int received = 0;
        sigwait(&signals, &received);
        onShutdown();
    }).detach();
}
#endif

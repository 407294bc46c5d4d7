#include "engine/ShutdownSignal.h"

#include <QtGlobal>

#include <iostream>
#include <mutex>
#include <thread>

namespace {

std::function<void()> g_onShutdown;

void shutDown()
{
    static std::once_flag once;
    std::call_once(once, g_onShutdown);
}

}

void ShutdownSignal::watchStandardInput()
{
    std::thread([] {
        // Whatever arrives is read and ignored; only the end counts.
        char buffer[256];
        while (std::cin.read(buffer, sizeof buffer) || std::cin.gcount() > 0) {
        }
        shutDown();
    }).detach();
}

#ifdef Q_OS_WIN
#include <windows.h>

namespace {
BOOL WINAPI consoleHandler(DWORD)
{
    shutDown();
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
    g_onShutdown = std::move(onShutdown);
    // A peer closing mid-write must fail the write, not kill the process.
    std::signal(SIGPIPE, SIG_IGN);

    // Blocked here, inherited by every later thread, and taken synchronously by one
    // waiter, so the callback runs as ordinary code rather than in a signal handler.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals] {
        int received = 0;
        sigwait(&signals, &received);
        shutDown();
    }).detach();
}
#endif

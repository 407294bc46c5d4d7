/*
 * Turns the closing of the window into an asynchronous shutdown. The event filter refuses the
 * close event and calls requestClose, which other callers can use directly; m_closing lets the
 * first request start handleClose and drops the rest. The save runs beside handleClose and reports
 * its end through a shared flag.
 */
#include "app/WindowCloseHandler.h"

#include "playback/StreamEngine.h"

#include <QCloseEvent>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QLoggingCategory>

#include <exception>
#include <memory>

Q_LOGGING_CATEGORY(lcLifecycle, "quillora.lifecycle")

namespace {

constexpr std::chrono::milliseconds SavePollInterval{20};

// Runs the save to its end on its own; `done` tells the closing window when it is over.
QCoro::Task<> runSave(WindowCloseHandler::SaveFunction save, std::shared_ptr<bool> done)
{
    // A save that throws a std::exception still reaches the line that sets the flag, so the close
    // goes on at once instead of waiting out SaveTimeout.
    try {
        co_await save();
    } catch (const std::exception &error) {
        qCWarning(lcLifecycle) << "[AppLifecycle] the position could not be saved:" << error.what();
    }
    *done = true;
}

}

WindowCloseHandler::WindowCloseHandler(StreamEngine &engine, QWindow *window, QString tempDir, ExitFunction exit,
                                       SaveFunction saveProgress)
    : QObject(window)
    , m_engine(engine)
    , m_window(window)
    , m_tempDir(std::move(tempDir))
    , m_exit(std::move(exit))
    , m_saveProgress(std::move(saveProgress))
{
}

void WindowCloseHandler::preventClose()
{
    m_window->installEventFilter(this);
}

void WindowCloseHandler::requestClose()
{
    if (m_closing)
        return;
    m_closing = true;
    handleClose();
}

bool WindowCloseHandler::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close) {
        // Ignoring the event refuses the close, and returning true keeps it from the window, which
        // stays open until handleClose destroys it.
        event->ignore();
        requestClose();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QCoro::Task<> WindowCloseHandler::handleClose()
{
    qCInfo(lcLifecycle) << "[AppLifecycle] window close requested";
    // The engine must still serve while the player's position is read and written.
    const auto saved = std::make_shared<bool>(false);
    // The save may outlast the wait below, so both sides share ownership of the flag, and a late
    // write still has a valid target.
    runSave(m_saveProgress, saved);
    QElapsedTimer waited;
    waited.start();
    // Awaiting the sleep returns to the event loop, so the save can progress meanwhile. With 20 ms
    // steps and a 1000 ms limit that is about 50 checks at most.
    while (!*saved && waited.elapsed() < SaveTimeout.count())
        co_await QCoro::sleepFor(SavePollInterval);
    if (!*saved)
        qCWarning(lcLifecycle) << "[AppLifecycle] closing without waiting longer for the position to be saved";
    // The cache is deleted only after the engine has stopped. An exception here skips the
    // remaining clean-up but not the exit.
    try {
        m_engine.clearStreamRecord();
        co_await m_engine.stop();
        QDir cache(QDir(m_tempDir).filePath(QStringLiteral("RcloneCache")));
        if (cache.exists())
            cache.removeRecursively();
    } catch (const std::exception &error) {
        qCWarning(lcLifecycle) << "[AppLifecycle] clean-up before exit failed:" << error.what();
    }
    // The handler is a child of the window, so a local copy stays callable even if the handler
    // goes away with it.
    const ExitFunction exit = m_exit;
    if (m_window)
        m_window->destroy();
    exit(0);
}

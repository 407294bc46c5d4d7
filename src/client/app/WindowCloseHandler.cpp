#include "app/WindowCloseHandler.h"

#include "playback/StreamEngine.h"

#include <QCloseEvent>
#include <QDir>
#include <QLoggingCategory>

#include <exception>

Q_LOGGING_CATEGORY(lcLifecycle, "quillora.lifecycle")

WindowCloseHandler::WindowCloseHandler(StreamEngine &engine, QWindow *window, QString tempDir, ExitFunction exit)
    : QObject(window)
    , m_engine(engine)
    , m_window(window)
    , m_tempDir(std::move(tempDir))
    , m_exit(std::move(exit))
{
}

void WindowCloseHandler::preventClose()
{
    m_window->installEventFilter(this);
}

bool WindowCloseHandler::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close) {
        event->ignore();
        if (!m_closing) {
            m_closing = true;
            handleClose();
        }
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QCoro::Task<> WindowCloseHandler::handleClose()
{
    qCInfo(lcLifecycle) << "[AppLifecycle] window close requested";
    try {
        m_engine.clearStreamRecord();
        co_await m_engine.stop();
        QDir cache(QDir(m_tempDir).filePath(QStringLiteral("RcloneCache")));
        if (cache.exists())
            cache.removeRecursively();
    } catch (const std::exception &error) {
        qCWarning(lcLifecycle) << "[AppLifecycle] clean-up before exit failed:" << error.what();
    }
    const ExitFunction exit = m_exit;
    if (m_window)
        m_window->destroy();
    exit(0);
}

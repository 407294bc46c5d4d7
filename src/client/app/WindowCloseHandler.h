#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWindow>

#include <chrono>
#include <functional>

class StreamEngine;

// Takes over the main window's close: the position of the episode playing is saved (given
// at most SaveTimeout), the stream record is cleared, the engine stopped and its cache
// folder deleted before the window goes and the process exits with code 0, whatever fails
// on the way.
class WindowCloseHandler : public QObject
{
    Q_OBJECT

public:
    using ExitFunction = std::function<void(int)>;
    using SaveFunction = std::function<QCoro::Task<>()>;
    static constexpr std::chrono::milliseconds SaveTimeout{1000};

    WindowCloseHandler(StreamEngine &engine, QWindow *window, QString tempDir, ExitFunction exit,
                       SaveFunction saveProgress);

    // Prevents the window's close from now on; closing starts handleClose instead.
    void preventClose();
    // Closes as the window's close does (the system ending the process comes here too);
    // a request while closing adds nothing.
    void requestClose();

    QCoro::Task<> handleClose();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    StreamEngine &m_engine;
    QPointer<QWindow> m_window;
    QString m_tempDir;
    ExitFunction m_exit;
    SaveFunction m_saveProgress;
    bool m_closing = false;
};

#pragma once

#include <QObject>
#include <QQmlApplicationEngine>

#include <memory>

class AppShell;
class NowPlaying;
class QGuiApplication;
class QQmlNetworkAccessManagerFactory;
class QQuickWindow;
class SingleInstance;
class WindowCloseHandler;

// The composition root: brings the platform services up in order, then shows the window
// with the application root in it.
class ClientApplication : public QObject
{
    Q_OBJECT

public:
    static constexpr auto PackageName = "quillora";

    explicit ClientApplication(SingleInstance *instance, QObject *parent = nullptr);
    ~ClientApplication() override;

    // Runs the start-up sequence; false when start-up stopped (the reason is on screen).
    bool start();

    // Before the QGuiApplication exists: names, graphics API, OpenSSL.
    static void prepareProcess();

private:
    void showStartupError(const QString &message);
    void prepareWindow(QQuickWindow *window);
    void scheduleScreenshot(QQuickWindow *window);
    void showInSystemMediaControls(QQuickWindow *window, WindowCloseHandler *closeHandler);

    SingleInstance *m_instance;
    AppShell *m_shell = nullptr;
    // The engine does not own its network factory: declared first, it outlives the engine.
    std::unique_ptr<QQmlNetworkAccessManagerFactory> m_networkFactory;
    QQmlApplicationEngine m_engine;
    // They follow the window's sessions: declared after the engine, they go before the window.
    std::unique_ptr<NowPlaying> m_nowPlaying;
    std::unique_ptr<QObject> m_mediaControls;
};

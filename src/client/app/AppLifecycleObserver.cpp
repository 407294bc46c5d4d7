/*
 * Funnels the application's state changes and its aboutToQuit signal into one
 * progressSaveRequested signal, which can fire more than once on the way out.
 */
#include "app/AppLifecycleObserver.h"

#include <QGuiApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAppLifecycle, "quillora.lifecycle")

AppLifecycleObserver::AppLifecycleObserver(QObject *parent)
    : QObject(parent)
{
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &AppLifecycleObserver::onStateChanged);
    // A quit is passed on as a suspension, so it gets through the forcesProgressSave filter even
    // when no state change came before it.
    connect(qGuiApp, &QCoreApplication::aboutToQuit, this, [this] { onStateChanged(Qt::ApplicationSuspended); });
}

bool AppLifecycleObserver::forcesProgressSave(Qt::ApplicationState state)
{
    return state == Qt::ApplicationInactive || state == Qt::ApplicationSuspended;
}

void AppLifecycleObserver::onStateChanged(Qt::ApplicationState state)
{
    if (!forcesProgressSave(state))
        return;
    qCInfo(lcAppLifecycle).noquote() << "[AppLifecycle] App exiting/pausing. Forcing progress save.";
    Q_EMIT progressSaveRequested();
}

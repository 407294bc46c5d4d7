/*
 * Turns the wish to keep the display on into a request to the system. m_wanted holds the wish, and
 * on Linux m_cookie holds what was granted; the two can differ while a reply is on its way, and
 * the reply handler then settles them. Calls aren't counted, so one disable ends however many
 * enables came before.
 */
#include "playback/ScreenWakeLock.h"

#include <QLoggingCategory>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

Q_LOGGING_CATEGORY(lcWakeLock, "quillora.wakelock")

#ifndef Q_OS_WIN
namespace {

const QString Service = QStringLiteral("org.freedesktop.ScreenSaver");
const QString Path = QStringLiteral("/org/freedesktop/ScreenSaver");

QDBusMessage screenSaverCall(const QString &method)
{
    return QDBusMessage::createMethodCall(Service, Path, Service, method);
}

}
#endif

ScreenWakeLock::ScreenWakeLock(QObject *parent)
    : QObject(parent)
{
}

ScreenWakeLock::~ScreenWakeLock()
{
    disable();
}

void ScreenWakeLock::enable()
{
    if (m_wanted)
        return;
    m_wanted = true;
    acquire();
}

void ScreenWakeLock::disable()
{
    if (!m_wanted)
        return;
    m_wanted = false;
    release();
}

#ifdef Q_OS_WIN

void ScreenWakeLock::acquire()
{
    // ES_CONTINUOUS makes the state last until the next such call. Windows keeps it per thread, so
    // enable and disable must run on the same one.
    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
}

void ScreenWakeLock::release()
{
    SetThreadExecutionState(ES_CONTINUOUS);
}

#else

void ScreenWakeLock::acquire()
{
    // A disable and a new enable during a pending request send no second one; the reply under way
    // serves the new wish.
    if (m_cookie || m_requestPending)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage inhibit = screenSaverCall(QStringLiteral("Inhibit"));
    inhibit << QStringLiteral("Quillora") << QStringLiteral("Đang phát video");
    // Asynchronous, so a slow bus never holds the UI thread.
    m_requestPending = true;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(inhibit), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        m_requestPending = false;
        const QDBusPendingReply<uint> reply = *call;
        if (reply.isError()) {
            qCDebug(lcWakeLock) << "no screen saver inhibition:" << reply.error().message();
            return;
        }
        m_cookie = reply.value();
        if (!m_wanted)
            release();  // playback ended while the request was on its way
    });
}

void ScreenWakeLock::release()
{
    // With the request still in flight there is no cookie to hand back yet; the reply handler
    // calls here again once it has one.
    if (!m_cookie)
        return;
    QDBusMessage uninhibit = screenSaverCall(QStringLiteral("UnInhibit"));
    uninhibit << *m_cookie;
    // Forgotten without awaiting an answer, so the next acquire asks for a new cookie.
    m_cookie.reset();
    QDBusConnection::sessionBus().asyncCall(uninhibit);
}

#endif

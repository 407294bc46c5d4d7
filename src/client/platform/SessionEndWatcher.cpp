/*
 * Turns a request by the system to end the process into the endRequested signal, with one Native
 * per platform. On Windows a native event filter catches the message and holds back its answer in
 * a nested event loop. Elsewhere a signal handler writes one byte to a socket pair, and a notifier
 * on the other end emits the signal from the event loop, where ordinary code may run. Both need
 * the application object to exist before the watcher is made.
 */
#include "platform/SessionEndWatcher.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSessionEnd, "quillora.lifecycle")

#ifdef Q_OS_WIN

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEventLoop>

#include <windows.h>

// Windows ends the process as soon as the session-end message has been answered, so the
// answer waits (on a nested event loop) until the close has run and the application exits.
struct SessionEndWatcher::Native : QAbstractNativeEventFilter
{
    explicit Native(SessionEndWatcher *watcher)
        : m_watcher(watcher)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~Native() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override
    {
        const MSG *msg = static_cast<const MSG *>(message);
        // WM_ENDSESSION with a FALSE wParam says that the session is not ending after all, so it
        // is left to Qt.
        if (eventType != "windows_generic_MSG" || msg->message != WM_ENDSESSION || msg->wParam == FALSE)
            return false;
        *result = 0;
        // The nested loop goes on dispatching messages, so the filter can be entered again, for
        // instance for another window. The flag keeps a repeat from emitting twice or stacking a
        // second loop.
        if (!m_ending) {
            m_ending = true;
            qCInfo(lcSessionEnd) << "[AppLifecycle] the session is ending";
            Q_EMIT m_watcher->endRequested();
            QEventLoop untilExit;
            untilExit.exec();  // QCoreApplication::exit ends this loop too
        }
        return true;
    }

    SessionEndWatcher *m_watcher;
    bool m_ending = false;
};

#else

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The writing end of the signal pipe; the handler may only make async-signal-safe calls.
int signalWriteFd = -1;

void onSignal(int number)
{
    // The three handled signal numbers fit in one byte.
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const auto written = ::write(signalWriteFd, &byte, 1);
}

constexpr int EndingSignals[] = {SIGTERM, SIGHUP, SIGINT};

}

// The self-pipe: the handler writes the signal's number, the event loop reads it.
struct SessionEndWatcher::Native
{
    explicit Native(SessionEndWatcher *watcher)
    {
        // Both ends are made non-blocking below: a full buffer must not stall the handler, and an
        // empty one must not stall the reader.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_fds) != 0) {
            qCWarning(lcSessionEnd) << "[AppLifecycle] no signal pipe; SIGTERM ends the process at once";
            return;
        }
        ::fcntl(m_fds[0], F_SETFL, O_NONBLOCK);
        ::fcntl(m_fds[1], F_SETFL, O_NONBLOCK);
        // Must be set before the handlers are installed, as a signal may arrive right after
        // sigaction.
        signalWriteFd = m_fds[1];
        m_notifier = new QSocketNotifier(m_fds[0], QSocketNotifier::Read, watcher);
        QObject::connect(m_notifier, &QSocketNotifier::activated, watcher, [this, watcher] {
            char number = 0;
            // Drains everything waiting, so SIGHUP followed quickly by SIGTERM can give two log
            // lines but a single endRequested.
            while (::read(m_fds[0], &number, 1) == 1)
                qCInfo(lcSessionEnd) << "[AppLifecycle] signal" << int(number) << "asks the client to end";
            Q_EMIT watcher->endRequested();
        });
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        // Lets many interrupted system calls resume instead of failing with EINTR.
        action.sa_flags = SA_RESTART;
        for (const int number : EndingSignals)
            ::sigaction(number, &action, nullptr);
    }

    ~Native()
    {
        // Still negative when the socket pair could not be made; no handler was installed then.
        if (signalWriteFd < 0)
            return;
        // The default actions come back first, so that no handler can write to a closed
        // descriptor.
        for (const int number : EndingSignals)
            ::signal(number, SIG_DFL);
        signalWriteFd = -1;
        // Deleted before its descriptor is closed; this also takes it off the watcher's list of
        // children, so it is not deleted twice.
        delete m_notifier;
        ::close(m_fds[0]);
        ::close(m_fds[1]);
    }

    int m_fds[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
};

#endif

SessionEndWatcher::SessionEndWatcher(QObject *parent)
    : QObject(parent)
    , m_native(std::make_unique<Native>(this))
{
}

// Defined here because unique_ptr needs the complete Native type to delete it.
SessionEndWatcher::~SessionEndWatcher() = default;

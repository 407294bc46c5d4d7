/*
 * Wraps each posted call in a custom event, which Qt's event loop delivers to event() on the
 * receiver's own thread, where the call runs.
 */
#include "data/CallReceiver.h"

#include "common/ThreadHandOff.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

class CallEvent : public QEvent
{
public:
    explicit CallEvent(std::function<void()> call)
        : QEvent(kind())
        , m_call(std::move(call))
    {
    }

    static QEvent::Type kind()
    {
        // Registered once, on first use, so that posting and receiving compare the same type
        // number.
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    void run() { m_call(); }

private:
    std::function<void()> m_call;
};

}

void CallReceiver::post(std::function<void()> call)
{
    auto *event = new CallEvent(std::move(call));
    ThreadHandOff::release(this);
    // The event queue takes ownership of the event and deletes it after delivery.
    QCoreApplication::postEvent(this, event);
}

bool CallReceiver::event(QEvent *event)
{
    ThreadHandOff::acquire(this);
    if (event->type() != CallEvent::kind())
        return QObject::event(event);
    static_cast<CallEvent *>(event)->run();
    return true;
}

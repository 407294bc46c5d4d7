#pragma once

#include <QObject>

#include <functional>

// Runs the calls posted to it, one at a time in the order they were posted, on the thread it
// lives in. A call crosses threads through Qt's event queue, whose locks ThreadSanitizer does
// not see: the sender marks a release on the receiver before posting, and the receiver an
// acquire on itself before it reads the event, so what the sender wrote before posting is
// ordered before the call.
class CallReceiver : public QObject
{
public:
    // Any thread.
    void post(std::function<void()> call);

protected:
    bool event(QEvent *event) override;
};

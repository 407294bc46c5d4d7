#pragma once

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>

// Runs the calling thread's event loop until `done()` holds or `limit` has passed; returns
// `done()`. For the end of the process, where work begun by objects on their way out still
// needs the loop to finish.
template <typename Condition>
bool runEventsUntil(Condition done, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    QTimer wake;  // ends the last wait at the deadline
    wake.start(limit);
    QEventLoop loop;
    while (!done() && !deadline.hasExpired())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

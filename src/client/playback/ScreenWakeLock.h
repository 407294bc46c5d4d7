#pragma once

#include <QObject>

#include <optional>

// Keeps the display awake while a video plays: the screen saver's inhibition on the
// session bus on Linux, the thread execution state on Windows. A platform without such a
// service simply sleeps as usual; that is not an error.
class ScreenWakeLock : public QObject
{
    Q_OBJECT

public:
    explicit ScreenWakeLock(QObject *parent = nullptr);
    ~ScreenWakeLock() override;

    void enable();
    void disable();
    bool isEnabled() const { return m_wanted; }

private:
    void acquire();
    void release();

    bool m_wanted = false;
    // Linux: the inhibition cookie once the screen saver granted it; a request in flight.
    std::optional<uint> m_cookie;
    bool m_requestPending = false;
};

#pragma once

#include <QObject>

// Tells an open title screen when the application goes inactive or is suspended, so the
// playback position can be saved before the user leaves.
class AppLifecycleObserver : public QObject
{
    Q_OBJECT

public:
    explicit AppLifecycleObserver(QObject *parent = nullptr);

    // Inactive and suspended force a save; active and hidden do not.
    static bool forcesProgressSave(Qt::ApplicationState state);

Q_SIGNALS:
    void progressSaveRequested();

private:
    void onStateChanged(Qt::ApplicationState state);
};

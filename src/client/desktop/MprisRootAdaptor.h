/*
 * Describes the application to MPRIS clients with fixed answers and leaves the window actions to
 * two callbacks. The properties are constant, so there is no change signal to send.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QStringList>

#include <functional>

// MPRIS's root interface: who we are, and raising or quitting the window.
class MprisRootAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(QString Identity READ identity CONSTANT)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry CONSTANT)
    Q_PROPERTY(bool CanRaise READ canRaise CONSTANT)
    Q_PROPERTY(bool CanQuit READ canQuit CONSTANT)
    Q_PROPERTY(bool HasTrackList READ hasTrackList CONSTANT)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supported CONSTANT)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supported CONSTANT)

public:
    // Both callbacks must be set: the slots call them without a check, and an empty std::function
    // throws.
    MprisRootAdaptor(QObject *object, std::function<void()> raise, std::function<void()> quit);

    QString identity() const { return QStringLiteral("Quillora"); }
    // The base name of the installed desktop file, without its ".desktop" ending, by which
    // desktops find the icon and name.
    QString desktopEntry() const { return QStringLiteral("app.quillora.Quillora"); }
    bool canRaise() const { return true; }
    bool canQuit() const { return true; }
    bool hasTrackList() const { return false; }
    // Nothing can be opened from outside.
    QStringList supported() const { return {}; }

public Q_SLOTS:
    void Raise();
    void Quit();

private:
    std::function<void()> m_raise;
    std::function<void()> m_quit;
};

/*
 * Connects NowPlaying to the Windows media overlay of one window. The constructor obtains the
 * controls through the window handle, hooks up their buttons and then pushes the state once; from
 * there NowPlaying's changed signal drives update(). In the other direction a button press becomes
 * a Command, is queued to this object's thread and ends in run(). If the controls cannot be
 * obtained, nothing is connected and the object stays idle.
 */
#include "desktop/SmtcMediaControls.h"

#include "desktop/NowPlaying.h"

#include <QLoggingCategory>
#include <QWindow>

#include <systemmediatransportcontrolsinterop.h>
#include <winrt/Windows.Foundation.h>
#include <winrt/Windows.Media.h>

Q_DECLARE_LOGGING_CATEGORY(lcNowPlaying)

namespace media = winrt::Windows::Media;

// Keeps the WinRT types out of the header, so files that include it don't need the Windows
// headers. A null controls member means that the setup failed, which the destructor tests.
struct SmtcMediaControls::Native
{
    media::SystemMediaTransportControls controls{nullptr};
    winrt::event_token buttonPressed;
};

SmtcMediaControls::SmtcMediaControls(NowPlaying &nowPlaying, QWindow *window, QObject *parent)
    : QObject(parent)
    , m_nowPlaying(nowPlaying)
    , m_native(std::make_unique<Native>())
{
    try {
        // A desktop program reaches the controls through its window, not a view.
        auto interop = winrt::get_activation_factory<media::SystemMediaTransportControls,
                                                     ISystemMediaTransportControlsInterop>();
        // winId() creates the native window if there is none yet, so a handle exists at this
        // point.
        winrt::check_hresult(interop->GetForWindow(reinterpret_cast<HWND>(window->winId()),
                                                   winrt::guid_of<media::SystemMediaTransportControls>(),
                                                   winrt::put_abi(m_native->controls)));
    } catch (const winrt::hresult_error &error) {
        qCWarning(lcNowPlaying) << "no system media controls:" << QString::fromStdWString(error.message().c_str());
        m_native->controls = nullptr;
        // Leaving before the connect below keeps update() from ever running on null controls.
        return;
    }
    auto &controls = m_native->controls;
    controls.IsEnabled(true);
    // These three stay enabled for good; next and previous depend on the session and are set in
    // update().
    controls.IsPlayEnabled(true);
    controls.IsPauseEnabled(true);
    controls.IsStopEnabled(true);
    m_native->buttonPressed = controls.ButtonPressed(
        [this](const media::SystemMediaTransportControls &, const media::SystemMediaTransportControlsButtonPressedEventArgs &args) {
            const auto command = MediaControlsRules::smtcCommand(static_cast<int>(args.Button()));
            // The handler touches no player state itself. It posts the command with this object as
            // context, so a call still queued when the object is destroyed is dropped.
            QMetaObject::invokeMethod(this, [this, command] { run(command); }, Qt::QueuedConnection);
        });
    connect(&nowPlaying, &NowPlaying::changed, this, &SmtcMediaControls::update);
    // NowPlaying may already follow a player, and no signal would come for that.
    update();
}

SmtcMediaControls::~SmtcMediaControls()
{
    if (m_native->controls) {
        // Passing the token removes the handler, which captures this and must not be called after
        // destruction.
        m_native->controls.ButtonPressed(m_native->buttonPressed);
        m_native->controls.IsEnabled(false);
    }
}

void SmtcMediaControls::update()
{
    auto &controls = m_native->controls;
    controls.PlaybackStatus(static_cast<media::MediaPlaybackStatus>(
        MediaControlsRules::smtcStatus(m_nowPlaying.status(), m_nowPlaying.hasPlayer())));
    controls.IsNextEnabled(m_nowPlaying.canGoNext());
    controls.IsPreviousEnabled(m_nowPlaying.canGoPrevious());
    auto updater = controls.DisplayUpdater();
    // Starts from an empty display, so no text of the last episode is left when there is no
    // player.
    updater.ClearAll();
    if (m_nowPlaying.hasPlayer()) {
        // The type has to be Video before VideoProperties can be used, and ClearAll has just reset
        // it.
        updater.Type(media::MediaPlaybackType::Video);
        updater.VideoProperties().Title(winrt::hstring(m_nowPlaying.title().toStdWString()));
        updater.VideoProperties().Subtitle(winrt::hstring(m_nowPlaying.album().toStdWString()));
    }
    // The overlay takes over the changes above only with this call, the cleared display included.
    updater.Update();
}

void SmtcMediaControls::run(MediaControlsRules::Command command)
{
    switch (command) {
    case MediaControlsRules::Command::Play:
        m_nowPlaying.play();
        break;
    case MediaControlsRules::Command::Pause:
        m_nowPlaying.pause();
        break;
    case MediaControlsRules::Command::Stop:
        m_nowPlaying.stop();
        break;
    case MediaControlsRules::Command::Next:
        m_nowPlaying.next();
        break;
    case MediaControlsRules::Command::Previous:
        m_nowPlaying.previous();
        break;
    // A button without a matching command ends here and changes nothing.
    case MediaControlsRules::Command::None:
        break;
    }
}

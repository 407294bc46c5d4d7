#pragma once

#include "playback/PlaybackSession.h"
#include "playback/Player.h"
#include "screens/player/PlayerRules.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

class PlayerSettings;

// The view model of the player view and its controls over a playback session: the texts
// and values the controls show, the lists of the speed, track, episode and settings
// dialogs, and what each control does. The embedded view and the full-screen page share
// it; `fullScreen` tells which one it serves.
class PlayerViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PlaybackSession *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(bool fullScreen READ fullScreen WRITE setFullScreen NOTIFY fullScreenChanged)
    Q_PROPERTY(bool hasPlayer READ hasPlayer NOTIFY stateChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool buffering READ buffering NOTIFY stateChanged)
    Q_PROPERTY(qreal progress READ progress NOTIFY positionChanged)
    Q_PROPERTY(qreal bufferedProgress READ bufferedProgress NOTIFY positionChanged)
    Q_PROPERTY(QString positionText READ positionText NOTIFY positionChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY stateChanged)
    Q_PROPERTY(QString title READ title NOTIFY stateChanged)
    Q_PROPERTY(bool hasPrevious READ hasPrevious NOTIFY stateChanged)
    Q_PROPERTY(bool hasNext READ hasNext NOTIFY stateChanged)
    Q_PROPERTY(double volume READ volume NOTIFY volumeChanged)
    Q_PROPERTY(QString volumeText READ volumeText NOTIFY volumeChanged)
    Q_PROPERTY(QString speedText READ speedText NOTIFY stateChanged)
    Q_PROPERTY(bool skipIntroVisible READ skipIntroVisible NOTIFY buttonsChanged)
    Q_PROPERTY(bool nextEpisodeVisible READ nextEpisodeVisible NOTIFY buttonsChanged)
    Q_PROPERTY(QString preferredAudioLang READ preferredAudioLang NOTIFY settingsChanged)

public:
    explicit PlayerViewModel(QObject *parent = nullptr);

    // How long the full-screen page is given to go away before another episode starts.
    static constexpr int LeaveFullScreenWaitMs = 250;

    PlaybackSession *session() const { return m_session; }
    void setSession(PlaybackSession *session);
    bool fullScreen() const { return m_fullScreen; }
    void setFullScreen(bool fullScreen);

    bool hasPlayer() const { return m_player; }
    bool playing() const;
    // The duration is not known yet: the "video will play soon" box.
    bool loading() const;
    bool buffering() const;
    qreal progress() const;
    qreal bufferedProgress() const;
    QString positionText() const;
    QString durationText() const;
    QString title() const;
    bool hasPrevious() const;
    bool hasNext() const;
    double volume() const { return m_volume; }
    QString volumeText() const;
    QString speedText() const;
    bool skipIntroVisible() const;
    bool nextEpisodeVisible() const;
    QString preferredAudioLang() const;

    Q_INVOKABLE void togglePlayPause();
    // Seeks to a fraction of the duration (the progress bar).
    Q_INVOKABLE void seekTo(qreal fraction);
    // Seeks by whole seconds from the position (the ±10 s buttons and arrow keys).
    Q_INVOKABLE void seekBy(int seconds);
    // A key went down in the view: runs its action. False when the key is not the view's.
    Q_INVOKABLE bool handleKey(int key, bool autoRepeat);
    // Ends playback; the media area shows the cover again.
    Q_INVOKABLE void close();

    // Volume: each change is clamped and sent to the player. The wheel and the drag on the
    // video also announce it by volumeAdjusted (the view's badge).
    Q_INVOKABLE void setVolume(double volume);
    Q_INVOKABLE void wheelVolume(int angleDeltaY);
    Q_INVOKABLE void dragVolume(double fromY, double toY, double windowHeight);
    Q_INVOKABLE void toggleMute();

    // Rows of {text, value, current}.
    Q_INVOKABLE QVariantList speedRows() const;
    Q_INVOKABLE void setSpeed(double speed);
    // Rows of {id, text, current}.
    Q_INVOKABLE QVariantList audioRows() const;
    Q_INVOKABLE QVariantList subtitleRows() const;
    Q_INVOKABLE void selectAudio(const QString &id);
    Q_INVOKABLE void selectSubtitle(const QString &id);

    // Rows of {label, text, current, locked}.
    Q_INVOKABLE QVariantList episodeRows() const;
    // Where the episode list starts scrolled.
    Q_INVOKABLE int episodeListOffset() const;
    // A row of the episode list was chosen: plays it unless it is the current or locked one.
    Q_INVOKABLE void chooseEpisode(const QString &label);
    Q_INVOKABLE void playPrevious();
    Q_INVOKABLE void playNext();
    Q_INVOKABLE void skipIntro();
    // Keeps the subtitles clear of the bottom controls while they show.
    Q_INVOKABLE void liftSubtitles(bool controlsShown, double barHeight, double viewHeight);

    // The account's VIP status, taken when the settings dialog opens.
    Q_INVOKABLE bool vipAccount() const;
    // Rows of {title, subtitle, on} for the three automatic switches.
    Q_INVOKABLE QVariantList switchRows(bool vip) const;
    // Stores a switch for a VIP account; without VIP nothing is stored and false comes back
    // (the dialog then asks for VIP).
    Q_INVOKABLE bool flipSwitch(int index, bool on, bool vip);
    // Rows of {code, text} for the preferred audio language.
    Q_INVOKABLE QVariantList audioLanguageRows() const;
    Q_INVOKABLE void setPreferredAudioLang(const QString &code);

Q_SIGNALS:
    void sessionChanged();
    void fullScreenChanged();
    void stateChanged();
    void positionChanged();
    void volumeChanged();
    void buttonsChanged();
    void settingsChanged();
    // The volume was changed by the user: the view shows its badge.
    void volumeAdjusted();
    // A ±10 s seek went to `fraction` of the episode: the progress bar's card shows it.
    void skipped(qreal fraction);
    // Full screen must end (Escape, or an episode change in full screen).
    void leaveFullScreenRequested();

private:
    void attachPlayer();
    PlayerSettings *settings() const;
    // Runs an episode change, after leaving full screen first when the page is shown.
    void changeEpisode(std::function<void(PlaybackSession &)> change);

    QPointer<PlaybackSession> m_session;
    void applySubtitleMargin();

    QPointer<Player> m_player;
    int m_subtitleMargin = PlayerRules::subtitleMargin(false, 0, 0);
    QMetaObject::Connection m_sessionConnection;
    QMetaObject::Connection m_buttonsConnection;
    QMetaObject::Connection m_settingsConnection;
    bool m_fullScreen = false;
    double m_volume = 100;
};

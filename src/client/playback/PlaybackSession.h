#pragma once

#include "data/DataRows.h"
#include "data/TitleModel.h"
#include "playback/MpvVideoItem.h"
#include "playback/PlaybackRules.h"
#include "playback/ScreenWakeLock.h"
#include "playback/SecureEpisodeData.h"
#include "playback/SeekPreview.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AudioSubtitleManager;
class AuthService;
class CloudFunctionsClient;
class DatabaseService;
class Player;
class PlayerSettings;
class SecurityBridge;
class StreamEngine;

// What a PlaybackSession works with; all of it outlives the session.
struct PlaybackServices
{
    CloudFunctionsClient &functions;
    StreamEngine &engine;
    DatabaseService &database;
    PlayerSettings &playerSettings;
    const SecurityBridge &bridge;
    AuthService &account;            // its viewsToday rises after a confirmed view
    std::function<bool()> isVip;     // the VIP check of the signed-in account
    QString fontsFolder;             // the subtitle fonts copied at start-up
};

// The playback controller of one open title: gets the backend's permission and the
// episode's storage credentials, has the local engine serve the episode, builds and
// configures the player, and runs what goes with playing (reconnection, track choice,
// intro skip, auto-next, counted views, progress saves).
//
// Positions are in microseconds. Everything runs on the UI thread; after every wait the
// session checks that it still exists and has not been disposed of.
class PlaybackSession : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool buffering READ buffering NOTIFY changed)
    Q_PROPERTY(bool started READ started NOTIFY changed)
    Q_PROPERTY(Player *player READ player NOTIFY changed)
    Q_PROPERTY(QString versionName READ versionNameText NOTIFY changed)
    Q_PROPERTY(QString episodeLabel READ episodeLabel NOTIFY changed)
    Q_PROPERTY(QString requestType READ requestType NOTIFY changed)
    Q_PROPERTY(int episodeNumber READ episodeNumber NOTIFY changed)
    Q_PROPERTY(QStringList availableLabels READ availableLabels NOTIFY changed)
    Q_PROPERTY(bool hasNextEpisode READ hasNextEpisode NOTIFY changed)
    Q_PROPERTY(bool hasPreviousEpisode READ hasPreviousEpisode NOTIFY changed)
    Q_PROPERTY(bool skipIntroButtonVisible READ skipIntroButtonVisible NOTIFY buttonsChanged)
    Q_PROPERTY(bool nextEpisodeButtonVisible READ nextEpisodeButtonVisible NOTIFY buttonsChanged)
    Q_PROPERTY(MpvVideoItem *videoSurface READ videoSurface WRITE setVideoSurface NOTIFY videoSurfaceChanged)

public:
    static constexpr int ReconnectLimit = 3;
    static constexpr int ProgressSaveIntervalMs = 30000;

    PlaybackSession(MovieRow title, PlaybackServices services, QObject *parent = nullptr);
    ~PlaybackSession() override;

    // Saves what every title screen plays (the window closes, the application goes inactive):
    // the position of the newest screen's session even when paused, those of the screens
    // under it while they play (a covered screen saved its own when it was covered). Never
    // throws.
    static QCoro::Task<> saveAllProgress();

    // Plays one episode of one version from `startPosition`. Every failure is shown through
    // messageRequested and ends in a stop; only a failure of that stop is passed on.
    QCoro::Task<> start(QString label, QString key, QString version, QString requestType, qint64 startPosition = 0,
                        bool reconnect = false);
    // Ends the current playback; `full` also stops the engine and forgets the secure data.
    QCoro::Task<> stop(bool full = false);
    // Writes the position when it is worth keeping; never throws.
    QCoro::Task<> saveProgress(bool force);

    // Filled by the title screen once it knows the title's versions.
    void setVersionRights(const TitleModel::VersionList &versions);

    QStringList availableLabels() const;
    std::optional<PlaybackRules::Episode> neighbourEpisode(bool forward) const;
    bool isEpisodeLocked(const QString &key, const QString &label) const;
    Q_INVOKABLE void playNext();
    Q_INVOKABLE void playPrevious();
    Q_INVOKABLE void playLabel(const QString &label);
    // The "Có" of the resume prompt: the saved episode of the saved version from its position.
    Q_INVOKABLE void resume(const QString &episodeLabel, const QString &versionId, qint64 positionSeconds);
    // The skip-intro button.
    Q_INVOKABLE void skipIntro();
    // The title screen is going away: nothing of this session runs any more.
    void dispose();
    // Another page covers the title screen: the playback pauses and its position is saved,
    // and a start still loading (or a reconnect) opens paused. Uncovering resumes nothing;
    // the starts after it play as usual.
    void setCovered(bool covered);

    // Where the video goes; without a surface the player decodes no video.
    MpvVideoItem *videoSurface() const { return m_videoSurface; }
    void setVideoSurface(MpvVideoItem *surface);
    // Off: the player plays without sound output (headless use).
    void setAudioOutputEnabled(bool enabled) { m_audioOutput = enabled; }
    // Reconnect n waits 2^n units plus up to one unit; tests shorten the unit.
    void setReconnectBackoffUnit(std::chrono::milliseconds unit) { m_reconnectUnit = unit; }

    // The VIP check of the signed-in account.
    bool vip() const;
    PlayerSettings &playerSettings() const { return m_services.playerSettings; }

    bool loading() const { return m_loading; }
    bool buffering() const { return m_buffering; }
    bool started() const { return m_started; }
    bool isAlive() const { return m_alive; }
    Player *player() const { return m_player; }
    // Frames of the episode being played for the progress bar's preview card.
    SeekPreview *seekPreview() { return &m_seekPreview; }
    std::optional<QString> versionName() const { return m_versionName; }
    QString versionNameText() const { return m_versionName.value_or(QString()); }
    QString episodeLabel() const { return m_episodeLabel; }
    QString requestType() const { return m_requestType; }
    int episodeNumber() const { return int(m_episodeNumber); }
    bool hasNextEpisode() const { return neighbourEpisode(true).has_value(); }
    bool hasPreviousEpisode() const { return neighbourEpisode(false).has_value(); }
    bool skipIntroButtonVisible() const { return m_skipIntroButton; }
    bool nextEpisodeButtonVisible() const { return m_nextEpisodeButton; }
    PlaybackRules::EpisodeMoments moments() const { return m_moments; }
    int reconnectAttempts() const { return m_reconnectAttempts; }
    qint64 lastPosition() const { return m_lastPosition; }
    const MovieRow &title() const { return m_title; }

Q_SIGNALS:
    void changed();
    void buttonsChanged();
    void videoSurfaceChanged();
    // The title screen's message dialog: "Lỗi" when isError, else "Thông báo"; one "OK".
    void messageRequested(const QString &text, bool isError);
    // A transient notice over the current screen.
    void noticeRequested(const QString &text);
    // VIP with automatic full screen: open the full-screen player page.
    void fullScreenRequested();

private:
    // The episode after (or before) the current one, unless it is locked for this account.
    void playNeighbour(bool forward);
    void startEngineMeanwhile();
    QCoro::Task<bool> canReuseSecureData(QString versionName, QString key);
    QCoro::Task<> stopCore(bool clearStreamRecord, bool stopEngine);
    // Step 11: false when access was refused (already reported and stopped).
    QCoro::Task<bool> requestAccess();
    QCoro::Task<> fetchSecureData(QString versionName, QString key);
    void createPlayer();
    void subscribeToPlayer();
    void cancelSubscriptions();
    QCoro::Task<> waitForDuration();
    // The stream broke, or a reconnect could not bring it back: the next attempt after its
    // back-off, or after the last one the failure message and a stop.
    void reconnectOrGiveUp(const QString &message);
    QCoro::Task<> reconnectAfter(int delayMs);
    QCoro::Task<> confirmView(QString viewToken);
    QCoro::Task<> stopAfterFailure();

    void onPosition(qint64 position);
    void onBuffering(bool buffering);
    void onTracks();
    void onPlayerError(const QString &message);
    void updateButtons(qint64 position, qint64 duration);
    void loadSkipTimes(const QJsonObject &secureData);
    // Where a reconnect resumes: a position of the current start above 100 ms.
    void rememberPosition(qint64 position);
    void showFailure(const QString &errorText);
    void notify();

    const MovieRow m_title;
    PlaybackServices m_services;
    ScreenWakeLock m_wakeLock;
    SeekPreview m_seekPreview;
    QPointer<MpvVideoItem> m_videoSurface;
    bool m_audioOutput = true;

    Player *m_player = nullptr;
    std::unique_ptr<AudioSubtitleManager> m_trackManager;
    // Parent of the connections to the current player; deleting it cancels them.
    QObject *m_subscriptions = nullptr;
    QTimer m_progressTimer;

    bool m_loading = false;
    bool m_buffering = true;
    bool m_alive = true;
    bool m_covered = false;
    // Advanced by every stop, dispose and start that is not a reconnect: a wait that finds it
    // changed belongs to playback the user has left.
    quint64 m_generation = 0;
    // The start in progress (or the last one) is a reconnect.
    bool m_reconnecting = false;
    std::optional<QString> m_versionName;
    QString m_episodeLabel;
    QString m_episodeKey;
    QString m_requestType = QString::fromLatin1(PlaybackRules::FreeRequest);
    qint64 m_episodeNumber = 0;
    PlaybackRules::EpisodeMoments m_moments;
    bool m_introSkipped = false;
    bool m_autoNextFired = false;
    bool m_tracksHandled = false;
    std::optional<QString> m_viewToken;
    // The backend allowed this episode's view; kept across its reconnects.
    bool m_accessGranted = false;
    bool m_viewConfirmed = false;
    bool m_started = false;
    std::optional<SecureEpisodeData> m_secureData;
    QJsonObject m_secureDataRaw;
    std::optional<QString> m_cachedVersion;
    std::optional<QString> m_cachedKey;
    bool m_secureDataCached = false;
    QMap<QString, bool> m_vipVersions;
    PlaybackRules::TesterLabels m_testerLabels;
    int m_reconnectAttempts = 0;
    std::chrono::milliseconds m_reconnectUnit{1000};
    qint64 m_lastPosition = 0;
    bool m_skipIntroButton = false;
    bool m_nextEpisodeButton = false;
};

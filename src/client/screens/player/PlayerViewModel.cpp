/*
 * Connects the player view's QML to a playback session, its current player and its settings. A new
 * session or a change in it leads to attachPlayer, which rewires the signals and brings volume and
 * subtitle margin in line with the player. Getters compute their values from the live objects
 * through PlayerRules, while volume and margin are also kept here, so they have values without a
 * player. Commands go the other way, and those that change the episode first ask to leave full
 * screen and wait when the view is in it.
 */
#include "screens/player/PlayerViewModel.h"

#include "playback/AudioSubtitleManager.h"
#include "playback/MpvProperties.h"
#include "screens/player/PlayerRules.h"
#include "sync/PlayerSettings.h"

#include <QTimer>

namespace {

struct SwitchText
{
    const char *title;
    const char *vipSubtitle;
};

// The order is a contract: switchRows pairs these texts with the settings by position, and
// flipSwitch takes the same index. Moving or adding an entry means changing both.
const SwitchText Switches[] = {
    {"Tự động bỏ qua Intro", "Tự động tua qua phần giới thiệu"},
    {"Tự động phát tập tiếp", "Tự động chuyển khi hết phim"},
    {"Tự động Fullscreen", "Vào toàn màn hình khi phát"},
};

// The name function supplies each row's text, so audio and subtitle tracks can share this code. If
// currentId matches no track, no row is marked current.
QVariantList trackRows(const MediaTrackList &tracks, const QString &currentId, QString (*name)(const MediaTrack &))
{
    QVariantList rows;
    for (const MediaTrack &track : tracks)
        rows << QVariantMap{{QStringLiteral("id"), track.id},
                            {QStringLiteral("text"), name(track)},
                            {QStringLiteral("current"), track.id == currentId}};
    return rows;
}

}

PlayerViewModel::PlayerViewModel(QObject *parent)
    : QObject(parent)
{
}

void PlayerViewModel::setSession(PlaybackSession *session)
{
    if (m_session == session)
        return;
    // All three connections are cut before the pointer changes, or the old session and its
    // settings would keep triggering updates here.
    disconnect(m_sessionConnection);
    disconnect(m_buttonsConnection);
    disconnect(m_settingsConnection);
    m_session = session;
    if (m_session) {
        m_sessionConnection = connect(m_session, &PlaybackSession::changed, this, &PlayerViewModel::attachPlayer);
        m_buttonsConnection = connect(m_session, &PlaybackSession::buttonsChanged, this, &PlayerViewModel::buttonsChanged);
        m_settingsConnection = connect(&m_session->playerSettings(), &PlayerSettings::changed, this,
                                       &PlayerViewModel::settingsChanged);
    }
    // Runs for a null session too: it drops the old player, and the signals below make the view
    // read the fallback values.
    attachPlayer();
    Q_EMIT sessionChanged();
    Q_EMIT buttonsChanged();
    Q_EMIT settingsChanged();
}

void PlayerViewModel::setFullScreen(bool fullScreen)
{
    if (m_fullScreen == fullScreen)
        return;
    m_fullScreen = fullScreen;
    Q_EMIT fullScreenChanged();
}

// The view can call this on every layout change, since the player hears about it only when the
// resulting whole number differs. The margin is stored even without a player, for attachPlayer to
// send later.
void PlayerViewModel::liftSubtitles(bool controlsShown, double barHeight, double viewHeight)
{
    const int margin = PlayerRules::subtitleMargin(controlsShown, barHeight, viewHeight);
    if (margin == m_subtitleMargin)
        return;
    m_subtitleMargin = margin;
    applySubtitleMargin();
}

void PlayerViewModel::applySubtitleMargin()
{
    if (!m_player)
        return;
    m_player->setPropertyLater(MpvProperties::SubMarginY, QByteArray::number(m_subtitleMargin));
}

void PlayerViewModel::attachPlayer()
{
    Player *player = m_session ? m_session->player() : nullptr;
    // The session's changed signal can arrive with the same player; skipping the block then keeps
    // the connections from doubling.
    if (player != m_player) {
        // Removes every connection from the old player to this object, including the volume
        // lambda.
        if (m_player)
            disconnect(m_player, nullptr, this, nullptr);
        m_player = player;
        if (m_player) {
            connect(m_player, &Player::playingChanged, this, &PlayerViewModel::stateChanged);
            connect(m_player, &Player::durationChanged, this, &PlayerViewModel::stateChanged);
            connect(m_player, &Player::bufferingChanged, this, &PlayerViewModel::stateChanged);
            connect(m_player, &Player::speedChanged, this, &PlayerViewModel::stateChanged);
            connect(m_player, &Player::tracksChanged, this, &PlayerViewModel::stateChanged);
            // Position updates have a signal of their own, so they don't make the view read the
            // track lists and other state again. The duration feeds both signals, because loading
            // depends on it as well as the progress fractions.
            connect(m_player, &Player::positionChanged, this, &PlayerViewModel::positionChanged);
            connect(m_player, &Player::bufferedPositionChanged, this, &PlayerViewModel::positionChanged);
            connect(m_player, &Player::durationChanged, this, &PlayerViewModel::positionChanged);
            connect(m_player, &Player::volumeChanged, this, [this](double volume) {
                m_volume = PlayerRules::clampVolume(volume);
                Q_EMIT volumeChanged();
            });
            // The connection above reports only later changes, so the present volume has to be
            // copied once by hand.
            m_volume = PlayerRules::clampVolume(m_player->volume());
            Q_EMIT volumeChanged();
            // liftSubtitles sends the margin only when it changes, so a new player would otherwise
            // miss the one already in force.
            applySubtitleMargin();
        }
    }
    Q_EMIT stateChanged();
    Q_EMIT positionChanged();
}

// Null without a session, which is why the callers test the result before using it.
PlayerSettings *PlayerViewModel::settings() const
{
    return m_session ? &m_session->playerSettings() : nullptr;
}

bool PlayerViewModel::playing() const
{
    return m_player && m_player->playing();
}

bool PlayerViewModel::loading() const
{
    // A player without a duration counts as still loading.
    return !m_player || m_player->duration() <= 0;
}

bool PlayerViewModel::buffering() const
{
    // Either source is enough: the player's own buffering or the session's. Without a player the
    // answer is false even if the session is buffering.
    return m_player && (m_player->buffering() || (m_session && m_session->buffering()));
}

qreal PlayerViewModel::progress() const
{
    return m_player ? PlayerRules::progressFraction(m_player->position(), m_player->duration()) : 0;
}

qreal PlayerViewModel::bufferedProgress() const
{
    return m_player ? PlayerRules::progressFraction(m_player->bufferedPosition(), m_player->duration()) : 0;
}

QString PlayerViewModel::positionText() const
{
    return PlayerRules::timeText(m_player ? m_player->position() : 0);
}

QString PlayerViewModel::durationText() const
{
    return PlayerRules::timeText(m_player ? m_player->duration() : 0);
}

QString PlayerViewModel::title() const
{
    return m_session ? PlayerRules::episodeText(m_session->episodeLabel()) : QString();
}

bool PlayerViewModel::hasPrevious() const
{
    return m_session && m_session->hasPreviousEpisode();
}

bool PlayerViewModel::hasNext() const
{
    return m_session && m_session->hasNextEpisode();
}

QString PlayerViewModel::volumeText() const
{
    return PlayerRules::volumeText(m_volume);
}

QString PlayerViewModel::speedText() const
{
    return PlayerRules::speedText(m_player ? m_player->speed() : 1.0);
}

bool PlayerViewModel::skipIntroVisible() const
{
    return m_session && m_session->skipIntroButtonVisible();
}

bool PlayerViewModel::nextEpisodeVisible() const
{
    return m_session && m_session->nextEpisodeButtonVisible();
}

QString PlayerViewModel::preferredAudioLang() const
{
    return settings() ? settings()->preferredAudioLang() : QString();
}

void PlayerViewModel::togglePlayPause()
{
    if (m_player)
        m_player->togglePlayPause();
}

void PlayerViewModel::seekTo(qreal fraction)
{
    // Without a duration a fraction has no position to stand for, so the request is dropped.
    if (m_player && m_player->duration() > 0)
        m_player->seek(PlayerRules::seekTarget(fraction, m_player->duration()));
}

void PlayerViewModel::seekBy(int seconds)
{
    if (!m_player)
        return;
    // The step starts from targetPosition(), not from the position() behind progress(). The target
    // is held at 0 or above: 10 seconds back from 4 seconds lands on 0.
    const qint64 target = PlayerRules::skipTarget(m_player->targetPosition(), seconds);
    m_player->seek(target);
    // Gives the view the new place of the progress bar at once. The fraction is capped at 1 even
    // if the target lies past the end.
    Q_EMIT skipped(PlayerRules::progressFraction(target, m_player->duration()));
}

// Returns true when the key belongs to the player, whether or not it did anything, so the caller
// knows not to pass it on.
bool PlayerViewModel::handleKey(int key, bool autoRepeat)
{
    switch (PlayerRules::keyAction(key, autoRepeat, m_fullScreen)) {
    case PlayerRules::KeyAction::TogglePlay:
        togglePlayPause();
        return true;
    case PlayerRules::KeyAction::SeekForward:
        seekBy(10);
        return true;
    case PlayerRules::KeyAction::SeekBack:
        seekBy(-10);
        return true;
    case PlayerRules::KeyAction::LeaveFullScreen:
        Q_EMIT leaveFullScreenRequested();
        return true;
    case PlayerRules::KeyAction::None:
        break;
    }
    // A held key repeats nothing, and Escape in the embedded view does nothing; either stays
    // with the view (a focused slider would otherwise step through the episode on it).
    return PlayerRules::keyAction(key, false, true) != PlayerRules::KeyAction::None;
}

void PlayerViewModel::close()
{
    if (m_session)
        m_session->stop();
}

// The clamped value is kept even without a player, though a player attached later replaces it with
// its own volume.
void PlayerViewModel::setVolume(double volume)
{
    m_volume = PlayerRules::clampVolume(volume);
    if (m_player)
        m_player->setVolume(m_volume);
    Q_EMIT volumeChanged();
}

void PlayerViewModel::wheelVolume(int angleDeltaY)
{
    setVolume(PlayerRules::wheelVolume(m_volume, angleDeltaY));
    // Wheel and drag emit this in addition to volumeChanged; setVolume alone and toggleMute do
    // not.
    Q_EMIT volumeAdjusted();
}

void PlayerViewModel::dragVolume(double fromY, double toY, double windowHeight)
{
    // The change is added to the current volume, so each call must pass only the movement since
    // the last one. In a window 600 high, 300 to 200 and then 200 to 100 add 25 each; repeating
    // 300 as the start would count the first part twice.
    setVolume(PlayerRules::dragVolume(m_volume, fromY, toY, windowHeight));
    Q_EMIT volumeAdjusted();
}

void PlayerViewModel::toggleMute()
{
    // The earlier volume is not remembered: 35 goes to 0, and the next call gives 100.
    setVolume(PlayerRules::toggledMuteVolume(m_volume));
}

QVariantList PlayerViewModel::speedRows() const
{
    const QList<double> speeds = PlayerRules::speeds();
    // Without a player the normal speed is marked. A speed missing from the list, such as 1.1,
    // gives -1 and marks no row.
    const int current = PlayerRules::highlightedSpeed(m_player ? m_player->speed() : 1.0);
    QVariantList rows;
    for (int i = 0; i < speeds.size(); ++i)
        rows << QVariantMap{{QStringLiteral("text"), PlayerRules::speedText(speeds[i])},
                            {QStringLiteral("value"), speeds[i]},
                            {QStringLiteral("current"), i == current}};
    return rows;
}

void PlayerViewModel::setSpeed(double speed)
{
    if (m_player)
        m_player->setSpeed(speed);
}

QVariantList PlayerViewModel::audioRows() const
{
    if (!m_player)
        return {};
    return trackRows(AudioSubtitleManager::audioDialogTracks(m_player->audioTracks()), m_player->currentAudioId(),
                     &AudioSubtitleManager::audioTrackName);
}

QVariantList PlayerViewModel::subtitleRows() const
{
    if (!m_player)
        return {};
    return trackRows(AudioSubtitleManager::subtitleDialogTracks(m_player->subtitleTracks()),
                     m_player->currentSubtitleId(), &AudioSubtitleManager::subtitleTrackName);
}

void PlayerViewModel::selectAudio(const QString &id)
{
    if (m_player)
        m_player->selectAudioTrack(id);
}

void PlayerViewModel::selectSubtitle(const QString &id)
{
    if (m_player)
        m_player->selectSubtitleTrack(id);
}

QVariantList PlayerViewModel::episodeRows() const
{
    if (!m_session)
        return {};
    const QStringList labels = m_session->availableLabels();
    // This is -1 when the playing label is not in the list, and then no row is marked current.
    const int current = PlayerRules::currentEpisodeIndex(labels, m_session->episodeLabel());
    QVariantList rows;
    for (int i = 0; i < labels.size(); ++i)
        rows << QVariantMap{{QStringLiteral("label"), labels[i]},
                            {QStringLiteral("text"), PlayerRules::episodeText(labels[i])},
                            {QStringLiteral("current"), i == current},
                            {QStringLiteral("locked"), m_session->isEpisodeLocked(labels[i], QStringLiteral("Tập ") + labels[i])}};
    return rows;
}

int PlayerViewModel::episodeListOffset() const
{
    if (!m_session)
        return 0;
    const int index = PlayerRules::currentEpisodeIndex(m_session->availableLabels(), m_session->episodeLabel());
    // An unknown current episode is treated as row 0, which leaves the list at its top. Row 6
    // gives 5 * 60 = 300.
    return PlayerRules::episodeListOffset(std::max(0, index));
}

void PlayerViewModel::chooseEpisode(const QString &label)
{
    if (!m_session)
        return;
    // Choosing the episode already playing must not restart it. The stripped comparison treats
    // "Tập 5" and "5" as the same one.
    if (PlayerRules::strippedLabel(label) == PlayerRules::strippedLabel(m_session->episodeLabel()))
        return;
    // The locked flag in episodeRows is only information for the view; this is where the choice is
    // refused. Both places must build the second argument alike to get the same answer.
    if (m_session->isEpisodeLocked(label, QStringLiteral("Tập ") + label))
        return;
    // The label is captured by value because in full screen the function runs after this call has
    // returned.
    changeEpisode([label](PlaybackSession &session) { session.playLabel(label); });
}

void PlayerViewModel::playPrevious()
{
    changeEpisode([](PlaybackSession &session) { session.playPrevious(); });
}

void PlayerViewModel::playNext()
{
    changeEpisode([](PlaybackSession &session) { session.playNext(); });
}

// The shared path of every episode change from this class. Embedded, the change runs before the
// call returns; in full screen it runs LeaveFullScreenWaitMs after the request to leave, so
// callers can't count on the new episode being set on return.
void PlayerViewModel::changeEpisode(std::function<void(PlaybackSession &)> change)
{
    if (!m_session)
        return;
    if (!m_fullScreen) {
        change(*m_session);
        return;
    }
    Q_EMIT leaveFullScreenRequested();
    // The controls may go with the page; the session outlives it.
    const QPointer<PlaybackSession> session = m_session;
    // The session is the timer's context object, so its destruction cancels the call. The lambda
    // captures the session and the change but not this object, which may be gone by then.
    QTimer::singleShot(LeaveFullScreenWaitMs, session, [session, change] {
        if (session && session->isAlive())
            change(*session);
    });
}

void PlayerViewModel::skipIntro()
{
    if (m_session)
        m_session->skipIntro();
}

bool PlayerViewModel::vipAccount() const
{
    return m_session && m_session->vip();
}

QVariantList PlayerViewModel::switchRows(bool vip) const
{
    // The rows show the stored settings even for an account without VIP, where only the subtitle
    // differs. Without a session all three read as off.
    const PlayerSettings *values = settings();
    const bool on[] = {values && values->skipIntro(), values && values->autoPlayNext(), values && values->autoFullscreen()};
    QVariantList rows;
    for (int i = 0; i < 3; ++i)
        rows << QVariantMap{{QStringLiteral("title"), QString::fromUtf8(Switches[i].title)},
                            {QStringLiteral("subtitle"), vip ? QString::fromUtf8(Switches[i].vipSubtitle)
                                                             : QStringLiteral("Chỉ dành cho tài khoản VIP")},
                            {QStringLiteral("on"), on[i]}};
    return rows;
}

// Returns true once a setting has been written, so the view can put its switch back on false.
// Without VIP, without a session or with an index outside 0 to 2, nothing is written.
bool PlayerViewModel::flipSwitch(int index, bool on, bool vip)
{
    PlayerSettings *values = settings();
    if (!vip || !values)
        return false;
    switch (index) {
    case 0:
        values->setSkipIntro(on);
        break;
    case 1:
        values->setAutoPlayNext(on);
        break;
    case 2:
        values->setAutoFullscreen(on);
        break;
    default:
        return false;
    }
    return true;
}

QVariantList PlayerViewModel::audioLanguageRows() const
{
    return {QVariantMap{{QStringLiteral("code"), QStringLiteral("chi")}, {QStringLiteral("text"), QStringLiteral("Trung")}},
            QVariantMap{{QStringLiteral("code"), QStringLiteral("vie")}, {QStringLiteral("text"), QStringLiteral("Việt")}},
            QVariantMap{{QStringLiteral("code"), QStringLiteral("jpn")}, {QStringLiteral("text"), QStringLiteral("Nhật")}}};
}

void PlayerViewModel::setPreferredAudioLang(const QString &code)
{
    // The code is passed on unchecked, so it should be one of those in audioLanguageRows. Without
    // a session the choice is dropped.
    if (PlayerSettings *values = settings())
        values->setPreferredAudioLang(code);
}

/*
 * Turns the playing session and its player into one state that media controls can read, and passes
 * their commands back. follow() picks the session, followPlayer() its current player, and the
 * signals of both are relayed as changed, rateChanged and volumeChanged. Reports of the position
 * go through onPosition(), which tells steady playback from a jump. Session and player are held in
 * guarded pointers that turn null when the object is deleted, so the getters have a fallback value
 * and the commands test before they act.
 */
#include "desktop/NowPlaying.h"

#include "playback/PlaybackSession.h"
#include "playback/Player.h"
#include "screens/player/PlayerRules.h"

#include <QLoggingCategory>

#include <cmath>

Q_LOGGING_CATEGORY(lcNowPlaying, "quillora.mediacontrols")

namespace {

// A position further than this from where steady playback would be is a jump.
constexpr qint64 JumpToleranceUs = 1'500'000;

}

NowPlaying::NowPlaying(CoverArtFile coverArtFile, QObject *parent)
    : QObject(parent)
    , m_coverArtFile(std::move(coverArtFile))
{
}

NowPlaying::~NowPlaying() = default;

void NowPlaying::follow(PlaybackSession *session)
{
    // Following the same session again keeps its connections and emits nothing.
    if (session == m_session)
        return;
    // Without this an earlier session that is still alive would go on reporting into the new one's
    // state.
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_session = session;
    if (session) {
        // A session can exchange its player while it is followed. The new player is taken over
        // before changed() goes out, so listeners that read back at once get its values and not
        // those of the old one.
        m_connections << connect(session, &PlaybackSession::changed, this, [this] {
            if (m_session && m_session->player() != m_player)
                followPlayer(m_session->player());
            Q_EMIT changed();
        });
        m_connections << connect(session, &QObject::destroyed, this, [this] { follow(nullptr); });
    }
    followPlayer(session ? session->player() : nullptr);
}

void NowPlaying::followPlayer(Player *player)
{
    // Drops every connection from the old player to this object in one call, so nothing has to be
    // remembered per player, unlike the session's connections.
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = player;
    if (player) {
        connect(player, &Player::playingChanged, this, &NowPlaying::changed);
        connect(player, &Player::durationChanged, this, &NowPlaying::changed);
        connect(player, &Player::speedChanged, this, &NowPlaying::rateChanged);
        connect(player, &Player::volumeChanged, this, &NowPlaying::volumeChanged);
        connect(player, &Player::positionChanged, this, &NowPlaying::onPosition);
        // The player is let go as soon as it reports its disposal; the guarded pointer alone would
        // hold on until the object is really deleted.
        connect(player, &Player::disposed, this, [this] { followPlayer(nullptr); });
        // Starts the jump check from where this player stands. Otherwise its first report would be
        // measured against the position and the clock of the player before it.
        m_lastPosition = player->position();
        m_sinceLastPosition.start();
    }
    // Status, rate and volume all depend on which player is followed, so listeners have to read
    // all three again, also when there is none now.
    Q_EMIT changed();
    Q_EMIT rateChanged();
    Q_EMIT volumeChanged();
}

void NowPlaying::onPosition(qint64 position)
{
    // Where steady playback would be: a paused or buffering player stands still.
    const bool advancing = m_player && m_player->playing() && !m_player->buffering();
    // The clock is not valid until a first player has been followed; elapsed time then counts as
    // 0.
    const qint64 elapsedUs = m_sinceLastPosition.isValid() ? m_sinceLastPosition.nsecsElapsed() / 1000 : 0;
    // With the last report at 10,000,000 µs and one second gone at speed 2, 12,000,000 is
    // expected. A report of 12,100,000 is steady playback, while 42,000,000 is off by 30,000,000
    // and emits seeked.
    const qint64 expected = m_lastPosition + qint64(double(elapsedUs) * (advancing ? rate() : 0));
    // The baseline moves with every report, jump or not, so small deviations don't add up to a
    // false jump and a real one is announced once.
    m_lastPosition = position;
    m_sinceLastPosition.restart();
    if (std::abs(position - expected) > JumpToleranceUs)
        Q_EMIT seeked(position);
}

MediaControlsRules::Status NowPlaying::status() const
{
    // Stopped means that there is no player; one that exists but does not play counts as Paused.
    if (!m_player)
        return MediaControlsRules::Status::Stopped;
    return m_player->playing() ? MediaControlsRules::Status::Playing : MediaControlsRules::Status::Paused;
}

QString NowPlaying::trackId() const
{
    // The path MPRIS reserves for "no track".
    if (!m_session || !m_player)
        return QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
    // Built from title, version and episode, so the id changes with the episode and setPosition()
    // can compare against it.
    return MediaControlsRules::trackId(m_session->title().value(QStringLiteral("code")).toString(),
                                       m_session->versionNameText(), m_session->episodeLabel());
}

QString NowPlaying::album() const
{
    return m_session && m_player ? m_session->title().value(QStringLiteral("name_vi")).toString() : QString();
}

QString NowPlaying::title() const
{
    if (!m_session || !m_player)
        return {};
    const QString episode = PlayerRules::episodeText(m_session->episodeLabel());
    // An album "A" with the episode text "B" gives "A - B"; without an episode text the album name
    // stands alone.
    return episode.isEmpty() ? album() : album() + QStringLiteral(" - ") + episode;
}

QString NowPlaying::coverArtFile() const
{
    // The callback may be unset, and calling an empty std::function throws.
    if (!m_session || !m_player || !m_coverArtFile)
        return {};
    return m_coverArtFile(m_session->title().value(QStringLiteral("code")).toString());
}

bool NowPlaying::hasPlayer() const { return !m_player.isNull(); }
qint64 NowPlaying::length() const { return m_player ? m_player->duration() : 0; }
qint64 NowPlaying::position() const { return m_player ? m_player->position() : 0; }
double NowPlaying::rate() const { return m_player ? m_player->speed() : 1.0; }
// The range is read off both ends of the speed list, which therefore has to be non-empty and in
// ascending order.
double NowPlaying::minimumRate() const { return PlayerRules::speeds().constFirst(); }
double NowPlaying::maximumRate() const { return PlayerRules::speeds().constLast(); }
double NowPlaying::volume() const { return MediaControlsRules::controlsVolume(m_player ? m_player->volume() : 100); }
bool NowPlaying::canGoNext() const { return m_player && m_session && m_session->hasNextEpisode(); }
bool NowPlaying::canGoPrevious() const { return m_player && m_session && m_session->hasPreviousEpisode(); }

void NowPlaying::play()
{
    if (m_player)
        m_player->play();
}

void NowPlaying::pause()
{
    if (m_player)
        m_player->pause();
}

void NowPlaying::playPause()
{
    if (m_player)
        m_player->togglePlayPause();
}

void NowPlaying::stop()
{
    // The player's close button: the session stops, the title screen stays.
    if (m_session && m_player)
        m_session->stop();
}

void NowPlaying::seekBy(qint64 offset)
{
    if (!m_player)
        return;
    // The offset counts from the player's targetPosition(), not from position(). Without a target
    // the call becomes next(), which is what MPRIS asks for when a seek goes beyond the end of the
    // track.
    if (const auto target = MediaControlsRules::seekByTarget(m_player->targetPosition(), offset, length()))
        m_player->seek(*target);
    else
        next();
}

void NowPlaying::setPosition(const QString &trackId, qint64 position)
{
    if (!m_player)
        return;
    // The caller names the track it means, so a request made for another episode can be told from
    // one for the current track. The parameter hides the method of the same name, hence this->.
    if (const auto target = MediaControlsRules::setPositionTarget(trackId, this->trackId(), position, length()))
        m_player->seek(*target);
    else
        qCInfo(lcNowPlaying) << "refused a position" << position << "for" << trackId;
}

void NowPlaying::next()
{
    if (m_session && m_player)
        m_session->playNext();
}

void NowPlaying::previous()
{
    if (m_session && m_player)
        m_session->playPrevious();
}

void NowPlaying::setRate(double rate)
{
    if (!m_player)
        return;
    bool pauseAsked = false;
    // Three outcomes: a speed to set, a wish to pause (MPRIS has a rate of 0 act as Pause), or a
    // refusal that is logged and leaves the speed alone.
    if (const auto speed = MediaControlsRules::rateTarget(rate, minimumRate(), maximumRate(), pauseAsked))
        m_player->setSpeed(*speed);
    else if (pauseAsked)
        pause();
    else
        qCInfo(lcNowPlaying) << "refused a rate of" << rate;
}

void NowPlaying::setVolume(double volume)
{
    if (m_player)
        m_player->setVolume(MediaControlsRules::playerVolume(volume));
}

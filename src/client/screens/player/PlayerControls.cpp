/*
 * Puts a playback session and its current player behind one set of properties and commands. The
 * session's changed signal leads to attachPlayer, which moves the signal connections to whichever
 * player the session has now, and the player's own signals are passed on as stateChanged. Getters
 * read the live objects on each call and fall back to zero or empty values without them.
 */
#include "screens/player/PlayerControls.h"

#include "playback/PlaybackRules.h"

#include <algorithm>

PlayerControls::PlayerControls(QObject *parent)
    : QObject(parent)
{
}

void PlayerControls::setSession(PlaybackSession *session)
{
    if (m_session == session)
        return;
    // Without this the previous session would go on calling attachPlayer after it was replaced.
    disconnect(m_sessionConnection);
    m_session = session;
    if (m_session)
        m_sessionConnection = connect(m_session, &PlaybackSession::changed, this, &PlayerControls::attachPlayer);
    attachPlayer();
    Q_EMIT sessionChanged();
}

void PlayerControls::attachPlayer()
{
    Player *player = m_session ? m_session->player() : nullptr;
    // The session can report a change while keeping its player; connecting again then would
    // deliver every signal twice.
    if (player != m_player) {
        if (m_player)
            disconnect(m_player, nullptr, this, nullptr);
        m_player = player;
        if (m_player) {
            connect(m_player, &Player::playingChanged, this, &PlayerControls::stateChanged);
            connect(m_player, &Player::positionChanged, this, &PlayerControls::stateChanged);
            connect(m_player, &Player::durationChanged, this, &PlayerControls::stateChanged);
            connect(m_player, &Player::bufferingChanged, this, &PlayerControls::stateChanged);
        }
    }
    // Emitted even for the same player, because the title and the buffering state are read from
    // the session.
    Q_EMIT stateChanged();
}

bool PlayerControls::playing() const
{
    return m_player && m_player->playing();
}

bool PlayerControls::buffering() const
{
    return m_session && m_session->buffering();
}

qreal PlayerControls::progress() const
{
    // Until the duration is known there is nothing to divide by, so the bar stays at the start.
    if (!m_player || m_player->duration() <= 0)
        return 0;
    return std::clamp(qreal(m_player->position()) / qreal(m_player->duration()), 0.0, 1.0);
}

QString PlayerControls::positionText() const
{
    if (!m_player)
        return timeText(0) + QStringLiteral(" / ") + timeText(0);
    return timeText(m_player->position()) + QStringLiteral(" / ") + timeText(m_player->duration());
}

QString PlayerControls::title() const
{
    return m_session ? m_session->episodeLabel() : QString();
}

QString PlayerControls::timeText(qint64 microseconds)
{
    // Negative times count as 0. For 7384 seconds the minutes are 123 % 60 = 3 and the seconds 4,
    // giving "2:03:04"; 3599 seconds gives "59:59".
    const qint64 seconds = std::max<qint64>(0, microseconds / PlaybackRules::Second);
    const QString minutesAndSeconds = QStringLiteral("%1:%2").arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                                          .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return seconds < 3600 ? minutesAndSeconds : QString::number(seconds / 3600) + QLatin1Char(':') + minutesAndSeconds;
}

void PlayerControls::togglePlayPause()
{
    if (m_player)
        m_player->togglePlayPause();
}

void PlayerControls::seekTo(qreal fraction)
{
    if (m_player && m_player->duration() > 0)
        m_player->seek(qint64(std::clamp(fraction, 0.0, 1.0) * qreal(m_player->duration())));
}

void PlayerControls::seekBy(int seconds)
{
    // Only the start is a limit here; a target past the end goes to the player as it is.
    if (m_player)
        m_player->seek(std::max<qint64>(0, m_player->position() + seconds * PlaybackRules::Second));
}

void PlayerControls::close()
{
    if (m_session)
        m_session->stop();
}

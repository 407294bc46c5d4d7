/*
 * Turns a pointed-at fraction of the progress bar into a time, a preview frame request and an
 * intro check. A session brings the frame source and the player; the player's duration scales both
 * the fraction and the intro window. Both can change under a live session, so the session's change
 * signal re-reads the player, and a new duration recomputes the intro. Frames come back later
 * through the frame source's own signal, which is passed on.
 */
#include "screens/player/SeekPreviewModel.h"

#include "playback/Player.h"
#include "screens/player/PlayerRules.h"

#include <algorithm>

SeekPreviewModel::SeekPreviewModel(QObject *parent) : QObject(parent)
{
}

void SeekPreviewModel::setSession(PlaybackSession *session)
{
    if (session == m_session)
        return;
    disconnect(m_sessionConnection);
    disconnect(m_frameConnection);
    m_session = session;
    if (m_session) {
        m_sessionConnection = connect(m_session, &PlaybackSession::changed, this, &SeekPreviewModel::attachPlayer);
        m_frameConnection = connect(m_session->seekPreview(), &SeekPreview::frameChanged, this,
                                    &SeekPreviewModel::frameChanged);
        // Set before any request made through this model, so that frames fit the screen's pixel
        // density.
        m_session->seekPreview()->setFrameWidth(SeekPreviewRules::framePixels(m_devicePixelRatio));
    }
    attachPlayer();
    Q_EMIT sessionChanged();
    Q_EMIT frameChanged();
}

void SeekPreviewModel::setDevicePixelRatio(double ratio)
{
    if (ratio <= 0 || ratio == m_devicePixelRatio)
        return;
    m_devicePixelRatio = ratio;
    if (SeekPreview *seek = preview())
        seek->setFrameWidth(SeekPreviewRules::framePixels(ratio));
    // The ratio property notifies through this signal too, so bindings on the session are also
    // re-evaluated.
    Q_EMIT sessionChanged();
}

void SeekPreviewModel::attachPlayer()
{
    Player *player = m_session ? m_session->player() : nullptr;
    if (player != m_player) {
        disconnect(m_durationConnection);
        m_player = player;
        if (m_player)
            m_durationConnection = connect(m_player, &Player::durationChanged, this, &SeekPreviewModel::updateIntro);
    }
    // Runs even when the player stayed the same, because the session's intro moments may have
    // changed.
    updateIntro();
}

void SeekPreviewModel::updateIntro()
{
    SeekPreviewRules::Segment intro;
    if (m_session) {
        const PlaybackRules::EpisodeMoments moments = m_session->moments();
        intro = SeekPreviewRules::introSegment(moments.introStart, moments.introEnd, duration());
    }
    if (intro.start == m_intro.start && intro.end == m_intro.end)
        return;
    m_intro = intro;
    Q_EMIT introChanged();
    // Whether the point lies in the intro depends on the segment as well as on the fraction, so a
    // still pointer needs this too.
    Q_EMIT pointChanged();
}

qint64 SeekPreviewModel::duration() const
{
    return m_player ? m_player->duration() : 0;
}

SeekPreview *SeekPreviewModel::preview() const
{
    return m_session ? m_session->seekPreview() : nullptr;
}

QString SeekPreviewModel::timeText() const
{
    return PlayerRules::timeText(PlayerRules::seekTarget(m_fraction, duration()));
}

bool SeekPreviewModel::inIntro() const
{
    return m_intro.contains(m_fraction);
}

QImage SeekPreviewModel::frame() const
{
    const SeekPreview *seek = preview();
    return seek ? seek->frame() : QImage();
}

bool SeekPreviewModel::hasFrame() const
{
    const SeekPreview *seek = preview();
    return seek && seek->hasFrame();
}

double SeekPreviewModel::frameHeight() const
{
    const QImage image = frame();
    if (image.isNull() || image.width() <= 0)
        return SeekPreview::FrameWidth * 9.0 / 16.0;
    // Keeps the image's proportions at the card's width: a 320 by 180 image at width 160 gives 160
    // * 180 / 320 = 90.
    return double(SeekPreview::FrameWidth) * image.height() / image.width();
}

void SeekPreviewModel::show(double fraction)
{
    const double clamped = std::clamp(fraction, 0.0, 1.0);
    // Showing again after a hide counts as a change even at the same fraction, since hiding
    // dismissed the frame request.
    const bool changed = !m_active || clamped != m_fraction;
    m_active = true;
    m_fraction = clamped;
    if (!changed)
        return;
    Q_EMIT pointChanged();
    if (SeekPreview *seek = preview(); seek && duration() > 0)
        seek->request(PlayerRules::seekTarget(clamped, duration()));
}

void SeekPreviewModel::hide()
{
    if (!m_active)
        return;
    m_active = false;
    if (SeekPreview *seek = preview())
        seek->dismiss();
    Q_EMIT pointChanged();
}

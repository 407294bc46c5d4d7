/*
 * Translates between the system's media controls and the player with pure functions: they keep no
 * state and touch no player, so the caller has to act on the result. An empty optional means there
 * is no value to apply.
 */
#include "desktop/MediaControlsRules.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>
#include <limits>

namespace MediaControlsRules {

QString mprisStatus(Status status)
{
    switch (status) {
    case Status::Playing:
        return QStringLiteral("Playing");
    case Status::Paused:
        return QStringLiteral("Paused");
    case Status::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

std::optional<qint64> seekByTarget(qint64 position, qint64 offset, qint64 length)
{
    // Saturating: an absurd offset must not wrap around.
    constexpr qint64 Largest = std::numeric_limits<qint64>::max();
    constexpr qint64 Smallest = std::numeric_limits<qint64>::min();
    // The limits are tested by subtraction, which cannot overflow here, before the sum is formed.
    const qint64 target = offset > 0 && position > Largest - offset   ? Largest
                          : offset < 0 && position < Smallest - offset ? Smallest
                                                                        : position + offset;
    // At length 100, position 90 and offset 20 reach 110 and give nullopt, while offset 10 lands
    // on 100 and is kept. A length of 0 or less turns this test off.
    if (length > 0 && target > length)
        return std::nullopt;
    return std::max<qint64>(target, 0);
}

std::optional<qint64> setPositionTarget(const QString &trackId, const QString &playingTrackId, qint64 position,
                                        qint64 length)
{
    // The id is compared because a request can arrive after the track has changed. With length 0
    // only position 0 passes.
    if (trackId != playingTrackId || position < 0 || position > length)
        return std::nullopt;
    return position;
}

std::optional<double> rateTarget(double rate, double minimum, double maximum, bool &pause)
{
    pause = rate == 0;
    // Written as !(rate > 0) because every comparison with NaN is false. Infinity is refused too,
    // not clamped to the maximum.
    if (pause || !(rate > 0) || !std::isfinite(rate))
        return std::nullopt;
    return std::clamp(rate, minimum, maximum);
}

double playerVolume(double volume)
{
    // Tested before the clamp, which would let NaN through; infinity also becomes silence, not
    // full volume.
    if (!std::isfinite(volume))
        return 0;
    return std::clamp(volume, 0.0, 1.0) * 100;
}

double controlsVolume(double playerVolume)
{
    return std::clamp(playerVolume, 0.0, 100.0) / 100;
}

// The line breaks between the names keep "ab" + "c" and "a" + "bc" from giving the same digest.
QString trackId(const QString &titleCode, const QString &versionName, const QString &episodeLabel)
{
    // Object path elements hold only [A-Za-z0-9_]: the names go in as a digest.
    const QByteArray names = (titleCode + u'\n' + versionName + u'\n' + episodeLabel).toUtf8();
    return QStringLiteral("/app/quillora/episode/")
        + QString::fromLatin1(QCryptographicHash::hash(names, QCryptographicHash::Sha1).toHex());
}

int smtcStatus(Status status, bool hasPlayer)
{
    if (!hasPlayer)
        return 0;  // Closed
    switch (status) {
    case Status::Playing:
        return 3;
    case Status::Paused:
        return 4;
    case Status::Stopped:
        break;
    }
    return 2;
}

Command smtcCommand(int button)
{
    switch (button) {
    case 0:
        return Command::Play;
    case 1:
        return Command::Pause;
    case 2:
        return Command::Stop;
    case 6:
        return Command::Next;
    case 7:
        return Command::Previous;
    default:
        return Command::None;
    }
}

}

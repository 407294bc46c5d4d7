#pragma once

#include <QString>

#include <optional>

// The rules of the system's media controls (MPRIS on Linux, the System Media Transport
// Controls on Windows): what a command asks of the player, and how our state reads on the
// other side. Positions and lengths are in microseconds; volumes run from 0 to 1 there and
// from 0 to 100 in the player.
namespace MediaControlsRules {

enum class Status { Stopped, Playing, Paused };
// MPRIS's "PlaybackStatus".
QString mprisStatus(Status status);

// A relative seek from `position`: before the start lands at 0; past the end means the next
// episode (as MPRIS's Seek says), `std::nullopt` here.
std::optional<qint64> seekByTarget(qint64 position, qint64 offset, qint64 length);
// An absolute seek; refused (std::nullopt) unless it names the playing track and lies
// within the episode.
std::optional<qint64> setPositionTarget(const QString &trackId, const QString &playingTrackId, qint64 position,
                                        qint64 length);
// A rate asked for: 0 pauses (std::nullopt, with `pause` set); below 0 or not a number is
// refused (std::nullopt); anything else is clamped to the player's speeds.
std::optional<double> rateTarget(double rate, double minimum, double maximum, bool &pause);
// MPRIS's volume (negative means silent, above 1 is clamped) to the player's.
double playerVolume(double volume);
double controlsVolume(double playerVolume);

// The D-Bus object path naming one episode of one version of one title.
QString trackId(const QString &titleCode, const QString &versionName, const QString &episodeLabel);

// Windows's MediaPlaybackStatus (Closed 0, Changing 1, Stopped 2, Playing 3, Paused 4) and
// its buttons (Play 0, Pause 1, Stop 2, Next 6, Previous 7; the rest we do not offer).
int smtcStatus(Status status, bool hasPlayer);
enum class Command { None, Play, Pause, Stop, Next, Previous };
Command smtcCommand(int button);

}

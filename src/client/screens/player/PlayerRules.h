#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The numbers and texts of the player screen: time texts, episode titles and the episode
// list, speeds, volume changes, the progress bar, the keys. Positions are in microseconds.
namespace PlayerRules {

// Whole seconds as hours:minutes:seconds, padded on the left with "0" to 8 characters.
QString timeText(qint64 microseconds);

// "Tập " in front of a label that starts with a digit; otherwise the label unchanged.
QString episodeText(const QString &label);
// A label without a leading "Tập" or "Tap" and the blanks after it, trimmed.
QString strippedLabel(const QString &label);
// The row of `labels` that is the current episode (compared stripped), or -1.
int currentEpisodeIndex(const QStringList &labels, const QString &currentLabel);
// Where the episode list starts scrolled, in pixels, to show the row at `index`.
int episodeListOffset(int index);
inline constexpr int EpisodeRowHeight = 60;

// The speeds of the speed dialog, slowest first.
QList<double> speeds();
// The speed with at least one decimal digit and an "x": 1.0x, 1.25x.
QString speedText(double speed);
// The entry of `speeds()` within 0.01 of `speed`, or -1.
int highlightedSpeed(double speed);

// Volumes run from 0 to 100.
double clampVolume(double volume);
// A wheel step: up (positive vertical angle) raises by 5, any other step lowers by 5.
double wheelVolume(double volume, int angleDeltaY);
// A vertical drag from `fromY` to `toY`: the full window height is worth 150.
double dragVolume(double volume, double fromY, double toY, double windowHeight);
// The volume button: mutes a sounding player, turns a muted one up to 100.
double toggledMuteVolume(double volume);
// What the badge shows: the volume as the nearest whole number.
QString volumeText(double volume);

// The progress bar's values, 0 to 1: position and buffered part of the duration, taken in
// whole milliseconds, a duration of 0 counted as 1 ms.
double progressFraction(qint64 part, qint64 duration);
// Where a drag of the progress bar to `fraction` seeks.
qint64 seekTarget(double fraction, qint64 duration);
// The ±10 s seek from `position`; never before the start (a negative target would make the
// player count from the end).
qint64 skipTarget(qint64 position, int seconds);

// libmpv's "sub-margin-y" (in lines of a 720-line frame; 22 is its own default): while the
// controls show, the subtitles rise above the bottom bar of `barHeight` in a view of
// `viewHeight`, at most to the middle of the picture.
int subtitleMargin(bool controlsShown, double barHeight, double viewHeight);

enum class KeyAction { None, TogglePlay, SeekForward, SeekBack, LeaveFullScreen };
// What a key does in the player view; held keys repeat nothing and Escape acts only in full
// screen. `key` is a Qt::Key.
KeyAction keyAction(int key, bool autoRepeat, bool fullScreen);

}

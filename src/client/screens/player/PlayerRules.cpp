/*
 * Holds the player screen's calculations as free functions without state, so each result depends
 * on the arguments alone. The view model passes in what it reads from the player and session, then
 * applies or shows what comes back. Out-of-range volumes and fractions are clamped rather than
 * refused, and lookups answer -1 when nothing matches.
 */
#include "screens/player/PlayerRules.h"

#include <Qt>

#include <algorithm>
#include <cmath>

namespace PlayerRules {

namespace {

constexpr qint64 Second = 1'000'000;
constexpr qint64 Millisecond = 1'000;

}

QString timeText(qint64 microseconds)
{
    const qint64 seconds = std::max<qint64>(0, microseconds / Second);
    const QString text = QStringLiteral("%1:%2:%3")
                             .arg(seconds / 3600)
                             .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                             .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    // 3,725,000,000 microseconds are 3725 seconds, built as "1:02:05" and padded to "01:02:05".
    // From 100 hours on the text is longer than 8 characters and stays whole.
    return text.rightJustified(8, QLatin1Char('0'));
}

QString episodeText(const QString &label)
{
    return !label.isEmpty() && label.front().isDigit() ? QStringLiteral("Tập ") + label : label;
}

QString strippedLabel(const QString &label)
{
    QString text = label.trimmed();
    // At most one prefix is removed and the case must match: " Tập 12 " becomes "12", while "tập
    // 12" keeps its prefix.
    for (const QString &prefix : {QStringLiteral("Tập"), QStringLiteral("Tap")}) {
        if (text.startsWith(prefix)) {
            text = text.mid(prefix.size());
            break;
        }
    }
    return text.trimmed();
}

int currentEpisodeIndex(const QStringList &labels, const QString &currentLabel)
{
    const QString current = strippedLabel(currentLabel);
    for (int i = 0; i < labels.size(); ++i) {
        // Comparing stripped labels lets "Tập 5" find "5". If several labels match, the first one
        // wins.
        if (strippedLabel(labels[i]) == current)
            return i;
    }
    return -1;
}

int episodeListOffset(int index)
{
    // Rows 0 to 2 need no scrolling. From row 3 on, one earlier row stays visible above: row 5
    // gives 4 * 60 = 240.
    return index < 3 ? 0 : (index - 1) * EpisodeRowHeight;
}

QList<double> speeds()
{
    return {0.5, 0.75, 1.0, 1.25, 1.5, 2.0};
}

QString speedText(double speed)
{
    // The 'g' format drops trailing zeros, so 1.0 arrives as "1" and needs ".0" added, while 1.25
    // is already complete.
    QString number = QString::number(speed, 'g', 6);
    if (!number.contains(QLatin1Char('.')) && !number.contains(QLatin1Char('e')))
        number += QStringLiteral(".0");
    return number + QLatin1Char('x');
}

int highlightedSpeed(double speed)
{
    const QList<double> all = speeds();
    for (int i = 0; i < all.size(); ++i) {
        // The speeds lie at least 0.25 apart, so no more than one can be this close.
        if (std::abs(all[i] - speed) < 0.01)
            return i;
    }
    return -1;
}

double clampVolume(double volume)
{
    return std::clamp(volume, 0.0, 100.0);
}

double wheelVolume(double volume, int angleDeltaY)
{
    return clampVolume(volume + (angleDeltaY > 0 ? 5 : -5));
}

double dragVolume(double volume, double fromY, double toY, double windowHeight)
{
    if (windowHeight <= 0)
        return clampVolume(volume);
    // The y axis points down, so dragging up raises the volume: from 400 to 200 in a window 600
    // high adds 200 / 600 * 150 = 50.
    return clampVolume(volume + (fromY - toY) / windowHeight * 150);
}

double toggledMuteVolume(double volume)
{
    return volume > 0 ? 0 : 100;
}

QString volumeText(double volume)
{
    return QString::number(std::lround(clampVolume(volume)));
}

double progressFraction(qint64 part, qint64 duration)
{
    // The minimum of 1 keeps the division defined before a duration is known. A part of 90 s in
    // 360 s gives 90000 / 360000 = 0.25.
    const qint64 durationMs = std::max<qint64>(1, duration / Millisecond);
    return std::clamp(double(part / Millisecond) / double(durationMs), 0.0, 1.0);
}

qint64 seekTarget(double fraction, qint64 duration)
{
    return qint64(std::clamp(fraction, 0.0, 1.0) * double(duration));
}

qint64 skipTarget(qint64 position, int seconds)
{
    return std::max<qint64>(0, position + seconds * Second);
}

int subtitleMargin(bool controlsShown, double barHeight, double viewHeight)
{
    constexpr int FrameLines = 720, DefaultMargin = 22;
    // Written as a negated comparison so that NaN sizes also end up with the default margin.
    if (!controlsShown || !(viewHeight > 0) || !(barHeight > 0))
        return DefaultMargin;
    // A bar of 90 in a view of 900 covers 72 of the 720 lines, so the margin is 22 + 72 = 94; the
    // cap is 360.
    return std::min(FrameLines / 2, DefaultMargin + int(std::lround(FrameLines * barHeight / viewHeight)));
}

KeyAction keyAction(int key, bool autoRepeat, bool fullScreen)
{
    if (autoRepeat)
        return KeyAction::None;
    switch (key) {
    case Qt::Key_Space:
        return KeyAction::TogglePlay;
    case Qt::Key_Right:
        return KeyAction::SeekForward;
    case Qt::Key_Left:
        return KeyAction::SeekBack;
    case Qt::Key_Escape:
        return fullScreen ? KeyAction::LeaveFullScreen : KeyAction::None;
    default:
        return KeyAction::None;
    }
}

}

/*
 * Parses an episode's skip marks strictly and converts them into the moments playback works with.
 * Absent or null marks become 0, and moments then decides what a 0 means for each mark.
 */
#include "playback/SkipTimes.h"

#include "services/PlainError.h"

#include <QJsonObject>

#include <cmath>
#include <limits>

namespace {

constexpr int DefaultNextOffsetSeconds = 5;

int wholeSeconds(const QJsonObject &times, const char *name)
{
    const QJsonValue value = times.value(QLatin1String(name));
    if (value.isUndefined() || value.isNull())
        return 0;
    // 90.0 passes as 90 and 90.5 throws; a value that isn't a number turns into NaN and is caught
    // by isDouble.
    const double number = value.toDouble(std::nan(""));
    if (!value.isDouble() || number != std::floor(number))
        throw PlainError(QStringLiteral("skip_times.%1 is not a whole number").arg(QLatin1String(name)));
    // Beyond the range of int the conversion itself would be undefined.
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        throw PlainError(QStringLiteral("skip_times.%1 is out of range").arg(QLatin1String(name)));
    return int(number);
}

}

SkipTimes SkipTimes::fromJson(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isObject())
        throw PlainError(QStringLiteral("skip_times is not an object"));
    const QJsonObject times = value.toObject();
    return {wholeSeconds(times, "start"), wholeSeconds(times, "end"), wholeSeconds(times, "next")};
}

PlaybackRules::EpisodeMoments SkipTimes::moments() const
{
    using PlaybackRules::Second;
    PlaybackRules::EpisodeMoments moments;
    // The end mark decides for both: start 10 with end 0 gives 0 and 0, not a window opening at 10
    // s.
    moments.introStart = end > 0 ? start * Second : 0;
    moments.introEnd = end > 0 ? end * Second : 0;
    // Zero and negative marks both take the default of 5 s.
    moments.nextOffset = (next > 0 ? next : DefaultNextOffsetSeconds) * Second;
    return moments;
}

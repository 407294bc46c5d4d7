#pragma once

#include "playback/PlaybackRules.h"

#include <QJsonValue>

// The intro and ending marks of an episode, whole seconds, as the backend sends them with
// the episode's secure data; a missing mark is 0.
struct SkipTimes
{
    int start = 0;
    int end = 0;
    int next = 0;

    // Throws PlainError when the value or one of its marks has another type.
    static SkipTimes fromJson(const QJsonValue &value);
    // The intro window (none without an end mark) and the next-episode offset (5 s by default).
    PlaybackRules::EpisodeMoments moments() const;
};

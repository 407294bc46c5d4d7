#pragma once

#include <QList>
#include <QString>

#include <optional>

// One track as the player reports it. Besides the file's own tracks, every list carries
// the pseudo tracks "auto" and "no".
struct MediaTrack
{
    QString id;
    QString type;  // "video", "audio" or "sub"
    std::optional<QString> title;
    std::optional<QString> language;
    std::optional<QString> codec;
    std::optional<int> channelCount;

    bool operator==(const MediaTrack &) const = default;
};

using MediaTrackList = QList<MediaTrack>;

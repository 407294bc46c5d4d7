#pragma once

#include "playback/SkipTimes.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// What getSecureEpisodeData answers: the sealed storage credentials the engine opens, and
// where the episode file lies below the storage root.
struct SecureEpisodeData
{
    QString saJsonContent;  // passed unread to the engine
    QString rootFolderId;
    QString subPath;
    std::optional<QString> filenameTemplate;
    std::optional<QString> filename;
    SkipTimes skipTimes;

    // Throws PlainError when a required member is missing or a member has the wrong type.
    static SecureEpisodeData fromJson(const QJsonObject &object);
    // The file path below the storage root.
    QString streamPath() const;
};

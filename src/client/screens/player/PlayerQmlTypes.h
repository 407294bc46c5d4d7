#pragma once

#include "playback/MpvVideoItem.h"
#include "playback/PlaybackSession.h"
#include "playback/Player.h"

#include <QtQml/qqml.h>

// The playback types the player view's QML uses, declared without the playback floor
// knowing QML.
struct MpvVideoItemQmlType
{
    Q_GADGET
    QML_FOREIGN(MpvVideoItem)
    QML_NAMED_ELEMENT(MpvVideoItem)
};

struct PlayerQmlType
{
    Q_GADGET
    QML_FOREIGN(Player)
    QML_NAMED_ELEMENT(Player)
    QML_UNCREATABLE("created by the playback session")
};

struct PlaybackSessionQmlType
{
    Q_GADGET
    QML_FOREIGN(PlaybackSession)
    QML_NAMED_ELEMENT(PlaybackSession)
    QML_UNCREATABLE("created by the title screen")
};

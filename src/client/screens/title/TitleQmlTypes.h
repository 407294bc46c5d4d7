#pragma once

#include "playback/PlaybackSession.h"

#include <QtQml/qqml.h>

// The playback session the title screen's QML binds to, declared without the playback
// floor knowing QML.
struct PlaybackSessionQmlType
{
    Q_GADGET
    QML_FOREIGN(PlaybackSession)
    QML_NAMED_ELEMENT(PlaybackSession)
    QML_UNCREATABLE("created by the title screen")
};

#pragma once

#include "services/AuthService.h"
#include "sync/NewEpisodeTracker.h"

#include <QtQml/qqml.h>

// The lower floors' objects the shell's QML binds to, by type and enum, without those floors
// knowing QML.
struct AuthServiceQmlType
{
    Q_GADGET
    QML_FOREIGN(AuthService)
    QML_NAMED_ELEMENT(AuthService)
    QML_UNCREATABLE("created by the application")
};

struct NewEpisodeTrackerQmlType
{
    Q_GADGET
    QML_FOREIGN(NewEpisodeTracker)
    QML_NAMED_ELEMENT(NewEpisodeTracker)
    QML_UNCREATABLE("created by the application")
};

#pragma once

#include "data/DataRows.h"

#include <QString>

class SecurityBridge;

// The offer to go on where the user stopped watching a title: when to offer it, its
// texts, and which episode key and request type the saved episode plays with.
namespace ResumePrompt {

inline constexpr auto Title = "Tiếp tục xem?";

struct Choice
{
    QString key;
    QString requestType;
    bool operator==(const Choice &) const = default;
};

// Offered once per title screen, for a saved position past the first 10 s.
bool shouldOffer(const ProgressRow &latest, bool alreadyOffered);
// Minutes within the hour and seconds: 187 s gives 03'07s, 3725 s gives 02'05s.
QString timeText(qint64 seconds);
QString text(const QString &episodeLabel, const QString &versionId, qint64 seconds);
// The key of the label among the version's available labels (the label itself when none
// matches) and "vip" for VIP-only versions; unreadable version data falls back to "free".
Choice choice(const MovieRow &title, const QString &versionId, const QString &episodeLabel, const SecurityBridge &bridge);

}

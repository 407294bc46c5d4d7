#pragma once

#include "playback/Player.h"

#include <QString>

#include <memory>
#include <utility>

// How every playback creates its player: the creation options, then the properties of
// the table below, in its order.
namespace PlayerSetup {

inline constexpr auto UserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
                                  "(KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36";

// `fontsFolder`: the subtitle fonts; a libmpv without "sub-fonts-dir" gets them here, at
// creation, through a configuration folder of their own (empty: none).
PlayerOptions creationOptions(const QString &mediaTitle, const QString &fontsFolder = QString());
// Name -> value, applied one after the other.
QList<std::pair<QString, QString>> propertyTable();

// Creates the player and applies the table. Throws std::runtime_error when libmpv refuses.
std::unique_ptr<Player> createConfiguredPlayer(const QString &mediaTitle, const QString &fontsFolder = QString());

}

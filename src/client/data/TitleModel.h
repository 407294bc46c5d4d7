#pragma once

#include "data/EpisodeLabels.h"
#include "data/TitleDetail.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QVariantMap>

#include <optional>

class SecurityBridge;

// The episode and version model shared by the title screen, the episode panel, the cards
// and the player. Pure functions of a row-shaped map (or a backend record); protected
// JSON texts are opened through the bridge's decrypt export.
namespace TitleModel {

struct EpisodeEntry
{
    QString number;  // the label text
    QString label;   // its display text
    bool operator==(const EpisodeEntry &) const = default;
};

struct VersionEntry
{
    QString id;
    QString label;          // the id with "_" shown as spaces
    bool isPublic = false;  // VIP-only
    QList<EpisodeEntry> episodeList;
};

struct VersionList
{
    QList<VersionEntry> versions;                 // free versions first
    QMap<QString, QStringList> testerLabels;      // "tester_label_<version>" -> labels
};

using EpisodeGroups = QList<QPair<QString, QList<EpisodeEntry>>>;

// Plain JSON when the trimmed text begins with "{" or "[", otherwise decrypted first;
// none for an empty, undecryptable or undecodable text. Never throws.
std::optional<QJsonValue> readProtectedJson(const QString &text, const SecurityBridge &bridge);
// The JSON text a protected text stands for, by the same rule, unparsed; none for an empty
// or undecryptable text.
std::optional<QString> openProtectedText(const QString &text, const SecurityBridge &bridge);

// A stored row: a value of an unexpected type reads as its text form, or as 0 for the
// integer fields.
TitleDetail decodeTitle(const QVariantMap &row, const SecurityBridge &bridge);
// A backend record: throws DatabaseError when a text field is not text or year or
// episode_count not an integer.
TitleDetail decodeTitle(const QJsonObject &record, const SecurityBridge &bridge);
QVariantMap titleToMap(const TitleDetail &title);

// The short progress text of cards: "Sắp chiếu", "Tập 5/12", "Tập 5/?", "Full",
// "Hoàn tất (12/12)" or a label such as Trailer.
QString episodeProgressText(const QVariantMap &title, const SecurityBridge &bridge);

VersionList versionList(const QVariantMap &title, const SecurityBridge &bridge);
// The version with the most episodes, ties going to the later free one; none when empty.
std::optional<int> defaultVersionIndex(const QList<VersionEntry> &versions);
EpisodeGroups groupEpisodes(const QVariantMap &title, const QList<EpisodeEntry> &episodes);

// Ascending order of the parts of a work; films sort last (9999).
qint64 seasonOrderKey(const QVariantMap &title);
QString seasonLabel(const QVariantMap &title);

}

#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// Episode labels and access classes of a title record, as the client reads them.
namespace EpisodeRules {
// "1-2" -> 2, "12" -> 12, "Full" -> 0.
int episodeNumberOf(const QString &label);
// Leading number (999999 when none), then the shorter label first.
QStringList sortedLabels(QStringList labels);
// A JSON text or an object field of the record, as an object (empty when neither).
QJsonObject objectField(const QJsonObject &record, const QString &key);
QStringList labelsOf(const QJsonObject &record, const QString &key);
// Every playable label of every version.
QStringList allAvailableLabels(const QJsonObject &record);
bool hasEpisode(const QJsonObject &record, const QString &version, const QString &key);
bool isVipVersion(const QJsonObject &record, const QString &version);
// Playable without VIP: a free version, a teaser, a tester label, or the first episode of a
// VIP-only version.
bool isFreeForEveryone(const QJsonObject &record, const QString &version, const QString &key);
}

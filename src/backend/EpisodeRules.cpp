/*
 * Answers questions about a catalogue record's episodes: their numbers, their order, which exist
 * in a version and which can be watched without VIP. The functions keep no state and read loosely
 * typed JSON through objectField(), labelsOf() and textOf(), so missing fields become empty
 * values, not errors. isFreeForEveryone() brings the access rules together.
 */
#include "backend/EpisodeRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

namespace EpisodeRules {

// A range counts as its last episode and may stand anywhere, while a single number must open the
// label: "12-15" gives 15, "12 end" gives 12, "Special" gives 0.
int episodeNumberOf(const QString &label)
{
    static const QRegularExpression range(QStringLiteral("(\\d+)\\s*-\\s*(\\d+)"));
    static const QRegularExpression leading(QStringLiteral("^(\\d+)"));
    if (const auto match = range.match(label); match.hasMatch())
        return match.captured(2).toInt();
    if (const auto match = leading.match(label); match.hasMatch())
        return match.captured(1).toInt();
    return 0;
}

// Here a range counts as its first number, unlike in episodeNumberOf(). Labels that do not open
// with a number get 999999 and so sort behind ordinary ones.
static int leadingNumber(const QString &label)
{
    static const QRegularExpression leading(QStringLiteral("^(\\d+)"));
    const auto match = leading.match(label);
    return match.hasMatch() ? match.captured(1).toInt() : 999999;
}

QStringList sortedLabels(QStringList labels)
{
    // Equal numbers are ordered by length, then by input order: "10", "1-2", "Special", "1"
    // becomes "1", "1-2", "10", "Special".
    std::stable_sort(labels.begin(), labels.end(), [](const QString &a, const QString &b) {
        const int left = leadingNumber(a);
        const int right = leadingNumber(b);
        return left != right ? left < right : a.size() < b.size();
    });
    return labels;
}

// The field may be an object or a string holding JSON; anything else gives an empty object.
QJsonObject objectField(const QJsonObject &record, const QString &key)
{
    const QJsonValue value = record.value(key);
    if (value.isObject())
        return value.toObject();
    return QJsonDocument::fromJson(value.toString().toUtf8()).object();
}

static QString textOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toInteger());
    // QJsonDocument needs an array or object at the top, so the value is wrapped and the brackets
    // cut off again: true becomes [true], then "true".
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

QStringList labelsOf(const QJsonObject &record, const QString &key)
{
    QStringList labels;
    for (const QJsonValue &value : record.value(key).toArray())
        labels.append(textOf(value));
    return labels;
}

QStringList allAvailableLabels(const QJsonObject &record)
{
    QStringList labels;
    for (auto it = record.begin(); it != record.end(); ++it) {
        if (it.key().startsWith(QLatin1String("available_label_")) && it.value().isArray())
            labels += labelsOf(record, it.key());
    }
    return labels;
}

bool hasEpisode(const QJsonObject &record, const QString &version, const QString &key)
{
    return labelsOf(record, "available_label_" + version).contains(key);
}

// Names match without regard to case or outer spaces, and the first match decides. Both "VIP" and
// true mean VIP; an unlisted version is not VIP.
bool isVipVersion(const QJsonObject &record, const QString &version)
{
    const QJsonObject versions = objectField(record, "versions_json");
    for (auto it = versions.begin(); it != versions.end(); ++it) {
        if (it.key().trimmed().compare(version.trimmed(), Qt::CaseInsensitive) != 0)
            continue;
        const QString access = textOf(it.value()).trimmed().toLower();
        return access.contains(QLatin1String("vip")) || access == QLatin1String("true");
    }
    return false;
}

static bool isTeaser(const QJsonObject &record, const QString &version, const QString &key)
{
    const QJsonValue flag = objectField(record, "versions_json")
                                .value(version).toObject()
                                .value("episodes_map").toObject()
                                .value(key).toObject()
                                .value("is_teaser");
    return flag == QJsonValue(true) || flag == QJsonValue("true") || flag == QJsonValue(1);
}

bool isFreeForEveryone(const QJsonObject &record, const QString &version, const QString &key)
{
    if (!isVipVersion(record, version) || isTeaser(record, version, key)
        || labelsOf(record, "tester_label_" + version).contains(key))
        return true;
    // In a VIP version the first label in sorted order is free as well: with "3", "1", "2" that is
    // "1". The empty check guards first().
    const QStringList labels = sortedLabels(labelsOf(record, "available_label_" + version));
    return !labels.isEmpty() && labels.first() == key;
}

}

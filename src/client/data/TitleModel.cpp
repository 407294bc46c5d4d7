/*
 * Reads title rows and backend records into TitleDetail, and derives from row-shaped maps what the
 * interface shows: progress text, versions, episode groups and season labels. Both decodeTitle
 * overloads run through decodeFields, which differs only in how strictly it checks types and opens
 * protected JSON on the way. The display functions take a map such as titleToMap builds, and
 * episodeProgressText and versionList read its JSON through jsonOf, which accepts plain text,
 * protected text or decoded values. Nothing is cached between calls, so each call parses its JSON
 * again. Missing or unreadable data mostly becomes a default; the type checks on backend records
 * are what throw here.
 */
#include "data/TitleModel.h"

#include "data/DatabaseError.h"
#include "data/JsonText.h"
#include "services/SecurityBridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace TitleModel {

namespace {

// Start of the available_labels keys that name a version; versionList takes what follows it as the
// version id and skips keys without it.
const QString AvailablePrefix = QStringLiteral("available_label_");
// Progress text used whenever no usable label can be read, whatever the reason.
const QString Upcoming = QStringLiteral("Sắp chiếu");

// False for a missing key as well as for a stored null, so callers treat the two alike. An empty
// text counts as present.
bool isPresent(const QVariant &value)
{
    return value.isValid() && !value.isNull();
}

// Goes through QJsonValue so that numbers and other types get the same text form as values read
// from JSON. Absent and null give an empty text.
QString textOf(const QVariant &value)
{
    return isPresent(value) ? JsonText::textForm(QJsonValue::fromVariant(value)) : QString();
}

// The JSON text a stored text stands for: plain JSON as it is, anything else decrypted.
std::optional<QByteArray> openedJsonText(const QString &text, const SecurityBridge &bridge)
{
    const std::optional<QString> opened = openProtectedText(text, bridge);
    return opened ? std::optional(opened->toUtf8()) : std::nullopt;
}

// None for a parse error, which lets callers tell broken JSON from an empty object or list.
std::optional<QJsonValue> parsedJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    // A document that parsed holds either a list or an object, so what is not a list is read as an
    // object.
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// A JSON value of a map together with the text it was read from, if any, so that an
// object's members can be walked in the order the text lists them.
struct MapJson
{
    // The parsed form; QJsonObject sorts its keys, so the order of the text is lost here.
    QJsonValue value;
    // Empty when the value arrived already decoded, since there was no text to keep.
    QByteArray text;

    // Gives nothing for a list, so callers can loop over the result without checking the kind
    // first.
    JsonText::Members members() const
    {
        return value.isObject() ? JsonText::membersInTextOrder(value.toObject(), text) : JsonText::Members();
    }
};

// The JSON a map value holds: a text is read by the protected-JSON rule, a decoded
// object or list is taken as it is.
std::optional<MapJson> jsonOf(const QVariant &value, const SecurityBridge &bridge)
{
    if (value.typeId() == QMetaType::QString) {
        const std::optional<QByteArray> text = openedJsonText(value.toString(), bridge);
        if (!text)
            return std::nullopt;
        const std::optional<QJsonValue> parsed = parsedJson(*text);
        if (!parsed)
            return std::nullopt;
        // The opened text is kept, not the stored one, because members() has to find the keys in
        // it.
        return MapJson{*parsed, *text};
    }
    if (value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantList)
        return MapJson{QJsonValue::fromVariant(value), {}};
    return std::nullopt;
}

// Keeps the order and the length of the list; each element gives one text whatever its type.
QStringList textForms(const QJsonArray &array)
{
    QStringList texts;
    for (const QJsonValue &element : array)
        texts << JsonText::textForm(element);
    return texts;
}

// The whole text must be a decimal integer that fits 64 bits: "12" and "012" give 12, while
// "12.5", "Trailer" and an empty text give none.
std::optional<qint64> wholeNumber(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// A range bound given as a number or a text; `fallback` otherwise.
qint64 rangeBound(const QJsonValue &value, qint64 fallback)
{
    // The fraction is cut off, so a bound of 12.9 becomes 12.
    if (value.isDouble())
        return qint64(value.toDouble());
    if (value.isString())
        return wholeNumber(value.toString()).value_or(fallback);
    return fallback;
}

// The title rule of the four JSON fields: plain JSON as it is, else the decrypted text.
QString titleJson(const QString &text, const SecurityBridge &bridge)
{
    // An empty field becomes an empty object, so the fields built from this rule hold at least
    // "{}".
    if (text.isEmpty())
        return QStringLiteral("{}");
    // Trimming serves the test alone; plain JSON is returned with its outer spaces intact.
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1Char('{')) || trimmed.startsWith(QLatin1Char('[')))
        return text;
    const QString opened = bridge.decryptTokenPayload(text);
    // An empty result counts as failure and the stored text is kept, unlike openProtectedText,
    // which reports none.
    return opened.isEmpty() ? text : opened;
}

// A space marks the text as plain, so it is not sent to the bridge. A text without spaces, even a
// single plain word, is tried for decryption and kept as it is when the result is empty.
QString descriptionText(const QString &text, const SecurityBridge &bridge)
{
    if (text.isEmpty() || text.contains(QLatin1Char(' ')))
        return text;
    const QString opened = bridge.decryptTokenPayload(text);
    return opened.isEmpty() ? text : opened;
}

// How strictly the fields of a title are typed: a backend record must hold texts and
// integers where the title has them; a stored row is read as it is.
enum class Fields { Stored, FromBackend };

// Absent or null gives an empty text in both modes; strictness applies to values that are there
// but are not text. A stored 12 is turned into text, while the same value from the backend throws
// and names the key.
QString textField(const QVariantMap &map, const QString &key, Fields fields)
{
    const QVariant value = map.value(key);
    if (!isPresent(value))
        return {};
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    if (fields == Fields::FromBackend)
        throw DatabaseError(QStringLiteral("malformed title: %1 is not text").arg(key).toStdString());
    return textOf(value);
}

// None when absent, or, in a stored row, when the column holds something else.
std::optional<qint64> integerField(const QVariantMap &map, const QString &key, Fields fields)
{
    const QVariant value = map.value(key);
    if (!isPresent(value))
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double:
        // Converting to an integer and back detects a fraction: 12.0 passes as 12, while 12.5
        // leaves the switch and is handled like a wrong type.
        if (value.toDouble() == double(qint64(value.toDouble())))
            return qint64(value.toDouble());
        break;
    default:
        break;
    }
    // A text such as "2023" also ends up here, since texts are not parsed as numbers: it throws
    // for a backend record and gives none for a stored row.
    if (fields == Fields::FromBackend)
        throw DatabaseError(QStringLiteral("malformed title: %1 is not an integer").arg(key).toStdString());
    return std::nullopt;
}

// s of the season rules: the season text, else the current season, trimmed.
QString seasonText(const QVariantMap &title)
{
    const QString season = textOf(title.value(QStringLiteral("season"))).trimmed();
    // The literal text "null" is treated as no season, so the current season is used instead.
    if (!season.isEmpty() && season != QLatin1String("null"))
        return season;
    return textOf(title.value(QStringLiteral("current_season"))).trimmed();
}

// Shared by both decodeTitle overloads. The order matters at the end: availableLabels is built
// from availableLabelsJson, which must already be opened. An exception from a field check leaves
// no partial title behind, as the result is a local value.
TitleDetail decodeFields(const QVariantMap &row, Fields fields, const SecurityBridge &bridge)
{
    TitleDetail title;
    // The fallback replaces an absent or null value but not an empty text. Passing title.nameVi or
    // title.linked as fallback keeps the default that TitleDetail gives the field.
    const auto textOr = [&row, fields](const char *key, const QString &fallback) {
        const QString name = QString::fromLatin1(key);
        return isPresent(row.value(name)) ? textField(row, name, fields) : fallback;
    };
    title.code = textOr("code", {});
    title.nameVi = textOr("name_vi", title.nameVi);
    title.nameEn = textOr("name_en", {});
    title.coverArt = textOr("cover_art", {});
    title.thumbnail1 = textOr("thumbnail_1", {});
    title.thumbnail2 = textOr("thumbnail_2", {});
    title.linked = textOr("linked", title.linked);
    title.description = descriptionText(textOr("description", {}), bridge);
    title.genres = textOr("genres", {});
    title.year = integerField(row, QStringLiteral("year"), fields).value_or(0);
    title.status = textOr("status", {});
    title.episodeCount = integerField(row, QStringLiteral("episode_count"), fields).value_or(0);
    title.format = textOr("format", {});
    title.fAudio = textOr("f_audio", {});
    title.fVideo = textOr("f_video", {});
    // From here on, apart from the label lists, values go through textOf, so a number in these
    // fields is accepted even from the backend.
    title.currentSeason = textOf(row.value(QStringLiteral("current_season")));
    title.season = textOf(row.value(QStringLiteral("season")));
    // Left unset when absent, so titleToMap can leave the key out rather than write an empty text.
    if (isPresent(row.value(QStringLiteral("arlet"))))
        title.arlet = textOf(row.value(QStringLiteral("arlet")));
    title.versionsJson = titleJson(textOf(row.value(QStringLiteral("versions_json"))), bridge);
    title.availableLabelsJson = titleJson(textOf(row.value(QStringLiteral("available_labels"))), bridge);
    title.testerLabelsJson = titleJson(textOf(row.value(QStringLiteral("tester_labels"))), bridge);
    // The "_json" key wins when it has a value; episode_groups is the second choice.
    const QVariant groups = isPresent(row.value(QStringLiteral("episode_groups_json")))
                                ? row.value(QStringLiteral("episode_groups_json"))
                                : row.value(QStringLiteral("episode_groups"));
    title.episodeGroupsJson = titleJson(textOf(groups), bridge);
    // Text that could not be opened or parsed leaves availableLabels empty, while
    // availableLabelsJson still holds it.
    if (const auto labels = jsonOf(title.availableLabelsJson, bridge)) {
        // Walks members in the order of the text, which also sets the order of episode_labels in
        // titleToMap. Members that are not lists are skipped.
        for (const auto &[key, value] : labels->members()) {
            if (value.isArray())
                title.availableLabels.append({key, textForms(value.toArray())});
        }
    }
    return title;
}

}

// Opening and parsing can each fail, and both failures come back as none.
std::optional<QJsonValue> readProtectedJson(const QString &text, const SecurityBridge &bridge)
{
    const std::optional<QByteArray> json = openedJsonText(text, bridge);
    return json ? parsedJson(*json) : std::nullopt;
}

// Plain JSON never reaches the bridge. The returned text is not checked for valid JSON; callers
// that need that parse it themselves.
std::optional<QString> openProtectedText(const QString &text, const SecurityBridge &bridge)
{
    if (text.isEmpty())
        return std::nullopt;
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1Char('{')) || trimmed.startsWith(QLatin1Char('[')))
        return text;
    const QString opened = bridge.decryptTokenPayload(text);
    return opened.isEmpty() ? std::nullopt : std::optional(opened);
}

// Wrong types do not throw in this mode, so one odd column does not keep a stored row from being
// read.
TitleDetail decodeTitle(const QVariantMap &row, const SecurityBridge &bridge)
{
    return decodeFields(row, Fields::Stored, bridge);
}

// The record becomes a variant map first, so that it shares the field code with stored rows while
// wrong types throw.
TitleDetail decodeTitle(const QJsonObject &record, const SecurityBridge &bridge)
{
    return decodeFields(record.toVariantMap(), Fields::FromBackend, bridge);
}

// Uses the keys that the display functions read. The JSON fields carry the text decodeFields
// opened, so a title that was opened needs no second decryption.
QVariantMap titleToMap(const TitleDetail &title)
{
    // The full keys, prefix included, joined by commas: members "available_label_a" and
    // "available_label_b" give "available_label_a,available_label_b".
    QStringList versionKeys;
    for (const auto &[key, labels] : title.availableLabels)
        versionKeys << key;
    QVariantMap map{
        {QStringLiteral("code"), title.code},
        {QStringLiteral("name_vi"), title.nameVi},
        {QStringLiteral("name_en"), title.nameEn},
        {QStringLiteral("cover_art"), title.coverArt},
        {QStringLiteral("thumbnail_1"), title.thumbnail1},
        {QStringLiteral("thumbnail_2"), title.thumbnail2},
        {QStringLiteral("linked"), title.linked},
        {QStringLiteral("description"), title.description},
        {QStringLiteral("genres"), title.genres},
        {QStringLiteral("year"), title.year},
        {QStringLiteral("status"), title.status},
        {QStringLiteral("episode_count"), title.episodeCount},
        {QStringLiteral("format"), title.format},
        {QStringLiteral("f_audio"), title.fAudio},
        {QStringLiteral("f_video"), title.fVideo},
        {QStringLiteral("current_season"), title.currentSeason},
        {QStringLiteral("season"), title.season},
        {QStringLiteral("versions_json"), title.versionsJson},
        {QStringLiteral("available_labels"), title.availableLabelsJson},
        {QStringLiteral("tester_labels"), title.testerLabelsJson},
        {QStringLiteral("episode_groups_json"), title.episodeGroupsJson},
        {QStringLiteral("episode_labels"), versionKeys.join(QLatin1Char(','))},
    };
    // The key is missing from the map when the title has no value for it.
    if (title.arlet)
        map.insert(QStringLiteral("arlet"), *title.arlet);
    return map;
}

// Collects the labels of all versions into one list, takes the highest episode number and compares
// it with the planned count. It falls back to a label without a number, then to Upcoming.
QString episodeProgressText(const QVariantMap &title, const SecurityBridge &bridge)
{
    const QVariant stored = title.value(QStringLiteral("available_labels"));
    if (!isPresent(stored))
        return Upcoming;
    // Answers the common empty cases before any decryption or parsing.
    if (stored.typeId() == QMetaType::QString && (stored.toString().isEmpty() || stored.toString() == QLatin1String("{}")))
        return Upcoming;
    const std::optional<MapJson> decoded = jsonOf(stored, bridge);
    if (!decoded)
        return Upcoming;
    QStringList labels;
    // The labels may be one flat list or an object with a list per version; both end up in the
    // same flat list.
    if (decoded->value.isArray()) {
        labels = textForms(decoded->value.toArray());
    } else {
        for (const auto &[key, value] : decoded->members()) {
            if (value.isArray())
                labels << textForms(value.toArray());
        }
    }
    if (labels.isEmpty())
        return Upcoming;

    // Starting at 0 means that a highest value below 1 later signals that no label carried an
    // episode number.
    qint64 highest = 0;
    QString fallback;
    for (const QString &label : labels) {
        const qint64 number = episodeNumberOf(label);
        highest = std::max(highest, number);
        // A later label overwrites an earlier one, so the last label without a number is the one
        // kept.
        if (number == 0)
            fallback = label;
    }
    QVariant countValue = title.value(QStringLiteral("episode_count"));
    // The second key is used only when episode_count is absent or null; a stored 0 is a value and
    // stays, showing as "?".
    if (!isPresent(countValue))
        countValue = title.value(QStringLiteral("total_episodes"));
    qint64 count = 0;
    if (countValue.typeId() == QMetaType::QString)
        count = wholeNumber(countValue.toString()).value_or(0);
    else if (countValue.canConvert<qint64>() && countValue.typeId() != QMetaType::Bool)
        count = countValue.toLongLong();

    if (highest < 1)
        return fallback.isEmpty() ? Upcoming : fallback;
    // With 7 as the highest number, a count of 24 gives "Tập 7/24" and an unknown count gives "Tập
    // 7/?".
    if (count < 1 || highest < count)
        return QStringLiteral("Tập %1/%2").arg(highest).arg(count >= 1 ? QString::number(count) : QStringLiteral("?"));
    // Here the highest number has reached a count of at least 1, so a single-episode title is
    // complete.
    if (count == 1)
        return QStringLiteral("Full");
    // One arg() call fills both places, and the count is shown rather than the highest number: 13
    // out of 12 still reads 12/12.
    return QStringLiteral("Hoàn tất (%1/%1)").arg(count);
}

// Joins three separate JSON fields: available_labels decides which versions exist, versions_json
// gives their access level, and tester_labels is passed on beside them. Each may be missing or
// unreadable without affecting the others.
VersionList versionList(const QVariantMap &title, const SecurityBridge &bridge)
{
    const auto versions = jsonOf(title.value(QStringLiteral("versions_json")), bridge);
    const auto available = jsonOf(title.value(QStringLiteral("available_labels")), bridge);
    const auto testers = jsonOf(title.value(QStringLiteral("tester_labels")), bridge);

    QHash<QString, QString> access;
    if (versions && versions->value.isObject()) {
        const QJsonObject object = versions->value.toObject();
        // Keys and levels are lowercased and trimmed, so lookups ignore case and outer spaces.
        for (auto it = object.begin(); it != object.end(); ++it)
            access.insert(it.key().toLower().trimmed(), JsonText::textForm(it.value()).toLower().trimmed());
    }
    VersionList list;
    if (testers && testers->value.isObject()) {
        const QJsonObject object = testers->value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // The keys stay as stored, and entries that are not lists are dropped.
            if (it.value().isArray())
                list.testerLabels.insert(it.key(), textForms(it.value().toArray()));
        }
    }
    if (available) {
        for (const auto &[key, value] : available->members()) {
            if (!key.startsWith(AvailablePrefix))
                continue;
            // For the key "available_label_Ban_Dep" the id is "Ban_Dep", the label "Ban Dep", and
            // the access level is looked up under "ban_dep".
            VersionEntry entry;
            entry.id = key.mid(AvailablePrefix.size());
            entry.label = QString(entry.id).replace(QLatin1Char('_'), QLatin1Char(' '));
            const QString level = access.value(entry.id.toLower().trimmed(),
                                               access.value(entry.id.trimmed(), QStringLiteral("free")));
            // A version with no access entry has the level "free" and stays false. The test is for
            // a part of the text, so a level such as "vip2" counts too.
            entry.isPublic = level.contains(QLatin1String("vip")) || level == QLatin1String("true");
            // A version whose value is not a list is still added, with no episodes.
            if (value.isArray()) {
                QStringList labels = textForms(value.toArray());
                // Sorted on the raw labels, before display texts are made from them.
                sortEpisodeLabels(labels);
                for (const QString &label : labels)
                    entry.episodeList.append({label, displayEpisodeLabel(label)});
            }
            list.versions.append(entry);
        }
    }
    // The partition has to be stable so that versions keep the order of the JSON text within the
    // free and the VIP half.
    std::stable_partition(list.versions.begin(), list.versions.end(),
                          [](const VersionEntry &entry) { return !entry.isPublic; });
    return list;
}

// Compares the highest episode number of each version, not the length of its list: a version with
// only episode 24 beats one holding 1 to 12.
std::optional<int> defaultVersionIndex(const QList<VersionEntry> &versions)
{
    if (versions.isEmpty())
        return std::nullopt;
    int best = 0;
    // Equals the value of a version without numbered episodes, so index 0 stands unless a later
    // version has a number or is free.
    qint64 bestNumber = -1;
    for (int i = 0; i < versions.size(); ++i) {
        qint64 highest = -1;
        for (const EpisodeEntry &episode : versions.at(i).episodeList)
            highest = std::max(highest, wholeNumber(episode.number).value_or(-1));
        // On a tie a free version takes over from an earlier one, while a VIP version does not.
        // Free versions at 12 and 12 followed by a VIP one at 12 give index 1.
        if (highest > bestNumber || (highest == bestNumber && !versions.at(i).isPublic)) {
            best = i;
            bestNumber = highest;
        }
    }
    return best;
}

// Sorts episodes into the title's number ranges and gathers the rest in a last group. Without
// usable groups, all episodes go under one default heading. The order of the episodes given is
// kept inside each group.
EpisodeGroups groupEpisodes(const QVariantMap &title, const QList<EpisodeEntry> &episodes)
{
    QVariant source = title.value(QStringLiteral("episode_groups_json"));
    if (!isPresent(source))
        source = title.value(QStringLiteral("episode_groups"));
    QJsonArray groups;
    if (source.typeId() == QMetaType::QString) {
        const QString text = source.toString();
        if (!text.isEmpty() && text != QLatin1String("{}")) {
            // The text is parsed as it stands, without the bridge, so it must already be opened;
            // anything that is not a JSON list leaves groups empty and leads to the single default
            // group.
            const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
            if (document.isArray())
                groups = document.array();
        }
    } else if (source.typeId() == QMetaType::QVariantList) {
        groups = QJsonArray::fromVariantList(source.toList());
    }
    for (const QJsonValue &group : groups) {
        if (!group.isObject())
            return {{QStringLiteral("Danh sách tập"), episodes}};  // a malformed list means no groups
    }
    if (groups.isEmpty())
        return {{QStringLiteral("Danh sách tập"), episodes}};

    EpisodeGroups result;
    // Indexes rather than labels are tracked, so two episodes with the same label are told apart.
    QSet<int> grouped;  // indexes of episodes that joined a group
    for (const QJsonValue &value : groups) {
        const QJsonObject group = value.toObject();
        const QJsonValue heading = group.value(QLatin1String("title"));
        const QString name = heading.isUndefined() || heading.isNull() ? QStringLiteral("Nhóm") : JsonText::textForm(heading);
        // Missing bounds default to 0 and 99999, so a group with only range_start 13 takes every
        // episode from 13 to 99999.
        const qint64 start = rangeBound(group.value(QLatin1String("range_start")), 0);
        const qint64 end = rangeBound(group.value(QLatin1String("range_end")), 99999);
        QList<EpisodeEntry> members;
        for (int i = 0; i < episodes.size(); ++i) {
            const auto number = wholeNumber(episodes.at(i).number);
            // Both ends are included. Labels that are not whole numbers, such as "Trailer", match
            // no range and become leftovers. An episode inside two overlapping ranges is added to
            // both.
            if (number && *number >= start && *number <= end) {
                members << episodes.at(i);
                grouped.insert(i);
            }
        }
        // A group no episode falls into gets no heading.
        if (members.isEmpty())
            continue;
        const auto same = std::find_if(result.begin(), result.end(), [&name](const auto &entry) { return entry.first == name; });
        if (same != result.end())
            same->second = members;
        else
            result.append({name, members});
    }
    QList<EpisodeEntry> leftovers;
    for (int i = 0; i < episodes.size(); ++i) {
        if (!grouped.contains(i))
            leftovers << episodes.at(i);
    }
    // With episodes 1 to 14 and one group 1 to 12, episodes 13 and 14 go under "Các tập khác".
    // "NO_HEADER" is the name when no group took any episode. An empty episode list gives no
    // groups here.
    if (!leftovers.isEmpty())
        result.append({result.isEmpty() ? QStringLiteral("NO_HEADER") : QStringLiteral("Các tập khác"), leftovers});
    return result;
}

// Tries the sources in turn: a film marker in season or name, a season that is a whole number, a
// part number in the name, then 1.
qint64 seasonOrderKey(const QVariantMap &title)
{
    const QString season = seasonText(title);
    const QString name = textOf(title.value(QStringLiteral("name_vi"))).toLower();
    // Checked before any number, so a film whose season is "2" still gets the film key.
    if (season.toLower().contains(QLatin1String("movie")) || name.contains(QLatin1String("movie"))
        || name.contains(QStringLiteral("bản điện ảnh")))
        return 9999;
    if (const auto number = wholeNumber(season))
        return *number;
    // Matched against the lowercased name, so the pattern is lowercase too. A name ending in "Phần
    // 3" gives 3 when the season is no whole number. Static, so the pattern is built once.
    static const QRegularExpression part(QStringLiteral("phần\\s+(\\d+)"));
    const QRegularExpressionMatch match = part.match(name);
    if (match.hasMatch())
        return match.captured(1).toLongLong();
    return 1;
}

// Gives "Phần " and the season for a series, or "Movies - " and the title's name for a film.
// Unlike seasonOrderKey, the film test looks at group_name and needs the season to be exactly
// "movie", in any case; it does not look for film words in name_vi.
QString seasonLabel(const QVariantMap &title)
{
    const QString group = textOf(title.value(QStringLiteral("group_name"))).toLower().trimmed();
    QString season = seasonText(title);
    // A missing season and season 0 are both shown as the first part, giving "Phần 1".
    if (season.isEmpty() || season == QLatin1String("0"))
        season = QStringLiteral("1");
    if (!group.contains(QLatin1String("movie")) && season.toLower() != QLatin1String("movie"))
        return QStringLiteral("Phần ") + season;
    const QVariant name = title.value(QStringLiteral("name_vi"));
    return QStringLiteral("Movies - ") + (isPresent(name) ? textOf(name) : QStringLiteral("Unknown"));
}

}

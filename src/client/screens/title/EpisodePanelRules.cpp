/*
 * Turns version, episode and progress data into what the episode panel shows. Each function works
 * from its arguments alone and keeps nothing between calls. Episodes are matched by their trimmed
 * number: marks compares that key with the session and progress facts, and watchedKeys trims its
 * entries the same way so that the two sides meet. The flags that marks sets are what stateText
 * puts into words.
 */
#include "screens/title/EpisodePanelRules.h"

#include "data/JsonText.h"
#include "playback/PlaybackRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

namespace EpisodePanelRules {

namespace {

constexpr qint64 NoNumber = 999999;

// "12-13" gives 12 and " 7b" gives 7. "Full" gives NoNumber, so it lands after the ordinary
// numbers when oldest comes first and before them when newest does.
qint64 leadingNumber(const QString &key)
{
    static const QRegularExpression digits(QStringLiteral("^\\d+"));
    const QRegularExpressionMatch match = digits.match(key.trimmed());
    return match.hasMatch() ? match.captured().toLongLong() : NoNumber;
}

QStringList keysOf(const TitleModel::VersionEntry &version)
{
    QStringList keys;
    for (const TitleModel::EpisodeEntry &episode : version.episodeList)
        keys << episode.number.trimmed();
    return keys;
}

}

QString tabText(const TitleModel::VersionEntry &version)
{
    const QString label = version.label.isEmpty() ? QStringLiteral("Mặc định") : version.label;
    return (version.isPublic ? QStringLiteral("VIP (") : QStringLiteral("Free (")) + label + QLatin1Char(')');
}

QList<TitleModel::EpisodeEntry> ordered(QList<TitleModel::EpisodeEntry> episodes, bool newestFirst)
{
    // Newest first swaps the comparison instead of reversing the list, so entries with equal
    // number and length keep their incoming order both ways. "5", "5b", "Full" compare as (5, 1),
    // (5, 2), (999999, 4).
    std::stable_sort(episodes.begin(), episodes.end(), [newestFirst](const auto &a, const auto &b) {
        const auto keyA = std::pair(leadingNumber(a.number), a.number.size());
        const auto keyB = std::pair(leadingNumber(b.number), b.number.size());
        return newestFirst ? keyB < keyA : keyA < keyB;
    });
    return episodes;
}

QString buttonText(const TitleModel::EpisodeEntry &episode)
{
    const QString &label = episode.label;
    // The empty test must come before at(0), which needs at least one character. "12" becomes "Tập
    // 12"; "Full" stays as it is.
    if (!label.startsWith(QStringLiteral("Tập")) && !label.isEmpty() && label.at(0).isDigit())
        return QStringLiteral("Tập ") + label;
    return label;
}

int columnsFor(qreal width)
{
    // The cast drops the fraction: 700 gives 6 columns, 250 gives 2 and is raised to 3, 1200 gives
    // 10 and is cut to 8.
    return std::clamp(int(width / 110), 3, 8);
}

bool showsHeading(const QString &groupName)
{
    return groupName != QStringLiteral("Danh sách tập") && groupName != QLatin1String("NO_HEADER");
}

ShownGroups shownGroups(TitleModel::EpisodeGroups groups, int episodeCount, bool newestFirst, bool expanded,
                        int columns)
{
    if (newestFirst && groups.size() >= 2)
        std::reverse(groups.begin(), groups.end());
    // A version of exactly 60 episodes is still shown whole.
    if (episodeCount <= CollapseAbove || expanded || groups.isEmpty())
        return {groups, false};
    const QString &name = groups.first().first;
    // A lone catch-all group is cut by rows: 5 columns leave its first 30 episodes.
    if (groups.size() == 1 && (!showsHeading(name) || name == QStringLiteral("Các tập khác"))) {
        groups.first().second = groups.first().second.mid(0, columns * CollapsedRows);
        return {groups, true};
    }
    // With several groups the first one in display order stays whole. The reversal above has
    // already run, so newest first keeps the group that came last.
    return {groups.mid(0, 1), true};
}

EpisodeMarks marks(const TitleModel::VersionEntry &version, const TitleModel::EpisodeEntry &episode,
                   const EpisodeFacts &facts)
{
    const QString key = episode.number.trimmed();
    const QString text = buttonText(episode);
    EpisodeMarks result;
    result.current = facts.sessionOnThisTitle && facts.sessionVersion == version.id && facts.sessionKey == key;
    // A tester label may be written as the button text ("Tập 5") or as the bare key ("5").
    const bool tester = facts.testerLabels.contains(text) || facts.testerLabels.contains(key);
    // The playback session asks for an episode by the same rule, so an open one plays as free.
    result.locked = PlaybackRules::isEpisodeLocked({version.isPublic, facts.vip, tester, keysOf(version), false}, key, text);
    // Progress without a version matches on the key alone.
    result.lastWatched = facts.lastKey == key && (!facts.lastVersion || *facts.lastVersion == version.id);
    // The last watched episode is left out here, so one button does not carry both marks.
    result.watched = !result.lastWatched && facts.watched.contains(key);
    return result;
}

QString stateText(const EpisodeMarks &marks)
{
    QStringList parts;
    if (marks.current)
        parts << QStringLiteral("đang phát");
    if (marks.locked)
        parts << QStringLiteral("bị khóa");
    if (marks.lastWatched)
        parts << QStringLiteral("xem gần nhất");
    if (marks.watched)
        parts << QStringLiteral("đã xem");
    return parts.join(QStringLiteral(", "));
}

QSet<QString> watchedKeys(const ProgressRow &row)
{
    const QVariant value = row.value(QStringLiteral("watched_episodes"));
    QJsonArray list;
    if (value.typeId() == QMetaType::QVariantList)
        list = QJsonArray::fromVariantList(value.toList());
    else
        list = QJsonDocument::fromJson(value.toString().toUtf8()).array();
    QSet<QString> keys;
    for (const QJsonValue &element : list)
        keys.insert(JsonText::textForm(element).trimmed());
    return keys;
}

QList<MovieRow> seasons(const MovieRow &title, const QList<MovieRow> &related)
{
    const QString code = title.value(QStringLiteral("code")).toString();
    QList<MovieRow> rows{title};
    for (const MovieRow &row : related) {
        // The title is already in the list, so a related row with its code would show it twice.
        if (row.value(QStringLiteral("code")).toString() != code)
            rows.append(row);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const MovieRow &a, const MovieRow &b) {
        return TitleModel::seasonOrderKey(a) < TitleModel::seasonOrderKey(b);
    });
    return rows;
}

}

#pragma once

#include "data/DataRows.h"
#include "data/TitleModel.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The pure rules of the episode panel: tab texts, episode order, grouping and collapsing,
// the four marks of an episode button, and the season list.
namespace EpisodePanelRules {

inline constexpr int CollapseAbove = 60;  // episodes of a version shown at once
inline constexpr int CollapsedRows = 6;

// "VIP (long tieng)" or "Free (vietsub)"; "Mặc định" stands for a missing label.
QString tabText(const TitleModel::VersionEntry &version);

// By leading number (none: 999999), newest first or oldest first; equal numbers by the
// length of the key in the same direction.
QList<TitleModel::EpisodeEntry> ordered(QList<TitleModel::EpisodeEntry> episodes, bool newestFirst);

// The button text: "Tập " before a label that begins with a digit and not with "Tập".
QString buttonText(const TitleModel::EpisodeEntry &episode);

// Grid columns for an available width: one per 110, between 3 and 8.
int columnsFor(qreal width);

// Named groups without a heading on screen.
bool showsHeading(const QString &groupName);

struct ShownGroups
{
    TitleModel::EpisodeGroups groups;
    bool collapsed = false;  // "Xem tất cả tập" follows
};
// The groups in display order (reversed when newest first and at least two), cut down to
// their first part for a version of more than 60 episodes that is not expanded.
ShownGroups shownGroups(TitleModel::EpisodeGroups groups, int episodeCount, bool newestFirst, bool expanded,
                        int columns);

// What the panel knows of the session, the account and the progress for one version.
struct EpisodeFacts
{
    bool vip = false;
    // The session: has a player and plays this title.
    bool sessionOnThisTitle = false;
    QString sessionVersion;
    QString sessionKey;  // its current label without "Tập "
    QString lastKey;
    std::optional<QString> lastVersion;
    QSet<QString> watched;       // keys watched in this version
    QStringList testerLabels;    // of this version
};

struct EpisodeMarks
{
    bool current = false;
    bool locked = false;
    bool lastWatched = false;
    bool watched = false;
    bool operator==(const EpisodeMarks &) const = default;
};

EpisodeMarks marks(const TitleModel::VersionEntry &version, const TitleModel::EpisodeEntry &episode,
                   const EpisodeFacts &facts);

// The marks as screen readers announce them: "đang phát, bị khóa", "đã xem", ...
QString stateText(const EpisodeMarks &marks);

// The keys of a progress row's `watched_episodes`, trimmed; empty when it does not decode.
QSet<QString> watchedKeys(const ProgressRow &row);

// The parts of a title in season order, the title itself first among equals and present
// even when the read gave nothing.
QList<MovieRow> seasons(const MovieRow &title, const QList<MovieRow> &related);

}

#pragma once

#include "data/DataRows.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

class SecurityBridge;

// The pure rules of a title's playback: episode order and neighbours, VIP locks, the free
// downgrade of teasers and tester episodes, the failure message, and the moments of an
// episode (intro window, next-episode point, progress worth saving, counted view).
// Positions and durations are in microseconds.
namespace PlaybackRules {

inline constexpr auto FreeRequest = "free";
inline constexpr auto VipRequest = "vip";
inline constexpr qint64 Second = 1'000'000;

// "tester_label_" + version name -> labels open to every account.
using TesterLabels = QMap<QString, QStringList>;

struct Episode
{
    QString key;    // as in the version's label list: 5, 12-13, Full
    QString label;  // display form: Tập 5, Tập 12-13, Full
    bool operator==(const Episode &) const = default;
};

// The first run of decimal digits as an integer, or `fallback` without digits.
qint64 firstNumber(const QString &text, qint64 fallback = 0);

// The labels of "available_label_" + version name, ordered by their first number (no
// number: last); empty on any decoding problem.
QStringList availableLabels(const MovieRow &title, const QString &versionName, const SecurityBridge &bridge);
// "Tập " + key for 5 or 12-13, the key itself otherwise.
QString displayLabel(const QString &key);
// The episode before or after the current one in `labels`, found by its label (without
// "Tập ") or else by its number.
std::optional<Episode> neighbourEpisode(const QStringList &labels, const QString &episodeLabel, qint64 episodeNumber,
                                        bool forward);
// The key a label of the episode list or a resume names: the label without "Tập ".
QString keyOfLabel(const QString &label);

// Marked "is_teaser" (true, "true" or 1) in the version's "episodes_map" of "versions_json".
bool isTeaser(const MovieRow &title, const QString &versionName, const QString &key, const SecurityBridge &bridge);
bool isTesterEpisode(const TesterLabels &testers, const QString &versionName, const QString &key, const QString &label);

// The first of a version's available labels in the label order (1-2 before 3, SP last),
// whatever order they come in, named by its key or its label.
bool isFirstEpisode(const QStringList &availableLabels, const QString &key, const QString &label);

struct LockFacts
{
    bool vipOnlyVersion = false;
    bool vip = false;
    bool tester = false;
    QStringList availableLabels;
    bool teaser = false;
};
// An episode of a VIP-only version that every account may play, as the backend serves it:
// the first episode, a tester episode or a teaser. The episode list's locks and the request
// type of a start both follow this one rule, so what shows open is asked for as free.
bool isOpenToEveryone(const LockFacts &facts, const QString &key, const QString &label);
// VIP-only versions are closed to free accounts, except the episodes open to everyone.
bool isEpisodeLocked(const LockFacts &facts, const QString &key, const QString &label);

// A free account asking for an episode of a VIP version that is open to it (teaser, tester
// episode, first episode) plays it as free.
QString effectiveRequestType(const QString &requested, bool vip, bool openToEveryone);

// What the user is told when playback cannot start or goes on failing.
QString failureMessage(const QString &errorText);

// Skip times in effect: the intro window (none when `end` is 0) and the next-episode offset.
struct EpisodeMoments
{
    qint64 introStart = 1 * Second;
    qint64 introEnd = 90 * Second;
    qint64 nextOffset = 90 * Second;

    bool inIntro(qint64 position) const { return introStart <= position && position < introEnd; }
    bool pastNextPoint(qint64 position, qint64 duration) const { return position >= duration - nextOffset; }
};

// Whether a position is worth keeping: past the first 10 s and more than 20 s before the end.
bool worthSaving(qint64 position, qint64 duration);
// A free view counts once playback passes one minute.
bool viewCounts(qint64 position);

}

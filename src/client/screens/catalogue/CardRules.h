#pragma once

#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

class SecurityBridge;

// The rules every title card applies to a catalogue row: title split, badges, progress
// texts, the hover preview's status chip and placement, and the grouping of rows into
// collections. Pure functions of the row; cards only display what they return.
namespace CardRules {

// A title name cut into its base title and an optional part suffix ("Season 2", "OVA").
struct TitleSplit
{
    QString base;
    std::optional<QString> suffix;
    bool operator==(const TitleSplit &) const = default;
};
TitleSplit splitTitle(const QString &name);
// The suffix the grid card shows: a "Movie"/"Movies" suffix is dropped there.
std::optional<QString> titleCardSuffix(const TitleSplit &split);

// A list-valued column (`format`, `f_video`) as texts: a list, a JSON list text or a
// comma-separated text; anything else, or an undecodable JSON text, gives no texts.
QStringList listColumn(const QVariant &value);

struct VideoFlags
{
    bool fps60 = false;
    bool hdr = false;
    bool remake = false;
    bool tenBit = false;
    bool operator==(const VideoFlags &) const = default;
};
VideoFlags videoFlags(const QVariant &fVideo);

// The audio-language badge text ("Vietsub / TM"); empty means no badge.
QString audioLabelLine(const QVariant &format);

// The progress text of a side-column row, from its progress and watch fields.
QString sideProgressText(const QVariantMap &row, const SecurityBridge &bridge);

// The hover preview's status chip text; `complete` picks the green border.
struct PreviewStatus
{
    QString text;
    bool complete = false;
    bool operator==(const PreviewStatus &) const = default;
};
PreviewStatus previewStatus(const QVariantMap &row, const SecurityBridge &bridge);

// The preview's description text: the stored text, "Không có giới thiệu cho phim này."
// when there is none (missing or NULL).
QString previewDescription(const QVariant &description);

constexpr double PreviewWidth = 340;
// The preview's top-left corner for a card at `card` (window coordinates) in a window
// `windowWidth` wide.
QPointF previewPosition(const QRectF &card, double windowWidth);

// What a title card shows of a row. Keys: name (the full title), newEpisode, title, suffix, nameEn,
// progress, airing, audio, hdr, fps60, ribbons (a list of "new", "remake", "quality", top
// first), viewCount, poster, code.
QVariantMap titleCard(const QVariantMap &row, bool newEpisode, const SecurityBridge &bridge);
// What a collection card shows of a collection entry: the entry without its items.
QVariantMap collectionCard(const QVariantMap &entry);

// The key a row is folded into a collection by: its `linked` value, none when empty, "[]"
// or "N/A".
QString linkedKeyOf(const QVariantMap &row);
// Rows whose `linked` value several rows share, replaced by one collection entry at the
// first one's position: {type: "folder", linked_key, title, items, count, thumbnail, code}.
QVariantList groupByLinkedKey(const QVariantList &rows);

}

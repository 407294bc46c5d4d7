/*
 * Turns a catalogue row, a map keyed by column name, into the texts, flags and positions that
 * cards and the hover preview show. Raw columns first pass through tolerant readers (textOf,
 * integerOf, listColumn) that accept numbers stored as text and lists stored as JSON or
 * comma-separated text; the display rules work on their results. titleCard joins the title split,
 * video flags, audio line and TitleModel's progress text into one map. The bridge is only handed
 * on to TitleModel. Nothing is kept between calls except compiled patterns.
 */
#include "screens/catalogue/CardRules.h"

#include "data/JsonText.h"
#include "data/TitleModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace CardRules {

namespace {

// These texts are both shown and compared: Upcoming with TitleModel's progress text, Complete and
// Airing with the stored status. A change of spelling or case here also changes which branch those
// comparisons take.
const QString Upcoming = QStringLiteral("Sắp chiếu");
const QString Complete = QStringLiteral("Hoàn Thành");
const QString Airing = QStringLiteral("Đang Chiếu");

QString textOf(const QVariantMap &row, const char *column)
{
    return row.value(QLatin1String(column)).toString();
}

// An integer, or an integer written as text; none otherwise.
std::optional<qint64> integerOf(const QVariant &value)
{
    // Text must be a whole integer once trimmed: " 12 " gives 12, while "12a", "12.0" and "" give
    // none.
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        const qint64 number = value.toString().trimmed().toLongLong(&ok);
        return ok ? std::optional(number) : std::nullopt;
    }
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int
        || value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::UInt)
        return value.toLongLong();
    // A whole double counts as an integer, so 12.0 gives 12 and 12.5 falls through to none.
    if (value.typeId() == QMetaType::Double && value.toDouble() == qint64(value.toDouble()))
        return qint64(value.toDouble());
    return std::nullopt;
}

// Sort position of an audio element, which must already be upper case. The first match wins, and
// unrecognised elements go last.
int audioRank(const QString &upper)
{
    if (upper.contains(u"VIETSUB") || upper.contains(u"SUB"))
        return 1;
    if (upper.contains(u"TM") || upper.contains(u"THUYẾT MINH"))
        return 2;
    if (upper.contains(u"LT") || upper.contains(u"LỒNG TIẾNG"))
        return 3;
    return 4;
}

// Shortens the spelled-out names. An element that is already "TM" or "LT" matches none of them and
// comes back as it was written.
QString audioLabel(const QString &element)
{
    const QString upper = element.toUpper();
    if (upper.contains(u"LỒNG TIẾNG"))
        return QStringLiteral("Lồng Tiếng");
    if (upper.contains(u"THUYẾT MINH"))
        return QStringLiteral("TM");
    if (upper.contains(u"VIETSUB") || upper.contains(u"SUB"))
        return QStringLiteral("Vietsub");
    return element;
}

// The largest episode number the preview's labels name.
qint64 highestLabelNumber(const QVariantMap &row, const SecurityBridge &bridge)
{
    // Labels take precedence whenever the column holds more than "{}". If they can't be decoded
    // the result is 0, without a fall back to available_episodes.
    const QString labels = textOf(row, "available_labels");
    if (!labels.isEmpty() && labels != u"{}") {
        qint64 highest = 0;
        const std::optional<QJsonValue> decoded = TitleModel::readProtectedJson(labels, bridge);
        const QJsonObject versions = decoded ? decoded->toObject() : QJsonObject();
        for (const QJsonValue &list : versions) {
            for (const QJsonValue &label : list.toArray())
                highest = std::max(highest, integerOf(JsonText::textForm(label)).value_or(0));
        }
        return highest;
    }
    // Pieces that are not integers count as 0, so "1, 2,special" gives 2.
    const QString episodes = textOf(row, "available_episodes");
    qint64 highest = 0;
    if (!episodes.isEmpty()) {
        for (const QString &piece : episodes.split(u','))
            highest = std::max(highest, integerOf(piece).value_or(0));
    }
    return highest;
}

}

TitleSplit splitTitle(const QString &name)
{
    // The marker needs whitespace before it, so a name that begins with "Season 2" is not split.
    // Only the marker is captured; the trailing .*$ swallows what follows, which then appears in
    // neither part. "Title: Season 2 Extra" gives "Title" and "Season 2".
    static const QRegularExpression pattern(
        QStringLiteral(R"(\s+(?:\:| -)?\s*((?:Phần|Season|P\.|S\.)\s*\d+|O\.?V\.?A|Movie|Special|Ngoại\s*Truyện).*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return {name, std::nullopt};
    // The match starts at the whitespace, so a separator directly after the title is still in the
    // base: "Title:" is cut to "Title" here.
    QString base = name.left(match.capturedStart()).trimmed();
    if (base.endsWith(u'-') || base.endsWith(u':'))
        base = base.chopped(1).trimmed();
    return {base, match.captured(1)};
}

std::optional<QString> titleCardSuffix(const TitleSplit &split)
{
    // The whole suffix is compared, without regard to case, so only a plain movie marker is
    // dropped and "OVA" or "Special" stays.
    if (split.suffix) {
        const QString upper = split.suffix->toUpper();
        if (upper == u"MOVIE" || upper == u"MOVIES")
            return std::nullopt;
    }
    return split.suffix;
}

QStringList listColumn(const QVariant &value)
{
    QStringList texts;
    // List elements are taken as they are, empty ones included; only the comma-separated form
    // below trims and skips blanks.
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
        for (const QVariant &element : value.toList())
            texts << element.toString();
        return texts;
    }
    if (value.typeId() != QMetaType::QString)
        return texts;
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return texts;
    // A leading bracket commits to JSON. Text that fails to parse yields an empty array and so no
    // texts, rather than being split at its commas.
    if (text.startsWith(u'[')) {
        for (const QJsonValue &element : QJsonDocument::fromJson(text.toUtf8()).array())
            texts << JsonText::textForm(element);
        return texts;
    }
    for (const QString &piece : text.split(u',')) {
        if (!piece.trimmed().isEmpty())
            texts << piece.trimmed();
    }
    return texts;
}

VideoFlags videoFlags(const QVariant &fVideo)
{
    VideoFlags flags;
    static const QRegularExpression whitespace(QStringLiteral("\\s"), QRegularExpression::UseUnicodePropertiesOption);
    for (QString element : listColumn(fVideo)) {
        // Whitespace is removed so that "60 fps" and "10 bit" match the compact forms. Flags add
        // up over the elements, and one element such as "HDR 10bit" sets two.
        element = element.toUpper().remove(whitespace);
        flags.fps60 = flags.fps60 || element.contains(u"60FPS");
        flags.hdr = flags.hdr || element.contains(u"HDR");
        flags.remake = flags.remake || element.contains(u"REMAKE");
        flags.tenBit = flags.tenBit || element.contains(u"10BIT");
    }
    return flags;
}

QString audioLabelLine(const QVariant &format)
{
    // Movie markers share this column with the audio names and are not languages, so they are left
    // out. "Thuyết Minh, Movie, Vietsub" becomes "Vietsub / TM".
    QStringList elements;
    for (const QString &element : listColumn(format)) {
        const QString upper = element.trimmed().toUpper();
        if (!upper.contains(u"MOVIE") && !upper.contains(u"ĐIỆN ẢNH"))
            elements << element;
    }
    // Ranking uses the original elements, before they are shortened. The stable sort keeps the
    // stored order among elements of equal rank.
    std::stable_sort(elements.begin(), elements.end(), [](const QString &a, const QString &b) {
        return audioRank(a.toUpper()) < audioRank(b.toUpper());
    });
    QStringList labels;
    for (const QString &element : elements)
        labels << audioLabel(element);
    return labels.join(QStringLiteral(" / "));
}

QString sideProgressText(const QVariantMap &row, const SecurityBridge &bridge)
{
    // Everything below only refines the upcoming text; any other progress is final.
    const QString progress = TitleModel::episodeProgressText(row, bridge);
    if (progress != Upcoming)
        return progress;
    const QString group = textOf(row, "group_name");
    if (group == u"Movies" || group == u"Anime")
        return QStringLiteral("Full");
    const QVariant episode = row.value(QStringLiteral("last_watched_episode"));
    const QVariant label = row.value(QStringLiteral("last_watched_episode_label"));
    // Without either watch column the row keeps the upcoming text. A column that is present but
    // null still counts as present.
    if (!row.contains(QStringLiteral("last_watched_episode")) && !row.contains(QStringLiteral("last_watched_episode_label")))
        return progress;

    // episode_count is read only when total_episodes holds no integer; a stored total of 0 is used
    // as it is.
    qint64 total = 0;
    if (const auto totalEpisodes = integerOf(row.value(QStringLiteral("total_episodes"))))
        total = *totalEpisodes;
    else if (const auto count = integerOf(row.value(QStringLiteral("episode_count"))))
        total = *count;

    // The label's digits stand in only for a missing or null episode: "Tập 05" gives 5. An episode
    // that is set but not an integer leaves watched at 0.
    qint64 watched = 0;
    if (const auto number = integerOf(episode))
        watched = *number;
    else if (!episode.isValid() || episode.isNull())
        watched = label.toString().remove(QRegularExpression(QStringLiteral("[^0-9]"))).toLongLong();

    // Tested before the watched count, so a single-episode title reads "Full" even when nothing
    // was watched. With a total of 12 and 5 watched, the last line gives "Tập 5/12".
    if (total == 1)
        return QStringLiteral("Full");
    if (total == 0)
        return Upcoming;
    if (watched < 1)
        return QStringLiteral("Đang cập nhật");
    return QStringLiteral("Tập %1/%2").arg(watched).arg(total);
}

PreviewStatus previewStatus(const QVariantMap &row, const SecurityBridge &bridge)
{
    const qint64 highest = highestLabelNumber(row, bridge);
    const QVariant status = row.value(QStringLiteral("status"));
    QString text = status.isValid() && !status.isNull() ? status.toString() : QStringLiteral("Đang cập nhật");
    const qint64 count = integerOf(row.value(QStringLiteral("episode_count"))).value_or(0);
    // Completion follows the episode labels first. With a count of 12 and a highest label of 12
    // the text is Complete whatever the stored status; with a highest label of 11, or no count,
    // only a stored Complete keeps it and any other status becomes Airing.
    if (count < 1 || highest < count)
        text = text == Complete ? Complete : Airing;
    else
        text = Complete;
    return {text, text == Complete};
}

QPointF previewPosition(const QRectF &card, double windowWidth)
{
    // Centres the preview over the card, then keeps it 10 from the window's edges. A card at 100
    // that is 200 wide gives 100 - 70 = 30; one at 10 gives -60, raised to 10. The right limit is
    // applied last, so it wins when the window is too narrow for both.
    double left = card.left() - (PreviewWidth - card.width()) / 2;
    left = std::max(left, 10.0);
    left = std::min(left, windowWidth - PreviewWidth - 10);
    return {left, card.top() - card.height() * 0.1};
}

QVariantMap titleCard(const QVariantMap &row, bool newEpisode, const SecurityBridge &bridge)
{
    // Only a missing or null name becomes "Unknown"; an empty stored name stays empty.
    const QVariant name = row.value(QStringLiteral("name_vi"));
    const QString title = name.isValid() && !name.isNull() ? name.toString() : QStringLiteral("Unknown");
    const TitleSplit split = splitTitle(title);
    const VideoFlags flags = videoFlags(row.value(QStringLiteral("f_video")));
    const QString progress = TitleModel::episodeProgressText(row, bridge);
    // Insertion order is display order, since cards take the first ribbon as the top one.
    QStringList ribbons;
    if (newEpisode)
        ribbons << QStringLiteral("new");
    if (flags.remake)
        ribbons << QStringLiteral("remake");
    if (flags.tenBit)
        ribbons << QStringLiteral("quality");
    return {
        {QStringLiteral("name"), title},
        {QStringLiteral("newEpisode"), newEpisode},
        {QStringLiteral("title"), split.base},
        {QStringLiteral("suffix"), titleCardSuffix(split).value_or(QString())},
        {QStringLiteral("nameEn"), textOf(row, "name_en")},
        {QStringLiteral("progress"), progress.isEmpty() ? Upcoming : progress},
        {QStringLiteral("airing"), textOf(row, "status") == Airing},
        {QStringLiteral("audio"), audioLabelLine(row.value(QStringLiteral("format")))},
        {QStringLiteral("hdr"), flags.hdr},
        {QStringLiteral("fps60"), flags.fps60},
        {QStringLiteral("ribbons"), ribbons},
        {QStringLiteral("viewCount"), row.value(QStringLiteral("view_count"), 0).toLongLong()},
        {QStringLiteral("poster"), textOf(row, "thumbnail_1")},
        {QStringLiteral("code"), textOf(row, "code")},
    };
}

QString previewDescription(const QVariant &description)
{
    return description.isValid() && !description.isNull() ? description.toString()
                                                          : QStringLiteral("Không có giới thiệu cho phim này.");
}

QVariantMap collectionCard(const QVariantMap &entry)
{
    // Works on a copy, so the entry keeps its items for whoever opens the collection.
    QVariantMap card = entry;
    card.remove(QStringLiteral("items"));
    return card;
}

QString linkedKeyOf(const QVariantMap &row)
{
    const QString key = row.value(QStringLiteral("linked")).toString();
    return key.isEmpty() || key == u"[]" || key == u"N/A" ? QString() : key;
}

QVariantList groupByLinkedKey(const QVariantList &rows)
{
    const auto keyOf = [](const QVariant &row) { return linkedKeyOf(row.toMap()); };
    // Grouping takes two passes: a row's place in the result depends on whether a later row shares
    // its key, so all groups must be filled first. Rows A(x), B(no key), C(x) give a collection of
    // A and C, then B.
    QHash<QString, QVariantList> groups;
    for (const QVariant &row : rows) {
        if (const QString key = keyOf(row); !key.isEmpty())
            groups[key] << row;
    }

    QVariantList result;
    QSet<QString> placed;
    for (const QVariant &row : rows) {
        const QString key = keyOf(row);
        // A key that only one row has makes no collection; the row stays as it is.
        if (key.isEmpty() || groups.value(key).size() < 2) {
            result << row;
            continue;
        }
        if (placed.contains(key))
            continue;
        placed.insert(key);
        // A copy is sorted by name, leaving the group in input order: the thumbnail below comes
        // from the first row of the input, not the first by name.
        QVariantList items = groups.value(key);
        std::stable_sort(items.begin(), items.end(), [](const QVariant &a, const QVariant &b) {
            return a.toMap().value(QStringLiteral("name_vi")).toString() < b.toMap().value(QStringLiteral("name_vi")).toString();
        });
        result << QVariantMap{
            {QStringLiteral("type"), QStringLiteral("folder")},
            {QStringLiteral("linked_key"), key},
            {QStringLiteral("title"), QStringLiteral("Tuyển Tập ") + key},
            {QStringLiteral("items"), items},
            {QStringLiteral("count"), items.size()},
            {QStringLiteral("thumbnail"), groups.value(key).first().toMap().value(QStringLiteral("thumbnail_1")).toString()},
            {QStringLiteral("code"), QStringLiteral("folder_") + key},
        };
    }
    return result;
}

}

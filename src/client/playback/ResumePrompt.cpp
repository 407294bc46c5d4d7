/*
 * Works out how a title resumes at its saved position, as free functions over database rows that
 * keep no state. The texts are built from plain values, while choice reads two JSON columns of the
 * title row through titleObject. Missing or unreadable data there doesn't stop the user: the label
 * itself and the free request type stand in.
 */
#include "playback/ResumePrompt.h"

#include "data/JsonText.h"
#include "data/TitleModel.h"
#include "playback/PlaybackRules.h"

#include <QJsonArray>
#include <QJsonObject>

namespace ResumePrompt {

namespace {

// JSON that can't be read and JSON that isn't an object both end as an empty object, so lookups in
// it yield an undefined value.
QJsonObject titleObject(const MovieRow &title, const char *column, const SecurityBridge &bridge)
{
    return TitleModel::readProtectedJson(title.value(QLatin1String(column)).toString(), bridge)
        .value_or(QJsonObject())
        .toObject();
}

// How a stored label reads in the episode list: Tập 5 for 5.
QString displayForm(const QString &element)
{
    if (element.startsWith(QStringLiteral("Tập")))
        return element;
    if (!element.isEmpty() && element.front().isDigit())
        return QStringLiteral("Tập ") + element;
    return element;
}

}

bool shouldOffer(const ProgressRow &latest, bool alreadyOffered)
{
    return !alreadyOffered && latest.value(QStringLiteral("last_position")).toLongLong() > 10;
}

// Whole hours are dropped: 3725 s is 62 minutes, 62 % 60 leaves 2, so it reads the same as 125 s.
QString timeText(qint64 seconds)
{
    return QStringLiteral("%1'%2s")
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString text(const QString &episodeLabel, const QString &versionId, qint64 seconds)
{
    const QString version = versionId.isEmpty() ? QString() : QStringLiteral(" (") + versionId + u')';
    return QStringLiteral("Bạn đang xem ") + episodeLabel + version + QStringLiteral(" tại ") + timeText(seconds)
           + QStringLiteral(". Có muốn xem tiếp không?");
}

Choice choice(const MovieRow &title, const QString &versionId, const QString &episodeLabel, const SecurityBridge &bridge)
{
    Choice chosen{episodeLabel, QString::fromLatin1(PlaybackRules::FreeRequest)};
    const QJsonValue labels = titleObject(title, "available_labels", bridge).value(QStringLiteral("available_label_") + versionId);
    for (const QJsonValue &value : labels.toArray()) {
        const QString element = JsonText::textForm(value);
        // A stored "5" matches both "Tập 5" and "5", and the stored form becomes the key. The
        // first match wins.
        if (displayForm(element) == episodeLabel || element == episodeLabel) {
            chosen.key = element;
            break;
        }
    }
    const QJsonValue access = titleObject(title, "versions_json", bridge).value(versionId);
    if (!access.isUndefined()) {
        const QString level = JsonText::textForm(access).toLower();
        // "vip" may stand anywhere in the lower-cased text, but "true" must be all of it.
        if (level.contains(QLatin1String("vip")) || level == QLatin1String("true"))
            chosen.requestType = QString::fromLatin1(PlaybackRules::VipRequest);
    }
    return chosen;
}

}

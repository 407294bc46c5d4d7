/*
 * Answers playback's questions about a title from the values handed in: which episodes exist and
 * in what order, what comes next, what is locked, which request type applies and when a position
 * matters. The labels and teaser marks come from JSON text columns of the title, read through
 * titleJson(), where empty or undecodable text becomes an empty object, so the lookups built on it
 * simply find nothing.
 */
#include "playback/PlaybackRules.h"

#include "data/EpisodeLabels.h"
#include "data/JsonText.h"
#include "data/TitleModel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace PlaybackRules {

namespace {

constexpr qint64 NoNumber = 999999;
const QString EpisodePrefix = QStringLiteral("Tập ");

// A JSON text column of the title; no data counts as an empty object.
QJsonValue titleJson(const MovieRow &title, const char *column, const SecurityBridge &bridge)
{
    const QString text = title.value(QLatin1String(column)).toString();
    if (text.trimmed().isEmpty() || text.trimmed() == u"{}")
        return QJsonObject();
    return TitleModel::readProtectedJson(text, bridge).value_or(QJsonObject());
}

}

qint64 firstNumber(const QString &text, qint64 fallback)
{
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    const QRegularExpressionMatch match = digits.match(text);
    if (!match.hasMatch())
        return fallback;
    bool ok = false;
    const qint64 number = match.captured().toLongLong(&ok);
    // A run of digits too long for 64 bits fails to convert and gives the fallback as well;
    // "12-13" gives 12.
    return ok ? number : fallback;
}

QStringList availableLabels(const MovieRow &title, const QString &versionName, const SecurityBridge &bridge)
{
    const QJsonValue labels = titleJson(title, "available_labels", bridge)
                                  .toObject()
                                  .value(QStringLiteral("available_label_") + versionName);
    if (!labels.isArray())
        return {};
    QStringList texts;
    for (const QJsonValue &label : labels.toArray())
        texts.append(JsonText::textForm(label));
    // Labels stored as 10, Full, 2, 2 SP get the numbers 10, 999999, 2, 2 and come out as 2, 2 SP,
    // 10, Full: the stable sort keeps equal numbers in their stored order.
    std::stable_sort(texts.begin(), texts.end(), [](const QString &a, const QString &b) {
        return firstNumber(a, NoNumber) < firstNumber(b, NoNumber);
    });
    return texts;
}

QString displayLabel(const QString &key)
{
    static const QRegularExpression numbered(QStringLiteral("^\\d+(-\\d+)?$"));
    return numbered.match(key).hasMatch() ? EpisodePrefix + key : key;
}

std::optional<Episode> neighbourEpisode(const QStringList &labels, const QString &episodeLabel, qint64 episodeNumber,
                                        bool forward)
{
    if (labels.isEmpty())
        return std::nullopt;
    // "Tập 12-13" is looked up as 12-13. Only if the list lacks that is the episode number tried,
    // here 12 as the text "12". The label is copied first because remove() changes the string it
    // is called on.
    qsizetype index = labels.indexOf(QString(episodeLabel).remove(EpisodePrefix).trimmed());
    if (index < 0)
        index = labels.indexOf(QString::number(episodeNumber));
    if (index < 0)
        return std::nullopt;
    const qsizetype neighbour = forward ? index + 1 : index - 1;
    if (neighbour < 0 || neighbour >= labels.size())
        return std::nullopt;
    const QString key = labels.at(neighbour);
    return Episode{key, displayLabel(key)};
}

QString keyOfLabel(const QString &label)
{
    return label.startsWith(EpisodePrefix) ? label.mid(EpisodePrefix.size()).trimmed() : label;
}

bool isTeaser(const MovieRow &title, const QString &versionName, const QString &key, const SecurityBridge &bridge)
{
    const QJsonValue entry = titleJson(title, "versions_json", bridge)
                                 .toObject()
                                 .value(versionName)
                                 .toObject()
                                 .value(QStringLiteral("episodes_map"))
                                 .toObject()
                                 .value(key);
    if (!entry.isObject())
        return false;
    const QJsonValue teaser = entry.toObject().value(QStringLiteral("is_teaser"));
    // QJsonValue compares type as well as value, so each accepted form needs its own test; the
    // text "1", for example, does not mark a teaser.
    return teaser == QJsonValue(true) || teaser == QJsonValue(QStringLiteral("true")) || teaser == QJsonValue(1);
}

bool isTesterEpisode(const TesterLabels &testers, const QString &versionName, const QString &key, const QString &label)
{
    const QStringList labels = testers.value(QStringLiteral("tester_label_") + versionName);
    return labels.contains(label) || labels.contains(key);
}

bool isFirstEpisode(const QStringList &availableLabels, const QString &key, const QString &label)
{
    // min_element on an empty list returns its end, which must not be dereferenced below.
    if (availableLabels.isEmpty())
        return false;
    const QString &first = *std::min_element(availableLabels.cbegin(), availableLabels.cend(), episodeLabelLess);
    return key == first || label == first;
}

bool isOpenToEveryone(const LockFacts &facts, const QString &key, const QString &label)
{
    return facts.tester || facts.teaser || isFirstEpisode(facts.availableLabels, key, label);
}

bool isEpisodeLocked(const LockFacts &facts, const QString &key, const QString &label)
{
    return facts.vipOnlyVersion && !facts.vip && !isOpenToEveryone(facts, key, label);
}

QString effectiveRequestType(const QString &requested, bool vip, bool openToEveryone)
{
    if (requested == QLatin1String(VipRequest) && !vip && openToEveryone)
        return QString::fromLatin1(FreeRequest);
    return requested;
}

QString failureMessage(const QString &errorText)
{
    if (errorText.contains(QLatin1String("LIMIT_REACHED")))
        return QStringLiteral("Bạn đã hết lượt xem miễn phí trong ngày (7/7).\n"
                              "Vui lòng nâng cấp VIP hoặc quay lại vào ngày mai.");
    return QStringLiteral("Mất kết nối với máy chủ");
}

bool worthSaving(qint64 position, qint64 duration)
{
    // With a duration of 1500 s, positions above 10 s and below 1480 s are kept. An unknown
    // duration of 0 makes the difference negative, so nothing is saved then.
    return position > 10 * Second && duration - position > 20 * Second;
}

bool viewCounts(qint64 position)
{
    return position > 60 * Second;
}

}

/*
 * Reads, orders and shortens episode labels, with most of the work resting on one scan of the
 * digits at the front of a label. The single comparison and the list sort use the same key, number
 * first and length second, so they agree on the order. The card reduction decodes JSON text, picks
 * at most three entries from an array by their numbers, and writes the result back as text through
 * JsonText.
 */
#include "data/EpisodeLabels.h"

#include "data/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// Puts labels such as Full behind ordinary numbers. It is an ordinary value in the comparison:
// 1000000 still sorts after Full.
constexpr qint64 NoLeadingNumber = 999999;

// The value of the leading run of ASCII digits, or `fallback` when there is none.
qint64 leadingNumber(const QString &label, qint64 fallback)
{
    qint64 value = 0;
    // Counted apart from the value, so that a label of 0 gives 0 and not the fallback.
    qsizetype digits = 0;
    for (const QChar c : label) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        // Saturate instead of overflowing on absurdly long digit runs.
        value = value > (std::numeric_limits<qint64>::max() - 9) / 10 ? std::numeric_limits<qint64>::max()
                                                                      : value * 10 + (c.unicode() - '0');
        ++digits;
    }
    return digits > 0 ? value : fallback;
}

bool startsWithDigit(const QString &label)
{
    return !label.isEmpty() && label.front() >= QLatin1Char('0') && label.front() <= QLatin1Char('9');
}

}

bool episodeLabelLess(const QString &a, const QString &b)
{
    const qint64 left = leadingNumber(a, NoLeadingNumber);
    const qint64 right = leadingNumber(b, NoLeadingNumber);
    if (left != right)
        return left < right;
    // Different labels can tie: 1-2 and 1-3 both have number 1 and length 3, so neither is less.
    return a.size() < b.size();
}

void sortEpisodeLabels(QStringList &labels)
{
    // Each label's key is worked out once rather than in every comparison.
    struct Keyed
    {
        qint64 number;
        qsizetype length;
        QString label;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(labels.size());
    // The braces evaluate from left to right, so number and length are read before the label is
    // moved away.
    for (QString &label : labels)
        keyed.push_back({leadingNumber(label, NoLeadingNumber), label.size(), std::move(label)});
    // Stable, so labels with equal number and length keep the order they came in.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        return a.number != b.number ? a.number < b.number : a.length < b.length;
    });
    for (qsizetype i = 0; i < labels.size(); ++i)
        labels[i] = std::move(keyed[size_t(i)].label);
}

QString displayEpisodeLabel(const QString &label)
{
    return startsWithDigit(label) ? QStringLiteral("Tập ") + label : label;
}

QString bareEpisodeLabel(const QString &label)
{
    // Anchored at the start, so the word is removed only there: "Tập 7" becomes 7.
    static const QRegularExpression prefix(QStringLiteral("^(Tập|Tap)\\s*"), QRegularExpression::CaseInsensitiveOption);
    return QString(label).remove(prefix).trimmed();
}

qint64 episodeNumberOf(const QString &label)
{
    static const QRegularExpression range(QStringLiteral("(\\d+)\\s*-\\s*(\\d+)"));
    const QRegularExpressionMatch match = range.match(label);
    if (match.hasMatch())
        return match.captured(2).toLongLong();
    return leadingNumber(label, 0);
}

namespace {

QJsonArray cardLabelList(const QJsonArray &labels)
{
    // An index of -1 means nothing found yet and matches no position in the second pass.
    qsizetype highestEpisode = -1, highestWhole = -1, lastUnnumbered = -1;
    qint64 mostEpisodes = 0, mostWhole = 0;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const QString text = JsonText::textForm(labels.at(i));
        const qint64 episode = episodeNumberOf(text);
        // A label of 0 also lands here. Later ones overwrite earlier ones, while the strict
        // comparisons below keep the first of equal numbers.
        if (episode == 0) {
            lastUnnumbered = i;
        } else if (highestEpisode < 0 || episode > mostEpisodes) {
            highestEpisode = i;
            mostEpisodes = episode;
        }
        bool whole = false;
        // The conversion succeeds only when the entire text is a number, so 1-3 counts as an
        // episode but not as a whole number.
        const qint64 number = text.trimmed().toLongLong(&whole);
        if (whole && (highestWhole < 0 || number > mostWhole)) {
            highestWhole = i;
            mostWhole = number;
        }
    }
    // A second pass keeps the original order and adds an entry once even if it fills two roles.
    // From 1, 2, 1-3, Full it keeps 2, 1-3, Full.
    QJsonArray kept;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        if (i == highestEpisode || i == highestWhole || i == lastUnnumbered)
            kept.append(labels.at(i));
    }
    return kept;
}

}

QString cardLabelsText(const QString &json)
{
    const QByteArray utf8 = json.toUtf8();
    const QJsonDocument decoded = QJsonDocument::fromJson(utf8);
    if (decoded.isArray())
        return JsonText::textForm(cardLabelList(decoded.array()));
    if (!decoded.isObject())
        return json;
    // The object is written by hand because a QJsonObject would sort the versions by key.
    QString text = QStringLiteral("{");
    for (const auto &[version, value] : JsonText::membersInTextOrder(decoded.object(), utf8)) {
        if (text.size() > 1)
            text += u',';
        text += JsonText::quoted(version) + u':';
        // Strings need quoting here, since textForm returns them bare.
        if (value.isArray())
            text += JsonText::textForm(cardLabelList(value.toArray()));
        else
            text += value.isString() ? JsonText::quoted(value.toString()) : JsonText::textForm(value);
    }
    return text + u'}';
}

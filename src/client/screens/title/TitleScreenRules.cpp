/*
 * Turns the raw fields of a title and a user document into the widths, chips and Vietnamese texts
 * that the title screen shows. The functions hold no changing state, so they can be called in any
 * order. For formats, the field is split into tokens, sorted by rank and translated, and then
 * marks found in the audio and video texts follow as further chips. For views, the count of the
 * day goes through remainingViews into the notice text.
 */
#include "screens/title/TitleScreenRules.h"

#include "common/VietnamTime.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

namespace TitleScreenRules {

namespace {

// Expects upper-case text. The tests run in rank order, so a token with several marks takes the
// lowest rank: "VIETSUB+TM" gives 1.
int formatRank(const QString &upper)
{
    if (upper.contains(QStringLiteral("VIETSUB")))
        return 1;
    if (upper.contains(QStringLiteral("TM")) || upper.contains(QStringLiteral("THUYẾT MINH")))
        return 2;
    if (upper.contains(QStringLiteral("LT")) || upper.contains(QStringLiteral("LỒNG TIẾNG")))
        return 3;
    return 4;
}

QString formatText(const QString &token)
{
    // Matches whole tokens in any letter case; "Vietsub" becomes "Phụ Đề", while "VIETSUB+TM" or
    // "4K" comes back as written.
    const QString upper = token.toUpper();
    if (upper == QStringLiteral("VIETSUB"))
        return QStringLiteral("Phụ Đề");
    if (upper == QStringLiteral("TM"))
        return QStringLiteral("Thuyết Minh");
    if (upper == QStringLiteral("LT"))
        return QStringLiteral("Lồng Tiếng");
    return token;
}

QVariantMap chip(const QString &text, const QString &kind)
{
    return {{QStringLiteral("text"), text}, {QStringLiteral("kind"), kind}};
}

}

qreal mediaWidth(qreal windowWidth)
{
    // 800 itself takes the smaller share: 800 gives 480, while 799 gives about 679.
    return windowWidth * (windowWidth >= 800 ? 0.6 : 0.85);
}

bool twoColumnBody(qreal pageWidth)
{
    return pageWidth > 1200;
}

QVariantList formatChips(const QString &format, const QString &audio, const QString &video)
{
    static const QRegularExpression separators(QStringLiteral("[,/\\s]+"));
    QStringList tokens = format.split(separators, Qt::SkipEmptyParts);
    // Sorting comes before translation because formatRank looks for the raw codes. The stable sort
    // keeps the field's order within a rank: "4K, TM, Vietsub" gives "Phụ Đề", "Thuyết Minh",
    // "4K".
    std::stable_sort(tokens.begin(), tokens.end(), [](const QString &a, const QString &b) {
        return formatRank(a.toUpper()) < formatRank(b.toUpper());
    });
    QVariantList chips;
    for (const QString &token : tokens)
        chips << chip(formatText(token), QStringLiteral("format"));
    if (audio.contains(QStringLiteral("EAC3")))
        chips << chip(QStringLiteral("EAC3"), QStringLiteral("eac3"));
    if (video.contains(QStringLiteral("10Bit")))
        chips << chip(QStringLiteral("10Bit"), QStringLiteral("red"));
    // Lower-cased first, so "60FPS" and "60fps" both match; the other marks are matched with exact
    // case.
    if (video.toLower().contains(QStringLiteral("60fps")))
        chips << chip(QStringLiteral("60FPS"), QStringLiteral("red"));
    if (video.contains(QStringLiteral("HDR")))
        chips << chip(QStringLiteral("HDR"), QStringLiteral("yellow"));
    if (video.contains(QStringLiteral("SDR")))
        chips << chip(QStringLiteral("SDR"), QStringLiteral("yellow"));
    return chips;
}

QString statusKind(const QString &status)
{
    if (status == QStringLiteral("Hoàn Thành"))
        return QStringLiteral("green");
    if (status == QStringLiteral("Đang Chiếu"))
        return QStringLiteral("red");
    return QStringLiteral("grey");
}

QString seasonChipText(const QVariantMap &title)
{
    QString season = title.value(QStringLiteral("season")).toString();
    if (season.isEmpty())
        season = title.value(QStringLiteral("current_season")).toString();
    // With neither field filled in, the title counts as season 1.
    return QStringLiteral("Phần ") + (season.isEmpty() ? QStringLiteral("1") : season);
}

QStringList genres(const QString &field)
{
    if (field == QStringLiteral("N/A"))
        return {};
    QStringList result;
    for (const QString &genre : field.split(QLatin1Char(','))) {
        // An empty field splits into one empty part, which is dropped here, as are the gaps in
        // "A,,B".
        if (!genre.trimmed().isEmpty())
            result << genre.trimmed();
    }
    return result;
}

int remainingViews(int viewsToday)
{
    return std::max(0, DailyFreeViews - viewsToday);
}

QString remainingViewsText(int viewsToday)
{
    return QStringLiteral("Lượt xem miễn phí còn lại: %1/%2").arg(remainingViews(viewsToday)).arg(DailyFreeViews);
}

int viewsToday(const QVariantMap &userDocument, const QDateTime &nowUtc)
{
    // The day key picks the counter, so the count starts from 0 with each new day in Vietnam:
    // 17:30 UTC already belongs to the next day there.
    const QString today = VietnamTime::dayKey(nowUtc.toMSecsSinceEpoch());
    return userDocument.value(QStringLiteral("daily_view_counts")).toMap().value(today, 0).toInt();
}

}

#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// The text and number rules of the title screen: the media area's width, the chips of the
// information and format panels, and the free-view line of the notice panel.
namespace TitleScreenRules {

inline constexpr int DailyFreeViews = 7;
inline constexpr qint64 ResumeAfterSeconds = 10;

// 60% of a window at least 800 wide, otherwise 85%.
qreal mediaWidth(qreal windowWidth);
// The information panel beside the main column, rather than above it, on a page wider than
// 1200 (the page, not the body inside its margins).
bool twoColumnBody(qreal pageWidth);

// The format chips: {text, kind} with kind "format", "eac3", "red" (10Bit, 60FPS) or
// "yellow" (HDR, SDR); format tokens ordered subtitled, voice-over, dubbed, the rest.
QVariantList formatChips(const QString &format, const QString &audio, const QString &video);

// "Hoàn Thành" green, "Đang Chiếu" red, anything else grey.
QString statusKind(const QString &status);
QString seasonChipText(const QVariantMap &title);
// The genres of the genres field; empty for a missing field or "N/A".
QStringList genres(const QString &field);

// "Lượt xem miễn phí còn lại: 3/7"; never below 0.
int remainingViews(int viewsToday);
QString remainingViewsText(int viewsToday);

// The count of today (UTC+7, "yyyy-MM-dd") in a user document's daily_view_counts; 0 when absent.
int viewsToday(const QVariantMap &userDocument, const QDateTime &nowUtc);

}

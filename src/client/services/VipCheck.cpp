/*
 * Judges the claims check by check, so an unreadable value ends as NotVip and only a parsed date
 * that has passed gives Lapsed.
 */
#include "services/VipCheck.h"

#include "common/VietnamTime.h"

namespace VipCheck {

Answer evaluate(const std::optional<QJsonObject> &claims, const QDateTime &now)
{
    if (!claims)
        return Answer::NotVip;
    const QJsonValue vip = claims->value(QLatin1String("vip"));
    if (!vip.isBool() || !vip.toBool())
        return Answer::NotVip;
    const QJsonValue expiry = claims->value(QLatin1String("vip_expiry"));
    if (expiry.isUndefined() || expiry.isNull())
        return Answer::Vip;
    if (!expiry.isString())
        return Answer::NotVip;
    if (expiry.toString() == QStringLiteral("Vĩnh viễn"))
        return Answer::Vip;
    const QDate lastDay = QDate::fromString(expiry.toString(), QStringLiteral("yyyy-MM-dd"));
    if (!lastDay.isValid())
        return Answer::NotVip;
    // Compares calendar days, not moments: 17:00 UTC on the last day is already midnight in UTC+7,
    // so from then on the answer is Lapsed.
    return VietnamTime::at(now.toMSecsSinceEpoch()).date() <= lastDay ? Answer::Vip : Answer::Lapsed;
}

}

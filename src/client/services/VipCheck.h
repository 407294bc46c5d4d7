#pragma once

#include <QDateTime>
#include <QJsonObject>

#include <optional>

// Whether account claims grant VIP at a moment. Only "vip" exactly true counts; without
// "vip_expiry", or with "Vĩnh viễn", VIP never ends; otherwise "vip_expiry" is the last
// day of VIP ("yyyy-MM-dd"). The day is the service's calendar day in UTC+7, as the backend
// counts it, so VIP ends at midnight in UTC+7 after that day, in every time zone.
namespace VipCheck {
enum class Answer {
    Vip,
    NotVip,
    Lapsed  // a readable expiry date that has passed
};

Answer evaluate(const std::optional<QJsonObject> &claims, const QDateTime &now);
}

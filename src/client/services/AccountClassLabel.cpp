/*
 * Rules out an inactive VIP first, so that the remaining branches need only tell VIP without an
 * end from VIP with a date. An expiry equal to `now` has already ended.
 */
#include "services/AccountClassLabel.h"

AccountClassLabel AccountClassLabel::of(bool vip, const std::optional<QDateTime> &expiry, const QDateTime &now)
{
    const bool active = vip && (!expiry || *expiry > now);
    if (!active)
        return {QStringLiteral("Tài khoản Thường (Free)"), QStringLiteral("account"), QColor(0xB0BEC5)};
    if (!expiry)
        return {QStringLiteral("VIP Vĩnh Viễn"), QStringLiteral("vip"), QColor(0xFFD700)};
    return {QStringLiteral("VIP (Hết hạn: ") + expiry->toString(QStringLiteral("dd/MM/yyyy")) + u')',
            QStringLiteral("vip"), QColor(0xFFD700)};
}

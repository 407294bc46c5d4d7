/*
 * Turns the account profile into display values once, in the constructor. The properties are
 * constant, so a changed profile or a passed expiry needs a new object. The static helpers hold
 * the rules for names, expiry texts and bars and depend on their arguments alone.
 */
#include "screens/account/CharacterModel.h"

#include "common/VietnamTime.h"
#include "services/AccountClassLabel.h"

#include <QVariantMap>

namespace {

qint64 integerOf(const QJsonValue &value)
{
    // A number sent as text counts as 0, and so does one with a fraction, because toInteger falls
    // back to its default.
    return value.isDouble() ? value.toInteger() : 0;
}

}

CharacterModel::CharacterModel(const QJsonObject &profile, const QString &userId, const QString &email,
                               const QString &displayName, const QDateTime &now, QObject *parent)
    : QObject(parent)
    , m_userId(userId)
    , m_displayName(displayNameFor(displayName, userId))
    , m_email(email)
    , m_experience(integerOf(profile.value(QStringLiteral("linhkhi"))))
{
    const qint64 tickets = integerOf(profile.value(QStringLiteral("currentDailyBinhNuoc")));
    // Without tickets the bag stays empty instead of showing an item with count 0.
    if (tickets > 0) {
        m_items.append(QVariantMap{{QStringLiteral("name"), QStringLiteral("Vé May Mắn")},
                                   {QStringLiteral("icon"), QStringLiteral("assets/images/icons/ticket.png")},
                                   {QStringLiteral("count"), tickets}});
    }
    const bool vip = profile.value(QStringLiteral("isVip")).toBool(false);
    const AccountClassLabel label =
        AccountClassLabel::of(vip, vipExpiryOf(profile.value(QStringLiteral("vipExpiry"))), now);
    m_classLabel = label.text;
    m_classIcon = label.icon;
    m_classColour = label.colour;
}

QString CharacterModel::displayNameFor(const QString &displayName, const QString &userId)
{
    // The generic name "Người xem" is treated like a missing one. The substitute ends in the last
    // six characters of the id: "user123456" gives "123456".
    if (!displayName.isEmpty() && displayName != u"Người xem")
        return displayName;
    return QStringLiteral("Đệ Tử Ngoại Môn ") + userId.right(6);
}

std::optional<QDateTime> CharacterModel::vipExpiryOf(const QJsonValue &value)
{
    // No expiry covers both a permanent VIP and a value that cannot be read; the caller cannot
    // tell them apart.
    if (!value.isString() || value.toString() == u"Vĩnh viễn")
        return std::nullopt;
    const QString text = value.toString();
    // A date alone is the last day of VIP, as in the account's claims: it lasts to the end of that
    // day in the service's UTC+7 calendar, so the badge agrees with what the account may play.
    const QDate lastDay = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    // The date-only form must be tried first, since the ISO parse below would also accept it, as
    // the start of the day. "2025-03-10" lasts until 16:59:59.999 UTC.
    if (lastDay.isValid())
        return QDateTime(lastDay, QTime(23, 59, 59, 999), Qt::OffsetFromUTC, VietnamTime::OffsetSeconds);
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    return parsed.isValid() ? std::optional(parsed) : std::nullopt;
}

double CharacterModel::barShare(double value, double maximum)
{
    // 150 of 100 gives 1 and -5 of 100 gives 0; a maximum of 0 gives an empty bar instead of a
    // division by zero.
    return maximum > 0 ? qBound(0.0, value / maximum, 1.0) : 0.0;
}

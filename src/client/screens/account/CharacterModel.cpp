#include "screens/account/CharacterModel.h"

#include "services/AccountClassLabel.h"

#include <QVariantMap>

namespace {

qint64 integerOf(const QJsonValue &value)
{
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
    if (!displayName.isEmpty() && displayName != u"Người xem")
        return displayName;
    return QStringLiteral("Đệ Tử Ngoại Môn ") + userId.right(6);
}

std::optional<QDateTime> CharacterModel::vipExpiryOf(const QJsonValue &value)
{
    if (!value.isString() || value.toString() == u"Vĩnh viễn")
        return std::nullopt;
    const QString text = value.toString();
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime(QDate::fromString(text, Qt::ISODate), QTime(0, 0));
    return parsed.isValid() ? std::optional(parsed) : std::nullopt;
}

double CharacterModel::barShare(double value, double maximum)
{
    return maximum > 0 ? qBound(0.0, value / maximum, 1.0) : 0.0;
}

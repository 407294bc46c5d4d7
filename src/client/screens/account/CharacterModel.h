#pragma once

#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The account drawn as a game-like character for the character page: name, level, class
// badge, bars and the item bag, built from the profile and the signed-in user.
class CharacterModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created by the application")
    Q_PROPERTY(QString userId MEMBER m_userId CONSTANT)
    Q_PROPERTY(QString displayName MEMBER m_displayName CONSTANT)
    Q_PROPERTY(QString email MEMBER m_email CONSTANT)
    Q_PROPERTY(QString classTag MEMBER m_classTag CONSTANT)
    Q_PROPERTY(int level MEMBER m_level CONSTANT)
    Q_PROPERTY(int hp MEMBER m_hp CONSTANT)
    Q_PROPERTY(int maxHp MEMBER m_maxHp CONSTANT)
    Q_PROPERTY(int mana MEMBER m_mana CONSTANT)
    Q_PROPERTY(int maxMana MEMBER m_maxMana CONSTANT)
    Q_PROPERTY(qint64 experience MEMBER m_experience CONSTANT)
    Q_PROPERTY(int maxExperience MEMBER m_maxExperience CONSTANT)
    Q_PROPERTY(QVariantList items MEMBER m_items CONSTANT)
    Q_PROPERTY(QString classLabel MEMBER m_classLabel CONSTANT)
    Q_PROPERTY(QString classIcon MEMBER m_classIcon CONSTANT)
    Q_PROPERTY(QColor classColour MEMBER m_classColour CONSTANT)

public:
    static constexpr int BagSlots = 20;

    // `profile` is the account profile with "isVip" set to the VIP check's answer.
    CharacterModel(const QJsonObject &profile, const QString &userId, const QString &email,
                   const QString &displayName, const QDateTime &now, QObject *parent = nullptr);

    static QString displayNameFor(const QString &displayName, const QString &userId);
    // None when absent, not a text, "Vĩnh viễn", or not an ISO 8601 date or date-time.
    static std::optional<QDateTime> vipExpiryOf(const QJsonValue &value);
    // Filled share of a bar: value / maximum kept within 0 and 1.
    Q_INVOKABLE static double barShare(double value, double maximum);

private:
    QString m_userId;
    QString m_displayName;
    QString m_email;
    QString m_classTag = QStringLiteral("ChuaPhanLoai");
    int m_level = 1;
    int m_hp = 100;
    int m_maxHp = 100;
    int m_mana = 100;
    int m_maxMana = 100;
    qint64 m_experience = 0;
    int m_maxExperience = 100;
    QVariantList m_items;
    QString m_classLabel;
    QString m_classIcon;
    QColor m_classColour;
};

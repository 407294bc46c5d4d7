#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>

#include <optional>

// How the account's class is shown: a text, an icon name and a colour.
struct AccountClassLabel
{
    QString text;
    QString icon;  // "vip" or "account"
    QColor colour;

    // Active VIP: the flag is set and the expiry (none: no end) is after `now`.
    static AccountClassLabel of(bool vip, const std::optional<QDateTime> &expiry, const QDateTime &now);
};

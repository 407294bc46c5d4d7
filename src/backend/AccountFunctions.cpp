#include "backend/AccountFunctions.h"

#include "backend/BackendContext.h"
#include "backend/DocumentStore.h"
#include "backend/FunctionError.h"
#include "backend/FunctionRouter.h"
#include "backend/TokenIssuer.h"
#include "backend/UserStore.h"

#include <QDateTime>
#include <QJsonArray>

using Auth = FunctionRouter::Auth;
using Call = FunctionRouter::Call;

static QString requiredText(const QJsonObject &data, const char *key, const QString &message)
{
    const QJsonValue value = data.value(QLatin1String(key));
    if (!value.isString() || value.toString().trimmed().isEmpty())
        throw FunctionError("INVALID_ARGUMENT", message);
    return value.toString().trimmed();
}

AccountFunctions::AccountFunctions(BackendContext &context)
    : m_context(context)
{
}

void AccountFunctions::registerRoutes(FunctionRouter &router)
{
    router.callable("registerAccount", Auth::None, [this](const Call &call) -> QJsonValue {
        const QString email = requiredText(call.data, "email", "Định dạng email không hợp lệ.").toLower();
        const QString password = call.data.value("password").toString();
        const QString deviceId = requiredText(call.data, "deviceId", "Thiếu mã thiết bị.");
        if (!UserStore::isValidEmail(email))
            throw FunctionError("INVALID_ARGUMENT", "Định dạng email không hợp lệ.");
        if (password.size() < 6)
            throw FunctionError("INVALID_ARGUMENT", "Mật khẩu phải có ít nhất 6 ký tự");
        if (password.size() > 4096)
            throw FunctionError("INVALID_ARGUMENT", "Mật khẩu quá dài.");
        if (m_context.users.accountsOnDevice(deviceId) >= AccountsPerDevice)
            throw FunctionError("RESOURCE_EXHAUSTED", "DEVICE_LIMIT_REACHED");
        UserStore::User user;
        try {
            // Checked again inside the transaction: two registrations may race on one device.
            user = m_context.users.create({email, password, QString(), false, QString()}, [&](const UserStore::User &created) {
                if (m_context.users.accountsOnDevice(deviceId) >= AccountsPerDevice)
                    throw FunctionError("RESOURCE_EXHAUSTED", "DEVICE_LIMIT_REACHED");
                m_context.users.addAccountToDevice(deviceId, created.uid);
            });
        } catch (const std::invalid_argument &) {
            throw FunctionError("ALREADY_EXISTS", "Email này đã được sử dụng.");
        }
        return QJsonObject{{"token", m_context.tokens.customToken(user.uid, QDateTime::currentSecsSinceEpoch())},
                           {"uid", user.uid}};
    });

    router.callable("recordDeviceLogin", Auth::User, [this](const Call &call) -> QJsonValue {
        const QString deviceId = requiredText(call.data, "deviceId", "Thiếu mã thiết bị.");
        const QString deviceName = call.data.value("deviceName").toString().left(200);
        if (!m_context.users.recordDevice(call.user->uid, deviceId, deviceName, DevicesPerAccount))
            throw FunctionError("RESOURCE_EXHAUSTED", "Tài khoản đã đăng nhập quá giới hạn 4 thiết bị.");
        return QJsonObject{{"success", true}};
    });

    router.callable("updateUserFavorite", Auth::User, [this](const Call &call) -> QJsonValue {
        const QString code = requiredText(call.data, "movieCode", "Thiếu mã phim.");
        const QJsonValue isFavorite = call.data.value("isFavorite");
        if (!isFavorite.isBool())
            throw FunctionError("INVALID_ARGUMENT", "isFavorite must be a boolean.");
        m_context.documents.update("users", call.user->uid, [&](QJsonObject &fields) {
            QJsonArray codes = fields.value("favoriteMovieCodes").toArray();
            for (qsizetype i = codes.size() - 1; i >= 0; --i) {
                if (codes.at(i).toString() == code)
                    codes.removeAt(i);
            }
            if (isFavorite.toBool())
                codes.append(code);
            fields.insert("favoriteMovieCodes", codes);
        });
        return QJsonObject{{"success", true}};
    });

    router.get("getUserClaims", Auth::User, [](const Call &call) -> QJsonValue {
        return QJsonObject{{"claims", call.user->claims()}};
    });

    router.get("getUserProfileData", Auth::User, [this](const Call &call) -> QJsonValue {
        const auto document = m_context.documents.get("users", call.user->uid);
        QJsonObject profile = document ? document->fields : QJsonObject();
        profile.insert("uid", call.user->uid);
        profile.insert("email", call.user->email);
        profile.insert("displayName", call.user->displayName);
        if (!call.user->vipExpiry.isEmpty())
            profile.insert("vipExpiry", call.user->vipExpiry);
        return profile;
    });
}

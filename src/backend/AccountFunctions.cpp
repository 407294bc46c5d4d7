/*
 * Answers the account calls of the app: sign-up, device logins, favourites, and reading back
 * claims and profile. Handlers share the users, documents, hashing pool and token issuer of one
 * context, and refuse a request by throwing a FunctionError with a status and a message. Sign-up
 * runs without a signed-in user and hands back a custom token; the other routes ask for Auth::User
 * and read call.user without a null check, so they rely on the router to have set it.
 */
#include "backend/AccountFunctions.h"

#include "backend/BackendContext.h"
#include "backend/DocumentStore.h"
#include "backend/FunctionError.h"
#include "backend/FunctionRouter.h"
#include "backend/HashingPool.h"
#include "backend/TokenIssuer.h"
#include "backend/UserStore.h"
#include "common/Clock.h"

#include <QDateTime>
#include <QJsonArray>

#include <httplib.h>

using Auth = FunctionRouter::Auth;
using Call = FunctionRouter::Call;

// The limit applies to the trimmed text and counts UTF-16 units, so surrounding spaces neither
// fill a field nor use up its length. A number or a missing key fails like a blank string.
static QString requiredText(const QJsonObject &data, const char *key, const QString &message, int maxLength)
{
    const QJsonValue value = data.value(QLatin1String(key));
    if (!value.isString() || value.toString().trimmed().isEmpty())
        throw FunctionError("INVALID_ARGUMENT", message);
    const QString text = value.toString().trimmed();
    if (text.size() > maxLength)
        throw FunctionError("INVALID_ARGUMENT", QStringLiteral("%1 is longer than %2 characters.").arg(QLatin1String(key)).arg(maxLength));
    return text;
}

// The window is 3600 * 1000 = 3,600,000 ms, one hour, in the unit of the Clock::nowMs() passed to
// tryRecord.
AccountFunctions::AccountFunctions(BackendContext &context, int registrationsPerAddress)
    : m_context(context)
    , m_registrations(registrationsPerAddress, 3600 * 1000)
{
}

// The handlers capture this, so the object has to outlive the router's use of them.
void AccountFunctions::registerRoutes(FunctionRouter &router)
{
    router.callable("registerAccount", Auth::None, [this](const Call &call) -> QJsonValue {
        const QString email = requiredText(call.data, "email", "Định dạng email không hợp lệ.", 254).toLower();
        // Not trimmed: spaces are part of a password. A missing or non-string value turns into an
        // empty string and fails the six-character check.
        const QString password = call.data.value("password").toString();
        const QString deviceId = requiredText(call.data, "deviceId", "Thiếu mã thiết bị.", MaxDeviceIdLength);
        if (!UserStore::isValidEmail(email))
            throw FunctionError("INVALID_ARGUMENT", "Định dạng email không hợp lệ.");
        if (password.size() < 6)
            throw FunctionError("INVALID_ARGUMENT", "Mật khẩu phải có ít nhất 6 ký tự");
        if (password.size() > UserStore::MaxPasswordLength)
            throw FunctionError("INVALID_ARGUMENT", "Mật khẩu quá dài.");
        // This early look spares a full device the hashing and keeps the refusal from counting
        // against the address.
        if (m_context.users.accountsOnDevice(deviceId) >= AccountsPerDevice)
            throw FunctionError("RESOURCE_EXHAUSTED", "DEVICE_LIMIT_REACHED");
        // Device ids are the client's word; the address is not. Every attempt that gets as
        // far as hashing a password counts. (Not "resource-exhausted": the client reads
        // that as the device limit.)
        if (!m_registrations.tryRecord(QString::fromStdString(call.request.remote_addr), Clock::nowMs()))
            throw FunctionError("UNAVAILABLE", "Quá nhiều tài khoản được tạo từ địa chỉ này. Vui lòng thử lại sau.");
        // Filled by reference inside the pool's job and read after it, so the job must be done
        // once run returns true.
        UserStore::User user;
        try {
            const bool ran = m_context.hashing.run([&] {
                // Checked again inside the transaction: two registrations may race on one device.
                user = m_context.users.create({email, password, QString(), false, QString()}, [&](const UserStore::User &created) {
                    // The new account is not linked yet, so >= stops the count at the limit itself
                    // rather than one above it.
                    if (m_context.users.accountsOnDevice(deviceId) >= AccountsPerDevice)
                        throw FunctionError("RESOURCE_EXHAUSTED", "DEVICE_LIMIT_REACHED");
                    m_context.users.addAccountToDevice(deviceId, created.uid);
                });
            });
            if (!ran)
                throw FunctionError("UNAVAILABLE", "Máy chủ đang bận. Vui lòng thử lại sau.");
        } catch (const std::invalid_argument &) {
            // Every std::invalid_argument that leaves the job is answered as a taken email; a new
            // check in there needs another exception type.
            throw FunctionError("ALREADY_EXISTS", "Email này đã được sử dụng.");
        }
        // Seconds here, unlike the milliseconds of the registration limit.
        return QJsonObject{{"token", m_context.tokens.customToken(user.uid, QDateTime::currentSecsSinceEpoch())},
                           {"uid", user.uid}};
    });

    router.callable("recordDeviceLogin", Auth::User, [this](const Call &call) -> QJsonValue {
        const QString deviceId = requiredText(call.data, "deviceId", "Thiếu mã thiết bị.", MaxDeviceIdLength);
        // An overlong name is cut and a missing one stays empty, whereas an overlong id is
        // refused: cut short, two ids could become equal.
        const QString deviceName = call.data.value("deviceName").toString().left(MaxDeviceNameLength);
        // The 4 in the message is plain text, so a change of DevicesPerAccount has to be made
        // there too.
        if (!m_context.users.recordDevice(call.user->uid, deviceId, deviceName, DevicesPerAccount))
            throw FunctionError("RESOURCE_EXHAUSTED", "Tài khoản đã đăng nhập quá giới hạn 4 thiết bị.");
        return QJsonObject{{"success", true}};
    });

    router.callable("updateUserFavorite", Auth::User, [this](const Call &call) -> QJsonValue {
        const QString code = requiredText(call.data, "movieCode", "Thiếu mã phim.", MaxCodeLength);
        const QJsonValue isFavorite = call.data.value("isFavorite");
        // Without this check toBool() would read a missing flag as false and remove the favourite.
        if (!isFavorite.isBool())
            throw FunctionError("INVALID_ARGUMENT", "isFavorite must be a boolean.");
        m_context.documents.update("users", call.user->uid, [&](QJsonObject &fields) {
            QJsonArray codes = fields.value("favoriteMovieCodes").toArray();
            // Backwards, because removeAt shifts the later entries down; all duplicates of the
            // code go.
            for (qsizetype i = codes.size() - 1; i >= 0; --i) {
                if (codes.at(i).toString() == code)
                    codes.removeAt(i);
            }
            if (isFavorite.toBool()) {
                // Counted after the removal, so adding a code again to a full list still passes:
                // it frees its own place and moves to the end.
                if (codes.size() >= MaxFavourites)
                    throw FunctionError("FAILED_PRECONDITION",
                                        QStringLiteral("Danh sách yêu thích đã có %1 phim, hãy bỏ bớt trước khi thêm.").arg(MaxFavourites));
                codes.append(code);
            }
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
        // Inserted after the document's fields, so the account's values replace stored ones of the
        // same name; without a document they are the whole profile.
        profile.insert("uid", call.user->uid);
        profile.insert("email", call.user->email);
        profile.insert("displayName", call.user->displayName);
        if (!call.user->vipExpiry.isEmpty())
            profile.insert("vipExpiry", call.user->vipExpiry);
        return profile;
    });
}

/*
 * Calls backend functions over HTTP POST in three forms, which all run through call(). It checks
 * the sign-in, adds the token and, for the signed form, a signature, posts the payload and unwraps
 * the answer. A status other than 200 goes to the error builder of the form: signed and open calls
 * throw FunctionError with a code, plain calls throw PlainError with a text alone. AuthService
 * relies on that difference when it looks for a refused device.
 */
#include "services/CloudFunctionsClient.h"

#include "common/Digest.h"
#include "services/FirebaseAuth.h"
#include "services/HttpExchange.h"
#include "services/JsonBody.h"
#include "services/SecurityBridge.h"

#include <QDateTime>
#include <QJsonDocument>

#include <exception>
#include <optional>

namespace {

// The value under "result" when the body is an object holding it, else the whole body.
QJsonValue resultOrBody(const QJsonValue &decoded)
{
    // Tests for the key and not for its value, so a "result" of null is returned as null and not
    // replaced by the whole body.
    if (decoded.isObject() && decoded.toObject().contains(QLatin1String("result")))
        return decoded.toObject().value(QLatin1String("result"));
    return decoded;
}

}

CloudFunctionsClient::CloudFunctionsClient(FirebaseAuth &auth, const SecurityBridge &bridge, BackendEndpoint endpoint)
    : m_auth(auth)
    , m_bridge(bridge)
    , m_endpoint(std::move(endpoint))
{
}

QCoro::Task<QJsonValue> CloudFunctionsClient::signedCall(QString name, QJsonObject payload)
{
    co_return co_await call(Form::Signed, std::move(name), std::move(payload), true);
}

// The one form whose caller decides about the sign-in: registration needs to work before there is
// a user.
QCoro::Task<QJsonValue> CloudFunctionsClient::openCall(QString name, QJsonObject payload, bool signInNeeded)
{
    co_return co_await call(Form::Open, std::move(name), std::move(payload), signInNeeded);
}

QCoro::Task<QJsonValue> CloudFunctionsClient::plainCall(QString name, QJsonObject payload)
{
    co_return co_await call(Form::Plain, std::move(name), std::move(payload), true);
}

QCoro::Task<QJsonValue> CloudFunctionsClient::call(Form form, QString name, QJsonObject payload, bool signInNeeded)
{
    // Fails before any network traffic. The text depends on the form, and callers may show it as
    // it is.
    if (signInNeeded && !m_auth.currentUser()) {
        switch (form) {
        case Form::Signed:
            throw PlainError(QStringLiteral("User not logged in"));
        case Form::Open:
            throw PlainError(QStringLiteral("User must be logged in for this function."));
        case Form::Plain:
            throw PlainError(QStringLiteral("Người dùng chưa đăng nhập."));
        }
    }
    QNetworkRequest request = HttpExchange::request(m_endpoint.url(name), "application/json");
    if (signInNeeded) {
        const QString token = co_await m_auth.idToken(true);
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    }
    // Signed after the wait for the token, so the time in the signature does not age during that
    // wait.
    if (form == Form::Signed) {
        // The server checks the signature's time against its own clock: the system
        // clock here too, never a test's set time.
        try {
            request.setRawHeader("X-Client-Signature",
                                 signature(name, QDateTime::currentMSecsSinceEpoch(), m_bridge.apiKey()).toUtf8());
        } catch (const std::exception &) {
            // The call goes on unsigned; the backend decides.
        }
    }
    // The payload travels under "data", so {"deviceId": "x"} is sent as {"data":{"deviceId":"x"}}.
    const QByteArray body = QJsonDocument(QJsonObject{{"data", payload}}).toJson(QJsonDocument::Compact);
    const HttpResponse response = co_await HttpExchange::post(request, body);

    if (response.status != 200) {
        switch (form) {
        case Form::Signed:
            throw signedCallError(response.status, response.body);
        case Form::Open:
            throw openCallError(response.status, response.body);
        case Form::Plain:
            throw plainCallError(response.status, response.body);
        }
    }
    const QJsonValue decoded = JsonBody::decode(response.body);
    // The open form insists on "result": for a body of {"token":"x"} it returns an undefined
    // value, where the other two forms return the object itself.
    if (form == Form::Open)
        co_return decoded.toObject().value(QLatin1String("result"));
    co_return resultOrBody(decoded);
}

QString CloudFunctionsClient::signature(const QString &name, qint64 timeMs, const QString &apiKey)
{
    const QString time = QString::number(timeMs);
    // The time stands in clear before the colon, so the receiver can repeat the hash. Name "f",
    // time 5 and key "k" give "5:" followed by the SHA-256 of "f5k". The order of the three parts
    // is part of the agreement with the backend.
    return time + u':' + Digest::sha256Hex((name + time + apiKey).toUtf8());
}

FunctionError CloudFunctionsClient::signedCallError(int status, const QByteArray &body)
{
    QString message = QStringLiteral("HTTP Error %1").arg(status);
    // Captures `message` by reference, so it uses the text of the moment: "HTTP Error 500" at
    // first, or the server's own message once that has been read and the status turns out not to
    // be a string.
    const auto malformed = [&] {
        return FunctionError(QStringLiteral("internal"), message + QStringLiteral(": ") + QString::fromUtf8(body));
    };
    const std::optional<QJsonValue> decoded = JsonBody::tryDecode(body);
    if (!decoded || !decoded->isObject())
        return malformed();
    const QJsonObject object = decoded->toObject();
    // A "reason" takes precedence over "error" and marks a used-up quota, with the reason as the
    // message.
    if (object.contains(QLatin1String("reason"))) {
        const QJsonValue reason = object.value(QLatin1String("reason"));
        if (!reason.isString())
            return malformed();
        return FunctionError(QStringLiteral("quota-exceeded"), reason.toString());
    }
    const QJsonValue error = object.value(QLatin1String("error"));
    if (error.isObject()) {
        const QJsonValue text = error.toObject().value(QLatin1String("message"));
        if (!text.isString())
            return malformed();
        message = text.toString();
        const QJsonValue code = error.toObject().value(QLatin1String("status"));
        if (!code.isString())
            return malformed();
        return FunctionError(code.toString(), message);
    }
    // "error" may also be a bare string, which becomes the message. If it is absent, the message
    // stays "HTTP Error" with the status, and the code is "internal" in both cases.
    if (!error.isUndefined()) {
        if (!error.isString())
            return malformed();
        message = error.toString();
    }
    return FunctionError(QStringLiteral("internal"), message);
}

FunctionError CloudFunctionsClient::openCallError(int status, const QByteArray &body)
{
    QString message = QStringLiteral("Server Error %1").arg(status);
    QString code = QStringLiteral("internal");
    const std::optional<QJsonValue> decoded = JsonBody::tryDecode(body);
    // An unreadable body, or one that is not an object, gives no error object here, so the
    // defaults above remain.
    const QJsonValue error = decoded ? decoded->toObject().value(QLatin1String("error")) : QJsonValue();
    if (error.isObject()) {
        const QJsonValue text = error.toObject().value(QLatin1String("message"));
        const QJsonValue statusText = error.toObject().value(QLatin1String("status"));
        // Unlike in signedCallError, a wrongly typed field is not reported but falls back to a
        // default. A message of 5 with status "NOT_FOUND" keeps both "Server Error 404" and
        // "internal".
        const bool wellTyped = (text.isUndefined() || text.isString()) && (statusText.isUndefined() || statusText.isString());
        if (text.isString())
            message = text.toString();
        if (wellTyped && statusText.isString())
            code = statusText.toString();
    }
    // Brings the spellings of the limit to the single code that AuthService compares with. The
    // word in the message is enough, whatever code came with it.
    if (code == u"RESOURCE_EXHAUSTED" || code == u"resource-exhausted" || message.contains(QLatin1String("LIMIT")))
        code = QStringLiteral("resource-exhausted");
    return FunctionError(code, message);
}

PlainError CloudFunctionsClient::plainCallError(int status, const QByteArray &body)
{
    const QString unreadable = QStringLiteral("Lỗi server (%1): ").arg(status) + QString::fromUtf8(body);
    const std::optional<QJsonValue> decoded = JsonBody::tryDecode(body);
    if (!decoded)
        return PlainError(unreadable);
    const QJsonValue error = decoded->toObject().value(QLatin1String("error"));
    // Accepts both shapes, {"error":{"message":"x"}} and {"error":"x"}. Anything else, including a
    // missing error, ends in the text that quotes the status and the whole body.
    const QJsonValue text = error.isObject() ? error.toObject().value(QLatin1String("message")) : error;
    if (!text.isString())
        return PlainError(unreadable);
    return PlainError(text.toString());
}

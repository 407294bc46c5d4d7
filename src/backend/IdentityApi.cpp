#include "backend/IdentityApi.h"

#include "backend/BackendContext.h"
#include "backend/BearerAuth.h"
#include "backend/DataFolder.h"
#include "backend/HashingPool.h"
#include "backend/HttpReply.h"
#include "backend/TokenIssuer.h"
#include "common/Clock.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <httplib.h>

static const QString ExpiresIn = QString::number(TokenIssuer::IdTokenSeconds);
static const QString TooManyAttempts = QStringLiteral(
    "TOO_MANY_ATTEMPTS_TRY_LATER : Access to this account has been temporarily disabled due to many failed login "
    "attempts. You can try again later.");

IdentityApi::IdentityApi(BackendContext &context)
    : m_context(context)
{
}

void IdentityApi::registerRoutes(httplib::Server &server)
{
    server.Post(R"(/identitytoolkit\.googleapis\.com/v1/accounts:(\w+))",
                [this](const httplib::Request &req, httplib::Response &res) { accountsMethod(req, res); });
    server.Post(R"(/securetoken\.googleapis\.com/v1/token)",
                [this](const httplib::Request &req, httplib::Response &res) { refresh(req, res); });
    const auto keys = [this](const httplib::Request &, httplib::Response &res) {
        HttpReply::json(res, 200, m_context.tokens.publicKeySet());
    };
    server.Get("/.well-known/jwks.json", keys);
    server.Get(R"(/robot/v1/metadata/jwk/securetoken@system\.gserviceaccount\.com)", keys);
}

bool IdentityApi::checkApiKey(const httplib::Request &req, httplib::Response &res) const
{
    if (!req.has_param("key")) {
        HttpReply::documentError(res, 403, "PERMISSION_DENIED",
                                 "Method doesn't allow unregistered callers (callers without established identity). "
                                 "Please use API Key or other form of API consumer identity to call this API.");
        return false;
    }
    if (QString::fromStdString(req.get_param_value("key")) != m_context.folder.webApiKey()) {
        HttpReply::json(res, 400, QJsonObject{{"error", QJsonObject{
            {"code", 400},
            {"message", "API key not valid. Please pass a valid API key."},
            {"errors", QJsonArray{QJsonObject{{"message", "API key not valid. Please pass a valid API key."},
                                              {"domain", "global"}, {"reason", "badRequest"}}}},
            {"status", "INVALID_ARGUMENT"}}}});
        return false;
    }
    return true;
}

void IdentityApi::accountsMethod(const httplib::Request &req, httplib::Response &res)
{
    if (!checkApiKey(req, res))
        return;
    const auto body = HttpReply::bodyObject(req);
    if (!body) {
        HttpReply::identityError(res, "INVALID_JSON_PAYLOAD");
        return;
    }
    const std::string method = req.matches[1];
    if (method == "signInWithPassword")
        signInWithPassword(*body, QString::fromStdString(req.remote_addr), res);
    else if (method == "signInWithCustomToken")
        signInWithCustomToken(*body, res);
    else if (method == "lookup")
        lookup(*body, res);
    else if (method == "signUp")
        HttpReply::identityError(res, "ADMIN_ONLY_OPERATION");
    else
        HttpReply::documentError(res, 404, "NOT_FOUND", "Method not found.");
}

QString IdentityApi::idTokenFor(const UserStore::User &user, const QString &provider) const
{
    TokenIssuer::IdentityClaims claims;
    claims.uid = user.uid;
    claims.email = user.email;
    claims.displayName = user.displayName;
    claims.signInProvider = provider;
    claims.authTimeSeconds = (user.lastLoginMs ? user.lastLoginMs : Clock::nowMs()) / 1000;
    claims.customClaims = user.claims();
    return m_context.tokens.idToken(claims, user.tokenIssueSeconds(Clock::nowMs()));
}

void IdentityApi::signInWithPassword(const QJsonObject &body, const QString &address, httplib::Response &res)
{
    const QString email = body.value("email").toString().trimmed();
    const QString password = body.value("password").toString();
    if (email.isEmpty() || !UserStore::isValidEmail(email))
        return HttpReply::identityError(res, "INVALID_EMAIL");
    if (password.isEmpty())
        return HttpReply::identityError(res, "MISSING_PASSWORD");
    if (password.size() > UserStore::MaxPasswordLength)
        return HttpReply::identityError(res, "INVALID_LOGIN_CREDENTIALS");
    const qint64 now = Clock::nowMs();
    if (m_throttle.isLocked(email, address, now))
        return HttpReply::identityError(res, TooManyAttempts);
    auto user = m_context.users.byEmail(email);
    // Unknown e-mail and wrong password give the same answer after the same work (no
    // e-mail enumeration, by answer or by time).
    bool matches = false;
    if (!m_context.hashing.run([&] { matches = m_context.users.checkPassword(user ? user->uid : QString(), password); }))
        return HttpReply::identityError(res, "TOO_MANY_ATTEMPTS_TRY_LATER : The server is busy. Try again later.");
    if (!matches) {
        m_throttle.recordFailure(email, address, now);
        return HttpReply::identityError(res, "INVALID_LOGIN_CREDENTIALS");
    }
    if (user->disabled)
        return HttpReply::identityError(res, "USER_DISABLED");
    m_throttle.reset(email, address);
    m_context.users.recordLogin(user->uid);
    user->lastLoginMs = now;
    HttpReply::json(res, 200, QJsonObject{
        {"kind", "identitytoolkit#VerifyPasswordResponse"},
        {"localId", user->uid},
        {"email", user->email},
        {"displayName", user->displayName},
        {"idToken", idTokenFor(*user, "password")},
        {"registered", true},
        {"refreshToken", m_context.users.issueRefreshToken(user->uid)},
        {"expiresIn", ExpiresIn},
    });
}

void IdentityApi::signInWithCustomToken(const QJsonObject &body, httplib::Response &res)
{
    const QString token = body.value("token").toString();
    if (token.isEmpty())
        return HttpReply::identityError(res, "MISSING_CUSTOM_TOKEN");
    const auto verified = m_context.tokens.verifyCustomToken(token, QDateTime::currentSecsSinceEpoch());
    if (verified.check == TokenIssuer::Check::Invalid)
        return HttpReply::identityError(res, "INVALID_CUSTOM_TOKEN : Invalid assertion format");
    if (verified.check == TokenIssuer::Check::Expired)
        return HttpReply::identityError(res, "INVALID_CUSTOM_TOKEN : Token expired");
    auto user = m_context.users.byUid(verified.payload.value("uid").toString());
    if (!user)
        return HttpReply::identityError(res, "USER_NOT_FOUND");
    if (user->disabled)
        return HttpReply::identityError(res, "USER_DISABLED");
    if (!user->acceptsTokenIssuedAt(verified.payload.value("iat").toInteger()))
        return HttpReply::identityError(res, "INVALID_CUSTOM_TOKEN : Token revoked");
    m_context.users.recordLogin(user->uid);
    user->lastLoginMs = Clock::nowMs();
    HttpReply::json(res, 200, QJsonObject{
        {"kind", "identitytoolkit#VerifyCustomTokenResponse"},
        {"idToken", idTokenFor(*user, "custom")},
        {"refreshToken", m_context.users.issueRefreshToken(user->uid)},
        {"expiresIn", ExpiresIn},
        {"isNewUser", false},
    });
}

void IdentityApi::lookup(const QJsonObject &body, httplib::Response &res)
{
    const QString idToken = body.value("idToken").toString();
    if (idToken.isEmpty())
        return HttpReply::identityError(res, "MISSING_ID_TOKEN");
    const BearerAuth::Checked checked = BearerAuth::check(m_context, idToken);
    switch (checked.verdict) {
    case BearerAuth::Verdict::Valid:
        break;
    case BearerAuth::Verdict::Invalid:
    case BearerAuth::Verdict::Revoked: // "the user's credential is no longer valid"
        return HttpReply::identityError(res, "INVALID_ID_TOKEN");
    case BearerAuth::Verdict::UnknownUser:
        return HttpReply::identityError(res, "USER_NOT_FOUND");
    case BearerAuth::Verdict::Expired:
        return HttpReply::identityError(res, "TOKEN_EXPIRED");
    case BearerAuth::Verdict::Disabled:
        return HttpReply::identityError(res, "USER_DISABLED");
    }
    const UserStore::User &user = *checked.user;
    const QJsonObject provider{
        {"providerId", "password"}, {"email", user.email}, {"federatedId", user.email},
        {"rawId", user.email}, {"displayName", user.displayName},
    };
    QJsonObject account{
        {"localId", user.uid},
        {"email", user.email},
        {"displayName", user.displayName},
        {"emailVerified", false},
        {"providerUserInfo", QJsonArray{provider}},
        {"validSince", QString::number(user.validSinceMs / 1000)},
        {"disabled", user.disabled},
        {"createdAt", QString::number(user.createdMs)},
        {"customAttributes", QString::fromUtf8(QJsonDocument(user.claims()).toJson(QJsonDocument::Compact))},
    };
    if (user.lastLoginMs)
        account.insert("lastLoginAt", QString::number(user.lastLoginMs));
    HttpReply::json(res, 200, QJsonObject{{"kind", "identitytoolkit#GetAccountInfoResponse"}, {"users", QJsonArray{account}}});
}

void IdentityApi::refresh(const httplib::Request &req, httplib::Response &res)
{
    if (!checkApiKey(req, res))
        return;
    // The reference clients send a form; JSON bodies are accepted as well.
    QString grantType;
    QString refreshToken;
    if (const auto json = HttpReply::bodyObject(req)) {
        grantType = json->value("grant_type").toString();
        refreshToken = json->value("refresh_token").toString();
    } else {
        // A form body writes a blank as "+", so a literal "+" arrives as "%2B".
        const QUrlQuery form(QString::fromStdString(req.body).replace(u'+', QStringLiteral("%20")));
        grantType = form.queryItemValue("grant_type", QUrl::FullyDecoded);
        refreshToken = form.queryItemValue("refresh_token", QUrl::FullyDecoded);
    }
    if (grantType.isEmpty())
        return HttpReply::identityError(res, "MISSING_GRANT_TYPE");
    if (grantType != "refresh_token")
        return HttpReply::identityError(res, "INVALID_GRANT_TYPE");
    if (refreshToken.isEmpty())
        return HttpReply::identityError(res, "MISSING_REFRESH_TOKEN");
    const auto stored = m_context.users.refreshToken(refreshToken);
    if (!stored)
        return HttpReply::identityError(res, "INVALID_REFRESH_TOKEN");
    const auto user = m_context.users.byUid(stored->uid);
    if (!user)
        return HttpReply::identityError(res, "USER_NOT_FOUND");
    if (user->disabled)
        return HttpReply::identityError(res, "USER_DISABLED");
    // Sessions ended by a new password or by the operator: sign in again.
    if (stored->revoked)
        return HttpReply::identityError(res, "TOKEN_EXPIRED");
    const QString idToken = idTokenFor(*user, "password");
    HttpReply::json(res, 200, QJsonObject{
        {"access_token", idToken},
        {"expires_in", ExpiresIn},
        {"token_type", "Bearer"},
        {"refresh_token", refreshToken},
        {"id_token", idToken},
        {"user_id", user->uid},
        {"project_id", m_context.folder.projectId()},
    });
}

/*
 * Turns an ID token into a verdict and, where possible, the account behind it. check() verifies
 * the token, loads the user and reports the first test that fails; userOf() feeds it the request
 * header and reduces every verdict but Valid to no user.
 */
#include "backend/BearerAuth.h"

#include "backend/BackendContext.h"
#include "backend/TokenIssuer.h"

#include <QDateTime>

#include <httplib.h>

namespace BearerAuth {

Checked check(const BackendContext &context, const QString &idToken)
{
    const auto verified = context.tokens.verifyIdToken(idToken, QDateTime::currentSecsSinceEpoch());
    if (verified.check == TokenIssuer::Check::Invalid)
        return {};
    auto user = context.users.byUid(verified.payload.value("sub").toString());
    if (!user)
        return {Verdict::UnknownUser, std::nullopt};
    // Tested after the lookup so the caller still learns whose token expired. A disabled account
    // with an expired token therefore reports Expired.
    if (verified.check == TokenIssuer::Check::Expired)
        return {Verdict::Expired, user};
    if (user->disabled)
        return {Verdict::Disabled, user};
    if (!user->acceptsTokenIssuedAt(verified.payload.value("iat").toInteger()))
        return {Verdict::Revoked, user};
    return {Verdict::Valid, user};
}

std::optional<UserStore::User> userOf(const BackendContext &context, const httplib::Request &req)
{
    const QString header = QString::fromStdString(req.get_header_value("Authorization"));
    if (!header.startsWith(QLatin1String("Bearer "), Qt::CaseInsensitive))
        return std::nullopt;
    // 7 is the length of "Bearer " including its space.
    Checked checked = check(context, header.mid(7).trimmed());
    if (checked.verdict != Verdict::Valid)
        return std::nullopt;
    return checked.user;
}

}

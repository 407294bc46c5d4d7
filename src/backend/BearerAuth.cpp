#include "backend/BearerAuth.h"

#include "backend/BackendContext.h"
#include "backend/TokenIssuer.h"

#include <QDateTime>

#include <httplib.h>

namespace BearerAuth {

std::optional<UserStore::User> userOf(const BackendContext &context, const httplib::Request &req)
{
    const QString header = QString::fromStdString(req.get_header_value("Authorization"));
    if (!header.startsWith(QLatin1String("Bearer "), Qt::CaseInsensitive))
        return std::nullopt;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const auto verified = context.tokens.verifyIdToken(header.mid(7).trimmed(), now);
    if (verified.check != TokenIssuer::Check::Valid)
        return std::nullopt;
    auto user = context.users.byUid(verified.payload.value("sub").toString());
    if (!user || user->disabled || verified.payload.value("iat").toInteger() * 1000 + 999 < user->validSinceMs)
        return std::nullopt;
    return user;
}

}

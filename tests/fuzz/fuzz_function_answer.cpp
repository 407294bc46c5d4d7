// Answers of backend functions: the error mappings of the three call forms for any status
// and body, and the claims answer read as the VIP check reads it.
#include "FuzzInput.h"
#include "services/CloudFunctionsClient.h"
#include "services/JsonBody.h"
#include "services/VipCheck.h"

#include <QDateTime>
#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int status = data[0] * 4 + (data[1] & 3);  // 0 to 1023
    const QByteArray body = fuzzBytes(data + 2, size - 2);
    CloudFunctionsClient::signedCallError(status, body);
    CloudFunctionsClient::openCallError(status, body);
    CloudFunctionsClient::plainCallError(status, body);
    const std::optional<QJsonValue> decoded = JsonBody::tryDecode(body);
    if (!decoded)
        return 0;
    const QJsonValue claims = decoded->toObject().value(QLatin1String("claims"));
    if (claims.isObject()) {
        static const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-16T10:00:00"), Qt::ISODate);
        VipCheck::evaluate(claims.toObject(), now);
    }
    return 0;
}

#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace httplib {
struct Request;
struct Response;
}

// The response envelopes of the three hosted-service families the backend stands in for.
namespace HttpReply {
void json(httplib::Response &res, int status, const QJsonObject &body);
void jsonText(httplib::Response &res, int status, const QByteArray &body);

// Identity Toolkit / Secure Token: {"error":{"code","message","errors":[...]}}.
void identityError(httplib::Response &res, const QString &message, int status = 400);
// Document database: {"error":{"code","message","status"}}.
void documentError(httplib::Response &res, int code, const QString &status, const QString &message);
// Functions: {"error":{"message","status"}} with the HTTP code of the status.
void functionError(httplib::Response &res, const QString &status, const QString &message);
void functionResult(httplib::Response &res, const QJsonValue &result);
int httpCodeOf(const QString &canonicalStatus);

// The request body as a JSON object; none when it is not one.
std::optional<QJsonObject> bodyObject(const httplib::Request &req);
}

#include "backend/HttpReply.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <httplib.h>

namespace HttpReply {

void jsonText(httplib::Response &res, int status, const QByteArray &body)
{
    res.status = status;
    res.set_content(body.constData(), size_t(body.size()), "application/json; charset=utf-8");
}

void json(httplib::Response &res, int status, const QJsonObject &body)
{
    jsonText(res, status, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

void identityError(httplib::Response &res, const QString &message, int status)
{
    const QJsonObject detail{{"message", message}, {"domain", "global"}, {"reason", "invalid"}};
    json(res, status, QJsonObject{{"error", QJsonObject{{"code", status}, {"message", message}, {"errors", QJsonArray{detail}}}}});
}

void documentError(httplib::Response &res, int code, const QString &status, const QString &message)
{
    json(res, code, QJsonObject{{"error", QJsonObject{{"code", code}, {"message", message}, {"status", status}}}});
}

int httpCodeOf(const QString &canonicalStatus)
{
    static const QHash<QString, int> codes{
        {"CANCELLED", 499},         {"UNKNOWN", 500},           {"INVALID_ARGUMENT", 400},
        {"DEADLINE_EXCEEDED", 504}, {"NOT_FOUND", 404},         {"ALREADY_EXISTS", 409},
        {"PERMISSION_DENIED", 403}, {"UNAUTHENTICATED", 401},   {"RESOURCE_EXHAUSTED", 429},
        {"FAILED_PRECONDITION", 400}, {"ABORTED", 409},         {"OUT_OF_RANGE", 400},
        {"UNIMPLEMENTED", 501},     {"INTERNAL", 500},          {"UNAVAILABLE", 503},
        {"DATA_LOSS", 500},
    };
    return codes.value(canonicalStatus, 500);
}

void functionError(httplib::Response &res, const QString &status, const QString &message)
{
    json(res, httpCodeOf(status), QJsonObject{{"error", QJsonObject{{"message", message}, {"status", status}}}});
}

void functionResult(httplib::Response &res, const QJsonValue &result)
{
    json(res, 200, QJsonObject{{"result", result}});
}

std::optional<QJsonObject> bodyObject(const httplib::Request &req)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

}

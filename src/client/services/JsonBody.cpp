#include "services/JsonBody.h"

#include "services/PlainError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// The document parser wants an object or an array at the top, so the body is read as
// the only element of an array.
QJsonValue parse(const QByteArray &body, QJsonParseError &error)
{
    const QJsonDocument document = QJsonDocument::fromJson('[' + body + ']', &error);
    if (error.error != QJsonParseError::NoError)
        return QJsonValue::Undefined;
    if (document.array().size() != 1) {
        error.error = QJsonParseError::IllegalValue;
        return QJsonValue::Undefined;
    }
    return document.array().first();
}

}

namespace JsonBody {

std::optional<QJsonValue> tryDecode(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonValue value = parse(body, error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return value;
}

QJsonValue decode(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonValue value = parse(body, error);
    if (error.error != QJsonParseError::NoError)
        throw PlainError(QStringLiteral("Invalid JSON: ") + error.errorString());
    return value;
}

}

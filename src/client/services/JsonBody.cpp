/*
 * Parses a body through one shared helper that also strips null members; tryDecode and decode
 * differ only in whether a failure becomes nullopt or a PlainError.
 */
#include "services/JsonBody.h"

#include "services/PlainError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

// The document parser wants an object or an array at the top, so the body is read as
// the only element of an array.
QJsonValue parse(const QByteArray &body, QJsonParseError &error)
{
    const QJsonDocument document = QJsonDocument::fromJson('[' + body + ']', &error);
    if (error.error != QJsonParseError::NoError)
        return QJsonValue::Undefined;
    // The added brackets let an empty body parse as [] and "1,2" as [1,2]. Neither is exactly one
    // value, so the error is set by hand, because the parser itself reported success.
    if (document.array().size() != 1) {
        error.error = QJsonParseError::IllegalValue;
        return QJsonValue::Undefined;
    }
    return JsonBody::withoutNullMembers(document.array().first());
}

}

namespace JsonBody {

QJsonValue withoutNullMembers(const QJsonValue &value)
{
    if (value.isObject()) {
        QJsonObject kept;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // Only object members are dropped. A null array element stays, so later elements keep
            // their index, and a null at the top is returned as it is.
            if (!it.value().isNull())
                kept.insert(it.key(), withoutNullMembers(it.value()));
        }
        return kept;
    }
    if (value.isArray()) {
        QJsonArray elements;
        for (const QJsonValue &element : value.toArray())
            elements.append(withoutNullMembers(element));
        return elements;
    }
    return value;
}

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

#include "backend/FirestoreValue.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace FirestoreValue {

QString timestampText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000Z"));
}

static bool isTimestamp(const QJsonObject &object)
{
    return object.size() == 2 && object.value("_seconds").isDouble() && object.value("_nanoseconds").isDouble();
}

static QString timestampFromParts(qint64 seconds, qint64 nanos)
{
    const QString base = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    return base + QStringLiteral(".%1Z").arg(nanos, 9, 10, QLatin1Char('0'));
}

QJsonObject encode(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return {{"booleanValue", value.toBool()}};
    case QJsonValue::Double: {
        const double number = value.toDouble();
        if (std::floor(number) == number && std::abs(number) < 9.0e15)
            return {{"integerValue", QString::number(value.toInteger())}};
        return {{"doubleValue", number}};
    }
    case QJsonValue::String:
        return {{"stringValue", value.toString()}};
    case QJsonValue::Array: {
        QJsonArray values;
        for (const QJsonValue &element : value.toArray())
            values.append(encode(element));
        return {{"arrayValue", values.isEmpty() ? QJsonObject() : QJsonObject{{"values", values}}}};
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        if (isTimestamp(object))
            return {{"timestampValue", timestampFromParts(object.value("_seconds").toInteger(),
                                                          object.value("_nanoseconds").toInteger())}};
        return {{"mapValue", object.isEmpty() ? QJsonObject() : QJsonObject{{"fields", encodeFields(object)}}}};
    }
    default:
        return {{"nullValue", QJsonValue::Null}};
    }
}

QJsonObject encodeFields(const QJsonObject &fields)
{
    QJsonObject encoded;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        encoded.insert(it.key(), encode(it.value()));
    return encoded;
}

static std::optional<QJsonObject> timestampParts(const QString &text)
{
    // Fractions of up to nine digits; Qt parses milliseconds only, so split them off.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2})(?:\\.(\\d{1,9}))?(Z|[+-]\\d{2}:\\d{2})$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDateTime at = QDateTime::fromString(match.captured(1) + match.captured(3), Qt::ISODate);
    if (!at.isValid())
        return std::nullopt;
    const qint64 nanos = match.captured(2).leftJustified(9, QLatin1Char('0')).toLongLong();
    return QJsonObject{{"_seconds", at.toSecsSinceEpoch()}, {"_nanoseconds", nanos}};
}

std::optional<QJsonValue> decode(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    if (!value.isObject() || object.size() != 1)
        return std::nullopt;
    const QString kind = object.begin().key();
    const QJsonValue inner = object.begin().value();
    if (kind == "nullValue")
        return QJsonValue(QJsonValue::Null);
    if (kind == "booleanValue" && inner.isBool())
        return inner;
    if (kind == "stringValue" && inner.isString())
        return inner;
    if (kind == "doubleValue" && inner.isDouble())
        return inner;
    if (kind == "integerValue") {
        bool ok = false;
        const qint64 number = inner.isString() ? inner.toString().toLongLong(&ok) : inner.toInteger();
        if (ok || inner.isDouble())
            return QJsonValue(number);
        return std::nullopt;
    }
    if (kind == "timestampValue" && inner.isString()) {
        if (auto parts = timestampParts(inner.toString()))
            return *parts;
        return std::nullopt;
    }
    if (kind == "arrayValue" && inner.isObject()) {
        QJsonArray decoded;
        for (const QJsonValue &element : inner.toObject().value("values").toArray()) {
            const auto item = decode(element);
            if (!item)
                return std::nullopt;
            decoded.append(*item);
        }
        return decoded;
    }
    if (kind == "mapValue" && inner.isObject()) {
        const auto fields = decodeFields(inner.toObject().value("fields").toObject());
        if (!fields)
            return std::nullopt;
        return *fields;
    }
    return std::nullopt;
}

std::optional<QJsonObject> decodeFields(const QJsonObject &fields)
{
    QJsonObject decoded;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const auto value = decode(it.value());
        if (!value)
            return std::nullopt;
        decoded.insert(it.key(), *value);
    }
    return decoded;
}

}

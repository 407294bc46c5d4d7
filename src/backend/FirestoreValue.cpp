/*
 * Translates between plain JSON and Firestore's typed JSON, in which each value is an object whose
 * single key names its type, and computes the size of a document. encode and encodeFields call
 * each other for nested data, and value and fields of Decoder do the same in the other direction,
 * stopping at the first error. In plain JSON a timestamp is an object with exactly _seconds and
 * _nanoseconds, a shape that encoding, decoding and sizing must agree on.
 */
#include "backend/FirestoreValue.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>
#include <QVariant>

#include <cmath>

namespace FirestoreValue {

// The hosted store's time range: 0001-01-01T00:00:00Z to 9999-12-31T23:59:59.999999999Z.
static constexpr qint64 MinSeconds = -62135596800;
// The last whole second; a fraction of up to nine digits stays within the range, so only seconds
// are checked.
static constexpr qint64 MaxSeconds = 253402300799;

// Writes six fractional digits, the last three fixed at zero: 1500 gives
// 1970-01-01T00:00:01.500000Z.
QString timestampText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000Z"));
}

// The size check keeps a map with further fields a map. A map with just these two numeric fields
// counts as a timestamp.
static bool isTimestamp(const QJsonObject &object)
{
    return object.size() == 2 && object.value("_seconds").isDouble() && object.value("_nanoseconds").isDouble();
}

static QString timestampFromParts(qint64 seconds, qint64 nanos)
{
    const QString base = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // Pads on the left to nine digits, so 5000000 nanoseconds become ".005000000Z".
    return base + QStringLiteral(".%1Z").arg(nanos, 9, 10, QLatin1Char('0'));
}

// Stored numbers that were written as whole numbers come back from JSON as integers.
static bool isInteger(const QJsonValue &value)
{
    return value.toVariant().typeId() == QMetaType::LongLong;
}

QJsonObject encode(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return {{"booleanValue", value.toBool()}};
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // A whole number held as a double also becomes an integer, so 3.0 gives "3". The bound
        // lies just below 2^53, up to which a double holds every whole number exactly.
        if (isInteger(value) || (std::floor(number) == number && std::abs(number) < 9.0e15))
            return {{"integerValue", QString::number(value.toInteger())}};
        return {{"doubleValue", number}};
    }
    case QJsonValue::String:
        return {{"stringValue", value.toString()}};
    case QJsonValue::Array: {
        QJsonArray values;
        for (const QJsonValue &element : value.toArray())
            values.append(encode(element));
        // An empty array is written without a "values" key, which value reads back as empty.
        return {{"arrayValue", values.isEmpty() ? QJsonObject() : QJsonObject{{"values", values}}}};
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        // Must come before the map case, which would accept the same object.
        if (isTimestamp(object))
            return {{"timestampValue", timestampFromParts(object.value("_seconds").toInteger(),
                                                          object.value("_nanoseconds").toInteger())}};
        return {{"mapValue", object.isEmpty() ? QJsonObject() : QJsonObject{{"fields", encodeFields(object)}}}};
    }
    // Null and undefined values both end here.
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
    // The offset is joined to the whole seconds: "2024-01-01T02:00:00.5+02:00" is parsed without
    // ".5" and gives 1704067200.
    const QDateTime at = QDateTime::fromString(match.captured(1) + match.captured(3), Qt::ISODate);
    // The pattern checks digits only, so a month 13 gets this far and is refused here.
    if (!at.isValid())
        return std::nullopt;
    // An offset can carry a time of year 1 or 9999 outside the range.
    const qint64 seconds = at.toSecsSinceEpoch();
    if (seconds < MinSeconds || seconds > MaxSeconds)
        return std::nullopt;
    // Pads on the right, because the digits are a fraction: "5" becomes 500000000, and a missing
    // fraction 0.
    const qint64 nanos = match.captured(2).leftJustified(9, QLatin1Char('0')).toLongLong();
    return QJsonObject{{"_seconds", seconds}, {"_nanoseconds", nanos}};
}

// int64 as decimal text, or as a JSON number that is a whole number in range.
static std::optional<qint64> int64Of(const QJsonValue &value)
{
    static const QRegularExpression decimal(QStringLiteral("^-?\\d{1,19}$"));
    if (value.isString()) {
        bool ok = false;
        const qint64 number = value.toString().toLongLong(&ok);
        // toLongLong reports overflow through ok but also accepts a leading plus or surrounding
        // spaces, which the pattern rules out.
        if (ok && decimal.match(value.toString()).hasMatch())
            return number;
        return std::nullopt;
    }
    if (isInteger(value))
        return value.toInteger();
    return std::nullopt;
}

static QString jsonText(const QJsonValue &value)
{
    // QJsonDocument takes only an array or object at the top, so the value is wrapped in an array
    // and the brackets are cut off again. A string keeps its quotes.
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

namespace {

// One decoding pass: the path of the value being read, for the refusal message.
struct Decoder
{
    QString error;

    // Keeps the first message, and returns nullopt so that callers can refuse and return in one
    // statement.
    std::nullopt_t refuse(const QString &message)
    {
        if (error.isEmpty())
            error = message;
        return std::nullopt;
    }

    std::optional<QJsonValue> value(const QJsonValue &encoded, const QString &path, int depth)
    {
        const QJsonObject object = encoded.toObject();
        // Exactly one key is required, since the key is what decides the type.
        if (!encoded.isObject() || object.size() != 1)
            return refuse(QStringLiteral("Invalid JSON payload received."));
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
            if (const auto number = int64Of(inner))
                return QJsonValue(*number);
            return refuse(QStringLiteral("Invalid value at '%1.integer_value' (TYPE_INT64), %2").arg(path, jsonText(inner)));
        }
        if (kind == "timestampValue") {
            if (const auto parts = inner.isString() ? timestampParts(inner.toString()) : std::nullopt)
                return *parts;
            return refuse(QStringLiteral("Invalid value at '%1.timestamp_value' (type.googleapis.com/google.protobuf.Timestamp), %2")
                              .arg(path, jsonText(inner)));
        }
        // Checked before descending, which bounds the recursion. A container directly in a
        // document field has depth 1, so MaxDepth levels are accepted and one more is refused.
        if ((kind == "arrayValue" || kind == "mapValue") && depth > MaxDepth)
            return refuse(QStringLiteral("Value at '%1' is nested deeper than %2 levels.").arg(path).arg(MaxDepth));
        if (kind == "arrayValue" && inner.isObject()) {
            QJsonArray decoded;
            // A missing "values" reads as an empty array.
            const QJsonArray values = inner.toObject().value("values").toArray();
            for (qsizetype i = 0; i < values.size(); ++i) {
                // The path grows with each level, as in
                // document.fields[0].value.array_value.values[2].
                const auto item = value(values.at(i), QStringLiteral("%1.array_value.values[%2]").arg(path).arg(i), depth + 1);
                if (!item)
                    return std::nullopt;
                decoded.append(*item);
            }
            return decoded;
        }
        if (kind == "mapValue" && inner.isObject()) {
            if (const auto decoded = fields(inner.toObject().value("fields").toObject(), path + ".map_value", depth + 1))
                return *decoded;
            // The nested call has already recorded the error.
            return std::nullopt;
        }
        // Reached by an unknown type name and by a known one whose content has the wrong JSON
        // type.
        return refuse(QStringLiteral("Invalid JSON payload received."));
    }

    // Passes depth on unchanged, as value has already raised it for a map. The index in the path
    // follows QJsonObject's key order, not the order in which the client sent the fields.
    std::optional<QJsonObject> fields(const QJsonObject &encoded, const QString &path, int depth)
    {
        QJsonObject decoded;
        int index = 0;
        for (auto it = encoded.begin(); it != encoded.end(); ++it, ++index) {
            const QString fieldPath = QStringLiteral("%1.fields[%2]").arg(path).arg(index);
            // Measured in UTF-8 bytes, not QString's UTF-16 units: "é" counts as 2.
            if (it.key().toUtf8().size() > MaxFieldNameBytes)
                return refuse(QStringLiteral("Field name at '%1' is longer than %2 bytes.").arg(fieldPath).arg(MaxFieldNameBytes));
            const auto item = value(it.value(), fieldPath + ".value", depth);
            if (!item)
                return std::nullopt;
            decoded.insert(it.key(), *item);
        }
        return decoded;
    }
};

}

// Returns nothing at all if one field fails. A non-null error is written on success too, and is
// then empty.
std::optional<QJsonObject> decodeFields(const QJsonObject &fields, QString *error)
{
    Decoder decoder;
    auto decoded = decoder.fields(fields, QStringLiteral("document"), 1);
    if (error)
        *error = decoder.error;
    return decoded;
}

// UTF-8 bytes plus one, so "abc" counts 4.
static qint64 textSize(const QString &text)
{
    return text.toUtf8().size() + 1;
}

// Containers add nothing of their own: an array is the sum of its elements, a map the sum of its
// names and values. {"a": true} gives 2 + 1 = 3.
qint64 valueSize(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return textSize(value.toString());
    case QJsonValue::Double:
        return 8;
    case QJsonValue::Array: {
        qint64 size = 0;
        for (const QJsonValue &element : value.toArray())
            size += valueSize(element);
        return size;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        if (isTimestamp(object))
            return 8;
        qint64 size = 0;
        for (auto it = object.begin(); it != object.end(); ++it)
            size += textSize(it.key()) + valueSize(it.value());
        return size;
    }
    default: // booleans and null
        return 1;
    }
}

qint64 documentSize(const QString &collection, const QString &id, const QJsonObject &fields)
{
    // For collection "c", id "x" and {"a": true} this is 2 + 2 + 16 + 3 + 32 = 55.
    return textSize(collection) + textSize(id) + 16 + valueSize(fields) + 32;
}

}

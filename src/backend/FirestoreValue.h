#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Conversion between stored plain JSON fields and the REST `Value` encoding: whole numbers
// become integerValue (as decimal text), other numbers doubleValue, {"_seconds","_nanoseconds"}
// objects timestampValue; everything else maps one to one.
namespace FirestoreValue {
QJsonObject encode(const QJsonValue &value);
QJsonObject encodeFields(const QJsonObject &fields);
// None for a malformed or unsupported value (bytes, references, geo points).
std::optional<QJsonValue> decode(const QJsonValue &value);
std::optional<QJsonObject> decodeFields(const QJsonObject &fields);
// RFC 3339 UTC with microseconds, e.g. "2024-05-01T10:00:00.123000Z".
QString timestampText(qint64 ms);
}

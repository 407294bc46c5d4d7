#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Conversion between stored plain JSON fields and the REST `Value` encoding: whole numbers
// become integerValue (as decimal text), other numbers doubleValue, {"_seconds","_nanoseconds"}
// objects timestampValue; everything else maps one to one.
namespace FirestoreValue {
// Limits of the hosted store.
constexpr int MaxDepth = 20;
constexpr int MaxFieldNameBytes = 1500;

QJsonObject encode(const QJsonValue &value);
QJsonObject encodeFields(const QJsonObject &fields);
// The fields of a write's "fields" member; none for a value the hosted store refuses (a
// malformed or unsupported value, an integer out of range, a time outside years 1-9999,
// nesting or names past its limits), with the reason in `error` in its words.
std::optional<QJsonObject> decodeFields(const QJsonObject &fields, QString *error = nullptr);
// RFC 3339 UTC with microseconds, e.g. "2024-05-01T10:00:00.123000Z".
QString timestampText(qint64 ms);
// Stored sizes as the hosted store counts them against its 1 MiB document limit.
qint64 valueSize(const QJsonValue &value);
qint64 documentSize(const QString &collection, const QString &id, const QJsonObject &fields);
}

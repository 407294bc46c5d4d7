#pragma once

#include <QByteArray>
#include <QJsonValue>

#include <optional>

// Decoding of response bodies that may hold any JSON value, not only objects and arrays.
// A member whose value is null is dropped at every depth: the backend writes null for a
// field it has no value for, which readers treat as an absent field.
namespace JsonBody {
QJsonValue withoutNullMembers(const QJsonValue &value);

// None when the body is not exactly one JSON value.
std::optional<QJsonValue> tryDecode(const QByteArray &body);
// Throws PlainError("Invalid JSON: ...") when the body is not exactly one JSON value.
QJsonValue decode(const QByteArray &body);
}

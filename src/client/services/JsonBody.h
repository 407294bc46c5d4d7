#pragma once

#include <QByteArray>
#include <QJsonValue>

#include <optional>

// Decoding of response bodies that may hold any JSON value, not only objects and arrays.
namespace JsonBody {
// None when the body is not exactly one JSON value.
std::optional<QJsonValue> tryDecode(const QByteArray &body);
// Throws PlainError("Invalid JSON: ...") when the body is not exactly one JSON value.
QJsonValue decode(const QByteArray &body);
}

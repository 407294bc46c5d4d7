#pragma once

#include <QJsonObject>
#include <QJsonValue>

// Between plain JSON and the document service's typed `Value` objects ({"stringValue": "x"},
// {"integerValue": "42"}, {"mapValue": {"fields": {...}}}, ...).
namespace FirestoreValueCodec {
// Integers become numbers, timestamps, references and bytes their texts, geo points
// {"latitude", "longitude"}; an unknown kind becomes null.
QJsonValue decode(const QJsonObject &value);
QJsonObject decodeFields(const QJsonObject &fields);

// Whole numbers become "integerValue", other numbers "doubleValue".
QJsonObject encode(const QJsonValue &value);
QJsonObject encodeFields(const QJsonObject &fields);

// A top-level field name as a field path: simple names as they are, others back-quoted.
QString fieldPath(const QString &name);
}

#pragma once

#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Texts made from JSON values the way the catalogue stores them.
namespace JsonText {

// The text form of a value: a string as it is, a whole number without decimals, other
// numbers in shortest form, true/false/null as words, objects and arrays as compact JSON.
QString textForm(const QJsonValue &value);

using Members = QList<QPair<QString, QJsonValue>>;

// The members of `object` in the order `json`, the text it was decoded from, lists them:
// QJsonObject keeps its members sorted by key. Members the text does not show come last.
Members membersInTextOrder(const QJsonObject &object, QByteArrayView json);

// A JSON string literal of the text.
QString quoted(const QString &text);

// Appends the text as it goes between the quotes of a JSON string.
void appendEscaped(QString &out, const QString &text);

// A compact JSON array of strings, in the given order.
QString stringArray(const QStringList &texts);

}

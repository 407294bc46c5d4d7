/*
 * Translates between plain JSON and typed value objects by mutual recursion: decode and encode
 * handle one value, while decodeFields and encodeFields walk an object's members and call back for
 * each. The way back is not exact: a timestamp, reference or bytes value decodes to text, and
 * encoding that text gives a stringValue.
 */
#include "services/FirestoreValueCodec.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace FirestoreValueCodec {

QJsonValue decode(const QJsonObject &value)
{
    if (value.isEmpty())
        return QJsonValue::Null;
    // The kind is the key of the first entry, the only one read; the empty check above keeps
    // begin() valid.
    const QString kind = value.begin().key();
    const QJsonValue content = value.begin().value();
    if (kind == u"booleanValue")
        return content.toBool();
    // An integer sent as text, such as "42", is parsed as 64 bits without passing through a
    // double, which would round large values.
    if (kind == u"integerValue")
        return content.isString() ? QJsonValue(content.toString().toLongLong()) : QJsonValue(content.toInteger());
    if (kind == u"doubleValue") {
        if (content.isString())  // "NaN", "Infinity" and "-Infinity" travel as texts
            return content.toString().toDouble();
        return content.toDouble();
    }
    if (kind == u"stringValue" || kind == u"timestampValue" || kind == u"referenceValue" || kind == u"bytesValue")
        return content.toString();
    if (kind == u"geoPointValue")
        return content.toObject();
    if (kind == u"arrayValue") {
        QJsonArray array;
        for (const QJsonValue &element : content.toObject().value(QLatin1String("values")).toArray())
            array.append(decode(element.toObject()));
        return array;
    }
    if (kind == u"mapValue")
        return decodeFields(content.toObject().value(QLatin1String("fields")).toObject());
    return QJsonValue::Null;
}

QJsonObject decodeFields(const QJsonObject &fields)
{
    QJsonObject plain;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        plain.insert(it.key(), decode(it.value().toObject()));
    return plain;
}

QJsonObject encode(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return {{"booleanValue", value.toBool()}};
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // double(max) rounds up to 2^63, so the strict comparison keeps the cast to qint64 in
        // range. 3.0 becomes integerValue "3"; 2.5 and 1e300 stay doubles.
        const bool whole = std::isfinite(number) && std::trunc(number) == number
            && std::abs(number) < double(std::numeric_limits<qint64>::max());
        // toInteger returns a stored 64-bit integer exactly, where `number` may already be
        // rounded: 9007199254740993 would come out as 9007199254740992.
        if (whole)
            return {{"integerValue", QString::number(value.toInteger(qint64(number)))}};
        return {{"doubleValue", number}};
    }
    case QJsonValue::String:
        return {{"stringValue", value.toString()}};
    case QJsonValue::Array: {
        QJsonArray values;
        for (const QJsonValue &element : value.toArray())
            values.append(encode(element));
        return {{"arrayValue", QJsonObject{{"values", values}}}};
    }
    case QJsonValue::Object:
        return {{"mapValue", QJsonObject{{"fields", encodeFields(value.toObject())}}}};
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {{"nullValue", QJsonValue::Null}};
}

QJsonObject encodeFields(const QJsonObject &fields)
{
    QJsonObject typed;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        typed.insert(it.key(), encode(it.value()));
    return typed;
}

QString fieldPath(const QString &name)
{
    static const QRegularExpression simple(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (simple.match(name).hasMatch())
        return name;
    QString quoted = name;
    // Backslashes go first; otherwise the ones added before back-quotes would be doubled. The name
    // a`b becomes `a\`b`.
    quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'`', QStringLiteral("\\`"));
    return u'`' + quoted + u'`';
}

}

/*
 * Turns JSON values into text and writes JSON strings and string arrays straight into a QString.
 * Quoting a single text and writing an array share one escaping routine, so both give the same
 * literals. The member listing combines two sources: the decoded object supplies the values, and a
 * simdjson walk over the source text supplies only their order.
 */
#include "data/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSet>

#include <simdjson.h>

#include <algorithm>

namespace JsonText {

QString textForm(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // toInteger gives 0 for a number with a fraction, so comparing back tells the cases apart:
        // 2.5 becomes 0 and differs, while 3.0 becomes 3 and matches.
        if (QJsonValue(value.toInteger()) == value)
            return QString::number(value.toInteger());
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("null");
}

Members membersInTextOrder(const QJsonObject &object, QByteArrayView json)
{
    Members members;
    members.reserve(object.size());
    QSet<QString> listed;
    // simdjson reads past the end of its input, so the text is copied into a buffer with padding.
    const simdjson::padded_string padded(json.data(), size_t(json.size()));
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document document;
    simdjson::ondemand::object top;
    // A simdjson error code of zero means success, hence the negations. If the text is not an
    // object, the loop is skipped and the members all come from the pass below.
    if (!parser.iterate(padded).get(document) && !document.get_object().get(top)) {
        for (auto member : top) {
            std::string_view key;
            // Stops at the first broken member; those already listed stay, and the rest follow
            // below.
            if (member.unescaped_key().get(key))
                break;
            const QString name = QString::fromUtf8(key.data(), qsizetype(key.size()));
            // A key repeated in the text is listed once, at its first place, with the value the
            // object holds.
            if (object.contains(name) && !listed.contains(name)) {
                listed.insert(name);
                members.append({name, object.value(name)});
            }
        }
    }
    // Adds whatever the walk did not reach, in the object's own key order.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!listed.contains(it.key()))
            members.append({it.key(), it.value()});
    }
    return members;
}

QString quoted(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    appendEscaped(out, text);
    out += QLatin1Char('"');
    return out;
}

void appendEscaped(QString &out, const QString &text)
{
    const auto needsEscape = [](QChar c) { return c.unicode() < 0x20 || c == QLatin1Char('"') || c == QLatin1Char('\\'); };
    // Text with nothing to escape is appended in one piece instead of character by character.
    if (std::none_of(text.cbegin(), text.cend(), needsEscape)) {
        out += text;
        return;
    }
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\b': out += QLatin1String("\\b"); break;
        case '\f': out += QLatin1String("\\f"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
}

QString stringArray(const QStringList &texts)
{
    // Two brackets, then two quotes and a comma per text: a and b reserve 10 for the 9 characters
    // written. Escapes can make the string grow beyond this.
    qsizetype size = 2;
    for (const QString &text : texts)
        size += text.size() + 3;
    QString out;
    out.reserve(size);
    out += QLatin1Char('[');
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        out += QLatin1Char('"');
        appendEscaped(out, texts.at(i));
        out += QLatin1Char('"');
    }
    out += QLatin1Char(']');
    return out;
}

}

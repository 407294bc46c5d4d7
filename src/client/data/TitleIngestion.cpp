#include "data/TitleIngestion.h"

#include "data/DatabaseError.h"
#include "data/EpisodeLabels.h"
#include "data/JsonText.h"
#include "data/SqliteConnection.h"
#include "data/SqliteStatement.h"
#include "data/SqliteTransaction.h"
#include "data/VietnameseFold.h"
#include "services/SecurityBridge.h"

#include <QJsonDocument>
#include <QThread>

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

const QStringList TitleIngestion::Columns = {
    QStringLiteral("code"),           QStringLiteral("name_vi"),          QStringLiteral("name_vi_no_accent"),
    QStringLiteral("name_en"),        QStringLiteral("group_name"),       QStringLiteral("thumbnail_1"),
    QStringLiteral("thumbnail_2"),    QStringLiteral("cover_art"),        QStringLiteral("linked"),
    QStringLiteral("year"),           QStringLiteral("genres"),           QStringLiteral("format"),
    QStringLiteral("f_audio"),        QStringLiteral("f_video"),          QStringLiteral("total_seasons"),
    QStringLiteral("current_season"), QStringLiteral("season"),           QStringLiteral("status"),
    QStringLiteral("episode_count"),  QStringLiteral("description"),      QStringLiteral("available_episodes"),
    QStringLiteral("episode_labels"), QStringLiteral("view_count"),       QStringLiteral("arlet"),
    QStringLiteral("last_updated_ms"), QStringLiteral("versions_json"),   QStringLiteral("available_labels"),
    QStringLiteral("tester_labels"),  QStringLiteral("episode_maps_json"), QStringLiteral("episode_groups_json"),
};

namespace {

const QString AvailablePrefix = QStringLiteral("available_label_");
const QString TesterPrefix = QStringLiteral("tester_label_");

[[noreturn]] void malformed(const QString &code, const QString &problem)
{
    throw DatabaseError(QStringLiteral("malformed title record \"%1\": %2").arg(code, problem).toStdString());
}

bool isPresent(const QJsonValue &value)
{
    return !value.isUndefined() && !value.isNull();
}

// A value copied unchanged into its column: text, number or boolean; absent is NULL.
QVariant plainValue(const QJsonObject &record, const QString &code, const QString &key)
{
    const QJsonValue value = record.value(key);
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        if (QJsonValue(value.toInteger()) == value)
            return value.toInteger();
        return value.toDouble();
    case QJsonValue::Bool:
        return qint64(value.toBool() ? 1 : 0);
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::Array:
    case QJsonValue::Object:
        break;
    }
    malformed(code, key + QStringLiteral(" holds a list or an object"));
}

QVariant plainValueOr(const QJsonObject &record, const QString &code, const QString &key, const QVariant &fallback)
{
    return isPresent(record.value(key)) ? plainValue(record, code, key) : fallback;
}

// The first candidate that is a web address ("http..." or "https...").
QString firstImage(const QJsonObject &record, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QJsonValue value = record.value(QLatin1String(key));
        if (value.isString() && value.toString().startsWith(QLatin1String("http")))
            return value.toString();
    }
    return {};
}

// A list joins its elements' text forms with ","; a text stays; anything else is empty.
QString listText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (!value.isArray())
        return {};
    QStringList parts;
    for (const QJsonValue &element : value.toArray())
        parts << JsonText::textForm(element);
    return parts.join(QLatin1Char(','));
}

qint64 changeTime(const QJsonObject &record)
{
    const QJsonValue primary = record.value(QLatin1String("last_updated"));
    const QJsonValue value = isPresent(primary) ? primary : record.value(QLatin1String("last_updated_ms"));
    if (value.isObject()) {
        const QJsonValue seconds = value.toObject().value(QLatin1String("_seconds"));
        if (seconds.isDouble() && QJsonValue(seconds.toInteger()) == seconds)
            return seconds.toInteger() * 1000;
        return 0;
    }
    if (value.isDouble())
        return QJsonValue(value.toInteger()) == value ? value.toInteger() : 0;
    if (value.isString())
        return value.toString().toLongLong();  // 0 when it does not parse
    return 0;
}

QString episodeGroupsText(const QJsonObject &record)
{
    const QJsonValue text = record.value(QLatin1String("episode_groups_json"));
    if (isPresent(text))
        return JsonText::textForm(text);
    const QJsonValue groups = record.value(QLatin1String("episode_groups"));
    if (isPresent(groups))
        return JsonText::textForm(groups);
    return QStringLiteral("[]");
}

// One label of a list as its JSON string token ("..." with its escapes) and sort key.
struct LabelToken
{
    QByteArrayView json;
    qint64 number;     // the leading digits, 999999 when none
    qsizetype length;  // the label's length in UTF-16 units
};

constexpr qint64 NoLeadingNumber = 999999;

// The UTF-16 length of the text a JSON string token's inside stands for.
qsizetype textLength(QByteArrayView inside)
{
    qsizetype length = 0;
    for (qsizetype i = 0; i < inside.size(); ++i) {
        const auto byte = uchar(inside[i]);
        if (byte == '\\') {
            i += inside[i + 1] == 'u' ? 5 : 1;
            ++length;
        } else if ((byte & 0xC0) != 0x80) {
            length += byte >= 0xF0 ? 2 : 1;  // four-byte sequences are surrogate pairs
        }
    }
    return length;
}

// Cuts a compact JSON array into its elements; false when one of them is not a string.
bool splitStrings(const QByteArray &json, QList<QByteArrayView> &elements)
{
    for (qsizetype i = 1; i < json.size() - 1; ++i) {  // i at an element's first byte
        if (json[i] != '"')
            return false;
        const qsizetype start = i;
        for (++i; json[i] != '"'; ++i) {
            if (json[i] == '\\')
                ++i;
        }
        elements << QByteArrayView(json).sliced(start, i - start + 1);
        ++i;  // now at the ',' or the closing ']'
    }
    return true;
}

// The labels of a list as sortable string tokens, in list order. The list is written out
// once as compact JSON and cut into its elements, so the hundreds of labels of a title
// need no text object each; `storage` holds the bytes the tokens point into.
QList<LabelToken> labelTokens(const QJsonArray &array, QByteArray &storage)
{
    storage = QJsonDocument(array).toJson(QJsonDocument::Compact);
    QList<QByteArrayView> elements;
    if (!splitStrings(storage, elements)) {
        // Numbers and other values are stored by their text forms.
        QStringList texts;
        for (const QJsonValue &element : array)
            texts << JsonText::textForm(element);
        storage = JsonText::stringArray(texts).toUtf8();
        elements.clear();
        splitStrings(storage, elements);
    }
    QList<LabelToken> tokens;
    tokens.reserve(elements.size());
    for (const QByteArrayView element : elements) {
        const QByteArrayView inside = element.sliced(1, element.size() - 2);
        qint64 number = 0;
        qsizetype digits = 0;
        for (; digits < inside.size() && inside[digits] >= '0' && inside[digits] <= '9'; ++digits)
            number = number > NoLeadingNumber * 1000 ? number : number * 10 + (inside[digits] - '0');
        tokens.append({element, digits > 0 ? number : NoLeadingNumber, textLength(inside)});
    }
    return tokens;
}

// The three label objects, written as UTF-8 JSON straight from the label tokens, so their
// keys keep the order built here.
struct LabelColumns
{
    QByteArray available = "{";
    QByteArray tester = "{";
    QByteArray episodeMaps = "{";

    static void openMember(QByteArray &object, const QString &key)
    {
        if (object.size() > 1)
            object += ',';
        object += JsonText::quoted(key).toUtf8();
        object += ':';
    }

    static void appendArray(QByteArray &object, const QList<LabelToken> &tokens)
    {
        object += '[';
        for (qsizetype i = 0; i < tokens.size(); ++i) {
            if (i > 0)
                object += ',';
            object += tokens.at(i).json;
        }
        object += ']';
    }

    // label -> display text in the sorted order; a repeated label keeps one entry, as in
    // any JSON object. Equal labels share a sort key, so looking back over the labels of
    // the same key finds every repeat.
    static void appendEpisodeMap(QByteArray &object, const QList<LabelToken> &sorted)
    {
        object += '{';
        for (qsizetype i = 0; i < sorted.size(); ++i) {
            const LabelToken &token = sorted.at(i);
            bool repeated = false;
            for (qsizetype j = i - 1; j >= 0 && !repeated && sorted.at(j).number == token.number
                                      && sorted.at(j).length == token.length;
                 --j)
                repeated = sorted.at(j).json == token.json;
            if (repeated)
                continue;
            if (object.size() > 1 && object.back() != '{')
                object += ',';
            object += token.json;
            object += ':';
            if (token.json.size() > 2 && token.json[1] >= '0' && token.json[1] <= '9')
                object.append("\"Tập ").append(token.json.sliced(1));
            else
                object += token.json;
        }
        object += '}';
    }

    explicit LabelColumns(const QJsonObject &record)
    {
        QByteArray storage;
        for (auto it = record.begin(); it != record.end(); ++it) {
            const QJsonValue value = it.value();
            if (!value.isArray())
                continue;
            const QString key = it.key();
            if (key.startsWith(AvailablePrefix)) {
                QList<LabelToken> tokens = labelTokens(value.toArray(), storage);
                std::stable_sort(tokens.begin(), tokens.end(), [](const LabelToken &a, const LabelToken &b) {
                    return a.number != b.number ? a.number < b.number : a.length < b.length;
                });
                openMember(available, key);
                appendArray(available, tokens);
                openMember(episodeMaps, key.mid(AvailablePrefix.size()));
                appendEpisodeMap(episodeMaps, tokens);
            } else if (key.startsWith(TesterPrefix)) {
                openMember(tester, key);
                appendArray(tester, labelTokens(value.toArray(), storage));
            }
        }
        available += '}';
        tester += '}';
        episodeMaps += '}';
    }
};

}

std::optional<TitleIngestion::TitleRow> TitleIngestion::buildRow(const QJsonObject &record, const SecurityBridge &bridge)
{
    const QJsonValue codeValue = record.value(QLatin1String("code"));
    if (!isPresent(codeValue))
        return std::nullopt;
    if (!codeValue.isString())
        malformed(JsonText::textForm(codeValue), QStringLiteral("code is not text"));
    const QString code = codeValue.toString();
    if (code.isEmpty())
        return std::nullopt;
    if (record.value(QLatin1String("is_deleted")) == QJsonValue(true))
        return TitleRow{code, true, {}};

    const QJsonValue nameValue = record.value(QLatin1String("name_vi"));
    if (isPresent(nameValue) && !nameValue.isString())
        malformed(code, QStringLiteral("name_vi is not text"));
    const QString nameVi = nameValue.toString();

    const QString coverArt = firstImage(record, {"cover_art", "banner", "backdrop", "thumbnail_1"});
    QString thumbnail1 = firstImage(record, {"thumbnail_1", "thumbnail", "image", "poster_url", "poster"});
    if (thumbnail1.isEmpty())
        thumbnail1 = coverArt;
    QString thumbnail2 = firstImage(record, {"thumbnail_2", "poster_landscape", "backdrop", "banner"});
    if (thumbnail2.isEmpty())
        thumbnail2 = coverArt;

    const QJsonValue versionsValue = record.value(QLatin1String("versions_json"));
    QString versionsJson = isPresent(versionsValue) ? JsonText::textForm(versionsValue) : QString();
    if (versionsJson.isEmpty())
        versionsJson = QStringLiteral("{}");

    const LabelColumns labels(record);
    const auto protect = [&bridge](const QString &json) { return bridge.encryptTokenPayload(json); };
    const auto list = [&record](const char *key) { return listText(record.value(QLatin1String(key))); };
    const auto plain = [&](const char *key) { return plainValue(record, code, QLatin1String(key)); };
    const QJsonValue arlet = record.value(QLatin1String("arlet"));

    TitleRow row{code, false, {}};
    row.values = {
        code,
        nameVi,
        foldVietnamese(nameVi),
        plain("name_en"),
        plain("group_name"),
        thumbnail1,
        thumbnail2,
        coverArt,
        plain("linked"),
        plain("year"),
        list("genres"),
        list("format"),
        list("f_audio"),
        list("f_video"),
        plain("total_seasons"),
        plain("current_season"),
        plain("season"),
        plain("status"),
        plain("episode_count"),
        plainValueOr(record, code, QStringLiteral("description"), QString()),
        list("available_episodes"),
        list("episode_labels"),
        plainValueOr(record, code, QStringLiteral("view_count"), qint64(0)),
        isPresent(arlet) ? QVariant(JsonText::textForm(arlet)) : QVariant(),
        changeTime(record),
        protect(versionsJson),
        protect(QString::fromUtf8(labels.available)),
        protect(QString::fromUtf8(labels.tester)),
        protect(QString::fromUtf8(labels.episodeMaps)),
        episodeGroupsText(record),
    };
    return row;
}

namespace {

struct BuiltRow
{
    std::optional<TitleIngestion::TitleRow> row;
    std::exception_ptr error;
};

void buildRange(const QJsonArray &records, qsizetype first, qsizetype end, const SecurityBridge &bridge,
                std::vector<BuiltRow> &out)
{
    for (qsizetype i = first; i < end; ++i) {
        BuiltRow &built = out[size_t(i - first)];
        try {
            const QJsonValue value = records.at(i);
            if (!value.isObject())
                throw DatabaseError("malformed title record: not an object");
            built.row = TitleIngestion::buildRow(value.toObject(), bridge);
        } catch (...) {
            built.error = std::current_exception();
        }
    }
}

// Builds the rows of records [first, end) with every core: building (folding, sorting,
// encrypting) costs far more than writing, which stays on the calling thread in order.
std::vector<BuiltRow> buildChunk(const QJsonArray &records, qsizetype first, qsizetype end, const SecurityBridge &bridge)
{
    std::vector<BuiltRow> rows(size_t(end - first));
    const qsizetype workers = std::max(1, QThread::idealThreadCount());
    const qsizetype slice = (end - first + workers - 1) / workers;
    std::vector<std::thread> helpers;
    for (qsizetype w = 1; w < workers; ++w) {
        const qsizetype from = std::min(end, first + w * slice);
        const qsizetype to = std::min(end, from + slice);
        if (from < to)
            helpers.emplace_back([&, from, to] {
                std::vector<BuiltRow> part(size_t(to - from));
                buildRange(records, from, to, bridge, part);
                std::move(part.begin(), part.end(), rows.begin() + (from - first));
            });
    }
    std::vector<BuiltRow> own(size_t(std::min(end, first + slice) - first));
    buildRange(records, first, first + qsizetype(own.size()), bridge, own);
    std::move(own.begin(), own.end(), rows.begin());
    for (std::thread &helper : helpers)
        helper.join();
    return rows;
}

}

void TitleIngestion::ingest(SqliteConnection &connection, const QJsonArray &records, const SecurityBridge &bridge)
{
    QStringList assignments;
    for (const QString &column : Columns)
        assignments << column + QStringLiteral(" = ?");
    const qsizetype columnCount = Columns.size();

    SqliteTransaction transaction(connection);
    SqliteStatement find(connection, QStringLiteral("SELECT 1 FROM movies WHERE code = ?"));
    SqliteStatement remove(connection, QStringLiteral("DELETE FROM movies WHERE code = ?"));
    SqliteStatement update(connection,
                           QStringLiteral("UPDATE movies SET %1 WHERE code = ?").arg(assignments.join(QStringLiteral(", "))));
    SqliteStatement insert(connection, QStringLiteral("INSERT INTO movies (%1) VALUES (%2)")
                                           .arg(Columns.join(QStringLiteral(", ")),
                                                SqliteStatement::placeholders(columnCount)));
    constexpr qsizetype ChunkSize = 1024;
    for (qsizetype first = 0; first < records.size(); first += ChunkSize) {
        const std::vector<BuiltRow> built = buildChunk(records, first, std::min(records.size(), first + ChunkSize), bridge);
        for (const BuiltRow &entry : built) {
            if (entry.error)
                std::rethrow_exception(entry.error);
            const std::optional<TitleRow> &row = entry.row;
            if (!row)
                continue;
            if (row->deleted) {
                remove.bindText(1, row->code);
                remove.run();
                remove.reset();
                continue;
            }
            find.bindText(1, row->code);
            const bool exists = find.step();
            find.reset();
            SqliteStatement &write = exists ? update : insert;
            write.bindAll(row->values);
            if (exists)
                write.bindText(int(columnCount) + 1, row->code);
            write.run();
            write.reset();
        }
    }
    transaction.commit();
}

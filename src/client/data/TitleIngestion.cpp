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

QStringList textForms(const QJsonArray &array)
{
    QStringList texts;
    texts.reserve(array.size());
    for (const QJsonValue &element : array)
        texts << JsonText::textForm(element);
    return texts;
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

// The three label objects, written by hand so their keys keep the order built here.
struct LabelColumns
{
    QString available = QStringLiteral("{");
    QString tester = QStringLiteral("{");
    QString episodeMaps = QStringLiteral("{");

    static void addMember(QString &object, const QString &key, const QString &json)
    {
        if (object.size() > 1)
            object += QLatin1Char(',');
        object += JsonText::quoted(key) + QLatin1Char(':') + json;
    }

    static QString episodeMap(const QStringList &sortedLabels)
    {
        QString map = QStringLiteral("{");
        QStringList seen;  // a repeated label keeps one entry, as in any JSON object
        for (const QString &label : sortedLabels) {
            if (seen.contains(label))
                continue;
            seen << label;
            addMember(map, label, JsonText::quoted(displayEpisodeLabel(label)));
        }
        return map + QLatin1Char('}');
    }

    explicit LabelColumns(const QJsonObject &record)
    {
        for (auto it = record.begin(); it != record.end(); ++it) {
            if (!it.value().isArray())
                continue;
            const QString key = it.key();
            if (key.startsWith(AvailablePrefix)) {
                QStringList labels = textForms(it.value().toArray());
                sortEpisodeLabels(labels);
                addMember(available, key, JsonText::stringArray(labels));
                addMember(episodeMaps, key.mid(AvailablePrefix.size()), episodeMap(labels));
            } else if (key.startsWith(TesterPrefix)) {
                addMember(tester, key, JsonText::stringArray(textForms(it.value().toArray())));
            }
        }
        available += QLatin1Char('}');
        tester += QLatin1Char('}');
        episodeMaps += QLatin1Char('}');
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
        protect(labels.available),
        protect(labels.tester),
        protect(labels.episodeMaps),
        episodeGroupsText(record),
    };
    return row;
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
    for (const QJsonValue &value : records) {
        if (!value.isObject())
            throw DatabaseError("malformed title record: not an object");
        const std::optional<TitleRow> row = buildRow(value.toObject(), bridge);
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
    transaction.commit();
}

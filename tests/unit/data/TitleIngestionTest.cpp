/*
 * Follows title records from the JSON text of a sync answer to rows in SQLite. TitleRecordList
 * cuts the text into records, TitleIngestion::buildRow turns one record into column values, and
 * DatabaseService::ingestTitles writes a batch that lands whole or not at all. Some tests call one
 * of these steps directly, others go through the service and read the file back. Protected columns
 * can be opened with the bound bridge, while the unbound one serves where their content does not
 * matter. For the kill test the program starts itself again as a child, which main recognises by
 * an environment variable.
 */
#include "DataTestSupport.h"

#include "data/DatabaseError.h"
#include "data/EpisodeLabels.h"
#include "data/SchemaMigrations.h"
#include "data/SqliteConnection.h"
#include "data/TitleRecordList.h"
#include "data/TitleIngestion.h"
#include "data/TitleModel.h"
#include "data/VietnameseFold.h"
#include "runner/RunnerSettings.h"
#include "support/TestTimeFactor.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <cstdio>

namespace {

// Its presence makes the process the child of the kill test, and its value is the data directory
// to write to.
const QString ChildVariable = QStringLiteral("QUILLORA_INGEST_CHILD");

// Several tests rely on these values: the accented name for the search without accents, the genre
// "Huyền huyễn", the 24 labels for the progress text, and the lack of an episode count. Index 1
// gives the code "t-1".
QJsonObject sampleTitle(int index, int episodes = 24)
{
    QJsonArray labels;
    for (int e = 1; e <= episodes; ++e)
        labels.append(QString::number(e));
    return QJsonObject{
        {"code", QStringLiteral("t-%1").arg(index)},
        {"name_vi", QStringLiteral("Đấu Phá Thương Khung phần %1").arg(index)},
        {"genres", QJsonArray{"Hành động", "Huyền huyễn"}},
        {"description", QString(400, QLatin1Char('x'))},
        {"last_updated", QJsonObject{{"_seconds", 1700000000 + index}}},
        {"available_label_vs", labels},
        {"available_label_tm", labels},
        {"versions_json", R"({"vs":"free","tm":"vip"})"},
    };
}

QByteArray jsonOf(const QJsonObject &record)
{
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

// The case numbers are the positions of the alternatives in TitleIngestion::Value, so they must
// change with its order; std::get throws if they disagree. Whatever is not listed, NULL included,
// becomes an invalid QVariant.
QVariant variantOf(const TitleIngestion::Value &value)
{
    switch (value.index()) {
    case 1:
        return std::get<qint64>(value);
    case 2:
        return std::get<double>(value);
    case 3:
        return QString::fromUtf8(std::get<QByteArray>(value));
    default:
        return {};
    }
}

// Covers the codes from first up to but not including first + count: (100, 50) gives t-100 to
// t-149. Tests choose separate ranges where batches must not replace each other's rows.
QJsonArray sampleTitles(int first, int count)
{
    QJsonArray records;
    for (int i = first; i < first + count; ++i)
        records.append(sampleTitle(i));
    return records;
}

// Takes the path of the file, so it works without a service, as the kill test needs once the child
// is gone.
qint64 countRows(const QString &path)
{
    return scalarOf(path, "SELECT COUNT(*) FROM movies").toLongLong();
}

// The child of the kill test: commits a first batch, says so, then runs a long batch
// until the parent kills it.
int runIngestChild(int argc, char **argv)
{
    // waitFor turns an event loop, which needs an application object; main has made none when it
    // calls this.
    QCoreApplication app(argc, argv);
    const QString dataDir = qEnvironmentVariable(ChildVariable.toUtf8().constData());
    PreferencesStore preferences(dataDir + "/prefs.json");
    SecurityBridge bridge;
    DatabaseService service(dataDir, preferences, bridge);
    // The long batch is built first (a minute under ThreadSanitizer), so that it starts
    // writing as soon as the parent has read "committed".
    TitleRecordList batch = recordsOf(sampleTitles(1000, 200000));
    // Codes t-0 to t-9. These are the ten rows that the parent expects to find after the kill.
    QCoro::waitFor(service.ingestTitles(recordsOf(sampleTitles(0, 10))));
    std::puts("committed");
    // Standard output to a pipe is buffered in full, so without the flush the parent would go on
    // waiting for the word.
    std::fflush(stdout);
    // Has no way out: the process ends when the parent kills it.
    for (int round = 1;; ++round) {
        QCoro::waitFor(service.ingestTitles(std::move(batch)));
        // Refills the list that was moved away, with codes that follow on: the first round wrote
        // from t-1000, the next writes from t-201000.
        batch = recordsOf(sampleTitles(1000 + round * 200000, 200000));
    }
}

}

// Holds the two bridges that the tests share. Databases are made anew in each test that needs one,
// so no stored rows pass from one test to the next.
class TitleIngestionTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_keyDir;
    // Bound in initTestCase, so it can open protected columns again; m_unbound is left as
    // constructed and yields them empty.
    SecurityBridge m_bound;
    SecurityBridge m_unbound;

    // The row built for `record`, its protected columns opened again.
    QVariantMap rowOf(const QByteArray &record)
    {
        // A record without a usable code has no row. It gives an empty map here, while a malformed
        // one throws out of this call.
        const auto row = TitleIngestion::buildRow(record, m_bound);
        if (!row)
            return {};
        QVariantMap columns;
        for (int i = 0; i < TitleIngestion::Columns.size(); ++i) {
            const QString name = TitleIngestion::Columns.at(i);
            QVariant value = variantOf(row->values.at(i));
            // These four columns are stored protected, so they are opened here to let the expected
            // values be written as plain JSON.
            if (name == "versions_json" || name == "available_labels" || name == "tester_labels"
                || name == "episode_maps_json")
                value = m_bound.decryptTokenPayload(value.toString());
            // A NULL column is left out of the map, so looking it up gives an invalid QVariant.
            // That is what the data rows expect for NULL.
            if (value.isValid())
                columns.insert(name, value);
        }
        return columns;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The settings place the key file in this test's temporary directory and are set before
        // the bridge binds. The slot runs once before all tests, and if it fails none of them
        // runs.
        RunnerSettings::setCurrent({"api-key", QString(), m_keyDir.filePath("token.key")});
        QVERIFY(m_bound.bindToExecutable());
    }

    void foldReplacesExactlyTheTable()
    {
        const QString lower = "áàảãạăắằẳẵặâấầẩẫậ" "đ" "éèẻẽẹêếềểễệ" "íìỉĩị" "óòỏõọôốồổỗộơớờởỡợ" "úùủũụưứừửữự" "ýỳỷỹỵ";
        const QString bases = "aaaaaaaaaaaaaaaaa" "d" "eeeeeeeeeee" "iiiii" "ooooooooooooooooo" "uuuuuuuuuuu" "yyyyy";
        // 67 lower-case letters and as many capitals. The count also guards the literal itself:
        // letters saved in decomposed form would make it longer.
        QCOMPARE(lower.size() * 2, 134);
        QCOMPARE(foldVietnamese(lower), bases);
        QCOMPARE(foldVietnamese(lower.toUpper()), bases.toUpper());
        QCOMPARE(foldVietnamese("Ngôi Sao Đỏ"), "Ngoi Sao Do");
        // Decomposed marks and letters of other languages are not in the table.
        const QString decomposed = QString::fromUtf8("Ngo\u0302i");
        QCOMPARE(foldVietnamese(decomposed), decomposed);
        // "é" is folded even in a French word, since Vietnamese has the same letter, while "ñ",
        // "ç" and "ü" stay.
        QCOMPARE(foldVietnamese("ñ ç ü ß 東京 Café"), "ñ ç ü ß 東京 Cafe");
    }

    // Each row names one record, the column to look at and its expected value, so a record that
    // fills several columns appears several times.
    void recordColumns_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("expected");  // invalid: NULL
        const QVariant null;

        QTest::addRow("banner feeds all three images: cover")
            << R"({"code":"x","banner":"https://img/b.jpg"})" << "cover_art" << QVariant("https://img/b.jpg");
        QTest::addRow("banner feeds all three images: portrait")
            << R"({"code":"x","banner":"https://img/b.jpg"})" << "thumbnail_1" << QVariant("https://img/b.jpg");
        QTest::addRow("banner feeds all three images: landscape")
            << R"({"code":"x","banner":"https://img/b.jpg"})" << "thumbnail_2" << QVariant("https://img/b.jpg");
        // A path without a host is passed over and the next source, the poster, is taken; plain
        // http is accepted as well.
        QTest::addRow("relative image skipped")
            << R"({"code":"x","thumbnail_1":"/img/a.jpg","poster":"http://img/p.jpg"})" << "thumbnail_1"
            << QVariant("http://img/p.jpg");
        // Without any image the column holds empty text, not NULL.
        QTest::addRow("no image at all") << R"({"code":"x","image":""})" << "thumbnail_2" << QVariant("");
        // A list is joined with commas and no spaces, a text is kept as it is, and any other type,
        // such as the number below, gives empty text.
        QTest::addRow("genres list") << R"({"code":"x","genres":["Hành động","Hài"]})" << "genres"
                                     << QVariant("Hành động,Hài");
        QTest::addRow("genres number") << R"({"code":"x","genres":5})" << "genres" << QVariant("");
        QTest::addRow("genres text") << R"({"code":"x","genres":"A, B"})" << "genres" << QVariant("A, B");
        QTest::addRow("format mixed list") << R"({"code":"x","format":["TV",2,true]})" << "format"
                                           << QVariant("TV,2,true");
        // Seconds are multiplied by 1000 and the nanoseconds are dropped: 1700000000 becomes
        // 1700000000000.
        QTest::addRow("time _seconds") << R"({"code":"x","last_updated":{"_seconds":1700000000,"_nanoseconds":9}})"
                                       << "last_updated_ms" << QVariant(qint64(1700000000000));
        // A text of digits and a plain integer are both taken as milliseconds already, without
        // scaling.
        QTest::addRow("time digits") << R"({"code":"x","last_updated":"1700000000123"})" << "last_updated_ms"
                                     << QVariant(qint64(1700000000123));
        QTest::addRow("time not a number") << R"({"code":"x","last_updated":"yesterday"})" << "last_updated_ms"
                                           << QVariant(qint64(0));
        QTest::addRow("time integer") << R"({"code":"x","last_updated":42})" << "last_updated_ms" << QVariant(qint64(42));
        // last_updated_ms is read when the record has no last_updated.
        QTest::addRow("time falls back") << R"({"code":"x","last_updated_ms":77})" << "last_updated_ms"
                                         << QVariant(qint64(77));
        QTest::addRow("time other type") << R"({"code":"x","last_updated":true})" << "last_updated_ms"
                                         << QVariant(qint64(0));
        // Times 1000 this is 9223372036854776000, just above the largest qint64,
        // 9223372036854775807. The result is 0 rather than a wrapped number.
        QTest::addRow("time _seconds beyond milliseconds") << R"({"code":"x","last_updated":{"_seconds":9223372036854776}})"
                                                          << "last_updated_ms" << QVariant(qint64(0));
        QTest::addRow("time absent") << R"({"code":"x"})" << "last_updated_ms" << QVariant(qint64(0));
        QTest::addRow("name absent") << R"({"code":"x"})" << "name_vi" << QVariant("");
        QTest::addRow("folded name") << R"({"code":"x","name_vi":"Ngôi Sao Đỏ"})" << "name_vi_no_accent"
                                     << QVariant("Ngoi Sao Do");
        QTest::addRow("description absent") << R"({"code":"x"})" << "description" << QVariant("");
        QTest::addRow("view count absent") << R"({"code":"x"})" << "view_count" << QVariant(qint64(0));
        QTest::addRow("year copied") << R"({"code":"x","year":2021})" << "year" << QVariant(qint64(2021));
        // Absence is treated column by column: year and arlet become NULL, while view_count
        // becomes 0 and the texts become empty.
        QTest::addRow("year absent") << R"({"code":"x"})" << "year" << null;
        QTest::addRow("arlet absent") << R"({"code":"x"})" << "arlet" << null;
        // arlet is a text column, so the number is stored as "5".
        QTest::addRow("arlet number") << R"({"code":"x","arlet":5})" << "arlet" << QVariant("5");
        QTest::addRow("versions absent") << R"({"code":"x"})" << "versions_json" << QVariant("{}");
        QTest::addRow("versions empty") << R"({"code":"x","versions_json":""})" << "versions_json" << QVariant("{}");
        QTest::addRow("versions text") << "{\"code\":\"x\",\"versions_json\":\"{\\\"vs\\\":\\\"vip\\\"}\"}" << "versions_json"
                                       << QVariant(R"({"vs":"vip"})");
        // Labels are ordered by their first number and not as text, so "2" comes before "10" and
        // "1-2" before both. Labels without a number go last.
        QTest::addRow("labels sorted") << R"({"code":"x","available_label_tm":["10","2","1-2","SP"]})"
                                       << "available_labels" << QVariant(R"({"available_label_tm":["1-2","2","10","SP"]})");
        // The key is what follows available_label_ in the record. Labels that start with a number
        // get the prefix "Tập", others stand for themselves, and the number 10 is accepted like
        // the text "10".
        QTest::addRow("episode map in label order")
            << R"({"code":"x","available_label_tm":[10,"2","1-2","SP"]})" << "episode_maps_json"
            << QVariant(R"({"tm":{"1-2":"Tập 1-2","2":"Tập 2","10":"Tập 10","SP":"SP"}})");
        // A repeated label gives a single entry, and quotes in a label must be escaped in the key
        // as well as in the value.
        QTest::addRow("repeated and escaped labels")
            << "{\"code\":\"x\",\"available_label_x\":[\"Ngoại \\\"truyện\\\"\",\"2\",\"10\",\"2\",\"1\"]}"
            << "episode_maps_json"
            << QVariant("{\"x\":{\"1\":\"Tập 1\",\"2\":\"Tập 2\",\"10\":\"Tập 10\",\"Ngoại \\\"truyện\\\"\":\"Ngoại \\\"truyện\\\"\"}}");
        // vs stays before tm as in the record. QJsonObject sorts its keys and would turn them
        // round, so the order has to come from the text.
        QTest::addRow("label keys in record order")
            << R"({"code":"x","available_label_vs":["2","1"],"available_label_tm":["1"]})" << "available_labels"
            << QVariant(R"({"available_label_vs":["1","2"],"available_label_tm":["1"]})");
        QTest::addRow("episode maps in record order")
            << R"({"code":"x","available_label_vs":["1"],"available_label_tm":["SP"]})" << "episode_maps_json"
            << QVariant(R"({"vs":{"1":"Tập 1"},"tm":{"SP":"SP"}})");
        QTest::addRow("tester keys in record order")
            << R"({"code":"x","tester_label_vs":["1"],"tester_label_tm":["2"]})" << "tester_labels"
            << QVariant(R"({"tester_label_vs":["1"],"tester_label_tm":["2"]})");
        // Tester labels keep the order of the record, unlike available labels, and a value that is
        // not a list is dropped with its key.
        QTest::addRow("tester labels unsorted") << R"({"code":"x","tester_label_vs":["3","1"],"tester_label_x":"1"})"
                                                << "tester_labels" << QVariant(R"({"tester_label_vs":["3","1"]})");
        QTest::addRow("no label keys") << R"({"code":"x"})" << "episode_maps_json" << QVariant("{}");
        // episode_groups_json already holds JSON text and is copied as it is. episode_groups holds
        // a value and is encoded, so a text given there ends up in quotes.
        QTest::addRow("groups text") << "{\"code\":\"x\",\"episode_groups_json\":\"[{\\\"title\\\":\\\"A\\\"}]\"}"
                                     << "episode_groups_json" << QVariant(R"([{"title":"A"}])");
        QTest::addRow("groups list") << R"({"code":"x","episode_groups":[{"range_start":1}]})" << "episode_groups_json"
                                     << QVariant(R"([{"range_start":1}])");
        QTest::addRow("groups given as text are encoded")
            << "{\"code\":\"x\",\"episode_groups\":\"Phần \\\"1\\\"\"}" << "episode_groups_json"
            << QVariant("\"Phần \\\"1\\\"\"");
        QTest::addRow("groups absent") << R"({"code":"x"})" << "episode_groups_json" << QVariant("[]");
    }

    void recordColumns()
    {
        QFETCH(QString, record);
        QFETCH(QString, column);
        QFETCH(QVariant, expected);
        const QVariantMap row = rowOf(record.toUtf8());
        QCOMPARE(row.value(column), expected);
    }

    // A record can end in three ways: no row without a code, a row marked as deleted, or a
    // DatabaseError that fails its whole batch.
    void skippedAndMalformedRecords()
    {
        QVERIFY(!TitleIngestion::buildRow(R"({"name_vi":"x"})", m_unbound));
        QVERIFY(!TitleIngestion::buildRow(R"({"code":""})", m_unbound));
        QVERIFY(!TitleIngestion::buildRow(R"({"code":null})", m_unbound));
        QVERIFY(TitleIngestion::buildRow(R"({"code":"x","is_deleted":true})", m_unbound)->deleted);
        // The JSON value true deletes; the text "true" does not.
        QVERIFY(!TitleIngestion::buildRow(R"({"code":"x","is_deleted":"true"})", m_unbound)->deleted);
        // Wrong types for a column are errors just like broken JSON: a number as code, an object
        // as name, a list as year. A top level that is not an object fails too.
        for (const char *bad : {R"({"code":7})", R"({"code":"x","name_vi":{"a":1}})", R"({"code":"x","year":[2020]})",
                                R"(["code"])", R"({"code":"x","year":)", R"({"code":"x","year":nonsense})"})
            QVERIFY_THROWS_EXCEPTION(DatabaseError, TitleIngestion::buildRow(bad, m_unbound));
    }

    void withoutTheBridgeProtectedColumnsAreEmpty()
    {
        const auto row = TitleIngestion::buildRow(jsonOf(sampleTitle(1)), m_unbound);
        // Expects empty text and not NULL, which would come out of variantOf as an invalid
        // QVariant.
        for (const char *name : {"versions_json", "available_labels", "tester_labels", "episode_maps_json"})
            QCOMPARE(variantOf(row->values.at(TitleIngestion::Columns.indexOf(name))), QVariant(QString()));
        TestDatabase db;
        db.ingest({sampleTitle(1)});
        QCOMPARE(codesOf(QCoro::waitFor(db.service.pagedTitles("newest", 20))), QStringList({"t-1"}));
    }

    // The records are the exact pieces of the text, compared character by character. Cutting finds
    // where they begin and end without judging what they hold.
    void recordListCutsTheText_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("records");  // empty with `valid` false: no list
        QTest::addColumn<bool>("valid");
        QTest::addRow("empty list") << QByteArray(" [ ] ") << QStringList() << true;
        // The list inside "other" has the same name but lies deeper; the member at the top level
        // is the one that counts.
        QTest::addRow("movies after another member")
            << QByteArray(R"({"other":{"movies":[1]}, "movies": [{"code":"a"}]})") << QStringList{R"({"code":"a"})"} << true;
        // Brackets inside strings must not close anything. In the second record the backslash is
        // itself escaped, so the quote after it does end the string.
        QTest::addRow("quotes and brackets in strings")
            << QByteArray("[{\"code\":\"a\\\"]}\"},{\"code\":\"b\\\\\"}, {\"n\":[\"]\"]}]")
            << QStringList{"{\"code\":\"a\\\"]}\"}", "{\"code\":\"b\\\\\"}", "{\"n\":[\"]\"]}"} << true;
        // Numbers, texts and null are cut like objects, and the space before a comma does not
        // belong to the record.
        QTest::addRow("records of any kind") << QByteArray(R"([7,"x" ,null])") << QStringList{"7", R"("x")", "null"} << true;
        QTest::addRow("unclosed list") << QByteArray(R"([{"code":"a"})") << QStringList() << false;
        QTest::addRow("unclosed string") << QByteArray("{\"movies\":[{\"code\":\"a}]}") << QStringList() << false;
        QTest::addRow("extra bracket") << QByteArray(R"([{"code":"a"}}])") << QStringList() << false;
        QTest::addRow("movies not a list") << QByteArray(R"({"movies":{"code":"a"}})") << QStringList() << false;
    }
    void recordListCutsTheText()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, records);
        QFETCH(bool, valid);
        const std::optional<TitleRecordList> list = TitleRecordList::fromJson(json);
        QCOMPARE(bool(list), valid);
        // Nothing is left to compare for a text that is no list; its records column is empty.
        if (!list)
            return;
        QStringList cut;
        // The text is taken with its length, so the check does not count on a zero byte after each
        // record.
        for (qsizetype i = 0; i < list->size(); ++i)
            cut << QString::fromUtf8(list->record(i).data(), qsizetype(list->record(i).size()));
        QCOMPARE(cut, records);
    }

    void onlyTheRecordsAskedForAreDecoded()
    {
        // The record "d" has a comma too many, but its brackets match, so the list is accepted and
        // the error shows when that record is decoded. The numeric code and the record without a
        // code are passed over without ending the search.
        const auto list = TitleRecordList::fromJson(
            R"([{"code":"a","n":1},{"code":"b"},{"code":5},{"n":2},{"code":"c"},{"code":"d",},{"code":"e"}])");
        QVERIFY(list);
        // "d" does not decode: reading stops there.
        QCOMPARE(list->recordsWithCodes({"a", "c", "d", "e", "x"}),
                 (QJsonArray{QJsonObject{{"code", "a"}, {"n", 1}}, QJsonObject{{"code", "c"}}}));
    }

    void syncAnswerIsReadInRecordOrder()
    {
        QTemporaryDir dir;
        PreferencesStore preferences(dir.filePath("prefs.json"));
        // Uses the bound bridge, since the stored columns are opened again below.
        DatabaseService service(dir.filePath("data"), preferences, m_bound);
        const QString path = dir.filePath("data/QuilloraDatabase.db");
        QSignalSpy changed(&service, &DatabaseService::catalogueChanged);
        QCoro::waitFor(service.ingestTitles(*TitleRecordList::fromJson(R"({"movies": [
            {"code": "b", "available_label_vs": ["2", "1"], "tester_label_vs": ["2"],
             "available_label_tm": ["1"], "tester_label_tm": ["1"],
             "versions_json": {"vs": "free", "tm": "vip"}, "episode_groups": [ {"range_start": 1} ]},
            {"code": "a", "is_deleted": true}]})")));
        // One signal for the batch, although it both stores a title and asks to delete one that
        // was not there.
        QCOMPARE(changed.count(), 1);
        const QVariantMap row = rowsOf(path, "SELECT * FROM movies").value(0);
        const auto opened = [&](const char *column) { return m_bound.decryptTokenPayload(row.value(column).toString()); };
        // The available labels come out sorted and the tester labels as given, while vs stays
        // before tm in each, following the text.
        QCOMPARE(opened("available_labels"), R"({"available_label_vs":["1","2"],"available_label_tm":["1"]})");
        QCOMPARE(opened("episode_maps_json"), R"({"vs":{"1":"Tập 1","2":"Tập 2"},"tm":{"1":"Tập 1"}})");
        QCOMPARE(opened("tester_labels"), R"({"tester_label_vs":["2"],"tester_label_tm":["1"]})");
        // Here versions_json was sent as an object. It is stored as compact text, the same form as
        // when it is sent as text.
        QCOMPARE(opened("versions_json"), R"({"vs":"free","tm":"vip"})");
        // This column is not protected, so it is compared as stored, with the spaces of the sent
        // list gone.
        QCOMPARE(row.value("episode_groups_json"), QVariant(R"([{"range_start":1}])"));

        // An empty list touches nothing; text that is not a list of records is no list, and a
        // record that is not JSON fails the batch.
        QCoro::waitFor(service.ingestTitles(*TitleRecordList::fromJson(R"({"movies":[]})")));
        QCOMPARE(changed.count(), 1);
        // None of these gives a list: movies is an object, movies is absent, the text breaks off,
        // and the top level is a number.
        for (const char *bad : {R"({"movies":{"code":"c"}})", R"({"titles":[]})", R"([{"code":"c"},{"code":)", "7"})
            QVERIFY2(!TitleRecordList::fromJson(bad), bad);
        // The brackets of the second record match, so it fails only when its row is built. The
        // valid "c" before it must then not be stored either.
        QVERIFY(!errorText(service.ingestTitles(*TitleRecordList::fromJson(R"([{"code":"c"},{"code":}])"))).isEmpty());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(codesOf(rowsOf(path, "SELECT code FROM movies")), QStringList({"b"}));
    }

    // The list screens read card rows: what cards show, the labels already opened and cut
    // down to what cards read of them, none of the title screen's long texts. The card texts are those of the whole row, which the
    // title screen still reads by code.
    void listQueriesReadCardRows()
    {
        QTemporaryDir dir;
        PreferencesStore preferences(dir.filePath("prefs.json"));
        DatabaseService service(dir.filePath("data"), preferences, m_bound);
        QCoro::waitFor(service.ingestTitles(recordsOf({sampleTitle(1)})));
        // Without the flag the favourites query below would return no row to compare.
        QCoro::waitFor(service.setFavourite("t-1", true));
        const QVariantMap whole = QCoro::waitFor(service.titleByCode("t-1")).value_or(QVariantMap());
        QVERIFY(whole.contains("episode_maps_json") && whole.contains("versions_json"));
        // The whole row holds its labels protected, whereas card rows carry them opened. The
        // expected card text is therefore made from the opened labels.
        const QString openedLabels = m_bound.decryptTokenPayload(whole.value("available_labels").toString());
        QVERIFY(openedLabels.startsWith('{'));

        // The same title must be found by each query: the name search ignores accents and case,
        // and the genre search matches a part of "Huyền huyễn".
        const QList<QList<MovieRow>> lists{
            QCoro::waitFor(service.latestTitles(20, std::nullopt, {}, {}, DatabaseService::Columns::Card)),
            QCoro::waitFor(service.searchTitles("dau pha", "name_vi", "newest", 0)),
            QCoro::waitFor(service.searchTitles("Huyền", "genres", "newest", 0)),
            QCoro::waitFor(service.favouriteTitles()),
        };
        for (const QList<MovieRow> &rows : lists) {
            QCOMPARE(rows.size(), 1);
            const MovieRow &card = rows.first();
            QCOMPARE(card.value("available_labels").toString(), cardLabelsText(openedLabels));
            for (const char *name : {"code", "name_vi", "last_updated_ms", "view_count"})
                QCOMPARE(card.value(name), whole.value(name));
            // Finding one of these in a card row would mean that a query reads more than the cards
            // need.
            for (const char *name : {"episode_maps_json", "versions_json", "tester_labels", "genres", "name_vi_no_accent",
                                     "description"})
                QVERIFY2(!card.contains(name), name);
            // The function has to give the same text from opened labels as from protected ones,
            // since it receives both kinds of row.
            QCOMPARE(TitleModel::episodeProgressText(card, m_bound), TitleModel::episodeProgressText(whole, m_bound));
            // The sample has labels up to 24 and no episode count, hence the question mark.
            QCOMPARE(TitleModel::episodeProgressText(card, m_bound), QString("Tập 24/?"));
        }
        QCOMPARE(QCoro::waitFor(service.descriptionOf("t-1")), whole.value("description"));
        // An unknown code gives an invalid QVariant, which can be told apart from an empty
        // description.
        QVERIFY(!QCoro::waitFor(service.descriptionOf("none")).isValid());
    }

    void reingestKeepsLocalColumns()
    {
        TestDatabase db;
        db.ingest({jsonObject(R"({"code":"a","name_vi":"Một","view_count":9,"year":2020})"), sampleTitle(2)});
        QCoro::waitFor(db.service.setFavourite("a", true));
        const qint64 id = scalarOf(db.databasePath(), "SELECT _id FROM movies WHERE code = 'a'").toLongLong();
        QSignalSpy changed(&db.service, &DatabaseService::catalogueChanged);
        // The second record has neither view_count nor year. They fall back to 0 and NULL instead
        // of keeping 9 and 2020, because a record replaces all that comes from the backend.
        db.ingest({jsonObject(R"({"code":"a","name_vi":"Hai"})")});
        QCOMPARE(changed.count(), 1);
        const QVariantMap row = rowsOf(db.databasePath(), "SELECT * FROM movies WHERE code = 'a'").first();
        QCOMPARE(row.value("is_favorite"), QVariant(qint64(1)));
        // The row is updated in place: it has the id from before, and the favourite flag, which no
        // record carries, survives with it.
        QCOMPARE(row.value("_id"), QVariant(id));
        QCOMPARE(row.value("name_vi"), QVariant("Hai"));
        QCOMPARE(row.value("view_count"), QVariant(qint64(0)));
        QVERIFY(!row.contains("year"));  // NULL again
        QCOMPARE(countRows(db.databasePath()), 2);
    }

    void deletionsAndEmptyBatches()
    {
        TestDatabase db;
        db.ingest(sampleTitles(0, 3));
        QSignalSpy changed(&db.service, &DatabaseService::catalogueChanged);
        // A batch without records writes nothing and emits no signal.
        db.ingest({});
        QCOMPARE(changed.count(), 0);
        // Deleting a title that is not stored is no error and leaves the three rows alone.
        db.ingest({jsonObject(R"({"code":"missing","is_deleted":true})")});
        QCOMPARE(countRows(db.databasePath()), 3);
        // For a deletion the other columns are not read, so the object given as name_vi does no
        // harm, though it would fail an ordinary record. The record without a code is skipped.
        db.ingest({jsonObject(R"({"code":"t-1","is_deleted":true,"name_vi":{"ignored":1}})"),
                   jsonObject(R"({"name_vi":"no code"})")});
        QCOMPARE(codesOf(rowsOf(db.databasePath(), "SELECT code FROM movies ORDER BY code")), QStringList({"t-0", "t-2"}));
    }

    void malformedRecordRollsTheBatchBack_data()
    {
        QTest::addColumn<QString>("bad");
        QTest::addRow("number as code") << R"({"code":12})";
        QTest::addRow("object as name_vi") << R"({"code":"bad","name_vi":{"vi":"x"}})";
        QTest::addRow("list as status") << R"({"code":"bad","status":["a"]})";
    }

    void malformedRecordRollsTheBatchBack()
    {
        QFETCH(QString, bad);
        TestDatabase db;
        db.ingest(sampleTitles(0, 2));
        QSignalSpy changed(&db.service, &DatabaseService::catalogueChanged);
        // Valid titles stand before and after the bad record, and so does the deletion of t-0
        // before it. The rollback has to undo the inserts and bring t-0 back.
        QJsonArray batch = sampleTitles(100, 50);
        batch.append(jsonObject(R"({"code":"t-0","is_deleted":true})"));
        batch.append(QJsonDocument::fromJson(bad.toUtf8()).object());
        batch.append(sampleTitles(200, 50));
        QVERIFY(errorText(db.service.ingestTitles(recordsOf(batch))).startsWith("malformed title record"));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(codesOf(rowsOf(db.databasePath(), "SELECT code FROM movies ORDER BY code")), QStringList({"t-0", "t-1"}));
        db.ingest(sampleTitles(300, 1));  // the connection is usable afterwards
        QCOMPARE(countRows(db.databasePath()), 3);
    }

    void randomMalformedRecordsNeverCorruptTheFile()
    {
        TestDatabase db;
        // The fixed seed makes each run produce the same records, so a failure can be repeated.
        QRandomGenerator random(20240601);
        const QList<QJsonValue> oddValues = {QJsonValue(), QJsonValue(true), QJsonValue(-1), QJsonValue(1.5),
                                             QJsonValue(""), QJsonValue("http://x"), QJsonValue(QJsonArray{1, "a", QJsonValue()}),
                                             QJsonValue(QJsonObject{{"_seconds", "x"}}), QJsonValue(QString(3000, u'ộ'))};
        // With code and is_deleted among the keys, a change can make a record skipped, deleted or
        // malformed as well as merely odd.
        const QStringList keys = {"code", "name_vi", "name_en", "year", "genres", "format", "last_updated",
                                  "is_deleted", "available_label_vs", "tester_label_vs", "episode_groups",
                                  "versions_json", "banner", "view_count", "arlet", "episode_count"};
        qint64 expected = 0;
        QSet<QString> stored;
        for (int batch = 0; batch < 40; ++batch) {
            QJsonArray records;
            QSet<QString> added;
            QSet<QString> removed;
            for (int i = 0; i < 100; ++i) {
                // 4000 records share 300 codes, so later batches keep meeting stored titles and
                // replace or delete them.
                QJsonObject record = sampleTitle(random.bounded(300));
                // Zero, one or two changes for each record, so some records stay as they were.
                for (int mutations = random.bounded(3); mutations > 0; --mutations)
                    record.insert(keys.at(random.bounded(keys.size())), oddValues.at(random.bounded(oddValues.size())));
                records.append(record);
            }
            const QString error = errorText(db.service.ingestTitles(recordsOf(records)));
            // Model the batch: it lands whole or not at all.
            if (error.isEmpty()) {
                // Replays the accepted batch in record order, so that the last record for a code
                // decides whether it is stored. buildRow tells which records are skipped and which
                // delete; the unbound bridge is enough, as the protected columns are not looked
                // at.
                for (const QJsonValue &value : records) {
                    const auto row = TitleIngestion::buildRow(jsonOf(value.toObject()), m_unbound);
                    if (row && row->deleted)
                        stored.remove(QString::fromUtf8(row->code));
                    else if (row)
                        stored.insert(QString::fromUtf8(row->code));
                }
            }
            expected = stored.size();
            // Checked after failed batches too, where the set of codes is unchanged and the count
            // must be as well.
            QCOMPARE(countRows(db.databasePath()), expected);
        }
        QCOMPARE(scalarOf(db.databasePath(), "PRAGMA integrity_check").toString(), "ok");
    }

    void everyRowLandsWhateverTheNumberOfBuilders_data()
    {
        QTest::addColumn<int>("builders");
        // From a single builder up to eight, to cover both no sharing at all and more builders
        // than many machines have cores.
        for (int builders : {1, 2, 3, 8})
            QTest::addRow("%d builders", builders) << builders;
    }

    void everyRowLandsWhateverTheNumberOfBuilders()
    {
        // More builders than cores make helpers claim rows while the writer decides to
        // build one itself: no row may be lost or freed before it is written.
        QFETCH(int, builders);
        QTemporaryDir dir;
        const QString path = dir.filePath("catalogue.db");
        SqliteConnection connection(path);
        // No service opens this file, so the tables have to be made here before ingest can write.
        SchemaMigrations::apply(connection);
        const QByteArray body = "{\"movies\":" + QJsonDocument(sampleTitles(0, 3000)).toJson(QJsonDocument::Compact) + "}";
        const std::optional<TitleRecordList> records = TitleRecordList::fromJson(body);
        QVERIFY(records);
        // How the builders share the work differs from run to run, so several rounds give a lost
        // row more chances to show.
        for (int round = 0; round < 4; ++round) {
            // Emptied first: rows left from the last round would hide ones that this round lost.
            connection.execute("DELETE FROM movies");
            // The return value and the rows in the file are checked separately, as one could be
            // right without the other.
            QCOMPARE(TitleIngestion::ingest(connection, *records, m_unbound, builders), 3000);
            QCOMPARE(countRows(path), 3000);
        }
    }

    void killedIngestLeavesNoneOfItsBatch()
    {
        QTemporaryDir dir;
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(ChildVariable, dir.filePath("data"));
        child.setProcessEnvironment(environment);
        // Starts this same program; the variable set above sends it into runIngestChild instead of
        // the tests.
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        // Building the long batch takes the child a while, and longer in an instrumented build.
        QVERIFY(child.waitForReadyRead(180000 * testTimeFactor()));
        // The whole output is compared, so the child must print nothing else to standard output
        // before this point.
        QCOMPARE(child.readAll().trimmed(), QByteArray("committed"));
        const QString path = dir.filePath("data/QuilloraDatabase.db");
        // Kill once the long batch has begun writing: its journal exists.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path + "-journal") || QFile::exists(path + "-wal"), 60000);
        // Lets the batch get further into its writing. SIGKILL cannot be caught, so the child gets
        // no chance to roll back or close the file.
        QTest::qWait(300);
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished());
        // Death by a signal is reported as a crash. A normal exit would mean that the child ended
        // before the kill and the test proved nothing.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        // Just the ten rows of the first batch: SQLite discards the unfinished transaction when
        // the file is next opened.
        QCOMPARE(countRows(path), 10);
        QCOMPARE(scalarOf(path, "PRAGMA integrity_check").toString(), "ok");
    }
};

// Written out instead of using a QTEST macro, because the program has to choose between its two
// roles before any test starts.
int main(int argc, char **argv)
{
    // Comes before the application object is made, since the child creates its own and a process
    // may hold just one.
    if (qEnvironmentVariableIsSet(ChildVariable.toUtf8().constData()))
        return runIngestChild(argc, argv);
    QCoreApplication app(argc, argv);
    TitleIngestionTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TitleIngestionTest.moc"

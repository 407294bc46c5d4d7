/*
 * Checks what the catalogue queries return: filters, sort orders, searches, paging, rankings and
 * linked titles. Tests that read a database ingest a small catalogue into a fresh TestDatabase,
 * await the service's coroutines and compare the codes of the rows with a list written in the
 * expected order. Row order is therefore part of what is tested, and it rests on the change times
 * that the catalogue helper hands out. A few tests open a second connection to the same file, to
 * drop an index or a table behind the service, or to run a reference query on a copy.
 */
#include "DataTestSupport.h"

#include "data/CatalogueFilters.h"
#include "platform/PreferenceKeys.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

namespace {

// Titles whose change times give a known "newest" order: later in the list is newer.
QJsonArray catalogue(const QList<QJsonObject> &titles)
{
    // The clock moves on only for titles without a time of their own, so three plain titles get
    // 1000, 1001 and 1002, and a title with an explicit time between them uses none up. The loop
    // variable is a copy because the insert must not touch the caller's list.
    QJsonArray records;
    qint64 time = 1000;
    for (QJsonObject title : titles) {
        if (!title.contains("last_updated_ms"))
            title.insert("last_updated_ms", time++);
        records.append(title);
    }
    return records;
}

// The first page and the count of a search, asked for apart and in one job.
void verifySearch(DatabaseService &service, const QString &query, const QString &field, const QStringList &expected)
{
    // The expected list must name every match, not just a page of them, because its size is also
    // compared with the total count. Cases whose matches overflow the first page need separate
    // checks, as in searchPages.
    QCOMPARE(codesOf(QCoro::waitFor(service.searchTitles(query, field, "newest", 0))), expected);
    QCOMPARE(QCoro::waitFor(service.countSearchMatches(query, field)), qint64(expected.size()));
    const DatabaseService::SearchFirstPage first = QCoro::waitFor(service.searchFirstPage(query, field, "newest"));
    QCOMPARE(codesOf(first.rows), expected);
    QCOMPARE(first.total, qint64(expected.size()));
}

// The fields are taken by value so that the code can be added to them. A "code" entry already
// among them would be replaced by the argument.
QJsonObject title(const char *code, QJsonObject fields = {})
{
    fields.insert("code", code);
    return fields;
}

}

class CatalogueQueriesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The expected lists follow the six titles ingested in filters(): "film" is stored first with
    // time 1000 and "anime" last with 1005, so newest first runs from "anime" down to "film".
    void filters_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QStringList>("expected");  // newest first
        QTest::addRow("all") << "" << "" << QStringList{"anime", "nullcount", "zero", "series", "shortseries", "film"};
        // Either sign of a movie is enough: "film" has the format Movie despite its 12 episodes,
        // and "shortseries" has the format TV but exactly one episode.
        QTest::addRow("movie") << "movie" << "" << QStringList{"shortseries", "film"};
        // "zero" counts as a series, but "nullcount" does not: it has no episode count, and in SQL
        // a comparison with NULL is not true. It is missing from the movie row as well, so the two
        // types together do not cover the catalogue.
        QTest::addRow("series") << "series" << "" << QStringList{"anime", "zero", "series"};
        // "anime" is found through its group name and "nullcount" through its genre "Nhật Bản".
        QTest::addRow("anime") << "" << "Anime" << QStringList{"anime", "nullcount"};
        QTest::addRow("movies and animes") << "" << "MoviesAndAnimes"
                                           << QStringList{"anime", "nullcount", "shortseries", "film"};
        // Another category keeps titles with no "Anime" in genres or group name. "nullcount"
        // passes that check although the Anime category also lists it, so the two categories
        // overlap.
        QTest::addRow("other category") << "" << "Hoạt Hình Trung Quốc"
                                        << QStringList{"nullcount", "zero", "series", "shortseries", "film"};
        QTest::addRow("series of another category") << "series" << "Hoạt Hình Trung Quốc" << QStringList{"zero", "series"};
    }

    void filters()
    {
        QFETCH(QString, type);
        QFETCH(QString, category);
        QFETCH(QStringList, expected);
        TestDatabase db;
        db.ingest(catalogue({
            title("film", {{"format", "Movie"}, {"episode_count", 12}, {"genres", "Hành động"}, {"group_name", "HH3D"}}),
            title("shortseries", {{"format", "TV"}, {"episode_count", 1}, {"genres", ""}, {"group_name", ""}}),
            title("series", {{"format", "TV"}, {"episode_count", 24}, {"genres", "Tiên hiệp"}, {"group_name", "HH3D"}}),
            title("zero", {{"format", "TV"}, {"episode_count", 0}, {"genres", "Hài"}, {"group_name", ""}}),
            title("nullcount", {{"format", "TV"}, {"genres", "Nhật Bản"}, {"group_name", ""}}),
            title("anime", {{"format", "TV"}, {"episode_count", 12}, {"genres", "Hài"}, {"group_name", "Anime"}}),
        }));
        const QList<MovieRow> rows = QCoro::waitFor(db.service.latestTitles(20, std::nullopt, type, category));
        QCOMPARE(codesOf(rows), expected);
        // The first row becomes the key for the next page, so the filter must hold together with
        // the paging condition. For "movie" the list is shortseries, film, and the page after
        // shortseries is film alone. Taking the first row is valid because QCOMPARE leaves the
        // test on a mismatch and no expected list is empty.
        const auto afterFirst = DatabaseService::NewestKey::of(rows.first());
        QCOMPARE(codesOf(QCoro::waitFor(db.service.latestTitles(2, afterFirst, type, category))), expected.mid(1, 2));
    }

    void latestTitlesBreakTiesByStorageOrder()
    {
        TestDatabase db;
        // Stored in this order: "a" first. Equal change times for all but "newest".
        db.ingest(catalogue({title("a", {{"last_updated_ms", 500}}), title("b", {{"last_updated_ms", 500}}),
                             title("newest", {{"last_updated_ms", 900}}), title("c", {{"last_updated_ms", 500}}),
                             title("oldest", {{"last_updated_ms", 100}})}));
        // The three titles at time 500 come out as c, b, a, the reverse of the order they were
        // stored in: among equal times the later row counts as newer.
        const QStringList expected{"newest", "c", "b", "a", "oldest"};
        QCOMPARE(codesOf(QCoro::waitFor(db.service.latestTitles(10))), expected);
        QCOMPARE(codesOf(QCoro::waitFor(db.service.pagedTitles("newest", 10))), expected);
        // Pages cut the same order: no title twice, none skipped.
        QStringList paged;
        // An empty key asks for the first page. The pages are newest and c, then b and a, then
        // oldest. The first cut falls between c and b, which share the time 500, so a key holding
        // the time alone would skip or repeat titles there.
        std::optional<DatabaseService::NewestKey> after;
        for (int page = 0; page < 3; ++page) {
            const QList<MovieRow> rows = QCoro::waitFor(db.service.latestTitles(2, after));
            paged << codesOf(rows);
            after = DatabaseService::NewestKey::of(rows.last());
        }
        QCOMPARE(paged, expected);
        // The same rows without the newest-first index.
        SqliteConnection(db.databasePath()).execute("DROP INDEX movies_newest");
        QCOMPARE(codesOf(QCoro::waitFor(db.service.latestTitles(10))), expected);
    }

    void filterTextIsExact()
    {
        // With no filter the condition is still a valid expression, so it can stand after WHERE,
        // and further conditions are joined to it with AND.
        QCOMPARE(CatalogueFilters::filterConditions({}, {}), "1=1");
        QCOMPARE(CatalogueFilters::filterConditions("movie", "Hoạt Hình Trung Quốc"),
                 "1=1 AND (format LIKE '%Movie%' OR format LIKE '%Điện ảnh%' OR episode_count = 1) AND "
                 "(genres NOT LIKE '%Anime%' AND group_name NOT LIKE '%Anime%')");
        // Sort keys are matched without regard to case, and an unknown key falls back to newest
        // first. That order ends in _id, which settles equal times.
        QCOMPARE(CatalogueFilters::orderByForSortKey("TITLE"), "TRIM(LOWER(name_vi)) ASC");
        QCOMPARE(CatalogueFilters::orderByForSortKey("updated_at"), "last_updated_ms DESC, _id DESC");
    }

    void sortKeys_data()
    {
        QTest::addColumn<QString>("sortKey");
        QTest::addColumn<QStringList>("expected");
        QTest::addRow("newest") << "newest" << QStringList{"d", "c", "b", "a"};
        QTest::addRow("unknown") << "updated_at" << QStringList{"d", "c", "b", "a"};
        // The sorted names are trimmed and lowercased: an, bình, cá, Đông. Without the trim "
        // bình" would come first because of its leading space. "Đông" comes last because its first
        // letter lies outside ASCII and sorts after the plain letters.
        QTest::addRow("title in capitals") << "TITLE" << QStringList{"b", "a", "d", "c"};
        QTest::addRow("title desc") << "title_desc" << QStringList{"c", "d", "a", "b"};
        // Titles c and d have no year and stay behind the dated ones in both directions. Their own
        // order differs, though: d before c when descending, c before d when ascending.
        QTest::addRow("year, nulls last") << "year" << QStringList{"b", "a", "d", "c"};
        QTest::addRow("year asc") << "year_asc" << QStringList{"a", "b", "c", "d"};
    }

    void sortKeys()
    {
        QFETCH(QString, sortKey);
        QFETCH(QStringList, expected);
        TestDatabase db;
        db.ingest(catalogue({title("a", {{"name_vi", " bình"}, {"year", 2001}}),
                             title("b", {{"name_vi", "An"}, {"year", 2020}}),
                             title("c", {{"name_vi", "Đông"}}),
                             title("d", {{"name_vi", "cá"}})}));
        QCOMPARE(codesOf(QCoro::waitFor(db.service.pagedTitles(sortKey, 10))), expected);
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("expected");
        QTest::addRow("folded column") << "ngoi sao" << "name_vi" << QStringList{"star"};
        // The query is trimmed and stripped of accents and case like the stored name, and the
        // field name is matched without regard to case.
        QTest::addRow("folded query") << " Ngôi Sao " << "NAME_VI" << QStringList{"star"};
        QTest::addRow("blank name") << "  " << "name_vi" << QStringList{};
        // Codes are compared exactly, so a capital letter is enough to miss, whereas the English
        // name below is found in any case.
        QTest::addRow("code exact") << "Star" << "code" << QStringList{};
        QTest::addRow("code") << "star" << "code" << QStringList{"star"};
        QTest::addRow("blank group") << "" << "group_name" << QStringList{"moon"};
        QTest::addRow("group exact") << "HH3D" << "group_name" << QStringList{"star"};
        QTest::addRow("english") << "RED" << "name_en" << QStringList{"star"};
        QTest::addRow("genres") << "hài" << "genres" << QStringList{"moon"};
        // A field that cannot be searched is no error: the search falls back to the Vietnamese
        // name, where "trăng" finds "Trăng".
        QTest::addRow("unknown field searches name_vi") << "trăng" << "status" << QStringList{"moon"};
    }

    void search()
    {
        QFETCH(QString, query);
        QFETCH(QString, field);
        QFETCH(QStringList, expected);
        TestDatabase db;
        db.ingest(catalogue({title("star", {{"name_vi", "Ngôi Sao Đỏ"}, {"name_en", "Red Star"}, {"group_name", "HH3D"}}),
                             title("moon", {{"name_vi", "Trăng"}, {"group_name", ""}, {"genres", QJsonArray{"Hài"}}})}));
        verifySearch(db.service, query, field, expected);
    }

    // "%", "_" and "\" typed into the search box match only themselves, in the folded name
    // search and in the plain column search alike.
    void searchWildcardsAreLiteral_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("expected");
        QTest::addRow("percent") << "100%" << "name_vi" << QStringList{"percent"};
        // The counterpart to the row above: without the percent sign both names match, newer
        // first. If "%" acted as a wildcard, "100%" would give these same two titles.
        QTest::addRow("without percent") << "100" << "name_vi" << QStringList{"thousand", "percent"};
        // "plain" is the decoy here: its name folds to "kiemxsi", which an underscore acting as a
        // wildcard would match too.
        QTest::addRow("underscore") << "kiem_si" << "name_vi" << QStringList{"underscore"};
        QTest::addRow("backslash") << "c\\d" << "name_vi" << QStringList{"backslash"};
        QTest::addRow("percent in english") << "100%" << "name_en" << QStringList{"percent"};
        QTest::addRow("underscore in english") << "a_b" << "name_en" << QStringList{"underscore"};
    }

    void searchWildcardsAreLiteral()
    {
        QFETCH(QString, query);
        QFETCH(QString, field);
        QFETCH(QStringList, expected);
        TestDatabase db;
        db.ingest(catalogue({title("percent", {{"name_vi", "Sức Mạnh 100%"}, {"name_en", "Power 100%"}}),
                             title("thousand", {{"name_vi", "Sức Mạnh 1000"}, {"name_en", "Power 1000"}}),
                             title("underscore", {{"name_vi", "Kiếm_Sĩ"}, {"name_en", "a_b"}}),
                             title("plain", {{"name_vi", "KiếmXSĩ"}, {"name_en", "axb"}}),
                             title("backslash", {{"name_vi", "C\\D"}})}));
        verifySearch(db.service, query, field, expected);
    }

    void nameSearchGivesTheRowsOfThePlainQuery()
    {
        TestDatabase db;
        // The fixed seed gives the same 600 titles on each run, so a failure can be repeated. The
        // words mix accents, capitals, a leading space and wildcard characters.
        QRandomGenerator random(4242);
        const QStringList words{"Ngôi", "SAO", "đỏ", "Đấu", "phá", "a", "Thần", "Mộ", " Long", "x_%", "Phần 2", "ANH"};
        QJsonArray records;
        for (int i = 0; i < 600; ++i) {
            QStringList name;
            // The upper bound is exclusive, so a name has one to three words.
            for (int w = random.bounded(1, 4); w > 0; --w)
                name << words.at(random.bounded(words.size()));
            // With 600 titles over 40 possible times, about 15 share each one, so nearly every
            // page cut depends on the tie order.
            QJsonObject record{{"code", QString("c%1").arg(i)},
                               {"name_vi", name.join(' ')},
                               {"last_updated_ms", qint64(random.bounded(40))}};  // many equal times
            if (random.bounded(3) > 0)
                record.insert("year", 2000 + random.bounded(5));  // many equal years, some NULL
            records.append(record);
        }
        db.ingest(records);
        // The plain query, run on a copy of the file without the search index.
        const QString plainCopy = db.dir.filePath("plain.db");
        // The index is dropped in the copy alone. The service keeps its own file with the index in
        // place, so the two sides can reach the same rows by different routes.
        QVERIFY(QFile::copy(db.databasePath(), plainCopy));
        SqliteConnection plain(plainCopy);
        plain.execute("DROP INDEX movies_name_search");

        for (const QString query : {"a", "Đấu", "ngoi sao", " SAO ", "x_%", "phan 2", "zzz"}) {
            const auto condition = CatalogueFilters::searchCondition(query, "name_vi");
            for (const QString sortKey : {"newest", "title", "title_desc", "year", "year_asc"}) {
                // Pages are counted from 0 and hold 18 rows, so page 7 starts at offset 126. Rare
                // queries have run out by then, and "zzz" has no rows at all; both sides must then
                // agree on an empty list.
                for (const int page : {0, 1, 7}) {
                    // The three texts are put in together, which leaves %4 for the offset. The
                    // search text itself is bound as a parameter and never becomes part of the
                    // SQL.
                    SqliteStatement statement(plain, QString("SELECT %1 FROM movies WHERE %2 ORDER BY %3 LIMIT 18 OFFSET %4")
                                                         .arg(DatabaseService::selectedColumns(DatabaseService::Columns::Card),
                                                              condition->where, CatalogueFilters::orderByForSortKey(sortKey))
                                                         .arg(18 * page));
                    statement.bindText(1, condition->argument);
                    QList<QVariantMap> expected;
                    while (statement.step())
                        expected << statement.row();
                    const QList<MovieRow> actual = QCoro::waitFor(db.service.searchTitles(query, "name_vi", sortKey, page));
                    // Whole rows are compared, with their columns and their order, not just the
                    // codes. The message names the failing combination, since one test runs 7
                    // queries by 5 sort keys by 3 pages.
                    QVERIFY2(actual == expected, qPrintable(QString("%1 / %2 / page %3").arg(query, sortKey).arg(page)));
                }
            }
        }
    }

    void searchPages()
    {
        TestDatabase db;
        QList<QJsonObject> titles;
        // The byte array behind constData() is a temporary that lives until the end of this
        // statement, long enough for title() to copy the text into its JSON object.
        for (int i = 0; i < 40; ++i)
            titles << title(QByteArray::number(i).prepend("p").constData(), {{"name_vi", QString("Phần %1").arg(i)}});
        db.ingest(catalogue(titles));
        const QList<MovieRow> third = QCoro::waitFor(db.service.searchTitles("phan", "name_vi", "newest", 2));
        QCOMPARE(codesOf(third), QStringList({"p3", "p2", "p1", "p0"}));  // rows 37 to 40: OFFSET 36
        // The count covers all matches and does not depend on the page asked for.
        QCOMPARE(QCoro::waitFor(db.service.countSearchMatches("phan", "name_vi")), 40);
    }

    void rowsCarryTypedColumns()
    {
        TestDatabase db;
        db.ingest(catalogue({title("x", {{"name_vi", "X"}, {"year", 2020}})}));
        const auto row = QCoro::waitFor(db.service.titleByCode("x"));
        // Stops the test before the empty result would be dereferenced below.
        QVERIFY(row);
        QCOMPARE(row->value("year").typeId(), QMetaType::LongLong);
        QCOMPARE(row->value("name_vi").typeId(), QMetaType::QString);
        // The record had no such field, so a stored title starts out as not a favourite.
        QCOMPARE(row->value("is_favorite"), QVariant(qint64(0)));
        QVERIFY(!row->contains("status"));  // NULL is absent
        QVERIFY(!QCoro::waitFor(db.service.titleByCode("y")));
    }

    void rankingsAreCachedForADay()
    {
        TestDatabase db;
        QList<QJsonObject> titles;
        for (int i = 0; i < 12; ++i)
            titles << title(QByteArray::number(i).prepend("n").constData());
        db.ingest(catalogue(titles));
        // No title has views yet, so the ranking falls back to the ten newest: n11 down to n2.
        const QStringList newest = codesOf(QCoro::waitFor(db.service.topRanked()));
        QCOMPARE(newest.size(), 10);
        QCOMPARE(newest.first(), "n11");

        // n0 is the oldest title and outside those ten, so a ranking computed afresh would have to
        // look different.
        QCoro::waitFor(db.service.incrementViewCount("n0"));
        QCoro::waitFor(db.service.incrementViewCount("n0"));
        QCoro::waitFor(db.service.incrementViewCount(""));
        QCOMPARE(codesOf(QCoro::waitFor(db.service.topRanked())), newest);  // still the cached list

        const qint64 twoDaysAgo = QDateTime::currentMSecsSinceEpoch() - 2 * 24 * 3600 * 1000LL;
        // The age of the cache is judged by this preference, so moving it back two days makes the
        // next call query again. Once a title has views, the ranking holds only viewed titles: n0,
        // with its 2 views.
        db.preferences.setInt(PreferenceKeys::LastRankingsFetchTime, twoDaysAgo);
        const QList<MovieRow> ranked = QCoro::waitFor(db.service.topRanked());
        QCOMPARE(codesOf(ranked), QStringList({"n0"}));
        QCOMPARE(ranked.first().value("view_count"), QVariant(qint64(2)));
        QVERIFY(*db.preferences.getInt(PreferenceKeys::LastRankingsFetchTime) > twoDaysAgo);
    }

    void linkedTitles()
    {
        TestDatabase db;
        db.ingest(catalogue({title("p1", {{"linked", "work"}}), title("p2", {{"linked", "work"}}),
                             title("odd", {{"linked", "N/A"}})}));
        // Linked titles come in the order they were stored, not newest first. The related titles
        // are the same list without the one being shown.
        QCOMPARE(codesOf(QCoro::waitFor(db.service.titlesByLinkedKey("work"))), QStringList({"p1", "p2"}));
        QCOMPARE(codesOf(QCoro::waitFor(db.service.relatedTitles("work", "p1"))), QStringList({"p2"}));
        // "N/A" marks a title without links, in either case. A title does carry that text here,
        // yet it must not be grouped with others through it.
        QVERIFY(QCoro::waitFor(db.service.titlesByLinkedKey("N/A")).isEmpty());
        QVERIFY(QCoro::waitFor(db.service.titlesByLinkedKey("n/a")).isEmpty());
        QVERIFY(QCoro::waitFor(db.service.titlesByLinkedKey("")).isEmpty());
    }

    void listErrorsGiveEmptyResults()
    {
        TestDatabase db;
        db.open();
        // A failing list query is turned into an empty list instead of an exception, so the caller
        // cannot tell it from a query without matches.
        QVERIFY(QCoro::waitFor(db.service.pagedTitles("newest", 10, 0, "no_such_column = ?", {1})).isEmpty());
        {
            // The inner scope closes this connection before the service queries the file again.
            SqliteConnection other(db.databasePath());
            other.execute("DROP TABLE movies");
        }
        QCOMPARE(QCoro::waitFor(db.service.countSearchMatches("a", "name_vi")), 0);
        const DatabaseService::SearchFirstPage first = QCoro::waitFor(db.service.searchFirstPage("a", "name_vi", "newest"));
        QCOMPARE(first.total, 0);
        QVERIFY(first.rows.isEmpty());
        QVERIFY(QCoro::waitFor(db.service.topRanked()).isEmpty());
        // These two calls do pass the error on, unlike the paged list, search and ranking calls
        // above. Callers have to be ready for an exception from them.
        QVERIFY(errorText(db.service.titleByCode("a")).contains("no such table"));
        QVERIFY(errorText(db.service.latestTitles(10)).contains("no such table"));
    }
};

// Sets up a QCoreApplication without a GUI; waiting for a coroutine needs its event loop. The moc
// include below is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(CatalogueQueriesTest)
#include "CatalogueQueriesTest.moc"

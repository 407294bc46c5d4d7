/*
 * Tests the data side of the list and search screens, from plain layout rules up to models that
 * load pages from a test database. EntryListModel holds a flat run of cells, CardRowsModel cuts
 * such a run into rows of cards, and CategoryListModel and SearchResultsModel fill one page by
 * page. Their tests keep one order: ingest, set the type and group or the query, call
 * componentComplete() for the first load, then page on with loadMore() or scrolled(). settle() is
 * what lets a check wait for a load to finish.
 */
#include "unit/data/DataTestSupport.h"

#include "screens/catalogue/CardRowsModel.h"
#include "screens/catalogue/CardRules.h"
#include "screens/catalogue/CategoryListModel.h"
#include "screens/catalogue/ListRules.h"
#include "screens/catalogue/PreviewDescription.h"
#include "screens/catalogue/SearchResultsModel.h"

#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// `count` titles of one group, each newer than the one before (from `firstUpdate` on);
// films when `film`.
QJsonArray titles(int count, const QString &group, bool film, const QString &codePrefix = QStringLiteral("t"),
                  qint64 firstUpdate = 1000)
{
    QJsonArray records;
    for (int i = 0; i < count; ++i) {
        // Padding to three digits keeps t002 before t010, so text order and index order agree.
        records.append(QJsonObject{{"code", QStringLiteral("%1%2").arg(codePrefix).arg(i, 3, 10, QChar('0'))},
                                   {"name_vi", QStringLiteral("Phim %1").arg(i, 3, 10, QChar('0'))},
                                   {"group_name", group},
                                   {"format", film ? "Movie, Vietsub" : "Vietsub"},
                                   {"episode_count", film ? 1 : 12},
                                   {"last_updated_ms", firstUpdate + i}});
    }
    return records;
}

QJsonObject named(const QString &code, const QString &name, qint64 updated, const QString &linked = {})
{
    return QJsonObject{{"code", code}, {"name_vi", name}, {"format", "Vietsub"}, {"episode_count", 12},
                       {"last_updated_ms", updated}, {"linked", linked}};
}

QStringList namesOf(const EntryListModel *model)
{
    QStringList names;
    for (const QVariant &entry : model->entries()) {
        const QVariantMap map = entry.toMap();
        // A folder has its name in title, a single title in name_vi. Reading both lets one list of
        // names show what was folded and where it stands.
        names << (map.value("type") == "folder" ? map.value("title") : map.value("name_vi")).toString();
    }
    return names;
}

QVariantList entries(int from, int count)
{
    QVariantList list;
    // The code is the entry's number, so a code found in a row tells which position the entry had.
    for (int i = from; i < from + count; ++i)
        list << QVariantMap{{"code", QString::number(i)}};
    return list;
}

QVariantList rowCards(const CardRowsModel &rows, int row)
{
    return rows.data(rows.index(row), CardRowsModel::CardsRole).toList();
}

bool rowSpinner(const CardRowsModel &rows, int row)
{
    return rows.data(rows.index(row), CardRowsModel::SpinnerRole).toBool();
}

// The spy is placed before start() runs, so an immediate answer and a later one both count. A
// failed QVERIFY returns from this helper alone; the calling test goes on to its own checks.
template <typename Model>
void settle(Model &model, const std::function<void()> &start)
{
    QSignalSpy settled(&model, &Model::settled);
    start();
    QVERIFY(!settled.isEmpty() || settled.wait(20000));  // an answer may come before start() returns
}

}

class ListScreensTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs gridColumns() once for each row added in this _data slot. Values are fetched by
    // column name, so the names here and in QFETCH must agree.
    void gridColumns_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("columns");
        // These widths fit one column per 190, rounded down and held between 2 and 8: 1000 / 190
        // gives 5, 1519 / 190 gives 7 and 1520 / 190 gives 8. 379 / 190 would give 1 and is raised
        // to 2.
        QTest::addRow("1000") << 1000.0 << 5;
        QTest::addRow("300: at least 2") << 300.0 << 2;
        QTest::addRow("2000: at most 8") << 2000.0 << 8;
        QTest::addRow("379") << 379.0 << 2;
        QTest::addRow("380") << 380.0 << 2;
        QTest::addRow("1519") << 1519.0 << 7;
        QTest::addRow("1520") << 1520.0 << 8;
    }
    void gridColumns()
    {
        QFETCH(double, width);
        QFETCH(int, columns);
        QCOMPARE(ListRules().gridColumns(width), columns);
    }

    void cardRowsLayOutCellsInRows_data()
    {
        QTest::addColumn<int>("entryCount");
        QTest::addColumn<bool>("spinner");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("lastRowEntries");
        QTest::addColumn<bool>("lastRowSpinner");
        // The spinner takes a cell of its own. 45 entries and a spinner are 46 cells, so 5 columns
        // need 10 rows and the last holds no entry. 20 entries and a spinner in 8 columns are 21
        // cells in 3 rows, the last with 4 entries and the spinner.
        QTest::newRow("full rows, then the spinner alone") << 45 << true << 5 << 10 << 0 << true;
        QTest::newRow("full rows, no spinner") << 45 << false << 5 << 9 << 5 << false;
        QTest::newRow("spinner after a short row") << 20 << true << 8 << 3 << 4 << true;
        QTest::newRow("one short row") << 3 << false << 8 << 1 << 3 << false;
        QTest::newRow("nothing") << 0 << false << 5 << 0 << 0 << false;
    }

    void cardRowsLayOutCellsInRows()
    {
        QFETCH(int, entryCount);
        QFETCH(bool, spinner);
        QFETCH(int, columns);
        EntryListModel cells;
        cells.replace(entries(0, entryCount));
        cells.setSpinner(spinner);
        CardRowsModel rows;
        rows.setColumns(columns);
        rows.setCells(&cells);
        // QTEST compares with the column of that name in the current data row.
        QTEST(rows.rowCount(), "rows");
        // With no rows, last would be -1 and there would be no row 0 to read below.
        if (rows.rowCount() == 0)
            return;
        const int last = rows.rowCount() - 1;
        QTEST(int(rowCards(rows, last).size()), "lastRowEntries");
        QTEST(rowSpinner(rows, last), "lastRowSpinner");
        QCOMPARE(rowCards(rows, 0).first().toMap().value("code"), "0");
        // The spinner follows the last entry, so no row before the last may show it.
        for (int row = 0; row < last; ++row)
            QVERIFY(!rowSpinner(rows, row));
    }

    // A row hands its cards what they show, computed once here; the entries themselves
    // (a collection with its items) are given by cell when a card is opened.
    void cardRowsGiveWhatCardsShow()
    {
        // Each member feeds a card value checked below: the name is split into title and suffix,
        // and f_video gives the two ribbons. There is no episode count, so the progress text says
        // the title is still to come although its status makes it airing.
        const QVariantMap title{{"code", "a"}, {"name_vi", "Đấu Phá - Season 2"}, {"f_video", "Remake, 10bit"},
                                {"status", "Đang Chiếu"}, {"thumbnail_1", "https://img/a.jpg"}, {"view_count", 7}};
        // Both rows share the key K and fold into one folder. The second has no poster, so the
        // folder's picture can only be that of b.
        const QVariantList folded = CardRules::groupByLinkedKey(
            {QVariantMap{{"code", "b"}, {"name_vi", "B"}, {"linked", "K"}, {"thumbnail_1", "https://img/b.jpg"}},
             QVariantMap{{"code", "c"}, {"name_vi", "C"}, {"linked", "K"}}});
        EntryListModel cells;
        cells.replace(QVariantList{title} + folded);
        CardRowsModel rows;
        rows.setColumns(4);
        rows.setCells(&cells);

        const QVariantList cards = rowCards(rows, 0);
        QCOMPARE(cards.size(), 2);
        const QVariantMap card = cards.at(0).toMap();
        QCOMPARE(card.value("name").toString(), "Đấu Phá - Season 2");
        QCOMPARE(card.value("title").toString(), "Đấu Phá");
        QCOMPARE(card.value("suffix").toString(), "Season 2");
        QCOMPARE(card.value("ribbons").toStringList(), (QStringList{"remake", "quality"}));
        QCOMPARE(card.value("progress").toString(), "Sắp chiếu");
        QVERIFY(card.value("airing").toBool());
        QCOMPARE(card.value("poster").toString(), "https://img/a.jpg");
        QCOMPARE(card.value("viewCount").toLongLong(), 7);
        QCOMPARE(card.value("code").toString(), "a");

        const QVariantMap collection = cards.at(1).toMap();
        QCOMPARE(collection.value("type").toString(), "folder");
        QCOMPARE(collection.value("title").toString(), "Tuyển Tập K");
        QCOMPARE(collection.value("count").toInt(), 2);
        QCOMPARE(collection.value("thumbnail").toString(), "https://img/b.jpg");
        QVERIFY(!collection.contains("items"));

        QCOMPARE(rows.entryAt(0).toMap(), title);
        QCOMPARE(rows.entryAt(1).toMap().value("items").toList().size(), 2);
        // There are two cells, so 2 and -1 lie just outside either end and give an invalid
        // QVariant.
        QVERIFY(!rows.entryAt(2).isValid());
        QVERIFY(!rows.entryAt(-1).isValid());

        // A badge given or taken updates the cards in place; the same codes again change nothing.
        QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
        rows.setBadged({"a"});
        QCOMPARE(changed.size(), 1);
        QVERIFY(rowCards(rows, 0).at(0).toMap().value("newEpisode").toBool());
        // The ribbon for the badge goes in front of those the title has by itself.
        QCOMPARE(rowCards(rows, 0).at(0).toMap().value("ribbons").toStringList(), (QStringList{"new", "remake", "quality"}));
        rows.setBadged({"a"});
        QCOMPARE(changed.size(), 1);
        rows.setBadged({});
        QCOMPARE(changed.size(), 2);
        QVERIFY(!rowCards(rows, 0).at(0).toMap().value("newEpisode").toBool());
    }

    // A list holds its entries compactly and gives each back as it came: card columns as the
    // card query reads them (text, integers, NULL ones absent), and any other member or type
    // as it is.
    void listEntriesGiveBackWhatTheyHold_data()
    {
        QTest::addColumn<QVariantMap>("entry");
        // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold; a store that
        // went through double would give back 9007199254740992. The change time needs more than 32
        // bits.
        QTest::newRow("a card row") << QVariantMap{
            {"code", "dau-pha"}, {"name_vi", "Đấu Phá Thương Khung - Phần 5"}, {"name_en", ""},
            {"thumbnail_1", "https://img/a.jpg"}, {"year", qint64(2022)}, {"episode_count", qint64(-1)},
            {"view_count", qint64(9007199254740993)}, {"last_updated_ms", qint64(1751351489000)},
            {"available_labels", R"({"Vietsub":["1","12","Full"]})"}, {"status", "Đang Chiếu"}};
        QTest::newRow("a collection") << CardRules::groupByLinkedKey(
            {QVariantMap{{"code", "b"}, {"name_vi", "B"}, {"linked", "K"}},
             QVariantMap{{"code", "c"}, {"name_vi", "C"}, {"linked", "K"}, {"year", qint64(2001)}}}).first().toMap();
        // Known card columns with unusual types: a number as code, text as year, a fraction, a
        // list and an invalid value. None may be turned into the type the column has in a card
        // row.
        QTest::newRow("other types and members") << QVariantMap{
            {"code", 12}, {"year", "2020"}, {"view_count", 1.5}, {"format", QVariantList{"Vietsub", "TM"}},
            {"status", QVariant()}, {"description", "Mô tả"}, {"is_favorite", qint64(1)}};
        QTest::newRow("nothing") << QVariantMap();
    }

    void listEntriesGiveBackWhatTheyHold()
    {
        QFETCH(QVariantMap, entry);
        EntryListModel cells;
        cells.replace({entry});
        // One entry goes in by replace() and one by append(), so both ways in are checked against
        // the same original.
        cells.append({entry});
        for (int cell = 0; cell < 2; ++cell) {
            const QVariantMap held = cells.entryAt(cell).toMap();
            QCOMPARE(held, entry);
            // QVariant compares numbers by value across types, so an int 12 that came back as a
            // qint64 would pass the map comparison. The type ids have to be compared as well.
            for (auto member = entry.cbegin(); member != entry.cend(); ++member)
                QCOMPARE(held.value(member.key()).typeId(), member.value().typeId());
        }
        // The same entry again is no change.
        QSignalSpy changed(&cells, &QAbstractItemModel::dataChanged);
        cells.replace({entry, entry});
        QCOMPARE(changed.size(), 0);
    }

    // A page arriving touches only the row it completes and adds rows at the end, one per
    // frame, so a list keeps (and recycles) the rows it built and binds one row at a time;
    // the same for the spinner leaving and a reorder.
    void cardRowsFollowPagesInPlace()
    {
        EntryListModel cells;
        cells.replace(entries(0, 20));
        cells.setSpinner(true);
        CardRowsModel rows;
        // Watches the model from here on, checks its signals and indexes at each change and turns
        // a breach into a test failure.
        QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
        rows.setColumns(8);
        rows.setCells(&cells);
        // 21 cells in rows of 8: rows 0 and 1 are full, row 2 has entries 16 to 19 and the
        // spinner.
        QCOMPARE(rows.rowCount(), 3);

        // The spies start after the set-up, so they count just what the steps below cause.
        QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
        // 40 entries and the spinner are 41 cells, which need 6 rows. Row 2 fills up in place and
        // row 3 is there as soon as append() returns; rows 4 and 5 come later through the event
        // loop.
        cells.append(entries(20, 20));
        QCOMPARE(rows.rowCount(), 4);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 2);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 2);
        QCOMPARE(rowCards(rows, 2).size(), 8);
        QVERIFY(!rowSpinner(rows, 3));
        QTRY_COMPARE(rows.rowCount(), 6);
        QCOMPARE(inserted.size(), 3);
        for (int i = 0; i < 3; ++i) {
            // Arguments 1 and 2 of rowsInserted are the first and last new row. Equal values mean
            // one row per signal, here rows 3, 4 and 5.
            QCOMPARE(inserted.at(i).at(1).toInt(), 3 + i);
            QCOMPARE(inserted.at(i).at(2).toInt(), 3 + i);
        }
        QCOMPARE(changed.size(), 1);
        QVERIFY(rowSpinner(rows, 5));
        // Leaves time for three more rows, to show that the model stops adding once it has all 6.
        QTest::qWait(3 * CardRowsModel::RowIntervalMs);
        QCOMPARE(inserted.size(), 3);

        changed.clear();
        // Row 5 held the spinner alone. Its leaving removes that row and touches no other, since
        // the 40 entries fill 5 rows exactly.
        cells.setSpinner(false);
        QCOMPARE(rows.rowCount(), 5);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.first().at(1).toInt(), 5);
        QVERIFY(changed.isEmpty());
        QVERIFY(!rowSpinner(rows, 4));

        QVariantList reordered = cells.entries();
        std::reverse(reordered.begin(), reordered.end());
        // The same number of entries in another order: one signal covers rows 0 to 4, with nothing
        // inserted and no reset.
        cells.replace(reordered);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 0);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 4);
        QCOMPARE(rowCards(rows, 0).first().toMap().value("code"), "39");
        QCOMPARE(inserted.size(), 3);
        QCOMPARE(reset.size(), 0);

        // Another column count moves cells from row to row throughout, so this is the one step
        // where a reset is expected: 40 / 5 = 8 rows.
        rows.setColumns(5);
        QCOMPARE(reset.size(), 1);
        QCOMPARE(rows.rowCount(), 8);

        // New content shows all its rows at once.
        cells.replace(entries(100, 60));
        // 60 / 5 = 12 rows, counted right after replace() with no wait, unlike the rows that
        // append() adds over time.
        QCOMPARE(rows.rowCount(), 12);
        QCOMPARE(rowCards(rows, 11).last().toMap().value("code"), "159");
    }

    // List rows come without the description: the preview reads it by code when it opens.
    void previewReadsTheDescriptionByCode()
    {
        TestDatabase db;
        QJsonObject described = named("d", "Có giới thiệu", 1000);
        described.insert("description", "Một câu chuyện.");
        db.ingest({described, named("n", "Không giới thiệu", 1001)});
        // The newest title comes first, so n (1001) is row 0 and d (1000) is row 1, the one whose
        // description is in the database but not in the row.
        const QList<MovieRow> rows = QCoro::waitFor(db.service.latestTitles(20, std::nullopt, {}, {}, DatabaseService::Columns::Card));
        QCOMPARE(rows.size(), 2);
        QVERIFY(!rows.at(1).contains("description"));

        PreviewDescription description(db.service);
        QSignalSpy changed(&description, &PreviewDescription::textChanged);
        description.setRow(rows.at(1));  // the answer may already be there when it is awaited
        QTRY_COMPARE(description.text(), "Một câu chuyện.");
        description.setRow({{"code", "missing"}});
        QTRY_COMPARE(description.text(), "Không có giới thiệu cho phim này.");
        description.setRow({{"code", "d"}, {"description", "Của hàng."}});  // a whole row: its own text, at once
        // Compared without polling, as is the empty row below: neither text may depend on a query.
        QCOMPARE(description.text(), "Của hàng.");
        description.setRow({});
        QCOMPARE(description.text(), "Không có giới thiệu cho phim này.");
    }

    void cellAfter_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("step");
        QTest::addColumn<QVariantMap>("next");  // empty: leaves the grid
        const auto cell = [](int row, int column) { return QVariantMap{{"row", row}, {"column", column}}; };
        // 20 cards in rows of 8: two full rows, then 4.
        QTest::addRow("along a row") << 0 << 0 << 1 << cell(0, 1);
        // A card's index is row * 8 + column. (0, 7) is 7, and one step on is 8, which is row 1,
        // column 0. The last card is 19 at (2, 3), so a step to 20 leaves the grid, as does a step
        // to -1 from the first.
        QTest::addRow("row end to the next row") << 0 << 7 << 1 << cell(1, 0);
        QTest::addRow("row start back to the row before") << 1 << 0 << -1 << cell(0, 7);
        QTest::addRow("to the last card") << 2 << 2 << 1 << cell(2, 3);
        QTest::addRow("past the last card") << 2 << 3 << 1 << QVariantMap();
        QTest::addRow("before the first card") << 0 << 0 << -1 << QVariantMap();
    }
    void cellAfter()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(int, step);
        QTEST(ListRules().cellAfter(row, column, step, 8, 20), "next");
    }

    void sortMenu()
    {
        QStringList keys, labels;
        for (const QVariant &option : ListRules().sortOptions()) {
            keys << option.toMap().value("key").toString();
            labels << option.toMap().value("label").toString();
        }
        // Compared in menu order, so a key and its label must stand at the same position in both
        // lists.
        QCOMPARE(keys, (QStringList{"newest", "year_asc", "title", "title_desc"}));
        QCOMPARE(labels, (QStringList{"Mới nhất", "Cũ nhất", "Tên A-Z", "Tên Z-A"}));
        QCOMPARE(ListRules::sortLabel("title_desc"), "Tên Z-A");
        QCOMPARE(ListRules::sortLabel("year"), "Sắp xếp");  // a key the menu does not list
    }

    void pageMarginsAndSearchWidth()
    {
        ListRules rules;
        // The margin changes at exactly 600: 599 still has the small one.
        QCOMPARE(rules.pageMargin(599), 8.0);
        QCOMPARE(rules.pageMargin(600), 16.0);
        // A page 1000 wide gives the grid its full width, while one of 2560 is held to 1552.
        QCOMPARE(rules.searchGridWidth(1000), 1000.0);
        QCOMPARE(rules.searchGridWidth(2560), 1552.0);
    }

    // Loaded titles and the spinner cell after the first page and after each further page.
    void categoryPaging_data()
    {
        QTest::addColumn<int>("titles");
        QTest::addColumn<QList<int>>("loaded");
        QTest::addColumn<QList<bool>>("spinner");
        // A page is 20 titles. A full page keeps the spinner, since more may follow, and a short
        // one ends the list: 45 titles come as 20, 20 and 5. The fourth step then asks once more
        // and must change nothing.
        QTest::addRow("45 titles") << 45 << QList<int>{20, 40, 45, 45} << QList<bool>{true, true, false, false};
        QTest::addRow("exactly 40: an empty third page") << 40 << QList<int>{20, 40, 40} << QList<bool>{true, true, false};
        // A full last page looks like one from the middle, so it takes a further load that brings
        // nothing before the spinner goes.
        QTest::addRow("exactly 20") << 20 << QList<int>{20, 20} << QList<bool>{true, false};
        QTest::addRow("19") << 19 << QList<int>{19} << QList<bool>{false};
        QTest::addRow("none") << 0 << QList<int>{0} << QList<bool>{false};
    }
    void categoryPaging()
    {
        QFETCH(int, titles);
        QFETCH(QList<int>, loaded);
        QFETCH(QList<bool>, spinner);
        TestDatabase db;
        // The fetched column is also called titles and hides the function of that name in this
        // scope, hence the leading colons.
        db.ingest(::titles(titles, "Anime", false));
        db.ingest(::titles(7, "Anime", true, "film"));  // another section: never listed here
        CategoryListModel list(db.service);
        list.setType("series");
        list.setGroup("Anime");
        // Type and group are in place before componentComplete() starts the first load, so that
        // load already asks for the right section.
        settle(list, [&] { list.componentComplete(); });
        for (int step = 0; step < loaded.size(); ++step) {
            if (step > 0) {
                // settle() is used just where an answer is expected. Without a further page it
                // would wait for a signal until its time ran out and fail.
                if (list.hasMore())
                    settle(list, [&] { list.loadMore(); });
                else
                    list.loadMore();  // nothing more to ask for
            }
            QCOMPARE(list.cells()->entryCount(), loaded[step]);
            QCOMPARE(list.cells()->hasSpinner(), spinner[step]);
            // In this flat list the spinner counts as one more row: 40 titles and the spinner are
            // 41.
            QCOMPARE(list.cells()->rowCount(), loaded[step] + (spinner[step] ? 1 : 0));
        }
        const QVariantList rows = list.cells()->entries();
        if (!rows.isEmpty())  // newest first
            QCOMPARE(rows.first().toMap().value("code").toString(), QStringLiteral("t%1").arg(titles - 1, 3, 10, QChar('0')));
    }

    void categoryLoadsFurtherPagesNearTheEnd()
    {
        TestDatabase db;
        db.ingest(titles(45, "Anime", false));
        CategoryListModel list(db.service);
        list.setType("series");
        list.setGroup("Anime");
        settle(list, [&] { list.componentComplete(); });
        list.scrolled(599, 1000);  // 401 before the end
        QVERIFY(!list.loadingMore());
        // The limit lies 400 before the end: 1000 - 600 reaches it, while 1000 - 599 = 401 does
        // not.
        settle(list, [&] { list.scrolled(600, 1000); });
        QCOMPARE(list.cells()->entryCount(), 40);
        // A grid that does not fill its view has no scroll range: it asks for more at once.
        settle(list, [&] { list.scrolled(0, 0); });
        QCOMPARE(list.cells()->entryCount(), 45);
    }

    // A sync between two pages: the list goes on after the last title it shows, never
    // showing one twice. Titles that moved above that place come with the next reload.
    void categoryPagesAfterASync_data()
    {
        QTest::addColumn<QJsonArray>("synced");
        QTest::addColumn<QStringList>("notListed");  // of t000..t044
        // Change times from 5000 on put these above t044, whose time is 1044, and so above the
        // place where paging goes on.
        QTest::addRow("new titles at the top") << titles(3, "Anime", false, "new", 5000) << QStringList{};
        // If pages were counted by offset, 20 new titles on top would make the second page repeat
        // t044 to t025.
        QTest::addRow("a page of new titles") << titles(20, "Anime", false, "new", 5000) << QStringList{};
        // t040 is among the 20 already shown and stays listed. Counted by offset, the next page
        // would lose a title: with t040 gone, position 20 is t023, and t024 would be passed over.
        QTest::addRow("a shown title deleted") << QJsonArray{QJsonObject{{"code", "t040"}, {"is_deleted", true}}}
                                               << QStringList{};
        const QJsonArray again = titles(11, "Anime", false, "t", 5000);  // t000..t010, now the newest
        // Just t010 is sent, now with the time 5010. It moves from below the last shown title to
        // the very top, so the pages still to come pass it by.
        QTest::addRow("a title not yet shown changed") << QJsonArray{again.last()} << QStringList{"t010"};
    }
    void categoryPagesAfterASync()
    {
        QFETCH(QJsonArray, synced);
        QFETCH(QStringList, notListed);
        TestDatabase db;
        db.ingest(titles(45, "Anime", false));
        CategoryListModel list(db.service);
        list.setType("series");
        list.setGroup("Anime");
        settle(list, [&] { list.componentComplete(); });
        QCOMPARE(list.cells()->entryCount(), 20);
        // The list shows t044 to t025 at this point. It does not reload itself on this change, so
        // the next page has to go on after t025 in the changed catalogue.
        db.ingest(synced);
        while (list.hasMore())
            settle(list, [&] { list.loadMore(); });

        // The order from before the sync, less the titles that moved away. Comparing whole lists
        // also catches a repeated title or a new code that slipped in.
        QStringList expected;
        for (int i = 44; i >= 0; --i) {
            const QString code = QStringLiteral("t%1").arg(i, 3, 10, QChar('0'));
            if (!notListed.contains(code))
                expected << code;
        }
        QStringList listed;
        for (const QVariant &entry : list.cells()->entries())
            listed << entry.toMap().value("code").toString();
        QCOMPARE(listed, expected);
    }

    void categoryFailureEndsEmptyAndRetries()
    {
        TestDatabase db;
        QFile blocker(db.dataDir());  // a file where the database folder should be
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        CategoryListModel list(db.service);
        list.setType("movie");
        list.setGroup("Anime");
        // Must be set before the load that logs the warning. QtTest then keeps the message out of
        // the output, and fails the test if it never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^GenericMovieScreen Init Error: .+"));
        settle(list, [&] { list.componentComplete(); });
        QVERIFY(!list.loading());
        QCOMPARE(list.cells()->rowCount(), 0);  // the empty state with "Thử lại"

        // The same service and the same model are used again once the file is gone, so neither may
        // treat the failed opening as final.
        QVERIFY(blocker.remove());
        db.ingest(titles(3, "Anime", true));
        settle(list, [&] { list.reload(); });
        QCOMPARE(list.cells()->entryCount(), 3);
    }

    void searchPagesOf18WithTheCountFromTheStart()
    {
        TestDatabase db;
        QJsonArray records;
        // Names in another order than the change times, so each sort shows its own order.
        for (int i = 0; i < 40; ++i) {
            // 17 and 40 share no factor, so each number from 0 to 39 occurs once. The newest
            // title, i = 39, gets 668 % 40 = 28 and i = 38 gets 651 % 40 = 11, the two names
            // expected first below.
            const int number = (i * 17 + 5) % 40;
            records.append(named(QStringLiteral("tg%1").arg(i), QStringLiteral("Thanh Gươm %1").arg(number, 2, 10, QChar('0')),
                                 1000 + i));
        }
        // Newest of all, yet it must stay out of the first query's results; it is the single
        // answer to the second query.
        records.append(named("other", "Kiếm Vũ", 5000));
        db.ingest(records);
        SearchResultsModel search(db.service);
        // Typed without accents and in lower case, this has to find names written "Thanh Gươm".
        search.setQuery("thanh guom");
        QList<int> loaded;
        settle(search, [&] { search.componentComplete(); });
        // The count covers all matches although just the first 18 are loaded.
        QCOMPARE(search.total(), 40);
        QCOMPARE(search.heading(), QStringLiteral("Kết quả cho \"thanh guom\" (40)"));
        loaded << search.loadedRows();
        while (search.hasMore()) {
            settle(search, [&] { search.scrolled(900, 1000); });
            loaded << search.loadedRows();
        }
        // Two full pages of 18 and a last one of 4.
        QCOMPARE(loaded, (QList<int>{18, 36, 40}));
        QCOMPARE(namesOf(search.entries()).mid(0, 2), (QStringList{"Thanh Gươm 28", "Thanh Gươm 11"}));  // newest first
        QCOMPARE(search.sortLabel(), "Mới nhất");

        // Another order shows in the cells already built: none are removed or added.
        QSignalSpy removed(search.entries(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(search.entries(), &QAbstractItemModel::rowsInserted);
        settle(search, [&] { search.chooseSort("title_desc"); });
        QCOMPARE(removed.size(), 1);  // the 22 cells past the first page
        QCOMPARE(inserted.size(), 0);
        // Further pages are open again, yet there are 18 rows for 18 titles: unlike the category
        // list, this one holds no spinner cell.
        QCOMPARE(search.entries()->rowCount(), 18);
        QCOMPARE(search.sortLabel(), "Tên Z-A");
        QCOMPARE(search.loadedRows(), 18);  // from the first page again
        QCOMPARE(namesOf(search.entries()).mid(0, 2), (QStringList{"Thanh Gươm 39", "Thanh Gươm 38"}));
        settle(search, [&] { search.chooseSort("title"); });
        QCOMPARE(namesOf(search.entries()).mid(0, 2), (QStringList{"Thanh Gươm 00", "Thanh Gươm 01"}));

        // A new query loads at once (the spinner shows, the count starts again) and its answer
        // brings the count and the first page together, replacing the rows in place.
        QSignalSpy settled(&search, &SearchResultsModel::settled);
        search.setQuery("kiem vu");
        // Read before the event loop runs again, so this and the heading below are the state that
        // setQuery() itself leaves.
        QVERIFY(search.loading());
        QCOMPARE(search.heading(), QStringLiteral("Kết quả cho \"kiem vu\" (0)"));
        QVERIFY(settled.wait(20000));
        QCOMPARE(search.heading(), QStringLiteral("Kết quả cho \"kiem vu\" (1)"));
        QCOMPARE(namesOf(search.entries()), QStringList{"Kiếm Vũ"});
        QVERIFY(!search.loading());
    }

    void searchScrollTriggersAt90Percent()
    {
        TestDatabase db;
        QJsonArray records;
        for (int i = 0; i < 20; ++i)
            records.append(named(QStringLiteral("k%1").arg(i), QStringLiteral("Kiếm %1").arg(i), 1000 + i));
        db.ingest(records);
        SearchResultsModel search(db.service);
        search.setQuery("kiem");
        settle(search, [&] { search.componentComplete(); });
        // 20 matches leave 2 for a second page. 899 of 1000 is just short of 90 percent and must
        // not ask for them; 900 is enough.
        search.scrolled(899, 1000);
        QVERIFY(!search.loadingMore());
        settle(search, [&] { search.scrolled(900, 1000); });
        QCOMPARE(search.loadedRows(), 20);
        QVERIFY(!search.hasMore());
    }

    void searchFoldsCollectionsAndFollowsTheCatalogue()
    {
        TestDatabase db;
        // Three matching titles share the link. c has it too, but its name does not match, so it
        // may be neither counted nor put into the folder.
        db.ingest(QJsonArray{named("a1", "Thanh Gươm Phần 3", 5000, "thanh-guom"),
                             named("b", "Thanh Gươm Ngoại Truyện", 4000),
                             named("a2", "Thanh Gươm", 3000, "thanh-guom"),
                             named("a3", "Thanh Gươm Phần 2", 2000, "thanh-guom"),
                             named("c", "Kiếm Khách", 1000, "thanh-guom")});
        SearchResultsModel search(db.service);
        search.setQuery("thanh guom");
        settle(search, [&] { search.componentComplete(); });
        // Titles are counted, not cards: the three linked ones and b make 4, shown as two cards.
        QCOMPARE(search.total(), 3 + 1);
        // The folder stands at the place of its newest member, a1 (5000), and so ahead of b
        // (4000).
        QCOMPARE(namesOf(search.entries()), (QStringList{"Tuyển Tập thanh-guom", "Thanh Gươm Ngoại Truyện"}));
        const QVariantMap folder = search.entries()->entries().first().toMap();
        QStringList items;
        for (const QVariant &row : folder.value("items").toList())
            items << row.toMap().value("name_vi").toString();
        // Inside the folder the parts follow their names, not their change times, which run 3000,
        // 2000, 5000 in this order.
        QCOMPARE(items, (QStringList{"Thanh Gươm", "Thanh Gươm Phần 2", "Thanh Gươm Phần 3"}));

        // A new matching title: the catalogue change reloads the results.
        QSignalSpy settled(&search, &SearchResultsModel::settled);
        db.ingest(QJsonArray{named("d", "Thanh Gươm Mới", 9000)});
        // No call on the model starts this load, so the test polls until the count has gone from 4
        // to 5.
        QTRY_COMPARE_WITH_TIMEOUT(search.total(), 5, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(namesOf(search.entries()).value(0), QStringLiteral("Thanh Gươm Mới"), 20000);
    }

    // A catalogue change (a favourite written from a preview) reloads the request whose
    // results are shown: they stay shown meanwhile. A new query's first load hides the last.
    void searchRefreshKeepsItsResultsShown()
    {
        TestDatabase db;
        db.ingest(QJsonArray{named("a", "Thanh Gươm", 1000), named("b", "Kiếm Khách", 900)});
        SearchResultsModel search(db.service);
        search.setQuery("thanh guom");
        settle(search, [&] { search.componentComplete(); });
        QVERIFY(!search.refreshing());

        settle(search, [&] {
            // Sent by hand with nothing written, so the reload must bring the same results back.
            // The two checks after it run before any answer can be handled, and so see the state
            // during the load.
            Q_EMIT db.service.catalogueChanged();
            QVERIFY(search.loading());
            QVERIFY(search.refreshing());
        });
        QVERIFY(!search.refreshing());
        QCOMPARE(namesOf(search.entries()), QStringList{"Thanh Gươm"});

        settle(search, [&] {
            search.setQuery("kiem");
            QVERIFY(search.loading());
            QVERIFY(!search.refreshing());
        });
        QCOMPARE(namesOf(search.entries()), QStringList{"Kiếm Khách"});
    }

    // A further page folds with the pages before it: a title linked to one already shown
    // makes that one a collection in its place; other titles are added after.
    void searchFoldsAcrossPages()
    {
        TestDatabase db;
        QJsonArray records;
        // 15 and 1 share the key L but fall on different pages. 0 has the key Q to itself, and the
        // other titles get an empty one.
        const QHash<int, QString> linked{{15, "L"}, {1, "L"}, {0, "Q"}};
        for (int i = 0; i < 20; ++i)
            records.append(named(QStringLiteral("k%1").arg(i), QStringLiteral("Kiếm %1").arg(i, 2, 10, QChar('0')), 1000 + i,
                                 linked.value(i)));
        db.ingest(records);
        SearchResultsModel search(db.service);
        search.setQuery("kiem");
        settle(search, [&] { search.componentComplete(); });
        const auto names = [](int from, int to) {
            QStringList names;
            for (int i = from; i >= to; --i)
                names << QStringLiteral("Kiếm %1").arg(i, 2, 10, QChar('0'));
            return names;
        };
        // The first page is k19 down to k2, 18 titles. k15 has a key but no partner yet, so it
        // shows under its own name.
        QCOMPARE(namesOf(search.entries()), names(19, 2));
        settle(search, [&] { search.scrolled(900, 1000); });
        // The second page brings k1 and k0. k1 joins k15, whose place becomes the collection, and
        // gets no card of its own; k0 has no partner and is added as a single title at the end.
        QCOMPARE(namesOf(search.entries()), names(19, 16) + QStringList{"Tuyển Tập L"} + names(14, 2) + QStringList{"Kiếm 00"});
        // Loaded rows count titles: 20 of them show as 4 + 1 + 13 + 1 = 19 cards.
        QCOMPARE(search.loadedRows(), 20);
    }

    void searchWithoutMatchesAndGenres()
    {
        TestDatabase db;
        QJsonObject record = named("x", "Ngôi Sao Đỏ", 1000);
        record.insert("genres", QJsonArray{"Thể thao", "Học đường"});
        db.ingest(QJsonArray{record});
        SearchResultsModel search(db.service);
        search.setQuery("không có");
        settle(search, [&] { search.componentComplete(); });
        QCOMPARE(search.total(), 0);
        QVERIFY(!search.loading());
        QCOMPARE(search.entries()->rowCount(), 0);
        QCOMPARE(search.notFoundText(), QStringLiteral("Không tìm thấy phim cho 'không có'."));

        // A genre lists its titles though no name holds the word.
        QSignalSpy settled(&search, &SearchResultsModel::settled);
        search.setField("genres");
        search.setQuery("Thể thao");
        // Field and query change one after the other, so the test polls for the end result and
        // does not tie it to one settled signal.
        QTRY_COMPARE_WITH_TIMEOUT(search.total(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(namesOf(search.entries()), QStringList{"Ngôi Sao Đỏ"}, 20000);
    }

    void searchFailureIsReported()
    {
        TestDatabase db;
        QFile blocker(db.dataDir());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        SearchResultsModel search(db.service);
        search.setQuery("thanh");
        // Set up before the load starts, so that a notice sent at once is counted too.
        QSignalSpy notices(&search, &SearchResultsModel::notice);
        // A failed load has to report settled like a good one, or this wait would time out.
        settle(search, [&] { search.componentComplete(); });
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices.first().at(0).toString().startsWith("Lỗi tải kết quả tìm kiếm: "));
        QCOMPARE(notices.first().at(1).toInt(), 4000);
        QVERIFY(!search.loading());
        QCOMPARE(search.entries()->rowCount(), 0);  // the not-found text under the message
    }
};

// Runs on a QCoreApplication: the models and the timed waits need an event loop but no window
// system.
QTEST_GUILESS_MAIN(ListScreensTest)
#include "ListScreensTest.moc"

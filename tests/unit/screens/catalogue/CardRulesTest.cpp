/*
 * Covers the rules that turn a stored title row into card texts: title splitting, list columns,
 * video flags, audio labels, progress, preview status and position, and grouping by linked key.
 * The first tests feed tables to the CardRules functions, and later ones build whole cards through
 * CatalogueRules, whose results are maps read by key. The last test shows that shortening the
 * episode labels with cardLabelsText leaves the cards unchanged. One SecurityBridge member is
 * shared by the tests that need a bridge.
 */
#include "data/EpisodeLabels.h"
#include "data/TitleModel.h"
#include "screens/catalogue/CardRules.h"
#include "screens/catalogue/CatalogueRules.h"
#include "services/SecurityBridge.h"

#include <QTest>

using CardRules::TitleSplit;
using CardRules::VideoFlags;

// Makes the optional known to Qt's metatype system, through which addColumn and QFETCH store and
// fetch table cells.
Q_DECLARE_METATYPE(std::optional<QString>)

class CardRulesTest : public QObject
{
    Q_OBJECT

    SecurityBridge m_bridge;  // unbound: protected texts do not open

private Q_SLOTS:
    // The suffix column holds what the split finds, and the last column what a grid card shows of
    // it. An empty optional means there is no suffix, which is not the same as an empty text.
    void titleSplit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("base");
        QTest::addColumn<std::optional<QString>>("suffix");
        QTest::addColumn<std::optional<QString>>("titleCardSuffix");
        const std::optional<QString> none;
        QTest::addRow("dash season") << "X - Season 2" << "X" << std::optional<QString>("Season 2") << std::optional<QString>("Season 2");
        QTest::addRow("colon part") << "X: Phần 3" << "X" << std::optional<QString>("Phần 3") << std::optional<QString>("Phần 3");
        QTest::addRow("movie hidden on grid card") << "X Movie" << "X" << std::optional<QString>("Movie") << none;
        // Only the matched word is reported: the "s 2020" after it ends up in neither the base nor
        // the suffix.
        QTest::addRow("movies: group keeps Movie") << "X Movies 2020" << "X" << std::optional<QString>("Movie") << none;
        QTest::addRow("ova") << "X OVA" << "X" << std::optional<QString>("OVA") << std::optional<QString>("OVA");
        // The suffix keeps the spelling of the title, dots and lower case included, and "extra" is
        // dropped.
        QTest::addRow("dotted o.v.a, any case") << "Y o.v.a extra" << "Y" << std::optional<QString>("o.v.a") << std::optional<QString>("o.v.a");
        QTest::addRow("side story, rest dropped") << "Đấu La Đại Lục Ngoại Truyện: Thần Giới" << "Đấu La Đại Lục"
                                                   << std::optional<QString>("Ngoại Truyện") << std::optional<QString>("Ngoại Truyện");
        // The number belongs to the suffix: "season 10" is kept whole and " extra" falls away.
        QTest::addRow("lower-case season") << "one piece season 10 extra" << "one piece" << std::optional<QString>("season 10")
                                            << std::optional<QString>("season 10");
        // The word starts the title, so nothing is split off. Otherwise the base would be empty
        // and the card would have no title.
        QTest::addRow("no space before the word") << "Season 2" << "Season 2" << none << none;
        QTest::addRow("plain") << "Thế Giới Hoàn Mỹ" << "Thế Giới Hoàn Mỹ" << none << none;
        QTest::addRow("empty") << "" << "" << none << none;
    }

    void titleSplit()
    {
        QFETCH(QString, name);
        QFETCH(QString, base);
        QFETCH(std::optional<QString>, suffix);
        QFETCH(std::optional<QString>, titleCardSuffix);
        const TitleSplit split = CardRules::splitTitle(name);
        QCOMPARE(split.base, base);
        QCOMPARE(split.suffix, suffix);
        // Takes the split made above, so hiding "Movie" is a decision of the grid card alone and
        // the split still reports it.
        QCOMPARE(CardRules::titleCardSuffix(split), titleCardSuffix);
    }

    // A list column may arrive as a real list, as JSON text or as comma-separated text, and all
    // three must come out as plain strings. Input that can't be read gives an empty list, not an
    // error.
    void listColumn_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QStringList>("texts");
        QTest::addRow("list") << QVariant(QVariantList{"HDR", 60}) << QStringList{"HDR", "60"};
        // Entries are trimmed and the blank one between the two commas is dropped, leaving two.
        QTest::addRow("comma text") << QVariant(" Vietsub , ,TM ") << QStringList{"Vietsub", "TM"};
        // The spaces around the brackets must not make this pass for comma text.
        QTest::addRow("json text") << QVariant(R"( ["Vietsub", "Lồng Tiếng"] )") << QStringList{"Vietsub", "Lồng Tiếng"};
        QTest::addRow("empty json") << QVariant("[]") << QStringList{};
        // An opening bracket commits the text to JSON. Falling back to commas would give
        // "[Vietsub" and "TM" as labels.
        QTest::addRow("broken json") << QVariant("[Vietsub, TM") << QStringList{};
        QTest::addRow("blank") << QVariant("   ") << QStringList{};
        // A bare number is no list, although a number inside a list, such as the 60 above, is
        // turned into text.
        QTest::addRow("number") << QVariant(qint64(5)) << QStringList{};
        QTest::addRow("missing") << QVariant() << QStringList{};
    }

    void listColumn()
    {
        QFETCH(QVariant, value);
        QFETCH(QStringList, texts);
        QCOMPARE(CardRules::listColumn(value), texts);
    }

    // The flags are given by position: 60 fps, HDR, remake, 10-bit. Reordering the fields of
    // VideoFlags would silently change the meaning of these rows.
    void videoFlags_data()
    {
        QTest::addColumn<QVariant>("fVideo");
        QTest::addColumn<VideoFlags>("flags");
        QTest::addRow("spaced words") << QVariant("60 fps, 10bit") << VideoFlags{true, false, false, true};
        QTest::addRow("json, any case") << QVariant(R"(["hdr","Remake"])") << VideoFlags{false, true, true, false};
        // Words are found inside a longer element: "10 BIT" matches with its space and "HDR10"
        // counts as HDR, while "HQ" sets nothing.
        QTest::addRow("word inside an element") << QVariant("HQ 10 BIT HDR10") << VideoFlags{false, true, false, true};
        QTest::addRow("broken json") << QVariant("[HDR") << VideoFlags{};
        QTest::addRow("none") << QVariant() << VideoFlags{};
    }

    void videoFlags()
    {
        QFETCH(QVariant, fVideo);
        QFETCH(VideoFlags, flags);
        QCOMPARE(CardRules::videoFlags(fVideo), flags);
    }

    // Labels are rewritten to their short form, words for films are removed, and the rest is
    // ordered with Vietsub before TM before Lồng Tiếng.
    void audioLabelLine_data()
    {
        QTest::addColumn<QVariant>("format");
        QTest::addColumn<QString>("line");
        QTest::addRow("all kinds, film word dropped") << QVariant("VIETSUB, THUYẾT MINH, LỒNG TIẾNG, MOVIE") << "Vietsub / TM / Lồng Tiếng";
        QTest::addRow("film only") << QVariant("Điện Ảnh") << "";
        QTest::addRow("sorted by rank") << QVariant("Lồng Tiếng, Thuyết Minh, Vietsub") << "Vietsub / TM / Lồng Tiếng";
        // TM moves to the front, while LT and Raw keep the order they came in.
        QTest::addRow("short forms kept, stable") << QVariant(R"(["LT","Raw","TM"])") << "TM / LT / Raw";
        // Both spellings become the same label and both stay, so the line is not a set of distinct
        // labels.
        QTest::addRow("duplicates kept") << QVariant("Vietsub, vietsub") << "Vietsub / Vietsub";
        QTest::addRow("none") << QVariant() << "";
    }

    void audioLabelLine()
    {
        QFETCH(QVariant, format);
        QFETCH(QString, line);
        QCOMPARE(CardRules::audioLabelLine(format), line);
    }

    // The rows run through the sources of the text in turn: episode progress, the group name, then
    // the viewer's last watched episode against a total.
    void sideProgressText_data()
    {
        QTest::addColumn<QVariantMap>("row");
        QTest::addColumn<QString>("text");
        const QVariantMap aired{{"available_labels", R"({"v":["1","2"]})"}, {"episode_count", qint64(12)}};
        // The expected text comes from TitleModel itself, so this row checks that its answer is
        // passed on and leaves the wording free to change there.
        QTest::addRow("progress text wins") << aired << TitleModel::episodeProgressText(aired, SecurityBridge());
        QTest::addRow("anime upcoming is full") << QVariantMap{{"group_name", "Anime"}} << "Full";
        QTest::addRow("movies upcoming is full") << QVariantMap{{"group_name", "Movies"}} << "Full";
        QTest::addRow("no watch fields") << QVariantMap{{"episode_count", qint64(12)}} << "Sắp chiếu";
        // total_episodes is preferred to episode_count, so the line ends in 12 and not 24.
        QTest::addRow("watched episode of total")
            << QVariantMap{{"last_watched_episode", qint64(3)}, {"total_episodes", qint64(12)}, {"episode_count", qint64(24)}} << "Tập 3/12";
        QTest::addRow("episode as text, count as total")
            << QVariantMap{{"last_watched_episode", "7"}, {"episode_count", qint64(10)}} << "Tập 7/10";
        // Without an episode number, the digits of the label are used: "Tập 5" gives 5.
        QTest::addRow("digits of the label")
            << QVariantMap{{"last_watched_episode_label", "Tập 5"}, {"episode_count", qint64(10)}} << "Tập 5/10";
        // A watched episode that can't be read gives the "updating" text even though the total is
        // known.
        QTest::addRow("unreadable episode") << QVariantMap{{"last_watched_episode", "abc"}, {"episode_count", qint64(10)}}
                                            << "Đang cập nhật";
        // One of one reads "Full" instead of "Tập 1/1".
        QTest::addRow("single episode") << QVariantMap{{"last_watched_episode", qint64(1)}, {"episode_count", qint64(1)}} << "Full";
        QTest::addRow("no total") << QVariantMap{{"last_watched_episode", qint64(4)}} << "Sắp chiếu";
    }

    void sideProgressText()
    {
        QFETCH(QVariantMap, row);
        QFETCH(QString, text);
        QCOMPARE(CardRules::sideProgressText(row, m_bridge), text);
    }

    // The status is worked out from the released episodes and the planned count. The complete flag
    // is checked beside the text, so the two can't drift apart.
    void previewStatus_data()
    {
        QTest::addColumn<QVariantMap>("row");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("complete");
        // Labels of both versions matter: "a" alone stops at 2 of 3, and the 3 under "b" completes
        // the title.
        QTest::addRow("all episodes out") << QVariantMap{{"available_labels", R"({"a":["1","2"],"b":["3"]})"}, {"episode_count", qint64(3)}}
                                          << "Hoàn Thành" << true;
        // With 2 of 12 out, the stored "Trailer" gives way to the airing text.
        QTest::addRow("some out") << QVariantMap{{"available_labels", R"({"a":["1","2"]})"}, {"episode_count", qint64(12)}, {"status", "Trailer"}}
                                  << "Đang Chiếu" << false;
        // A stored "Hoàn Thành" holds even with 1 of 12 listed, so the labels can raise the status
        // to complete but not lower it.
        QTest::addRow("stored complete stays") << QVariantMap{{"available_labels", R"({"a":["1"]})"}, {"episode_count", qint64(12)}, {"status", "Hoàn Thành"}}
                                               << "Hoàn Thành" << true;
        // The entry "x" is ignored, and 1 and 2 are enough for a count of 2.
        QTest::addRow("episode list text") << QVariantMap{{"available_episodes", "1, 2, x"}, {"episode_count", qint64(2)}}
                                           << "Hoàn Thành" << true;
        // Two labels against a count of 1 still don't complete it, because neither "Full" nor
        // "1-2" is a plain number.
        QTest::addRow("labels that are not numbers") << QVariantMap{{"available_labels", R"({"a":["Full","1-2"]})"}, {"episode_count", qint64(1)}}
                                                     << "Đang Chiếu" << false;
        QTest::addRow("undecodable labels") << QVariantMap{{"available_labels", "not json"}, {"episode_count", qint64(1)}}
                                            << "Đang Chiếu" << false;
        // With no planned count there is nothing to reach, so the title can't be complete.
        QTest::addRow("no count") << QVariantMap{{"available_episodes", "5"}} << "Đang Chiếu" << false;
    }

    void previewStatus()
    {
        QFETCH(QVariantMap, row);
        QFETCH(QString, text);
        QFETCH(bool, complete);
        QCOMPARE(CardRules::previewStatus(row, m_bridge), (CardRules::PreviewStatus{text, complete}));
    }

    // The numbers fit a preview 340 wide, centred on the card, raised by a tenth of the card's
    // height and kept 10 from the window's sides. The third card has its centre at 400 + 90 = 490,
    // so x is 490 - 170 = 320 and y is 200 - 30 = 170.
    void previewPosition_data()
    {
        QTest::addColumn<QRectF>("card");
        QTest::addColumn<double>("windowWidth");
        QTest::addColumn<QPointF>("position");
        // Centring would give x = 890 - 170 = 720. The right-hand limit is 1000 - 340 - 10 = 650.
        QTest::addRow("near the right edge") << QRectF(800, 100, 180, 320) << 1000.0 << QPointF(650, 68);
        // Centring would give x = -80, so it is held at 10. The y of -32 shows that the top is not
        // limited.
        QTest::addRow("near the left edge") << QRectF(0, 0, 180, 320) << 1000.0 << QPointF(10, -32);
        QTest::addRow("centred over the card") << QRectF(400, 200, 180, 300) << 1600.0 << QPointF(320, 170);
    }

    void previewPosition()
    {
        QFETCH(QRectF, card);
        QFETCH(double, windowWidth);
        QFETCH(QPointF, position);
        QCOMPARE(CardRules::previewPosition(card, windowWidth), position);
    }

    // Rows sharing a usable key fold into one folder placed where the first of them stood. A key
    // held by one row, such as "M", makes no folder.
    void groupByLinkedKey()
    {
        // An invalid QVariant leaves the "linked" key out altogether, which sets row "b" apart
        // from "h", whose key is present but empty.
        const auto row = [](const char *code, const QVariant &linked, const char *name) {
            QVariantMap map{{"code", code}, {"name_vi", name}, {"thumbnail_1", QString("t_") + code}};
            if (linked.isValid())
                map.insert("linked", linked);
            return QVariant(map);
        };
        // "N/A" occurs twice on purpose: it stands for no link, so "d" and "g" must stay separate.
        const QVariantList rows{row("a", "L", "Zeta"), row("b", {}, "B"), row("c", "L", "Alpha"), row("d", "N/A", "D"),
                                row("e", "M", "E"),  row("f", "[]", "F"), row("g", "N/A", "G"), row("h", "", "H")};
        const QVariantList grouped = CardRules::groupByLinkedKey(rows);
        QStringList codes;
        for (const QVariant &entry : grouped)
            codes << entry.toMap().value("code").toString();
        QCOMPARE(codes, (QStringList{"folder_L", "b", "d", "e", "f", "g", "h"}));

        const QVariantMap folder = grouped.first().toMap();
        QCOMPARE(folder.value("type").toString(), "folder");
        QCOMPARE(folder.value("linked_key").toString(), "L");
        QCOMPARE(folder.value("title").toString(), "Tuyển Tập L");
        QCOMPARE(folder.value("thumbnail").toString(), "t_a");  // the group's first row, not the first by name
        const QVariantList items = folder.value("items").toList();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(0).toMap().value("code").toString(), "c");  // sorted by name
        // A row outside any folder passes through with its whole map unchanged, not just its code.
        QCOMPARE(grouped.at(1), rows.at(1));

        QVERIFY(CardRules::groupByLinkedKey({}).isEmpty());
    }

    // Ribbons follow a fixed order from the top, whatever the order of the words in f_video, where
    // 10bit comes before Remake.
    void titleCardRibbonsTopDown()
    {
        const CatalogueRules rules(m_bridge);
        // The true argument yields the "new" ribbon, since nothing in the row says so. HDR and
        // 60fps add no ribbon names of their own and are read from separate keys.
        const QVariantMap view = rules.titleCard({{"name_vi", "X"}, {"f_video", "10bit, Remake, HDR, 60fps"}}, true);
        QCOMPARE(view.value("ribbons").toStringList(), (QStringList{"new", "remake", "quality"}));
        QCOMPARE(view.value("progress").toString(), "Sắp chiếu");
        QVERIFY(view.value("hdr").toBool() && view.value("fps60").toBool());

        const QVariantMap plain = rules.titleCard({}, false);
        QCOMPARE(plain.value("title").toString(), "Unknown");
        QVERIFY(plain.value("ribbons").toStringList().isEmpty());
    }

    // Feeds empty or sparse rows to the card builders. The missing-title text differs between
    // them: "Unknown Title" on a ranking card and "N/A" in a ranked row.
    void cardFallbacks()
    {
        const CatalogueRules rules(m_bridge);
        QCOMPARE(rules.rankingCard({}).value("title").toString(), "Unknown Title");
        QCOMPARE(rules.rankingCard({{"cover_art", "c.jpg"}}).value("poster").toString(), "c.jpg");
        QCOMPARE(rules.rankingCard({}).value("year").toString(), "N/A");
        // Rows may carry movie_title and movie_thumbnail instead of the usual names, and the
        // builder must read those too.
        QCOMPARE(rules.rankedRow({{"movie_title", "Old"}, {"movie_thumbnail", "m.jpg"}}).value("title").toString(), "Old");
        QCOMPARE(rules.rankedRow({{"movie_title", "Old"}, {"movie_thumbnail", "m.jpg"}}).value("poster").toString(), "m.jpg");
        QCOMPARE(rules.rankedRow({}).value("title").toString(), "N/A");
        const QVariantMap preview = rules.preview({{"thumbnail_1", "t.jpg"}, {"year", qint64(2020)}});
        QCOMPARE(preview.value("image").toString(), "t.jpg");
        QCOMPARE(CardRules::previewDescription(preview.value("description")), "Không có giới thiệu cho phim này.");
        // This variant is typed as a string but null, unlike the invalid one a missing key gives.
        // Both must lead to the stock sentence.
        QCOMPARE(CardRules::previewDescription(QVariant(QMetaType::fromType<QString>())), "Không có giới thiệu cho phim này.");
        QCOMPARE(CardRules::previewDescription(QString("Một câu chuyện")), "Một câu chuyện");
        QCOMPARE(preview.value("progress").toString(), "");  // "Sắp chiếu" is left out
        QCOMPARE(preview.value("year").toString(), "2020");
        // With no picture in the row, the name serves as the image key.
        QCOMPARE(rules.linkedCard({{"name_vi", "Tên"}}).value("imageKey").toString(), "Tên");
        QCOMPARE(rules.historyCode({{"movie_code", "m1"}}), "m1");
    }

    // List rows keep only the labels cards read: every card text comes out as from the whole
    // labels.
    void reducedLabelsShowTheSame_data()
    {
        QTest::addColumn<QString>("labels");
        QTest::addColumn<QVariant>("episodeCount");
        QTest::addColumn<QString>("reduced");

        // JSON written with ' for ".
        const auto json = [](QString text) { return text.replace(u'\'', u'"'); };
        QStringList many;
        for (int episode = 1; episode <= 150; ++episode)
            many << QString::number(episode);
        // The template supplies the outermost quotes and the joined separators the inner ones,
        // which makes 150 quoted labels. Each version is cut to its highest number: 150 and 2.
        QTest::newRow("150 episodes, two versions")
            << json("{'Vietsub':['%1'],'TM':['1','2']}").arg(many.join(json("','"))) << QVariant(150)
            << json("{'Vietsub':['150'],'TM':['2']}");
        // Three labels survive: 3 as the only plain number, 4-5 as the higher range and SP as the
        // last entry.
        QTest::newRow("ranges and names") << json("{'Vietsub':['1-2','3','Trailer','4-5','Tập 9','SP']}") << QVariant(12)
                                          << json("{'Vietsub':['3','4-5','SP']}");
        // Without numbers or ranges only the last label of each version stays, so PV goes and
        // Teaser remains.
        QTest::newRow("names only, last one shown") << json("{'b':['Trailer'],'a':['PV','Teaser']}") << QVariant(0)
                                                    << json("{'b':['Trailer'],'a':['Teaser']}");
        // The surviving 12 stays a JSON number and is not rewritten as text.
        QTest::newRow("numbers as JSON numbers") << json("{'Vietsub':[1,2,12]}") << QVariant(12) << json("{'Vietsub':[12]}");
        QTest::newRow("array form") << json("['1','2','3']") << QVariant("3") << json("['3']");
        QTest::newRow("empty object") << "{}" << QVariant(12) << "{}";
        // Members that aren't label lists, and an empty list, come through untouched.
        QTest::newRow("other members kept") << json("{'note':'x','n':3,'v':[]}") << QVariant(1)
                                            << json("{'note':'x','n':3,'v':[]}");
        QTest::newRow("undecodable") << "not json" << QVariant(12) << "not json";
    }

    void reducedLabelsShowTheSame()
    {
        QFETCH(QString, labels);
        QFETCH(QVariant, episodeCount);
        QFETCH(QString, reduced);
        // Compared as text, so the order of the versions counts as well: "b" stays ahead of "a" in
        // the names-only row.
        QCOMPARE(cardLabelsText(labels), reduced);

        const CatalogueRules rules(m_bridge);
        const QVariantMap whole{{"name_vi", "X"}, {"episode_count", episodeCount}, {"status", "Đang Chiếu"},
                                {"available_episodes", "1,2"}, {"available_labels", labels}};
        // The copy differs from the whole row in its labels alone, so any difference below comes
        // from the shortening.
        QVariantMap card = whole;
        card["available_labels"] = cardLabelsText(labels);
        QCOMPARE(rules.titleCard(card, false), rules.titleCard(whole, false));
        QCOMPARE(rules.preview(card), rules.preview(whole));
        QCOMPARE(rules.linkedCard(card), rules.linkedCard(whole));
        QCOMPARE(CardRules::sideProgressText(card, m_bridge), CardRules::sideProgressText(whole, m_bridge));
    }
};

QTEST_GUILESS_MAIN(CardRulesTest)
#include "CardRulesTest.moc"

/*
 * Checks the rules that turn stored title data into what a viewer sees: episode labels and their
 * order, progress text, versions, episode groups, seasons and whole title records. Two bridges are
 * shared by the tests: one is bound in the setup step and opens sealed text, the other stays
 * unbound and shows what happens when text cannot be opened. The setup must succeed before any
 * sealed value is made. Table-driven tests come in pairs, where a _data slot fills the rows and
 * the slot of the same name runs once per row. Small helpers build label lists, JSON text and
 * episode entries.
 */
#include "data/DatabaseError.h"
#include "data/TitleModel.h"
#include "runner/RunnerSettings.h"
#include "services/SecurityBridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace TitleModel;

namespace {

// Both ends are included, so numbers(1, 3) gives "1", "2", "3"; a last below first gives an empty
// list.
QStringList numbers(int first, int last)
{
    QStringList labels;
    for (int i = first; i <= last; ++i)
        labels << QString::number(i);
    return labels;
}

// Builds an object with a single key. QJsonObject keeps its keys sorted, so tests that depend on
// the stored order of several versions write raw JSON text instead.
QString labelsJson(const QString &version, const QStringList &labels)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"available_label_" + version, QJsonArray::fromStringList(labels)}})
                                 .toJson(QJsonDocument::Compact));
}

// The display text comes from displayEpisodeLabel itself, so tests built on this helper follow
// that function's rules.
QList<EpisodeEntry> entries(const QStringList &labels)
{
    QList<EpisodeEntry> list;
    for (const QString &label : labels)
        list.append({label, displayEpisodeLabel(label)});
    return list;
}

QStringList numbersOf(const QList<EpisodeEntry> &episodes)
{
    QStringList list;
    for (const EpisodeEntry &episode : episodes)
        list << episode.number;
    return list;
}

}

class TitleModelTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_keyDir;
    // Bound in initTestCase; seals the test payloads and opens them again.
    SecurityBridge m_bound;
    // Must stay unbound: several tests rely on it failing to open text that m_bound sealed.
    SecurityBridge m_unbound;

private Q_SLOTS:
    // QtTest calls this slot before the others and skips them if it fails, so no test runs with an
    // m_bound that did not bind. The settings are set first and point the key path into the
    // temporary directory, which is removed together with the test object.
    void initTestCase()
    {
        RunnerSettings::setCurrent({"api-key", QString(), m_keyDir.filePath("token.key")});
        QVERIFY(m_bound.bindToExecutable());
    }

    // The number is read from the raw label and only when it starts as a number: "11-12" counts as
    // its upper end, 12, while "Tập 12" gives 0 although it contains 12. Labels that already carry
    // a prefix, or are plain words, are displayed unchanged, spaces included.
    void labelForms_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("bare");
        QTest::addColumn<qint64>("number");
        QTest::addRow("plain") << "12" << "Tập 12" << "12" << qint64(12);
        QTest::addRow("range") << "11-12" << "Tập 11-12" << "11-12" << qint64(12);
        QTest::addRow("spaced range") << "1 - 2" << "Tập 1 - 2" << "1 - 2" << qint64(2);
        QTest::addRow("display form") << "Tập 12" << "Tập 12" << "12" << qint64(0);
        QTest::addRow("unaccented prefix") << "tap  7 " << "tap  7 " << "7" << qint64(0);
        QTest::addRow("word") << "Full" << "Full" << "Full" << qint64(0);
    }

    // The bare form is taken from the display text, not from the raw label, so this is a round
    // trip: "12" becomes "Tập 12" and then "12" again.
    void labelForms()
    {
        QFETCH(QString, label);
        QFETCH(QString, display);
        QFETCH(QString, bare);
        QFETCH(qint64, number);
        QCOMPARE(displayEpisodeLabel(label), display);
        QCOMPARE(bareEpisodeLabel(display), bare);
        QCOMPARE(episodeNumberOf(label), number);
    }

    // Numeric order, not text order, puts "10" after "2", and the range "1-2" falls between "1"
    // and "2". Labels without a number come last; here "SP" precedes "Full", the reverse of both
    // their input order and the alphabet.
    void labelOrder()
    {
        QStringList labels{"Full", "10", "2", "1-2", "SP", "1"};
        sortEpisodeLabels(labels);
        QCOMPARE(labels, QStringList({"1", "1-2", "2", "10", "SP", "Full"}));
    }

    // Plain JSON is read even through the unbound bridge, with leading space allowed; sealed text
    // needs the bound one. Empty, malformed and unopenable input all give an empty optional rather
    // than a null JSON value.
    void readProtectedJsonRule()
    {
        const QString sealed = m_bound.encryptTokenPayload(R"({"a":[1]})");
        QCOMPARE(readProtectedJson(" [1,2]", m_unbound), std::optional(QJsonValue(QJsonArray{1, 2})));
        QCOMPARE(readProtectedJson(sealed, m_bound), std::optional(QJsonValue(QJsonObject{{"a", QJsonArray{1}}})));
        QVERIFY(!readProtectedJson(sealed, m_unbound));
        QVERIFY(!readProtectedJson("", m_bound));
        QVERIFY(!readProtectedJson("{broken", m_bound));
        QVERIFY(!readProtectedJson("q1.garbage", m_bound));
    }

    // Progress uses the highest episode number, not how many labels there are: "1" and "5" give
    // "Tập 5/?". Reaching the count gives the finished text, except that a single episode out of
    // one reads "Full". The count may be a number or text, and may come from total_episodes.
    void progressText_data()
    {
        QTest::addColumn<QVariantMap>("title");
        QTest::addColumn<QString>("expected");
        const QString twelve = labelsJson("vs", numbers(1, 12));
        QTest::addRow("airing") << QVariantMap{{"available_labels", twelve}, {"episode_count", 24}} << "Tập 12/24";
        QTest::addRow("complete") << QVariantMap{{"available_labels", twelve}, {"episode_count", 12}} << "Hoàn tất (12/12)";
        QTest::addRow("film") << QVariantMap{{"available_labels", labelsJson("vs", {"1"})}, {"episode_count", 1}} << "Full";
        QTest::addRow("unknown count") << QVariantMap{{"available_labels", labelsJson("vs", {"1", "5"})}} << "Tập 5/?";
        QTest::addRow("count as text") << QVariantMap{{"available_labels", twelve}, {"episode_count", "24"}} << "Tập 12/24";
        QTest::addRow("total_episodes") << QVariantMap{{"available_labels", twelve}, {"total_episodes", 12}}
                                        << "Hoàn tất (12/12)";
        // The range counts as its upper end, 12, which is still below 13, so the title is not
        // complete.
        QTest::addRow("range label") << QVariantMap{{"available_labels", labelsJson("vs", {"11-12"})}, {"episode_count", 13}}
                                     << "Tập 12/13";
        QTest::addRow("trailer only") << QVariantMap{{"available_labels", labelsJson("vs", {"Trailer"})}} << "Trailer";
        // An already decoded list is accepted without any version key, and its numbers are read as
        // labels.
        QTest::addRow("array value") << QVariantMap{{"available_labels", QVariantList{1, 2}}, {"episode_count", 3}}
                                     << "Tập 2/3";
        QTest::addRow("empty object") << QVariantMap{{"available_labels", "{}"}} << "Sắp chiếu";
        QTest::addRow("absent") << QVariantMap{} << "Sắp chiếu";
        QTest::addRow("no labels") << QVariantMap{{"available_labels", labelsJson("vs", {})}} << "Sắp chiếu";
        // With no numbered label, the last label in stored order is shown. Sorting the keys would
        // put am before vs and yield "Trailer" instead of "SP", so this row catches a parser that
        // loses the order.
        QTest::addRow("fallback is the last in stored order")
            << QVariantMap{{"available_labels", R"({"available_label_vs":["Trailer"],"available_label_am":["SP"]})"}}
            << "SP";
        // Text that cannot be opened counts as having no labels, not as an error.
        QTest::addRow("undecryptable") << QVariantMap{{"available_labels", "q1.AAAA"}} << "Sắp chiếu";
    }

    void progressText()
    {
        QFETCH(QVariantMap, title);
        QFETCH(QString, expected);
        QCOMPARE(episodeProgressText(title, m_bound), expected);
    }

    // The count of 3 is readable in both calls, yet the unbound bridge gives the same text as a
    // title without labels: the count alone never produces progress here.
    void protectedLabelsAreOpened()
    {
        const QVariantMap title{{"available_labels", m_bound.encryptTokenPayload(labelsJson("vs", numbers(1, 3)))},
                                {"episode_count", 3}};
        QCOMPARE(episodeProgressText(title, m_bound), "Hoàn tất (3/3)");
        QCOMPARE(episodeProgressText(title, m_unbound), "Sắp chiếu");
    }

    // An entry in versions_json may be text or an object with an access field, in any letter case.
    // am has no entry and counts as free, so tm and am come first, then vs and lt. The key "other"
    // lacks the label prefix and is dropped, as is tester_label_x, whose value is not a list.
    void versionsPutFreeFirst()
    {
        const QVariantMap title{
            {"versions_json", R"({"vs":"VIP","tm":"free","lt":{"access":"Vip only"}})"},
            // Within a class the stored order holds, not the order of the keys' letters.
            {"available_labels", R"({"available_label_vs":["2","10","1"],"available_label_tm":["1"],)"
                                 R"("available_label_lt":["1"],"available_label_am":["1"],"other":["9"]})"},
            {"tester_labels", R"({"tester_label_vs":["10"],"tester_label_x":"1"})"},
        };
        const VersionList list = versionList(title, m_bound);
        QStringList ids;
        // The star marks isPublic, which is true for the VIP versions and false for the free ones.
        for (const VersionEntry &version : list.versions)
            ids << version.id + (version.isPublic ? "*" : "");
        QCOMPARE(ids, QStringList({"tm", "am", "vs*", "lt*"}));
        // Index 2 is vs, stored as 2, 10, 1 and returned in numeric order.
        QCOMPARE(numbersOf(list.versions.at(2).episodeList), QStringList({"1", "2", "10"}));
        QCOMPARE(list.versions.at(2).episodeList.last().label, "Tập 10");
        QCOMPARE(list.testerLabels, (QMap<QString, QStringList>{{"tester_label_vs", {"10"}}}));
    }

    // Both versions are free and reach 12, so the later stored one wins. The JSON is joined by
    // hand to keep vietsub first; sorted keys would put thuyet_minh first and change the winner.
    // Its labels are bare JSON numbers, which must be read like text ones.
    void equalFreeVersionsGoToTheLaterStoredOne()
    {
        const QString labels = R"({"available_label_vietsub":[)" + numbers(1, 12).join(',') + R"(],)"
                               + R"("available_label_thuyet_minh":[)" + numbers(1, 12).join(',') + "]}";
        const VersionList list = versionList(QVariantMap{{"available_labels", m_bound.encryptTokenPayload(labels)}}, m_bound);
        // A failed QCOMPARE leaves the test, so the optional below is dereferenced only when there
        // are versions; an empty list would give no index.
        QCOMPARE(list.versions.size(), 2);
        QCOMPARE(list.versions.at(*defaultVersionIndex(list.versions)).id, "thuyet_minh");
    }

    // Underscores in the key become spaces in the label. Text that is not JSON gives an empty
    // version list.
    void versionWithoutEntryIsFreeAndLabelHasSpaces()
    {
        const QVariantMap title{{"available_labels", R"({"available_label_thuyet_minh":["1"]})"}};
        const VersionList list = versionList(title, m_bound);
        QCOMPARE(list.versions.size(), 1);
        QCOMPARE(list.versions.first().label, "thuyet minh");
        QVERIFY(!list.versions.first().isPublic);
        QVERIFY(versionList(QVariantMap{{"available_labels", "not json"}}, m_bound).versions.isEmpty());
    }

    // The highest episode decides first, so a VIP version with 13 beats free ones with 12. On a
    // tie free beats VIP, and the later free one wins: 12, 12, 12 with the last VIP gives index 1.
    // When no version has numbers, the first is chosen.
    void defaultVersion_data()
    {
        QTest::addColumn<QList<int>>("highest");  // per version, in list order
        QTest::addColumn<QList<bool>>("vip");
        QTest::addColumn<int>("expected");
        QTest::addRow("vip has more") << QList<int>{12, 12, 13} << QList<bool>{false, false, true} << 2;
        QTest::addRow("tie goes to the later free") << QList<int>{12, 12, 12} << QList<bool>{false, false, true} << 1;
        QTest::addRow("first is best") << QList<int>{20, 12} << QList<bool>{false, false} << 0;
        QTest::addRow("no numbers") << QList<int>{-1, -1} << QList<bool>{true, true} << 0;
    }

    void defaultVersion()
    {
        QFETCH(QList<int>, highest);
        QFETCH(QList<bool>, vip);
        QFETCH(int, expected);
        QList<VersionEntry> versions;
        // Each highest value needs a vip value at the same index. A negative one stands for a
        // version whose only episode is "Full", which has no number.
        for (int i = 0; i < highest.size(); ++i)
            versions.append({QString::number(i), QString::number(i), vip.at(i),
                             highest.at(i) < 0 ? entries({"Full"}) : entries(numbers(1, highest.at(i)))});
        QCOMPARE(defaultVersionIndex(versions), std::optional(expected));
        QVERIFY(!defaultVersionIndex({}));
    }

    // Each row groups episodes 1 to 26 plus "SP". lastMembers describes the last group only, which
    // is where unclaimed episodes end up.
    void groups_data()
    {
        QTest::addColumn<QVariant>("groups");
        QTest::addColumn<QStringList>("headings");
        QTest::addColumn<QStringList>("lastMembers");
        // Range ends may be numbers or text. The second group has no title and gets a default
        // heading; 25, 26 and "SP" fit neither range and go to the others.
        const QString ranges = R"([{"title":"Tập 1-12","range_start":1,"range_end":"12"},{"range_start":"13","range_end":24}])";
        QTest::addRow("titled, untitled and others") << QVariant(ranges)
                                                      << QStringList{"Tập 1-12", "Nhóm", "Các tập khác"}
                                                      << QStringList{"25", "26", "SP"};
        // When no group takes an episode, the whole list stays together under one special heading.
        QTest::addRow("nothing matches") << QVariant(R"([{"range_start":100,"range_end":200}])")
                                         << QStringList{"NO_HEADER"} << (numbers(1, 26) << "SP");
        QTest::addRow("no groups") << QVariant("{}") << QStringList{"Danh sách tập"} << (numbers(1, 26) << "SP");
        QTest::addRow("broken json") << QVariant("[{") << QStringList{"Danh sách tập"} << (numbers(1, 26) << "SP");
        // The first A takes 1 and 2, the second takes 26 because a missing range end is open. The
        // later A replaces the earlier one, yet 1 and 2 do not return to the others, which hold 3
        // to 25 and "SP".
        QTest::addRow("same heading replaces") << QVariant(R"([{"title":"A","range_end":2},{"title":"A","range_start":26}])")
                                               << QStringList{"A", "Các tập khác"}
                                               << (numbers(3, 25) << "SP");
        // Without any range the group takes every numbered episode, but not "SP".
        QTest::addRow("decoded list")
            << QVariant(QVariantList{QVariantMap{{"title", "Hết"}}}) << QStringList{"Hết", "Các tập khác"} << QStringList{"SP"};
    }

    void groups()
    {
        QFETCH(QVariant, groups);
        QFETCH(QStringList, headings);
        QFETCH(QStringList, lastMembers);
        // Text goes under the JSON key and a decoded list under the other, so both inputs of
        // groupEpisodes are covered.
        const QVariantMap title{{groups.typeId() == QMetaType::QString ? "episode_groups_json" : "episode_groups", groups}};
        const EpisodeGroups result = groupEpisodes(title, entries(numbers(1, 26) << "SP"));
        QStringList names;
        for (const auto &group : result)
            names << group.first;
        // Comparing the headings first also guards last() below, since an empty result stops the
        // test here.
        QCOMPARE(names, headings);
        QCOMPARE(numbersOf(result.last().second), lastMembers);
    }

    // Sort key and label are worked out separately and may disagree: a name ending in "Phần 3"
    // sorts as 3 but is labelled "Phần 1", and a film name sorts at 9999 even with season "2". The
    // text "null" counts as missing, so current_season is used.
    void seasons_data()
    {
        QTest::addColumn<QVariantMap>("title");
        QTest::addColumn<qint64>("order");
        QTest::addColumn<QString>("label");
        QTest::addRow("season 2") << QVariantMap{{"season", "2"}, {"name_vi", "X"}} << qint64(2) << "Phần 2";
        QTest::addRow("current season") << QVariantMap{{"season", "null"}, {"current_season", 3}} << qint64(3) << "Phần 3";
        QTest::addRow("part in name") << QVariantMap{{"name_vi", "Thần Mộ Phần 3"}} << qint64(3) << "Phần 1";
        QTest::addRow("film name") << QVariantMap{{"name_vi", "Đấu La Bản Điện Ảnh"}, {"season", "2"}} << qint64(9999)
                                   << "Phần 2";
        QTest::addRow("movie group") << QVariantMap{{"group_name", "Movies"}, {"name_vi", "Tên"}} << qint64(1)
                                     << "Movies - Tên";
        QTest::addRow("movie season unnamed") << QVariantMap{{"season", "Movie"}} << qint64(9999) << "Movies - Unknown";
        QTest::addRow("season 0") << QVariantMap{{"season", "0"}} << qint64(0) << "Phần 1";
        QTest::addRow("nothing") << QVariantMap{} << qint64(1) << "Phần 1";
    }

    void seasons()
    {
        QFETCH(QVariantMap, title);
        QFETCH(qint64, order);
        QFETCH(QString, label);
        QCOMPARE(seasonOrderKey(title), order);
        QCOMPARE(seasonLabel(title), label);
    }

    // Mixes sealed, plain and already decoded values in one row. Missing fields get defaults, the
    // numeric label 2 and the numeric season become text, and the labels keep vs before tm
    // although tm sorts first.
    void decodeAndBackToMap()
    {
        const QString sealedVersions = m_bound.encryptTokenPayload(R"({"vs":"vip"})");
        const QVariantMap row{{"code", "c1"},
                              {"year", qint64(2020)},
                              {"current_season", qint64(2)},
                              {"description", m_bound.encryptTokenPayload("Một câu chuyện")},
                              {"versions_json", sealedVersions},
                              {"available_labels", R"({"available_label_vs":["1",2],"available_label_tm":["1"]})"},
                              {"episode_groups", QVariantList{QVariantMap{{"title", "A"}}}}};
        const TitleDetail title = decodeTitle(row, m_bound);
        QCOMPARE(title.nameVi, "Không có tên");
        QCOMPARE(title.linked, "[]");
        QCOMPARE(title.description, "Một câu chuyện");
        QCOMPARE(title.versionsJson, R"({"vs":"vip"})");
        QCOMPARE(title.testerLabelsJson, "{}");
        QCOMPARE(title.episodeGroupsJson, R"([{"title":"A"}])");
        QCOMPARE(title.currentSeason, "2");
        QVERIFY(!title.arlet);
        using Labels = QPair<QString, QStringList>;
        QCOMPARE(title.availableLabels, QList<Labels>({{"available_label_vs", {"1", "2"}}, {"available_label_tm", {"1"}}}));
        const QVariantMap map = titleToMap(title);
        QCOMPARE(map.value("episode_labels"), QVariant("available_label_vs,available_label_tm"));
        QCOMPARE(map.value("year"), QVariant(qint64(2020)));
        // A field absent from the row stays absent from the map instead of appearing as an empty
        // value.
        QVERIFY(!map.contains("arlet"));
        // An unopenable protected text is kept as it is.
        QCOMPARE(decodeTitle(QVariantMap{{"versions_json", sealedVersions}}, m_unbound).versionsJson, sealedVersions);
    }

    // The input type picks the rule. A JSON record with a wrong type, such as a text year or a
    // count of 1.5, throws DatabaseError. A stored row never throws here: the unreadable year and
    // the fractional count become 0, and a numeric name becomes text.
    void recordsAreTypedStrictlyRowsReadAsTheyAre()
    {
        QVERIFY_THROWS_EXCEPTION(DatabaseError, decodeTitle(QJsonObject{{"code", 5}}, m_bound));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, decodeTitle(QJsonObject{{"code", "a"}, {"year", "2020"}}, m_bound));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, decodeTitle(QJsonObject{{"code", "a"}, {"episode_count", 1.5}}, m_bound));
        QCOMPARE(decodeTitle(QJsonObject{{"code", "a"}, {"year", 2020}}, m_bound).year, 2020);
        // A stored row is read as it is.
        const TitleDetail stored =
            decodeTitle(QVariantMap{{"code", "a"}, {"year", "N/A"}, {"episode_count", 1.5}, {"name_en", qint64(5)}}, m_bound);
        QCOMPARE(stored.year, 0);
        QCOMPARE(stored.episodeCount, 0);
        QCOMPARE(stored.nameEn, "5");
    }
};

// Runs without a GUI application. The moc file is included below because the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(TitleModelTest)
#include "TitleModelTest.moc"

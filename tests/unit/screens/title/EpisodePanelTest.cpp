/*
 * Checks the episode panel of a title page, from the pure rules for order, locks, labels and
 * columns up to the model that applies them. Tests feed the model a title row with its versions,
 * then optionally progress, a playback session and sibling seasons, and read back tabs, groups and
 * button maps. Taps are observed as signals. One test also compares the panel's locks with the
 * request type that the playback rules choose, since the two must agree on which episodes are
 * free.
 */
#include "screens/title/EpisodePanelModel.h"
#include "screens/title/EpisodePanelRules.h"
#include "playback/PlaybackRules.h"
#include "services/SecurityBridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QSignalSpy>
#include <QTest>

using TitleModel::EpisodeEntry;
using TitleModel::VersionEntry;
using TitleModel::VersionList;

// Lets both types travel in a QVariant as test columns. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(VersionList)
Q_DECLARE_METATYPE(VersionEntry)

namespace {

// Builds a version whose label is its id with underscores as spaces, so "long_tieng" reads "long
// tieng". The keys stay in the given order, which the ordering and lock tests rely on.
VersionEntry version(const QString &id, bool vip, const QStringList &keys)
{
    VersionEntry entry{id, QString(id).replace(QLatin1Char('_'), QLatin1Char(' ')), vip, {}};
    for (const QString &key : keys)
        entry.episodeList.append({key, displayEpisodeLabel(key)});
    return entry;
}

// Both ends are included; range(1, 12) gives the twelve keys "1" to "12".
QStringList range(int from, int to)
{
    QStringList keys;
    for (int i = from; i <= to; ++i)
        keys << QString::number(i);
    return keys;
}

// The least a panel needs as a title. The default "{}" stands for a title without episode groups.
MovieRow title(const QString &code, const QString &groupsJson = QStringLiteral("{}"))
{
    return {{QStringLiteral("code"), code}, {QStringLiteral("name_vi"), QStringLiteral("Phim")},
            {QStringLiteral("season"), QStringLiteral("1")}, {QStringLiteral("episode_groups_json"), groupsJson}};
}

// The episodes shown, group by group, as "group: key key ...".
QStringList shown(const EpisodePanelModel &panel)
{
    QStringList lines;
    for (const QVariant &group : panel.groups()) {
        QStringList keys;
        for (const QVariant &episode : group.toMap().value(QStringLiteral("episodes")).toList())
            keys << episode.toMap().value(QStringLiteral("key")).toString();
        lines << group.toMap().value(QStringLiteral("title")).toString() + QStringLiteral(": ") + keys.join(u' ');
    }
    return lines;
}

// Finds a button among those shown in the selected tab. A key that is not shown gives an empty
// map, whose flags all read as false, so a check for false does not prove that the button exists.
QVariantMap button(const EpisodePanelModel &panel, const QString &key)
{
    for (const QVariant &group : panel.groups()) {
        for (const QVariant &episode : group.toMap().value(QStringLiteral("episodes")).toList()) {
            if (episode.toMap().value(QStringLiteral("key")) == key)
                return episode.toMap();
        }
    }
    return {};
}

}

class EpisodePanelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The default tab is the version with the most episodes. On a tie a free version goes before a
    // VIP one, and between two free ones the later wins: 12 against 12 selects index 1.
    void tabsAndDefaultTab_data()
    {
        QTest::addColumn<VersionList>("versions");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<int>("selected");
        QTest::addRow("free vietsub, VIP dub: the free tab")
            << VersionList{{version("vietsub", false, range(1, 12)), version("long_tieng", true, range(1, 12))}, {}}
            << QStringList{"Free (vietsub)", "VIP (long tieng)"} << 0;
        QTest::addRow("two free versions of 12: the second")
            << VersionList{{version("vietsub", false, range(1, 12)), version("thuyet_minh", false, range(1, 12))}, {}}
            << QStringList{"Free (vietsub)", "Free (thuyet minh)"} << 1;
        // The count goes before the price: 20 VIP episodes beat 12 free ones.
        QTest::addRow("the most episodes wins")
            << VersionList{{version("vietsub", false, range(1, 12)), version("long_tieng", true, range(1, 20))}, {}}
            << QStringList{"Free (vietsub)", "VIP (long tieng)"} << 1;
        QTest::addRow("a version without a label")
            << VersionList{{version("", false, {"1"})}, {}} << QStringList{"Free (Mặc định)"} << 0;
        // Without versions the selection is -1, not 0, and the panel shows its placeholder text
        // instead.
        QTest::addRow("no versions: no tabs") << VersionList{} << QStringList{} << -1;
    }
    void tabsAndDefaultTab()
    {
        QFETCH(VersionList, versions);
        QFETCH(QStringList, tabs);
        QFETCH(int, selected);
        // A fresh model for each row, so no selection is carried over from the row before.
        EpisodePanelModel panel;
        panel.setTitle(title("A"), versions);
        QStringList texts;
        for (const QVariant &tab : panel.tabs())
            texts << tab.toMap().value(QStringLiteral("text")).toString();
        QCOMPARE(texts, tabs);
        QCOMPARE(panel.selectedTab(), selected);
        QCOMPARE(panel.emptyText(), versions.versions.isEmpty() ? QStringLiteral("Phim đang cập nhật...") : QString());
    }

    // In a VIP version a free account may open the first episode and those listed for testers. The
    // first is the lowest numbered one, so SP is passed over and "2" opens in its place.
    void locks_data()
    {
        QTest::addColumn<VersionEntry>("entry");
        QTest::addColumn<bool>("vip");
        QTest::addColumn<QStringList>("testers");
        QTest::addColumn<QStringList>("unlocked");
        QTest::addRow("VIP version, free account: only the first")
            << version("long_tieng", true, range(1, 24)) << false << QStringList{} << QStringList{"1"};
        QTest::addRow("a tester label opens its episode")
            << version("long_tieng", true, range(1, 24)) << false << QStringList{"Tập 7"} << QStringList{"1", "7"};
        // A tester entry matches either the displayed label, as in the row above, or the bare key.
        QTest::addRow("a tester key opens it as well")
            << version("long_tieng", true, range(1, 24)) << false << QStringList{"9"} << QStringList{"1", "9"};
        QTest::addRow("SP is never the first episode")
            << version("long_tieng", true, {"SP", "2", "3"}) << false << QStringList{} << QStringList{"2"};
        QTest::addRow("a range first: the range is the first episode")
            << version("long_tieng", true, {"1-2", "3", "SP"}) << false << QStringList{} << QStringList{"1-2"};
        QTest::addRow("a VIP account: nothing locked")
            << version("long_tieng", true, {"1", "2", "SP"}) << true << QStringList{} << QStringList{"1", "2", "SP"};
        QTest::addRow("a free version: nothing locked")
            << version("vietsub", false, {"1", "2", "SP"}) << false << QStringList{} << QStringList{"1", "2", "SP"};
    }
    void locks()
    {
        QFETCH(VersionEntry, entry);
        QFETCH(bool, vip);
        QFETCH(QStringList, testers);
        QFETCH(QStringList, unlocked);
        // Just the account and the tester list are set; the other facts keep their defaults, so
        // they play no part in the result.
        EpisodePanelRules::EpisodeFacts facts;
        facts.vip = vip;
        facts.testerLabels = testers;
        QStringList open;
        for (const EpisodeEntry &episode : entry.episodeList) {
            if (!EpisodePanelRules::marks(entry, episode, facts).locked)
                open << episode.number;
        }
        QCOMPARE(open, unlocked);
    }

    // A free account on a VIP-only version: the episodes the panel shows open are exactly
    // those the playback session asks for as "free" (a "vip" request of a free account fails).
    void openEpisodesAreRequestedAsFree_data()
    {
        QTest::addColumn<QStringList>("labels");  // as stored, in this order
        QTest::addColumn<QStringList>("testers");
        QTest::addColumn<QStringList>("free");
        QTest::addRow("a range first") << QStringList{"1-2", "3", "4"} << QStringList{} << QStringList{"1-2"};
        // The lowest number decides and not the place in the list: "1-2" counts as 1 and opens
        // although "3" is stored before it.
        QTest::addRow("stored out of order") << QStringList{"3", "1-2", "2"} << QStringList{} << QStringList{"1-2"};
        // "1-2" and "1" both count as 1; the shorter key wins the tie.
        QTest::addRow("equal numbers: the shorter") << QStringList{"1-2", "1", "2"} << QStringList{} << QStringList{"1"};
        QTest::addRow("SP stored first") << QStringList{"SP", "2", "3"} << QStringList{} << QStringList{"2"};
        // With no numbered episode to prefer, SP is the open one, although Trailer is stored
        // before it.
        QTest::addRow("no numbers") << QStringList{"Trailer", "SP"} << QStringList{} << QStringList{"SP"};
        QTest::addRow("a tester episode") << QStringList{"1", "2", "3"} << QStringList{"Tập 3"} << QStringList{"1", "3"};
    }
    // Starts from a stored row instead of ready-made versions, so that the panel and the playback
    // rules each derive their answer from the same data. Both answers are then compared with one
    // expected list.
    void openEpisodesAreRequestedAsFree()
    {
        QFETCH(QStringList, labels);
        QFETCH(QStringList, testers);
        QFETCH(QStringList, free);
        // Wraps a list in an object under a single key, the form in which the row holds its
        // labels. The key ends in the version's id, which ties the list to that version.
        const auto json = [](const char *key, const QStringList &list) {
            return QString::fromUtf8(QJsonDocument(QJsonObject{{key, QJsonArray::fromStringList(list)}}).toJson());
        };
        const MovieRow row{{"code", "A"},
                           {"versions_json", R"({"long_tieng": "vip"})"},
                           {"available_labels", json("available_label_long_tieng", labels)},
                           {"tester_labels", json("tester_label_long_tieng", testers)}};
        const SecurityBridge plainJsonOnly;
        const VersionList versions = TitleModel::versionList(row, plainJsonOnly);
        // Makes sure that the row was understood before its locks are compared.
        QCOMPARE(versions.versions.size(), 1);
        EpisodePanelModel panel;
        panel.setTitle(row, versions);

        QStringList shownOpen;
        QStringList askedAsFree;
        // Walks the labels as stored, so the expected lists follow that order as well.
        for (const QString &key : labels) {
            if (!button(panel, key).value("locked").toBool())
                shownOpen << key;
            // What a start of this episode sends, from the facts the session holds.
            const QString label = displayEpisodeLabel(key);
            const PlaybackRules::LockFacts facts{
                true, false, PlaybackRules::isTesterEpisode(versions.testerLabels, "long_tieng", key, label),
                PlaybackRules::availableLabels(row, "long_tieng", plainJsonOnly), false};
            // The first two arguments are the same for each episode, so isOpenToEveryone alone
            // decides whether the request becomes "free".
            if (PlaybackRules::effectiveRequestType("vip", false, PlaybackRules::isOpenToEveryone(facts, key, label)) == "free")
                askedAsFree << key;
        }
        QCOMPARE(shownOpen, free);
        QCOMPARE(askedAsFree, free);
    }

    // Numbers sort by value, so 2 comes before 10, and a range counts by its first number. SP
    // ranks above every number. Newest first is the exact reverse, ties included: 5, 5-6, 6 turns
    // into 6, 5-6, 5.
    void order_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("newestFirst");
        QTest::addColumn<QStringList>("expected");
        QTest::addRow("oldest first: SP after every number")
            << QStringList{"SP", "10", "2", "1"} << false << QStringList{"1", "2", "10", "SP"};
        QTest::addRow("newest first: SP first")
            << QStringList{"1", "SP", "2", "10"} << true << QStringList{"SP", "10", "2", "1"};
        QTest::addRow("equal numbers by length, oldest first")
            << QStringList{"5-6", "5", "6"} << false << QStringList{"5", "5-6", "6"};
        QTest::addRow("equal numbers by length, newest first")
            << QStringList{"5", "5-6", "6"} << true << QStringList{"6", "5-6", "5"};
    }
    void order()
    {
        QFETCH(QStringList, keys);
        QFETCH(bool, newestFirst);
        QFETCH(QStringList, expected);
        QStringList result;
        // The version is just a wrapper here to turn the keys into episode entries.
        for (const EpisodeEntry &episode : EpisodePanelRules::ordered(version("v", false, keys).episodeList, newestFirst))
            result << episode.number;
        QCOMPARE(result, expected);
    }

    // The prefix is added to a bare number, not to a label that already carries it, nor to words
    // such as SP.
    void buttonText_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::addRow("number") << "5" << "Tập 5";
        QTest::addRow("already prefixed") << "Tập 5" << "Tập 5";
        QTest::addRow("SP as it is") << "SP" << "SP";
        QTest::addRow("Full as it is") << "Full" << "Full";
    }
    void buttonText()
    {
        QFETCH(QString, label);
        QFETCH(QString, text);
        QCOMPARE(EpisodePanelRules::buttonText({label, label}), text);
    }

    // A list of more than 60 episodes starts collapsed. Without groups it shows 48 buttons, six
    // rows of 8; with groups it shows the first group alone. Exactly 60 is still shown whole.
    void groupsAndCollapsing_data()
    {
        const QString halves = R"([{"title":"1-12","range_start":1,"range_end":12},{"title":"13-24","range_start":13,"range_end":24}])";
        QTest::addColumn<QString>("groupsJson");
        QTest::addColumn<int>("episodes");
        QTest::addColumn<bool>("newestFirst");
        QTest::addColumn<QStringList>("groups");  // group title and its number of buttons
        QTest::addColumn<bool>("collapsed");
        QTest::addRow("61 without groups at 8 columns: 48 shown")
            << "{}" << 61 << true << QStringList{"Danh sách tập 48"} << true;
        QTest::addRow("60 without groups: all") << "{}" << 60 << true << QStringList{"Danh sách tập 60"} << false;
        QTest::addRow("two groups newest first: the second first")
            << halves << 24 << true << QStringList{"13-24 12", "1-12 12"} << false;
        QTest::addRow("two groups oldest first") << halves << 24 << false << QStringList{"1-12 12", "13-24 12"} << false;
        // The groups cover 1 to 24 of 70 episodes, so 25 to 70, 46 in all, fall into a group for
        // the rest. Newest first puts that group at the top, and it is the one that stays visible.
        QTest::addRow("two groups over 60: only the first shown")
            << halves << 70 << true << QStringList{"Các tập khác 46"} << true;
        QTest::addRow("two groups over 60, oldest first")
            << halves << 70 << false << QStringList{"1-12 12"} << true;
    }
    void groupsAndCollapsing()
    {
        QFETCH(QString, groupsJson);
        QFETCH(int, episodes);
        QFETCH(bool, newestFirst);
        QFETCH(QStringList, groups);
        QFETCH(bool, collapsed);
        EpisodePanelModel panel;
        // Has to be set before the groups are read, because the number of buttons in a collapsed
        // list depends on the columns.
        panel.setAvailableWidth(900);  // 8 columns
        panel.setTitle(title("A", groupsJson), VersionList{{version("vietsub", false, range(1, episodes))}, {}});
        // A new panel lists the newest first, so one toggle gives the other order.
        if (!newestFirst)
            panel.toggleOrder();
        QStringList result;
        for (const QVariant &group : panel.groups()) {
            const QVariantMap map = group.toMap();
            result << map.value("title").toString() + u' ' + QString::number(map.value("episodes").toList().size());
        }
        QCOMPARE(result, groups);
        QCOMPARE(panel.collapsed(), collapsed);
        // Expanding must end in the open state from either start, also for lists that were never
        // collapsed.
        panel.expand();
        QVERIFY(!panel.collapsed());
    }

    // The width is divided by 110 and rounded down, then kept between 3 and 8: 559 / 110 gives 5,
    // 200 / 110 gives 1 and is raised to 3.
    void columns_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("columns");
        QTest::addRow("narrow: at least 3") << 200.0 << 3;
        QTest::addRow("one per 110") << 559.0 << 5;
        QTest::addRow("wide: at most 8") << 2000.0 << 8;
    }
    void columns()
    {
        QFETCH(qreal, width);
        QFETCH(int, columns);
        QCOMPARE(EpisodePanelRules::columnsFor(width), columns);
    }

    // Follows the marks of single buttons as progress, then a session, then another tab come in.
    // The saved progress names an episode by its label, "Tập 3", and still has to find the button
    // with key "3".
    void marksFromProgressAndSession()
    {
        EpisodePanelModel panel;
        panel.setTitle(title("A"), VersionList{{version("vietsub", false, range(1, 6)), version("long_tieng", true, range(1, 6))}, {}});
        panel.setProgress(ProgressRow{{"episode_label", "Tập 3"}, {"version_id", "vietsub"}, {"last_position", 125}},
                          {ProgressRow{{"version_id", "vietsub"}, {"watched_episodes", "[1, \"2\", \" 3 \"]"}},
                           ProgressRow{{"version_id", "long_tieng"}, {"watched_episodes", "not json"}}});
        // Selected explicitly, so the checks do not depend on which tab the panel would choose by
        // itself.
        panel.setSelectedTab(0);
        QCOMPARE(button(panel, "1").value("watched").toBool(), true);
        QCOMPARE(button(panel, "3").value("lastWatched").toBool(), true);
        QCOMPARE(button(panel, "3").value("watched").toBool(), false);  // last watched takes its place
        QCOMPARE(button(panel, "4").value("stateText").toString(), QString());

        // The session plays episode 4, which makes it both current and last watched, ahead of the
        // saved progress. Episode 3 gives up the last-watched mark, and its plain watched mark
        // shows again.
        panel.setSession({true, true, false, "A", "vietsub", "Tập 4"});
        QCOMPARE(button(panel, "4").value("current").toBool(), true);
        QCOMPARE(button(panel, "4").value("lastWatched").toBool(), true);
        QCOMPARE(button(panel, "3").value("watched").toBool(), true);
        QCOMPARE(button(panel, "4").value("stateText").toString(), QStringLiteral("đang phát, xem gần nhất"));
        // Changing the season is blocked while this session runs, and the tooltip gives the
        // reason.
        QVERIFY(!panel.seasonChooserEnabled());
        QCOMPARE(panel.seasonTooltip(), QStringLiteral("Vui lòng dừng phim để chuyển phần"));

        panel.setSelectedTab(1);  // the same key in another version is not current
        QCOMPARE(button(panel, "4").value("current").toBool(), false);
        // This tab is a VIP version and the account is not VIP, so an episode after the first
        // reports itself as locked.
        QCOMPARE(button(panel, "2").value("stateText").toString(), QStringLiteral("bị khóa"));
    }

    // A tap ends in one of three ways: a start request, a request for VIP, or nothing while a
    // stream is being prepared. Both spies are kept through the whole test, so their sizes also
    // show what a tap did not cause.
    void taps()
    {
        EpisodePanelModel panel;
        panel.setTitle(title("A"), VersionList{{version("vietsub", false, range(1, 6)), version("long_tieng", true, range(1, 6))}, {}});
        panel.setProgress(ProgressRow{{"episode_label", "Tập 3"}, {"version_id", "vietsub"}, {"last_position", 125}}, {});
        QSignalSpy starts(&panel, &EpisodePanelModel::episodeStartRequested);
        QSignalSpy vip(&panel, &EpisodePanelModel::vipRequired);

        panel.setSelectedTab(0);
        panel.activate("3");  // the last watched one resumes at its position
        QCOMPARE(starts.size(), 1);
        // The arguments are version id, VIP flag, key, label and start position. The outer
        // parentheses keep the commas in the braces from splitting the macro's arguments.
        QCOMPARE(starts.at(0), (QVariantList{"vietsub", false, "3", "Tập 3", qint64(125)}));
        panel.activate("5");
        // The saved 125 belongs to episode 3, so episode 5 starts at 0. The tap alone already
        // makes it the last watched one, before any session reports it.
        QCOMPARE(starts.at(1), (QVariantList{"vietsub", false, "5", "Tập 5", qint64(0)}));
        QCOMPARE(button(panel, "5").value("lastWatched").toBool(), true);

        panel.setSession({false, false, true, "A", "", ""});
        panel.activate("4");  // preparing a stream: nothing
        QCOMPARE(starts.size(), 2);

        // The preparing state has to be cleared first, or the next taps would be ignored like the
        // one above.
        panel.setSession({false, false, false, "A", "", ""});
        panel.setSelectedTab(1);
        // A locked episode asks for VIP and must not start, so the number of starts stays at 2.
        panel.activate("2");
        QCOMPARE(vip.size(), 1);
        QCOMPARE(starts.size(), 2);
        // The first episode is open even in the VIP version. The flag it sends is true because it
        // describes the version, not the account.
        panel.activate("1");
        QCOMPARE(starts.at(2), (QVariantList{"long_tieng", true, "1", "Tập 1", qint64(0)}));
    }

    // The saved position belongs to its episode: once the session plays another one, that
    // one is the last watched but starts from its beginning until its own position is saved.
    void aPositionResumesOnlyItsOwnEpisode()
    {
        EpisodePanelModel panel;
        panel.setTitle(title("A"), VersionList{{version("vietsub", false, range(1, 6))}, {}});
        panel.setProgress(ProgressRow{{"episode_label", "Tập 3"}, {"version_id", "vietsub"}, {"last_position", 125}}, {});
        // The session plays the very episode of the saved progress, so the position stays valid.
        panel.setSession({true, true, false, "A", "vietsub", "Tập 3"});
        QCOMPARE(panel.lastPosition(), std::optional<qint64>(125));
        panel.setSession({true, true, false, "A", "vietsub", "Tập 4"});  // the player went on to the next
        QCOMPARE(panel.lastKey(), QStringLiteral("4"));
        QSignalSpy starts(&panel, &EpisodePanelModel::episodeStartRequested);
        // The session ends before the tap, so the start position comes from what the panel
        // remembers: episode 4 as the last one, without the 125 of episode 3.
        panel.setSession({false, false, false, "A", "", ""});
        panel.activate("4");
        QCOMPARE(starts.size(), 1);
        QCOMPARE(starts.first().at(4).toLongLong(), qint64(0));
    }

    // Covers the order of the seasons, their labels and the switch to another one. Numbered
    // seasons come first in order, and the entry of the Movies group goes last.
    void seasons()
    {
        MovieRow own = title("B");
        own["linked"] = "k";
        own["season"] = "2";
        // The text "null" counts as no season, so the row falls back to its current season, 1, and
        // sorts ahead of the own title.
        MovieRow first{{"code", "A"}, {"season", "null"}, {"current_season", "1"}, {"name_vi", "Phần đầu"}};
        MovieRow film{{"code", "M"}, {"group_name", "Movies"}, {"name_vi", "Bản điện ảnh"}};
        // The own title is passed both alone and within the list, and must appear once.
        const QList<MovieRow> rows = EpisodePanelRules::seasons(own, {film, own, first});
        QStringList codes;
        for (const MovieRow &row : rows)
            codes << row.value("code").toString();
        QCOMPARE(codes, (QStringList{"A", "B", "M"}));

        EpisodePanelModel panel;
        panel.setTitle(own, {});
        // Here the list lacks the own title; the panel adds it and marks it as current, shown by
        // the star in the labels.
        panel.setSeasons({film, first});
        QStringList labels;
        for (const QVariant &item : panel.seasonItems())
            labels << item.toMap().value("label").toString() + (item.toMap().value("current").toBool() ? "*" : "");
        QCOMPARE(labels, (QStringList{"Phần 1", "Phần 2*", "Movies - Bản điện ảnh"}));

        QSignalSpy switches(&panel, &EpisodePanelModel::titleSwitchRequested);
        // The index counts in the order of seasonItems, where the own title is at 1.
        panel.chooseSeason(1);  // its own title: nothing
        QCOMPARE(switches.size(), 0);
        panel.chooseSeason(0);
        QCOMPARE(switches.size(), 1);
        // The signal carries the whole row of the chosen title, so its receiver can read the code
        // from it.
        QCOMPARE(switches.at(0).at(0).toMap().value("code").toString(), QStringLiteral("A"));
    }

    // The season goes first, then the current season, and with neither the label falls back to 1.
    // A row of the Movies group is labelled by its name instead of a number.
    void seasonLabel_data()
    {
        QTest::addColumn<MovieRow>("row");
        QTest::addColumn<QString>("label");
        QTest::addRow("season null, current season 2")
            << MovieRow{{"season", "null"}, {"current_season", "2"}} << "Phần 2";
        QTest::addRow("group Movies")
            << MovieRow{{"group_name", "Movies"}, {"name_vi", "Ngày Cuối"}} << "Movies - Ngày Cuối";
        QTest::addRow("nothing known") << MovieRow{} << "Phần 1";
    }
    void seasonLabel()
    {
        QFETCH(MovieRow, row);
        QFETCH(QString, label);
        EpisodePanelModel panel;
        // No versions are given, since the label comes from the title row alone.
        panel.setTitle(row, {});
        QCOMPARE(panel.seasonLabel(), label);
    }
};

QTEST_GUILESS_MAIN(EpisodePanelTest)
#include "EpisodePanelTest.moc"

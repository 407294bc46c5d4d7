/*
 * Pins down the rules around playing an episode: label order and neighbours, teasers and locks,
 * request type, failure texts, skip marks, saving a position and the offer to resume. Most tests
 * are a table of rows plus a slot that makes one call and compares the result. The tests that need
 * a title build it with one helper, whose nested JSON is stored as text, so parsing is exercised
 * together with the rule. Several rows sit exactly on a limit and fix which side it belongs to.
 */
#include "playback/PlaybackRules.h"
#include "playback/ResumePrompt.h"
#include "playback/SecureEpisodeData.h"
#include "playback/SkipTimes.h"
#include "services/PlainError.h"
#include "services/SecurityBridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace PlaybackRules;

// Test columns store their values as QVariant, so these types must be known to the meta-type
// system before the first addColumn or QFETCH that names them. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(std::optional<PlaybackRules::Episode>)
Q_DECLARE_METATYPE(ResumePrompt::Choice)

namespace {

const SecurityBridge Unbound;

// A movie row carries its versions and labels as JSON text and not as objects, so nested values
// have to be serialised before they go in.
QString json(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A title with a free version and a VIP version ("Thuyết_Minh") whose episode 3 is a teaser.
MovieRow title(const QJsonObject &available = {{"available_label_Vietsub", QJsonArray{"10", "2", "SP", "1"}},
                                               {"available_label_Thuyết_Minh", QJsonArray{"1", "2", "3", "4"}}})
{
    // A version comes in two shapes here: a bare access word, or an object with the access and a
    // map of episodes. The three is_teaser values differ on purpose: true and "true" count, "yes"
    // does not.
    const QJsonObject versions{
        {"Vietsub", "free"},
        {"Thuyết_Minh", QJsonObject{{"access", "vip"},
                                    {"episodes_map", QJsonObject{{"3", QJsonObject{{"is_teaser", true}}},
                                                                 {"4", QJsonObject{{"is_teaser", "true"}}},
                                                                 {"2", QJsonObject{{"is_teaser", "yes"}}}}}}},
    };
    // The versions are the same in every title built here. A test can replace only the available
    // labels, which keeps its rows about one thing.
    return {{"code", "t1"}, {"versions_json", json(versions)}, {"available_labels", json(available)}};
}

constexpr qint64 s = Second;

}

class PlaybackRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void labelOrder_data()
    {
        QTest::addColumn<QJsonArray>("labels");
        QTest::addColumn<QStringList>("ordered");
        // Compared as text, "10" would come before "2". The order is by number, and "SP", which
        // has no digits, goes last.
        QTest::addRow("numbers, then labels without digits")
            << QJsonArray{"10", "2", "SP", "1"} << QStringList{"1", "2", "10", "SP"};
        // "OVA 3" ranks as 3 although the number isn't at its start, so it falls after "2" and
        // before "Full".
        QTest::addRow("first digit run anywhere") << QJsonArray{"OVA 3", "2", "Full"} << QStringList{"2", "OVA 3", "Full"};
        // "12-13" and "12" both rank as 12 and must stay in input order, so the sort has to be
        // stable.
        QTest::addRow("ranges by their first number, ties keep their order")
            << QJsonArray{"12-13", "12", "11"} << QStringList{"11", "12-13", "12"};
        // Labels may be stored as JSON numbers. They come out as text, so 3 and 1 give "1" and
        // "3".
        QTest::addRow("numbers as JSON numbers") << QJsonArray{3, 1} << QStringList{"1", "3"};
    }
    void labelOrder()
    {
        QFETCH(QJsonArray, labels);
        QFETCH(QStringList, ordered);
        QCOMPARE(availableLabels(title({{"available_label_Vietsub", labels}}), "Vietsub", Unbound), ordered);
    }

    // Broken text, an absent field and a version with no entry all give an empty list instead of
    // an exception, so callers see one kind of nothing.
    void unreadableLabelsAreEmpty()
    {
        QCOMPARE(availableLabels({{"available_labels", "not json"}}, "Vietsub", Unbound), QStringList());
        QCOMPARE(availableLabels({}, "Vietsub", Unbound), QStringList());
        QCOMPARE(availableLabels(title(), "Lồng_Tiếng", Unbound), QStringList());
    }

    void neighbours_data()
    {
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("current");
        QTest::addColumn<qint64>("number");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<std::optional<Episode>>("expected");
        // The list is already in playing order, and a neighbour is simply the entry one place
        // before or after the current one. The result pairs the raw key with the label shown to
        // the user.
        const QStringList labels{"1", "2", "12-13", "Full"};
        QTest::addRow("next of Tập 1") << labels << "Tập 1" << 1ll << true << std::optional(Episode{"2", "Tập 2"});
        // A key with a number gets the "Tập" prefix in its shown label, ranges included, while a
        // word such as "Full" is shown unchanged.
        QTest::addRow("range shown with Tập") << labels << "Tập 2" << 2ll << true << std::optional(Episode{"12-13", "Tập 12-13"});
        QTest::addRow("word label shown as it is") << labels << "Tập 12-13" << 12ll << true << std::optional(Episode{"Full", "Full"});
        QTest::addRow("previous") << labels << "Full" << 0ll << false << std::optional(Episode{"12-13", "Tập 12-13"});
        // Neither end wraps around: stepping past the last or before the first entry gives an
        // empty optional.
        QTest::addRow("next of the last: none") << labels << "Full" << 0ll << true << std::optional<Episode>();
        QTest::addRow("previous of the first: none") << labels << "Tập 1" << 1ll << false << std::optional<Episode>();
        // "Episode one" matches no shown label, so the number 1 finds the entry "1" and the next
        // is "2". With "Tập 7" and 7 neither way finds anything, and there is no neighbour.
        QTest::addRow("found by number") << labels << "Episode one" << 1ll << true << std::optional(Episode{"2", "Tập 2"});
        QTest::addRow("unknown episode: none") << labels << "Tập 7" << 7ll << true << std::optional<Episode>();
        QTest::addRow("no labels: none") << QStringList() << "Tập 1" << 1ll << true << std::optional<Episode>();
    }
    void neighbours()
    {
        QFETCH(QStringList, labels);
        QFETCH(QString, current);
        QFETCH(qint64, number);
        QFETCH(bool, forward);
        QFETCH(std::optional<Episode>, expected);
        QCOMPARE(neighbourEpisode(labels, current, number, forward), expected);
    }

    void teasers_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("teaser");
        QTest::addRow("boolean true") << "Thuyết_Minh" << "3" << true;
        QTest::addRow("text true") << "Thuyết_Minh" << "4" << true;
        QTest::addRow("other text") << "Thuyết_Minh" << "2" << false;
        QTest::addRow("no entry") << "Thuyết_Minh" << "1" << false;
        // "Vietsub" is stored as a bare word, so there is no episode map to look into. That has to
        // read as not a teaser, just like an unknown version.
        QTest::addRow("version without a map") << "Vietsub" << "3" << false;
        QTest::addRow("unknown version") << "Lồng_Tiếng" << "3" << false;
    }
    void teasers()
    {
        QFETCH(QString, version);
        QFETCH(QString, key);
        QFETCH(bool, teaser);
        QCOMPARE(isTeaser(title(), version, key, Unbound), teaser);
    }

    // As a number only 1 counts as true; 2 does not, so the check is not merely for non-zero.
    // Missing and unreadable versions both answer false.
    void teaserFlagAsNumber()
    {
        const QJsonObject versions{{"V", QJsonObject{{"episodes_map", QJsonObject{{"1", QJsonObject{{"is_teaser", 1}}},
                                                                                {"2", QJsonObject{{"is_teaser", 2}}}}}}}};
        const MovieRow row{{"versions_json", json(versions)}};
        QVERIFY(isTeaser(row, "V", "1", Unbound));
        QVERIFY(!isTeaser(row, "V", "2", Unbound));
        QVERIFY(!isTeaser({{"versions_json", "{}"}}, "V", "1", Unbound));
        QVERIFY(!isTeaser({{"versions_json", "broken"}}, "V", "1", Unbound));
    }

    void requestTypeDowngrade_data()
    {
        QTest::addColumn<QString>("requested");
        QTest::addColumn<bool>("vip");
        QTest::addColumn<bool>("openToEveryone");
        QTest::addColumn<QString>("sent");
        // The request changes only when all three facts line up: "vip" was asked for, the account
        // is not VIP and the episode is open to everyone. Changing any one of them leaves the type
        // as it was.
        QTest::addRow("free account, open episode of a VIP version") << "vip" << false << true << "free";
        QTest::addRow("free account, VIP episode") << "vip" << false << false << "vip";
        QTest::addRow("VIP account keeps vip") << "vip" << true << true << "vip";
        QTest::addRow("free stays free") << "free" << false << false << "free";
    }
    void requestTypeDowngrade()
    {
        QFETCH(QString, requested);
        QFETCH(bool, vip);
        QFETCH(bool, openToEveryone);
        QFETCH(QString, sent);
        QCOMPARE(effectiveRequestType(requested, vip, openToEveryone), sent);
    }

    void testerEpisodes()
    {
        // A tester list belongs to one version through its key and may hold either form of an
        // episode, the raw key "2" or the shown label "Tập 5". A match on either is enough, but
        // the same episode of another version doesn't count.
        const TesterLabels testers{{"tester_label_Thuyết_Minh", {"2", "Tập 5"}}};
        QVERIFY(isTesterEpisode(testers, "Thuyết_Minh", "2", "Tập 2"));
        QVERIFY(isTesterEpisode(testers, "Thuyết_Minh", "5", "Tập 5"));
        QVERIFY(!isTesterEpisode(testers, "Thuyết_Minh", "3", "Tập 3"));
        QVERIFY(!isTesterEpisode(testers, "Vietsub", "2", "Tập 2"));
    }

    void locks_data()
    {
        QTest::addColumn<bool>("vipOnly");
        QTest::addColumn<bool>("vip");
        QTest::addColumn<bool>("tester");
        QTest::addColumn<bool>("teaser");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("locked");
        // This row is the only locked one. The rows after it change one fact each, which shows
        // that every exemption opens the episode alone.
        QTest::addRow("VIP version, free account") << true << false << false << false << "2" << true;
        QTest::addRow("VIP account") << true << true << false << false << "2" << false;
        QTest::addRow("free version") << false << false << false << false << "2" << false;
        QTest::addRow("tester episode") << true << false << true << false << "2" << false;
        QTest::addRow("teaser") << true << false << false << true << "2" << false;
        QTest::addRow("first episode always open") << true << false << false << false << "1" << false;
    }
    void locks()
    {
        QFETCH(bool, vipOnly);
        QFETCH(bool, vip);
        QFETCH(bool, tester);
        QFETCH(bool, teaser);
        QFETCH(QString, key);
        QFETCH(bool, locked);
        // The fields are filled by position, and three booleans stand side by side, so swapping
        // two of them would still compile. The list of labels is what makes "1" the first episode.
        const LockFacts facts{vipOnly, vip, tester, {"1", "2", "3"}, teaser};
        QCOMPARE(isEpisodeLocked(facts, key, displayLabel(key)), locked);
    }

    // The first episode is open because it heads the label list, not because its key is "1". With
    // an empty list nothing is first, and the VIP episode stays locked.
    void lockWithoutLabelsCountsNoFirstEpisode()
    {
        QVERIFY(isEpisodeLocked({true, false, false, {}, false}, "1", "Tập 1"));
    }

    void failureMessages_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message");
        // The error text carries no counts, so the 7/7 is part of the fixed message and not read
        // from the reply.
        const QString quota = "Bạn đã hết lượt xem miễn phí trong ngày (7/7).\nVui lòng nâng cấp VIP hoặc quay lại vào ngày mai.";
        QTest::addRow("quota reason") << "LIMIT_REACHED" << quota;
        // The reason is looked for anywhere in the text, so a status prefix before it doesn't hide
        // it.
        QTest::addRow("quota inside a longer text") << "RESOURCE_EXHAUSTED: LIMIT_REACHED" << quota;
        // Other errors, an empty one included, share the general connection message, and their own
        // wording isn't shown.
        QTest::addRow("another reason") << "VIP_REQUIRED: Tập phim này dành cho tài khoản VIP." << "Mất kết nối với máy chủ";
        QTest::addRow("no reason") << "" << "Mất kết nối với máy chủ";
        QTest::addRow("engine failure") << "Engine rejected playback: HTTP 403 - denied" << "Mất kết nối với máy chủ";
    }
    void failureMessages()
    {
        QFETCH(QString, error);
        QFETCH(QString, message);
        QCOMPARE(failureMessage(error), message);
    }

    void skipTimes_data()
    {
        QTest::addColumn<QJsonValue>("times");
        QTest::addColumn<qint64>("introStart");
        QTest::addColumn<qint64>("introEnd");
        QTest::addColumn<qint64>("nextOffset");
        // Marks come in whole seconds and leave in the player's unit, so 95 becomes 95 * s. A next
        // mark of 0 means none was set and gives the default offset of 5 seconds.
        QTest::addRow("intro 0 to 95, no next") << QJsonValue(QJsonObject{{"start", 0}, {"end", 95}, {"next", 0}})
                                                << 0ll << 95 * s << 5 * s;
        QTest::addRow("all marks") << QJsonValue(QJsonObject{{"start", 3}, {"end", 80}, {"next", 90}}) << 3 * s << 80 * s
                                   << 90 * s;
        // Without an end the start of 3 is dropped too, so the window is 0 to 0 and empty. The
        // next mark doesn't depend on the intro and still gives 30 seconds.
        QTest::addRow("no end: no intro window") << QJsonValue(QJsonObject{{"start", 3}, {"next", 30}}) << 0ll << 0ll << 30 * s;
        QTest::addRow("missing") << QJsonValue(QJsonValue::Undefined) << 0ll << 0ll << 5 * s;
    }
    void skipTimes()
    {
        QFETCH(QJsonValue, times);
        QFETCH(qint64, introStart);
        QFETCH(qint64, introEnd);
        QFETCH(qint64, nextOffset);
        const EpisodeMoments moments = SkipTimes::fromJson(times).moments();
        QCOMPARE(moments.introStart, introStart);
        QCOMPARE(moments.introEnd, introEnd);
        QCOMPARE(moments.nextOffset, nextOffset);
    }

    void skipWindows()
    {
        const EpisodeMoments moments = SkipTimes{0, 95, 0}.moments();
        // The intro window includes its start and excludes its end: 95 * s - 1 is inside, 95 * s
        // is outside.
        QVERIFY(moments.inIntro(0));
        QVERIFY(moments.inIntro(95 * s - 1));
        QVERIFY(!moments.inIntro(95 * s));
        const qint64 duration = 24 * 60 * s;
        // The next point is counted back from the end. In 24 minutes, or 1440 seconds, the default
        // offset puts it at 1435 seconds, and that exact position already counts as past it.
        QVERIFY(!moments.pastNextPoint(duration - 5 * s - 1, duration));
        QVERIFY(moments.pastNextPoint(duration - 5 * s, duration));
        // Default marks give a window from 0 to 0, which holds no position, not even 0.
        QVERIFY(!SkipTimes{}.moments().inIntro(0));
    }

    void malformedSkipTimesFail_data()
    {
        QTest::addColumn<QJsonValue>("times");
        // An absent mark is fine, but one that is present with a wrong type or value fails the
        // whole conversion with PlainError. A fraction such as 1.5 is refused, not rounded.
        QTest::addRow("text mark") << QJsonValue(QJsonObject{{"end", "90"}});
        QTest::addRow("fraction") << QJsonValue(QJsonObject{{"end", 1.5}});
        QTest::addRow("not an object") << QJsonValue(QJsonArray{0, 90});
        // Found by fuzz_secure_data: a whole number beyond int was converted all the same.
        QTest::addRow("mark beyond int") << QJsonValue(QJsonObject{{"start", 1}, {"end", 9333333333.0}});
        // The range check has to cover both ends: -3e12 is a whole number but lies far below what
        // an int can hold.
        QTest::addRow("mark below int") << QJsonValue(QJsonObject{{"next", -3e12}});
    }
    void malformedSkipTimesFail()
    {
        QFETCH(QJsonValue, times);
        QVERIFY_THROWS_EXCEPTION(PlainError, SkipTimes::fromJson(times));
    }

    void secureData()
    {
        const QJsonObject full{{"sa_json_content", "q1.x"}, {"root_folder_id", "demo"}, {"sub_path", "Season 1"},
                               {"filename", "Tập 01.mkv"}, {"filename_template", "{episode}.mkv"},
                               {"skip_times", QJsonObject{{"end", 90}}}};
        const SecureEpisodeData data = SecureEpisodeData::fromJson(full);
        // The stream path is the sub path and the file name joined with one slash.
        QCOMPARE(data.streamPath(), "Season 1/Tập 01.mkv");
        QCOMPARE(data.skipTimes.end, 90);
        QCOMPARE(data.filenameTemplate, std::optional<QString>("{episode}.mkv"));
        for (const char *required : {"sa_json_content", "root_folder_id", "sub_path"}) {
            // Each round starts from a fresh copy of the full object, so exactly one required
            // field is missing and it alone causes the exception.
            QJsonObject missing = full;
            missing.remove(required);
            QVERIFY_THROWS_EXCEPTION(PlainError, SecureEpisodeData::fromJson(missing));
        }
        QJsonObject badTimes = full;
        // Bad skip times are not replaced by defaults here. The nested failure passes out through
        // the outer conversion, so the whole record is refused.
        badTimes.insert("skip_times", QJsonObject{{"start", true}});
        QVERIFY_THROWS_EXCEPTION(PlainError, SecureEpisodeData::fromJson(badTimes));
    }

    void saveThresholds_data()
    {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<bool>("saved");
        const qint64 episode = 24 * 60 * s;
        // A position is worth saving only when it is beyond the opening seconds and more than 20
        // seconds before the end. In 1440 seconds, 1419 is saved and 1420 is not.
        QTest::addRow("15 s into 24 min") << 15 * s << episode << true;
        QTest::addRow("first 10 s") << 10 * s << episode << false;
        QTest::addRow("10 s before the end") << episode - 10 * s << episode << false;
        QTest::addRow("exactly 20 s before the end") << episode - 20 * s << episode << false;
        QTest::addRow("21 s before the end") << episode - 21 * s << episode << true;
    }
    void saveThresholds()
    {
        QFETCH(qint64, position);
        QFETCH(qint64, duration);
        QFETCH(bool, saved);
        QCOMPARE(worthSaving(position, duration), saved);
    }

    // The limit is exclusive: at exactly 60 seconds nothing counts yet, and the smallest step
    // beyond it does.
    void viewCountsAfterOneMinute()
    {
        QVERIFY(!viewCounts(60 * s));
        QVERIFY(viewCounts(60 * s + 1));
    }

    void resumeOffer_data()
    {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("offer");
        // The stored position is in plain seconds here, unlike the player times in the tests
        // above. 11 is offered and 10 is not, and an earlier offer rules out another whatever the
        // position.
        QTest::addRow("past 10 s") << 11ll << false << true;
        QTest::addRow("10 s") << 10ll << false << false;
        QTest::addRow("offered already") << 500ll << true << false;
    }
    void resumeOffer()
    {
        QFETCH(qint64, position);
        QFETCH(bool, offered);
        QFETCH(bool, offer);
        QCOMPARE(ResumePrompt::shouldOffer({{"last_position", position}}, offered), offer);
    }

    void resumeTexts()
    {
        QCOMPARE(ResumePrompt::timeText(187), "03'07s");
        // The text shows minutes and seconds only, with whole hours left out: 3725 is 1 h 2 min 5
        // s and gives 02'05s, and 3930 gives 05'30s.
        QCOMPARE(ResumePrompt::timeText(3725), "02'05s");
        QCOMPARE(ResumePrompt::timeText(3930), "05'30s");
        QCOMPARE(ResumePrompt::text("Tập 5", "Vietsub", 187),
                 "Bạn đang xem Tập 5 (Vietsub) tại 03'07s. Có muốn xem tiếp không?");
        // An empty version name leaves out the brackets as well, so no empty pair shows in the
        // sentence.
        QCOMPARE(ResumePrompt::text("Full", "", 65), "Bạn đang xem Full tại 01'05s. Có muốn xem tiếp không?");
    }

    void resumeChoice_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("label");
        QTest::addColumn<ResumePrompt::Choice>("choice");
        // The saved label is the shown one, so it has to be turned back into a key: "Tập 10" is
        // how "10" is displayed in this version's list. The request type comes separately from the
        // version's access.
        QTest::addRow("numbered label of a free version") << "Vietsub" << "Tập 10" << ResumePrompt::Choice{"10", "free"};
        QTest::addRow("word label") << "Vietsub" << "SP" << ResumePrompt::Choice{"SP", "free"};
        QTest::addRow("VIP version") << "Thuyết_Minh" << "Tập 2" << ResumePrompt::Choice{"2", "vip"};
        // With no such entry in the list the label itself serves as the key, so a choice always
        // comes back. The access is still that of the version, and an unknown version counts as
        // free.
        QTest::addRow("no match: the label is the key") << "Vietsub" << "Tập 99" << ResumePrompt::Choice{"Tập 99", "free"};
        QTest::addRow("unknown version") << "Lồng_Tiếng" << "Tập 1" << ResumePrompt::Choice{"Tập 1", "free"};
    }
    void resumeChoice()
    {
        QFETCH(QString, version);
        QFETCH(QString, label);
        QFETCH(ResumePrompt::Choice, choice);
        QCOMPARE(ResumePrompt::choice(title(), version, label, Unbound), choice);
    }

    void resumeChoiceOfUnreadableTitle()
    {
        // With both fields unreadable neither the key nor the access can be looked up, and the
        // result is the label itself with "free".
        const MovieRow broken{{"versions_json", "garbled"}, {"available_labels", "garbled"}};
        QCOMPARE(ResumePrompt::choice(broken, "Thuyết_Minh", "Tập 2", Unbound), (ResumePrompt::Choice{"Tập 2", "free"}));
        // A version may also be stored as a bare true, which stands for VIP access. The row has no
        // labels, so only the request type is checked.
        const MovieRow legacy{{"versions_json", json({{"Thuyết_Minh", true}})}};
        QCOMPARE(ResumePrompt::choice(legacy, "Thuyết_Minh", "Tập 2", Unbound).requestType, "vip");
    }
};

// Nothing here opens a window, so the main without a GUI is enough. It runs the private slots as
// tests and pairs each one with the slot of the same name ending in _data, which is why those
// names must stay in step.
QTEST_GUILESS_MAIN(PlaybackRulesTest)
#include "PlaybackRulesTest.moc"

/*
 * Checks the title screen on two levels. Tables of inputs go straight into the static rules of
 * TitleScreenRules and TitleScreenModel, while the loading tests build a model over a fresh
 * TestDatabase and a services bundle with some parts left null or empty. The model loads
 * asynchronously, so those tests call open or switchTitle, spin the event loop through settle
 * until a busy flag drops, and only then read the title, the episode panel or the recorded message
 * signals. The runner settings are shared by the whole run and are installed once before the first
 * test.
 */
#include "runner/RunnerSettings.h"
#include "screens/title/TitleScreenModel.h"
#include "screens/title/TitleScreenRules.h"
#include "unit/data/DataTestSupport.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Reduces each chip map to its "text" entry, so a test compares labels and their order and ignores
// whatever else a chip carries. A chip without that key becomes an empty string and still shows up
// as a mismatch.
QStringList texts(const QVariantList &chips)
{
    QStringList result;
    for (const QVariant &chip : chips)
        result << chip.toMap().value(QStringLiteral("text")).toString();
    return result;
}

// Runs the event loop until `done` holds or two seconds have passed.
bool settle(const std::function<bool()> &done)
{
    // The wait ends as soon as the predicate holds, so the full time is spent only on failure.
    // Callers wrap the result in QVERIFY: unchecked, a timeout would let the next lines read
    // half-loaded state.
    return QTest::qWaitFor(done, 2000);
}

}

class TitleScreenTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_keyDir;

private Q_SLOTS:
    // Qt Test calls this by its name, once, before the first test. The key path lies in a member
    // directory because QTemporaryDir deletes its folder on destruction; a local one would be gone
    // when this method returns.
    void initTestCase()
    {
        // The runner's cipher, for the tests that protect texts as ingestion does.
        RunnerSettings::setCurrent({"api-key", QString(), m_keyDir.filePath("token.key")});
    }

    // Pins both sides of the breakpoint: 799 gives 799 * 0.85 = 679.15 and 800 gives 800 * 0.6 =
    // 480, so the media gets narrower as the window grows past the limit.
    void mediaWidth_data()
    {
        QTest::addColumn<qreal>("window");
        QTest::addColumn<qreal>("width");
        QTest::addRow("799: 85%") << 799.0 << 799 * 0.85;
        QTest::addRow("800: 60%") << 800.0 << 480.0;
    }
    // Runs once per row of the matching _data slot. QFETCH finds a column by its name and type, so
    // both must agree with the addColumn calls there.
    void mediaWidth()
    {
        QFETCH(qreal, window);
        QFETCH(qreal, width);
        // QCOMPARE on floating-point values allows a tiny relative difference, which is why the
        // expected width can be written as a product.
        QCOMPARE(TitleScreenModel::mediaWidth(window), width);
    }

    // The page's width decides, not the body's inside its 24-wide margins.
    void twoColumnBody_data()
    {
        QTest::addColumn<qreal>("page");
        QTest::addColumn<bool>("twoColumns");
        // The limit is exclusive: 1200 itself still gives one column and 1201 is the first width
        // with two.
        QTest::addRow("1200: one column") << 1200.0 << false;
        QTest::addRow("1201: two") << 1201.0 << true;
        // This row tells the two readings apart: 1248 - 2 * 24 leaves a body of 1200, which would
        // give one column if the body were measured.
        QTest::addRow("1248 (body 1200): two") << 1248.0 << true;
        QTest::addRow("1024: one") << 1024.0 << false;
    }
    void twoColumnBody()
    {
        QFETCH(qreal, page);
        QFETCH(bool, twoColumns);
        QCOMPARE(TitleScreenModel::twoColumnBody(page), twoColumns);
    }

    void formatChips_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("audio");
        QTest::addColumn<QString>("video");
        QTest::addColumn<QStringList>("chips");
        QTest::addRow("VIETSUB/TM") << "VIETSUB/TM" << "" << "" << QStringList{"Phụ Đề", "Thuyết Minh"};
        // The words arrive as LT, 4K, tm, vietsub and come out in a fixed order that ignores the
        // input's. Commas, slashes and spaces all separate, and a run such as ",, " adds no empty
        // chip.
        QTest::addRow("ranked in any case, runs of separators")
            << "LT,, 4K / tm vietsub" << "" << "" << QStringList{"Phụ Đề", "Thuyết Minh", "Lồng Tiếng", "4K"};
        // Video flags are matched by exact case, unlike the format words in the row above.
        QTest::addRow("hevc 10bit: case differs, no chip") << "" << "" << "hevc 10bit" << QStringList{};
        // HEVC is no chip of its own, even in upper case; only the frame rate gets one.
        QTest::addRow("HEVC 60FPS") << "" << "" << "HEVC 60FPS" << QStringList{"60FPS"};
        // The audio chip precedes the video chips, the "5.1" part yields nothing, and HDR and SDR
        // may stand side by side.
        QTest::addRow("audio and video flags")
            << "" << "EAC3 5.1" << "10Bit HDR SDR" << QStringList{"EAC3", "10Bit", "HDR", "SDR"};
    }
    void formatChips()
    {
        QFETCH(QString, format);
        QFETCH(QString, audio);
        QFETCH(QString, video);
        QFETCH(QStringList, chips);
        QCOMPARE(texts(TitleScreenRules::formatChips(format, audio, video)), chips);
    }

    void infoPanel()
    {
        QCOMPARE(TitleScreenRules::statusKind("Hoàn Thành"), QStringLiteral("green"));
        QCOMPARE(TitleScreenRules::statusKind("Đang Chiếu"), QStringLiteral("red"));
        // An empty status is a valid input and falls to the neutral colour.
        QCOMPARE(TitleScreenRules::statusKind(""), QStringLiteral("grey"));
        // A season that is present but empty is passed over for current_season; with neither, the
        // next check expects season 1.
        QCOMPARE(TitleScreenRules::seasonChipText({{"season", ""}, {"current_season", "3"}}), QStringLiteral("Phần 3"));
        QCOMPARE(TitleScreenRules::seasonChipText({}), QStringLiteral("Phần 1"));
        // The text is split at commas, each part is trimmed and blank parts are dropped, so three
        // parts with a lone space in the middle give two genres. "N/A" counts as no genre at all.
        QCOMPARE(TitleScreenRules::genres(" Hành Động, ,Hài "), (QStringList{"Hành Động", "Hài"}));
        QCOMPARE(TitleScreenRules::genres("N/A"), QStringList{});
    }

    void freeViews_data()
    {
        QTest::addColumn<int>("used");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("exhausted");
        // The allowance is 7: 6 used leaves 1, while 9 used would leave -2 and is held at 0.
        QTest::addRow("none used") << 0 << "Lượt xem miễn phí còn lại: 7/7" << false;
        QTest::addRow("one left") << 6 << "Lượt xem miễn phí còn lại: 1/7" << false;
        QTest::addRow("9 used: 0, never below") << 9 << "Lượt xem miễn phí còn lại: 0/7" << true;
    }
    void freeViews()
    {
        QFETCH(int, used);
        QFETCH(QString, text);
        QFETCH(bool, exhausted);
        QCOMPARE(TitleScreenRules::remainingViewsText(used), text);
        // Ties the number to the text: both come from the same count, and the views are exhausted
        // exactly when the number is 0.
        QCOMPARE(TitleScreenRules::remainingViews(used) == 0, exhausted);
    }

    void viewsTodayIsTheDayInVietnam()
    {
        // Counts are keyed by calendar day in UTC+7. 17:00 UTC on the 15th is midnight starting
        // the 16th there, so 4 is read; 16:59 UTC is 23:59 on the 15th, so 2 is read. Passing the
        // time in keeps both checks independent of the clock.
        const QVariantMap document{{"daily_view_counts", QVariantMap{{"2026-12-16", 4}, {"2026-12-15", 2}}}};
        QCOMPARE(TitleScreenRules::viewsToday(document, QDateTime(QDate(2026, 12, 15), QTime(17, 0), Qt::UTC)), 4);
        QCOMPARE(TitleScreenRules::viewsToday(document, QDateTime(QDate(2026, 12, 15), QTime(16, 59), Qt::UTC)), 2);
        // A document without counts reads as zero views on whatever day the test runs.
        QCOMPARE(TitleScreenRules::viewsToday({}, QDateTime::currentDateTimeUtc()), 0);
    }

    void openByCodeFallsBackToTheBackend()
    {
        TestDatabase db;
        db.open();
        // The stub echoes the code and adds a name that is not in the database, so finding that
        // name on the screen proves the title came from this call. The parameter is taken by value
        // because a coroutine may outlive the caller's temporary, and a lambda without captures
        // leaves no closure to dangle.
        TitleScreenServices services{&db.service, &db.bridge, nullptr, {}, [](QString code) -> QCoro::Task<QJsonArray> {
                                         co_return QJsonArray{QJsonObject{{"code", code}, {"name_vi", "Từ máy chủ"}}};
                                     }};
        TitleScreenModel screen(services);
        // With an empty row, the code is all the screen has to look the title up by.
        screen.open({}, "remote-only");
        QVERIFY(settle([&] { return !screen.loading(); }));
        QVERIFY(!screen.loadFailed());
        QCOMPARE(screen.title().value("name_vi").toString(), QStringLiteral("Từ máy chủ"));
    }

    void missingTitleIsALoadFailure()
    {
        TestDatabase db;
        db.open();
        TitleScreenServices services{&db.service, &db.bridge, nullptr, {},
                                     [](QString) -> QCoro::Task<QJsonArray> { co_return QJsonArray(); }};
        TitleScreenModel screen(services);
        // The spy is connected before open, since a signal sent earlier would not be recorded.
        QSignalSpy messages(&screen, &TitleScreenModel::message);
        screen.open({}, "nowhere");
        QVERIFY(settle([&] { return !screen.loading(); }));
        QVERIFY(screen.loadFailed());
        QCOMPARE(messages.size(), 1);
        // The whole argument list is compared, so the flag after the text is pinned as well. The
        // size check above also rules out the error being reported twice.
        QCOMPARE(messages.at(0), (QVariantList{"Lỗi tải phim: Không tìm thấy dữ liệu phim.", true}));
    }

    void resumeOfferedPastTenSecondsOncePerTitle_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<bool>("offered");
        QTest::addRow("exactly 10: no") << qint64(10) << false;
        QTest::addRow("11: yes") << qint64(11) << true;
    }
    void resumeOfferedPastTenSecondsOncePerTitle()
    {
        QFETCH(qint64, seconds);
        QFETCH(bool, offered);
        TestDatabase db;
        db.open();
        db.ingest({QJsonObject{{"code", "a"}, {"name_vi", "A"}}, QJsonObject{{"code", "b"}, {"name_vi", "B"}}});
        // waitFor blocks until each save has finished, so both positions are stored before the
        // model reads them. The two titles get different episodes, which lets the resume text show
        // whose progress it is.
        QCoro::waitFor(db.service.saveProgress("Tập 2", seconds, "a", QString("vietsub")));
        QCoro::waitFor(db.service.saveProgress("Tập 1", seconds, "b", QString("vietsub")));
        TitleScreenModel screen(TitleScreenServices{&db.service, &db.bridge, nullptr, {}, {}});
        screen.open({}, "a");
        QVERIFY(settle([&] { return !screen.linkedLoading(); }));
        QCOMPARE(!screen.resumeText().isEmpty(), offered);
        // Holds on both rows: the ten-second limit governs the offer only, and the last episode is
        // remembered even at exactly 10 seconds. The label "Tập 2" corresponds to the key "2".
        QCOMPARE(screen.episodes()->lastKey(), QStringLiteral("2"));
        if (!offered)
            return;
        QVERIFY(screen.resumeText().contains("Tập 2"));
        // Declining clears the offer at once, with no turn of the event loop.
        screen.declineResume();
        QVERIFY(screen.resumeText().isEmpty());

        screen.switchTitle(QVariantMap{{"code", "b"}, {"name_vi", "B"}});  // a new title offers again
        // The code is part of the condition because linkedLoading alone could still be false from
        // the first title's finished load, ending the wait with the old title in place.
        QVERIFY(settle([&] { return !screen.linkedLoading() && screen.title().value("code") == "b"; }));
        QVERIFY(screen.resumeText().contains("Tập 1"));
    }

    // A stored title holds its versions, labels and often its description in protected form:
    // however the screen gets the row, it shows the opened texts.
    void storedTitleIsShownDecoded_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addRow("opened by code") << "code";
        QTest::addRow("opened with its row") << "row";
        QTest::addRow("switched to from another title") << "switch";
    }
    void storedTitleIsShownDecoded()
    {
        QFETCH(QString, way);
        TestDatabase db;
        // Binding comes before the encryption and the ingest below, which depend on the runner's
        // cipher.
        QVERIFY(db.bridge.bindToExecutable());
        db.open();
        const QString description = QStringLiteral("Một câu chuyện <b>bí mật</b>");
        const QString token = db.bridge.encryptTokenPayload(description);
        // The description contains spaces and the token has none, so the text really was
        // transformed. Without this check the last comparisons could pass on a description that
        // was never protected.
        QVERIFY(!token.isEmpty() && !token.contains(u' '));
        db.ingest({QJsonObject{{"code", "a"}, {"name_vi", "A"}, {"group_name", "Movies"}, {"description", token},
                               {"versions_json", QJsonObject{{"long_tieng", "vip"}}},
                               {"available_label_long_tieng", QJsonArray{"1", "2"}}},
                   QJsonObject{{"code", "b"}, {"name_vi", "B"}}});
        const MovieRow stored = rowsOf(db.databasePath(), "SELECT * FROM movies WHERE code = 'a'").first();
        // The stored row still holds the token, so opening it is left to the screen rather than
        // done on the way into the database.
        QCOMPARE(stored.value("description").toString(), token);

        TitleScreenModel screen(TitleScreenServices{&db.service, &db.bridge, nullptr, {}, {}});
        if (way == "code") {
            screen.open({}, "a");
        } else if (way == "row") {
            screen.open(stored, {});
        } else {
            // The switch path first lets another title load completely, so that the stored row
            // replaces a finished screen and not an empty one.
            screen.open({}, "b");
            QVERIFY(settle([&] { return !screen.linkedLoading(); }));
            screen.switchTitle(stored);
        }
        QVERIFY(settle([&] { return !screen.loading() && screen.title().value("code") == "a"; }));
        QCOMPARE(screen.title().value("description").toString(), description);
        // Both fields must read as JSON object text, which the opening brace shows; the single
        // version then gives the single tab checked below.
        QVERIFY(screen.title().value("versions_json").toString().startsWith(u'{'));
        QVERIFY(screen.title().value("available_labels").toString().startsWith(u'{'));
        QCOMPARE(screen.episodes()->tabs().size(), 1);
        QCOMPARE(screen.episodes()->seasonLabel(), QStringLiteral("Movies - A"));  // the row's group still counts
    }

    // The player saves the position as it goes and when it stops: tapping the last watched
    // episode afterwards resumes at the newest saved position, not at the one the screen
    // read when it opened.
    void lastWatchedFollowsEverySave_data()
    {
        QTest::addColumn<QString>("savedLabel");
        QTest::addColumn<qint64>("savedSeconds");
        QTest::addColumn<QString>("lastKey");
        // The first row moves on within the episode, from 100 to 250. The second changes the
        // episode and drops to 40, so keeping the largest position instead of the newest would
        // fail.
        QTest::addRow("the same episode, further on") << "Tập 2" << qint64(250) << "2";
        QTest::addRow("another episode") << "Tập 3" << qint64(40) << "3";
    }
    void lastWatchedFollowsEverySave()
    {
        QFETCH(QString, savedLabel);
        QFETCH(qint64, savedSeconds);
        QFETCH(QString, lastKey);
        TestDatabase db;
        db.open();
        db.ingest({QJsonObject{{"code", "a"}, {"name_vi", "A"}}});
        QCoro::waitFor(db.service.saveProgress("Tập 2", 100, "a", QString("vietsub")));
        // The row brings its versions and labels along as plain JSON, so the panel has episodes 1
        // to 3 to activate, although the ingested title has neither.
        const QVariantMap row{{"code", "a"}, {"name_vi", "A"}, {"versions_json", R"({"vietsub": "free"})"},
                              {"available_labels", R"({"available_label_vietsub": ["1", "2", "3"]})"}};
        TitleScreenModel screen(TitleScreenServices{&db.service, &db.bridge, nullptr, {}, {}});
        screen.open(row, {});
        QVERIFY(settle([&] { return !screen.linkedLoading(); }));
        // Fixes the starting point, so the change awaited below can only come from the second
        // save.
        QCOMPARE(screen.episodes()->lastPosition(), std::optional<qint64>(100));

        QCoro::waitFor(db.service.saveProgress(savedLabel, savedSeconds, "a", QString("vietsub")));
        // The screen is not reopened: the save alone has to reach the panel, and it does so
        // through the event loop, hence the wait.
        QVERIFY(settle([&] { return screen.episodes()->lastPosition() == std::optional<qint64>(savedSeconds); }));
        QCOMPARE(screen.episodes()->lastKey(), lastKey);
        QSignalSpy starts(screen.episodes(), &EpisodePanelModel::episodeStartRequested);
        screen.episodes()->activate(lastKey);
        QCOMPARE(starts.size(), 1);
        // The fifth argument of the start request carries the position in seconds.
        QCOMPARE(starts.first().at(4).toLongLong(), savedSeconds);
    }

    void coverTapAndSignedOutActions()
    {
        TestDatabase db;
        db.open();
        TitleScreenModel screen(TitleScreenServices{&db.service, &db.bridge, nullptr, {}, {}});
        QSignalSpy messages(&screen, &TitleScreenModel::message);
        screen.open(QVariantMap{{"code", "a"}, {"name_vi", "A"}}, {});
        // Waits for the favourite state to be idle before the toggle below, so that the toggle's
        // answer is not affected by work still going on from open.
        QVERIFY(settle([&] { return !screen.favouriteBusy(); }));
        screen.tapCover();
        screen.toggleFavourite();
        // startEpisode is awaited to its end so that its message is recorded before the count.
        // Messages are then matched by index, in the order of the three calls.
        QCoro::waitFor(screen.startEpisode("vietsub", false, "1", "Tập 1", 0));
        QCOMPARE(messages.size(), 3);
        QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("Vui lòng chọn một tập ở bên dưới."));
        QCOMPARE(messages.at(1).at(0).toString(), QStringLiteral("Vui lòng đăng nhập để sử dụng tính năng này."));
        QCOMPARE(messages.at(2).at(0).toString(), QStringLiteral("Vui lòng đăng nhập để xem phim."));
    }
};

// QTEST_MAIN sets up a full application object, unlike the guiless variant. The .moc include below
// is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TitleScreenTest)
#include "TitleScreenTest.moc"

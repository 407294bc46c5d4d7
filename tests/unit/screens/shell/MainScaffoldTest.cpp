/*
 * Drives the shell's logic object without any UI: the manual sync cooldown, notices made from
 * status texts, search mode and tab selection. Each test that builds a scaffold gives it a
 * preferences file in its own temporary directory, so no stored state passes between tests. The
 * results are read from the scaffold's getters and from signals caught by spies, and work such as
 * starting a sync reaches the outside through the callbacks in Actions.
 */
#include "screens/shell/MainScaffold.h"
#include "common/Clock.h"
#include "platform/PreferenceKeys.h"
#include "platform/PreferencesStore.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The co_return is what makes this a coroutine; it finishes without waiting for anything.
QCoro::Task<> nothingToDo()
{
    co_return;
}

// Callbacks that do nothing. A test replaces just the one it observes, as the sync button test
// does with startSync.
MainScaffold::Actions idleActions()
{
    return {[] {}, [] {}, &nothingToDo};
}

}

class MainScaffoldTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The remainder is 60,000 ms minus the elapsed time. A negative elapsed time means that the
    // stored press lies in the future; it gives 0, so a clock set back cannot lock the button for
    // longer than a minute.
    void cooldownRemainder_data()
    {
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<qint64>("remaining");
        QTest::addRow("just pressed") << qint64(0) << qint64(60'000);
        QTest::addRow("30 s ago") << qint64(30'000) << qint64(30'000);
        QTest::addRow("59.999 s ago") << qint64(59'999) << qint64(1);
        QTest::addRow("a minute ago") << qint64(60'000) << qint64(0);
        QTest::addRow("clock moved back") << qint64(-5'000) << qint64(0);
    }
    void cooldownRemainder()
    {
        QFETCH(qint64, elapsed);
        QFETCH(qint64, remaining);
        // Both times are passed in, so the result does not depend on the real clock.
        const qint64 now = 1'700'000'000'000;
        QCOMPARE(MainScaffold::cooldownRemainingMs(now - elapsed, now), remaining);
    }

    // The press time lives in the preferences, so a new scaffold has to take up the running
    // cooldown in its constructor and end it without another call.
    void cooldownSurvivesARestart()
    {
        QTemporaryDir dir;
        PreferencesStore preferences(dir.filePath("prefs.json"));
        const qint64 now = 1'700'000'000'000;
        Clock::Manual clock(now);
        // 60,000 - 59,900 leaves 100 ms, long enough to see the cooldown active and short enough
        // to wait for.
        preferences.setInt(PreferenceKeys::LastManualSyncTime, now - 59'900);
        MainScaffold scaffold(preferences, idleActions());
        QVERIFY(scaffold.cooldown());
        QSignalSpy ended(&scaffold, &MainScaffold::cooldownChanged);
        // wait() runs the event loop, which the end of the cooldown needs in order to arrive; the
        // 2 s are just the upper limit.
        QVERIFY(ended.wait(2000));  // the 100 ms that were left
        QVERIFY(!scaffold.cooldown());

        // Now exactly 60,000 ms have passed since the stored press, which is the first value with
        // nothing remaining.
        clock.advance(100);  // a restart just after: the cooldown is over
        MainScaffold restarted(preferences, idleActions());
        QVERIFY(!restarted.cooldown());
    }

    // Two presses in a row: the first runs the callback, starts the cooldown and stores its time;
    // the second is answered with a warning alone.
    void syncButtonRunsOnceThenCoolsDown()
    {
        QTemporaryDir dir;
        PreferencesStore preferences(dir.filePath("prefs.json"));
        // The callback holds a reference to this counter, so it is declared before the scaffold
        // and outlives it.
        int syncs = 0;
        MainScaffold::Actions actions = idleActions();
        actions.startSync = [&] { ++syncs; };
        MainScaffold scaffold(preferences, actions);
        QSignalSpy notices(&scaffold, &MainScaffold::notice);
        scaffold.pressSync();
        QCOMPARE(syncs, 1);
        QVERIFY(scaffold.cooldown());
        QVERIFY(preferences.getInt(PreferenceKeys::LastManualSyncTime).value_or(0) > 0);
        scaffold.pressSync();
        QCOMPARE(syncs, 1);
        // One notice after two presses: the accepted press itself announces nothing.
        QCOMPARE(notices.size(), 1);
        // Argument 0 of the notice signal is its text and argument 2 its kind.
        QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("Bạn vừa đồng bộ gần đây. Vui lòng thử lại sau 1 phút."));
        QCOMPARE(notices.at(0).at(2).toString(), QStringLiteral("warning"));
    }

    // Walks one scaffold through a failed status, a full sync and a sync that breaks off. The
    // order matters, because each status text is judged by whether a sync is already marked as
    // running. takeFirst() also removes the notice, so later checks see just the new ones.
    void statusMessagesBecomeNotices()
    {
        QTemporaryDir dir;
        PreferencesStore preferences(dir.filePath("prefs.json"));
        MainScaffold scaffold(preferences, idleActions());
        QSignalSpy notices(&scaffold, &MainScaffold::notice);

        scaffold.handleStatusError(QStringLiteral("offline"));  // nothing marked: only the notice
        QCOMPARE(notices.takeFirst().at(0).toString(), QStringLiteral("Lỗi đồng bộ: offline"));
        QVERIFY(!scaffold.syncing());

        scaffold.handleStatusText(QStringLiteral("Đang tải dữ liệu phim..."));
        scaffold.handleStatusText(QStringLiteral("Đang cập nhật..."));  // one notice for two texts
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.takeFirst().at(0).toString(), QStringLiteral("Bắt đầu đồng bộ..."));
        QVERIFY(scaffold.syncing());
        scaffold.handleStatusText(QStringLiteral("Đang kiểm tra phim mới"));
        QVERIFY(notices.isEmpty());

        // This text ends a running sync: the mark goes and the completion notice appears.
        scaffold.handleStatusText(QStringLiteral("Database Service Ready."));
        QCOMPARE(notices.takeFirst().at(0).toString(), QStringLiteral("Đồng bộ hoàn tất"));
        QVERIFY(!scaffold.syncing());

        scaffold.handleStatusText(QStringLiteral("Đang tải..."));
        // Drops the start notice so that the error is the first one in the spy.
        notices.clear();
        scaffold.handleStatusError(QStringLiteral("HTTP 500"));
        QCOMPARE(notices.takeFirst().at(2).toString(), QStringLiteral("error"));
        QVERIFY(!scaffold.syncing());
        scaffold.handleStatusText(QStringLiteral("Xong"));  // the mark was cleared: no completion notice
        QVERIFY(notices.isEmpty());
    }

    // Each step: "type:TEXT" (the box's text as typed), "enter:TEXT" (typed, then Enter),
    // "leave" (back arrow or clear button), "tab:N". `searches` counts the result screens
    // opened or reloaded (changes of the query while in search mode).
    void searchModeTransitions_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("searchMode");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("boxText");
        QTest::addColumn<int>("searches");
        QTest::addRow("typing alone searches nothing") << QStringList{"type:thanh"} << false << "" << "thanh" << 0;
        // The query is trimmed but the box keeps what was typed, spaces included.
        QTest::addRow("enter searches, trimmed") << QStringList{"enter:  thanh guom "} << true << "thanh guom"
                                                 << "  thanh guom " << 1;
        QTest::addRow("same query again changes nothing")
            << QStringList{"enter:thanh", "enter:thanh ", "enter: thanh"} << true << "thanh" << " thanh" << 1;
        QTest::addRow("a new query reloads") << QStringList{"enter:thanh", "enter:kiem"} << true << "kiem" << "kiem" << 2;
        // A blank query acts as leaving: the query and the box are both emptied, and the count
        // stays at 1 from the first search.
        QTest::addRow("only spaces leave search mode") << QStringList{"enter:thanh", "enter:   "} << false << "" << "" << 1;
        QTest::addRow("only spaces outside search mode") << QStringList{"enter:   "} << false << "" << "" << 0;
        QTest::addRow("emptied box leaves") << QStringList{"enter:thanh", "type:"} << false << "" << "" << 1;
        QTest::addRow("editing keeps the results") << QStringList{"enter:thanh", "type:than"} << true << "thanh"
                                                   << "than" << 1;
        QTest::addRow("back arrow or clear leaves") << QStringList{"enter:thanh", "leave"} << false << "" << "" << 1;
        QTest::addRow("clear outside search mode empties the box") << QStringList{"type:th", "leave"} << false << ""
                                                                    << "" << 0;
        QTest::addRow("page switch leaves") << QStringList{"enter:thanh", "tab:2"} << false << "" << "" << 1;
        // Leaving clears the query, so the same word counts as a new search: 2 in total.
        QTest::addRow("search again after leaving") << QStringList{"enter:thanh", "leave", "enter:thanh"} << true
                                                    << "thanh" << "thanh" << 2;
    }
    // Replays the steps of a row on a fresh scaffold and compares the end state. Searches are
    // counted from the signal and not from the calls, so a repeated Enter that changes nothing
    // adds nothing.
    void searchModeTransitions()
    {
        QFETCH(QStringList, steps);
        QTemporaryDir dir;
        PreferencesStore preferences(dir.filePath("prefs.json"));
        MainScaffold scaffold(preferences, idleActions());
        int searches = 0;
        QString shownQuery;
        connect(&scaffold, &MainScaffold::searchModeChanged, this, [&] {
            if (scaffold.searchMode() && scaffold.query() != shownQuery)
                ++searches;
            // Recorded on leaving too. Without that, "thanh", leave, "thanh" would count once
            // instead of twice.
            shownQuery = scaffold.query();
        });
        for (const QString &step : steps) {
            // Takes everything after the first colon; "leave" has none and gets an empty text.
            const QString argument = step.section(':', 1);
            if (step.startsWith("type:")) {
                scaffold.editSearchText(argument);
            } else if (step.startsWith("enter:")) {
                // A real Enter follows typing, so the box text is set before the search is
                // submitted.
                scaffold.editSearchText(argument);
                scaffold.submitSearch(argument);
            } else if (step == "leave") {
                scaffold.leaveSearch();
            } else if (step.startsWith("tab:")) {
                scaffold.selectTab(argument.toInt());
                QCOMPARE(scaffold.currentTab(), argument.toInt());
            }
        }
        // QTEST compares with the named column of the current row, so these columns need no
        // QFETCH.
        QTEST(scaffold.searchMode(), "searchMode");
        QTEST(scaffold.query(), "query");
        QTEST(scaffold.searchText(), "boxText");
        QTEST(searches, "searches");
    }

    // Starting from tab 4 shows that the refused 6 leaves the selection alone, neither falling
    // back to the first page nor moving to the last.
    void selectTabIgnoresPagesOutOfRange()
    {
        QTemporaryDir dir;
        PreferencesStore preferences(dir.filePath("prefs.json"));
        MainScaffold scaffold(preferences, idleActions());
        scaffold.selectTab(4);
        scaffold.selectTab(6);
        QCOMPARE(scaffold.currentTab(), 4);
    }
};

// The guiless main still provides an event loop, which the cooldown test needs for its wait.
QTEST_GUILESS_MAIN(MainScaffoldTest)
#include "MainScaffoldTest.moc"

/*
 * Checks when the player controls show and hide, by replaying short lists of named events and then
 * comparing two states: whether the controls are visible and whether the hide timer runs. The two
 * are independent, as hidden controls can have a running timer. The table test ends the timer by
 * hand through "fire", so it needs no real waiting; a last test lets the actual timer run out.
 */
#include "screens/player/ControlsVisibility.h"

#include <QTest>

// Runs a sequence of events through the visibility; "fire" is the hide timer's end, which
// only counts when the timer is running.
class ControlsVisibilityTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sequences_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("timerRunning");
        QTest::addRow("shown at creation, timer running") << QStringList{} << true << true;
        QTest::addRow("playing hides after the delay") << QStringList{"play", "fire"} << false << false;
        // The timer ends but hides nothing while paused, and it is not started again.
        QTest::addRow("paused keeps the controls") << QStringList{"fire"} << true << false;
        // Resuming does not restart the timer, so the second "fire" finds none running and is
        // skipped. The next row adds a movement, which starts it.
        QTest::addRow("paused, resumed: no hide without activity")
            << QStringList{"fire", "play", "fire"} << true << false;
        QTest::addRow("resumed, then activity hides again")
            << QStringList{"fire", "play", "move", "fire"} << false << false;
        QTest::addRow("movement shows hidden controls") << QStringList{"play", "fire", "move"} << true << true;
        QTest::addRow("leaving restarts the timer only") << QStringList{"play", "fire", "leave"} << false << true;
        // A click restarts the timer even when it hides the controls, so it runs with nothing left
        // to hide.
        QTest::addRow("click hides shown controls") << QStringList{"play", "click"} << false << true;
        QTest::addRow("click shows hidden controls") << QStringList{"play", "fire", "click"} << true << true;
        // Pausing leaves the timer running; playback is looked at when it ends.
        QTest::addRow("paused during the wait keeps them") << QStringList{"play", "pause", "fire"} << true << false;
    }
    void sequences()
    {
        QFETCH(QStringList, events);
        QFETCH(bool, visible);
        QFETCH(bool, timerRunning);
        ControlsVisibility controls;
        QCOMPARE(controls.hideDelay(), 4000);
        // A word not listed here is ignored without a failure, so a new event needs its own
        // branch.
        for (const QString &event : events) {
            if (event == u"play")
                controls.setPlaying(true);
            else if (event == u"pause")
                controls.setPlaying(false);
            else if (event == u"move")
                controls.activity();
            else if (event == u"leave")
                controls.pointerLeft();
            else if (event == u"click")
                controls.toggle();
            else if (event == u"fire" && controls.hideTimerRunning())
                controls.hideTimerFired();
        }
        QCOMPARE(controls.visible(), visible);
        QCOMPARE(controls.hideTimerRunning(), timerRunning);
    }

    // The real timer: hidden once the delay has passed while playing.
    void timerHides()
    {
        ControlsVisibility controls;
        // Set before activity(), which starts the wait again with the short delay.
        controls.setHideDelay(50);
        controls.setPlaying(true);
        controls.activity();
        QVERIFY(controls.visible());
        // Polling runs the event loop, which the timer needs in order to end.
        QTRY_VERIFY_WITH_TIMEOUT(!controls.visible(), 2000);
    }
};

QTEST_GUILESS_MAIN(ControlsVisibilityTest)
#include "ControlsVisibilityTest.moc"

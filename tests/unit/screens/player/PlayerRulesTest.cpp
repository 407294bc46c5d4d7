/*
 * Checks the player's arithmetic and texts: subtitle margin, time and episode labels, list
 * scrolling, speeds, volume, progress, seeking and key handling. Each rule is a plain function of
 * its arguments, so the tests need no player or window and share no state. Most are tables whose
 * rows sit on the edges: clamping at either end, a size or duration of zero, a value just inside
 * or outside a tolerance. Positions and durations are in microseconds throughout, while skip steps
 * are in seconds.
 */
#include "screens/player/PlayerRules.h"

#include <QTest>

using namespace PlayerRules;

// Lets KeyAction be used as a column type and read back with QFETCH. The macro has to stand at
// global scope, outside the namespaces.
Q_DECLARE_METATYPE(PlayerRules::KeyAction)

namespace {

// Microseconds in a second. The 64-bit type keeps products such as 360000 * Second from
// overflowing an int.
constexpr qint64 Second = 1'000'000;

}

class PlayerRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void subtitleMargins_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::addColumn<double>("bar");
        QTest::addColumn<double>("view");
        QTest::addColumn<int>("margin");
        QTest::addRow("controls hidden: libmpv's default") << false << 96.0 << 480.0 << 22;
        // The expected values fit a height of 720: the bar takes 96/480 = 0.2 of the view, and 0.2
        // * 720 = 144 is added to the default 22. On 900 pixels the share gives 76.8, rounded to
        // 77.
        QTest::addRow("embedded view: above the bar") << true << 96.0 << 480.0 << 22 + 144;
        QTest::addRow("full screen: the bar is a smaller share") << true << 96.0 << 900.0 << 22 + 77;
        // Here 96/120 of 720 plus 22 would be 598, so the margin is held at 360, half of 720.
        QTest::addRow("tiny view: never above the middle") << true << 96.0 << 120.0 << 360;
        // A view height of 0 must not be divided by; the default margin is returned.
        QTest::addRow("no size yet") << true << 96.0 << 0.0 << 22;
    }
    void subtitleMargins()
    {
        QFETCH(bool, shown);
        QFETCH(double, bar);
        QFETCH(double, view);
        QFETCH(int, margin);
        QCOMPARE(PlayerRules::subtitleMargin(shown, bar, view), margin);
    }

    void timeTexts_data()
    {
        QTest::addColumn<qint64>("microseconds");
        QTest::addColumn<QString>("text");
        QTest::addRow("nothing") << qint64(0) << "00:00:00";
        QTest::addRow("5 min 3 s") << 303 * Second << "00:05:03";
        // One microsecond short of 304 seconds still reads as 303: the time is cut, not rounded.
        QTest::addRow("fraction dropped") << 303 * Second + 999'999 << "00:05:03";
        QTest::addRow("1 h 2 min 3 s") << 3723 * Second << "01:02:03";
        QTest::addRow("1 h 5 min") << 3900 * Second << "01:05:00";
        QTest::addRow("12 h") << 43200 * Second << "12:00:00";
        // The hours take a third digit instead of wrapping or stopping at 99.
        QTest::addRow("over 99 h grows") << 360000 * Second << "100:00:00";
        QTest::addRow("negative as zero") << -5 * Second << "00:00:00";
    }
    void timeTexts()
    {
        QFETCH(qint64, microseconds);
        QFETCH(QString, text);
        QCOMPARE(timeText(microseconds), text);
    }

    void episodeTexts_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stripped");
        // The prefix is added to a label that begins with a digit, ranges included. Stripping goes
        // the other way and gives the bare form used for comparing labels.
        QTest::addRow("number") << "5" << "Tập 5" << "5";
        QTest::addRow("range") << "12-13" << "Tập 12-13" << "12-13";
        QTest::addRow("already Tập") << "Tập 7" << "Tập 7" << "7";
        // The label is shown exactly as it came, spaces included; just the stripped form loses the
        // prefix and the surrounding spaces.
        QTest::addRow("unaccented Tap") << "Tap  7 " << "Tap  7 " << "7";
        QTest::addRow("film") << "Full" << "Full" << "Full";
        QTest::addRow("empty") << "" << "" << "";
    }
    void episodeTexts()
    {
        QFETCH(QString, label);
        QFETCH(QString, text);
        QFETCH(QString, stripped);
        QCOMPARE(episodeText(label), text);
        QCOMPARE(strippedLabel(label), stripped);
    }

    void episodeListStart_data()
    {
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("offset");
        QStringList twenty;
        for (int i = 1; i <= 20; ++i)
            twenty << QString::number(i);
        // The list holds "1" while the current label is "Tập 1": both sides have to be compared in
        // stripped form. A later row has the prefix on the list side instead.
        QTest::addRow("first") << twenty << "Tập 1" << 0 << 0;
        QTest::addRow("index 2 stays at the top") << twenty << "3" << 2 << 0;
        // From index 3 on the values fit 60 per entry with one entry left above: (3 - 1) * 60 =
        // 120 and (10 - 1) * 60 = 540. Indexes up to 2 do not scroll.
        QTest::addRow("index 3") << twenty << "Tập 4" << 3 << 120;
        QTest::addRow("index 10") << twenty << "Tập 11" << 10 << 540;
        QTest::addRow("not in the list") << twenty << "Tập 99" << -1 << 0;
        QTest::addRow("labels with Tập") << QStringList{"Tập 1", "Tập 2", "Tập 3", "Tập 4"} << "4" << 3 << 120;
    }
    void episodeListStart()
    {
        QFETCH(QStringList, labels);
        QFETCH(QString, current);
        QFETCH(int, index);
        QFETCH(int, offset);
        QCOMPARE(currentEpisodeIndex(labels, current), index);
        // A label that is not found gives -1, which is raised to 0 here so that the list opens at
        // its top.
        QCOMPARE(episodeListOffset(std::max(0, index)), offset);
    }

    void speeds_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("highlighted");
        QTest::addRow("half") << 0.5 << "0.5x" << 0;
        QTest::addRow("three quarters") << 0.75 << "0.75x" << 1;
        QTest::addRow("normal") << 1.0 << "1.0x" << 2;
        // Off by 0.005, so within the 0.01 tolerance: 1.0 is highlighted, yet the text keeps the
        // exact speed.
        QTest::addRow("near normal") << 1.005 << "1.005x" << 2;
        QTest::addRow("1.25") << 1.25 << "1.25x" << 3;
        QTest::addRow("double") << 2.0 << "2.0x" << 5;
        QTest::addRow("not listed") << 3.0 << "3.0x" << -1;
        QTest::addRow("just outside 0.01") << 1.02 << "1.02x" << -1;
    }
    void speeds()
    {
        QFETCH(double, speed);
        QFETCH(QString, text);
        QFETCH(int, highlighted);
        QCOMPARE(speedText(speed), text);
        QCOMPARE(highlightedSpeed(speed), highlighted);
    }

    void dialogSpeeds()
    {
        QStringList texts;
        for (double speed : PlayerRules::speeds())
            texts << speedText(speed);
        // The order matters as well as the values, since highlightedSpeed() returns a position in
        // this list: 2.0 is index 5.
        QCOMPARE(texts, (QStringList{"0.5x", "0.75x", "1.0x", "1.25x", "1.5x", "2.0x"}));
    }

    void wheel_data()
    {
        QTest::addColumn<double>("volume");
        QTest::addColumn<int>("angleDeltaY");
        QTest::addColumn<double>("after");
        QTest::addRow("up") << 50.0 << 120 << 55.0;
        QTest::addRow("down") << 50.0 << -120 << 45.0;
        // Only a positive delta raises the volume; zero falls in with the negative ones. The step
        // is 5 either way.
        QTest::addRow("a zero step lowers") << 50.0 << 0 << 45.0;
        // 98 + 5 would be 103, and in the next row 3 - 5 would be -2; both are held within 0 to
        // 100.
        QTest::addRow("98 up stops at 100") << 98.0 << 120 << 100.0;
        QTest::addRow("3 down stops at 0") << 3.0 << -120 << 0.0;
    }
    void wheel()
    {
        QFETCH(double, volume);
        QFETCH(int, angleDeltaY);
        QFETCH(double, after);
        QCOMPARE(wheelVolume(volume, angleDeltaY), after);
    }

    void drag_data()
    {
        QTest::addColumn<double>("volume");
        QTest::addColumn<double>("fromY");
        QTest::addColumn<double>("toY");
        QTest::addColumn<double>("after");
        // A window 600 pixels high: 4 pixels are worth one step of volume.
        QTest::addRow("up a tenth") << 50.0 << 300.0 << 240.0 << 65.0;
        QTest::addRow("down a tenth") << 50.0 << 300.0 << 360.0 << 35.0;
        // The full height is worth 600 / 4 = 150 steps, more than the whole volume range, so 160
        // is cut to 100.
        QTest::addRow("up the full height clamps") << 10.0 << 600.0 << 0.0 << 100.0;
        QTest::addRow("down past zero clamps") << 10.0 << 0.0 << 100.0 << 0.0;
    }
    void drag()
    {
        QFETCH(double, volume);
        QFETCH(double, fromY);
        QFETCH(double, toY);
        QFETCH(double, after);
        QCOMPARE(dragVolume(volume, fromY, toY, 600), after);
    }

    void volumeButtonAndBadge()
    {
        QCOMPARE(toggledMuteVolume(40), 0.0);
        // Unmuting goes to full volume, as the function is given the current volume alone and has
        // no earlier one to return to.
        QCOMPARE(toggledMuteVolume(0), 100.0);
        QCOMPARE(volumeText(64.6), QStringLiteral("65"));
        QCOMPARE(volumeText(0.4), QStringLiteral("0"));
    }

    void progressBar_data()
    {
        QTest::addColumn<qint64>("part");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<double>("fraction");
        QTest::addRow("a quarter") << 60 * Second << 240 * Second << 0.25;
        QTest::addRow("past the end") << 300 * Second << 240 * Second << 1.0;
        // Zero of zero is an empty bar, whereas a position above zero without a duration fills it,
        // as the next row shows. Neither may end in a division by zero.
        QTest::addRow("no duration yet") << qint64(0) << qint64(0) << 0.0;
        QTest::addRow("position without duration") << 5 * Second << qint64(0) << 1.0;
    }
    void progressBar()
    {
        QFETCH(qint64, part);
        QFETCH(qint64, duration);
        QFETCH(double, fraction);
        QCOMPARE(progressFraction(part, duration), fraction);
    }

    void seeking()
    {
        QCOMPARE(seekTarget(0.5, 240 * Second), 120 * Second);
        // A fraction beyond the bar's end, as when a drag leaves it, is held at the duration.
        QCOMPARE(seekTarget(1.5, 240 * Second), 240 * Second);
        QCOMPARE(skipTarget(30 * Second, 10), 40 * Second);
        QCOMPARE(skipTarget(30 * Second, -10), 20 * Second);
        // Before the start would count from the end in the player: the start instead.
        QCOMPARE(skipTarget(4 * Second, -10), qint64(0));
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("autoRepeat");
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<KeyAction>("action");
        // The key codes are cast because the column is a plain int, and the streamed type has to
        // match it.
        QTest::addRow("space") << int(Qt::Key_Space) << false << false << KeyAction::TogglePlay;
        QTest::addRow("right") << int(Qt::Key_Right) << false << false << KeyAction::SeekForward;
        QTest::addRow("left") << int(Qt::Key_Left) << false << true << KeyAction::SeekBack;
        // Auto-repeat is turned down before the key matters, so holding an arrow seeks once and
        // holding space does not flicker between play and pause.
        QTest::addRow("held right repeats nothing") << int(Qt::Key_Right) << true << false << KeyAction::None;
        QTest::addRow("held space repeats nothing") << int(Qt::Key_Space) << true << false << KeyAction::None;
        // Escape acts in full screen alone; embedded it gives None, the same answer as for a key
        // with no meaning here.
        QTest::addRow("escape embedded") << int(Qt::Key_Escape) << false << false << KeyAction::None;
        QTest::addRow("escape in full screen") << int(Qt::Key_Escape) << false << true << KeyAction::LeaveFullScreen;
        QTest::addRow("other key") << int(Qt::Key_A) << false << false << KeyAction::None;
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(bool, autoRepeat);
        QFETCH(bool, fullScreen);
        QFETCH(KeyAction, action);
        QCOMPARE(keyAction(key, autoRepeat, fullScreen), action);
    }
};

QTEST_GUILESS_MAIN(PlayerRulesTest)
#include "PlayerRulesTest.moc"

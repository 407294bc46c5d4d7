/*
 * Checks the pure rules between the system's media controls and the player: where a seek lands,
 * which speeds and volumes are accepted, how an episode gets its track id, and how statuses and
 * buttons translate for MPRIS and SMTC. No player or desktop service is involved, since each rule
 * takes plain values and returns a plain answer. An empty optional means there is no value to
 * apply. Tables in the _data slots feed the slot of the same name, one run per row.
 */
#include "desktop/MediaControlsRules.h"

#include <QRegularExpression>
#include <QTest>

#include <limits>
#include <optional>

using namespace MediaControlsRules;

// Test columns and QFETCH pass values through Qt's metatype system, which has to know these types.
// The macro must stand outside any namespace, hence the full names.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(MediaControlsRules::Status)
Q_DECLARE_METATYPE(MediaControlsRules::Command)

namespace {
// Positions count in microseconds.
constexpr qint64 Second = 1'000'000;
constexpr qint64 Length = 1440 * Second;  // a 24-minute episode
// The two extremes test overflow: adding Largest to a positive position does not fit in 64 bits,
// and Smallest has no positive counterpart, so negating it would not fit either.
constexpr qint64 Largest = std::numeric_limits<qint64>::max();
constexpr qint64 Smallest = std::numeric_limits<qint64>::min();
}

class MediaControlsRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A relative seek is clamped at the start but not at the end: 5 s minus 10 s lands at 0, 1430
    // s plus 10 s lands exactly on the 1440 s end, and 11 s gives no target, which stands for
    // moving to the next episode.
    void seekBy_data()
    {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<std::optional<qint64>>("target");
        QTest::addRow("forward") << 60 * Second << 10 * Second << std::optional<qint64>(70 * Second);
        QTest::addRow("back") << 60 * Second << -10 * Second << std::optional<qint64>(50 * Second);
        QTest::addRow("before the start lands at 0") << 5 * Second << -10 * Second << std::optional<qint64>(0);
        QTest::addRow("exactly the end") << 1430 * Second << 10 * Second << std::optional<qint64>(Length);
        QTest::addRow("past the end is the next episode") << 1430 * Second << 11 * Second << std::optional<qint64>();
        QTest::addRow("absurd forward offset does not wrap") << 60 * Second << Largest << std::optional<qint64>();
        QTest::addRow("absurd backward offset does not wrap") << 60 * Second << Smallest << std::optional<qint64>(0);
    }
    void seekBy()
    {
        QFETCH(qint64, position);
        QFETCH(qint64, offset);
        QFETCH(std::optional<qint64>, target);
        QCOMPARE(seekByTarget(position, offset, Length), target);
    }

    // Unlike a relative seek, an absolute position outside the episode is refused rather than
    // clamped; both ends, 0 and Length, are still valid. A request naming another track is refused
    // even if its position would fit, so a late request cannot move the episode now playing.
    void setPosition_data()
    {
        const QString playing = trackId("t1", "Vietsub", "3");
        QTest::addColumn<QString>("track");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<std::optional<qint64>>("target");
        QTest::addRow("the playing track") << playing << 90 * Second << std::optional<qint64>(90 * Second);
        QTest::addRow("its start") << playing << qint64(0) << std::optional<qint64>(0);
        QTest::addRow("its end") << playing << Length << std::optional<qint64>(Length);
        QTest::addRow("another track") << trackId("t1", "Vietsub", "4") << 90 * Second << std::optional<qint64>();
        QTest::addRow("negative") << playing << -Second << std::optional<qint64>();
        QTest::addRow("past the end") << playing << Length + 1 << std::optional<qint64>();
    }
    void setPosition()
    {
        QFETCH(QString, track);
        QFETCH(qint64, position);
        QFETCH(std::optional<qint64>, target);
        QCOMPARE(setPositionTarget(track, trackId("t1", "Vietsub", "3"), position, Length), target);
    }

    // Speeds are clamped to the range 0.5 to 2.0, so 8.0 becomes 2.0. Zero gives no speed but asks
    // for a pause; negative, infinite and NaN rates give neither.
    void rate_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<std::optional<double>>("speed");
        QTest::addColumn<bool>("pause");
        QTest::addRow("within") << 1.5 << std::optional<double>(1.5) << false;
        QTest::addRow("above the fastest") << 8.0 << std::optional<double>(2.0) << false;
        QTest::addRow("below the slowest") << 0.1 << std::optional<double>(0.5) << false;
        QTest::addRow("zero pauses") << 0.0 << std::optional<double>() << true;
        QTest::addRow("negative is refused") << -1.0 << std::optional<double>() << false;
        QTest::addRow("not a number is refused") << std::numeric_limits<double>::quiet_NaN() << std::optional<double>()
                                                 << false;
        QTest::addRow("infinity is refused") << std::numeric_limits<double>::infinity() << std::optional<double>()
                                             << false;
    }
    void rate()
    {
        QFETCH(double, rate);
        QFETCH(std::optional<double>, speed);
        QFETCH(bool, pause);
        // Starts as the opposite of the expected flag, so the test fails if rateTarget leaves it
        // unwritten, also when the answer is false.
        bool pauseAsked = !pause;
        QCOMPARE(rateTarget(rate, 0.5, 2.0, pauseAsked), speed);
        QCOMPARE(pauseAsked, pause);
    }

    // Maps 0 to 1 onto the player's 0 to 100 and clamps outside it. NaN needs its own row because
    // every ordered comparison with it is false, so a plain range check may let it through.
    void volume_data()
    {
        QTest::addColumn<double>("volume");
        QTest::addColumn<double>("player");
        QTest::addRow("half") << 0.5 << 50.0;
        QTest::addRow("negative is silent") << -0.3 << 0.0;
        QTest::addRow("above full is full") << 1.7 << 100.0;
        QTest::addRow("not a number is silent") << std::numeric_limits<double>::quiet_NaN() << 0.0;
    }
    void volume()
    {
        QFETCH(double, volume);
        QFETCH(double, player);
        // QCOMPARE allows doubles a small relative difference, but an expected 0 is matched only
        // by exactly zero.
        QCOMPARE(playerVolume(volume), player);
    }

    // MPRIS track ids are D-Bus object paths, whose parts hold only ASCII letters, digits and
    // underscores. The sample names contain a space, a slash, accents and a dash, which must all
    // be turned into allowed characters.
    void trackIdIsAnObjectPathPerEpisode()
    {
        const QString id = trackId("tên phim/1", "Thuyết_Minh", "1-2");
        QVERIFY(QRegularExpression("^(/[A-Za-z0-9_]+)+$").match(id).hasMatch());
        // The id has to be repeatable, because setPositionTarget compares a requested id with the
        // playing one, and it must change with the episode and the version.
        QCOMPARE(trackId("tên phim/1", "Thuyết_Minh", "1-2"), id);
        QVERIFY(trackId("tên phim/1", "Thuyết_Minh", "3") != id);
        QVERIFY(trackId("tên phim/1", "Vietsub", "1-2") != id);
        // The names are kept apart, not run together.
        QVERIFY(trackId("ab", "c", "1") != trackId("a", "bc", "1"));
    }

    // MPRIS has one word for stopped, whether or not a player exists. SMTC tells the two apart:
    // Stopped without a player gives 0, with a player 2.
    void statuses_data()
    {
        QTest::addColumn<Status>("status");
        QTest::addColumn<bool>("hasPlayer");
        QTest::addColumn<QString>("mpris");
        QTest::addColumn<int>("smtc");
        QTest::addRow("nothing plays") << Status::Stopped << false << "Stopped" << 0;
        QTest::addRow("stopped") << Status::Stopped << true << "Stopped" << 2;
        QTest::addRow("playing") << Status::Playing << true << "Playing" << 3;
        QTest::addRow("paused") << Status::Paused << true << "Paused" << 4;
    }
    void statuses()
    {
        QFETCH(Status, status);
        QFETCH(bool, hasPlayer);
        QFETCH(QString, mpris);
        QFETCH(int, smtc);
        QCOMPARE(mprisStatus(status), mpris);
        QCOMPARE(smtcStatus(status, hasPlayer), smtc);
    }

    // Buttons arrive as plain integers, so any number without a matching command, such as 3 or 42,
    // must give Command::None instead of being cast to a command.
    void smtcButtons_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<Command>("command");
        QTest::addRow("play") << 0 << Command::Play;
        QTest::addRow("pause") << 1 << Command::Pause;
        QTest::addRow("stop") << 2 << Command::Stop;
        QTest::addRow("record is not ours") << 3 << Command::None;
        QTest::addRow("fast forward is not ours") << 4 << Command::None;
        QTest::addRow("next") << 6 << Command::Next;
        QTest::addRow("previous") << 7 << Command::Previous;
        QTest::addRow("an unknown button") << 42 << Command::None;
    }
    void smtcButtons()
    {
        QFETCH(int, button);
        QFETCH(Command, command);
        QCOMPARE(smtcCommand(button), command);
    }
};

// The rules need no window, so a GUI-less application is enough. The moc file follows because the
// test class is defined in this source file.
QTEST_GUILESS_MAIN(MediaControlsRulesTest)
#include "MediaControlsRulesTest.moc"

/*
 * Runs the seek preview's geometry helpers over tables of cases: card position, pointer fraction,
 * intro segment and frame width. Qt Test pairs each test slot with its `_data` slot by name and
 * runs it once for each row. The helpers are called as plain functions on numbers, so no slot
 * depends on another having run.
 */
#include "screens/player/SeekPreviewRules.h"

#include <QTest>

// The preview card's place and the intro segment of the progress bar.
class SeekPreviewRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The card is centred, then held 8 from either end: 500 - 164 / 2 = 418, while 984 - 82 = 902
    // is cut to 1000 - 164 - 8 = 828.
    void cardX_data()
    {
        QTest::addColumn<double>("pointerX");
        QTest::addColumn<double>("cardWidth");
        QTest::addColumn<double>("areaWidth");
        QTest::addColumn<double>("x");
        QTest::addRow("centred on the pointer") << 500.0 << 164.0 << 1000.0 << 418.0;
        QTest::addRow("left end kept inside") << 16.0 << 164.0 << 1000.0 << 8.0;
        QTest::addRow("right end kept inside") << 984.0 << 164.0 << 1000.0 << 828.0;
        QTest::addRow("just fits at the left") << 90.0 << 164.0 << 1000.0 << 8.0;
        QTest::addRow("pointer past the right edge") << 1200.0 << 164.0 << 1000.0 << 828.0;
        // The right limit would be 120 - 164 - 8 = -52 here, so the left margin has to win over
        // it.
        QTest::addRow("area narrower than the card") << 50.0 << 164.0 << 120.0 << 8.0;
    }

    void cardX()
    {
        QFETCH(double, pointerX);
        QFETCH(double, cardWidth);
        QFETCH(double, areaWidth);
        QFETCH(double, x);
        QCOMPARE(SeekPreviewRules::cardX(pointerX, cardWidth, areaWidth), x);
    }

    // The track starts at 6 and is 400 long, so 206 gives (206 - 6) / 400 = 0.5; results stay
    // within 0 to 1.
    void pointerFraction_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("fraction");
        QTest::addRow("track start") << 6.0 << 0.0;
        QTest::addRow("middle") << 206.0 << 0.5;
        QTest::addRow("left of the track") << 0.0 << 0.0;
        QTest::addRow("right of the track") << 420.0 << 1.0;
    }

    void pointerFraction()
    {
        QFETCH(double, x);
        QFETCH(double, fraction);
        QCOMPARE(SeekPreviewRules::pointerFraction(x, 6, 400), fraction);
        // A track without width must give 0 instead of a division by zero.
        QCOMPARE(SeekPreviewRules::pointerFraction(x, 6, 0), 0.0);
    }

    void introSegment_data()
    {
        constexpr qint64 Second = 1000000;
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addRow("intro of a 24-minute episode") << 60 * Second << 150 * Second << 1440 * Second << 60.0 / 1440
                                                      << 150.0 / 1440;
        // Zeros need the explicit qint64: a plain int does not match the column's type, and QTest
        // rejects the row at run time.
        QTest::addRow("no intro") << qint64(0) << qint64(0) << 1440 * Second << 0.0 << 0.0;
        QTest::addRow("duration not known yet") << 60 * Second << 150 * Second << qint64(0) << 0.0 << 0.0;
        // 60 / 100 = 0.6, while 150 / 100 is cut to 1.0.
        QTest::addRow("intro running past the end") << 60 * Second << 150 * Second << 100 * Second << 0.6 << 1.0;
        QTest::addRow("end before start") << 90 * Second << 30 * Second << 1440 * Second << 0.0 << 0.0;
    }

    void introSegment()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(qint64, duration);
        QFETCH(double, from);
        QFETCH(double, to);
        const SeekPreviewRules::Segment segment = SeekPreviewRules::introSegment(start, end, duration);
        QCOMPARE(segment.start, from);
        QCOMPARE(segment.end, to);
        // The segment includes its start and excludes its end, so an empty one could not pass the
        // first check.
        if (!segment.isEmpty()) {
            QVERIFY(segment.contains(from));
            QVERIFY(!segment.contains(to));
        }
    }

    void framePixels_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("pixels");
        QTest::addRow("1x") << 1.0 << 160;
        QTest::addRow("1.25x") << 1.25 << 200;
        QTest::addRow("2x") << 2.0 << 320;
        // A ratio of 0 counts as 1 and gives the base width of 160.
        QTest::addRow("unknown ratio") << 0.0 << 160;
    }

    void framePixels()
    {
        QFETCH(double, ratio);
        QFETCH(int, pixels);
        QCOMPARE(SeekPreviewRules::framePixels(ratio), pixels);
    }
};

QTEST_GUILESS_MAIN(SeekPreviewRulesTest)
#include "SeekPreviewRulesTest.moc"

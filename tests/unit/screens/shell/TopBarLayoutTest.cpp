/*
 * Checks how the top bar gives up space as the window narrows. One table fixes the chosen step at
 * and around the limits, and a sweep then checks that the step leaves enough room for the search
 * box. Both use the same fixed text widths, so no fonts are needed.
 */
#include "screens/shell/TopBarLayout.h"

#include <QTest>

// Text widths as the bar measures them with its fonts: the six tab labels in bold 14 and
// the wordmark in bold 30.
constexpr double TabText = 420;
constexpr double WordmarkText = 110;

class TopBarLayoutTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Space is given up in order: tab padding from 12 to 8, then the emblem, then the compact
    // sizes. Changing either text width above moves the limits, 1180 among them.
    void fits_data()
    {
        QTest::addColumn<double>("barWidth");
        QTest::addColumn<bool>("emblem");
        QTest::addColumn<double>("tabPadding");
        QTest::addColumn<double>("wordmarkSize");

        QTest::addRow("1600: the full bar") << 1600.0 << true << 12.0 << 30.0;
        QTest::addRow("1180: the full bar, search box at its minimum") << 1180.0 << true << 12.0 << 30.0;
        QTest::addRow("1179: narrower tabs") << 1179.0 << true << 8.0 << 30.0;
        QTest::addRow("1100: no emblem") << 1100.0 << false << 8.0 << 30.0;
        QTest::addRow("1024: the compact bar") << 1024.0 << false << 6.0 << 22.0;
        QTest::addRow("600: nothing smaller exists") << 600.0 << false << 6.0 << 22.0;
    }

    void fits()
    {
        QFETCH(double, barWidth);
        QFETCH(bool, emblem);
        QFETCH(double, tabPadding);
        QFETCH(double, wordmarkSize);
        QCOMPARE(TopBarLayout::fitFor(barWidth, TabText, WordmarkText), (TopBarLayout::Fit{emblem, tabPadding, wordmarkSize}));
    }

    // What remains of the bar beside the other items is the search box. The sweep starts at 1024
    // because narrower bars have no smaller step to fall back on.
    void searchBoxKeepsItsMinimumWherePossible()
    {
        for (double width = 1024; width <= 2000; width += 1) {
            const TopBarLayout::Fit fit = TopBarLayout::fitFor(width, TabText, WordmarkText);
            const double search = width - TopBarLayout::widthBesideSearch(fit, TabText, WordmarkText);
            // The width is the failure message, so a failing step of the loop can be identified.
            QVERIFY2(search >= TopBarLayout::MinimumSearchWidth, qPrintable(QString::number(width)));
        }
    }
};

QTEST_GUILESS_MAIN(TopBarLayoutTest)
#include "TopBarLayoutTest.moc"

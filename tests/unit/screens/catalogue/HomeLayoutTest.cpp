/*
 * Checks the home page's layout arithmetic: cards per page, carousel page sizes, grid columns,
 * content width and the points where the side column and back-to-top button appear. Most tests
 * call HomeLayout with plain numbers on either side of a threshold. One goes through
 * CatalogueRules to see those sizes applied to real rows.
 */
#include "screens/catalogue/CatalogueRules.h"
#include "screens/catalogue/HomeLayout.h"
#include "services/SecurityBridge.h"

#include <QTest>

class HomeLayoutTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each threshold belongs to the larger layout: 1200 already fits five cards, 1199 only four.
    void cardsPerPage_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("cards");
        QTest::addRow("1200") << 1200.0 << 5;
        QTest::addRow("1199") << 1199.0 << 4;
        QTest::addRow("900") << 900.0 << 4;
        QTest::addRow("899") << 899.0 << 3;
        QTest::addRow("600") << 600.0 << 3;
        QTest::addRow("599") << 599.0 << 2;
    }

    void cardsPerPage()
    {
        QFETCH(double, width);
        QFETCH(int, cards);
        QCOMPARE(HomeLayout::cardsPerPage(width), cards);
    }

    // A last page with a single card is avoided by sharing the final two pages' cards. 7 at 3
    // would be 3, 3, 1, so the last four split into 2 and 2.
    void carouselPages_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("perPage");
        QTest::addColumn<QList<int>>("sizes");
        QTest::addRow("6@5 shares the lone card") << 6 << 5 << QList<int>{3, 3};
        QTest::addRow("10@5") << 10 << 5 << QList<int>{5, 5};
        QTest::addRow("7@3") << 7 << 3 << QList<int>{3, 2, 2};
        QTest::addRow("4@5 single page") << 4 << 5 << QList<int>{4};
        QTest::addRow("one row alone") << 1 << 5 << QList<int>{1};
        // Two left over are enough for a page of their own, so nothing is shared out.
        QTest::addRow("two left over") << 7 << 5 << QList<int>{5, 2};
        QTest::addRow("11@5") << 11 << 5 << QList<int>{5, 3, 3};
        QTest::addRow("none") << 0 << 5 << QList<int>{};
    }

    void carouselPages()
    {
        QFETCH(int, rows);
        QFETCH(int, perPage);
        QFETCH(QList<int>, sizes);
        QCOMPARE(HomeLayout::carouselPageSizes(rows, perPage), sizes);
    }

    // At 1600 wide a page holds five, so six rows split 3 and 3. The second page starts at index 3
    // and its rank goes on at 4 instead of restarting at 1.
    void carouselRanksRunAcrossPages()
    {
        SecurityBridge bridge;
        const CatalogueRules rules(bridge);
        QVariantList rows;
        for (int i = 0; i < 6; ++i)
            rows << QVariantMap{{"code", QString::number(i)}};
        const QVariantList pages = rules.carouselPages(rows, 1600);
        QCOMPARE(pages.size(), 2);
        const QVariantMap firstOfSecond = pages.at(1).toList().first().toMap();
        QCOMPARE(firstOfSecond.value("rank").toInt(), 4);
        QCOMPARE(firstOfSecond.value("row").toMap().value("code").toString(), "3");
    }

    // The count grows with the width but stays between 2 and 6.
    void gridColumns_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("columns");
        QTest::addRow("700") << 700.0 << 3;
        QTest::addRow("2000 capped") << 2000.0 << 6;
        QTest::addRow("narrow floor") << 200.0 << 2;
        QTest::addRow("1079") << 1079.0 << 5;
    }

    void gridColumns()
    {
        QFETCH(double, width);
        QFETCH(int, columns);
        QCOMPARE(HomeLayout::gridColumns(width), columns);
    }

    // The limits differ in kind: the side column needs more than 1000, while 400 itself already
    // shows the button.
    void sideColumnAndBackToTop()
    {
        QVERIFY(!HomeLayout::showsSideColumn(1000));
        QVERIFY(HomeLayout::showsSideColumn(1001));
        QVERIFY(!HomeLayout::showsBackToTop(399));
        QVERIFY(HomeLayout::showsBackToTop(400));
    }

    // The 1920 cap applies only when the width is more than twice the height: 4000 by 1000 is cut,
    // 2000 by 1000 is not.
    void contentWidth()
    {
        QCOMPARE(HomeLayout::contentWidth(4000, 1000), 1920.0);
        QCOMPARE(HomeLayout::contentWidth(1900, 900), 1900.0);  // more than twice as wide, under the cap
        QCOMPARE(HomeLayout::contentWidth(2000, 1000), 2000.0);  // exactly twice: not limited
    }
};

QTEST_GUILESS_MAIN(HomeLayoutTest)
#include "HomeLayoutTest.moc"

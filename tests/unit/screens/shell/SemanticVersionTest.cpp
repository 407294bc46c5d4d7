/*
 * Checks how version texts are parsed and ordered. Accepted texts are parsed in pairs and compared
 * in both directions; malformed ones must give no version at all. Together the tables fix which
 * parts count: numbers first, then the pre-release, and never the build suffix.
 */
#include "screens/shell/SemanticVersion.h"

#include <QTest>

class SemanticVersionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void compares_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");  // sign of compare(a, b)
        QTest::addRow("equal") << "1.2.3" << "1.2.3" << 0;
        QTest::addRow("one patch above") << "1.2.3" << "1.2.4" << -1;
        QTest::addRow("minor before patch") << "1.3.0" << "1.2.9" << 1;
        QTest::addRow("numbers, not text") << "1.10.0" << "1.9.0" << 1;
        QTest::addRow("missing parts are 0") << "2" << "2.0.0" << 0;
        QTest::addRow("missing patch") << "2.1" << "2.1.1" << -1;
        QTest::addRow("pre-release is lower") << "1.0.0-rc.1" << "1.0.0" << -1;
        // Digits compare as numbers, so 2 is below 10; as text, "10" would come first.
        QTest::addRow("numeric pre-release parts") << "1.0.0-rc.2" << "1.0.0-rc.10" << -1;
        QTest::addRow("numeric below text") << "1.0.0-1" << "1.0.0-alpha" << -1;
        QTest::addRow("text parts") << "1.0.0-alpha" << "1.0.0-beta" << -1;
        QTest::addRow("shorter equal prefix counts as equal") << "1.0.0-alpha" << "1.0.0-alpha.1" << 0;
        QTest::addRow("build ignored") << "1.0.0+5" << "1.0.0+9" << 0;
        QTest::addRow("leading v") << "v1.2.3" << "1.2.3" << 0;
    }
    void compares()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        const auto left = SemanticVersion::parse(a);
        const auto right = SemanticVersion::parse(b);
        // Stops the row here if either text was refused, since the next lines dereference both
        // results.
        QVERIFY(left && right);
        QCOMPARE(SemanticVersion::compare(*left, *right), order);
        // Swapping the sides must flip the sign, so a one-sided rule cannot pass. The results have
        // to be exactly -1, 0 or 1.
        QCOMPARE(SemanticVersion::compare(*right, *left), -order);
    }

    // An absent part counts as 0 when parsing "2.1", but an empty one, as after the last dot of
    // "1.2.", refuses the whole text.
    void refusesWhatIsNotAVersion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addRow("a word") << "latest";
        QTest::addRow("empty") << "";
        QTest::addRow("too many parts") << "1.2.3.4";
        QTest::addRow("trailing dot") << "1.2.";
        QTest::addRow("empty pre-release part") << "1.2.3-rc..1";
    }
    void refusesWhatIsNotAVersion()
    {
        QFETCH(QString, text);
        QVERIFY(!SemanticVersion::parse(text));
    }
};

QTEST_GUILESS_MAIN(SemanticVersionTest)
#include "SemanticVersionTest.moc"

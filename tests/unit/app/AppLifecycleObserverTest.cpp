/*
 * Checks for each of Qt's four application states whether forcesProgressSave asks for a save.
 */
#include "app/AppLifecycleObserver.h"

#include <QTest>

class AppLifecycleObserverTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void statesThatForceASave_data()
    {
        QTest::addColumn<Qt::ApplicationState>("state");
        QTest::addColumn<bool>("forces");
        QTest::addRow("inactive") << Qt::ApplicationInactive << true;
        QTest::addRow("suspended") << Qt::ApplicationSuspended << true;
        QTest::addRow("resumed") << Qt::ApplicationActive << false;
        // A hidden application is not active either, yet no save is expected: a rule of "anything
        // but active" would fail on this row.
        QTest::addRow("hidden") << Qt::ApplicationHidden << false;
    }
    void statesThatForceASave()
    {
        QFETCH(Qt::ApplicationState, state);
        QFETCH(bool, forces);
        QCOMPARE(AppLifecycleObserver::forcesProgressSave(state), forces);
    }
};

QTEST_GUILESS_MAIN(AppLifecycleObserverTest)
#include "AppLifecycleObserverTest.moc"

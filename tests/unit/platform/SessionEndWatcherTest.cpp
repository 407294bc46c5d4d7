#include "platform/SessionEndWatcher.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

class SessionEndWatcherTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each signal the system ends a session with reaches the event loop as one request,
    // instead of ending the process on the spot.
    void signalBecomesEndRequest_data()
    {
        QTest::addColumn<int>("number");
        QTest::addRow("SIGTERM") << SIGTERM;
        QTest::addRow("SIGHUP") << SIGHUP;
        QTest::addRow("SIGINT") << SIGINT;
    }
    void signalBecomesEndRequest()
    {
        QFETCH(int, number);
        SessionEndWatcher watcher;
        QSignalSpy requested(&watcher, &SessionEndWatcher::endRequested);
        QCOMPARE(::raise(number), 0);
        QVERIFY(requested.wait(2000));
        QCOMPARE(requested.count(), 1);
    }
};

QTEST_MAIN(SessionEndWatcherTest)
#include "SessionEndWatcherTest.moc"

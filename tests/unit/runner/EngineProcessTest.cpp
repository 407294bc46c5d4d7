/*
 * Runs the process wrapper against the real engine and against small shell scripts, and measures
 * when its start call returns. All tests share the one process instance, which is stopped after
 * each test function and data row. A start counts as timely if the port accepts a connection
 * straight afterwards, or, for a program that never reports listening, if the call returns within
 * the time limits.
 */
#include "runner/EngineProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

int freePort()
{
    // The system picks the port, and the probe lets go of it on return, so the program under test
    // can listen there.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

bool portOpen(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    // Blocks for up to a second without needing an event loop.
    return socket.waitForConnected(1000);
}

QByteArray configurationFor(int port)
{
    return R"({"url":"","token":"abcdefghij012345","port":")" + QByteArray::number(port)
           + R"(","credentials_key":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=","asset_tag":"quillora-stream-asset"})";
}

}

// The runner's start call: it returns once the engine listens, so the client's first
// readiness probe finds it, and it never holds its caller for long.
class EngineProcessTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { EngineProcess::instance().stop(); }

    void startReturnsOnceTheEngineListens()
    {
        const QString engine = qEnvironmentVariable("QUILLORA_BIN_DIR") + "/quillora-engine";
        // No stop comes between the rounds, so the second and third start are made with an earlier
        // engine not yet stopped by the test.
        for (int run = 0; run < 3; ++run) {
            const int port = freePort();
            QVERIFY(EngineProcess::instance().start(engine, configurationFor(port)));
            QVERIFY2(portOpen(port), "the engine did not listen yet when the start call returned");
        }
    }

    void aSilentProgramHoldsTheStartForASecondAtMost_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<int>("atLeastMs");
        // exec replaces the shell with sleep, so no child is left behind when the process is
        // stopped. The 900 ms floor proves that start really waits for a silent program.
        QTest::addRow("says nothing") << QByteArray("#!/bin/sh\nexec sleep 30\n") << 900;
        QTest::addRow("ends at once") << QByteArray("#!/bin/sh\nexit 1\n") << 0;
        QTest::addRow("says something else") << QByteArray("#!/bin/sh\necho hello\nexec sleep 30\n") << 0;
    }
    void aSilentProgramHoldsTheStartForASecondAtMost()
    {
#ifdef Q_OS_WIN
        QSKIP("shell scripts stand in for the engine here");
#endif
        QFETCH(QByteArray, script);
        QFETCH(int, atLeastMs);
        QTemporaryDir dir;
        QFile program(dir.filePath("engine"));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write(script);
        // Closing flushes the script, and Linux refuses to execute a file that is still open for
        // writing.
        program.close();
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QElapsedTimer clock;
        clock.start();
        // Start answers true even for the script that exits with 1.
        QVERIFY(EngineProcess::instance().start(program.fileName(), configurationFor(freePort())));
        const qint64 took = clock.elapsed();
        QVERIFY2(took >= atLeastMs && took < 1500, qPrintable(QString::number(took)));
    }
};

QTEST_GUILESS_MAIN(EngineProcessTest)
#include "EngineProcessTest.moc"

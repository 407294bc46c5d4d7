/*
 * Checks how the listener on a TCP port is found and when it may be ended. Two table-driven tests
 * feed canned text to the parsers, one for netstat output giving process ids and one for the
 * kernel's socket table giving inodes. The last test starts the real engine, reads its port from
 * its log, and asks isEngine and end about that port and others. Its steps depend on each other:
 * the engine must survive the refused calls so that the final end can be seen to stop it.
 */
#include "playback/ListeningProcess.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

// The parser tests need no process or socket, so they run the same on any platform. Only the
// engine test needs a built engine on disk and working loopback networking.
class ListeningProcessTest : public QObject
{
    Q_OBJECT

private:
    static bool portOpen(int port)
    {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(port));
        return probe.waitForConnected(1000);
    }

    // Listening without a port number lets the system choose one, and the server's destructor
    // gives it up on return. The number is therefore one with no listener of ours, but nothing
    // reserves it afterwards.
    static int freePort()
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        return server.serverPort();
    }

private Q_SLOTS:
    void netstatListeners_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QList<qint64>>("ids");
        // The blank lines and the title row are part of the input on purpose: the parser has to
        // pass over them without taking a word such as PID for a process id. Lines end in CRLF, so
        // the last column must be read without the carriage return.
        const QString header = "\r\nActive Connections\r\n\r\n  Proto  Local Address          Foreign Address        State           PID\r\n";
        QTest::addRow("listening line") << header + "  TCP    127.0.0.1:41234        0.0.0.0:0              LISTENING       5120\r\n"
                                        << QList<qint64>{5120};
        // Both rows have local port 41234, so the state column alone must decide: 7000 is dropped
        // and 5120 kept.
        QTest::addRow("a non-listening line is skipped")
            << header + "  TCP    127.0.0.1:41234        127.0.0.1:50000        ESTABLISHED     7000\r\n"
                        "  TCP    127.0.0.1:41234        0.0.0.0:0              LISTENING       5120\r\n"
            << QList<qint64>{5120};
        // Process 11 listens on IPv4 and on IPv6 and so appears twice, around 22. The result {11,
        // 22} keeps the order of first appearance. The bracketed address contains colons itself,
        // so the port is what follows the last one.
        QTest::addRow("every listener, in order, each once")
            << header + "  TCP    0.0.0.0:41234          0.0.0.0:0              LISTENING       11\r\n"
                        "  TCP    127.0.0.1:41234        0.0.0.0:0              LISTENING       22\r\n"
                        "  TCP    [::1]:41234            [::]:0                 LISTENING       11\r\n"
            << QList<qint64>{11, 22};
        QTest::addRow("another port") << header + "  TCP    127.0.0.1:41235        0.0.0.0:0              LISTENING       5120\r\n" << QList<qint64>{};
        // This row and the next rule out a substring search: 412345 and 141234 both contain 41234,
        // yet the port has to match as a whole.
        QTest::addRow("a port that only starts with the number")
            << header + "  TCP    127.0.0.1:412345       0.0.0.0:0              LISTENING       5120\r\n" << QList<qint64>{};
        QTest::addRow("a port that only ends with the number")
            << header + "  TCP    127.0.0.1:141234       0.0.0.0:0              LISTENING       5120\r\n" << QList<qint64>{};
        // Here 41234 stands in the foreign address column. Only the local column tells which
        // process owns the port.
        QTest::addRow("the port as a remote end of an outgoing connection")
            << header + "  TCP    127.0.0.1:50000        127.0.0.1:41234        ESTABLISHED     7000\r\n" << QList<qint64>{};
        QTest::addRow("only waiting connections") << header + "  TCP    127.0.0.1:41234        127.0.0.1:1        TIME_WAIT       0\r\n" << QList<qint64>{};
        // With the last column absent the row must give no id at all, rather than a zero or the
        // state word read as a number.
        QTest::addRow("no process id") << header + "  TCP    127.0.0.1:41234        0.0.0.0:0              LISTENING\r\n" << QList<qint64>{};
        QTest::addRow("no output") << "" << QList<qint64>{};
    }
    void netstatListeners()
    {
        QFETCH(QString, output);
        QFETCH(QList<qint64>, ids);
        QCOMPARE(ListeningProcess::listenersFromNetstat(output, 41234), ids);
    }

    void procTableListeners_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QList<quint64>>("inodes");
        // The inode is the tenth field of a row, counted with the row number as the first. Address
        // and port are hexadecimal, and the state is the field after the remote address: 0A is
        // listening, 01 is connected.
        const QString header = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
        // Port 41234 is A112 in hex.
        QTest::addRow("IPv4 listener") << header + "   0: 0100007F:A112 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 987654 1 0 100 0 0 10 0\n"
                                       << QList<quint64>{987654};
        // The IPv6 table has the same columns but addresses of 32 hex digits, so the port must be
        // found by its colon and not by a fixed offset.
        QTest::addRow("IPv6 listener") << header + "   0: 00000000000000000000000001000000:A112 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 4242 1 0 100 0 0 10 0\n"
                                       << QList<quint64>{4242};
        QTest::addRow("connected socket on the port is not a listener")
            << header + "   1: 0100007F:A112 0100007F:C350 01 00000000:00000000 00:00000000 00000000  1000        0 555 1 0 20 4 30 10 -1\n"
            << QList<quint64>{};
        // A113 is 41235, one above the port asked for, so only the last hex digit tells the rows
        // apart.
        QTest::addRow("listener on another port") << header + "   0: 0100007F:A113 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 987654 1 0 100 0 0 10 0\n"
                                                  << QList<quint64>{};
        QTest::addRow("empty table") << "" << QList<quint64>{};
    }
    void procTableListeners()
    {
        QFETCH(QString, table);
        QFETCH(QList<quint64>, inodes);
        QCOMPARE(ListeningProcess::listeningInodes(table, 41234), inodes);
    }

    // Only a child of this process that runs the engine executable counts as the engine: it
    // alone is ended, and a port is taken for the engine's only when it alone listens there.
    void onlyTheClientsOwnEngineCounts()
    {
        // The variable must name the directory of the built engine. The existence check stops the
        // test here instead of letting a failed start look like a wrong answer from isEngine.
        const QString engine = qEnvironmentVariable("QUILLORA_BIN_DIR") + "/quillora-engine";
        QVERIFY(QFile::exists(engine));
        QProcess child;
        // With both output channels merged, the listening line is found whichever of them the
        // engine writes it to.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(engine, {});
        QVERIFY(child.waitForStarted());
        // Its standard input stays open, as the runner keeps it: the engine ends when it closes.
        // Port 0: the engine takes a free port and names it, so no other test can race for it.
        child.write(R"({"url":"","token":"abcdefghij012345","port":"0",)"
                    R"("credentials_key":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=","asset_tag":"quillora-stream-asset"})" "\n");
        QByteArray log;
        const QByteArray mark = "listening on https://127.0.0.1:";
        // The condition runs again on each poll and appends what has arrived, because the mark may
        // come split over several reads. Comparing one read alone could miss it.
        QTRY_VERIFY_WITH_TIMEOUT((log += child.readAll()).contains(mark), 15000);
        const qsizetype from = log.indexOf(mark) + mark.size();
        const int port = log.mid(from, log.indexOf('\n', from) - from).trimmed().toInt();
        QVERIFY(portOpen(port));
        // This positive answer comes first, so the refusals below are due to the changed path or
        // port and not to an engine that is never recognised. waitFor runs the event loop until
        // the coroutine is done.
        QVERIFY(QCoro::waitFor(ListeningProcess::isEngine(port, engine)));

        // The same program elsewhere is not the engine the client started.
        QVERIFY(!QCoro::waitFor(ListeningProcess::isEngine(port, QStringLiteral("/usr/bin/env"))));
        // Ending with the wrong executable must do nothing, and the child still running after 300
        // ms shows it.
        QCoro::waitFor(ListeningProcess::end(port, QStringLiteral("/usr/bin/env")));
        QVERIFY(!child.waitForFinished(300));
        // A listener inside this process is never taken for the engine, nor touched.
        QTcpServer own;
        QVERIFY(own.listen(QHostAddress::LocalHost));
        QVERIFY(!QCoro::waitFor(ListeningProcess::isEngine(own.serverPort(), engine)));
        QCoro::waitFor(ListeningProcess::end(own.serverPort(), engine));
        QVERIFY(own.isListening());
        // Nothing listening is no engine either.
        QVERIFY(!QCoro::waitFor(ListeningProcess::isEngine(freePort(), engine)));
        // Nor is a port where something else listens beside the engine.
        QTcpServer beside;
        if (beside.listen(QHostAddress::LocalHostIPv6, quint16(port))) {
            QVERIFY(!QCoro::waitFor(ListeningProcess::isEngine(port, engine)));
            // Once the second listener is gone the answer turns true again, which shows that it
            // alone caused the refusal. It also leaves the engine as the sole listener for the end
            // call below.
            beside.close();
            QVERIFY(QCoro::waitFor(ListeningProcess::isEngine(port, engine)));
        }

        QCoro::waitFor(ListeningProcess::end(port, engine));
        // Waiting for the exit comes before the port check, since the port stays open as long as
        // the engine lives.
        QVERIFY(child.waitForFinished(5000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);  // killed
        QVERIFY(!portOpen(port));
    }
};

// The main without a GUI still creates an application object, which the sockets, the process and
// waitFor need for their event loop.
QTEST_GUILESS_MAIN(ListeningProcessTest)
#include "ListeningProcessTest.moc"

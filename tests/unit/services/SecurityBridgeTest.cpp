/*
 * Checks the bridge to native functions looked up by name, in two ways: bound to a fake runner,
 * whose static fields steer results and count calls, and bound to the functions found in the test
 * executable itself. The settings are installed once, before the other slots run, and the
 * executable-bound tests work under them. The fake's fields are shared by the whole process, so
 * the tests set or clear the ones they count on before calling the bridge.
 */
#include "runner/RunnerSettings.h"
#include "services/SecurityBridge.h"
#include "support/FakeRunner.h"

#include <QTemporaryDir>
#include <QTest>

class SecurityBridgeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Qt Test runs this slot before the data and test slots, so the settings are in place for
        // them. The first value is the text executableExportsBindByName expects back from
        // apiKey().
        RunnerSettings::setCurrent({QStringLiteral("client-api-key"), QString(), m_dir.filePath("keys/token.key")});
    }

    void unboundBridgeAnswersFallbacks()
    {
        FakeRunner::missing = "stop_rclone_native";  // one missing export leaves everything unbound
        SecurityBridge bridge;
        QVERIFY(!bridge.bind(FakeRunner::lookup));
        // The field is static, so it has to be cleared or the second bridge below would fail to
        // bind too.
        FakeRunner::missing = nullptr;
        QVERIFY(!bridge.isBound());
        QCOMPARE(bridge.hardDeviceId(), QStringLiteral("NOT_WINDOWS"));
        QCOMPARE(bridge.apiKey(), QString());
        QCOMPARE(bridge.encryptTokenPayload(QStringLiteral("{}")), QString());
        QCOMPARE(bridge.decryptTokenPayload(QStringLiteral("q1.abc")), QString());
        FakeRunner::engineCalls = 0;
        bridge.startProxy(QStringLiteral("/nowhere"), QStringLiteral("{}"));
        bridge.stopProxy();
        bridge.stopRclone();
        QCOMPARE(FakeRunner::engineCalls, 0);  // an unbound bridge reaches no export

        SecurityBridge bound;
        QVERIFY(bound.bind(FakeRunner::lookup));
        bound.startProxy(QStringLiteral("/nowhere"), QStringLiteral("{}"));
        bound.stopProxy();
        bound.stopRclone();
        // The counter was still 0 after the unbound calls, so 3 means one engine call for each of
        // the three methods.
        QCOMPARE(FakeRunner::engineCalls, 3);
    }

    // Only a returned value has memory to release, so the null result and the error both expect 0
    // frees.
    void returnedTextsAreCopiedThenFreed_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("runnerValue");
        QTest::addColumn<bool>("throws");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("frees");
        QTest::addRow("a value") << std::optional<QByteArray>("ABC-123") << false << "ABC-123" << 1;
        QTest::addRow("a null result is not freed") << std::optional<QByteArray>() << false << "HWID_ERROR" << 0;
        QTest::addRow("an error") << std::optional<QByteArray>() << true << "HWID_EXCEPTION" << 0;
    }
    void returnedTextsAreCopiedThenFreed()
    {
        QFETCH(std::optional<QByteArray>, runnerValue);
        QFETCH(bool, throws);
        QFETCH(QString, expected);
        QFETCH(int, frees);
        FakeRunner::hardwareId = runnerValue;
        FakeRunner::hardwareIdThrows = throws;
        FakeRunner::freed = 0;
        SecurityBridge bridge;
        QVERIFY(bridge.bind(FakeRunner::lookup));
        QCOMPARE(bridge.hardDeviceId(), expected);
        QCOMPARE(FakeRunner::freed, frees);
        FakeRunner::hardwareIdThrows = false;
    }

    void executableExportsBindByName()
    {
        SecurityBridge bridge;
        QVERIFY(bridge.bindToExecutable());
        QCOMPARE(bridge.apiKey(), QStringLiteral("client-api-key"));
        const QString id = bridge.hardDeviceId();
        // The real id differs between machines, so the check can only rule out an empty text and
        // two fallback texts.
        QVERIFY(!id.isEmpty() && id != u"NOT_WINDOWS" && id != u"HWID_EXCEPTION");
    }

    void tokenCipherRoundTrips_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addRow("object") << R"({"v1":{"name":"Thuyết minh","labels":["Tập 1","Tập 2"]}})";
        QTest::addRow("array") << R"([1,2,3])";
        QTest::addRow("empty") << "";
    }
    void tokenCipherRoundTrips()
    {
        QFETCH(QString, plain);
        SecurityBridge bridge;
        QVERIFY(bridge.bindToExecutable());
        const QString sealed = bridge.encryptTokenPayload(plain);
        // Matters most for the empty row: even empty input must seal to some text, because an
        // empty result is what an unbound bridge returns.
        QVERIFY(!sealed.isEmpty());
        QVERIFY(!sealed.startsWith(u'{') && !sealed.startsWith(u'['));
        QVERIFY(sealed != bridge.encryptTokenPayload(plain));  // a fresh nonce every time
        QCOMPARE(bridge.decryptTokenPayload(sealed), plain);
    }

    void tamperedOrForeignTextDecryptsToNothing_data()
    {
        QTest::addColumn<QString>("text");
        SecurityBridge bridge;
        bridge.bindToExecutable();
        QString sealed = bridge.encryptTokenPayload(QStringLiteral(R"({"secret":1})"));
        QString flipped = sealed;
        // Guarantees a real change whatever the cipher text holds: an A becomes B, and any other
        // character becomes A.
        flipped[flipped.size() - 3] = flipped[flipped.size() - 3] == u'A' ? u'B' : u'A';
        QTest::addRow("one character changed") << flipped;
        QTest::addRow("truncated") << sealed.left(sealed.size() - 4);
        QTest::addRow("plain JSON") << R"({"secret":1})";
        QTest::addRow("not base64") << "q1.@@@@";
        QTest::addRow("another installation") << "q1.AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
        QTest::addRow("empty") << "";
    }
    void tamperedOrForeignTextDecryptsToNothing()
    {
        QFETCH(QString, text);
        SecurityBridge bridge;
        QVERIFY(bridge.bindToExecutable());
        QCOMPARE(bridge.decryptTokenPayload(text), QString());
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(SecurityBridgeTest)
#include "SecurityBridgeTest.moc"

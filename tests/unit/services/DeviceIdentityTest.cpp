/*
 * Checks where the device id comes from and how the device name is built. The id is taken from the
 * first usable source in the order hardware id, machine id, generated id, and only the last of
 * these is written to the preferences. The runner is replaced by FakeRunner, whose hardware id is
 * static and must be set before each use, while the machine id and host name come from lambdas
 * that can also throw. A second store on the same file plays the part of a restart.
 */
#include "platform/PreferenceKeys.h"
#include "platform/PreferencesStore.h"
#include "services/DeviceIdentity.h"
#include "services/SecurityBridge.h"
#include "support/FakeRunner.h"

#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

class DeviceIdentityTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deviceIdSources_data()
    {
        QTest::addColumn<bool>("bound");
        QTest::addColumn<std::optional<QByteArray>>("hardwareId");
        QTest::addColumn<QString>("machineId");
        QTest::addColumn<QString>("expected");  // "generated" for the stored fallback
        const QString machine = QStringLiteral("{4C4C4544-0042-3510-8052-B4C04F4E4D32}");
        // Gives each value the exact column type, since Qt Test checks the type of streamed data
        // at run time and a plain string literal would not match.
        auto hw = [](const char *value) { return std::optional<QByteArray>(value); };
        // The id has many zeros but no eight in a row, so it passes the filter that rejects the
        // "AB00000000CD" row.
        QTest::addRow("usable hardware id") << true << hw("03000200-0400-0500-0006-000700080009") << machine
                                            << QStringLiteral("fe4ac89c09006bb8bbaccb8e9c421268");  // its MD5 hex
        QTest::addRow("OEM placeholder, any case") << true << hw("To Be Filled By O.E.M.") << machine << machine;
        QTest::addRow("eight zeros inside") << true << hw("AB00000000CD") << machine << machine;
        // The match ignores case and looks anywhere inside the id, so "NoNe" between other letters
        // is enough to reject it.
        QTest::addRow("'none' inside") << true << hw("xNoNex") << machine << machine;
        QTest::addRow("default string") << true << hw("Default string") << machine << machine;
        QTest::addRow("system serial number") << true << hw("System Serial Number") << machine << machine;
        QTest::addRow("null from the runner") << true << std::optional<QByteArray>() << machine << machine;
        // Without a bound runner the hardware id plays no part, and the machine id is used as it
        // stands, not hashed.
        QTest::addRow("unbound runner") << false << hw("unused") << machine << machine;
        QTest::addRow("no machine id") << false << hw("unused") << QString() << "generated";
        QTest::addRow("machine id unreadable") << false << hw("unused") << "throw" << "generated";
    }
    void deviceIdSources()
    {
        QFETCH(bool, bound);
        QFETCH(std::optional<QByteArray>, hardwareId);
        QFETCH(QString, machineId);
        QFETCH(QString, expected);
        // Static state shared by all rows, so every row sets it again and none inherits the value
        // of the one before.
        FakeRunner::hardwareId = hardwareId;
        SecurityBridge bridge;
        if (bound)
            QVERIFY(bridge.bind(FakeRunner::lookup));
        QTemporaryDir dir;
        const QString prefsFile = dir.filePath("prefs.json");
        PreferencesStore preferences(prefsFile);
        auto machine = [machineId]() -> QString {
            // The text "throw" is a marker of this test that turns the source into a failing one;
            // deviceId must absorb the exception and move on to the generated id.
            if (machineId == u"throw")
                throw std::runtime_error("registry unreadable");
            return machineId;
        };
        const DeviceIdentity identity(bridge, preferences, machine, [] { return QStringLiteral("desk"); });

        const QString first = identity.deviceId();
        QCOMPARE(identity.deviceId(), first);  // every source is stable
        if (expected != u"generated") {
            QCOMPARE(first, expected);
            // An id read from the machine must not be stored; only the generated one needs to be.
            QVERIFY(!preferences.getText(PreferenceKeys::DeviceId));
            return;
        }
        // An MD5 digest written in hex has 16 * 2 = 32 characters.
        QCOMPARE(first.size(), 32);
        QCOMPARE(preferences.getText(PreferenceKeys::DeviceId), std::optional(first));
        // A restart finds the same generated id.
        PreferencesStore reopened(prefsFile);
        // The host name source differs from the first instance's, so the equal result also shows
        // that the id does not depend on it.
        QCOMPARE(DeviceIdentity(bridge, reopened, machine, [] { return QString(); }).deviceId(), first);
    }

    // Known answers, worked out apart from the client's code: MD5 hex of the ms digits + "win".
    void generatedIdKnownAnswers()
    {
        // The hashed text is "1700000000123win" here and "0win" below, so zero is an ordinary
        // input.
        QCOMPARE(DeviceIdentity::generatedId(1700000000123), QStringLiteral("7dd494f24b186d76df780122ad58e36e"));
        QCOMPARE(DeviceIdentity::generatedId(0), QStringLiteral("2cf48a94be6b80dbedba0ce07e7fcc07"));
    }

    void deviceName()
    {
        SecurityBridge bridge;
        QTemporaryDir dir;
        PreferencesStore preferences(dir.filePath("prefs.json"));
        const DeviceIdentity named(bridge, preferences, [] { return QString(); }, [] { return QStringLiteral("desk-01"); });
#ifdef Q_OS_WIN
        QCOMPARE(named.deviceName(), QStringLiteral("Windows PC (desk-01)"));
#else
        QCOMPARE(named.deviceName(), QStringLiteral("Linux PC (desk-01)"));
#endif
        // A failing host name source does not escape as an exception, and the fallback name drops
        // the platform prefix as well.
        const DeviceIdentity failing(bridge, preferences, [] { return QString(); },
                                     []() -> QString { throw std::runtime_error("no host name"); });
        QCOMPARE(failing.deviceName(), QStringLiteral("Unknown Device"));
    }
};

QTEST_GUILESS_MAIN(DeviceIdentityTest)
#include "DeviceIdentityTest.moc"

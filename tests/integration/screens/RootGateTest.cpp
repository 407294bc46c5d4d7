/*
 * Runs RootGate against a test backend and checks where it sends the user: to the account switch,
 * to a maintenance notice or to a required update. Tests write the status or version_control
 * document through the backend's command line, then let a GateRun read it. Several GateRuns over
 * the same preferences play successive starts of the application, with the first-run flag and the
 * cached minimum version passing from one to the next. A run with offlineDocuments() shows what
 * the cache alone decides.
 */
#include "AwaitTask.h"
#include "ClientStack.h"

#include "platform/PreferenceKeys.h"
#include "playback/StreamEngine.h"
#include "screens/shell/RootGate.h"

#include <QTest>

namespace {

// One gate run as a fresh process would do it, with the given document service.
struct GateRun
{
    // Waits for the gate to finish inside the constructor, so the outcome can be read as soon as
    // the object exists. The bridge, engine and gate are new for each run; only the given
    // preferences and documents carry over.
    GateRun(PreferencesStore &preferences, Firestore &documents, const QString &appVersion = QStringLiteral("1.4.2"))
        : engine(unbound, QStringLiteral("/nonexistent/engine"))
        , gate(preferences, documents, engine, appVersion)
    {
        awaitTask(gate.run());
    }

    // The order matters: members are built as declared, engine takes unbound and gate takes
    // engine.
    SecurityBridge unbound;
    StreamEngine engine;
    RootGate gate;
};

}

class RootGateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_backend = std::make_unique<BackendFixture>();
        m_client = std::make_unique<ClientStack>(*m_backend);
    }

    // Neither document has been written. The first run stores FirstRun as false, and the second
    // finds that in the same preferences.
    void withoutDocumentsTheAccountSwitchFollows()
    {
        const GateRun first(m_client->preferences, m_client->firestore);
        QCOMPARE(first.gate.outcome(), RootGate::Outcome::AccountSwitch);
        QVERIFY(first.gate.firstRun());
        QCOMPARE(m_client->preferences.getBool(PreferenceKeys::FirstRun), std::optional(false));
        const GateRun second(m_client->preferences, m_client->firestore);
        QVERIFY(!second.gate.firstRun());
    }

    void maintenance_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("message");  // empty: no maintenance
        const QString fallback = QStringLiteral("Hệ thống đang bảo trì để nâng cấp, vui lòng quay lại sau.");
        QTest::addRow("on, with a message") << QStringList{"is_maintenance=true", "maintenance_message=Nâng cấp máy chủ"}
                                            << "Nâng cấp máy chủ";
        QTest::addRow("on, default message") << QStringList{"is_maintenance=true"} << fallback;
        // An unquoted 5 is stored as a number, so the message is passed over and the default is
        // used.
        QTest::addRow("message of another type") << QStringList{"is_maintenance=true", "maintenance_message=5"} << fallback;
        QTest::addRow("off") << QStringList{"is_maintenance=false", "maintenance_message=x"} << "";
        // The quotes make the value a text instead of a boolean, and a text does not switch
        // maintenance on.
        QTest::addRow("flag as text") << QStringList{"is_maintenance=\"true\""} << "";
    }
    void maintenance()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, message);
        QCOMPARE(m_backend->cli(QStringList{"config", "set", "--data", m_backend->dataDir(), "status"} + fields), 0);
        const GateRun run(m_client->preferences, m_client->firestore);
        QCOMPARE(run.gate.outcome(), message.isEmpty() ? RootGate::Outcome::AccountSwitch : RootGate::Outcome::Maintenance);
        QCOMPARE(run.gate.maintenanceMessage(), message);
        // The first start that meets maintenance still leaves the first run behind.
        QCOMPARE(m_client->preferences.getBool(PreferenceKeys::FirstRun), std::optional(false));
    }

    // The minimums are held against 1.4.2, the default version of GateRun. Only a higher one
    // gates: 1.4.3 does, the equal 1.4.2 does not, and a text that is no version gates nothing.
    void versionGate_data()
    {
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<bool>("gated");
        QTest::addRow("same version") << "1.4.2" << false;
        QTest::addRow("one patch above") << "1.4.3" << true;
        QTest::addRow("below") << "1.3.9" << false;
        QTest::addRow("a word") << "latest" << false;
        // By semantic versioning 1.4.2-rc.1 ranks below 1.4.2, so the installed release meets it.
        QTest::addRow("release of our pre-release") << "1.4.2-rc.1" << false;
    }
    void versionGate()
    {
        QFETCH(QString, minimum);
        QFETCH(bool, gated);
        setVersionControl({"min_version_windows=" + minimum, "download_url_windows=https://example.com/get"});
        const GateRun run(m_client->preferences, m_client->firestore);
        QCOMPARE(run.gate.outcome(), gated ? RootGate::Outcome::UpdateRequired : RootGate::Outcome::AccountSwitch);
        // The minimum is cached as written, even when it does not gate or is no version at all, as
        // with "latest".
        QCOMPARE(m_client->preferences.getText(PreferenceKeys::MinimumVersionCache), std::optional(minimum));
        QCOMPARE(m_client->preferences.getText(PreferenceKeys::DownloadUrlCache),
                 std::optional(QStringLiteral("https://example.com/get")));
        if (gated)
            QCOMPARE(run.gate.downloadUrl(), QStringLiteral("https://example.com/get"));
    }

    // Both documents are read at once, but a maintenance ends the run before the version
    // document takes effect: its minimum is not cached.
    void maintenanceComesBeforeTheVersion()
    {
        QCOMPARE(m_backend->cli({"config", "set", "--data", m_backend->dataDir(), "status", "is_maintenance=true"}), 0);
        // 9.0.0 is above 1.4.2 and would demand an update by itself, so the outcome shows which
        // check wins.
        setVersionControl({"min_version_windows=9.0.0"});
        const GateRun run(m_client->preferences, m_client->firestore);
        QCOMPARE(run.gate.outcome(), RootGate::Outcome::Maintenance);
        // A nullopt means the key was never written; a version document read without the field
        // leaves an empty text instead.
        QCOMPARE(m_client->preferences.getText(PreferenceKeys::MinimumVersionCache), std::nullopt);
    }

    void cachedMinimumHoldsOffline()
    {
        setVersionControl({"min_version_windows=2.0.0"});
        // This online run fills the cache that the offline run below relies on.
        QCOMPARE(GateRun(m_client->preferences, m_client->firestore).gate.outcome(), RootGate::Outcome::UpdateRequired);
        QCOMPARE(m_client->preferences.getText(PreferenceKeys::DownloadUrlCache), std::optional(QString()));

        const auto offline = offlineDocuments();
        QCOMPARE(GateRun(m_client->preferences, *offline).gate.outcome(), RootGate::Outcome::UpdateRequired);
    }

    void removedMinimumLiftsTheGateAlsoOffline()
    {
        setVersionControl({"min_version_windows=2.0.0"});
        QCOMPARE(GateRun(m_client->preferences, m_client->firestore).gate.outcome(), RootGate::Outcome::UpdateRequired);
        setVersionControl({"min_version_windows="});  // removes the field
        QCOMPARE(GateRun(m_client->preferences, m_client->firestore).gate.outcome(), RootGate::Outcome::AccountSwitch);
        // The empty text replaces the cached 2.0.0, so the offline run finds no old minimum to
        // enforce.
        QCOMPARE(m_client->preferences.getText(PreferenceKeys::MinimumVersionCache), std::optional(QString()));
        const auto offline = offlineDocuments();
        QCOMPARE(GateRun(m_client->preferences, *offline).gate.outcome(), RootGate::Outcome::AccountSwitch);
    }

    void wrongTypeFallsBackToTheCache()
    {
        setVersionControl({"min_version_windows=3.0.0"});
        QCOMPARE(GateRun(m_client->preferences, m_client->firestore).gate.outcome(), RootGate::Outcome::UpdateRequired);
        // The number is neither used nor cached. Were it taken for a missing field, the gate would
        // lift as in the test before.
        setVersionControl({"min_version_windows=1"});  // a number now
        QCOMPARE(GateRun(m_client->preferences, m_client->firestore).gate.outcome(), RootGate::Outcome::UpdateRequired);
        QCOMPARE(m_client->preferences.getText(PreferenceKeys::MinimumVersionCache), std::optional(QStringLiteral("3.0.0")));
    }

private:
    void setVersionControl(const QStringList &fields)
    {
        QCOMPARE(m_backend->cli(QStringList{"config", "set", "--data", m_backend->dataDir(), "version_control"} + fields), 0);
    }

    // A document service whose server cannot be reached.
    std::unique_ptr<Firestore> offlineDocuments()
    {
        // Held in a member so that the settings outlive this call, as the returned service does.
        // Only the endpoint differs from the client's settings.
        m_offlineSettings = m_client->settings;
        m_offlineSettings.firestoreEndpoint = QUrl(QStringLiteral("http://127.0.0.1:9"));
        return std::make_unique<Firestore>(m_offlineSettings, m_client->auth);
    }

    std::unique_ptr<BackendFixture> m_backend;
    std::unique_ptr<ClientStack> m_client;
    DeploymentSettings m_offlineSettings;
};

// The tests need an event loop for their network calls but no GUI, so a QCoreApplication is
// enough.
QTEST_GUILESS_MAIN(RootGateTest)
#include "RootGateTest.moc"

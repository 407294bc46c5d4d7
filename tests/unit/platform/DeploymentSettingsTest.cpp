/*
 * Checks how DeploymentSettings::load turns a JSON file into typed settings and how it reports a
 * file it refuses. validSettings supplies a complete object; the success test writes it unchanged,
 * while the failure rows either break one key of it or give raw bytes. A refused file must arrive
 * as a SettingsError whose message holds both the file's path and a fragment that tells the
 * problem, so changing the wording of those messages can break rows here.
 */
#include "platform/DeploymentSettings.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The failure rows start from this object, so it has to load without error; otherwise a row that
// breaks one key could fail because of another.
QJsonObject validSettings()
{
    return QJsonObject{
        {"backendBaseUrl", "https://functions.example.com"},
        {"firebase", QJsonObject{{"apiKey", "k"}, {"appId", "a"}, {"messagingSenderId", "1"}, {"projectId", "p"},
                                 {"authDomain", "p.example.com"}, {"storageBucket", "p.bucket"},
                                 {"measurementId", "G-1"}}},
        {"authEndpoint", "http://127.0.0.1:9099"},
        {"supportChatUrl", "https://example.com/chat"},
        {"renewalUrl", "https://example.com/renew"},
        {"clientApiKey", "client-key"},
        {"engineCredentialsKey", "AAUIAtANDqtOTPzRFC1OWrPPAwXKESOQNOeeKrhjHt1="},
    };
}
}

class DeploymentSettingsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadsAValidFile()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("quillora.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(validSettings()).toJson());
        // Closing flushes the buffered bytes, so load sees the whole file when it opens the path
        // itself.
        file.close();
        const DeploymentSettings settings = DeploymentSettings::load(file.fileName());
        QCOMPARE(settings.backendBaseUrl, QUrl("https://functions.example.com"));
        QCOMPARE(settings.firebase.projectId, QStringLiteral("p"));
        QCOMPARE(settings.authEndpoint, QUrl("http://127.0.0.1:9099"));
        // validSettings gives no such endpoint, so this shows that leaving it out doesn't make the
        // load fail but yields an empty URL.
        QVERIFY(settings.firestoreEndpoint.isEmpty());
        QCOMPARE(settings.clientApiKey, QStringLiteral("client-key"));
    }

    void refusesBadFilesWithAClearMessage_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("problem");
        // Changes a single key and leaves the others valid, so the message can only be about that
        // key. An undefined value removes the key: with("clientApiKey", 5) stores a number,
        // with("clientApiKey", QJsonValue::Undefined) drops the entry.
        auto with = [](const QString &key, const QJsonValue &value) {
            QJsonObject settings = validSettings();
            if (value.isUndefined())
                settings.remove(key);
            else
                settings.insert(key, value);
            return QJsonDocument(settings).toJson();
        };
        // The null byte array means that no file is created at all; an empty but non-null one
        // would create an empty file.
        QTest::addRow("missing file") << QByteArray() << "does not exist";
        QTest::addRow("malformed JSON") << QByteArray("{\"backendBaseUrl\": ") << "malformed JSON";
        QTest::addRow("not an object") << QByteArray("[]") << "JSON object";
        QTest::addRow("missing key") << with("clientApiKey", QJsonValue::Undefined) << "\"clientApiKey\" is missing";
        QTest::addRow("missing firebase") << with("firebase", QJsonValue::Undefined) << "\"firebase\"";
        QTest::addRow("number as text") << with("clientApiKey", 5) << "must be a text";
        QTest::addRow("plain http to a remote host") << with("authEndpoint", "http://auth.example.com")
                                                     << "http only for 127.0.0.1";
        QTest::addRow("not an address") << with("backendBaseUrl", "functions") << "not a valid address";
        QTest::addRow("other scheme") << with("renewalUrl", "ftp://example.com/x") << "http(s)";
        QTest::addRow("short engine key") << with("engineCredentialsKey", "c2hvcnQ=") << "32 bytes";
    }
    void refusesBadFilesWithAClearMessage()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        const QString path = dir.filePath("quillora.json");
        if (!content.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        try {
            DeploymentSettings::load(path);
            // Reached only when load returns normally, which is itself the failure.
            QFAIL("loading should fail");
        } catch (const SettingsError &error) {
            const QString message = QString::fromUtf8(error.what());
            QVERIFY2(message.contains(path), qPrintable(message));
            QVERIFY2(message.contains(problem), qPrintable(message));
        }
    }
};

QTEST_GUILESS_MAIN(DeploymentSettingsTest)
#include "DeploymentSettingsTest.moc"

#include "BackendFixture.h"

#include "common/VietnamTime.h"

#include <QJsonDocument>
#include <QTest>

// Account functions and the user and configuration documents: registration and device
// limits, favourites, claims, profile, document access rules and the Value encoding.
class BackendAccountTest : public QObject
{
    Q_OBJECT

private:
    using Session = BackendFixture::Session;

    BackendFixture::Reply registerAccount(const QString &email, const QString &deviceId, const QString &password = "secret123")
    {
        return m_backend->call("registerAccount", {{"email", email}, {"password", password}, {"deviceId", deviceId}});
    }

    BackendFixture::Reply recordDevice(const Session &session, const QString &deviceId)
    {
        return m_backend->call("recordDeviceLogin", {{"deviceId", deviceId}, {"deviceName", "PC " + deviceId}}, &session);
    }

    static QByteArray playerSettings(bool skipIntro)
    {
        const QJsonObject fields{{"player_settings", QJsonObject{{"mapValue", QJsonObject{{"fields", QJsonObject{
            {"skip_intro", QJsonObject{{"booleanValue", skipIntro}}},
            {"preferred_audio_lang", QJsonObject{{"stringValue", "vie"}}}}}}}}}};
        return QJsonDocument(QJsonObject{{"fields", fields}}).toJson();
    }

    std::unique_ptr<BackendFixture> m_backend;
    Session m_an;
    Session m_binh;

private slots:
    void initTestCase()
    {
        m_backend = std::make_unique<BackendFixture>();
        m_an = m_backend->registerAndSignIn("an@example.vn", "device-an");
        m_binh = m_backend->registerAndSignIn("binh@example.vn", "device-binh");
    }

    void twoAccountsPerDevice()
    {
        QCOMPARE(registerAccount("one@example.vn", "shared-device").status, 200);
        QCOMPARE(registerAccount("two@example.vn", "shared-device").status, 200);
        const auto third = registerAccount("three@example.vn", "shared-device");
        QCOMPARE(third.status, 429);
        QCOMPARE(third.error().value("status").toString(), "RESOURCE_EXHAUSTED");
        QVERIFY(third.error().value("message").toString().contains("LIMIT"));
        // The refused account was not created.
        QCOMPARE(registerAccount("three@example.vn", "other-device").status, 200);
    }

    void registrationRefusals_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("deviceId");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("canonical");
        QTest::addRow("e-mail taken") << "AN@example.vn" << "secret123" << "device-x" << 409 << "ALREADY_EXISTS";
        QTest::addRow("short password") << "new1@example.vn" << "12345" << "device-x" << 400 << "INVALID_ARGUMENT";
        QTest::addRow("not an e-mail") << "new2" << "secret123" << "device-x" << 400 << "INVALID_ARGUMENT";
        QTest::addRow("no device id") << "new3@example.vn" << "secret123" << "" << 400 << "INVALID_ARGUMENT";
    }

    void registrationRefusals()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, deviceId);
        QFETCH(int, status);
        QFETCH(QString, canonical);
        const auto reply = registerAccount(email, deviceId, password);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.error().value("status").toString(), canonical);
    }

    void fourDevicesPerAccount()
    {
        const Session session = m_backend->registerAndSignIn("devices@example.vn", "device-1");
        for (const QString device : {"device-1", "device-2", "device-3", "device-4", "device-2"})
            QCOMPARE(recordDevice(session, device).status, 200);
        const auto fifth = recordDevice(session, "device-5");
        QCOMPARE(fifth.status, 429);
        QCOMPARE(fifth.error().value("status").toString(), "RESOURCE_EXHAUSTED");
        // The start-up check of the client looks for these words in the message.
        QVERIFY(fifth.error().value("message").toString().contains("4 thiết bị"));
        QCOMPARE(recordDevice(session, "device-4").status, 200);
        QCOMPARE(m_backend->call("recordDeviceLogin", {{"deviceId", "device-1"}}).status, 401);
    }

    void favouritesFollowTheCalls()
    {
        for (const auto &[code, favourite] : std::initializer_list<std::pair<const char *, bool>>{
                 {"t1", true}, {"t2", true}, {"t1", false}, {"t2", true}}) {
            const auto reply = m_backend->call("updateUserFavorite", {{"movieCode", code}, {"isFavorite", favourite}}, &m_an);
            QCOMPARE(reply.status, 200);
        }
        const auto profile = m_backend->get("/getUserProfileData", BackendFixture::bearer(m_an));
        QCOMPARE(profile.json.value("favoriteMovieCodes").toArray(), QJsonArray({"t2"}));
        QCOMPARE(m_backend->call("updateUserFavorite", {{"movieCode", "t3"}, {"isFavorite", "yes"}}, &m_an).status, 400);
    }

    void claimsAndProfile()
    {
        const QString yesterday = VietnamTime::today().addDays(-1).toString("yyyy-MM-dd");
        m_backend->addUser("vip@example.vn", "matkhau1", {"--vip", "--expiry", yesterday, "--name", "Khách"});
        const Session vip = m_backend->signIn("vip@example.vn", "matkhau1");
        const auto claims = m_backend->get("/getUserClaims", BackendFixture::bearer(vip));
        QCOMPARE(claims.status, 200);
        QCOMPARE(claims.json, QJsonObject({{"claims", QJsonObject{{"vip", true}, {"vip_expiry", yesterday}}}}));
        QCOMPARE(m_backend->get("/getUserClaims", BackendFixture::bearer(m_an)).json,
                 QJsonObject({{"claims", QJsonObject{{"vip", false}}}}));

        const auto profile = m_backend->get("/getUserProfileData", BackendFixture::bearer(vip)).json;
        QCOMPARE(profile.value("vipExpiry").toString(), yesterday);
        QCOMPARE(profile.value("displayName").toString(), "Khách");
        for (const char *key : {"favoriteMovieCodes", "watchHistory", "notifications"})
            QVERIFY2(profile.value(key).isArray(), key);
        QCOMPARE(m_backend->get("/getUserProfileData").status, 401);
        QCOMPARE(m_backend->get("/getUserClaims", {{"Authorization", "Bearer not-a-token"}}).status, 401);
    }

    void userDocumentBelongsToItsOwner()
    {
        const QString path = m_backend->documentPath("users", m_an.uid);
        const auto own = m_backend->get(path, BackendFixture::bearer(m_an));
        QCOMPARE(own.status, 200);
        QCOMPARE(own.json.value("name").toString(), path.mid(4));
        QVERIFY(own.json.value("createTime").toString().endsWith('Z'));
        QCOMPARE(own.json["fields"]["email"]["stringValue"].toString(), "an@example.vn");

        const auto foreign = m_backend->get(path, BackendFixture::bearer(m_binh));
        QCOMPARE(foreign.status, 403);
        QCOMPARE(foreign.json, QJsonObject({{"error", QJsonObject{{"code", 403},
                                                                  {"message", "Missing or insufficient permissions."},
                                                                  {"status", "PERMISSION_DENIED"}}}}));
        QCOMPARE(m_backend->get(path).status, 403);
        QCOMPARE(m_backend->get(path, {{"Authorization", "Bearer forged"}}).error().value("status").toString(), "UNAUTHENTICATED");
    }

    void onlyPlayerSettingsAreWritable_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addRow("player settings") << "?updateMask.fieldPaths=player_settings" << playerSettings(true) << 200;
        QTest::addRow("one setting") << "?updateMask.fieldPaths=player_settings.skip_intro" << playerSettings(false) << 200;
        QTest::addRow("view counts")
            << "?updateMask.fieldPaths=daily_view_counts"
            << QByteArray(R"({"fields":{"daily_view_counts":{"mapValue":{"fields":{"2024-01-01":{"integerValue":"0"}}}}}})") << 403;
        QTest::addRow("settings mask, extra field")
            << "?updateMask.fieldPaths=player_settings"
            << QByteArray(R"({"fields":{"player_settings":{"mapValue":{}},"vip":{"booleanValue":true}}})") << 403;
        QTest::addRow("no mask") << "" << playerSettings(true) << 403;
        QTest::addRow("two masks, one forbidden")
            << "?updateMask.fieldPaths=player_settings&updateMask.fieldPaths=favoriteMovieCodes" << playerSettings(true) << 403;
        QTest::addRow("malformed value") << "?updateMask.fieldPaths=player_settings"
                                         << QByteArray(R"({"fields":{"player_settings":{"weirdValue":1}}})") << 400;
    }

    void onlyPlayerSettingsAreWritable()
    {
        QFETCH(QString, query);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const QString path = m_backend->documentPath("users", m_binh.uid);
        const auto reply = m_backend->patch(path + query, body, BackendFixture::bearer(m_binh));
        QCOMPARE(reply.status, status);
        const auto after = m_backend->get(path, BackendFixture::bearer(m_binh)).json["fields"].toObject();
        QVERIFY(!after.contains("vip"));
        QCOMPARE(after["daily_view_counts"], QJsonValue(QJsonObject{{"mapValue", QJsonObject()}}));
    }

    void partialSettingsWriteKeepsTheRest()
    {
        const QString path = m_backend->documentPath("users", m_an.uid);
        QCOMPARE(m_backend->patch(path + "?updateMask.fieldPaths=player_settings", playerSettings(true), BackendFixture::bearer(m_an)).status, 200);
        const QByteArray onlySkip = R"({"fields":{"player_settings":{"mapValue":{"fields":{"skip_intro":{"booleanValue":false}}}}}})";
        const auto reply = m_backend->patch(path + "?updateMask.fieldPaths=player_settings.skip_intro", onlySkip,
                                            BackendFixture::bearer(m_an));
        const QJsonObject settings = reply.json["fields"]["player_settings"]["mapValue"]["fields"].toObject();
        QCOMPARE(settings["skip_intro"], QJsonValue(QJsonObject{{"booleanValue", false}}));
        QCOMPARE(settings["preferred_audio_lang"], QJsonValue(QJsonObject{{"stringValue", "vie"}}));
        QCOMPARE(m_backend->get("/getUserProfileData", BackendFixture::bearer(m_an)).json["player_settings"].toObject(),
                 QJsonObject({{"skip_intro", false}, {"preferred_audio_lang", "vie"}}));
    }

    void configurationDocumentsArePublicAndReadOnly()
    {
        const QString path = m_backend->documentPath("app_config", "status");
        const auto missing = m_backend->get(path);
        QCOMPARE(missing.status, 404);
        QCOMPARE(missing.json, QJsonObject({{"error", QJsonObject{{"code", 404},
                                                                  {"message", "Document \"" + path.mid(4) + "\" not found."},
                                                                  {"status", "NOT_FOUND"}}}}));

        QCOMPARE(m_backend->cli({"config", "set", "status", "is_maintenance=true", "maintenance_message=Bảo trì 30 phút",
                                 "retry=3", "ratio=1.5"}), 0);
        const auto status = m_backend->get(path);
        QCOMPARE(status.status, 200);
        QCOMPARE(status.json.value("fields").toObject(), QJsonObject({
            {"is_maintenance", QJsonObject{{"booleanValue", true}}},
            {"maintenance_message", QJsonObject{{"stringValue", "Bảo trì 30 phút"}}},
            {"retry", QJsonObject{{"integerValue", "3"}}},
            {"ratio", QJsonObject{{"doubleValue", 1.5}}},
        }));
        QCOMPARE(m_backend->patch(path + "?updateMask.fieldPaths=player_settings", playerSettings(true), BackendFixture::bearer(m_an)).status, 403);
        QCOMPARE(m_backend->get(m_backend->documentPath("movies2", "t1")).status, 403);
        QCOMPARE(m_backend->cli({"config", "set", "nonsense", "a=1"}), 2);
    }
};

QTEST_GUILESS_MAIN(BackendAccountTest)
#include "BackendAccountTest.moc"

/*
 * Sends HTTP calls to a backend and compares statuses, error bodies and the documents read back
 * afterwards. initTestCase starts one backend and registers two users, and Qt Test then runs the
 * slots in declaration order against that shared state, so settings written in one slot are still
 * there in the next. Slots that count devices or favourites register an account of their own to
 * start from nothing, and the pacing test starts a second backend with its own limit. Slots with a
 * _data twin run once per row, and their rows share the state too.
 */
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

    // The default password is long enough to be accepted, so a caller that varies only the e-mail
    // or the device id knows the answer is not about the password.
    BackendFixture::Reply registerAccount(const QString &email, const QString &deviceId, const QString &password = "secret123")
    {
        return m_backend->call("registerAccount", {{"email", email}, {"password", password}, {"deviceId", deviceId}});
    }

    // The session goes along as a pointer, which makes this a signed-in call.
    // fourDevicesPerAccount also calls the function without one to see it refused.
    BackendFixture::Reply recordDevice(const Session &session, const QString &deviceId)
    {
        return m_backend->call("recordDeviceLogin", {{"deviceId", deviceId}, {"deviceName", "PC " + deviceId}}, &session);
    }

    // Wraps each setting in its typed form, as the document service expects. Both settings are in
    // the body whatever the caller's update mask names, so with a mask of
    // player_settings.skip_intro the body holds more than the mask covers.
    static QByteArray playerSettings(bool skipIntro)
    {
        const QJsonObject fields{{"player_settings", QJsonObject{{"mapValue", QJsonObject{{"fields", QJsonObject{
            {"skip_intro", QJsonObject{{"booleanValue", skipIntro}}},
            {"preferred_audio_lang", QJsonObject{{"stringValue", "vie"}}}}}}}}}};
        return QJsonDocument(QJsonObject{{"fields", fields}}).toJson();
    }

    // Created in initTestCase and shared by all slots, so nothing here is reset between tests.
    std::unique_ptr<BackendFixture> m_backend;
    // This user's favourites and player settings pile up over the slots. A slot that compares the
    // whole settings map must therefore first replace the map.
    Session m_an;
    Session m_binh;

private slots:
    void initTestCase()
    {
        m_backend = std::make_unique<BackendFixture>();
        m_an = m_backend->registerAndSignIn("an@example.vn", "device-an");
        m_binh = m_backend->registerAndSignIn("binh@example.vn", "device-binh");
    }

    // The limit counts accounts per device id. The third e-mail is refused on the shared device
    // with 429 and then accepted from another device; had the refused call stored it, the second
    // attempt would meet the 409 of a taken e-mail instead of 200.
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
        // This address differs from the one registered in initTestCase only by its capitals, so
        // the row holds only while e-mails are compared without regard to case and that account
        // exists.
        QTest::addRow("e-mail taken") << "AN@example.vn" << "secret123" << "device-x" << 409 << "ALREADY_EXISTS";
        QTest::addRow("short password") << "new1@example.vn" << "12345" << "device-x" << 400 << "INVALID_ARGUMENT";
        QTest::addRow("not an e-mail") << "new2" << "secret123" << "device-x" << 400 << "INVALID_ARGUMENT";
        QTest::addRow("no device id") << "new3@example.vn" << "secret123" << "" << 400 << "INVALID_ARGUMENT";
    }

    // The HTTP status alone does not tell the refusals apart for a client, so the canonical name
    // in the error body is compared as well.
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
        // Five calls but four distinct ids: device-2 comes twice, and the repeat must not take up
        // another place. Counting calls instead of ids would refuse the last one.
        for (const QString device : {"device-1", "device-2", "device-3", "device-4", "device-2"})
            QCOMPARE(recordDevice(session, device).status, 200);
        // All four places are taken by now, so this id is the first that has to be refused.
        const auto fifth = recordDevice(session, "device-5");
        QCOMPARE(fifth.status, 429);
        QCOMPARE(fifth.error().value("status").toString(), "RESOURCE_EXHAUSTED");
        // The start-up check of the client looks for these words in the message.
        QVERIFY(fifth.error().value("message").toString().contains("4 thiết bị"));
        // A full list turns away new ids only; a device already on it can still sign in.
        QCOMPARE(recordDevice(session, "device-4").status, 200);
        // The device id is a known one, so the missing session is the only ground for the 401.
        QCOMPARE(m_backend->call("recordDeviceLogin", {{"deviceId", "device-1"}}).status, 401);
    }

    // The calls add t1 and t2, remove t1 and add t2 again. The exact comparison with a list of one
    // t2 shows both that removal works and that adding a favourite twice stores it once.
    void favouritesFollowTheCalls()
    {
        for (const auto &[code, favourite] : std::initializer_list<std::pair<const char *, bool>>{
                 {"t1", true}, {"t2", true}, {"t1", false}, {"t2", true}}) {
            const auto reply = m_backend->call("updateUserFavorite", {{"movieCode", code}, {"isFavorite", favourite}}, &m_an);
            QCOMPARE(reply.status, 200);
        }
        const auto profile = m_backend->get("/getUserProfileData", BackendFixture::bearer(m_an));
        QCOMPARE(profile.json.value("favoriteMovieCodes").toArray(), QJsonArray({"t2"}));
        // The flag must be a JSON boolean; a text such as "yes" is refused rather than read as
        // true.
        QCOMPARE(m_backend->call("updateUserFavorite", {{"movieCode", "t3"}, {"isFavorite", "yes"}}, &m_an).status, 400);
    }

    void claimsAndProfile()
    {
        // The expiry is a calendar date in Vietnam time. Taking the date from the machine's own
        // zone could be a day off near midnight.
        const QString yesterday = VietnamTime::today().addDays(-1).toString("yyyy-MM-dd");
        m_backend->addUser("vip@example.vn", "matkhau1", {"--vip", "--expiry", yesterday, "--name", "Khách"});
        const Session vip = m_backend->signIn("vip@example.vn", "matkhau1");
        const auto claims = m_backend->get("/getUserClaims", BackendFixture::bearer(vip));
        QCOMPARE(claims.status, 200);
        // The membership ended yesterday, yet vip is still true: the server reports the flag and
        // the date as stored and leaves the comparison with today to the reader of the claims.
        QCOMPARE(claims.json, QJsonObject({{"claims", QJsonObject{{"vip", true}, {"vip_expiry", yesterday}}}}));
        // The whole object is compared, so an account without a membership must have no vip_expiry
        // key at all, not an empty one.
        QCOMPARE(m_backend->get("/getUserClaims", BackendFixture::bearer(m_an)).json,
                 QJsonObject({{"claims", QJsonObject{{"vip", false}}}}));

        const auto profile = m_backend->get("/getUserProfileData", BackendFixture::bearer(vip)).json;
        QCOMPARE(profile.value("vipExpiry").toString(), yesterday);
        QCOMPARE(profile.value("displayName").toString(), "Khách");
        // This account was just added and has no favourites, history or notices, so the lists have
        // to be present as empty arrays. The key is passed as the message to name the one that
        // failed.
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
        // The document names itself by the request path without its first four characters.
        QCOMPARE(own.json.value("name").toString(), path.mid(4));
        QVERIFY(own.json.value("createTime").toString().endsWith('Z'));
        QCOMPARE(own.json["fields"]["email"]["stringValue"].toString(), "an@example.vn");

        // The token is valid but belongs to the other user, so the refusal rests on ownership and
        // not on sign-in. The body is compared whole because its form is part of what the client
        // reads.
        const auto foreign = m_backend->get(path, BackendFixture::bearer(m_binh));
        QCOMPARE(foreign.status, 403);
        QCOMPARE(foreign.json, QJsonObject({{"error", QJsonObject{{"code", 403},
                                                                  {"message", "Missing or insufficient permissions."},
                                                                  {"status", "PERMISSION_DENIED"}}}}));
        // Documents answer a missing token with 403, while the account functions above answer 401.
        // A token that is present but invalid is reported as UNAUTHENTICATED here too.
        QCOMPARE(m_backend->get(path).status, 403);
        QCOMPARE(m_backend->get(path, {{"Authorization", "Bearer forged"}}).error().value("status").toString(), "UNAUTHENTICATED");
    }

    // The rows vary the update mask and the body separately, because a write is allowed only if
    // both stay within player_settings. A mask may name the whole map or a single setting in it.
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
        // The mask is an allowed one, but the body brings a field outside it. The write is refused
        // as a whole instead of the extra field being dropped.
        QTest::addRow("settings mask, extra field")
            << "?updateMask.fieldPaths=player_settings"
            << QByteArray(R"({"fields":{"player_settings":{"mapValue":{}},"vip":{"booleanValue":true}}})") << 403;
        // In Firestore a patch without a mask replaces the whole document, so it would touch more
        // than the settings even though the body holds nothing else.
        QTest::addRow("no mask") << "" << playerSettings(true) << 403;
        // One forbidden path is enough to refuse the request; the permitted path beside it is not
        // written on its own.
        QTest::addRow("two masks, one forbidden")
            << "?updateMask.fieldPaths=player_settings&updateMask.fieldPaths=favoriteMovieCodes" << playerSettings(true) << 403;
        // The path is permitted, so this gets past the access rule and fails on the unknown value
        // type: 400, not 403.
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
        // The document is read back after every row, accepted or refused, because a refusal status
        // alone would not show that nothing was stored. An untouched daily_view_counts is an empty
        // map, which is encoded as a mapValue without a fields key.
        const auto after = m_backend->get(path, BackendFixture::bearer(m_binh)).json["fields"].toObject();
        QVERIFY(!after.contains("vip"));
        QCOMPARE(after["daily_view_counts"], QJsonValue(QJsonObject{{"mapValue", QJsonObject()}}));
    }

    void partialSettingsWriteKeepsTheRest()
    {
        const QString path = m_backend->documentPath("users", m_an.uid);
        // Writing the whole map first gives the test a known start: it replaces whatever settings
        // were there, which the exact comparison at the end relies on.
        QCOMPARE(m_backend->patch(path + "?updateMask.fieldPaths=player_settings", playerSettings(true), BackendFixture::bearer(m_an)).status, 200);
        const QByteArray onlySkip = R"({"fields":{"player_settings":{"mapValue":{"fields":{"skip_intro":{"booleanValue":false}}}}}})";
        // The body leaves out preferred_audio_lang and the mask names only skip_intro. If the
        // server replaced the map instead of the named path, the language would be gone.
        const auto reply = m_backend->patch(path + "?updateMask.fieldPaths=player_settings.skip_intro", onlySkip,
                                            BackendFixture::bearer(m_an));
        const QJsonObject settings = reply.json["fields"]["player_settings"]["mapValue"]["fields"].toObject();
        QCOMPARE(settings["skip_intro"], QJsonValue(QJsonObject{{"booleanValue", false}}));
        QCOMPARE(settings["preferred_audio_lang"], QJsonValue(QJsonObject{{"stringValue", "vie"}}));
        // The profile function must show the same settings as plain JSON, so the typed write is
        // checked through the second way of reading it.
        QCOMPARE(m_backend->get("/getUserProfileData", BackendFixture::bearer(m_an)).json["player_settings"].toObject(),
                 QJsonObject({{"skip_intro", false}, {"preferred_audio_lang", "vie"}}));
    }

    // The sizes a client can make the server store are bounded, with the hosted store's
    // error forms for documents.
    void writesAreBounded_data()
    {
        // The function name is a column too, so one test body covers registration, favourites and
        // device records with the same expected refusal.
        QTest::addColumn<QString>("function");
        QTest::addColumn<QJsonObject>("data");
        QTest::addRow("long title code") << "updateUserFavorite" << QJsonObject{{"movieCode", QString(200, 'x')}, {"isFavorite", true}};
        QTest::addRow("long device id, registration")
            << "registerAccount" << QJsonObject{{"email", "dai@example.vn"}, {"password", "secret123"}, {"deviceId", QString(200, 'd')}};
        QTest::addRow("long device id, device record") << "recordDeviceLogin" << QJsonObject{{"deviceId", QString(200, 'd')}};
    }

    void writesAreBounded()
    {
        QFETCH(QString, function);
        QFETCH(QJsonObject, data);
        // Expecting 400 and INVALID_ARGUMENT separates these from the device limits, which answer
        // 429: the text is refused for its length before any count matters.
        const auto reply = m_backend->call(function, data, &m_binh);
        QCOMPARE(reply.status, 400);
        QCOMPARE(reply.error().value("status").toString(), "INVALID_ARGUMENT");
    }

    void favouritesAreCapped()
    {
        const Session fan = m_backend->registerAndSignIn("fan@example.vn", "device-fan");
        // The codes "0" to "499" are all different, so the loop fills exactly 500 places; repeated
        // codes would not, since a favourite is stored once. Each call is checked so that an early
        // refusal shows at its own position.
        for (int i = 0; i < 500; ++i)
            QCOMPARE(m_backend->call("updateUserFavorite", {{"movieCode", QString::number(i)}, {"isFavorite", true}}, &fan).status, 200);
        const auto over = m_backend->call("updateUserFavorite", {{"movieCode", "one-more"}, {"isFavorite", true}}, &fan);
        QCOMPARE(over.status, 400);
        // The request itself is well formed and fails only because the list is full, hence
        // FAILED_PRECONDITION and not INVALID_ARGUMENT, although both come with status 400.
        QCOMPARE(over.error().value("status").toString(), "FAILED_PRECONDITION");
        // Removing still works, and makes room.
        QCOMPARE(m_backend->call("updateUserFavorite", {{"movieCode", "7"}, {"isFavorite", false}}, &fan).status, 200);
        QCOMPARE(m_backend->call("updateUserFavorite", {{"movieCode", "one-more"}, {"isFavorite", true}}, &fan).status, 200);
        // The count went from 500 to 499 with the removal of "7" and back to 500 with "one-more",
        // so the refused first attempt left nothing behind.
        QCOMPARE(m_backend->get("/getUserProfileData", BackendFixture::bearer(fan)).json.value("favoriteMovieCodes").toArray().size(), 500);
    }

    void oversizedSettingsAreRefused()
    {
        const QString path = m_backend->documentPath("users", m_an.uid) + "?updateMask.fieldPaths=player_settings";
        // The text is 1500 * 1024 = 1,536,000 characters: too large for a document, but small
        // enough for the request limit, so the refusal comes from the document rules and has their
        // error form.
        const QJsonObject huge{{"fields", QJsonObject{{"player_settings", QJsonObject{{"mapValue", QJsonObject{{"fields", QJsonObject{
            {"blob", QJsonObject{{"stringValue", QString(1500 * 1024, 'a')}}}}}}}}}}}};
        // Compact output keeps the request close to the size of the text itself, well under the 3
        // MiB of the second request.
        const auto refused = m_backend->patch(path, QJsonDocument(huge).toJson(QJsonDocument::Compact), BackendFixture::bearer(m_an));
        QCOMPARE(refused.status, 400);
        QCOMPARE(refused.error().value("status").toString(), "INVALID_ARGUMENT");
        QCOMPARE(refused.error().value("code").toInt(), 400);
        QVERIFY2(refused.error().value("message").toString().contains("exceeds the maximum allowed size"),
                 refused.body.constData());
        // The refused setting must not have been stored, not even cut short.
        QVERIFY(!m_backend->get("/getUserProfileData", BackendFixture::bearer(m_an)).json["player_settings"].toObject().contains("blob"));
        // Past the request size limit the connection is refused before any parsing.
        const QByteArray tooLong = "{\"fields\":{\"player_settings\":{\"stringValue\":\"" + QByteArray(3 * 1024 * 1024, 'a') + "\"}}}";
        QCOMPARE(m_backend->patch(path, tooLong, BackendFixture::bearer(m_an)).status, 413);
    }

    // Registration is limited per client address and hour; device ids are the client's word.
    void registrationsArePacedPerAddress()
    {
        // A backend of its own, because the limit of 3 would otherwise block the registrations of
        // the other slots, which come from the same machine.
        const BackendFixture paced({"--registrations-per-address", "3"});
        // The device id is built from the e-mail, so every registration has a fresh device and the
        // limit of two accounts per device cannot be what refuses the fourth.
        const auto registerFrom = [&](const char *address, const QString &email) {
            return paced.postFrom(address, "/registerAccount",
                                  QJsonDocument(QJsonObject{{"data", QJsonObject{{"email", email}, {"password", "secret123"},
                                                                                 {"deviceId", "device-" + email}}}})
                                      .toJson());
        };
        for (int i = 0; i < 3; ++i)
            QCOMPARE(registerFrom("127.0.0.2", QStringLiteral("moi%1@example.vn").arg(i)).status, 200);
        const auto fourth = registerFrom("127.0.0.2", "moi3@example.vn");
        QCOMPARE(fourth.status, 503);
        QCOMPARE(fourth.error().value("status").toString(), "UNAVAILABLE");
        // The per-device refusal carries the word LIMIT and status 429. This one must not, so that
        // the two can be told apart.
        QVERIFY(!fourth.error().value("message").toString().contains("LIMIT"));
        // The same e-mail succeeds from another address: the count is kept per address, and the
        // refused attempt did not create the account.
        QCOMPARE(registerFrom("127.0.0.3", "moi3@example.vn").status, 200);
    }

    // Values the hosted store refuses are refused in its form, never stored as something else.
    void documentValuesAreNotCoerced_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("status");
        QTest::addRow("integer 1e300") << QByteArray(R"({"integerValue":1e300})") << 400;
        QTest::addRow("integer text 1e300") << QByteArray(R"({"integerValue":"1e300"})") << 400;
        // This is 2^63, one more than the largest signed 64-bit integer, which is accepted further
        // down.
        QTest::addRow("integer past int64") << QByteArray(R"({"integerValue":"9223372036854775808"})") << 400;
        QTest::addRow("integer with a fraction") << QByteArray(R"({"integerValue":1.5})") << 400;
        // Taken to UTC this is 23:00 on the last day of the year before year 1, so the written
        // date is in range while the moment is not.
        QTest::addRow("year 1 with an offset") << QByteArray(R"({"timestampValue":"0001-01-01T00:00:00+01:00"})") << 400;
        // In UTC this is 00:59:59 on the first day of year 10000, just past the last permitted
        // moment.
        QTest::addRow("year 9999 with an offset") << QByteArray(R"({"timestampValue":"9999-12-31T23:59:59-01:00"})") << 400;
        // The accepted rows are spelled as the server answers them, integers as text and times
        // with nine decimals and Z, because the test compares what is read back with these exact
        // values.
        QTest::addRow("largest integer") << QByteArray(R"({"integerValue":"9223372036854775807"})") << 200;
        QTest::addRow("smallest integer") << QByteArray(R"({"integerValue":"-9223372036854775808"})") << 200;
        QTest::addRow("first time") << QByteArray(R"({"timestampValue":"0001-01-01T00:00:00.000000000Z"})") << 200;
        QTest::addRow("last time") << QByteArray(R"({"timestampValue":"9999-12-31T23:59:59.999999999Z"})") << 200;
        // Each turn wraps the value in one more map, giving 21 nested maps around the integer. The
        // test body then places the result inside the player_settings map as well.
        QByteArray deep = R"({"integerValue":"1"})";
        for (int level = 0; level < 21; ++level)
            deep = R"({"mapValue":{"fields":{"x":)" + deep + "}}}";
        QTest::addRow("21 levels of maps") << deep << 400;
    }

    void documentValuesAreNotCoerced()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, status);
        const QString path = m_backend->documentPath("users", m_an.uid);
        // The body is joined as text so that the value reaches the server character for character.
        const QByteArray body = R"({"fields":{"player_settings":{"mapValue":{"fields":{"value":)" + value + "}}}}}";
        const auto reply = m_backend->patch(path + "?updateMask.fieldPaths=player_settings.value", body, BackendFixture::bearer(m_an));
        QCOMPARE(reply.status, status);
        // A refused row ends here: there is nothing stored to compare, only an error that must
        // name its kind and carry a message.
        if (status == 400) {
            QCOMPARE(reply.error().value("status").toString(), "INVALID_ARGUMENT");
            QVERIFY(!reply.error().value("message").toString().isEmpty());
            return;
        }
        // What was accepted reads back exactly.
        const QJsonObject sent = QJsonDocument::fromJson(value).object();
        // A separate read is used instead of the patch's own answer, so the comparison is with the
        // stored value.
        const auto document = m_backend->get(path, BackendFixture::bearer(m_an));
        const QJsonObject stored = document.json["fields"]["player_settings"]["mapValue"]["fields"]["value"].toObject();
        QCOMPARE(stored, sent);
    }

    void configurationDocumentsArePublicAndReadOnly()
    {
        const QString path = m_backend->documentPath("app_config", "status");
        // This read has to come before the command below creates the document. It carries no token
        // and still gets 404 rather than 403, which shows the collection is open to everyone.
        const auto missing = m_backend->get(path);
        QCOMPARE(missing.status, 404);
        QCOMPARE(missing.json, QJsonObject({{"error", QJsonObject{{"code", 404},
                                                                  {"message", "Document \"" + path.mid(4) + "\" not found."},
                                                                  {"status", "NOT_FOUND"}}}}));

        // The command derives each type from the text: true becomes a boolean, 3 an integer, 1.5 a
        // double, and what fits none of these stays a string.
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
        // The same mask and body are accepted on the user's own document, so it is the collection
        // that makes this write forbidden.
        QCOMPARE(m_backend->patch(path + "?updateMask.fieldPaths=player_settings", playerSettings(true), BackendFixture::bearer(m_an)).status, 403);
        // Titles cannot be read as documents; the client gets them through the functions that ask
        // for a solved challenge.
        QCOMPARE(m_backend->get(m_backend->documentPath("movies2", "t1")).status, 403);
        // Only known configuration documents can be set; another name ends the command with exit
        // code 2.
        QCOMPARE(m_backend->cli({"config", "set", "nonsense", "a=1"}), 2);
    }
};

QTEST_GUILESS_MAIN(BackendAccountTest)
#include "BackendAccountTest.moc"

/*
 * Drives a real backend over HTTP and checks how playback requests are granted, counted and
 * refused. One server, its catalogue and three accounts are set up once and shared by the test
 * functions, while tests that count views register an account of their own. A free view runs from
 * access request to challenge, to episode data, to confirmation; helpers wrap these steps, and
 * tests leave steps out or repeat them to see what the server holds. The last part takes the
 * decrypted storage key out of the episode data and tries it on files, ranges and forged claims.
 */
#include "BackendFixture.h"

#include "common/SecretBox.h"
#include "common/VietnamTime.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QTest>

#include <httplib.h>

#include <thread>

// The signed playback functions: signatures, single-use nonces, episode rights, encrypted
// storage credentials, the daily free-view quota and atomic view counting.
class BackendPlaybackTest : public QObject
{
    Q_OBJECT

private:
    using Session = BackendFixture::Session;

    // Fetches a new challenge on each call. If the challenge is refused, the missing value turns
    // into an empty string, so the failure shows up in the call that uses the nonce, not here.
    QString nonceFor(const Session &session)
    {
        return m_backend->call("createPlaybackChallenge", {}, &session, true).result().value("nonce").toString();
    }

    // Gets its own nonce for every request, so it can be called repeatedly without tripping the
    // single-use rule. A test that wants to reuse a nonce has to build the request body itself, as
    // challengeNonceWorksOnceForItsOwner does.
    BackendFixture::Reply secureData(const Session &session, const QString &version, const QString &key,
                                     const QString &type, const QString &code = "t1")
    {
        return m_backend->call("getSecureEpisodeData",
                               {{"movieId", code}, {"versionName", version}, {"episodeKey", key}, {"type", type},
                                {"nonce", nonceFor(session)}},
                               &session, true);
    }

    // The client's order for a free view: access, challenge, episode data.
    QString watchFree(const Session &session, const QString &key, int expectedStatus = 200)
    {
        // The returned token is still unconfirmed: the view is held but not counted until the
        // caller sends the token to confirmView. Callers rely on this to test both confirmed and
        // skipped views.
        const auto access = m_backend->call("requestPlaybackAccess", {}, &session, true);
        const QString token = access.result().value("viewToken").toString();
        const auto data = secureData(session, "Vietsub", key, "free", "t2");
        // An unexpected status is only logged. QCOMPARE returns without a value on failure, so it
        // cannot be used in a function that returns a token; callers need their own assertions.
        if (data.status != expectedStatus)
            qWarning() << "episode" << key << data.status << data.body;
        return token;
    }

    // Decrypts the credentials the way the engine would, with the backend's own key. A failed
    // decryption gives an empty object, so later lookups yield empty strings, not a crash.
    QJsonObject storageCredentials(const BackendFixture::Reply &secure) const
    {
        const auto opened = SecretBox::fromBase64Key(m_backend->secret("engineCredentialsKey"))
                                .open(secure.result().value("sa_json_content").toString());
        return opened ? QJsonDocument::fromJson(*opened).object() : QJsonObject();
    }

    // Storage takes the access key in the same Bearer header that carries a user's sign-in token
    // elsewhere, so the two are easy to mix up; they are not interchangeable.
    static std::multimap<std::string, std::string> storageKey(const QString &accessKey)
    {
        return {{"Authorization", "Bearer " + accessKey.toStdString()}};
    }

    // Reads the counter from the stored user document, not from a function's reply. Integers
    // arrive there as strings inside typed wrappers, hence toString().toInt(). A day without an
    // entry reads as 0, and the day key follows the Vietnamese calendar, not UTC.
    int viewsToday(const Session &session)
    {
        const auto document = m_backend->get(m_backend->documentPath("users", session.uid), BackendFixture::bearer(session));
        const QString today = VietnamTime::dayKey(QDateTime::currentMSecsSinceEpoch());
        return document.json["fields"]["daily_view_counts"]["mapValue"]["fields"][today]["integerValue"].toString().toInt();
    }

    // A failed QCOMPARE here returns from this helper only: the failure is recorded, but the
    // calling test runs on to its next line. Don't let later steps depend on this check having
    // passed.
    static void verifyFunctionError(const BackendFixture::Reply &reply, int status, const QString &canonical)
    {
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.error().value("status").toString(), canonical);
        QVERIFY(!reply.error().value("message").toString().isEmpty());
    }

    // Created in initTestCase and kept for the whole run, so whatever one test writes is still
    // there for the next.
    std::unique_ptr<BackendFixture> m_backend;
    // Its daily quota is shared by the tests that use it. They stream five different episodes with
    // it: Vietsub 1 and 2, Thuyết_Minh 1, 2 and 3. Opening more with this account eats into the
    // seven views and can make later tests fail with 429.
    Session m_free;
    Session m_vip;
    Session m_expired;

private slots:
    // Qt Test runs this once, before the other test functions. The titles, files and accounts
    // below are chosen together with the expectations further down, so a change here usually means
    // a change there.
    void initTestCase()
    {
        m_backend = std::make_unique<BackendFixture>();
        // Access comes in two forms, a plain string or an object with per-episode exceptions.
        // Episode 3 of the VIP version is marked as a teaser, which opens it to free accounts.
        const QJsonObject versions{{"Vietsub", "free"},
                                   {"Thuyết_Minh", QJsonObject{{"access", "vip"},
                                                               {"episodes_map", QJsonObject{{"3", QJsonObject{{"is_teaser", true}}}}}}}};
        // Episode 4 stands first in the Thuyết_Minh list on purpose for the rights test: episode 1
        // must be free and 4 refused, so the free first episode cannot be taken from list
        // position. Vietsub/1 has its own storage entry, while the other episodes fall back to the
        // template and the title's skip times.
        const QJsonObject title{
            {"code", "t1"},
            {"name_vi", "Kiếm Vũ Thiên Hà"},
            {"versions_json", QString::fromUtf8(QJsonDocument(versions).toJson(QJsonDocument::Compact))},
            {"available_label_Vietsub", QJsonArray{"1", "2", "3"}},
            {"available_label_Thuyết_Minh", QJsonArray{"4", "1", "2", "3"}},
            {"tester_label_Thuyết_Minh", QJsonArray{"2"}},
            {"storage", QJsonObject{{"root_folder_id", "demo"},
                                    {"sub_path", "clips"},
                                    {"filename_template", "{version}-{episode}.bin"},
                                    {"skip_times", QJsonObject{{"start", 0}, {"end", 30}, {"next", 20}}},
                                    {"episodes", QJsonObject{{"Vietsub/1", QJsonObject{{"filename", "special.bin"},
                                                                                       {"skip_times", QJsonObject{{"start", 1}, {"end", 5}, {"next", 3}}}}}}}}},
        };
        // Ten episodes exceed the quota of seven, so a refused eighth one is refused for the quota
        // and not because the episode is missing.
        QJsonArray tenEpisodes;
        for (int episode = 1; episode <= 10; ++episode)
            tenEpisodes.append(QString::number(episode));
        // No files are written for this title. The quota tests only ask for episode data, which
        // the server hands out without the file being there.
        const QJsonObject series{
            {"code", "t2"},
            {"name_vi", "Mười tập"},
            {"versions_json", R"({"Vietsub":"free"})"},
            {"available_label_Vietsub", tenEpisodes},
            {"storage", QJsonObject{{"root_folder_id", "demo"}, {"sub_path", "clips"}, {"filename_template", "t2-{episode}.bin"}}},
        };
        m_backend->importCatalogue({title, series});
        QDir().mkpath(m_backend->dataDir() + "/storage/demo/clips");
        // Each file holds 20 bytes that differ by position, so a range reply shows exactly which
        // bytes were sent: offset 0 is '0', offset 10 is 'a'.
        for (const char *name : {"special.bin", "Thuyết_Minh-1.bin", "Thuyết_Minh-4.bin"}) {
            QFile file(m_backend->dataDir() + "/storage/demo/clips/" + QString::fromUtf8(name));
            file.open(QIODevice::WriteOnly);
            file.write("0123456789abcdefghij");
        }
        // Large enough for the far-off range 506890- to lie inside the file. The object is closed,
        // and its data flushed, when this function returns, before a test reads it.
        QFile large(m_backend->dataDir() + "/storage/demo/clips/Vietsub-3.bin");
        large.open(QIODevice::WriteOnly);
        large.write(QByteArray(600000, 'v'));

        m_backend->addUser("free@example.vn", "matkhau1");
        m_backend->addUser("vip@example.vn", "matkhau1", {"--vip", "--expiry", "Vĩnh viễn"});
        // Taken from the Vietnamese calendar, as a date computed in another time zone could be off
        // by one day near midnight.
        const QString yesterday = VietnamTime::today().addDays(-1).toString("yyyy-MM-dd");
        // The account keeps its VIP flag and only the date has passed, so a test that refuses it
        // proves that the expiry is looked at and not the flag alone.
        m_backend->addUser("expired@example.vn", "matkhau1", {"--vip", "--expiry", yesterday});
        m_free = m_backend->signIn("free@example.vn", "matkhau1");
        m_vip = m_backend->signIn("vip@example.vn", "matkhau1");
        m_expired = m_backend->signIn("expired@example.vn", "matkhau1");
    }

    // Each row is a complete header value: a time in milliseconds, a colon, then the signature
    // proper. The rows change one of these at a time.
    void signatureIsChecked_data()
    {
        QTest::addColumn<QString>("signature");
        QTest::addColumn<int>("status");
        // One time for all rows. The two accepted rows still differ, by 240000 ms, so neither is
        // taken for a replay of the other when both are sent from the same account.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        QTest::addRow("valid") << m_backend->signature("createPlaybackChallenge", now) << 200;
        QTest::addRow("four minutes old") << m_backend->signature("createPlaybackChallenge", now - 4 * 60000) << 200;
        QTest::addRow("missing") << QString() << 403;
        // Together with the row for four minutes this brackets the limit: 240000 ms of age pass
        // and 360000 ms do not. The next row applies the same distance to a clock that runs ahead.
        QTest::addRow("stale") << m_backend->signature("createPlaybackChallenge", now - 6 * 60000) << 403;
        QTest::addRow("from the future") << m_backend->signature("createPlaybackChallenge", now + 6 * 60000) << 403;
        // Correctly signed and fresh, but for a different function: the function's name must be
        // part of what is signed.
        QTest::addRow("other function") << m_backend->signature("confirmView", now) << 403;
        // A time in milliseconds has 13 digits, so mid(13) cuts it off and keeps the colon and the
        // signature. With now + 1 put in front, the time is still fresh but no longer the one that
        // was signed.
        QTest::addRow("time changed") << QString::number(now + 1) + m_backend->signature("createPlaybackChallenge", now).mid(13) << 403;
        QTest::addRow("no separator") << m_backend->signature("createPlaybackChallenge", now).remove(':') << 403;
    }

    void signatureIsChecked()
    {
        QFETCH(QString, signature);
        QFETCH(int, status);
        // The request is put together by hand so that the row's signature goes out unchanged.
        auto headers = BackendFixture::bearer(m_free);
        // An empty value leaves the header out altogether, which is what the "missing" row is
        // about; it does not send an empty header.
        if (!signature.isEmpty())
            headers.emplace("X-Client-Signature", signature.toStdString());
        const auto reply = m_backend->post("/createPlaybackChallenge", R"({"data":{}})", headers);
        QCOMPARE(reply.status, status);
        if (status == 403)
            QCOMPARE(reply.error().value("status").toString(), "PERMISSION_DENIED");
        else
            QVERIFY(!reply.result().value("nonce").toString().isEmpty());
    }

    // Compares the whole JSON body, so an additional field or a changed message breaks the test as
    // much as a wrong status does.
    void callableEnvelopeErrors()
    {
        const auto anonymous = m_backend->call("requestPlaybackAccess", {}, nullptr, true);
        QCOMPARE(anonymous.status, 401);
        QCOMPARE(anonymous.json, QJsonObject({{"error", QJsonObject{{"message", "Unauthenticated"}, {"status", "UNAUTHENTICATED"}}}}));
        // The account is signed in, so the refusal comes from the unreadable body and not from a
        // missing identity.
        const auto badBody = m_backend->post("/requestPlaybackAccess", "not json", BackendFixture::bearer(m_free));
        QCOMPARE(badBody.status, 400);
        QCOMPARE(badBody.json, QJsonObject({{"error", QJsonObject{{"message", "Bad Request"}, {"status", "INVALID_ARGUMENT"}}}}));
    }

    // The version Thuyết_Minh is VIP, and its episodes 1 to 3 are each open to free accounts for a
    // different reason. Only episode 4 has no exception, which is why the refusals use it.
    void episodeRights_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("status");
        QTest::addRow("free version") << "free" << "Vietsub" << "2" << "free" << 200;
        QTest::addRow("first episode of a VIP version") << "free" << "Thuyết_Minh" << "1" << "free" << 200;
        QTest::addRow("tester label") << "free" << "Thuyết_Minh" << "2" << "free" << 200;
        QTest::addRow("teaser") << "free" << "Thuyết_Minh" << "3" << "free" << 200;
        // This row and the next differ only in the requested type. Both are refused, so what the
        // client claims about the episode does not decide its rights.
        QTest::addRow("VIP episode asked as free") << "free" << "Thuyết_Minh" << "4" << "free" << 403;
        QTest::addRow("VIP episode, free account") << "free" << "Thuyết_Minh" << "4" << "vip" << 403;
        QTest::addRow("VIP episode, permanent VIP") << "vip" << "Thuyết_Minh" << "4" << "vip" << 200;
        QTest::addRow("VIP episode, VIP expired yesterday") << "expired" << "Thuyết_Minh" << "4" << "vip" << 403;
        // Asked by a VIP account, so missing rights cannot be the cause and the 404 speaks for the
        // episode itself. The same holds for the unknown version below.
        QTest::addRow("episode that does not exist") << "vip" << "Vietsub" << "9" << "vip" << 404;
        QTest::addRow("version that does not exist") << "vip" << "Lồng_Tiếng" << "1" << "vip" << 404;
    }

    void episodeRights()
    {
        QFETCH(QString, account);
        QFETCH(QString, version);
        QFETCH(QString, key);
        QFETCH(QString, type);
        QFETCH(int, status);
        // Any account name other than "free" and "vip" ends up as the expired one, so a mistyped
        // name in a row would not be noticed here.
        const Session &session = account == "free" ? m_free : account == "vip" ? m_vip : m_expired;
        QCOMPARE(secureData(session, version, key, type).status, status);
    }

    void secureDataOpensTheEpisodeFile()
    {
        // Vietsub/1 has its own storage entry: file name and skip times come from there, folder
        // and sub path from the title.
        const auto reply = secureData(m_free, "Vietsub", "1", "free");
        QCOMPARE(reply.status, 200);
        const QJsonObject result = reply.json.value("result").toObject();
        QCOMPARE(result.value("root_folder_id").toString(), "demo");
        QCOMPARE(result.value("sub_path").toString(), "clips");
        QCOMPARE(result.value("filename").toString(), "special.bin");
        QCOMPARE(result.value("skip_times").toObject(), QJsonObject({{"start", 1}, {"end", 5}, {"next", 3}}));

        const auto credentials = SecretBox::fromBase64Key(m_backend->secret("engineCredentialsKey"))
                                     .open(result.value("sa_json_content").toString());
        QVERIFY(credentials);
        const QJsonObject storage = QJsonDocument::fromJson(*credentials).object();
        QCOMPARE(storage.value("type").toString(), "http");
        QCOMPARE(storage.value("base_url").toString(), m_backend->baseUrl() + "/storage");

        const QString path = "/storage/demo/clips/special.bin";
        // From offset 10 to the end of a 20-byte file leaves the last ten bytes, "abcdefghij",
        // reported as 10-19/20.
        const auto ranged = m_backend->get(path, {{"Authorization", "Bearer " + storage.value("access_key").toString().toStdString()},
                                                  {"Range", "bytes=10-"}});
        QCOMPARE(ranged.status, 206);
        QCOMPARE(ranged.body, QByteArray("abcdefghij"));
        QCOMPARE(ranged.header("Content-Range"), "bytes 10-19/20");
        // Offset 20 is one past the last byte, 19, so there is nothing to send and the range
        // cannot be satisfied.
        QCOMPARE(m_backend->get(path, {{"Authorization", "Bearer " + storage.value("access_key").toString().toStdString()},
                                       {"Range", "bytes=20-"}}).status, 416);
        QCOMPARE(m_backend->get(path).status, 401);
        // A valid sign-in token is no storage key: it identifies a user but gives no access to
        // files.
        QCOMPARE(m_backend->get(path, BackendFixture::bearer(m_free)).status, 401);
        // The key is genuine here, so the answer is 403 and not 401: the request is known but the
        // path leaves the episode's scope.
        QCOMPARE(m_backend->get("/storage/demo/clips/../../secrets.json",
                                {{"Authorization", "Bearer " + storage.value("access_key").toString().toStdString()}}).status, 403);

        // Without an episode entry the template and the title's skip times apply.
        const auto templated = secureData(m_free, "Vietsub", "2", "free").json.value("result").toObject();
        // The template {version}-{episode}.bin filled with Vietsub and 2. That file was never
        // written, which does not matter to this call.
        QCOMPARE(templated.value("filename").toString(), "Vietsub-2.bin");
        QCOMPARE(templated.value("skip_times").toObject(), QJsonObject({{"start", 0}, {"end", 30}, {"next", 20}}));

        // Fetching episode data is enough to enter the watch history; no view was confirmed in
        // this test. The string keys "1" and "2" come back as numbers, and the label follows the
        // episode fetched last.
        const auto profile = m_backend->get("/getUserProfileData", BackendFixture::bearer(m_free)).json;
        const QJsonObject watched = profile.value("watchHistory").toArray().first().toObject();
        QCOMPARE(watched.value("movie_code").toString(), "t1");
        QCOMPARE(watched.value("version_id").toString(), "Vietsub");
        QCOMPARE(watched.value("watched_episodes").toArray(), QJsonArray({1, 2}));
        QCOMPARE(watched.value("last_watched_episode_label").toString(), "Tập 2");
        QVERIFY(watched.value("last_watched_timestamp").toObject().contains("_seconds"));
    }

    void challengeNonceWorksOnceForItsOwner()
    {
        const QString nonce = nonceFor(m_vip);
        // Built once and sent three times with the same nonce. Going through secureData would
        // fetch a new one for each attempt and hide the effect.
        const QJsonObject data{{"movieId", "t1"}, {"versionName", "Vietsub"}, {"episodeKey", "1"}, {"type", "vip"}, {"nonce", nonce}};
        verifyFunctionError(m_backend->call("getSecureEpisodeData", data, &m_free, true), 403, "PERMISSION_DENIED");
        // The foreign attempt did not spend it: it is bound to its owner.
        QCOMPARE(m_backend->call("getSecureEpisodeData", data, &m_vip, true).status, 200);
        verifyFunctionError(m_backend->call("getSecureEpisodeData", data, &m_vip, true), 403, "PERMISSION_DENIED");
    }

    void vipAccountsNeedNoViewToken()
    {
        const auto reply = m_backend->call("requestPlaybackAccess", {}, &m_vip, true);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.result().value("allowed"), QJsonValue(true));
        // isNull() is true for an explicit JSON null only. A missing field would be undefined and
        // fail here, so the reply must contain viewToken even when there is no token.
        QVERIFY(reply.result().value("viewToken").isNull());
    }

    void dailyQuotaOfSevenViews()
    {
        // A new account starts the day at zero views, so the counts below don't depend on which
        // tests ran before.
        const Session session = m_backend->registerAndSignIn("quota@example.vn", "device-quota");
        QString first;
        for (int view = 0; view < 7; ++view) {
            // No episode is fetched in this loop, and each confirmed token still counts as a view:
            // seven rounds of access and confirmation give 7.
            const auto access = m_backend->call("requestPlaybackAccess", {}, &session, true);
            QCOMPARE(access.result().value("allowed"), QJsonValue(true));
            const QString token = access.result().value("viewToken").toString();
            first = first.isEmpty() ? token : first;
            QCOMPARE(m_backend->call("confirmView", {{"viewToken", token}}, &session, true).status, 200);
        }
        QCOMPARE(viewsToday(session), 7);
        // A token counts once.
        verifyFunctionError(m_backend->call("confirmView", {{"viewToken", first}}, &session, true), 400, "FAILED_PRECONDITION");
        QCOMPARE(viewsToday(session), 7);

        const auto refused = m_backend->call("requestPlaybackAccess", {}, &session, true);
        // Being over the quota is a regular answer here, with status 200 and a reason for the
        // client to show. The episode data call reports the same state as an error with status
        // 429.
        QCOMPARE(refused.status, 200);
        QCOMPARE(refused.result().value("allowed"), QJsonValue(false));
        QCOMPARE(refused.result().value("reason").toString(), "LIMIT_REACHED");
        // Skipping the access request does not get around the quota either.
        const auto stream = secureData(session, "Vietsub", "1", "free");
        verifyFunctionError(stream, 429, "RESOURCE_EXHAUSTED");
        QVERIFY(stream.error().value("message").toString().contains("LIMIT_REACHED"));
    }

    void viewTokensAreBoundToTheirAccount()
    {
        const QString token = m_backend->call("requestPlaybackAccess", {}, &m_free, true).result().value("viewToken").toString();
        // The expired account merely serves as somebody else. The last line shows that this
        // refused attempt leaves the token usable for its owner.
        verifyFunctionError(m_backend->call("confirmView", {{"viewToken", token}}, &m_expired, true), 400, "FAILED_PRECONDITION");
        verifyFunctionError(m_backend->call("confirmView", {{"viewToken", "made-up"}}, &m_free, true), 400, "FAILED_PRECONDITION");
        QCOMPARE(m_backend->call("confirmView", {{"viewToken", token}}, &m_free, true).status, 200);
    }

    // Views are held from the grant on: skipping confirmView gets no more than the day's
    // seven streams, asked for or not.
    void streamsWithoutConfirmationsStopAtTheQuota()
    {
        // Four streams with an access request and three without make seven held views, though none
        // is ever confirmed.
        const Session session = m_backend->registerAndSignIn("skipper@example.vn", "device-skipper");
        for (int episode = 1; episode <= 4; ++episode)
            watchFree(session, QString::number(episode));
        // Without asking for access first: the stream takes its view all the same.
        for (int episode = 5; episode <= 7; ++episode)
            QCOMPARE(secureData(session, "Vietsub", QString::number(episode), "free", "t2").status, 200);
        QCOMPARE(viewsToday(session), 0); // nothing confirmed...
        const auto eighth = secureData(session, "Vietsub", "8", "free", "t2");
        verifyFunctionError(eighth, 429, "RESOURCE_EXHAUSTED"); // ...and still no eighth stream
        QVERIFY(eighth.error().value("message").toString().contains("LIMIT_REACHED"));
        QCOMPARE(m_backend->call("requestPlaybackAccess", {}, &session, true).result().value("reason").toString(),
                 "LIMIT_REACHED");
        // The episodes already open stay open: fetching one again is the same watch.
        QCOMPARE(secureData(session, "Vietsub", "3", "free", "t2").status, 200);
    }

    void parallelAccessRequestsNeverExceedTheQuota()
    {
        const Session session = m_backend->registerAndSignIn("parallel@example.vn", "device-parallel");
        for (int episode = 1; episode <= 6; ++episode) {
            const QString token = watchFree(session, QString::number(episode));
            QCOMPARE(m_backend->call("confirmView", {{"viewToken", token}}, &session, true).status, 200);
        }
        QCOMPARE(viewsToday(session), 6);

        // One view left: thirty parallel requests, one grant.
        std::vector<QJsonObject> answers(30);
        // Each thread writes only to its own element of a vector that already has its full size,
        // so no lock is needed. The results are read after all threads have been joined.
        std::vector<std::thread> threads;
        // The index is captured by value because the loop changes it while earlier threads are
        // still running; the rest is captured by reference and outlives the joins below.
        for (size_t i = 0; i < answers.size(); ++i)
            threads.emplace_back([&, i] { answers[i] = m_backend->call("requestPlaybackAccess", {}, &session, true).result(); });
        for (std::thread &thread : threads)
            thread.join();
        QStringList granted;
        for (const QJsonObject &answer : answers) {
            if (answer.value("allowed") == QJsonValue(true))
                granted.append(answer.value("viewToken").toString());
            else
                QCOMPARE(answer.value("reason").toString(), "LIMIT_REACHED");
        }
        // Six views are confirmed, so 7 - 6 leaves one grant, and the other 29 answers must be
        // refusals. If checking and holding were separate steps, several requests could pass on
        // the same last view.
        QCOMPARE(granted.size(), 1);
        // Six confirmed views and one held make seven, yet this stream is served: it takes up the
        // view held by the grant and does not ask for an eighth.
        QCOMPARE(secureData(session, "Vietsub", "7", "free", "t2").status, 200);

        // Ten parallel confirmations of that grant count it once.
        std::vector<int> statuses(10);
        // Destroying a std::thread that is still joinable ends the program, so the vector may be
        // cleared only because every thread was joined above.
        threads.clear();
        for (size_t i = 0; i < statuses.size(); ++i)
            threads.emplace_back([&, i] {
                statuses[i] = m_backend->call("confirmView", {{"viewToken", granted.first()}}, &session, true).status;
            });
        for (std::thread &thread : threads)
            thread.join();
        // Exactly one confirmation may succeed. The count of 7 below then shows that the nine
        // others added nothing.
        QCOMPARE(std::count(statuses.begin(), statuses.end(), 200), 1);
        QCOMPARE(viewsToday(session), 7);
        verifyFunctionError(secureData(session, "Vietsub", "8", "free", "t2"), 429, "RESOURCE_EXHAUSTED");
    }

    // Playing the same episode again within hours (a reconnect, a replay) is one watch.
    void sameEpisodeAgainIsOneView()
    {
        // The count is followed step by step: 1 after the first confirmation, still 1 after the
        // replay and the second fetch, then 2 once episode 2 is confirmed.
        const Session session = m_backend->registerAndSignIn("again@example.vn", "device-again");
        const QString first = watchFree(session, "1");
        QCOMPARE(m_backend->call("confirmView", {{"viewToken", first}}, &session, true).result().value("viewsToday").toInt(), 1);
        // A client that replays the data it has: a new access request and confirmation.
        const QString replay = m_backend->call("requestPlaybackAccess", {}, &session, true).result().value("viewToken").toString();
        // The confirmation is accepted although it adds no view, so a replaying client sees no
        // error.
        QCOMPARE(m_backend->call("confirmView", {{"viewToken", replay}}, &session, true).status, 200);
        QCOMPARE(viewsToday(session), 1);
        // A client that fetches the episode again after a reconnect, without a new grant.
        QCOMPARE(secureData(session, "Vietsub", "1", "free", "t2").status, 200);
        QCOMPARE(viewsToday(session), 1);
        // A stream not yet confirmed is confirmed by the replay's token, once.
        const QString second = watchFree(session, "2");
        const QString reconnect = m_backend->call("requestPlaybackAccess", {}, &session, true).result().value("viewToken").toString();
        QCOMPARE(m_backend->call("confirmView", {{"viewToken", reconnect}}, &session, true).status, 200);
        QCOMPARE(viewsToday(session), 2);
        // The replay's token has already confirmed the stream of episode 2, so the token first
        // given for that stream has nothing left to confirm.
        verifyFunctionError(m_backend->call("confirmView", {{"viewToken", second}}, &session, true), 400, "FAILED_PRECONDITION");
        QCOMPARE(viewsToday(session), 2);
        // Every grant that was released or used leaves room: five more views today.
        for (int episode = 3; episode <= 7; ++episode)
            watchFree(session, QString::number(episode));
        // Two views counted plus episodes 3 to 7 make seven, so episode 8 is the first one without
        // room.
        verifyFunctionError(secureData(session, "Vietsub", "8", "free", "t2"), 429, "RESOURCE_EXHAUSTED");
    }

    // The engine's access key opens the file of its episode for a few hours, nothing else.
    void storageCredentialsOpenOnlyTheirEpisode()
    {
        // Episode 1 of the VIP version is open to this free account, while episode 4 beside it in
        // the same folder is not. That makes the pair a test of the key's scope.
        const auto secure = secureData(m_free, "Thuyết_Minh", "1", "free");
        QCOMPARE(secure.status, 200);
        const QJsonObject storage = storageCredentials(secure);
        QCOMPARE(storage.value("type").toString(), "http");
        const QString key = storage.value("access_key").toString();
        const QString own = "/storage/demo/clips/" + secure.result().value("filename").toString();
        QCOMPARE(m_backend->get(own, storageKey(key)).status, 200);

        // The VIP episode next to it, which getSecureEpisodeData refuses to this account.
        verifyFunctionError(secureData(m_free, "Thuyết_Minh", "4", "free"), 403, "PERMISSION_DENIED");
        const auto vipFile = m_backend->get("/storage/demo/clips/Thuyết_Minh-4.bin", storageKey(key));
        QCOMPARE(vipFile.status, 403);
        // Besides the status, the body must not carry the start of the file's content.
        QVERIFY(vipFile.body.isEmpty() || !vipFile.body.contains("0123456789"));

        // Its scope and expiry are signed: a widened scope is refused, the expiry is hours away.
        const QStringList parts = key.split('.');
        // The key consists of a prefix, the claims as base64url JSON and a signature, separated by
        // dots. The forgeries below depend on this layout.
        QCOMPARE(parts.size(), 3);
        const QJsonObject claims = QJsonDocument::fromJson(QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding)).object();
        // Integer division rounds down: a key valid for six hours has a few seconds less by now,
        // say 21598, and 21598 / 3600 gives 5. The accepted span therefore starts at 5.
        const qint64 hoursLeft = (claims.value("exp").toInteger() - QDateTime::currentSecsSinceEpoch()) / 3600;
        QVERIFY2(hoursLeft >= 5 && hoursLeft <= 7, qPrintable(QString::number(hoursLeft)));
        // Widens the path from the episode's file to the folder above but keeps the old signature,
        // as a holder without the server's key would have to.
        QJsonObject widened = claims;
        widened.insert("path", "demo");
        const QString forged = parts[0] + '.'
                               + QString::fromLatin1(QJsonDocument(widened).toJson(QJsonDocument::Compact)
                                                         .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
                               + '.' + parts[2];
        QCOMPARE(m_backend->get("/storage/demo/clips/Thuyết_Minh-4.bin", storageKey(forged)).status, 401);
        // Even the episode's own file is refused, so the changed claims make the whole key invalid
        // and not just its wider scope.
        QCOMPARE(m_backend->get(own, storageKey(forged)).status, 401);

        // A credential signed with the server's key but past its expiry opens nothing.
        QFile signingKey(m_backend->dataDir() + "/token-signing.pem");
        QVERIFY(signingKey.open(QIODevice::ReadOnly));
        // Repeats the server's derivation of the storage signing key: HMAC-SHA256 of a fixed
        // label, keyed with the bytes of the PEM file. If the server derives it differently, the
        // check for "expired" below fails.
        const QByteArray serverKey = QMessageAuthenticationCode::hash("quillora storage credentials", signingKey.readAll(),
                                                                      QCryptographicHash::Sha256);
        // Only the expiry changes, to one second ago. Path and signature stay valid, so the age is
        // the only ground for a refusal.
        QJsonObject expired = claims;
        expired.insert("exp", QDateTime::currentSecsSinceEpoch() - 1);
        // The signature covers the prefix as well as the encoded claims, and the encoding must
        // leave out the trailing equals signs as the server's does.
        const QByteArray signedPart = "qs1." + QJsonDocument(expired).toJson(QJsonDocument::Compact)
                                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        const QByteArray mac = QMessageAuthenticationCode::hash(signedPart, serverKey, QCryptographicHash::Sha256);
        const auto late = m_backend->get(own, storageKey(QString::fromLatin1(
                                                  signedPart + '.' + mac.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))));
        QCOMPARE(late.status, 401);
        // A bad signature gives 401 too; the message is what proves that this key got past the
        // signature check and failed on its expiry.
        QVERIFY(late.error().value("message").toString().contains("expired"));
    }

    // Several ranges get the whole file, with its true length.
    void multipleRangesGetTheWholeFile()
    {
        // Uses the VIP account, which has no daily quota, so this test takes no view from the free
        // account.
        const QString key = storageCredentials(secureData(m_vip, "Vietsub", "3", "vip")).value("access_key").toString();
        for (const char *ranges : {"bytes=0-9,506890-", "bytes=0-1,5-6", "bytes=-3,0-"}) {
            // Made anew for each pass: the headers are a multimap, so adding to the same one would
            // send the earlier Range values along.
            auto headers = storageKey(key);
            headers.emplace("Range", ranges);
            const auto reply = m_backend->get("/storage/demo/clips/Vietsub-3.bin", headers);
            QVERIFY2(reply.status == 200, qPrintable(QStringLiteral("%1: %2, Content-Length %3").arg(ranges).arg(reply.status)
                                                          .arg(reply.header("Content-Length"))));
            // Checked apart from the body, since players rely on the announced length for seeking
            // and for knowing where the file ends.
            QCOMPARE(reply.header("Content-Length"), "600000");
            QCOMPARE(reply.body, QByteArray(600000, 'v'));
        }
    }

    // A signed request cannot be sent a second time; the same signature from another
    // account is another request.
    void signatureWorksOnce()
    {
        auto headers = BackendFixture::bearer(m_free);
        const std::string signature = m_backend->signature("createPlaybackChallenge", BackendFixture::signatureTime()).toStdString();
        headers.emplace("X-Client-Signature", signature);
        QCOMPARE(m_backend->post("/createPlaybackChallenge", R"({"data":{}})", headers).status, 200);
        // Identical to the request that has just succeeded, so only the record of the used
        // signature can explain the refusal.
        const auto replayed = m_backend->post("/createPlaybackChallenge", R"({"data":{}})", headers);
        verifyFunctionError(replayed, 403, "PERMISSION_DENIED");
        auto other = BackendFixture::bearer(m_vip);
        other.emplace("X-Client-Signature", signature);
        // Accepted although this signature is already spent for the first account: its use is
        // recorded per account, not for the server as a whole.
        QCOMPARE(m_backend->post("/createPlaybackChallenge", R"({"data":{}})", other).status, 200);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(BackendPlaybackTest)
#include "BackendPlaybackTest.moc"

// The sign-in load and the manual sync against a real quillora-backend and a real local
// database.
#include "AwaitTask.h"
#include "BackendFixture.h"
#include "CannedHttpServer.h"
#include "Installation.h"

#include "common/Clock.h"
#include "data/DatabaseService.h"
#include "platform/PreferenceKeys.h"
#include "services/PlainError.h"
#include "sync/CatalogSync.h"
#include "sync/NewEpisodeTracker.h"
#include "support/TestRecords.h"
#include "sync/UserDataSync.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Makes a minimal catalogue record. The same shape serves the backend import and, through
// recordsOf, direct local ingestion. episode_count must agree with the two labels in
// available_episodes.
QJsonObject title(const QString &code)
{
    return {{"code", code}, {"name_vi", u"Phim "_s + code}, {"available_episodes", QJsonArray{"1", "2"}}, {"episode_count", 2}};
}

// A title whose episodes the backend can hand out, so that watching them fills the
// account's cloud history.
QJsonObject playableTitle(const QString &code)
{
    // Starts from the plain record, so title() decides the code and the episode labels here too.
    QJsonObject playable = title(code);
    playable.insert("versions_json", R"({"Vietsub":"free"})");
    // The key ends in the version name, so it has to match the key inside versions_json and the
    // versionName the history test sends. Renaming Vietsub means changing all of them.
    playable.insert("available_label_Vietsub", QJsonArray{"1", "2"});
    playable.insert("storage", QJsonObject{{"root_folder_id", "demo"}, {"sub_path", "clips"},
                                           {"filename_template", "{code}-{episode}.bin"}});
    return playable;
}

// One installation with its sync layer, writing the cloud history into its own database
// file as the application does.
struct SyncedInstallation : Installation
{
    // The base is built first, so stack, service and playerSettings exist before the members that
    // use them. functionsBase lets a test put a canned server in place of the cloud functions. The
    // progress callback captures this, so the object must stay where it was built.
    SyncedInstallation(const BackendFixture &backend, const QString &machineId, const QString &functionsBase = {})
        : Installation(backend, machineId, functionsBase)
        , database(stack.home.filePath(u"data"_s), stack.preferences, stack.bridge)
        , tracker(stack.preferences, database)
        , catalog(stack.auth, stack.bridge, BackendEndpoint(stack.settings.backendBaseUrl), stack.preferences, tracker)
        , sync(*service, database, catalog, tracker, playerSettings,
               [this](QList<ProgressRow> rows) { return database.mergeProgressRows(std::move(rows)); })
    {
    }

    // Declaration order is construction order: tracker needs database, catalog needs tracker, and
    // sync needs all three. Destruction runs the other way, so sync goes before the objects it was
    // given.
    DatabaseService database;
    NewEpisodeTracker tracker;
    CatalogSync catalog;
    UserDataSync sync;
};

}

// One backend and its catalogue are shared by all the tests. They stay apart by using a new
// account from newAccount() and their own machine ids, so a test that changes backend-wide state
// affects those after it.
class UserDataSyncTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackendFixture> m_backend;
    // Never reset between tests, because QtTest runs all the slots on one object; that keeps the
    // account names unique on the shared backend.
    int m_accounts = 0;

    // Registers a fresh account and returns its address for signing in. The counter is raised
    // before use, so the first account is number 1. extra is passed on with the new user, such as
    // --vip for a VIP account.
    QString newAccount(const QStringList &extra = {})
    {
        const QString email = u"sync%1@example.com"_s.arg(++m_accounts);
        m_backend->addUser(email, u"secret123"_s, extra);
        return email;
    }

private Q_SLOTS:
    // QtTest calls this once before the first test. Of the three titles only gamma is playable, so
    // watch history has to be made with it.
    void initTestCase()
    {
        m_backend = std::make_unique<BackendFixture>();
        m_backend->importCatalogue({title(u"alpha"_s), title(u"beta"_s), playableTitle(u"gamma"_s)});
    }

    void firstRunWipesTheLocalCopyAndStoresTheSyncTime()
    {
        // Time stands still from here until advance() is called, which makes the stored sync time
        // comparable exactly.
        Clock::Manual clock(QDateTime::currentMSecsSinceEpoch());
        SyncedInstallation client(*m_backend, u"pc-1"_s);
        // This title exists only locally and not in the imported catalogue, so its absence after
        // the load can only come from the wipe.
        awaitTask(client.database.ingestTitles(recordsOf({title(u"stale"_s)})));
        client.catalog.saveLastSyncTime(Clock::nowMs());  // forgotten by the wipe: every title comes
        awaitTask(client.service->signIn(newAccount(), u"secret123"_s));

        // The first argument marks a first run, the case in which local data is dropped before the
        // catalogue is fetched.
        const SignInResult result = awaitTask(client.sync.loadAfterSignIn(true, nullptr));
        QVERIFY(!result.document.isEmpty());
        QVERIFY(!awaitTask(client.database.titleByCode(u"stale"_s)));
        QVERIFY(awaitTask(client.database.titleByCode(u"alpha"_s)));
        const qint64 stored = client.catalog.readLastSyncTime();
        QVERIFY(stored > 0);

        // Nothing changed since: the manual sync reports and leaves the time alone.
        QSignalSpy status(&client.database, &DatabaseService::statusMessages);
        // Both spies are created after the sign-in load, so they count only what the manual sync
        // emits.
        QSignalSpy changed(&client.database, &DatabaseService::catalogueChanged);
        clock.advance(1000);  // a time written now would differ
        awaitTask(client.sync.syncNow());
        QCOMPARE(status.first().at(0).toString(), u"Đang đồng bộ (Cloud)..."_s);
        QCOMPARE(status.last().at(0).toString(), u"Đồng bộ (Cloud) hoàn tất."_s);
        QVERIFY(changed.count() >= 1);
        // The clock now reads 1000 ms later than at the load, so equality shows that no new time
        // was written.
        QCOMPARE(client.catalog.readLastSyncTime(), stored);
    }

    // A title changed on the backend while the answer was being ingested must come again
    // with the next sync: the stored time is the one at which the changes were asked for.
    void syncTimeIsWhenTheChangesWereAskedFor()
    {
        const qint64 askedAt = QDateTime::currentMSecsSinceEpoch();
        // Declared before the client so that it outlives the database, whose signal handler below
        // holds a reference to it.
        Clock::Manual clock(askedAt);
        SyncedInstallation client(*m_backend, u"pc-time"_s);
        awaitTask(client.service->signIn(newAccount(), u"secret123"_s));
        // Moves the clock a minute ahead when the ingested catalogue is announced. A sync time
        // read after that point would be askedAt + 60000 rather than askedAt.
        QObject::connect(&client.database, &DatabaseService::catalogueChanged, &client.database,
                         [&clock] { clock.advance(60'000); });

        awaitTask(client.sync.loadAfterSignIn(false, nullptr));  // not a first run: no local reset before the request
        QVERIFY(awaitTask(client.database.titleByCode(u"alpha"_s)));
        QCOMPARE(client.catalog.readLastSyncTime(), askedAt);
    }

    // Episodes watched on another machine reach this one's database as progress rows.
    void cloudHistoryBecomesProgressRows()
    {
        const QString email = newAccount({u"--vip"_s});
        const BackendFixture::Session elsewhere = m_backend->signIn(email, u"secret123"_s);
        // Episode 2 is watched before episode 1 on purpose: the last watched label must then be
        // episode 1, while the watched list still comes out in order as [1,2].
        for (const char *episode : {"2", "1"}) {
            // A new nonce is requested for each episode and handed to the playback call that
            // follows.
            const QString nonce =
                m_backend->call(u"createPlaybackChallenge"_s, {}, &elsewhere, true).result().value("nonce").toString();
            const auto watched = m_backend->call(u"getSecureEpisodeData"_s,
                                                 {{"movieId", "gamma"}, {"versionName", "Vietsub"}, {"episodeKey", episode},
                                                  {"type", "vip"}, {"nonce", nonce}},
                                                 &elsewhere, true);
            QCOMPARE(watched.status, 200);
        }

        // This machine has played nothing itself, so any history found in its database came from
        // the cloud.
        SyncedInstallation client(*m_backend, u"pc-history"_s);
        awaitTask(client.service->signIn(email, u"secret123"_s));
        awaitTask(client.sync.loadAfterSignIn(false, nullptr));

        const QList<MovieRow> history = awaitTask(client.database.historyList(10));
        // Two watched episodes of one title fold into a single history row.
        QCOMPARE(history.size(), 1);
        const MovieRow &row = history.first();
        QCOMPARE(row.value("code"), QVariant(u"gamma"_s));
        QCOMPARE(row.value("last_watched_version_id"), QVariant(u"Vietsub"_s));
        QCOMPARE(row.value("last_watched_episode_label"), QVariant(u"Tập 1"_s));
        QCOMPARE(row.value("watched_episodes_list"), QVariant(u"[1,2]"_s));
        QCOMPARE(row.value("last_watched_position"), QVariant(qint64(1)));  // the cloud keeps no position
        const auto progress = awaitTask(client.database.progressOf(u"gamma"_s, u"Vietsub"_s));
        QVERIFY(progress);
        QVERIFY2(!progress->value("updated_at").toString().isEmpty(), "the cloud's watch time");
    }

    void cloudFavouritesOnlySetFlags()
    {
        SyncedInstallation client(*m_backend, u"pc-2"_s);
        awaitTask(client.service->signIn(newAccount(), u"secret123"_s));
        // The favourite is written through the cloud function and not through the local database,
        // so the local flag can only be set by the load.
        awaitTask(client.stack.functions.plainCall(u"updateUserFavorite"_s, {{"movieCode", "alpha"}, {"isFavorite", true}}));
        awaitTask(client.sync.loadAfterSignIn(false, nullptr));
        QVERIFY(client.database.isFavourite(u"alpha"_s));

        // A favourite missing from the cloud list is never cleared locally.
        awaitTask(client.database.setFavourite(u"beta"_s, true));
        // At this point the cloud list holds alpha alone and beta is flagged only locally, so the
        // sync meets both cases at once.
        awaitTask(client.sync.syncNow());
        QVERIFY(client.database.isFavourite(u"alpha"_s));
        QVERIFY(client.database.isFavourite(u"beta"_s));
    }

    void failedCatalogueDownloadIsReportedOnTheStatusStream()
    {
        // The routes named below succeed, and the catch-all answer makes the catalogue download
        // fail with status 500. Its body, x, is the text that ends the reported error.
        CannedHttpServer canned;
        canned.answerFor("/recordDeviceLogin", 200, R"({"result":{"success":true}})");
        canned.answerFor("/getUserClaims", 200, R"({"claims":{}})");
        canned.answerFor("/getUserProfileData", 200, R"({"favoriteMovieCodes":["alpha"]})");
        canned.answerFor("/getChallenge", 200, R"({"nonce":"n"})");
        canned.answer(500, "x", "text/plain");
        SyncedInstallation client(*m_backend, u"pc-3"_s, canned.baseUrl());
        awaitTask(client.stack.signIn(newAccount(), u"secret123"_s));

        QSignalSpy status(&client.database, &DatabaseService::statusMessages);
        awaitTask(client.sync.syncNow());
        QCOMPARE(status.last().at(0).toString(), u"Lỗi đồng bộ (Cloud): Sync Failed: x"_s);
        // The second argument of the signal marks the message as an error.
        QCOMPARE(status.last().at(1).toBool(), true);

        // The sign-in load keeps the document it read and ends quietly.
        const SignInResult result = awaitTask(client.sync.loadAfterSignIn(false, nullptr));
        QCOMPARE(result.document.value("favoriteMovieCodes").toArray().size(), 1);
        // The document still holds its one favourite, yet the list of codes stays empty when the
        // catalogue step fails.
        QVERIFY(result.favouriteCodes.isEmpty());
        // No time is kept after a failure, so the next sync does not skip changes that never
        // arrived.
        QVERIFY(!client.stack.preferences.getInt(PreferenceKeys::LastSyncTimestamp));
    }

    // The backend writes null for a field it has no value for.
    void nullFieldsReadAsAbsent_data()
    {
        // Column names and types must match the QFETCH lines of the test, which runs once for each
        // row.
        QTest::addColumn<QByteArray>("claims");
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<bool>("vip");
        QTest::addRow("claims null") << QByteArray(R"({"claims":null})") << QByteArray(R"({"favoriteMovieCodes":["alpha"]})")
                                     << false;
        // A null expiry has to leave the account VIP instead of counting as a date already past.
        QTest::addRow("vip expiry null") << QByteArray(R"({"claims":{"vip":true,"vip_expiry":null}})")
                                         << QByteArray(R"({"favoriteMovieCodes":["alpha"]})") << true;
        QTest::addRow("player settings null")
            << QByteArray(R"({"claims":{"vip":true}})")
            << QByteArray(R"({"player_settings":null,"favoriteMovieCodes":["alpha"],"notifications":null})") << true;
        // Here the nulls sit one level deeper, inside the settings object, so checking only the
        // object itself would not be enough.
        QTest::addRow("player setting member null")
            << QByteArray(R"({"claims":{"vip":true}})")
            << QByteArray(R"({"player_settings":{"skip_intro":null,"preferred_audio_lang":null},"favoriteMovieCodes":["alpha"],"watchHistory":null})")
            << true;
    }

    void nullFieldsReadAsAbsent()
    {
        QFETCH(QByteArray, claims);
        QFETCH(QByteArray, profile);
        QFETCH(bool, vip);
        CannedHttpServer canned;
        canned.answerFor("/recordDeviceLogin", 200, R"({"result":{"success":true}})");
        canned.answerFor("/getUserClaims", 200, claims);
        canned.answerFor("/getUserProfileData", 200, profile);
        canned.answerFor("/getChallenge", 200, R"({"nonce":"n"})");
        // An empty but valid catalogue lets the load run to its end, which the favourites check
        // below depends on.
        canned.answerFor("/getFullMovieSyncData", 200, R"({"movies":[]})");
        SyncedInstallation client(*m_backend, u"pc-null"_s, canned.baseUrl());
        awaitTask(client.stack.signIn(newAccount(), u"secret123"_s));
        // Claims arrive some time after sign-in, so this spins the event loop until they do;
        // isVip() is compared only afterwards.
        QTRY_VERIFY(client.service->claimsFresh());
        QCOMPARE(client.service->status(), AuthService::AuthStatus::Authenticated);
        QCOMPARE(client.service->isVip(), vip);

        const SignInResult result = awaitTask(client.sync.loadAfterSignIn(false, nullptr));
        QCOMPARE(result.favouriteCodes, QStringList{u"alpha"_s});
    }

    void deviceLimitEndsTheLoad()
    {
        const QString email = newAccount();
        // Each pass signs in under a new machine id and then destroys the installation. The device
        // records stay on the backend, so four places are taken when limit-5 arrives.
        for (int device = 1; device <= 4; ++device) {
            Installation other(*m_backend, u"limit-%1"_s.arg(device));
            awaitTask(other.service->signIn(email, u"secret123"_s));
        }
        SyncedInstallation client(*m_backend, u"limit-5"_s);
        awaitTask(client.stack.signIn(email, u"secret123"_s));
        // awaitTask passes on the exception of the task, so the refusal is caught here; reaching
        // QFAIL means the load was let through.
        try {
            awaitTask(client.sync.loadAfterSignIn(false, nullptr));
            QFAIL("no error");
        } catch (const PlainError &error) {
            QCOMPARE(error.message(), u"Device Limit Reached"_s);
        }
        // The refused load also signs the user out.
        QVERIFY(!client.stack.auth.currentUser());
        // The document and the changes asked for alongside the device record never took effect.
        QTest::qWait(500);
        // Checked after the half-second wait, which gives late answers time to arrive and be
        // wrongly applied.
        QVERIFY(!awaitTask(client.database.titleByCode(u"alpha"_s)));
        QCOMPARE(client.catalog.readLastSyncTime(), 0);
    }

    void vipAccountTakesItsCloudPlayerSettings()
    {
        const QString email = newAccount({u"--vip"_s});
        SyncedInstallation first(*m_backend, u"pc-4"_s);
        awaitTask(first.service->signIn(email, u"secret123"_s));
        // Writes the settings straight into the user's cloud document, so the second installation
        // can get them only from there.
        awaitTask(first.stack.firestore.mergeDocument(
            u"users"_s, first.stack.auth.currentUser()->uid,
            {{"player_settings", QJsonObject{{"skip_intro", true}, {"preferred_audio_lang", "jpn"}}}}));

        SyncedInstallation second(*m_backend, u"pc-5"_s);
        awaitTask(second.service->signIn(email, u"secret123"_s));
        // The load comes after the claims, so the account is already known as VIP when its
        // settings are read.
        QTRY_VERIFY(second.service->claimsFresh());
        awaitTask(second.sync.loadAfterSignIn(false, nullptr));
        QCOMPARE(second.playerSettings.skipIntro(), true);
        QCOMPARE(second.playerSettings.preferredAudioLang(), u"jpn"_s);
    }

    void activeGlobalNoticeReachesALiveScreen()
    {
        // This setting belongs to the shared backend and stays active afterwards. The slot is the
        // last to run, so a test added below it would start with the notice on.
        QCOMPARE(m_backend->cli({u"config"_s, u"set"_s, u"global_notification"_s, u"is_active=true"_s,
                                 u"noti_message=Bảo trì lúc 2 giờ"_s}),
                 0);
        SyncedInstallation client(*m_backend, u"pc-6"_s);
        awaitTask(client.service->signIn(newAccount(), u"secret123"_s));
        QSignalSpy notices(&client.sync, &UserDataSync::globalNotice);
        QObject screen;
        awaitTask(client.sync.checkGlobalNotice(&screen));
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().at(0).toString(), u"Thông Báo"_s);
        QCOMPARE(notices.first().at(1).toString(), u"Bảo trì lúc 2 giờ"_s);

        // Without a screen nothing is emitted, so the count stays at 1 although the notice is
        // still active.
        awaitTask(client.sync.checkGlobalNotice(nullptr));
        QCOMPARE(notices.count(), 1);
    }
};

// Runs the tests under a QCoreApplication, which provides the event loop without needing a
// display.
QTEST_GUILESS_MAIN(UserDataSyncTest)
#include "UserDataSyncTest.moc"

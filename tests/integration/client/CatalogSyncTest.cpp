// CatalogSync and the new-episode tracker against a real quillora-backend and a real
// local database, with a canned server for the exact requests and failed answers.
#include "AwaitTask.h"
#include "BackendFixture.h"
#include "CannedHttpServer.h"
#include "ClientStack.h"

#include "data/DatabaseService.h"
#include "platform/PreferenceKeys.h"
#include "services/PlainError.h"
#include "sync/CatalogSync.h"
#include "sync/NewEpisodeTracker.h"
#include "support/TestRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Builds a catalogue record. The episode list and episode_count are independent of each other, and
// the count stays 0 unless a test gives one.
QJsonObject title(const QString &code, const QJsonArray &episodes, int episodeCount = 0)
{
    return {{"code", code}, {"name_vi", u"Phim "_s + code}, {"available_episodes", episodes}, {"episode_count", episodeCount}};
}

// Episode labels are strings, counted from 1: episodes(3) gives ["1","2","3"], and 0 gives an
// empty list.
QJsonArray episodes(int last)
{
    QJsonArray list;
    for (int episode = 1; episode <= last; ++episode)
        list.append(QString::number(episode));
    return list;
}

// The sync side of one client: local database, tracker and CatalogSync.
struct SyncClient
{
    // An empty functionsBase leaves the function calls with the real backend. A test passes a
    // canned server's address to redirect them, while signing in still goes to the backend.
    explicit SyncClient(const BackendFixture &backend, const QString &functionsBase = {})
        : stack(backend, functionsBase)
        , database(stack.home.filePath(u"data"_s), stack.preferences, stack.bridge)
        , tracker(stack.preferences, database)
        , sync(stack.auth, stack.bridge, BackendEndpoint(stack.settings.backendBaseUrl), stack.preferences, tracker)
    {
    }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. The database uses the stack's preferences and bridge, the tracker uses the
    // database, and the sync uses the tracker, so each must come after what it refers to.
    ClientStack stack;
    DatabaseService database;
    NewEpisodeTracker tracker;
    CatalogSync sync;
};

}

// The tests share one backend with one user and a catalogue of two titles, but each builds its own
// client, so badges, sync times and local records do not carry over.
class CatalogSyncTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackendFixture> m_backend;

private Q_SLOTS:
    void initTestCase()
    {
        m_backend = std::make_unique<BackendFixture>();
        m_backend->addUser(u"viewer@example.com"_s, u"secret123"_s);
        // backendChangesAndDocuments() expects exactly these two codes from a full sync, so a
        // title added here has to be added there too.
        m_backend->importCatalogue({title(u"alpha"_s, episodes(3), 3), title(u"beta"_s, episodes(12), 12)});
    }

    void requestsCarryAFreshChallengeAndTheSyncTime()
    {
        CannedHttpServer canned;
        // One body serves both requests: the challenge reads the nonce from it, the sync reads the
        // empty movie list.
        canned.answer(200, R"({"nonce":"nonce-1","movies":[]})");
        SyncClient client(*m_backend, canned.baseUrl());
        awaitTask(client.stack.signIn(u"viewer@example.com"_s, u"secret123"_s));

        // With no time stored yet the value is 0, and it is sent as such, which asks for the full
        // catalogue.
        QCOMPARE(client.sync.readLastSyncTime(), 0);
        QVERIFY(awaitTask(client.sync.fetchChanges(client.sync.readLastSyncTime())).isEmpty());
        // The sign-in above is not among them, because it went to the real backend. What remains
        // is the challenge followed by the sync.
        QCOMPARE(canned.requests().size(), 2);
        QCOMPARE(canned.requests().at(0).target, "/getChallenge");
        // The challenge is fetched without the user's token; the sync request below must carry it.
        QVERIFY(!canned.requests().at(0).headers.contains("authorization"));
        const CannedHttpServer::Request &first = canned.requests().at(1);
        QCOMPARE(first.target, "/getFullMovieSyncData?last_sync_timestamp=0");
        QCOMPARE(first.headers.value("x-challenge-nonce"), "nonce-1");
        // The expected answer is worked out from the key the backend itself holds, so the check
        // fails if the client was set up with another one.
        QCOMPARE(QString::fromLatin1(first.headers.value("x-challenge-solution")),
                 CatalogSync::challengeAnswer(u"nonce-1"_s, m_backend->secret("clientApiKey")));
        QVERIFY(first.headers.value("authorization").startsWith("Bearer "));

        // A time in milliseconds, far beyond the range of 32 bits. It must survive both the
        // preferences and the query string without being cut.
        client.sync.saveLastSyncTime(1'765'000'000'123);
        const qint64 stored = client.sync.readLastSyncTime();
        QCOMPARE(stored, 1'765'000'000'123);
        awaitTask(client.sync.fetchChanges(stored));
        QCOMPARE(canned.requests().last().target, "/getFullMovieSyncData?last_sync_timestamp=" + QByteArray::number(stored));

        awaitTask(client.sync.fetchDocument(u"app_config"_s, u"global_notification"_s));
        QCOMPARE(canned.requests().last().target, "/getMovieData?collectionName=app_config&docId=global_notification");
        // The id contains characters with a meaning in a query string. Left as it is, "&" would
        // end the docId value and "+" could be read as a space, so they must arrive as %26 and
        // %2B.
        awaitTask(client.sync.fetchDocument(u"movies"_s, u"a+b&c=d"_s));
        QCOMPARE(canned.requests().last().target, "/getMovieData?collectionName=movies&docId=a%2Bb%26c%3Dd");
    }

    // Known answers, worked out apart from the client's code: SHA-256 lower-case hex of the
    // UTF-8 of nonce + API key.
    void challengeAnswerIsLowerCaseHex()
    {
        QCOMPARE(CatalogSync::challengeAnswer(u"abc"_s, u"key"_s),
                 u"afcb12512ff218c850c8672f2f984f34d86f7739c5f4bee205442eb5a6ad6fff"_s);
        // The key holds a letter outside ASCII. In UTF-8 "á" takes two bytes, so hashing a Latin-1
        // form of the text would give another digest; the first pair of values could not reveal
        // that.
        QCOMPARE(CatalogSync::challengeAnswer(u"9f1c0a-nonce"_s, u"ápi"_s),
                 u"5becb7cfcb1cb75a4e94bf791a12fcd205326df285b7e9b1e6f42e49c6487d42"_s);
    }

    void failedSyncCarriesTheBody()
    {
        CannedHttpServer canned;
        // The challenge gets its own working answer, so the failure comes from the sync request.
        // The 500 set below also meets the document request at the end of the test.
        canned.answerFor("/getChallenge", 200, R"({"nonce":"n"})");
        canned.answer(500, "x", "text/plain");
        SyncClient client(*m_backend, canned.baseUrl());
        awaitTask(client.stack.signIn(u"viewer@example.com"_s, u"secret123"_s));
        try {
            awaitTask(client.sync.fetchChanges(0));
            QFAIL("no error");
        } catch (const PlainError &error) {
            QCOMPARE(error.message(), u"Sync Failed: x"_s);
        }
        // A document that cannot be had is no document, not an error.
        QCOMPARE(awaitTask(client.sync.fetchDocument(u"movies2"_s, u"alpha"_s)), QJsonArray());
    }

    void unusableAnswersAreErrors_data()
    {
        QTest::addColumn<QByteArray>("challenge");
        QTest::addColumn<QByteArray>("sync");
        QTest::addRow("challenge not JSON") << QByteArray("<html/>") << QByteArray(R"({"movies":[]})");
        QTest::addRow("challenge without nonce") << QByteArray("{}") << QByteArray(R"({"movies":[]})");
        QTest::addRow("movies not a list") << QByteArray(R"({"nonce":"n"})") << QByteArray(R"({"movies":{}})");
        // The server gives the Content-Length of the shortened body, so the transfer itself
        // succeeds and the damage can only be noticed when the JSON is read.
        QTest::addRow("sync body cut short") << QByteArray(R"({"nonce":"n"})") << QByteArray("{\"movies\":[{\"co");
    }

    void unusableAnswersAreErrors()
    {
        QFETCH(QByteArray, challenge);
        QFETCH(QByteArray, sync);
        CannedHttpServer canned;
        canned.answerFor("/getChallenge", 200, challenge);
        canned.answer(200, sync);
        SyncClient client(*m_backend, canned.baseUrl());
        awaitTask(client.stack.signIn(u"viewer@example.com"_s, u"secret123"_s));
        // Each row must end in a PlainError; another type of exception fails the test as well.
        QVERIFY_THROWS_EXCEPTION(PlainError, awaitTask(client.sync.fetchChanges(0)));
        // A sync time kept after an unusable answer would make the next sync start from there and
        // pass over changes that never arrived.
        QVERIFY(!client.stack.preferences.getInt(PreferenceKeys::LastSyncTimestamp));
    }

    // The answer is stored as the backend wrote it: label lists keep the record's order.
    void changesKeepTheAnswersMemberOrder()
    {
        CannedHttpServer canned;
        canned.answerFor("/getChallenge", 200, R"({"nonce":"n"})");
        // The member order is chosen on purpose: "vs" stands before "tm", although sorting by
        // name, as QJsonObject does, would put "tm" first. A detour through QJsonObject would
        // therefore show in the result.
        canned.answer(200, R"({"movies":[{"code":"z","available_label_vs":["1"],"available_label_tm":["2","1"]}]})");
        SyncClient client(*m_backend, canned.baseUrl());
        awaitTask(client.stack.signIn(u"viewer@example.com"_s, u"secret123"_s));
        const TitleRecordList changes = awaitTask(client.sync.fetchChanges(0));
        QCOMPARE(changes.size(), 1);
        awaitTask(client.database.ingestTitles(changes));
        const std::optional<MovieRow> row = awaitTask(client.database.titleByCode(u"z"_s));
        QVERIFY(row);
        // The column holds the labels in encrypted form, so they are decrypted before the
        // comparison. The members keep their order, while the labels inside a list are sorted:
        // ["2","1"] becomes ["1","2"].
        QCOMPARE(client.stack.bridge.decryptTokenPayload(row->value("available_labels").toString()),
                 uR"({"available_label_vs":["1"],"available_label_tm":["1","2"]})"_s);
    }

    void nobodySignedInSendsNothing()
    {
        CannedHttpServer canned;
        // The server is ready to answer, so the empty results below cannot come from a failed
        // connection. The count of requests at the end shows that none was sent.
        canned.answer(200, "{}");
        SyncClient client(*m_backend, canned.baseUrl());
        QVERIFY(awaitTask(client.sync.fetchChanges(0)).isEmpty());
        QCOMPARE(awaitTask(client.sync.fetchDocument(u"movies2"_s, u"alpha"_s)), QJsonArray());
        QVERIFY(canned.requests().isEmpty());
    }

    void backendChangesAndDocuments()
    {
        SyncClient client(*m_backend);
        awaitTask(client.stack.signIn(u"viewer@example.com"_s, u"secret123"_s));
        const TitleRecordList changes = awaitTask(client.sync.fetchChanges(0));
        QStringList codes;
        for (qsizetype i = 0; i < changes.size(); ++i) {
            const std::string_view record = changes.record(i);
            // The record is a view of raw JSON bytes without a promised terminating zero, so its
            // length is passed along when the bytes are copied.
            codes << QJsonDocument::fromJson(QByteArray(record.data(), qsizetype(record.size()))).object().value("code").toString();
        }
        // The order in which the backend lists the titles does not matter here, so the codes are
        // sorted before they are compared.
        codes.sort();
        QCOMPARE(codes, (QStringList{u"alpha"_s, u"beta"_s}));

        const QJsonArray document = awaitTask(client.sync.fetchDocument(u"movies2"_s, u"beta"_s));
        QCOMPARE(document.size(), 1);
        QCOMPARE(document.first().toObject().value("code").toString(), u"beta"_s);
        // An unknown id gives an empty list, while a found document comes as a list with one
        // entry. Callers can tell the two apart by the size.
        QCOMPARE(awaitTask(client.sync.fetchDocument(u"movies2"_s, u"no-such-title"_s)), QJsonArray());
    }

    void favouritesGainingEpisodesAreBadged()
    {
        SyncClient client(*m_backend);
        // The starting point: four titles with 12 episodes each in the local database, against
        // which the later records are compared.
        awaitTask(client.database.ingestTitles(recordsOf({title(u"fav"_s, episodes(12)), title(u"same"_s, episodes(12)),
                                                          title(u"other"_s, episodes(12)), title(u"shrunk"_s, episodes(12))})));
        // "other" is left out, so it can gain episodes without being a favourite. "missing" is the
        // opposite case: a favourite with no title in the database.
        for (const QString &code : {u"fav"_s, u"same"_s, u"shrunk"_s, u"missing"_s})
            awaitTask(client.database.setFavourite(code, true));
        client.tracker.loadBadges();

        // Against the 12 stored episodes, "fav" grows to 13 and gets a badge, "same" stays at 12,
        // "shrunk" falls to 11 and "other" is no favourite, so these three get none. "missing" has
        // nothing stored to compare with, so its 4 episodes count as new.
        awaitTask(client.tracker.checkFavouritesForNewEpisodes(recordsOf(
            QJsonArray{title(u"fav"_s, episodes(13)), title(u"same"_s, episodes(12)), title(u"other"_s, episodes(20)),
                       title(u"shrunk"_s, episodes(11)), title(u"missing"_s, episodes(4), 4)})));
        QCOMPARE(client.tracker.badgedCodes(), (QStringList{u"fav"_s, u"missing"_s}));
        const QJsonObject stored =
            QJsonDocument::fromJson(client.stack.preferences.getText(PreferenceKeys::NotifiedEpisodes)->toUtf8()).object();
        // A badge stores the newest episode number, not the number of episodes gained: "fav" has
        // 13, not 1.
        QCOMPARE(stored, (QJsonObject{{"fav", 13}, {"missing", 4}}));

        // A malformed record ends the walk without failing.
        awaitTask(client.tracker.checkFavouritesForNewEpisodes(recordsOf(
            QJsonArray{QJsonObject{{"code", "same"}, {"available_episodes", "1,2"}}, title(u"shrunk"_s, episodes(14))})));
        // The first record has a text where the list of episodes belongs. "shrunk" follows with 14
        // episodes against 12 stored and would earn a badge, but the walk has ended before it, and
        // the earlier badges stay as they were.
        QCOMPARE(client.tracker.badgedCodes(), (QStringList{u"fav"_s, u"missing"_s}));
    }

    void notificationsBadgeWholeNumbersOnly_data()
    {
        QTest::addColumn<QJsonObject>("notification");
        QTest::addColumn<qint64>("badge");  // -1: none
        QTest::addRow("text") << QJsonObject{{"movie_code", "a"}, {"new_episode_label", "5"}} << qint64(5);
        QTest::addRow("number") << QJsonObject{{"movie_code", "a"}, {"new_episode_label", 5}} << qint64(5);
        // A fraction is not rounded to 5 or 6: the notification gives no badge at all.
        QTest::addRow("fraction") << QJsonObject{{"movie_code", "a"}, {"new_episode_label", 5.5}} << qint64(-1);
        QTest::addRow("words") << QJsonObject{{"movie_code", "a"}, {"new_episode_label", "Tập 5"}} << qint64(-1);
        QTest::addRow("no code") << QJsonObject{{"new_episode_label", "7"}} << qint64(-1);
        QTest::addRow("no label") << QJsonObject{{"movie_code", "a"}} << qint64(-1);
        QTest::addRow("null label") << QJsonObject{{"movie_code", "a"}, {"new_episode_label", QJsonValue::Null}} << qint64(-1);
    }

    void notificationsBadgeWholeNumbersOnly()
    {
        QFETCH(QJsonObject, notification);
        QFETCH(qint64, badge);
        SyncClient client(*m_backend);
        client.tracker.recordNotifications({notification});
        // When no badge was recorded there may be no stored text. The empty fallback then parses
        // to an empty object, which is what the rows with -1 expect.
        const QJsonObject stored =
            QJsonDocument::fromJson(client.stack.preferences.getText(PreferenceKeys::NotifiedEpisodes).value_or(QString()).toUtf8())
                .object();
        QCOMPARE(stored, (badge < 0 ? QJsonObject() : QJsonObject{{"a", badge}}));
    }

    // A normal start: nothing opened the database before the first sync, so the favourites
    // are still on disk only when the downloaded changes are compared.
    void favouritesOfAColdDatabaseAreCompared()
    {
        SyncClient client(*m_backend);
        awaitTask(client.database.ingestTitles(recordsOf({title(u"fav"_s, episodes(12))})));
        awaitTask(client.database.setFavourite(u"fav"_s, true));

        // A second service on the same directory stands for the next program start. It shares the
        // files and preferences but nothing the first one holds in memory. The first service
        // cannot be used for the check, as it has already been opened by the writes above.
        DatabaseService restarted(client.stack.home.filePath(u"data"_s), client.stack.preferences, client.stack.bridge);
        NewEpisodeTracker tracker(client.stack.preferences, restarted);
        tracker.loadBadges();
        awaitTask(tracker.checkFavouritesForNewEpisodes(recordsOf({title(u"fav"_s, episodes(13))})));
        // The badge for 13 needs the stored 12 and the favourite mark to be read from disk first.
        // If the tracker took the unopened database for an empty list of favourites, there would
        // be no badge.
        QCOMPARE(tracker.badgedCodes(), QStringList{u"fav"_s});
        const QJsonObject stored =
            QJsonDocument::fromJson(client.stack.preferences.getText(PreferenceKeys::NotifiedEpisodes)->toUtf8()).object();
        QCOMPARE(stored, (QJsonObject{{"fav", 13}}));
    }

    void storedBadgesSurviveAndBrokenOnesAreDropped()
    {
        SyncClient client(*m_backend);
        client.stack.preferences.setText(PreferenceKeys::NotifiedEpisodes, u"{\"x\":3,\"y\":9}"_s);
        client.tracker.loadBadges();
        QCOMPARE(client.tracker.badgedCodes(), (QStringList{u"x"_s, u"y"_s}));

        // Created after loadBadges(), so the signals of loading do not count. The two expected at
        // the end come from clearing "x" and from clearing the rest; a code without a badge sends
        // none.
        QSignalSpy published(&client.tracker, &NewEpisodeTracker::badgeSetChanged);
        client.tracker.clearBadge(u"not-badged"_s);
        QCOMPARE(published.count(), 0);
        client.tracker.clearBadge(u"x"_s);
        QCOMPARE(client.tracker.badgedCodes(), QStringList{u"y"_s});
        client.tracker.clearAllBadges();
        QVERIFY(client.tracker.badgedCodes().isEmpty());
        QCOMPARE(published.count(), 2);

        // Puts a badge in memory first, so that the next load has something to replace. The text
        // stored after it holds "3" as a string where a number is required.
        client.tracker.recordBadge(u"z"_s, 1);
        client.stack.preferences.setText(PreferenceKeys::NotifiedEpisodes, u"{\"x\":\"3\"}"_s);
        client.tracker.loadBadges();
        // The unusable text drops the badges altogether: "x" is not taken over, and "z" does not
        // survive from before. The stored text is removed as well, so the next start does not meet
        // it again.
        QVERIFY(client.tracker.badgedCodes().isEmpty());
        QVERIFY(!client.stack.preferences.getText(PreferenceKeys::NotifiedEpisodes));
    }
};

QTEST_GUILESS_MAIN(CatalogSyncTest)
#include "CatalogSyncTest.moc"

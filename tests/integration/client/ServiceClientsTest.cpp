// The hosted-service clients (identity, documents, functions) against a real
// quillora-backend, and against a canned server for answers the backend never gives.
#include "AwaitTask.h"
#include "BackendFixture.h"
#include "CannedHttpServer.h"
#include "ClientStack.h"
#include "support/RefusingPort.h"

#include "common/Clock.h"
#include "common/Digest.h"
#include "data/SqliteConnection.h"
#include "data/SqliteStatement.h"
#include "services/AuthError.h"
#include "services/HttpExchange.h"
#include "services/DocumentSubscription.h"
#include "services/FunctionError.h"
#include "services/NetworkError.h"
#include "services/PlainError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Takes the task by value and moves it on, so a test can pass a call's result directly or
// std::move a task it started earlier.
template <typename T>
T await(QCoro::Task<T> task)
{
    return awaitTask(std::move(task));
}

// Runs the task and gives the code of its AuthError. Success gives the text "(no error)", so a
// comparison with an expected code fails with a readable message. An exception of another type is
// not caught and ends the test.
template <typename T>
QString authCodeOf(QCoro::Task<T> task)
{
    try {
        await(std::move(task));
    } catch (const AuthError &error) {
        return error.code();
    }
    return u"(no error)"_s;
}

}

// The tests share one backend but each builds its own ClientStack, so session and cache file
// belong to one test. What is written to the backend stays for the tests after it: the reader's
// player_settings, for example, are written by several of them, so no test may assume that field
// is absent.
class ServiceClientsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackendFixture> m_backend;
    QString m_readerUid;

private Q_SLOTS:
    // Adds the accounts the tests sign in with. The disabled one is created normally and then
    // switched off through the command line, which must exit with 0. A failure here makes Qt Test
    // skip all test functions.
    void initTestCase()
    {
        m_backend = std::make_unique<BackendFixture>();
        m_readerUid = m_backend->addUser(u"reader@example.com"_s, u"secret123"_s, {u"--name"_s, u"Reader"_s});
        m_backend->addUser(u"disabled@example.com"_s, u"secret123"_s);
        QCOMPARE(m_backend->cli({u"user"_s, u"disable"_s, u"--email"_s, u"disabled@example.com"_s}), 0);
    }

    void passwordSignInReportsTheUserAndKeepsTheSession()
    {
        ClientStack client(*m_backend);
        // Connected before the sign-in, so the count of 1 below covers the whole sign-in: one
        // report, not one for each step.
        QSignalSpy reports(&client.auth, &FirebaseAuth::authStateChanged);
        const AuthUser user = await(client.signIn(u"reader@example.com"_s, u"secret123"_s));

        QCOMPARE(user.uid, m_readerUid);
        QCOMPARE(user.email, u"reader@example.com"_s);
        QCOMPARE(user.displayName, u"Reader"_s);
        QCOMPARE(client.auth.currentUser()->uid, m_readerUid);
        QCOMPARE(reports.count(), 1);
        // The saved session is a JSON object in bytes. refreshTokenWithFormSignsIsAccepted edits
        // the same "refreshToken" key, so renaming it means changing both tests.
        const QJsonObject stored = QJsonDocument::fromJson(client.sessions.stored().value()).object();
        QCOMPARE(stored.value("uid").toString(), m_readerUid);
        QVERIFY(!stored.value("refreshToken").toString().isEmpty());
    }

    void signInFailuresCarryTheClientCodes_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("code");
        // The backend protects e-mail enumeration, as new hosted projects do.
        QTest::addRow("wrong password") << u"reader@example.com"_s << u"wrong-one"_s << u"invalid-credential"_s;
        QTest::addRow("unknown e-mail") << u"nobody@example.com"_s << u"secret123"_s << u"invalid-credential"_s;
        QTest::addRow("malformed e-mail") << u"not-an-email"_s << u"secret123"_s << u"invalid-email"_s;
        QTest::addRow("disabled account") << u"disabled@example.com"_s << u"secret123"_s << u"user-disabled"_s;
    }

    // Runs once for each row with a new ClientStack, so the last two checks show that a failed
    // sign-in leaves neither a current user nor a saved session behind.
    void signInFailuresCarryTheClientCodes()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, code);
        ClientStack client(*m_backend);
        QCOMPARE(authCodeOf(client.signIn(email, password)), code);
        QVERIFY(!client.auth.currentUser());
        QVERIFY(!client.sessions.stored());
    }

    void unreachableIdentityServiceIsANetworkFailure()
    {
        ClientStack client(*m_backend);
        client.settings.authEndpoint = QUrl(RefusingPort::processBaseUrl());
        // A second FirebaseAuth is built after the endpoint was changed, so the test does not
        // depend on whether client.auth would notice the change.
        FirebaseAuth auth(client.settings, client.sessions);
        QCOMPARE(authCodeOf(auth.signInWithEmailAndPassword(u"reader@example.com"_s, u"secret123"_s)),
                 u"network-request-failed"_s);
    }

    void idTokenIsRefreshedWhenForced()
    {
        ClientStack client(*m_backend);
        await(client.signIn(u"reader@example.com"_s, u"secret123"_s));
        const QString first = await(client.auth.idToken());
        // Without force, the token at hand is returned again as long as it is good; no refresh
        // takes place.
        QCOMPARE(await(client.auth.idToken()), first);
        // The wait is longer than one second so that the issue times must differ. A token issued
        // at 10.0 s carries 10 and one issued at 11.1 s carries 11; refreshed at 10.4 s, it would
        // carry 10 again and could equal the first.
        QTest::qWait(1100);  // tokens carry their issue time in whole seconds
        const QString forced = await(client.auth.idToken(true));
        QVERIFY(forced != first);
        // The forced token has replaced the earlier one, so ordinary calls now get it too.
        QCOMPARE(await(client.auth.idToken()), forced);
        // The new token is accepted by the services.
        QVERIFY(await(client.firestore.getDocument(u"users"_s, m_readerUid)).exists);
    }

    // Callers asking at once share one refresh, and its outcome: the token, or the failure,
    // after which the next call tries again.
    void refreshesAskedAtOnceShareTheOutcome()
    {
        ClientStack client(*m_backend);
        await(client.signIn(u"reader@example.com"_s, u"secret123"_s));
        const QString first = await(client.auth.idToken());
        QTest::qWait(1100);  // tokens carry their issue time in whole seconds
        // QCoro tasks start running when they are created, not when they are awaited. Both calls
        // are therefore under way before the first is awaited, which is what makes them ask at
        // once.
        QCoro::Task<QString> a = client.auth.idToken(true);
        QCoro::Task<QString> b = client.auth.idToken(true);
        const QString forced = await(std::move(a));
        QVERIFY(forced != first);
        QCOMPARE(await(std::move(b)), forced);

        // A copy of the settings, so that only the new FirebaseAuth is cut off. It restores the
        // saved session from the shared store but has no ID token yet, which is why even an
        // unforced idToken() has to go to the network.
        DeploymentSettings offline = client.settings;
        offline.authEndpoint = QUrl(RefusingPort::processBaseUrl());
        FirebaseAuth restarted(offline, client.sessions);
        await(restarted.restoreSession());
        QCoro::Task<QString> c = restarted.idToken();
        QCoro::Task<QString> d = restarted.idToken();
        QCOMPARE(authCodeOf(std::move(c)), u"network-request-failed"_s);
        QCOMPARE(authCodeOf(std::move(d)), u"network-request-failed"_s);
        // Asked after the shared refresh has ended. It must finish with a failure of its own and
        // not hang on the refresh that is over.
        QCOMPARE(authCodeOf(restarted.idToken()), u"network-request-failed"_s);
    }

    void restartRestoresTheSessionWithoutNetwork()
    {
        ClientStack client(*m_backend);
        await(client.signIn(u"reader@example.com"_s, u"secret123"_s));

        DeploymentSettings offline = client.settings;
        offline.authEndpoint = QUrl(RefusingPort::processBaseUrl());
        // A second FirebaseAuth over the same session store plays the restarted application. Its
        // identity endpoint refuses connections, so the uid and e-mail reported below can come
        // only from the saved session.
        FirebaseAuth restarted(offline, client.sessions);
        std::optional<AuthUser> reported;
        int reports = 0;
        restarted.onAuthStateChanged(this, [&](const std::optional<AuthUser> &user) {
            reported = user;
            ++reports;
        });
        await(restarted.restoreSession());
        // QTRY_COMPARE keeps the event loop running, so the test also holds if the callback
        // arrives after restoreSession() has finished.
        QTRY_COMPARE(reports, 1);
        QCOMPARE(reported->uid, m_readerUid);
        QCOMPARE(reported->email, u"reader@example.com"_s);
        // Offline, the token cannot be had, but the user stays signed in.
        QVERIFY_THROWS_EXCEPTION(AuthError, await(restarted.idToken()));
        QVERIFY(restarted.currentUser());

        // The failed refresh must not have damaged the saved session: a third instance, with the
        // working endpoint, still gets a token from it.
        FirebaseAuth online(client.settings, client.sessions);
        await(online.restoreSession());
        QVERIFY(!await(online.idToken()).isEmpty());
    }

    void refusedRefreshSignsOut()
    {
        // An account of its own, because the test disables it for good and the others need the
        // reader to stay enabled.
        m_backend->addUser(u"soon-disabled@example.com"_s, u"secret123"_s);
        ClientStack client(*m_backend);
        await(client.signIn(u"soon-disabled@example.com"_s, u"secret123"_s));
        QSignalSpy reports(&client.auth, &FirebaseAuth::authStateChanged);
        QCOMPARE(m_backend->cli({u"user"_s, u"disable"_s, u"--email"_s, u"soon-disabled@example.com"_s}), 0);

        // The backend answers and refuses, unlike an unreachable server. A refusal ends the
        // session: user and saved session are gone and one report is sent. After a network failure
        // both are kept, as restartRestoresTheSessionWithoutNetwork shows.
        QVERIFY_THROWS_EXCEPTION(AuthError, await(client.auth.idToken(true)));
        QVERIFY(!client.auth.currentUser());
        QCOMPARE(reports.count(), 1);
        QVERIFY(!client.sessions.stored());
    }

    // Refresh tokens of the hosted service are opaque and may hold the form's own signs.
    void refreshTokenWithFormSignsIsAccepted()
    {
        ClientStack client(*m_backend);
        await(client.signIn(u"reader@example.com"_s, u"secret123"_s));
        // In a form body "+" stands for a space and "=" parts a name from its value. Sent without
        // escaping, "opaque+token" would arrive as "opaque token", its hash would match no row and
        // the refresh would be refused.
        const QString token = u"opaque+token/with=signs+"_s;
        {
            // The backend looks refresh tokens up by their SHA-256 hash, so the row holds the hash
            // and not the token. The inner block closes the statement and the connection before
            // the client starts its refresh.
            SqliteConnection backendDatabase(QDir(m_backend->dataDir()).filePath(u"backend.sqlite3"_s));
            SqliteStatement insert(backendDatabase,
                                   u"INSERT INTO refresh_tokens(token_hash, uid, created_ms) VALUES(?, ?, ?)"_s);
            insert.bindAll({Digest::sha256Hex(token.toUtf8()), m_readerUid, QDateTime::currentMSecsSinceEpoch()});
            insert.step();
        }
        // Takes the session of a real sign-in and swaps only the refresh token, so the rest of the
        // JSON keeps the form FirebaseAuth expects. It goes into a separate store, leaving the
        // client's own session as it was.
        QJsonObject stored = QJsonDocument::fromJson(*client.sessions.stored()).object();
        stored.insert("refreshToken", token);
        MemorySessionStore sessions;
        await(sessions.save(QJsonDocument(stored).toJson(QJsonDocument::Compact)));

        FirebaseAuth restarted(client.settings, sessions);
        await(restarted.restoreSession());
        QVERIFY(!await(restarted.idToken(true)).isEmpty());
        QVERIFY(restarted.currentUser());
    }

    // A saved sign-in whose token cannot be refreshed, with the services refused or
    // black-holed (a captive portal): the document reads end in the cache, in time.
    void offlineStartReadsTheCachedDocuments_data()
    {
        QTest::addColumn<bool>("blackHoled");
        QTest::addRow("refused") << false;
        QTest::addRow("black-holed") << true;
    }

    void offlineStartReadsTheCachedDocuments()
    {
        QFETCH(bool, blackHoled);
        ClientStack client(*m_backend);
        await(client.signIn(u"reader@example.com"_s, u"secret123"_s));
        const QString cacheFile = client.home.filePath(u"documents.json"_s);
        {
            // Fills the cache file with one good read of "status". The block ends this Firestore
            // before the offline one below opens the same file.
            Firestore online(client.settings, client.auth, cacheFile);
            await(online.getDocument(u"app_config"_s, u"status"_s, Firestore::Source::ServerThenCache));
        }
        QTcpServer blackHole;  // listens, never answers
        QVERIFY(blackHole.listen(QHostAddress::LocalHost, 0));
        DeploymentSettings offline = client.settings;
        // Both endpoints are cut off, since a document read by a signed-in user may first need a
        // fresh ID token. The black hole accepts the connection and then stays silent, so only the
        // client's own time limit can end the request.
        offline.authEndpoint = offline.firestoreEndpoint =
            QUrl(blackHoled ? u"http://127.0.0.1:%1"_s.arg(blackHole.serverPort()) : RefusingPort::processBaseUrl());
        FirebaseAuth restarted(offline, client.sessions);
        await(restarted.restoreSession());
        Firestore documents(offline, restarted, cacheFile);
        QElapsedTimer clock;
        clock.start();
        const DocumentSnapshot cached =
            await(documents.getDocument(u"app_config"_s, u"status"_s, Firestore::Source::ServerThenCache));
        QVERIFY(cached.fromCache);
        // One time limit plus five seconds has to cover the token refresh and the document read
        // together, not one limit for each.
        QVERIFY(clock.elapsed() < HttpExchange::TimeLimitMs + 5000);
        // This document was never read through the cache file, so there is nothing to fall back to
        // and the network failure reaches the caller.
        QVERIFY_THROWS_EXCEPTION(NetworkError, await(documents.getDocument(u"app_config"_s, u"version_control"_s,
                                                                           Firestore::Source::ServerThenCache)));
    }

    void signInAgainstABlackHoleEndsInTime()
    {
        QTcpServer blackHole;
        QVERIFY(blackHole.listen(QHostAddress::LocalHost, 0));
        ClientStack client(*m_backend);
        client.settings.authEndpoint = QUrl(u"http://127.0.0.1:%1"_s.arg(blackHole.serverPort()));
        FirebaseAuth auth(client.settings, client.sessions);
        QElapsedTimer clock;
        clock.start();
        // A server that never answers gives the same code as one that refuses the connection, so
        // callers need to handle just one kind of network failure.
        QCOMPARE(authCodeOf(auth.signInWithEmailAndPassword(u"reader@example.com"_s, u"secret123"_s)),
                 u"network-request-failed"_s);
        QVERIFY(clock.elapsed() < HttpExchange::TimeLimitMs + 5000);
    }

    void signOutForgetsTheSession()
    {
        ClientStack client(*m_backend);
        await(client.signIn(u"reader@example.com"_s, u"secret123"_s));
        // Created after the sign-in, so the single report counted below is that of the sign-out.
        QSignalSpy reports(&client.auth, &FirebaseAuth::authStateChanged);
        await(client.auth.signOut());
        QVERIFY(!client.auth.currentUser());
        QVERIFY(!client.sessions.stored());
        QCOMPARE(reports.count(), 1);
        QVERIFY_THROWS_EXCEPTION(AuthError, await(client.auth.idToken()));
    }

    void mergeWriteReplacesOnlyTheGivenField()
    {
        ClientStack client(*m_backend);
        await(client.signIn(u"reader@example.com"_s, u"secret123"_s));
        const QJsonObject settings{{"skip_intro", true}, {"auto_play_next", false}, {"auto_fullscreen", true},
                                   {"preferred_audio_lang", "jpn"}};
        const DocumentSnapshot before = await(client.firestore.getDocument(u"users"_s, m_readerUid));
        await(client.firestore.mergeDocument(u"users"_s, m_readerUid, {{"player_settings", settings}}));

        const DocumentSnapshot after = await(client.firestore.getDocument(u"users"_s, m_readerUid));
        QVERIFY(after.exists);
        QCOMPARE(after.fields.value("player_settings").toObject(), settings);
        QVERIFY(after.updateTime != before.updateTime);
        // Compares each field read before the write with its value afterwards, which would show a
        // field lost or changed by the merge. "player_settings" is left out because an earlier
        // test or run order may already have given it another value.
        for (auto it = before.fields.begin(); it != before.fields.end(); ++it) {
            if (it.key() != u"player_settings")
                QCOMPARE(after.fields.value(it.key()), it.value());
        }
    }

    void refusedWriteIsAnError()
    {
        ClientStack client(*m_backend);
        // Signed in as the document's owner, so the refusal is about the field and not about a
        // missing user.
        await(client.signIn(u"reader@example.com"_s, u"secret123"_s));
        // Only the player settings are the user's to write.
        QVERIFY_THROWS_EXCEPTION(PlainError,
                                 await(client.firestore.mergeDocument(u"users"_s, m_readerUid, {{"linhkhi", 1000}})));
    }

    // Reads without signing in. A document that does not exist is an ordinary answer with exists
    // false and no fields, so callers must check exists before they use the fields.
    void missingDocumentIsNotAnError()
    {
        ClientStack client(*m_backend);
        const DocumentSnapshot snapshot = await(client.firestore.getDocument(u"app_config"_s, u"no_such_document"_s));
        QVERIFY(!snapshot.exists);
        QVERIFY(snapshot.fields.isEmpty());
    }

    void unreachableServerFallsBackToTheLastGoodRead()
    {
        // Sets a known message with Vietnamese letters, so the comparison also shows that the text
        // survives the command line, the backend, the JSON answer and the cache file.
        QCOMPARE(m_backend->cli({u"config"_s, u"set"_s, u"status"_s, u"is_maintenance=true"_s,
                                 u"maintenance_message=Bảo trì"_s}),
                 0);
        ClientStack client(*m_backend);
        const QString cacheFile = client.home.filePath(u"documents.json"_s);
        Firestore online(client.settings, client.auth, cacheFile);
        const DocumentSnapshot fresh = await(online.getDocument(u"app_config"_s, u"status"_s,
                                                                Firestore::Source::ServerThenCache));
        QCOMPARE(fresh.fields.value("maintenance_message").toString(), u"Bảo trì"_s);
        QVERIFY(!fresh.fromCache);

        DeploymentSettings offline = client.settings;
        offline.firestoreEndpoint = QUrl(RefusingPort::processBaseUrl());
        // The first Firestore is still alive at this point, so its read must have written the
        // cache file before it returned and not leave that to the destructor.
        Firestore restarted(offline, client.auth, cacheFile);
        const DocumentSnapshot cached =
            await(restarted.getDocument(u"app_config"_s, u"status"_s, Firestore::Source::ServerThenCache));
        QVERIFY(cached.fromCache);
        QCOMPARE(cached.fields, fresh.fields);
        // Two ways to get no cached answer: the default source does not fall back even though
        // "status" is in the cache, and "version_control" is asked with fallback but was never
        // cached.
        QVERIFY_THROWS_EXCEPTION(NetworkError, await(restarted.getDocument(u"app_config"_s, u"status"_s)));
        QVERIFY_THROWS_EXCEPTION(NetworkError, await(restarted.getDocument(u"app_config"_s, u"version_control"_s,
                                                                           Firestore::Source::ServerThenCache)));
    }

    void subscriptionReportsAtOnceAndAfterOwnWrites()
    {
        ClientStack client(*m_backend);
        await(client.signIn(u"reader@example.com"_s, u"secret123"_s));
        // Declared after client and so destroyed before it, while the Firestore that was given
        // this owner still exists.
        QObject owner;
        DocumentSubscription *subscription = client.firestore.subscribe(u"users"_s, m_readerUid, &owner);
        QSignalSpy snapshots(subscription, &DocumentSubscription::snapshotChanged);
        QTRY_COMPARE_WITH_TIMEOUT(snapshots.count(), 1, 2000);

        const QJsonObject settings{{"skip_intro", false}, {"auto_play_next", true}, {"auto_fullscreen", false},
                                   {"preferred_audio_lang", "vie"}};
        // The write goes through the same Firestore object as the subscription, which can
        // therefore report it without waiting for a poll.
        await(client.firestore.mergeDocument(u"users"_s, m_readerUid, {{"player_settings", settings}}));
        // Well before the next poll.
        QTRY_COMPARE_WITH_TIMEOUT(snapshots.count(), 2, DocumentSubscription::PollIntervalMs / 2);
        // QSignalSpy keeps one list of arguments for each signal: last() is the newest signal,
        // first() its only argument used here, the snapshot.
        const auto snapshot = snapshots.last().first().value<DocumentSnapshot>();
        QCOMPARE(snapshot.fields.value("player_settings").toObject(), settings);
    }

    // Another installation's write reaches the subscription by polling alone; polls of an
    // unchanged document report nothing. The poll interval is shortened for the test.
    void subscriptionPollsForOtherWriters()
    {
        // Set up before the delay is computed and before the subscription starts, so that the
        // test's waits and the polling go by the same shortened interval.
        Clock::Manual clock(QDateTime::currentMSecsSinceEpoch(), 0.1);
        const int poll = Clock::delayMs(DocumentSubscription::PollIntervalMs);
        ClientStack client(*m_backend);
        await(client.signIn(u"reader@example.com"_s, u"secret123"_s));
        QObject owner;
        DocumentSubscription *subscription = client.firestore.subscribe(u"users"_s, m_readerUid, &owner);
        QSignalSpy snapshots(subscription, &DocumentSubscription::snapshotChanged);
        QTRY_COMPARE_WITH_TIMEOUT(snapshots.count(), 1, 2000);

        // A second stack has a Firestore of its own, so the first client cannot know of this write
        // except by asking the server.
        ClientStack elsewhere(*m_backend);
        await(elsewhere.signIn(u"reader@example.com"_s, u"secret123"_s));
        const QJsonObject settings{{"skip_intro", true}, {"auto_play_next", false}, {"auto_fullscreen", false},
                                   {"preferred_audio_lang", "jpn"}};
        await(elsewhere.firestore.mergeDocument(u"users"_s, m_readerUid, {{"player_settings", settings}}));
        QTRY_COMPARE_WITH_TIMEOUT(snapshots.count(), 2, 20 * poll);
        QCOMPARE(snapshots.last().first().value<DocumentSnapshot>().fields.value("player_settings").toObject(), settings);

        // Three intervals leave time for further polls of the now unchanged document; the count
        // must stay at 2.
        QTest::qWait(3 * poll);
        QCOMPARE(snapshots.count(), 2);
    }

    void signedCallSendsTheReferenceRequest()
    {
        CannedHttpServer canned;
        canned.answer(200, R"({"result":{"nonce":"n-1"}})");
        // Only the function calls go to the canned server. Sign-in still uses the real backend, so
        // the bearer token in the request is a real one.
        ClientStack client(*m_backend, canned.baseUrl());
        await(client.signIn(u"reader@example.com"_s, u"secret123"_s));

        // The client unwraps the answer: of {"result":{"nonce":"n-1"}} the caller gets the inner
        // object. In the other direction, a call without arguments still sends an empty object
        // under "data".
        const QJsonValue result = await(client.functions.signedCall(u"createPlaybackChallenge"_s));
        QCOMPARE(result.toObject().value("nonce").toString(), u"n-1"_s);

        QCOMPARE(canned.requests().size(), 1);
        const CannedHttpServer::Request &request = canned.requests().first();
        QCOMPARE(request.method, "POST");
        QCOMPARE(request.target, "/createPlaybackChallenge");
        QCOMPARE(request.headers.value("content-type"), "application/json");
        QVERIFY(request.headers.value("authorization").startsWith("Bearer "));
        QCOMPARE(QJsonDocument::fromJson(request.body).object(), (QJsonObject{{"data", QJsonObject()}}));
        const QByteArray signature = request.headers.value("x-client-signature");
        // The header starts with its time, followed by a colon. The expected signature is computed
        // from that same time, so the check does not depend on when the request was sent.
        const qint64 time = signature.split(':').first().toLongLong();
        QCOMPARE(QString::fromLatin1(signature),
                 CloudFunctionsClient::signature(u"createPlaybackChallenge"_s, time, m_backend->secret("clientApiKey")));
    }

    void openAndPlainCallsSendNoSignature()
    {
        CannedHttpServer canned;
        canned.answer(200, R"({"result":null})");
        ClientStack client(*m_backend, canned.baseUrl());
        // The last argument says whether the call needs a user. With false it works before any
        // sign-in and carries no token.
        await(client.functions.openCall(u"registerAccount"_s, {{"email", "a@b.c"}}, false));
        QVERIFY(!canned.requests().last().headers.contains("authorization"));
        QVERIFY(!canned.requests().last().headers.contains("x-client-signature"));
        QCOMPARE(QJsonDocument::fromJson(canned.requests().last().body).object(),
                 (QJsonObject{{"data", QJsonObject{{"email", "a@b.c"}}}}));

        // A plain call lies between the other two: it sends the user's token but no signature.
        await(client.signIn(u"reader@example.com"_s, u"secret123"_s));
        await(client.functions.plainCall(u"updateUserFavorite"_s, {{"movieCode", "m1"}, {"isFavorite", true}}));
        QVERIFY(canned.requests().last().headers.value("authorization").startsWith("Bearer "));
        QVERIFY(!canned.requests().last().headers.contains("x-client-signature"));
    }

    // The three calls treat an answer without "result" differently. For {"allowed":true},
    // signedCall and plainCall return the whole object, while openCall returns an undefined value,
    // which its callers must expect.
    void answerWithoutResult()
    {
        CannedHttpServer canned;
        canned.answer(200, R"({"allowed":true})");
        ClientStack client(*m_backend, canned.baseUrl());
        await(client.signIn(u"reader@example.com"_s, u"secret123"_s));
        const QJsonObject whole{{"allowed", true}};
        QCOMPARE(await(client.functions.signedCall(u"requestPlaybackAccess"_s)).toObject(), whole);
        QCOMPARE(await(client.functions.plainCall(u"updateUserFavorite"_s, {})).toObject(), whole);
        QVERIFY(await(client.functions.openCall(u"recordDeviceLogin"_s, {}, true)).isUndefined());
    }

    // Sends the same HTML page with status 500 through each kind of call. signedCall puts the page
    // into its message, openCall gives only the status, and plainCall throws a PlainError, which
    // has no code to compare. QFAIL is reached only if a call returns without throwing.
    void htmlErrorPageThroughEachMapping()
    {
        const QByteArray html = "<html><body><h1>500 Internal Server Error</h1></body></html>";
        CannedHttpServer canned;
        canned.answer(500, html, "text/html");
        ClientStack client(*m_backend, canned.baseUrl());
        await(client.signIn(u"reader@example.com"_s, u"secret123"_s));

        try {
            await(client.functions.signedCall(u"confirmView"_s, {{"viewToken", "t"}}));
            QFAIL("no error");
        } catch (const FunctionError &error) {
            QCOMPARE(error.code(), u"internal"_s);
            QCOMPARE(error.message(), u"HTTP Error 500: "_s + QString::fromLatin1(html));
        }
        try {
            await(client.functions.openCall(u"registerAccount"_s, {}, false));
            QFAIL("no error");
        } catch (const FunctionError &error) {
            QCOMPARE(error.code(), u"internal"_s);
            QCOMPARE(error.message(), u"Server Error 500"_s);
        }
        try {
            await(client.functions.plainCall(u"updateUserFavorite"_s, {}));
            QFAIL("no error");
        } catch (const PlainError &error) {
            QCOMPARE(error.message(), u"Lỗi server (500): "_s + QString::fromLatin1(html));
        }
    }

    void truncatedAnswerIsAnErrorNotACrash()
    {
        CannedHttpServer canned;
        // The header promises 400 bytes but only 14 follow, so the answer breaks off in the middle
        // of a key. The checks accept any std::exception: what matters is that each call ends with
        // an error.
        canned.answer("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 400\r\n\r\n{\"result\":{\"no");
        ClientStack client(*m_backend, canned.baseUrl());
        await(client.signIn(u"reader@example.com"_s, u"secret123"_s));
        QVERIFY_THROWS_EXCEPTION(std::exception, await(client.functions.signedCall(u"confirmView"_s)));
        QVERIFY_THROWS_EXCEPTION(std::exception, await(client.functions.openCall(u"recordDeviceLogin"_s, {}, true)));
        QVERIFY_THROWS_EXCEPTION(std::exception, await(client.functions.plainCall(u"updateUserFavorite"_s, {})));

        // Here the HTTP answer is complete and only the JSON is cut short, so the failure comes
        // from parsing and must be a PlainError.
        canned.answer(200, "{\"result\": ");
        QVERIFY_THROWS_EXCEPTION(PlainError, await(client.functions.signedCall(u"confirmView"_s)));
    }

    void callsWithoutAUserSendNothing()
    {
        CannedHttpServer canned;
        // A request sent by mistake would get a good answer, and messageOf would then give "(no
        // error)". The empty request list at the end shows that the user is checked before
        // anything is sent.
        canned.answer(200, "{}");
        ClientStack client(*m_backend, canned.baseUrl());
        const auto messageOf = [](QCoro::Task<QJsonValue> task) {
            try {
                await(std::move(task));
            } catch (const PlainError &error) {
                return error.message();
            }
            return u"(no error)"_s;
        };
        QCOMPARE(messageOf(client.functions.signedCall(u"confirmView"_s)), u"User not logged in"_s);
        QCOMPARE(messageOf(client.functions.openCall(u"recordDeviceLogin"_s, {}, true)),
                 u"User must be logged in for this function."_s);
        QCOMPARE(messageOf(client.functions.plainCall(u"updateUserFavorite"_s, {})), u"Người dùng chưa đăng nhập."_s);
        QVERIFY(canned.requests().isEmpty());
    }

    void backendFunctionErrorsKeepTheirCodes()
    {
        // Built without another functions base, so these calls reach the real backend and its own
        // error answers.
        ClientStack client(*m_backend);
        await(client.signIn(u"reader@example.com"_s, u"secret123"_s));
        // A missing device id is refused as an invalid argument with a Vietnamese message.
        try {
            await(client.functions.openCall(u"recordDeviceLogin"_s, {}, true));
            QFAIL("no error");
        } catch (const FunctionError &error) {
            // The backend's code arrives as it was sent, in capitals. The lower-case "internal" in
            // htmlErrorPageThroughEachMapping belongs to an answer that held no code.
            QCOMPARE(error.code(), u"INVALID_ARGUMENT"_s);
            QVERIFY(!error.message().isEmpty());
        }
        // With a device id the same call must succeed. An exception would fail the test; the
        // returned value itself is not checked.
        const QJsonValue recorded = await(client.functions.openCall(
            u"recordDeviceLogin"_s, {{"deviceId", "device-1"}, {"deviceName", "Linux PC (test)"}}, true));
        Q_UNUSED(recorded);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(ServiceClientsTest)
#include "ServiceClientsTest.moc"

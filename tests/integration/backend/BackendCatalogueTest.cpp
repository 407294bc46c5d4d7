/*
 * Imports small catalogues into a backend and checks what its clients then receive. initTestCase
 * loads titles A, B and C, and the slots run in declaration order on that one catalogue:
 * incrementalSyncCarriesExactlyTheChanges drops C and later D, and singleDocuments relies on C
 * being gone. The challenge tests build the nonce and solution headers by hand, while the other
 * sync and getMovieData calls use the fixture's challenged().
 */
#include "BackendFixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTest>

#include <thread>

// Catalogue import and its delivery: the sync challenge, full and incremental sync with
// tombstones, single documents, new-episode notices, posters and the admin commands.
class BackendCatalogueTest : public QObject
{
    Q_OBJECT

private:
    using Session = BackendFixture::Session;

    // The fields cover the three ways a record is treated on delivery: thumbnail_1 is a path on
    // the server and gets its base URL, cover_art is a full address and stays as it is, and
    // storage is left out of what clients see.
    static QJsonObject title(const QString &code, const QJsonArray &labels, const QString &name = "Tên phim")
    {
        return QJsonObject{{"code", code}, {"name_vi", name}, {"available_label_Vietsub", labels},
                           {"thumbnail_1", "/media/posters/" + code + ".png"},
                           {"cover_art", "https://images.example.com/" + code + ".jpg"},
                           {"storage", QJsonObject{{"root_folder_id", "demo"}, {"filename_template", "{episode}.mkv"}}}};
    }

    // A failed request also yields an empty list, so the status and body are logged to tell it
    // from a sync without changes.
    QJsonArray sync(qint64 since)
    {
        const auto reply = m_backend->challenged("/getFullMovieSyncData?last_sync_timestamp=" + QString::number(since), m_user);
        if (reply.status != 200)
            qWarning() << reply.body;
        return reply.json.value("movies").toArray();
    }

    // A wall-clock moment strictly after the changes made so far and strictly before those
    // made next: the clock is waited on to tick past it on both sides.
    static qint64 momentBetweenChanges()
    {
        // Spins until the millisecond clock has passed the given moment and returns the new
        // reading.
        const auto clockAfter = [](qint64 moment) {
            qint64 now;
            while ((now = QDateTime::currentMSecsSinceEpoch()) <= moment)
                std::this_thread::yield();
            return now;
        };
        // If the clock reads 1000 now, the moment is 1001 at the earliest, and the second wait
        // returns no sooner than 1002. Without that wait, the next change could fall in the same
        // millisecond as the moment.
        const qint64 moment = clockAfter(QDateTime::currentMSecsSinceEpoch());
        clockAfter(moment);
        return moment;
    }

    // Keeps the order of the records, so comparing the codes also checks the order of delivery.
    static QStringList codesOf(const QJsonArray &records)
    {
        QStringList codes;
        for (const QJsonValue &record : records)
            codes.append(record["code"].toString());
        return codes;
    }

    std::unique_ptr<BackendFixture> m_backend;
    Session m_user;
    // Marks A as a favourite and should be notified; m_user has no favourites and should not.
    Session m_follower;

private slots:
    void initTestCase()
    {
        m_backend = std::make_unique<BackendFixture>();
        m_user = m_backend->registerAndSignIn("an@example.vn", "device-an");
        m_follower = m_backend->registerAndSignIn("fan@example.vn", "device-fan");
        m_backend->importCatalogue({title("A", {"1", "2"}), title("B", {"1"}), title("C", {"Full"})});
    }

    void syncNeedsASolvedChallenge_data()
    {
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<bool>("withNonce");
        QTest::addColumn<bool>("rightSolution");
        QTest::addColumn<int>("status");
        // Each further row breaks one condition of this one. A missing token gives 401, while a
        // missing nonce or a wrong solution gives 403.
        QTest::addRow("solved") << true << true << true << 200;
        QTest::addRow("no token") << false << true << true << 401;
        QTest::addRow("no nonce") << true << false << true << 403;
        QTest::addRow("wrong solution") << true << true << false << 403;
    }

    void syncNeedsASolvedChallenge()
    {
        QFETCH(bool, withToken);
        QFETCH(bool, withNonce);
        QFETCH(bool, rightSolution);
        QFETCH(int, status);
        const auto challenge = m_backend->get("/getChallenge");
        QCOMPARE(challenge.status, 200);
        const QString nonce = challenge.json.value("nonce").toString();
        std::multimap<std::string, std::string> headers;
        if (withToken)
            headers = BackendFixture::bearer(m_user);
        if (withNonce)
            headers.emplace("X-Challenge-Nonce", nonce.toStdString());
        // The wrong solution is computed in the same way but for another nonce, so it is refused
        // for not matching and not for its form.
        headers.emplace("X-Challenge-Solution", (rightSolution ? m_backend->solution(nonce) : m_backend->solution("other")).toStdString());
        QCOMPARE(m_backend->get("/getFullMovieSyncData?last_sync_timestamp=0", headers).status, status);
    }

    void challengeNonceWorksOnce()
    {
        const QString nonce = m_backend->get("/getChallenge").json.value("nonce").toString();
        auto headers = BackendFixture::bearer(m_user);
        headers.emplace("X-Challenge-Nonce", nonce.toStdString());
        headers.emplace("X-Challenge-Solution", m_backend->solution(nonce).toStdString());
        // The first request must succeed, since it proves the nonce and solution were right. The
        // second sends identical headers, so only the earlier use can explain its refusal.
        QCOMPARE(m_backend->get("/getMovieData?collectionName=movies2&docId=A", headers).status, 200);
        const auto replay = m_backend->get("/getMovieData?collectionName=movies2&docId=A", headers);
        QCOMPARE(replay.status, 403);
        QCOMPARE(replay.error().value("status").toString(), "PERMISSION_DENIED");
    }

    void fullSyncDeliversClientRecords()
    {
        const QJsonArray records = sync(0);
        QCOMPARE(codesOf(records), QStringList({"A", "B", "C"}));
        const QJsonObject a = records.first().toObject();
        QVERIFY(!a.contains("storage"));
        // The time arrives as an object with _seconds, not as a plain number.
        QVERIFY(a.value("last_updated").toObject().value("_seconds").toInteger() > 0);
        QCOMPARE(a.value("thumbnail_1").toString(), m_backend->baseUrl() + "/media/posters/A.png");
        QCOMPARE(a.value("cover_art").toString(), "https://images.example.com/A.jpg");
        QCOMPARE(m_backend->challenged("/getFullMovieSyncData?last_sync_timestamp=yesterday", m_user).status, 400);
    }

    void incrementalSyncCarriesExactlyTheChanges()
    {
        // The favourite is set before the import, because the import is what creates the notices
        // for the followers of a title.
        QCOMPARE(m_backend->call("updateUserFavorite", {{"movieCode", "A"}, {"isFavorite", true}}, &m_follower).status, 200);
        const qint64 lastSync = momentBetweenChanges();
        // A gains episodes, B stays, C is dropped, D is new.
        m_backend->importCatalogue({title("A", {"1", "2", "3"}), title("B", {"1"}), title("D", {"1"})});

        const QJsonArray changes = sync(lastSync);
        // B was imported again unchanged and is absent; C was left out of a full import and comes
        // as a tombstone.
        QCOMPARE(codesOf(changes), QStringList({"A", "C", "D"}));
        const QJsonObject tombstone = changes.at(1).toObject();
        QCOMPARE(tombstone.value("is_deleted"), QJsonValue(true));
        // QJsonObject returns its keys sorted, so this list is in alphabetical order. Nothing else
        // of the removed title is sent.
        QCOMPARE(tombstone.keys(), QStringList({"code", "is_deleted", "last_updated"}));
        QCOMPARE(changes.at(0)["available_label_Vietsub"].toArray(), QJsonArray({"1", "2", "3"}));

        const QJsonArray notifications = m_backend->get("/getUserProfileData", BackendFixture::bearer(m_follower))
                                             .json.value("notifications").toArray();
        // The same import also added D and dropped C, but only the followed title with a new label
        // gives a notice, and the label is the added "3".
        QCOMPARE(notifications.size(), 1);
        QCOMPARE(notifications.first()["movie_code"].toString(), "A");
        QCOMPARE(notifications.first()["new_episode_label"].toString(), "3");
        QVERIFY(m_backend->get("/getUserProfileData", BackendFixture::bearer(m_user)).json.value("notifications").toArray().isEmpty());

        // Nothing changed since: nothing to send.
        const qint64 later = momentBetweenChanges();
        // Importing identical titles must not renew their change times, or each import would send
        // the whole catalogue again.
        m_backend->importCatalogue({title("A", {"1", "2", "3"}), title("B", {"1"}), title("D", {"1"})});
        QVERIFY(sync(later).isEmpty());

        // A merge import leaves absent titles alone and honours explicit removals.
        m_backend->importCatalogue({QJsonObject{{"code", "D"}, {"is_deleted", true}}}, true);
        // The earlier moment can be used again because the import after it changed nothing. A and
        // B are missing from this merge import and still count as unchanged.
        QCOMPARE(codesOf(sync(later)), QStringList({"D"}));
        // A sync from 0 includes tombstones and goes by the last change: B from the first import,
        // A and C from the second, D from the removal just made.
        QCOMPARE(codesOf(sync(0)), QStringList({"B", "A", "C", "D"}));
    }

    void singleDocuments()
    {
        const auto a = m_backend->challenged("/getMovieData?collectionName=movies2&docId=A", m_user);
        QCOMPARE(a.status, 200);
        QCOMPARE(a.json.value("name_vi").toString(), "Tên phim");
        // C still reaches clients as a tombstone in a sync, but as a single document it counts as
        // not found.
        QCOMPARE(m_backend->challenged("/getMovieData?collectionName=movies2&docId=C", m_user).status, 404);
        // The user asks for their own document and is still refused, so the collection decides
        // here, not the owner.
        QCOMPARE(m_backend->challenged("/getMovieData?collectionName=users&docId=" + m_user.uid, m_user).status, 403);

        QCOMPARE(m_backend->cli({"config", "set", "global_notification", "is_active=true", "noti_message=Xin chào"}), 0);
        const auto notice = m_backend->challenged("/getMovieData?collectionName=app_config&docId=global_notification", m_user);
        // Unlike the document path, this function answers with plain values and no type wrappers.
        QCOMPARE(notice.json, QJsonObject({{"is_active", true}, {"noti_message", "Xin chào"}}));
    }

    void malformedImportChangesNothing()
    {
        // The valid title E stands before the record without a code, so a record-by-record import
        // would have stored it by the time the error came.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 m_backend->importCatalogue({title("E", {"1"}), QJsonObject{{"name_vi", "không có mã"}}}, true));
        QVERIFY(!codesOf(sync(0)).contains("E"));
    }

    void postersArePublic()
    {
        // The file is placed straight in the data folder and fetched without a token or a
        // challenge.
        QDir().mkpath(m_backend->dataDir() + "/media/posters");
        QFile poster(m_backend->dataDir() + "/media/posters/A.png");
        poster.open(QIODevice::WriteOnly);
        poster.write("\x89PNG fake");
        poster.close();
        const auto reply = m_backend->get("/media/posters/A.png");
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.header("Content-Type"), "image/png");
        // A path that climbs out of the poster folder gets the same 404 as a missing file.
        QCOMPARE(m_backend->get("/media/posters/../../secrets.json").status, 404);
        QCOMPARE(m_backend->get("/media/posters/missing.png").status, 404);
    }

    void adminCommands()
    {
        const QString out = m_backend->dataDir() + "/quillora.json";
        QCOMPARE(m_backend->cli({"client-config", "--url", m_backend->baseUrl(), "--out", out}), 0);
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject settings = QJsonDocument::fromJson(file.readAll()).object();
        // All three endpoints point at the one server, and the keys must equal those the server
        // itself holds.
        QCOMPARE(settings.value("backendBaseUrl").toString(), m_backend->baseUrl());
        QCOMPARE(settings.value("authEndpoint").toString(), m_backend->baseUrl());
        QCOMPARE(settings.value("firestoreEndpoint").toString(), m_backend->baseUrl());
        QCOMPARE(settings.value("clientApiKey").toString(), m_backend->secret("clientApiKey"));
        QCOMPARE(settings.value("engineCredentialsKey").toString(), m_backend->secret("engineCredentialsKey"));
        QCOMPARE(settings["firebase"]["apiKey"].toString(), m_backend->secret("webApiKey"));
        QCOMPARE(settings["firebase"]["projectId"].toString(), m_backend->secret("projectId"));
        // The file contains keys, so neither the group nor others may read it. Masking leaves just
        // those two bits, which must both be off.
        QCOMPARE(QFileInfo(out).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());

        QByteArray output;
        // Listening on all addresses without TLS is refused with exit code 2, and the output has
        // to say why.
        QCOMPARE(m_backend->cli({"serve", "--listen", "0.0.0.0:0"}, {}, &output), 2);
        QVERIFY(output.contains("without TLS"));
        // Running init on a folder in use must fail and not replace its keys and data.
        QCOMPARE(m_backend->cli({"init", "--data", m_backend->dataDir()}, {}, &output), 1);
        QVERIFY(output.contains("already initialised"));
        QCOMPARE(m_backend->cli({"user", "add", "--email", "weak@example.vn"}, "123\n"), 2);
    }
};

QTEST_GUILESS_MAIN(BackendCatalogueTest)
#include "BackendCatalogueTest.moc"

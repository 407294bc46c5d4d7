/*
 * Downloads catalogue changes and single documents over HTTP, with challengedRequest preparing
 * both kinds of request. Each of them costs two exchanges: a nonce is fetched first and then spent
 * in the headers of the real call. fetchChanges is downloadChanges followed by the favourites
 * check, so a caller picks one of the two according to when badges should appear. No download
 * moves the stored sync time; the caller reads it beforehand and saves it once the changes are in.
 */
#include "sync/CatalogSync.h"

#include "common/Digest.h"
#include "platform/PreferenceKeys.h"
#include "platform/PreferencesStore.h"
#include "services/FirebaseAuth.h"
#include "services/FormEncoding.h"
#include "services/HttpExchange.h"
#include "services/JsonBody.h"
#include "services/PlainError.h"
#include "services/SecurityBridge.h"
#include "sync/NewEpisodeTracker.h"

#include <QDateTime>
#include <QJsonObject>

CatalogSync::CatalogSync(FirebaseAuth &auth, const SecurityBridge &bridge, BackendEndpoint endpoint,
                         PreferencesStore &preferences, NewEpisodeTracker &tracker)
    : m_auth(auth)
    , m_bridge(bridge)
    , m_endpoint(std::move(endpoint))
    , m_preferences(preferences)
    , m_tracker(tracker)
{
}

qint64 CatalogSync::readLastSyncTime() const
{
    return m_preferences.getInt(PreferenceKeys::LastSyncTimestamp).value_or(0);
}

void CatalogSync::saveLastSyncTime(qint64 requestedAtMs)
{
    m_preferences.setInt(PreferenceKeys::LastSyncTimestamp, requestedAtMs);
}

QCoro::Task<TitleRecordList> CatalogSync::fetchChanges(qint64 lastSyncMs)
{
    const TitleRecordList movies = co_await downloadChanges(lastSyncMs);
    // Runs before the list is handed back, while the local rows are still the ones from before
    // ingestion; later the comparison would find nothing new.
    co_await m_tracker.checkFavouritesForNewEpisodes(movies);
    co_return movies;
}

QCoro::Task<TitleRecordList> CatalogSync::downloadChanges(qint64 lastSyncMs)
{
    // Checked before anything is sent, so a signed-out client gets an empty list and not an error.
    if (!m_auth.currentUser())
        co_return TitleRecordList();
    const QNetworkRequest request =
        co_await challengedRequest(QStringLiteral("getFullMovieSyncData?last_sync_timestamp=%1").arg(lastSyncMs));
    const HttpResponse response = co_await HttpExchange::get(request);
    if (response.status != 200)
        throw PlainError(QStringLiteral("Sync Failed: ") + QString::fromUtf8(response.body));
    const std::optional<TitleRecordList> movies = co_await TitleRecordList::read(response.body);
    // An answer without a list is an error, whereas a list with no entries is a normal answer
    // meaning that nothing changed.
    if (!movies)
        throw PlainError(QStringLiteral("Sync Failed: the answer has no \"movies\" list"));
    co_return *movies;
}

namespace {

QString documentQuery(const QString &collection, const QString &id)
{
    // Both values go through the form encoder because the result is pasted straight after
    // "getMovieData?".
    return QString::fromLatin1(
        FormEncoding::encode({{QStringLiteral("collectionName"), collection}, {QStringLiteral("docId"), id}}));
}

}

QCoro::Task<QJsonArray> CatalogSync::fetchDocument(QString collection, QString id)
{
    if (!m_auth.currentUser())
        co_return QJsonArray();
    const QString query = documentQuery(collection, id);
    const QNetworkRequest request = co_await challengedRequest(QStringLiteral("getMovieData?") + query);
    const HttpResponse response = co_await HttpExchange::get(request);
    // Unlike in downloadChanges, a refused status is no error here: the caller sees it as a
    // missing document.
    if (response.status != 200)
        co_return QJsonArray();
    const QJsonValue document = JsonBody::decode(response.body);
    if (!document.isObject())
        throw PlainError(QStringLiteral("The document %1/%2 is not an object").arg(collection, id));
    co_return QJsonArray{document};
}

QString CatalogSync::challengeAnswer(const QString &nonce, const QString &apiKey)
{
    // The nonce comes first, with no separator: nonce "ab" and key "cd" are hashed as the text
    // "abcd".
    return Digest::sha256Hex((nonce + apiKey).toUtf8());
}

// The ID token as it is (no forced refresh), then a fresh nonce and its answer.
QCoro::Task<QNetworkRequest> CatalogSync::challengedRequest(QString nameAndQuery)
{
    const QString token = co_await m_auth.idToken();
    const HttpResponse challenge = co_await HttpExchange::get(HttpExchange::request(m_endpoint.url(QStringLiteral("getChallenge"))));
    const QJsonValue nonce = JsonBody::decode(challenge.body).toObject().value(QLatin1String("nonce"));
    // The challenge's status is not tested by itself; an error answer is noticed by its missing
    // nonce, and the status goes into the message.
    if (!nonce.isString())
        throw PlainError(QStringLiteral("The sync challenge has no nonce (HTTP %1)").arg(challenge.status));
    QNetworkRequest request = HttpExchange::request(m_endpoint.url(nameAndQuery));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setRawHeader("X-Challenge-Nonce", nonce.toString().toUtf8());
    // The nonce travels next to its answer, since the digest alone does not tell which challenge
    // it belongs to; the key itself is not sent.
    request.setRawHeader("X-Challenge-Solution", challengeAnswer(nonce.toString(), m_bridge.apiKey()).toUtf8());
    co_return request;
}

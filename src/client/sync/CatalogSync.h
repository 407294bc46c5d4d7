#pragma once

#include "data/TitleRecordList.h"
#include "services/BackendEndpoint.h"

#include <QJsonArray>
#include <QNetworkRequest>
#include <QString>

#include <QCoro/QCoroTask>

class FirebaseAuth;
class NewEpisodeTracker;
class PreferencesStore;
class SecurityBridge;

// Catalogue data from the backend: the titles changed since the last sync, and single
// documents on demand. Every request carries a fresh challenge answer: a nonce from
// "getChallenge" and the SHA-256 of nonce + client API key.
class CatalogSync
{
public:
    CatalogSync(FirebaseAuth &auth, const SecurityBridge &bridge, BackendEndpoint endpoint,
                PreferencesStore &preferences, NewEpisodeTracker &tracker);

    // "last_sync_timestamp" in ms since the epoch; 0 when never synced.
    qint64 readLastSyncTime() const;
    // Stores the client's time at which the sync asked for its changes: a title changed
    // while the answer was downloaded and ingested comes again with the next sync.
    void saveLastSyncTime(qint64 requestedAtMs);

    // The changed title records, as the answer's text. Empty without a signed-in user.
    // Throws PlainError ("Sync Failed: " + body on a status other than 200) or
    // NetworkError. Favourites that gained episodes are badged before the list is returned.
    QCoro::Task<TitleRecordList> fetchChanges(qint64 lastSyncMs);
    // The same download without the badges: the caller badges the favourites
    // (NewEpisodeTracker::checkFavouritesForNewEpisodes) when the list takes effect.
    QCoro::Task<TitleRecordList> downloadChanges(qint64 lastSyncMs);
    // A list holding the document, or empty (no user, or a status other than 200).
    QCoro::Task<QJsonArray> fetchDocument(QString collection, QString id);

    static QString challengeAnswer(const QString &nonce, const QString &apiKey);

private:
    QCoro::Task<QNetworkRequest> challengedRequest(QString nameAndQuery);

    FirebaseAuth &m_auth;
    const SecurityBridge &m_bridge;
    BackendEndpoint m_endpoint;
    PreferencesStore &m_preferences;
    NewEpisodeTracker &m_tracker;
};

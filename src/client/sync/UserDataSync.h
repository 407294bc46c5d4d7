#pragma once

#include "data/DataRows.h"
#include "data/TitleRecordList.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>

class AuthService;
class CatalogSync;
class DatabaseService;
class NewEpisodeTracker;
class PlayerSettings;

// What the signed-in area keeps from the sign-in load.
struct SignInResult
{
    QStringList favouriteCodes;
    QJsonObject document;  // the user document (account profile); empty when it could not be read
};

// Brings the signed-in user's cloud data and the catalogue changes into the local store:
// once when the signed-in area opens (loadAfterSignIn) and on the sync button (syncNow).
class UserDataSync : public QObject
{
    Q_OBJECT

public:
    // Writes cloud history rows in one transaction: a row goes in when its (movie_code,
    // version_id) has none locally, and replaces the local one only when its updated_at
    // text is greater; then the lists are told to reload.
    using HistoryWriter = std::function<QCoro::Task<>(QList<ProgressRow> rows)>;

    UserDataSync(AuthService &auth, DatabaseService &database, CatalogSync &catalog, NewEpisodeTracker &tracker,
                 PlayerSettings &playerSettings, HistoryWriter writeHistory, QObject *parent = nullptr);

    // `screen`: where the global notice may show; null or gone shows none. Throws only
    // PlainError("Device Limit Reached").
    QCoro::Task<SignInResult> loadAfterSignIn(bool firstRun, QPointer<QObject> screen);
    // Never throws: progress and errors go to the database's status stream.
    QCoro::Task<> syncNow();
    QCoro::Task<> mergeHistory(QJsonArray items);
    // Emits globalNotice when "app_config/global_notification" is active and `screen` lives.
    QCoro::Task<> checkGlobalNotice(QPointer<QObject> screen);

    // The rows a cloud history list becomes; items without a code or a watched episode
    // are left out. `now` stands in for a missing or unreadable time.
    static QList<ProgressRow> historyRows(const QJsonArray &items, const QDateTime &now);

Q_SIGNALS:
    void globalNotice(const QString &title, const QString &message);

private:
    // The sign-in load's requests, under way while the device record is awaited.
    struct SignedInReads
    {
        QCoro::Task<QJsonObject> document;
        QCoro::Task<TitleRecordList> changes;
        qint64 requestedAtMs;
    };
    QCoro::Task<> pullSignedIn(bool firstRun, bool vip, SignedInReads reads, SignInResult *result);
    QCoro::Task<> pullManually();
    QCoro::Task<> mergeAll(TitleRecordList changes, QStringList favourites, QJsonArray history);

    AuthService &m_auth;
    DatabaseService &m_database;
    CatalogSync &m_catalog;
    NewEpisodeTracker &m_tracker;
    PlayerSettings &m_playerSettings;
    HistoryWriter m_writeHistory;
};

/*
 * Brings account data from the backend into the local stores, either after a sign-in or when a
 * manual sync is asked for. Both paths read the user document and the changed titles, turn
 * notifications into badges and end in mergeAll, which writes titles, favourites and history. The
 * sign-in load starts its reads together and applies them in a fixed order, while the manual sync
 * reads one after the other. The sync time is saved only after mergeAll has returned without an
 * error, so the changes of a failed run are asked for again.
 */
#include "sync/UserDataSync.h"

#include "common/Clock.h"
#include "data/DatabaseService.h"
#include "services/AuthService.h"
#include "services/PlainError.h"
#include "sync/CatalogSync.h"
#include "sync/NewEpisodeTracker.h"
#include "sync/PlayerSettings.h"

#include <QJsonDocument>
#include <QLoggingCategory>

#include <algorithm>
#include <exception>
#include <optional>

Q_LOGGING_CATEGORY(lcUserSync, "quillora.usersync")

namespace {

// Local time to the millisecond, without an offset, so texts written in one time zone sort by
// time.
const QString TimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");

bool isWholeNumber(const QJsonValue &value)
{
    // A fraction fails because toInteger() answers 0 for it: 2.5 is compared with 0. A number
    // written as text is refused too.
    return value.isDouble() && double(value.toInteger()) == value.toDouble();
}

// Elements of other types are skipped, and a value that is no list gives an empty result, because
// toArray() then returns an empty array. objectsOf follows the same rule.
QStringList textsOf(const QJsonValue &list)
{
    QStringList texts;
    for (const QJsonValue &element : list.toArray()) {
        if (element.isString())
            texts.append(element.toString());
    }
    return texts;
}

QJsonArray objectsOf(const QJsonValue &list)
{
    QJsonArray objects;
    for (const QJsonValue &element : list.toArray()) {
        if (element.isObject())
            objects.append(element);
    }
    return objects;
}

// The highest watched episode number; 0 when there is none or the list is unreadable.
qint64 lastWatched(const QJsonValue &watched)
{
    if (watched.isUndefined() || watched.isNull())
        return 0;
    if (!watched.isArray())
        return 0;
    // Numbers and their texts may be mixed: [3, "12", 7] gives 12. A text that is no number counts
    // as 0, but an element of another type, such as null or 2.5, makes the whole list count as 0.
    QList<qint64> numbers;
    for (const QJsonValue &element : watched.toArray()) {
        if (isWholeNumber(element))
            numbers.append(element.toInteger());
        else if (element.isString())
            numbers.append(element.toString().toLongLong());
        else
            return 0;
    }
    return numbers.isEmpty() ? 0 : *std::max_element(numbers.begin(), numbers.end());
}

// A timestamp object with whole "_seconds" is converted to local time, a text is taken over
// without checking its form, and anything else becomes `now`.
QString timeText(const QJsonValue &stamp, const QDateTime &now)
{
    if (stamp.isObject() && isWholeNumber(stamp.toObject().value(QLatin1String("_seconds"))))
        return QDateTime::fromSecsSinceEpoch(stamp.toObject().value(QLatin1String("_seconds")).toInteger())
            .toLocalTime()
            .toString(TimeFormat);
    if (stamp.isString())
        return stamp.toString();
    return now.toLocalTime().toString(TimeFormat);
}

QString watchedText(const QJsonValue &watched, qint64 last)
{
    if (watched.isUndefined())
        return QStringLiteral("[%1]").arg(last);
    const QJsonArray list = watched.toArray();
    // One element that is not a whole number empties the stored list: [3, 4] is kept as "[3,4]",
    // but ["3", 4] becomes "[]" although lastWatched reads 4 from it.
    const bool allIntegers = std::all_of(list.begin(), list.end(), [](const QJsonValue &e) { return isWholeNumber(e); });
    return allIntegers ? QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)) : QStringLiteral("[]");
}

QString textOr(const QJsonValue &value, const QString &fallback)
{
    return value.isString() ? value.toString() : fallback;
}

}

// The services are held by reference and must outlive this object. The history writer may be
// empty; that matters only once there are rows to merge.
UserDataSync::UserDataSync(AuthService &auth, DatabaseService &database, CatalogSync &catalog,
                           NewEpisodeTracker &tracker, PlayerSettings &playerSettings, HistoryWriter writeHistory,
                           QObject *parent)
    : QObject(parent)
    , m_auth(auth)
    , m_database(database)
    , m_catalog(catalog)
    , m_tracker(tracker)
    , m_playerSettings(playerSettings)
    , m_writeHistory(std::move(writeHistory))
{
}

QCoro::Task<SignInResult> UserDataSync::loadAfterSignIn(bool firstRun, QPointer<QObject> screen)
{
    QPointer<UserDataSync> self(this);
    // The device record, the user document and the catalogue changes are asked for at once;
    // their answers take effect in the load's order, so a refused device record still ends
    // the load before anything was applied. A first run asks for every title: its wipe
    // below also forgets the last sync time.
    const qint64 requestedAtMs = Clock::nowMs();
    // A QCoro task runs from the call up to its first suspension, not from the co_await, so the
    // three requests are under way before the first wait.
    QCoro::Task<> deviceRecord = m_auth.recordDeviceLogin();
    SignedInReads reads{m_auth.getProfile(),
                        m_catalog.downloadChanges(firstRun ? 0 : m_catalog.readLastSyncTime()), requestedAtMs};
    // An error here or in the wipe below reaches the caller, while errors in the later steps are
    // logged and the load returns what it has.
    co_await std::move(deviceRecord);
    if (!self)
        co_return SignInResult{};
    // The wipe comes before badges, settings and merges, so it cannot erase what this load brings
    // in.
    if (firstRun)
        co_await m_database.resetLocalData();
    try {
        m_tracker.loadBadges();
    } catch (const std::exception &error) {
        qCWarning(lcUserSync) << "the new-episode badges could not be loaded:" << error.what();
    }
    const bool vip = m_auth.isVip();
    SignInResult result;
    try {
        // `result` lives in this coroutine's frame, which stays suspended here, so the pointer
        // remains valid for the whole pull.
        co_await pullSignedIn(firstRun, vip, std::move(reads), &result);
    } catch (const std::exception &error) {
        qCWarning(lcUserSync) << "the sign-in load stopped:" << error.what();
    }
    // Not awaited, so the sign-in result does not wait for the notice, whose read errors are
    // caught in the method itself. It is also asked for after a load that stopped early.
    if (self && screen)
        checkGlobalNotice(screen);
    co_return result;
}

QCoro::Task<> UserDataSync::syncNow()
{
    QPointer<UserDataSync> self(this);
    m_database.reportStatus(QStringLiteral("Đang đồng bộ (Cloud)..."));
    // The error is kept as text until the check of `self`, because reporting it goes through a
    // member.
    QString failure;
    try {
        co_await pullManually();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        m_database.reportStatus(QStringLiteral("Lỗi đồng bộ (Cloud): ") + failure, true);
        co_return;
    }
    m_database.reportStatus(QStringLiteral("Đồng bộ (Cloud) hoàn tất."));
    // Reached only when the pull ended without an error, so after a failed sync this method does
    // not announce a changed catalogue.
    Q_EMIT m_database.catalogueChanged();
}

QCoro::Task<> UserDataSync::mergeHistory(QJsonArray items)
{
    const QList<ProgressRow> rows = historyRows(items, Clock::now());
    if (rows.isEmpty())
        co_return;
    // Checked after the empty case, so an account without usable history syncs even when no writer
    // was given.
    if (!m_writeHistory)
        throw PlainError(QStringLiteral("The watch history cannot be merged in this build."));
    co_await m_writeHistory(rows);
}

QCoro::Task<> UserDataSync::checkGlobalNotice(QPointer<QObject> screen)
{
    QPointer<UserDataSync> self(this);
    std::optional<QJsonArray> documents;
    try {
        documents = co_await m_catalog.fetchDocument(QStringLiteral("app_config"), QStringLiteral("global_notification"));
    } catch (const std::exception &error) {
        qCInfo(lcUserSync) << "no global notice:" << error.what();
    }
    // An optional without a value means the read failed, an empty list that there was no document;
    // the screen may also have been closed during the wait.
    if (!self || !screen || !documents || documents->isEmpty())
        co_return;
    const QJsonObject notice = documents->first().toObject();
    const QJsonValue message = notice.value(QLatin1String("noti_message"));
    // Only the boolean true activates the notice; 1 or "true" do not compare equal to it.
    if (notice.value(QLatin1String("is_active")) != QJsonValue(true) || !message.isString())
        co_return;
    Q_EMIT globalNotice(textOr(notice.value(QLatin1String("noti_title")), QStringLiteral("Thông Báo")), message.toString());
}

QList<ProgressRow> UserDataSync::historyRows(const QJsonArray &items, const QDateTime &now)
{
    QList<ProgressRow> rows;
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        const QString code = item.value(QLatin1String("movie_code")).toString();
        const QJsonValue watched = item.value(QLatin1String("watched_episodes"));
        const qint64 last = lastWatched(watched);
        // Without a code the row could not be tied to a title, and without a watched episode its
        // label could fall back to "Tập 0".
        if (code.isEmpty() || last == 0)
            continue;
        const QJsonValue position = item.value(QLatin1String("last_watched_position"));
        // Absent fields get defaults: an item with only a code and watched_episodes [5, 12]
        // becomes version "default", label "Tập 12", position 1 and `now` as its update time.
        rows.append(ProgressRow{
            {QStringLiteral("movie_code"), code},
            {QStringLiteral("version_id"), textOr(item.value(QLatin1String("version_id")), QStringLiteral("default"))},
            {QStringLiteral("episode_label"),
             textOr(item.value(QLatin1String("last_watched_episode_label")), QStringLiteral("Tập %1").arg(last))},
            {QStringLiteral("last_position"), isWholeNumber(position) ? position.toInteger() : qint64(1)},
            {QStringLiteral("updated_at"), timeText(item.value(QLatin1String("last_watched_timestamp")), now)},
            {QStringLiteral("watched_episodes"), watchedText(watched, last)},
        });
    }
    return rows;
}

// Steps after the device record: document, player settings, catalogue, badges, merges.
// Whatever was read stays in `result` when a later step fails.
QCoro::Task<> UserDataSync::pullSignedIn(bool firstRun, bool vip, SignedInReads reads, SignInResult *result)
{
    QPointer<UserDataSync> self(this);
    // The document is awaited first because settings, notifications, favourites and history come
    // from it. If it fails, the catalogue changes are not applied, although their download has
    // already started.
    const QJsonObject document = co_await std::move(reads.document);
    if (!self)
        co_return;
    result->document = document;
    const QJsonValue cloudSettings = document.value(QLatin1String("player_settings"));
    // Cloud settings count only for VIP. Without VIP, or when the document lacks the member, the
    // locally stored values are loaded instead; an empty object is still applied and resets them.
    if (vip && !cloudSettings.isUndefined()) {
        if (!cloudSettings.isObject())
            throw PlainError(QStringLiteral("player_settings is not an object"));
        m_playerSettings.applyCloudPlayerSettings(cloudSettings.toObject());
    } else {
        m_playerSettings.reloadPlayerSettings();
    }
    const TitleRecordList changes = co_await std::move(reads.changes);
    if (!self)
        co_return;
    // downloadChanges brought the list without badges, so the check is made here, before mergeAll
    // stores the new episodes and leaves no difference to find.
    co_await m_tracker.checkFavouritesForNewEpisodes(changes);
    if (!self)
        co_return;
    // Comes after the comparison, so for a title found by both the number from the notification
    // remains.
    m_tracker.recordNotifications(document.value(QLatin1String("notifications")).toArray());
    result->favouriteCodes = textsOf(document.value(QLatin1String("favoriteMovieCodes")));
    co_await mergeAll(changes, result->favouriteCodes, objectsOf(document.value(QLatin1String("watchHistory"))));
    // After an empty answer the older time stays, and the next request merely covers a longer
    // span. A first run saves its time even then, because its wipe removed the earlier one.
    if (self && (!changes.isEmpty() || firstRun))
        m_catalog.saveLastSyncTime(reads.requestedAtMs);
}

QCoro::Task<> UserDataSync::pullManually()
{
    QPointer<UserDataSync> self(this);
    const QJsonObject document = co_await m_auth.getProfile();
    // Taken before the download: if the request starts at 1000 and a title changes at 1500, the
    // saved 1000 lets the next sync fetch that title.
    const qint64 requestedAtMs = Clock::nowMs();
    // fetchChanges already sets the favourites' badges, so no separate check follows as in
    // pullSignedIn.
    const TitleRecordList changes = co_await m_catalog.fetchChanges(m_catalog.readLastSyncTime());
    if (!self)
        co_return;
    m_tracker.recordNotifications(document.value(QLatin1String("notifications")).toArray());
    co_await mergeAll(changes, textsOf(document.value(QLatin1String("favoriteMovieCodes"))),
                      objectsOf(document.value(QLatin1String("watchHistory"))));
    if (self && !changes.isEmpty())
        m_catalog.saveLastSyncTime(requestedAtMs);
}

// The three writes run side by side; favourites merge failures are its own business.
QCoro::Task<> UserDataSync::mergeAll(TitleRecordList changes, QStringList favourites, QJsonArray history)
{
    QCoro::Task<> ingestion = m_database.ingestTitles(changes);
    QCoro::Task<> favouriteMerge = m_database.mergeFavourites(favourites);
    QCoro::Task<> historyMerge = mergeHistory(history);
    // All three tasks are already running, so the order of these waits does not order the writes;
    // it only decides whose error is seen first.
    co_await favouriteMerge;
    co_await ingestion;
    co_await historyMerge;
}

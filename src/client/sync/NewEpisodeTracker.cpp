/*
 * Works out which favourites gained episodes and keeps the result in one map shared by all entry
 * points. Badges come from the stored text, from comparing downloaded records with the local rows,
 * and from notifications. Once loaded, changes to the map end in publishAndSave, which signals the
 * screens and rewrites the whole map in the preferences. The comparison has to run before the
 * downloaded records are ingested, because afterwards the local rows already hold the new
 * episodes. The coroutines test a QPointer to the tracker after a wait before they touch its
 * members again.
 */
#include "sync/NewEpisodeTracker.h"

#include "data/DatabaseService.h"
#include "data/TitleRecordList.h"
#include "platform/PreferenceKeys.h"
#include "platform/PreferencesStore.h"
#include "services/PlainError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <exception>

Q_LOGGING_CATEGORY(lcTracker, "quillora.newepisodes")

namespace {

// The episode identifiers of a downloaded record, as trimmed texts.
QSet<QString> cloudEpisodes(const QJsonObject &record)
{
    const QJsonValue listed = record.value(QLatin1String("available_episodes"));
    if (listed.isUndefined() || listed.isNull())
        return {};
    // A wrong type ends the comparison for the records after this one as well; badges recorded
    // before it stay.
    if (!listed.isArray())
        throw PlainError(QStringLiteral("available_episodes is not a list"));
    QSet<QString> episodes;
    // Numbers become text, so 12 and " 12 " both give "12" and can be matched with the parts of
    // the local column.
    for (const QJsonValue &episode : listed.toArray())
        episodes.insert(episode.isString() ? episode.toString().trimmed() : episode.toVariant().toString().trimmed());
    return episodes;
}

// The local column keeps the list as comma-separated text: "1, 2,3" gives the entries "1", "2" and
// "3".
QSet<QString> localEpisodes(const QString &column)
{
    QSet<QString> episodes;
    // Splitting an empty text would yield one empty entry instead of none.
    if (column.isEmpty())
        return episodes;
    for (const QString &episode : column.split(u','))
        episodes.insert(episode.trimmed());
    return episodes;
}

// A whole number written as a number or as its text (the backend has sent both).
std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (value.isDouble()) {
        // toInteger() answers 0 for a fraction, so 2.5 compares 0 with 2.5 and is refused, while
        // 3.0 passes as 3.
        if (double(value.toInteger()) != value.toDouble())
            return std::nullopt;
        return value.toInteger();
    }
    bool whole = false;
    // The text must be a number as a whole: "12" gives 12, "Tập 12" gives nothing. Booleans, lists
    // and the like read as an empty text and fail the same way.
    const qint64 number = value.toString().toLongLong(&whole);
    return whole ? std::optional<qint64>(number) : std::nullopt;
}

qint64 episodeCount(const QJsonObject &record)
{
    const QJsonValue count = record.value(QLatin1String("episode_count"));
    if (count.isUndefined() || count.isNull())
        return 0;
    if (!count.isDouble() || double(count.toInteger()) != count.toDouble())
        throw PlainError(QStringLiteral("episode_count is not an integer"));
    return count.toInteger();
}

}

NewEpisodeTracker::NewEpisodeTracker(PreferencesStore &preferences, DatabaseService &database, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_database(database)
{
}

NewEpisodeTracker &NewEpisodeTracker::instance()
{
    // Created on first use and never deleted, so no destructor of it runs at exit after the
    // objects it refers to.
    static auto *tracker = new NewEpisodeTracker(PreferencesStore::instance(), DatabaseService::instance());
    return *tracker;
}

QSet<QString> NewEpisodeTracker::badgeSet() const
{
    const QList<QString> codes = m_badges.keys();
    return QSet<QString>(codes.begin(), codes.end());
}

QStringList NewEpisodeTracker::badgedCodes() const
{
    QStringList codes = m_badges.keys();
    // The order of a QHash is arbitrary and may differ between runs; sorting gives observers a
    // stable list.
    codes.sort();
    return codes;
}

void NewEpisodeTracker::loadBadges()
{
    const QString stored = m_preferences.getText(PreferenceKeys::NotifiedEpisodes).value_or(QString());
    if (!stored.isEmpty()) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(stored.toUtf8(), &error);
        QHash<QString, qint64> badges;
        QString problem = error.error != QJsonParseError::NoError ? error.errorString()
            : !document.isObject()                                ? QStringLiteral("not a JSON object")
                                                                  : QString();
        const QJsonObject object = document.object();
        // Stops at the first problem. The value that raised it is still inserted, but the map is
        // emptied below before it can take effect.
        for (auto it = object.begin(); problem.isEmpty() && it != object.end(); ++it) {
            if (!it.value().isDouble() || double(it.value().toInteger()) != it.value().toDouble())
                problem = QStringLiteral("the value of %1 is not an integer").arg(it.key());
            badges.insert(it.key(), it.value().toInteger());
        }
        if (!problem.isEmpty()) {
            qCWarning(lcTracker).noquote() << QStringLiteral("Lỗi giải mã JSON trong NewEpisodeTracker: ") + problem;
            // Without the removal, the next load would fail on the same text again.
            m_preferences.remove(PreferenceKeys::NotifiedEpisodes);
            badges.clear();
        }
        m_badges = badges;
    }
    // Emitted even when nothing was stored, so observers can count on a signal after a load that
    // returns.
    Q_EMIT badgeSetChanged();
    qCInfo(lcTracker).noquote() << QStringLiteral("NewEpisodeTracker: Đã tải. Có %1 phim đang được theo dõi.").arg(m_badges.size());
}

void NewEpisodeTracker::recordBadge(const QString &code, qint64 episode)
{
    // A title has one entry, so a later number replaces the earlier one even when it is lower.
    m_badges.insert(code, episode);
    publishAndSave();
    qCInfo(lcTracker).noquote() << QStringLiteral("NewEpisodeTracker: Đã nhận huy hiệu cho %1, tập %2.").arg(code).arg(episode);
}

void NewEpisodeTracker::clearBadge(const QString &code)
{
    // A title without a badge causes neither a signal nor a write to the preferences.
    if (!m_badges.remove(code))
        return;
    publishAndSave();
    qCInfo(lcTracker).noquote() << QStringLiteral("NewEpisodeTracker: Đã xóa huy hiệu cho %1.").arg(code);
}

void NewEpisodeTracker::clearAllBadges()
{
    if (m_badges.isEmpty())
        return;
    m_badges.clear();
    publishAndSave();
    qCInfo(lcTracker).noquote() << QStringLiteral("NewEpisodeTracker: Đã xóa TẤT CẢ thông báo.");
}

QCoro::Task<> NewEpisodeTracker::checkFavouritesForNewEpisodes(TitleRecordList records)
{
    QPointer<NewEpisodeTracker> self(this);
    QSet<QString> favourites;
    try {
        favourites = co_await m_database.loadedFavouriteCodes();
    } catch (const std::exception &error) {
        qCInfo(lcTracker) << "NewEpisodeTracker: the favourites cannot be read:" << error.what();
    }
    // An empty set also stands for the failed read above, so both cases end here without decoding
    // anything.
    if (!self || favourites.isEmpty())
        co_return;
    // Only the favourites' records are decoded, and away from the UI thread.
    const auto decodeFavourites = [records, favourites] { return records.recordsWithCodes(favourites); };
    // The lambda owns copies of the records and the codes, so the worker thread touches no member
    // of the tracker.
    const QJsonArray watched = co_await QtConcurrent::run(decodeFavourites);
    if (!self)
        co_return;
    try {
        co_await compareWithLocalRows(watched, favourites);
    } catch (const std::exception &error) {
        qCInfo(lcTracker) << "NewEpisodeTracker: the comparison stopped:" << error.what();
    }
}

QCoro::Task<> NewEpisodeTracker::compareWithLocalRows(QJsonArray records, QSet<QString> favourites)
{
    QPointer<NewEpisodeTracker> self(this);
    for (const QJsonValue &value : records) {
        const QJsonObject record = value.toObject();
        const QString code = record.value(QLatin1String("code")).toString();
        if (!favourites.contains(code))
            continue;
        const std::optional<MovieRow> row = co_await m_database.titleByCode(code);
        if (!self)
            co_return;
        // With no local row there is nothing to compare, so the record's own count decides; a
        // count of 0 or none gives no badge.
        if (!row) {
            const qint64 count = episodeCount(record);
            if (count > 0)
                recordBadge(code, count);
            continue;
        }
        const QSet<QString> cloud = cloudEpisodes(record);
        const QSet<QString> local = localEpisodes(row->value(QStringLiteral("available_episodes")).toString());
        // Cloud {1, 2, 3} against local {1, 2} leaves {3}, and the badge stores 3, the size of the
        // cloud set and not the newest label. Episodes that exist only locally raise no badge.
        if (!(cloud - local).isEmpty())
            recordBadge(code, cloud.size());
    }
}

void NewEpisodeTracker::recordNotifications(const QJsonArray &notifications)
{
    for (const QJsonValue &value : notifications) {
        const QJsonObject notification = value.toObject();
        const QString code = notification.value(QLatin1String("movie_code")).toString();
        const std::optional<qint64> episode = wholeNumber(notification.value(QLatin1String("new_episode_label")));
        // Tests whether a number was read, not its value, so a label of 0 still makes a badge.
        if (episode && !code.isEmpty())
            recordBadge(code, *episode);
    }
}

void NewEpisodeTracker::publishAndSave()
{
    // Observers are told before the write, so the screens show the live map even when storing it
    // throws.
    Q_EMIT badgeSetChanged();
    QJsonObject stored;
    for (auto it = m_badges.cbegin(); it != m_badges.cend(); ++it)
        stored.insert(it.key(), it.value());
    m_preferences.setText(PreferenceKeys::NotifiedEpisodes,
                          QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
}

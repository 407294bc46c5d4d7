/*
 * Serves the playback calls of a signed-in user. A client fetches a nonce from
 * createPlaybackChallenge and spends it in getSecureEpisodeData, which checks the title, the
 * episode and the user's right to it, charges a free account's view, updates the watch history and
 * returns the file's location with sealed credentials. Apart from that, requestPlaybackAccess
 * hands a free account a view token, which confirmView redeems. The handlers capture this object,
 * so it must live as long as the router can call them.
 */
#include "backend/PlaybackFunctions.h"

#include "backend/BackendContext.h"
#include "backend/CatalogueStore.h"
#include "backend/DataFolder.h"
#include "backend/DocumentStore.h"
#include "backend/EpisodeRules.h"
#include "backend/FunctionError.h"
#include "backend/FunctionRouter.h"
#include "backend/NonceStore.h"
#include "backend/StorageCredential.h"
#include "backend/UserStore.h"
#include "backend/ViewGrants.h"
#include "common/Clock.h"
#include "common/SecretBox.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

using Auth = FunctionRouter::Auth;
using Call = FunctionRouter::Call;

// Counts entries per title and version, not per episode: a series watched in one version takes a
// single place.
static constexpr int HistoryLimit = 500;

PlaybackFunctions::PlaybackFunctions(BackendContext &context)
    : m_context(context)
{
}

void PlaybackFunctions::registerRoutes(FunctionRouter &router)
{
    router.callable("requestPlaybackAccess", Auth::SignedUser, [this](const Call &call) -> QJsonValue {
        const qint64 now = Clock::nowMs();
        // A VIP account leaves before the grants are touched, so it gets no token to confirm and
        // uses up no view.
        if (call.user->isActiveVip(now))
            return QJsonObject{{"allowed", true}, {"viewToken", QJsonValue::Null}};
        const auto token = m_context.grants.grant(call.user->uid, now);
        const int views = m_context.grants.viewsToday(call.user->uid, now);
        if (!token)
            return QJsonObject{{"allowed", false}, {"reason", "LIMIT_REACHED"}, {"viewsToday", views}};
        return QJsonObject{{"allowed", true}, {"viewToken", *token}, {"viewsToday", views}};
    });

    router.callable("createPlaybackChallenge", Auth::SignedUser, [this](const Call &call) -> QJsonValue {
        return QJsonObject{{"nonce", m_context.nonces.issue("playback", call.user->uid, ChallengeLifetimeMs)}};
    });

    router.callable("getSecureEpisodeData", Auth::SignedUser, [this](const Call &call) -> QJsonValue {
        // VIP status comes from the signed-in user at the time of the call, not from the call's
        // data, where "type" is only what the client asks for.
        return secureEpisodeData(call.data, call.user->uid, call.user->isActiveVip(Clock::nowMs()));
    });

    router.callable("confirmView", Auth::SignedUser, [this](const Call &call) -> QJsonValue {
        // Token use and count change commit together, under the database lock: each
        // token counts at most once, however many confirmations race.
        const auto views = m_context.grants.confirm(call.user->uid, call.data.value("viewToken").toString(),
                                                    Clock::nowMs());
        if (!views)
            throw FunctionError("FAILED_PRECONDITION", "Invalid or already used view token.");
        return QJsonObject{{"success", true}, {"viewsToday", *views}};
    });
}

QString PlaybackFunctions::sealedCredentials(const QString &path) const
{
    // The expiry is rounded up to the hour, so the credentials of one file stay the same
    // text for an hour and the engine keeps its caches when an episode is opened again.
    const qint64 hourMs = 3600 * 1000;
    // Adding one hour less a millisecond before the integer division rounds up. At 10:20 the
    // six-hour lifetime ends at 16:20, which becomes 17:00; at exactly 10:00 it stays 16:00. A
    // credential therefore lasts at least six hours and less than seven.
    const qint64 expiresMs = (Clock::nowMs() + StorageCredentialLifetimeMs + hourMs - 1) / hourMs * hourMs;
    // Only the HTTP form uses the path and the expiry, which is converted from milliseconds to the
    // seconds StorageCredential expects. The local form names the storage root on disk.
    const QJsonObject credentials = m_context.localStorageCredentials
        ? QJsonObject{{"type", "local"}, {"root", QDir(m_context.folder.storageRoot()).absolutePath()}}
        : QJsonObject{{"type", "http"},
                      {"base_url", m_context.publicUrl + "/storage"},
                      {"access_key", StorageCredential::issue(m_context.folder.storageSigningKey(), path, expiresMs / 1000)}};
    const SecretBox box = SecretBox::fromBase64Key(m_context.folder.engineCredentialsKey());
    return QString::fromLatin1(box.seal(QJsonDocument(credentials).toJson(QJsonDocument::Compact)));
}

// Builds a fresh object with just these three values. A missing or non-numeric one becomes 0, so
// the result has all three keys even for an empty source.
static QJsonObject skipTimes(const QJsonObject &source)
{
    return QJsonObject{{"start", source.value("start").toInt()},
                       {"end", source.value("end").toInt()},
                       {"next", source.value("next").toInt()}};
}

// The order of the steps matters. Arguments are checked before the nonce, so a malformed call does
// not use it up, and an unknown episode, a missing file name or a VIP refusal is thrown before
// takeForStream(), so none of these costs a free account a view.
QJsonObject PlaybackFunctions::secureEpisodeData(const QJsonObject &data, const QString &uid, bool activeVip)
{
    const QString code = data.value("movieId").toString();
    const QString version = data.value("versionName").toString();
    const QString key = data.value("episodeKey").toString();
    const QString type = data.value("type").toString();
    if (code.isEmpty() || version.isEmpty() || key.isEmpty() || (type != "free" && type != "vip"))
        throw FunctionError("INVALID_ARGUMENT", "movieId, versionName, episodeKey and type are required.");
    // The nonce is spent first, so it works once whatever the outcome.
    if (!m_context.nonces.consume("playback", data.value("nonce").toString(), uid))
        throw FunctionError("PERMISSION_DENIED", "Invalid or expired challenge nonce.");

    const auto title = m_context.catalogue.title(code);
    // A deleted title gets the same answer as an unknown one.
    if (!title || title->deleted)
        throw FunctionError("NOT_FOUND", "Không tìm thấy phim.");
    if (!EpisodeRules::hasEpisode(title->source, version, key))
        throw FunctionError("NOT_FOUND", "Không tìm thấy tập phim.");
    // A free account passes only if it asks for "free" and the rules open the episode to everyone.
    // Asking for "free" on a VIP episode fails the second test.
    if (!activeVip && (type == "vip" || !EpisodeRules::isFreeForEveryone(title->source, version, key)))
        throw FunctionError("PERMISSION_DENIED", "VIP_REQUIRED: Tập phim này dành cho tài khoản VIP.");

    const QJsonObject &storage = title->storage;
    // Episode settings are stored under "version/key". A missing entry gives an empty object, so
    // the title-wide values below take over.
    const QJsonObject episode = storage.value("episodes").toObject().value(version + '/' + key).toObject();
    // Testing for the key rather than for an empty string lets an episode override the title's
    // folder with an empty one.
    const QString subPath = episode.contains("sub_path") ? episode.value("sub_path").toString()
                                                          : storage.value("sub_path").toString();
    const QString filenameTemplate = storage.value("filename_template").toString();
    QString filename = episode.value("filename").toString();
    // The episode's own file name wins over the template. For example, "{code}-{episode}.mkv" with
    // code ABC and key 7 gives "ABC-7.mkv".
    if (filename.isEmpty() && !filenameTemplate.isEmpty())
        filename = QString(filenameTemplate).replace("{code}", code).replace("{version}", version).replace("{episode}", key);
    if (filename.isEmpty() || !storage.contains("root_folder_id"))
        throw FunctionError("NOT_FOUND", "Tập phim chưa có tệp.");
    const QString rootFolder = storage.value("root_folder_id").toString();

    // A free account's stream takes one of its day's views, whether or not it asked
    // requestPlaybackAccess first; the same episode again within hours is the same view.
    if (!activeVip
        && m_context.grants.takeForStream(uid, code + '\n' + version + '\n' + key, Clock::nowMs())
               == ViewGrants::Stream::LimitReached)
        throw FunctionError("RESOURCE_EXHAUSTED", "LIMIT_REACHED");

    // Reached only after every refusal above, so a rejected request leaves no trace in the
    // history.
    recordWatch(uid, code, version, key);
    // With an empty sub_path the path passed here reads "root//file". StorageCredential drops the
    // empty segment when it issues the HTTP key, so the key names "root/file".
    QJsonObject result{
        {"sa_json_content", sealedCredentials(rootFolder + '/' + subPath + '/' + filename)},
        {"root_folder_id", rootFolder},
        {"sub_path", subPath},
        {"filename", filename},
        {"skip_times", skipTimes(episode.contains("skip_times") ? episode.value("skip_times").toObject()
                                                                 : storage.value("skip_times").toObject())},
    };
    if (!filenameTemplate.isEmpty())
        result.insert("filename_template", filenameTemplate);
    return result;
}

// Takes the entry for this title and version out of the user's history, adds the episode and puts
// it back at the front, so watching again moves an entry instead of adding a second one. The list
// is read and rewritten inside the update callback, from the fields it is given.
void PlaybackFunctions::recordWatch(const QString &uid, const QString &code, const QString &version, const QString &key)
{
    const int number = EpisodeRules::episodeNumberOf(key);
    // front() needs a non-empty key, which secureEpisodeData() has already ensured. A key of "7"
    // is labelled "Tập 7"; one that starts with a letter is its own label.
    const QString label = key.front().isDigit() ? "Tập " + key : key;
    const QJsonObject now = DocumentStore::timestamp(Clock::nowMs());
    m_context.documents.update("users", uid, [&](QJsonObject &fields) {
        QJsonArray history = fields.value("watchHistory").toArray();
        // Used as it stands when the pair is new. Otherwise the existing entry replaces it whole,
        // which keeps any further fields that entry has.
        QJsonObject item{{"movie_code", code}, {"version_id", version}, {"watched_episodes", QJsonArray()}};
        for (qsizetype i = 0; i < history.size(); ++i) {
            const QJsonObject existing = history.at(i).toObject();
            if (existing.value("movie_code").toString() == code && existing.value("version_id").toString() == version) {
                item = existing;
                history.removeAt(i);
                break;
            }
        }
        QList<int> watched;
        for (const QJsonValue &value : item.value("watched_episodes").toArray())
            watched.append(value.toInt());
        // A key without a positive number changes only the label and the timestamp, and an episode
        // watched again is not listed twice.
        if (number > 0 && !watched.contains(number))
            watched.append(number);
        std::sort(watched.begin(), watched.end());
        QJsonArray watchedJson;
        for (int episode : watched)
            watchedJson.append(episode);
        item.insert("watched_episodes", watchedJson);
        item.insert("last_watched_episode_label", label);
        item.insert("last_watched_timestamp", now);
        // Most recent first; the oldest entries fall off past the limit.
        history.prepend(item);
        while (history.size() > HistoryLimit)
            history.removeLast();
        fields.insert("watchHistory", history);
    });
}

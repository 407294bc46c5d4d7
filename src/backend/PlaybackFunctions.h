#pragma once

#include <QJsonObject>
#include <QString>

class FunctionRouter;
struct BackendContext;

// The four signed playback functions: daily free-view grants and view tokens, the playback
// challenge, the episode's encrypted storage credentials, and the view count.
class PlaybackFunctions
{
public:
    static constexpr qint64 ChallengeLifetimeMs = 2 * 60 * 1000;
    // Lifetime of the storage credentials handed out with an episode.
    static constexpr qint64 StorageCredentialLifetimeMs = 6LL * 3600 * 1000;

    explicit PlaybackFunctions(BackendContext &context);
    void registerRoutes(FunctionRouter &router);

private:
    QJsonObject secureEpisodeData(const QJsonObject &data, const QString &uid, bool activeVip);
    // Credentials that open the one file at `path` (below the storage root) for a few hours.
    QString sealedCredentials(const QString &path) const;
    void recordWatch(const QString &uid, const QString &code, const QString &version, const QString &key);

    BackendContext &m_context;
};

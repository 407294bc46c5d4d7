#pragma once

#include <QJsonObject>
#include <QString>

class FunctionRouter;
struct BackendContext;

// The four signed playback functions: daily free-view quota and view tokens, the playback
// challenge, the episode's encrypted storage credentials, and the atomic view count.
class PlaybackFunctions
{
public:
    static constexpr int DailyFreeViews = 7;
    static constexpr qint64 ViewTokenLifetimeMs = 6LL * 3600 * 1000;
    static constexpr qint64 ChallengeLifetimeMs = 2 * 60 * 1000;

    explicit PlaybackFunctions(BackendContext &context);
    void registerRoutes(FunctionRouter &router);

    // The confirmed views of the current UTC+7 day in a user document.
    static int viewsToday(const QJsonObject &userFields, qint64 nowMs);

private:
    QJsonObject secureEpisodeData(const QJsonObject &data, const QString &uid, bool activeVip);
    QString sealedCredentials() const;
    void recordWatch(const QString &uid, const QString &code, const QString &version, const QString &key);

    BackendContext &m_context;
};

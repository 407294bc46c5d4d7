#pragma once

#include "BackendFixture.h"
#include "Installation.h"
#include "RecordingProxy.h"

#include "data/DatabaseService.h"
#include "playback/PlaybackSession.h"
#include "playback/StreamEngine.h"

#include <QJsonObject>

#include <memory>

// A real backend seeded with the demo clips (plus one clip longer than the player's
// read-ahead) and a test title whose episodes are those clips, with its function calls
// passing through a RecordingProxy.
struct PlaybackBackend
{
    static constexpr auto Code = "pb-test";
    static constexpr auto Password = "matkhau1";

    // Throws std::runtime_error when seeding fails.
    PlaybackBackend();
    QString addAccount(const QStringList &options = {});

    BackendFixture backend;
    std::unique_ptr<RecordingProxy> proxy;
    QJsonObject record;  // the title as getMovieData sends it
    QString longClip;    // path of the long clip on disk
    int accounts = 0;
};

// One client installation signed in to an account, with its own engine, database and the
// title's PlaybackSession; video and audio output off.
struct Viewer
{
    // `engineExecutable`: where this installation's engine is started from.
    Viewer(const PlaybackBackend &backend, const QString &email,
           const QString &engineExecutable = StreamEngine::engineExecutablePath());
    ~Viewer();

    // As the episode list asks: the request type is "vip" for a VIP-only version.
    void play(const QString &key, const QString &version = QStringLiteral("Vietsub"), qint64 from = 0,
              const QString &requestType = QStringLiteral("free"));
    qint64 position() const;
    // A session of `title` on this installation's services, as the title screen makes one.
    PlaybackSession *newSession(const MovieRow &title, QObject *parent = nullptr);

    Installation installation;
    StreamEngine engine;
    DatabaseService database;
    std::unique_ptr<PlaybackSession> session;
    QList<std::pair<QString, bool>> messages;
};

// Runs the event loop until `done` holds; throws std::runtime_error after `timeoutMs`.
void waitUntil(const std::function<bool()> &done, int timeoutMs, const char *what);

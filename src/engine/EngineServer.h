#pragma once

#include "common/SecretBox.h"
#include "engine/EngineConfig.h"
#include "engine/HttpExchange.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class DiskCache;
class HttpsServer;
class Storage;

// The engine's HTTPS server on 127.0.0.1:
//  POST /api/play                 switches the served storage (header "X-Asset-Tag" = run token)
//  GET|HEAD /stream/<path>?token= serves a file below the configured folder
//                                 (header "X-Asset-Tag" = asset tag)
// Anything else is 404. A stream request is checked in this order: token and asset tag
// (403), path (403 when it leaves the folder, 404 when nothing is there), and only then
// its Range header.
class EngineServer
{
public:
    explicit EngineServer(EngineConfig config);
    ~EngineServer();

    // False when the certificate cannot be made or the port cannot be bound.
    bool bind();
    // Serves until stop(); blocks the calling thread.
    void serve();
    // Safe from any thread, also before serve() begins.
    void stop();
    // Deletes the disk cache's file and folder; for the end of the process.
    void removeDiskCache();

    // Answers one request, or gives nothing when it would have to wait (on the network, or
    // for a storage switch) and `mayWait` is false. The server calls it for each request
    // it has read; the request fuzz target calls it straight.
    std::optional<HttpResponse> handle(const HttpRequest &request, bool mayWait);

private:
    HttpResponse handlePlay(const HttpRequest &request);
    std::optional<HttpResponse> handleStream(const HttpRequest &request, bool mayWait);
    std::shared_ptr<Storage> currentStorage();

    const EngineConfig m_config;
    const SecretBox m_credentialsBox;
    // Set by bind() on the main thread, read by stop() and removeDiskCache() from the
    // shutdown thread: both are published under m_serverMutex.
    std::mutex m_serverMutex;
    std::unique_ptr<DiskCache> m_diskCache;
    std::unique_ptr<HttpsServer> m_server;
    std::atomic<bool> m_stopRequested = false;

    std::mutex m_storageMutex;
    std::shared_ptr<Storage> m_storage;
    std::string m_storageKey; // credentials and folder the storage was made from
};

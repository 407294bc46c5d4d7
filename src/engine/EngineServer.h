#pragma once

#include "common/SecretBox.h"
#include "engine/EngineConfig.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace httplib {
class SSLServer;
struct Request;
struct Response;
}
class DiskCache;
class Storage;

// The engine's HTTPS server on 127.0.0.1:
//  POST /api/play                 switches the served storage (header "X-Asset-Tag" = run token)
//  GET|HEAD /stream/<path>?token= serves a file below the configured folder
//                                 (header "X-Asset-Tag" = asset tag)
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

private:
    void handlePlay(const httplib::Request &request, httplib::Response &response);
    void handleStream(const httplib::Request &request, httplib::Response &response);
    std::shared_ptr<Storage> currentStorage();

    const EngineConfig m_config;
    const SecretBox m_credentialsBox;
    std::unique_ptr<DiskCache> m_diskCache;
    std::unique_ptr<httplib::SSLServer> m_server;
    std::atomic<bool> m_stopRequested = false;

    std::mutex m_storageMutex;
    std::shared_ptr<Storage> m_storage;
    std::string m_storageKey; // credentials and folder the storage was made from
};

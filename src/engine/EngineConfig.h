#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

// What the engine is started with: one JSON object, read from standard input (one line)
// or from a private file, never from the command line or the environment.
//
// {"url":"","token":T,"port":"P","credentials_key":K,"asset_tag":A}
// Port 0 takes any free port; the engine logs the one it listens on.
// plus the optional sizes "memory_cache_mb" (default 64) and "disk_cache_mb" (default 0:
// no disk cache). "url" is accepted and unused.
struct EngineConfig
{
    std::string token;
    std::string assetTag;
    int port = 0;
    QString credentialsKey; // base64 of the 32-byte key that opens storage credentials
    int64_t memoryCacheBytes = 64ll * 1024 * 1024;
    int64_t diskCacheBytes = 0;

    // Fills `error` (without secrets) and returns nothing when the JSON is not usable.
    static std::optional<EngineConfig> fromJson(const QByteArray &json, QString &error);
    // Refuses files that other users could read or write.
    static std::optional<EngineConfig> fromPrivateFile(const QString &path, QString &error);
    static std::optional<EngineConfig> fromStandardInput(QString &error);
};

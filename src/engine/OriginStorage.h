#pragma once

#include "engine/ChunkCache.h"
#include "engine/OriginConnectionPool.h"
#include "engine/Storage.h"

#include <QUrl>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace httplib {
class Client;
}
class DiskCache;

// Files of an HTTP(S) origin, read in fixed-size chunks with byte-range requests and the
// bearer access key. Chunks are cached (memory, then the optional disk tier) and the chunks
// after the one being read are fetched ahead in the background. A dropped or failed
// upstream read is retried with a short back-off before a reader sees an error.
class OriginStorage : public Storage, public std::enable_shared_from_this<OriginStorage>
{
public:
    static constexpr int64_t ChunkSize = 1024 * 1024;
    static constexpr int ReadAheadChunks = 8;
    static constexpr int MaxConnections = 6;

    // Empty when `baseUrl` is not an absolute http or https URL.
    static std::shared_ptr<OriginStorage> create(const QUrl &baseUrl, std::string accessKey,
                                                 const std::string &folderId,
                                                 int64_t memoryCacheBytes, DiskCache *disk);
    ~OriginStorage() override;

    Opened open(const std::string &relativePath) override;
    std::optional<Opened> openAtOnce(const std::string &relativePath) override;

    // The chunk `index` of the file at `path` (of `fileSize` bytes). Schedules read-ahead of
    // the following chunks up to `lastWanted`, the last chunk the reader will ask for.
    ChunkCache::Chunk chunk(const std::string &path, int64_t fileSize, int64_t index, int64_t lastWanted);
    // The same chunk when memory holds it, null otherwise; schedules the same read-ahead.
    ChunkCache::Chunk cachedChunk(const std::string &path, int64_t fileSize, int64_t index, int64_t lastWanted);

private:
    struct ReadAhead
    {
        std::string path;
        int64_t fileSize;
        int64_t index;
    };

    OriginStorage(std::string origin, std::string pathPrefix, std::string accessKey,
                  int64_t memoryCacheBytes, DiskCache *disk);

    std::string upstreamPath(const std::string &path) const;
    std::string chunkKey(const std::string &path, int64_t index) const;
    ChunkCache::Chunk fetchChunk(const std::string &path, int64_t fileSize, int64_t index);
    std::optional<std::string> fetchRange(const std::string &path, int64_t first, int64_t length);
    std::optional<int64_t> fetchSize(const std::string &path, int &failureStatus);
    enum class Attempt { Done, Refused, Failed, FailedBeforeAnswer };
    // Runs `attempt` on pooled connections until it is done or refused, with a growing
    // back-off after failures. True when done.
    bool withRetries(const std::function<Attempt(httplib::Client &)> &attempt);
    void scheduleReadAhead(const std::string &path, int64_t fileSize, int64_t index, int64_t lastWanted);
    void runReadAhead();

    const std::string m_origin;     // scheme://host:port
    const std::string m_pathPrefix; // base path and folder, encoded, without trailing "/"
    const std::string m_accessKey;
    ChunkCache m_cache;

    std::mutex m_sizesMutex;
    std::unordered_map<std::string, int64_t> m_sizes; // file sizes already asked for

    OriginConnectionPool m_connections;

    std::mutex m_readAheadMutex;
    std::condition_variable m_readAheadWanted;
    std::deque<ReadAhead> m_readAheadQueue;
    bool m_stopping = false;
    std::vector<std::thread> m_readAheadWorkers;
};

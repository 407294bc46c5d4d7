#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

class DiskCache;

// Bounded in-memory cache of file chunks, most recently used kept. Chunks pushed out of
// memory go to the optional disk tier. Concurrent requests for a missing chunk share one
// fetch: the first caller fetches, the others wait for its result.
class ChunkCache
{
public:
    using Chunk = std::shared_ptr<const std::string>;
    using Fetch = std::function<Chunk()>;

    ChunkCache(int64_t capacityBytes, DiskCache *disk);

    // The chunk under `key`, fetched with `fetch` when neither tier holds it. Null when the
    // fetch fails.
    Chunk get(const std::string &key, const Fetch &fetch);
    // The chunk under `key` when memory holds it; null otherwise. Fetches nothing.
    Chunk cached(const std::string &key);
    // True when the chunk is in memory or being fetched, so read-ahead can skip it.
    bool isPresentOrPending(const std::string &key);

private:
    struct Entry
    {
        Chunk chunk;
        std::list<std::string>::iterator recent;
    };

    Chunk insertAndEvict(const std::string &key, Chunk chunk);

    const int64_t m_capacity;
    DiskCache *const m_disk;
    std::mutex m_mutex;
    std::condition_variable m_fetched;
    std::unordered_map<std::string, Entry> m_entries;
    std::list<std::string> m_recent; // most recently used first
    std::unordered_set<std::string> m_pending;
    int64_t m_bytes = 0;
};

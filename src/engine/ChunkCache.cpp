/*
 * Looks a chunk up in memory, then on disk, and only then calls the caller's fetch. get() claims a
 * missing key in m_pending and releases m_mutex, so the slow lookup runs unlocked while other
 * callers for that key sleep on m_fetched. insertAndEvict() drops the claim, stores a non-null
 * result, wakes the sleepers and hands evicted chunks to disk.
 */
#include "engine/ChunkCache.h"

#include "engine/DiskCache.h"

#include <exception>
#include <vector>

ChunkCache::ChunkCache(int64_t capacityBytes, DiskCache *disk)
    : m_capacity(capacityBytes), m_disk(disk)
{
}

ChunkCache::Chunk ChunkCache::cached(const std::string &key)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        return nullptr;
    // Splicing relinks the list node without invalidating iterators, so the one kept in the entry
    // stays good.
    m_recent.splice(m_recent.begin(), m_recent, found->second.recent);
    return found->second.chunk;
}

bool ChunkCache::isPresentOrPending(const std::string &key)
{
    std::lock_guard lock(m_mutex);
    return m_entries.contains(key) || m_pending.contains(key);
}

ChunkCache::Chunk ChunkCache::get(const std::string &key, const Fetch &fetch)
{
    std::unique_lock lock(m_mutex);
    // Looked up afresh after each wake-up: if the fetch failed or the chunk was already evicted,
    // the key is neither stored nor pending, and this waiter becomes the fetcher.
    for (;;) {
        if (const auto found = m_entries.find(key); found != m_entries.end()) {
            m_recent.splice(m_recent.begin(), m_recent, found->second.recent);
            return found->second.chunk;
        }
        if (!m_pending.contains(key))
            break;
        m_fetched.wait(lock);
    }
    m_pending.insert(key);
    lock.unlock();

    Chunk chunk = m_disk ? m_disk->get(key) : nullptr;
    if (!chunk) {
        // An exception escaping here would leave the key in m_pending and its waiters asleep.
        try {
            chunk = fetch();
        } catch (const std::exception &) { // out of memory: the reader reports a failed read
            chunk = nullptr;
        }
    }
    return insertAndEvict(key, std::move(chunk));
}

ChunkCache::Chunk ChunkCache::insertAndEvict(const std::string &key, Chunk chunk)
{
    std::vector<std::pair<std::string, Chunk>> evicted;
    {
        std::lock_guard lock(m_mutex);
        m_pending.erase(key);
        if (chunk) {
            m_recent.push_front(key);
            m_entries.emplace(key, Entry{chunk, m_recent.begin()});
            m_bytes += int64_t(chunk->size());
            // The newest chunk stays even when it alone exceeds the capacity.
            while (m_bytes > m_capacity && m_recent.size() > 1) {
                const std::string oldest = m_recent.back();
                Chunk oldChunk = m_entries.at(oldest).chunk;
                m_bytes -= int64_t(oldChunk->size());
                m_entries.erase(oldest);
                m_recent.pop_back();
                evicted.emplace_back(oldest, std::move(oldChunk));
            }
        }
    }
    m_fetched.notify_all();
    // Disk writes happen outside the lock so readers of cached chunks never wait for them.
    if (m_disk) {
        for (const auto &[oldKey, oldChunk] : evicted)
            m_disk->put(oldKey, *oldChunk);
    }
    return chunk;
}

/*
 * Turns byte ranges of remote files into cached chunks fetched over HTTP. open() learns a file's
 * size with a HEAD request and hands out an OriginFile, which shares ownership of the storage. A
 * read goes through chunk(), which first queues the chunks that follow and then asks the cache; a
 * miss runs fetchChunk(), fetchRange() and withRetries() on a pooled connection. Worker threads
 * drain the queue along that same cache path, so a reader later finds their chunks there. One
 * mutex guards the known sizes and another the queue; neither is held while a request runs.
 */
#include "engine/OriginStorage.h"

#include "engine/StreamPath.h"

#include <httplib.h>

#include <QLoggingCategory>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>

Q_LOGGING_CATEGORY(lcOrigin, "engine.origin")

namespace {

constexpr int MaxAttempts = 5;
constexpr std::chrono::milliseconds FirstBackOff{100};
// Each worker holds one connection at a time, so read-ahead takes at most two of the
// MaxConnections and leaves the others to readers.
constexpr int ReadAheadThreads = 2;
// Eight full windows of ReadAheadChunks, or 64 MiB of chunks still to fetch.
constexpr size_t MaxQueuedReadAheads = 64;

// Statuses that another attempt would not change.
bool isFinal(int status)
{
    // Other statuses, 429 and the 5xx ones among them, are worth another attempt.
    return status == 401 || status == 403 || status == 404 || status == 416;
}

// The first byte of a "Content-Range: bytes FIRST-LAST/TOTAL" header, or -1.
int64_t contentRangeFirst(const std::string &header)
{
    constexpr std::string_view Unit = "bytes ";
    if (header.compare(0, Unit.size(), Unit) != 0)
        return -1;
    int64_t first = -1;
    std::from_chars(header.data() + Unit.size(), header.data() + header.size(), first);
    return first;
}

class OriginFile : public StoredFile
{
public:
    OriginFile(std::shared_ptr<OriginStorage> storage, std::string path, int64_t size)
        : m_storage(std::move(storage)), m_path(std::move(path)), m_size(size)
    {
    }

    int64_t size() const override { return m_size; }

    bool read(int64_t offset, int64_t length, int64_t readingUntil, char *destination) override
    {
        return copy(offset, length, readingUntil, destination, false) == Outcome::Done;
    }

    Outcome readAtOnce(int64_t offset, int64_t length, int64_t readingUntil, char *destination) override
    {
        return copy(offset, length, readingUntil, destination, true);
    }

private:
    // With `atOnce`, only chunks already in memory are used.
    Outcome copy(int64_t offset, int64_t length, int64_t readingUntil, char *destination, bool atOnce)
    {
        // Besides refusing reads past the end, this keeps offset + length at or below m_size,
        // which std::clamp below needs: its lower bound must not exceed its upper one.
        if (offset < 0 || length < 0 || offset + length > m_size)
            return Outcome::Failed;
        // The last byte wanted is readingUntil - 1, hence the subtraction: 3000000 gives chunk 2,
        // and exactly 2097152 gives chunk 1 rather than an unneeded chunk 2.
        const int64_t lastWanted = (std::clamp(readingUntil, offset + length, m_size) - 1) / OriginStorage::ChunkSize;
        // Each round copies what one chunk can give. For offset 1048000 and length 1000, chunk 0
        // gives its last 576 bytes, then chunk 1 gives 424 from its start.
        while (length > 0) {
            const int64_t index = offset / OriginStorage::ChunkSize;
            const ChunkCache::Chunk chunk = atOnce ? m_storage->cachedChunk(m_path, m_size, index, lastWanted)
                                                   : m_storage->chunk(m_path, m_size, index, lastWanted);
            // Earlier rounds may already have written to `destination`. The caller starts over
            // with read(), so nothing is undone here.
            if (!chunk && atOnce)
                return Outcome::WouldWait;
            const int64_t within = offset - index * OriginStorage::ChunkSize;
            // A chunk that ends at or before the wanted byte would make `count` zero or negative,
            // and the loop would never finish.
            if (!chunk || int64_t(chunk->size()) <= within)
                return Outcome::Failed;
            const int64_t count = std::min(length, int64_t(chunk->size()) - within);
            std::memcpy(destination, chunk->data() + within, size_t(count));
            destination += count;
            offset += count;
            length -= count;
        }
        return Outcome::Done;
    }

    std::shared_ptr<OriginStorage> m_storage; // keeps the storage alive across a switch
    std::string m_path;
    int64_t m_size;
};

}

std::shared_ptr<OriginStorage> OriginStorage::create(const QUrl &baseUrl, std::string accessKey,
                                                     const std::string &folderId,
                                                     int64_t memoryCacheBytes, DiskCache *disk)
{
    const QString scheme = baseUrl.scheme();
    // The host is checked separately because a URL such as "http:/path" can be valid without one.
    if (!baseUrl.isValid() || baseUrl.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return nullptr;
    const QUrl origin = baseUrl.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment
                                         | QUrl::RemoveUserInfo);
    std::string prefix = baseUrl.path(QUrl::FullyEncoded).toStdString();
    while (!prefix.empty() && prefix.back() == '/')
        prefix.pop_back();
    if (!folderId.empty())
        prefix += '/' + StreamPath::encode(folderId);
    // std::make_shared cannot reach the private constructor. The object must still be owned by a
    // shared_ptr from the start, because open() calls shared_from_this().
    return std::shared_ptr<OriginStorage>(new OriginStorage(origin.toString().toStdString(), prefix,
                                                            std::move(accessKey), memoryCacheBytes,
                                                            disk));
}

// Members are initialised in their declaration order, so m_origin is ready when m_connections
// reads it. The member is passed there because the parameter of that name has been moved from.
OriginStorage::OriginStorage(std::string origin, std::string pathPrefix, std::string accessKey,
                             int64_t memoryCacheBytes, DiskCache *disk)
    : m_origin(std::move(origin)),
      m_pathPrefix(std::move(pathPrefix)),
      m_accessKey(std::move(accessKey)),
      m_cache(memoryCacheBytes, disk),
      m_connections(m_origin, MaxConnections)
{
    // Started in the body, once every member the workers use exists. They hold a plain `this`, so
    // they do not keep the storage alive, and the destructor has to join them.
    for (int i = 0; i < ReadAheadThreads; ++i)
        m_readAheadWorkers.emplace_back([this] { runReadAhead(); });
}

OriginStorage::~OriginStorage()
{
    {
        // The flag is set under the mutex so that a worker between testing its condition and going
        // to sleep cannot miss the wake-up.
        std::lock_guard lock(m_readAheadMutex);
        m_stopping = true;
        m_readAheadQueue.clear();
    }
    m_readAheadWanted.notify_all();
    // A worker in the middle of a fetch finishes it first. The cache, the pool and the mutexes
    // must outlive that, so the join comes before any member is destroyed.
    for (std::thread &worker : m_readAheadWorkers)
        worker.join();
}

Storage::Opened OriginStorage::open(const std::string &relativePath)
{
    // The answer when the origin gives no usable size; fetchSize() changes it to 404 for a missing
    // file.
    int failureStatus = 502;
    const std::optional<int64_t> size = fetchSize(relativePath, failureStatus);
    if (!size)
        return {nullptr, failureStatus};
    return {std::make_unique<OriginFile>(shared_from_this(), relativePath, *size), 200};
}

std::optional<Storage::Opened> OriginStorage::openAtOnce(const std::string &relativePath)
{
    // The wait for this lock is short even on a thread that must not wait on the network, since
    // fetchSize() lets go of it before sending its request.
    std::lock_guard lock(m_sizesMutex);
    const auto found = m_sizes.find(relativePath);
    if (found == m_sizes.end())
        return std::nullopt;
    return Opened{std::make_unique<OriginFile>(shared_from_this(), relativePath, found->second), 200};
}

ChunkCache::Chunk OriginStorage::cachedChunk(const std::string &path, int64_t fileSize, int64_t index,
                                             int64_t lastWanted)
{
    // Read-ahead begins at index + 1, so a miss here does not queue the chunk itself; the reader
    // has to come back through chunk() for it.
    scheduleReadAhead(path, fileSize, index, lastWanted);
    return m_cache.cached(chunkKey(path, index));
}

ChunkCache::Chunk OriginStorage::chunk(const std::string &path, int64_t fileSize, int64_t index,
                                       int64_t lastWanted)
{
    scheduleReadAhead(path, fileSize, index, lastWanted);
    return m_cache.get(chunkKey(path, index), [&] { return fetchChunk(path, fileSize, index); });
}

std::string OriginStorage::upstreamPath(const std::string &path) const
{
    return m_pathPrefix + '/' + StreamPath::encode(path);
}

std::string OriginStorage::chunkKey(const std::string &path, int64_t index) const
{
    return m_origin + m_pathPrefix + '/' + path + '#' + std::to_string(index);
}

ChunkCache::Chunk OriginStorage::fetchChunk(const std::string &path, int64_t fileSize, int64_t index)
{
    const int64_t first = index * ChunkSize;
    // The last chunk is cut to what the file has left: a file of 2500000 bytes has a chunk 2 of
    // 402848 bytes.
    std::optional<std::string> data = fetchRange(path, first, std::min(ChunkSize, fileSize - first));
    if (!data)
        return nullptr;
    return std::make_shared<const std::string>(std::move(*data));
}

std::optional<std::string> OriginStorage::fetchRange(const std::string &path, int64_t first,
                                                     int64_t length)
{
    // Declared outside the attempt so that bytes received before a break survive it. If chunk 1
    // breaks off after 300000 bytes, the next attempt asks for "bytes=1348576-2097151" and appends
    // the rest.
    std::string data;
    data.reserve(size_t(length));
    const bool done = withRetries([&](httplib::Client &client) {
        const int64_t from = first + int64_t(data.size());
        const httplib::Headers headers{
            {"Authorization", "Bearer " + m_accessKey},
            {"Range", "bytes=" + std::to_string(from) + '-' + std::to_string(first + length - 1)}};
        int status = 0;
        const httplib::Result result = client.Get(
            upstreamPath(path), headers,
            [&](const httplib::Response &response) {
                // Stored before the decision, because returning false cancels the transfer and the
                // status is still needed below. A 200 that carries the whole file is turned down
                // here as well.
                status = response.status;
                // Only a range that starts where we asked can be appended.
                return status == 206
                       && contentRangeFirst(response.get_header_value("Content-Range")) == from;
            },
            [&](const char *bytes, size_t count) {
                // Anything the origin sends beyond the requested length is dropped, so `data`
                // never outgrows `length`.
                data.append(bytes, std::min(count, size_t(length) - data.size()));
                return true;
            });
        // Tested before the status and the client's own result: once all the bytes are here, an
        // error at the very end of the transfer no longer matters.
        if (int64_t(data.size()) == length)
            return Attempt::Done;
        if (isFinal(status)) {
            qCWarning(lcOrigin) << "origin refused a range read with HTTP" << status;
            return Attempt::Refused;
        }
        // A status of 0 means the header callback never ran, which is how withRetries() can
        // recognise a stale kept-alive connection.
        return status == 0 ? Attempt::FailedBeforeAnswer : Attempt::Failed;
    });
    if (!done)
        return std::nullopt;
    return data;
}

std::optional<int64_t> OriginStorage::fetchSize(const std::string &path, int &failureStatus)
{
    {
        // Held for the lookup alone. Two threads may therefore both ask for the same new path, and
        // the later one writes its answer over the first.
        std::lock_guard lock(m_sizesMutex);
        if (const auto found = m_sizes.find(path); found != m_sizes.end())
            return found->second;
    }
    int64_t size = -1;
    failureStatus = 502;
    const bool done = withRetries([&](httplib::Client &client) {
        const httplib::Result result = client.Head(upstreamPath(path), {{"Authorization", "Bearer " + m_accessKey}});
        if (!result)
            return Attempt::FailedBeforeAnswer;
        const std::string length = result->get_header_value("Content-Length");
        std::from_chars(length.data(), length.data() + length.size(), size);
        if (result->status == 200 && size >= 0)
            return Attempt::Done;
        if (isFinal(result->status)) {
            // A 401 or 403 concerns the engine's own access key and not the player's request, so
            // it is reported as a bad gateway.
            failureStatus = result->status == 404 ? 404 : 502;
            return Attempt::Refused;
        }
        return Attempt::Failed;
    });
    if (!done)
        return std::nullopt;
    std::lock_guard lock(m_sizesMutex);
    m_sizes[path] = size;
    return size;
}

// `attempt` may run more than MaxAttempts times, since failures of reused connections are not
// counted. It has to cope with being run again on another client.
bool OriginStorage::withRetries(const std::function<Attempt(httplib::Client &)> &attempt)
{
    auto backOff = FirstBackOff;
    for (int failures = 0; failures < MaxAttempts;) {
        OriginConnectionPool::Lease lease = m_connections.acquire();
        const Attempt outcome = attempt(lease.client());
        if (outcome == Attempt::Done) {
            // Reached after a complete answer only; no other outcome marks the connection for
            // keeping.
            lease.keep();
            return true;
        }
        if (outcome == Attempt::Refused)
            return false;
        // A kept-alive connection that the origin closed meanwhile fails before any answer;
        // a fresh connection is tried at once for that, without counting it as a failure.
        if (outcome == Attempt::FailedBeforeAnswer && lease.isReused())
            continue;
        ++failures;
        qCInfo(lcOrigin) << "origin read failed, attempt" << failures << "of" << MaxAttempts;
        // The waits are 100, 200, 400 and 800 ms, 1.5 seconds in all; none follows the fifth
        // failure.
        if (failures < MaxAttempts) {
            std::this_thread::sleep_for(backOff);
            backOff *= 2;
        }
    }
    qCWarning(lcOrigin) << "origin unreachable; giving up the read";
    return false;
}

void OriginStorage::scheduleReadAhead(const std::string &path, int64_t fileSize, int64_t index,
                                      int64_t lastWanted)
{
    // With index 3 and lastWanted 20 this queues chunks 4 to 11; with lastWanted 5, chunks 4 and
    // 5. When the reader is already at its last chunk, the loop does not run.
    const int64_t last = std::min(index + ReadAheadChunks, lastWanted);
    bool added = false;
    {
        std::lock_guard lock(m_readAheadMutex);
        for (int64_t next = index + 1; next <= last; ++next) {
            // Chunks left out here get another chance, as each later chunk request of the reader
            // schedules again.
            if (m_readAheadQueue.size() >= MaxQueuedReadAheads)
                break;
            const bool queued = std::any_of(m_readAheadQueue.begin(), m_readAheadQueue.end(),
                                            [&](const ReadAhead &job) {
                                                return job.index == next && job.path == path;
                                            });
            if (queued || m_cache.isPresentOrPending(chunkKey(path, next)))
                continue;
            m_readAheadQueue.push_back({path, fileSize, next});
            added = true;
        }
    }
    if (added)
        m_readAheadWanted.notify_all();
}

void OriginStorage::runReadAhead()
{
    for (;;) {
        ReadAhead job;
        {
            std::unique_lock lock(m_readAheadMutex);
            m_readAheadWanted.wait(lock, [this] { return m_stopping || !m_readAheadQueue.empty(); });
            if (m_stopping)
                return;
            // The job is moved out and the lock released before the fetch, so readers can go on
            // queueing during a slow download.
            job = std::move(m_readAheadQueue.front());
            m_readAheadQueue.pop_front();
        }
        // The result is dropped, as the aim is to fill the cache. After a failure, a reader that
        // needs the chunk asks for it again itself.
        m_cache.get(chunkKey(job.path, job.index),
                    [&] { return fetchChunk(job.path, job.fileSize, job.index); });
    }
}

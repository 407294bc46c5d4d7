/*
 * Keeps chunks in one temporary file cut into slots of m_chunkSize bytes, with slot n starting at
 * n * m_chunkSize. put() takes a free slot or reuses that of the least recently used key, and
 * get() reads the slot back and marks the key as recent. The index lives only in memory, and
 * m_mutex covers both it and the file position, so seek and transfer stay together.
 */
#include "engine/DiskCache.h"

#include <QDir>
#include <QLoggingCategory>
#include <QTemporaryFile>

Q_LOGGING_CATEGORY(lcDiskCache, "engine.diskcache")

QString DiskCache::folderPath()
{
    return QDir::tempPath() + QStringLiteral("/RcloneCache");
}

std::unique_ptr<DiskCache> DiskCache::create(int64_t capacityBytes, size_t chunkSize)
{
    // Rounds down: 100 bytes in chunks of 30 give 3 slots. With none, put() would have nothing to
    // reuse, so no cache is made.
    const size_t slotCount = size_t(capacityBytes) / chunkSize;
    if (slotCount == 0 || !QDir().mkpath(folderPath()))
        return nullptr;
    auto file = std::make_unique<QTemporaryFile>(folderPath() + QStringLiteral("/chunks-XXXXXX"));
    if (!file->open()) {
        qCWarning(lcDiskCache) << "cannot create the disk cache file:" << file->errorString();
        return nullptr;
    }
    QFile::remove(file->fileName());
    return std::unique_ptr<DiskCache>(new DiskCache(std::move(file), slotCount, chunkSize));
}

DiskCache::DiskCache(std::unique_ptr<QFile> file, size_t slotCount, size_t chunkSize)
    : m_file(std::move(file)), m_chunkSize(chunkSize)
{
    // Filled in descending order because put() takes from the back: slot 0 goes first.
    for (size_t slot = slotCount; slot > 0; --slot)
        m_freeSlots.push_back(slot - 1);
}

DiskCache::~DiskCache()
{
    close();
}

void DiskCache::close()
{
    std::lock_guard lock(m_mutex);
    if (!m_file)
        return;
    const QString name = m_file->fileName();
    m_file.reset(); // a temporary file removes itself where it still exists
    QFile::remove(name);
    QDir().rmdir(folderPath()); // only when empty: another engine may still use it
    m_slots.clear();
    m_recent.clear();
}

void DiskCache::put(const std::string &key, const std::string &data)
{
    // A longer chunk would run into the next slot.
    if (data.size() > m_chunkSize)
        return;
    std::lock_guard lock(m_mutex);
    if (!m_file || m_slots.contains(key))
        return;
    size_t index;
    if (!m_freeSlots.empty()) {
        index = m_freeSlots.back();
        m_freeSlots.pop_back();
    } else {
        // `oldest` refers to the string inside the list node, so the node must go last.
        const std::string &oldest = m_recent.back();
        index = m_slots.at(oldest).index;
        m_slots.erase(oldest);
        m_recent.pop_back();
    }
    if (!m_file->seek(qint64(index * m_chunkSize))
        || m_file->write(data.data(), qint64(data.size())) != qint64(data.size())) {
        // The slot may be half overwritten, so it returns to the free list without a key.
        m_freeSlots.push_back(index);
        return;
    }
    m_recent.push_front(key);
    m_slots.emplace(key, Slot{index, data.size(), m_recent.begin()});
}

DiskCache::Chunk DiskCache::get(const std::string &key)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_slots.find(key);
    if (found == m_slots.end())
        return nullptr;
    Slot &slot = found->second;
    auto data = std::make_shared<std::string>(slot.length, '\0');
    if (!m_file || !m_file->seek(qint64(slot.index * m_chunkSize))
        || m_file->read(data->data(), qint64(slot.length)) != qint64(slot.length))
        return nullptr;
    m_recent.splice(m_recent.begin(), m_recent, slot.recent);
    return data;
}

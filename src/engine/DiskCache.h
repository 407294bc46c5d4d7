#pragma once

#include <QFile>
#include <QString>

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// Second tier of the chunk cache: chunks evicted from memory, kept in one file of fixed
// slots inside the folder "RcloneCache" of the system temporary folder.
//
// The file is unlinked right after it is created (where the platform allows it), so even a
// killed engine leaves no data behind; the destructor removes the file and the folder.
class DiskCache
{
public:
    using Chunk = std::shared_ptr<const std::string>;

    // Empty when the folder or the file cannot be created.
    static std::unique_ptr<DiskCache> create(int64_t capacityBytes, size_t chunkSize);
    static QString folderPath();
    ~DiskCache();

    // Removes the file and the folder; later calls find nothing and store nothing.
    void close();
    void put(const std::string &key, const std::string &data);
    Chunk get(const std::string &key);

private:
    struct Slot
    {
        size_t index;
        size_t length;
        std::list<std::string>::iterator recent;
    };

    DiskCache(std::unique_ptr<QFile> file, size_t slotCount, size_t chunkSize);

    std::mutex m_mutex;
    std::unique_ptr<QFile> m_file;
    const size_t m_chunkSize;
    std::unordered_map<std::string, Slot> m_slots;
    std::list<std::string> m_recent; // most recently used first
    std::vector<size_t> m_freeSlots;
};

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// One file opened for serving. Reads may run on any thread, one at a time per file.
class StoredFile
{
public:
    virtual ~StoredFile() = default;
    virtual int64_t size() const = 0;
    // Copies bytes [offset, offset + length) to `destination`, complete. Returns false when
    // they cannot all be read; the caller must then abort the response rather than end it
    // short. `readingUntil` (at least offset + length) is where the caller's whole read
    // ends: it goes on to ask for the bytes up to there, so the file may fetch them ahead.
    virtual bool read(int64_t offset, int64_t length, int64_t readingUntil, char *destination) = 0;

    enum class Outcome { Done, Failed, WouldWait };
    // Like read(), on a thread that must not wait on the network: WouldWait when the bytes
    // are not at hand (whatever was copied then counts for nothing). A local file's bytes
    // count as at hand.
    virtual Outcome readAtOnce(int64_t offset, int64_t length, int64_t readingUntil, char *destination) = 0;
};

// Where the served files live: a local folder or an HTTP origin.
class Storage
{
public:
    struct Opened
    {
        std::unique_ptr<StoredFile> file;
        int status = 0; // HTTP status to answer with when `file` is empty
    };

    virtual ~Storage() = default;
    // `relativePath` is already confined (see StreamPath).
    virtual Opened open(const std::string &relativePath) = 0;
    // Like open(), on a thread that must not wait on the network: nothing when opening
    // would.
    virtual std::optional<Opened> openAtOnce(const std::string &relativePath) = 0;
};

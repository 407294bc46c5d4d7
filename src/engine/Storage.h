#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// One file opened for serving. Reads may run on any thread, one at a time per file.
class StoredFile
{
public:
    using Sink = std::function<bool(const char *data, size_t length)>;

    virtual ~StoredFile() = default;
    virtual int64_t size() const = 0;
    // Hands bytes [offset, offset + length) to `sink`, in order and complete. Returns false
    // when they cannot all be read or the sink refuses them; the caller must then abort
    // the response rather than end it short.
    virtual bool read(int64_t offset, int64_t length, const Sink &sink) = 0;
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
};

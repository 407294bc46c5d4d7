// The engine's Range header and stream path parsing: whatever comes, a range stays inside
// the file and a path stays below the served folder.
#include "engine/ByteRange.h"
#include "engine/StreamPath.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    for (const int64_t fileSize : {int64_t(0), int64_t(1), int64_t(1000), int64_t(1) << 40}) {
        const ByteRange range = ByteRange::fromHeader(text, fileSize);
        if (range.kind == ByteRange::Kind::Partial
            && (range.first < 0 || range.length <= 0 || range.first + range.length > fileSize))
            __builtin_trap();
    }
    if (const auto path = StreamPath::fromEncoded(text)) {
        if (path->find("..") != std::string::npos && (*path == ".." || path->starts_with("../")
                                                      || path->find("/../") != std::string::npos
                                                      || path->ends_with("/..")))
            __builtin_trap();
        if (path->starts_with('/') || path->find('\\') != std::string::npos || path->find('\0') != std::string::npos)
            __builtin_trap();
        StreamPath::encode(*path);
    }
    StreamPath::normalise(text);
    return 0;
}

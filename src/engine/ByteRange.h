#pragma once

#include <cstdint>
#include <string_view>

// The part of a file a request asks for, from its "Range" header and the file size.
// Only single "bytes=" ranges are honoured; anything else (several ranges, other units,
// text that is not a range) is answered with the whole file, as HTTP allows a server to
// ignore Range. A well-formed range that starts at or past the end is unsatisfiable.
struct ByteRange
{
    enum class Kind { Whole, Partial, Unsatisfiable };

    Kind kind = Kind::Whole;
    int64_t first = 0;  // first byte served
    int64_t length = 0; // bytes served

    static ByteRange fromHeader(std::string_view header, int64_t fileSize);
};

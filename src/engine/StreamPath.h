#pragma once

#include <optional>
#include <string>
#include <string_view>

// The file path of a stream request, confined below the served folder.
//
// The raw path (still percent-encoded, as it came on the request line) is decoded exactly
// once and normalised. Anything that could name a place outside the folder is refused:
// ".." segments, absolute or drive paths, backslashes, NULs and encoded separators
// ("%2F", "%5C"), which would otherwise let a decoded name smuggle in a path boundary.
namespace StreamPath {
// Normalised relative path ("a/b.mkv", no empty or "." segments), or nothing when refused.
std::optional<std::string> fromEncoded(std::string_view encoded);
// Normalises an already decoded relative path with the same rules; "" stays "".
std::optional<std::string> normalise(std::string_view decoded);
// Percent-encodes every byte outside the unreserved set, keeping "/" as the separator.
std::string encode(std::string_view path);
}

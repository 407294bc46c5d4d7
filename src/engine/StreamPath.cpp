/*
 * Converts between the encoded path of a request and a plain relative path. fromEncoded() decodes
 * first and normalises second, so the checks see the real characters: "%2e%2e" is refused just
 * like "..". encode() is the way back, for building URLs.
 */
#include "engine/StreamPath.h"


namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percentDecode(std::string_view encoded)
{
    std::string decoded;
    decoded.reserve(encoded.size());
    for (size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            decoded += encoded[i];
            continue;
        }
        // Both hex digits must be there: "%4" at the end is refused, while in "%41" the last
        // index, 2, is still inside.
        if (i + 2 >= encoded.size())
            return std::nullopt;
        const int high = hexValue(encoded[i + 1]);
        const int low = hexValue(encoded[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        const char byte = char(high * 16 + low);
        // Refused here because normalise() could not tell a decoded "/" from a real separator.
        if (byte == '/' || byte == '\\')
            return std::nullopt;
        decoded += byte;
        i += 2;
    }
    return decoded;
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool isDriveSegment(std::string_view segment)
{
    return segment.size() >= 2 && isAsciiLetter(segment[0]) && segment[1] == ':';
}

}

namespace StreamPath {

std::optional<std::string> normalise(std::string_view decoded)
{
    if (!decoded.empty() && decoded.front() == '/')
        return std::nullopt;
    if (decoded.find('\\') != std::string_view::npos || decoded.find('\0') != std::string_view::npos)
        return std::nullopt;

    std::string normalised;
    bool first = true;
    size_t start = 0;
    // `start` may equal the size, which gives an empty last segment that is skipped. This covers
    // "" and a trailing slash: "a//b/" becomes "a/b".
    while (start <= decoded.size()) {
        size_t end = decoded.find('/', start);
        if (end == std::string_view::npos)
            end = decoded.size();
        const std::string_view segment = decoded.substr(start, end - start);
        start = end + 1;
        if (segment.empty() || segment == ".")
            continue;
        // `first` stays true across skipped segments, so "./C:/x" is refused as well as "C:/x".
        if (segment == ".." || (first && isDriveSegment(segment)))
            return std::nullopt;
        if (!first)
            normalised += '/';
        normalised += segment;
        first = false;
    }
    return normalised;
}

std::optional<std::string> fromEncoded(std::string_view encoded)
{
    const std::optional<std::string> decoded = percentDecode(encoded);
    if (!decoded)
        return std::nullopt;
    std::optional<std::string> path = normalise(*decoded);
    // An empty path would name the folder itself, not a file in it.
    if (!path || path->empty())
        return std::nullopt;
    return path;
}

std::string encode(std::string_view path)
{
    static const char Hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(path.size() * 3);
    for (const char c : path) {
        // Unsigned, so that bytes from 0x80 up give table indexes from 0 to 15: 0xE1 becomes
        // "%E1".
        const auto byte = static_cast<unsigned char>(c);
        if (isAsciiLetter(c) || isAsciiDigit(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += Hex[byte >> 4];
            encoded += Hex[byte & 0xF];
        }
    }
    return encoded;
}

}

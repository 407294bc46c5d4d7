/*
 * Turns the text of an HTTP Range header and a file size into the one span to send. Text that does
 * not parse as a single byte range, a list of ranges included, falls back to the whole file, while
 * a readable range that holds no byte of the file is unsatisfiable. Suffixes and explicit starts
 * take separate paths, and both are cut to the file's size.
 */
#include "engine/ByteRange.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>

namespace {

// Digits only. A number too large for int64_t counts as the largest one: as a byte
// position it lies past the end of any file all the same.
std::optional<int64_t> parseNumber(std::string_view text)
{
    // all_of holds for empty text, hence the separate check. The digit test also keeps out a minus
    // sign, which from_chars would accept, and trailing letters, at which it would merely stop.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range)
        return std::numeric_limits<int64_t>::max();
    return value;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

}

ByteRange ByteRange::fromHeader(std::string_view header, int64_t fileSize)
{
    const ByteRange whole{Kind::Whole, 0, fileSize};
    const ByteRange unsatisfiable{Kind::Unsatisfiable, 0, 0};

    header = trimmed(header);
    constexpr std::string_view Unit = "bytes=";
    if (header.substr(0, Unit.size()) != Unit)
        return whole;
    const std::string_view rangeSet = trimmed(header.substr(Unit.size()));
    const size_t dash = rangeSet.find('-');
    if (rangeSet.find(',') != std::string_view::npos || dash == std::string_view::npos)
        return whole;
    const std::string_view firstText = trimmed(rangeSet.substr(0, dash));
    const std::string_view lastText = trimmed(rangeSet.substr(dash + 1));

    if (firstText.empty()) { // suffix: the last N bytes
        const auto suffix = parseNumber(lastText);
        if (!suffix)
            return whole;
        if (*suffix == 0 || fileSize == 0)
            return unsatisfiable;
        // For a file of 1000 bytes, "-300" gives start 700 and length 300, and "-5000" gives all
        // 1000 bytes from 0.
        const int64_t length = std::min(*suffix, fileSize);
        return {Kind::Partial, fileSize - length, length};
    }

    const auto first = parseNumber(firstText);
    if (!first)
        return whole;
    int64_t last = fileSize - 1;
    if (!lastText.empty()) {
        const auto parsedLast = parseNumber(lastText);
        // A backward range such as "5-2" counts as malformed, not as unsatisfiable.
        if (!parsedLast || *parsedLast < *first)
            return whole;
        // "900-5000" of 1000 bytes ends at 999, which gives a length of 100.
        last = std::min(*parsedLast, fileSize - 1);
    }
    // Also catches the empty file, where `last` may be -1; past this point the length is at least
    // 1.
    if (*first >= fileSize)
        return unsatisfiable;
    return {Kind::Partial, *first, last - *first + 1};
}

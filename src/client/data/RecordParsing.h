#pragma once

#include <simdjson.h>

#include <string_view>

// simdjson reads up to SIMDJSON_PADDING bytes past the end of its input. A record cut out
// of a longer text is parsed in place when that much of the text follows it, else from a
// padded copy kept in `copy`, which must outlive the document.
inline simdjson::simdjson_result<simdjson::ondemand::document> iterateRecord(simdjson::ondemand::parser &parser,
                                                                          std::string_view record,
                                                                          const char *textEnd,
                                                                          simdjson::padded_string &copy)
{
    // Only the padding is announced: simdjson does more work for a larger capacity.
    const size_t capacity = record.size() + simdjson::SIMDJSON_PADDING;
    if (size_t(textEnd - record.data()) >= capacity)
        return parser.iterate(record.data(), record.size(), capacity);
    copy = simdjson::padded_string(record);
    return parser.iterate(copy);
}

#pragma once

#include "engine/Storage.h"

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// One request as the engine's routes see it: method, raw target (still percent-encoded),
// header fields and the whole body.
using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;

// One answer of the engine's routes. The body is either the short text in `body` or the
// bytes [first, first + length) of `file`, streamed in pieces. The server adds
// Content-Length and Connection itself, and leaves the body out when answering HEAD.
struct HttpResponse
{
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::shared_ptr<StoredFile> file;
    int64_t first = 0;
    int64_t length = 0;

    static HttpResponse text(int status, std::string body)
    {
        HttpResponse response;
        response.status = status;
        response.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
        response.body = std::move(body);
        return response;
    }

    int64_t bodyLength() const { return file ? length : int64_t(body.size()); }
};

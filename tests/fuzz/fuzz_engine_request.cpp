// A request as the engine reads it from a connection: parsed with the connection's limits,
// then answered by the server (token, asset tag, path and range checks, the play switch).
#include "engine/EngineServer.h"

#include <boost/beast/http/parser.hpp>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static EngineServer server([] {
        EngineConfig config;
        config.token = "token";
        config.assetTag = "tag";
        config.credentialsKey = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=");
        config.memoryCacheBytes = 1 << 20;
        return config;
    }());
    namespace http = boost::beast::http;
    http::request_parser<http::string_body> parser;
    parser.header_limit(16 * 1024);  // as HttpsConnection
    parser.body_limit(1024 * 1024);
    parser.eager(true);
    boost::beast::error_code error;
    size_t offset = 0;
    while (offset < size && !parser.is_done()) {
        const size_t used = parser.put(boost::asio::buffer(data + offset, size - offset), error);
        if (error)
            return 0;
        if (used == 0)
            break;
        offset += used;
    }
    if (!parser.is_done())
        return 0;
    server.handle(parser.get(), false);
    return 0;
}

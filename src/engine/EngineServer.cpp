/*
 * Routes the engine's HTTPS requests: a play request swaps the storage being served, and a stream
 * request opens a file in it and describes the bytes to send. bind() must succeed before serve(),
 * which blocks until the server stops. Handlers may run concurrently, so the current storage and
 * its key sit behind m_storageMutex, while m_serverMutex covers the server and disk cache pointers
 * against the shutdown thread. A handler that would have to wait returns nothing and is called
 * again with `mayWait` true.
 */
#include "engine/EngineServer.h"

#include "common/Digest.h"
#include "engine/ByteRange.h"
#include "engine/DiskCache.h"
#include "engine/HttpsServer.h"
#include "engine/LocalStorage.h"
#include "engine/OriginStorage.h"
#include "engine/SelfSignedCertificate.h"
#include "engine/StreamPath.h"

#include <openssl/crypto.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QUrl>

#include <cstdio>

// The second category starts at info level, so the line handle() writes for each answer shows only
// when logging rules turn debug output on.
Q_LOGGING_CATEGORY(lcEngine, "engine")
Q_LOGGING_CATEGORY(lcHttp, "engine.http", QtInfoMsg)

namespace {

namespace http = boost::beast::http;

constexpr std::string_view PlayPath = "/api/play";
constexpr std::string_view StreamPrefix = "/stream/";

// CRYPTO_memcmp takes the same time wherever the first difference lies, so timing does not tell
// how much of a guess was right. It needs equal lengths, hence the size check first. Two empty
// strings match; EngineConfig::fromJson refuses an empty token or asset tag, so a missing value
// cannot pass.
bool equalsSecret(std::string_view given, std::string_view expected)
{
    return given.size() == expected.size()
           && CRYPTO_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

HttpResponse refuse(int status, const char *reason)
{
    return HttpResponse::text(status, reason);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // Setting bit 0x20 turns 'A' to 'F' into 'a' to 'f', so one range check serves both cases.
    c = char(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Percent-decodes a query component ("+" is a blank); a broken escape stays as it is.
std::string decodeQueryComponent(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            // "%41" gives 4 * 16 + 1 = 65, an 'A'. The bounds test keeps both digits inside the
            // text, so a trailing "%4" is copied literally.
            decoded += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0
                   && hexValue(text[i + 2]) >= 0) {
            decoded += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// The decoded value of the first query member called `name`; "" when there is none.
std::string queryValue(std::string_view target, std::string_view name)
{
    const size_t question = target.find('?');
    if (question == std::string_view::npos)
        return {};
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        // The query is split before anything is decoded, so an encoded "%26" inside a value does
        // not end the member.
        const size_t amp = query.find('&');
        const std::string_view member = query.substr(0, amp);
        const size_t equals = member.find('=');
        // Names are compared decoded: "t%6Fken=x" matches "token". A member without "=" counts as
        // present with an empty value.
        if (decodeQueryComponent(member.substr(0, equals)) == name)
            return equals == std::string_view::npos ? std::string() : decodeQueryComponent(member.substr(equals + 1));
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    }
    return {};
}

// The first field called `name` (in any letter case); "" when there is none.
std::string_view headerValue(const HttpRequest &request, std::string_view name)
{
    const auto found = request.find(boost::beast::string_view(name.data(), name.size()));
    if (found == request.end())
        return {};
    // The view points into the request's own storage and must not outlive it.
    const boost::beast::string_view value = found->value();
    return {value.data(), value.size()};
}

std::string mediaTypeFor(const std::string &path)
{
    static const std::pair<const char *, const char *> Types[] = {
        {".mkv", "video/x-matroska"}, {".mk3d", "video/x-matroska"}, {".mka", "audio/x-matroska"},
        {".mp4", "video/mp4"},        {".m4v", "video/mp4"},         {".m4a", "audio/mp4"},
        {".webm", "video/webm"},      {".ts", "video/mp2t"},         {".m2ts", "video/mp2t"},
        {".mts", "video/mp2t"},       {".mov", "video/quicktime"},   {".avi", "video/x-msvideo"},
        {".flv", "video/x-flv"},      {".wmv", "video/x-ms-wmv"},    {".mpg", "video/mpeg"},
        {".mpeg", "video/mpeg"},      {".ogv", "video/ogg"},         {".3gp", "video/3gpp"},
        {".m3u8", "application/vnd.apple.mpegurl"},
        {".srt", "application/x-subrip"}, {".ass", "text/x-ssa"}, {".vtt", "text/vtt"},
    };
    const size_t dot = path.rfind('.');
    // The last dot counts only within the last path segment: "a.b/movie" has no extension, while
    // "Film.MKV" is looked up as ".mkv".
    if (dot != std::string::npos && path.find('/', dot) == std::string::npos) {
        std::string extension = path.substr(dot);
        for (char &c : extension)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        for (const auto &[known, type] : Types) {
            if (extension == known)
                return type;
        }
    }
    return "application/octet-stream";
}

}

// m_credentialsBox reads m_config, which works because the header declares m_config first; members
// are initialised in declaration order, not in the order written here.
EngineServer::EngineServer(EngineConfig config)
    : m_config(std::move(config)), m_credentialsBox(SecretBox::fromBase64Key(m_config.credentialsKey))
{
}

// Defined here, where DiskCache and HttpsServer are complete types, as their unique_ptr members
// require. Members are destroyed in reverse order, so m_storage, which may have been given a raw
// pointer to the disk cache, is released before m_diskCache.
EngineServer::~EngineServer() = default;

// Builds everything in local variables and publishes it only once the port is bound. Any earlier
// return destroys what was made so far, including the disk cache's file, and leaves m_server null.
bool EngineServer::bind()
{
    const SelfSignedCertificate certificate(m_config.assetTag);
    if (!certificate.isValid()) {
        qCCritical(lcEngine) << "cannot create the TLS certificate";
        return false;
    }
    auto server = std::make_unique<HttpsServer>(certificate.certificate(), certificate.key(),
                                                [this](const HttpRequest &request, bool mayWait) {
                                                    return handle(request, mayWait);
                                                });
    if (!server->isValid()) {
        qCCritical(lcEngine) << "cannot set up TLS";
        return false;
    }
    std::unique_ptr<DiskCache> diskCache;
    // A disk cache that cannot be made is only a warning: the pointer stays null, which ChunkCache
    // accepts as having no disk tier.
    if (m_config.diskCacheBytes > 0) {
        diskCache = DiskCache::create(m_config.diskCacheBytes, OriginStorage::ChunkSize);
        if (!diskCache)
            qCWarning(lcEngine) << "disk cache unavailable; caching in memory only";
    }
    if (!server->listen("127.0.0.1", m_config.port)) {
        qCCritical(lcEngine) << "cannot listen on 127.0.0.1 port" << m_config.port;
        return false;
    }
    // Published whole, under the lock: stop() may come from the shutdown thread at any time.
    const std::lock_guard lock(m_serverMutex);
    m_server = std::move(server);
    m_diskCache = std::move(diskCache);
    return true;
}

void EngineServer::serve()
{
    // Covers a stop() that came before there was a server to stop.
    if (m_stopRequested)
        return;
    qCInfo(lcEngine).nospace().noquote() << "listening on https://127.0.0.1:" << m_server->port();
    // The same on standard output, whatever the log settings: the starter waits for this line.
    std::printf("listening on https://127.0.0.1:%d\n", int(m_server->port()));
    // Standard output is usually block-buffered when it is a pipe, so without the flush the line
    // could sit in the buffer while the starter waits.
    std::fflush(stdout);
    m_server->run();
}

void EngineServer::stop()
{
    // Set before looking for the server: if bind() has not published one yet, the flag is all that
    // tells serve() to return.
    m_stopRequested = true;
    const std::lock_guard lock(m_serverMutex);
    if (m_server)
        m_server->stop();
}

void EngineServer::removeDiskCache()
{
    const std::lock_guard lock(m_serverMutex);
    // Closed rather than destroyed, because storages are created with a raw pointer to this
    // object. After close() its get() finds nothing and its put() does nothing.
    if (m_diskCache)
        m_diskCache->close();
}

// Hands out a shared_ptr copy, so a request keeps its storage alive even when a switch replaces it
// meanwhile.
std::shared_ptr<Storage> EngineServer::currentStorage()
{
    std::lock_guard lock(m_storageMutex);
    return m_storage;
}

std::optional<HttpResponse> EngineServer::handle(const HttpRequest &request, bool mayWait)
{
    const std::string_view target(request.target().data(), request.target().size());
    // Without a "?" find() gives npos and the whole target is the path.
    const std::string_view path = target.substr(0, target.find('?'));
    const http::verb method = request.method();
    std::optional<HttpResponse> response;
    if (path == PlayPath && method == http::verb::post) {
        // A switch may wait for the storage it replaces to finish its reads.
        if (mayWait)
            response = handlePlay(request);
    } else if (path.starts_with(StreamPrefix) && (method == http::verb::get || method == http::verb::head)) {
        response = handleStream(request, mayWait);
    } else {
        response = refuse(404, "not found");
    }
    // Logs only the part before "?", since the query of a stream request carries the token.
    if (response)
        qCDebug(lcHttp) << request.method_string().data() << QByteArray(path.data(), qsizetype(path.size()))
                        << response->status;
    return response;
}

// Checks the token, opens the sealed credentials, and builds the new storage before touching the
// current one, so any refusal leaves the old storage in service.
HttpResponse EngineServer::handlePlay(const HttpRequest &request)
{
    if (!equalsSecret(headerValue(request, "X-Asset-Tag"), m_config.token))
        return refuse(403, "forbidden");

    // Text that is not JSON gives a null document whose object() is empty, so the lookups are
    // harmless before the isObject() check.
    const QJsonDocument body = QJsonDocument::fromJson(QByteArray::fromStdString(request.body()));
    const QJsonValue sealed = body.object().value(u"encrypted_sa");
    const QJsonValue folderValue = body.object().value(u"folder_id");
    if (!body.isObject() || !sealed.isString() || !folderValue.isString())
        return refuse(400, "bad request: expected a JSON object with encrypted_sa and folder_id");

    const std::optional<QByteArray> plain = m_credentialsBox.open(sealed.toString());
    if (!plain)
        return refuse(400, "cannot open the storage credentials");
    const QJsonDocument credentialsDocument = QJsonDocument::fromJson(*plain);
    const QJsonObject credentials = credentialsDocument.object();
    if (!credentialsDocument.isObject())
        return refuse(400, "the storage credentials are not a JSON object");
    const std::optional<std::string> folder = StreamPath::normalise(folderValue.toString().toStdString());
    if (!folder)
        return refuse(400, "bad folder id");

    // Hashing the opened text keeps the credentials themselves out of m_storageKey. The hex digest
    // contains no newline, so digest and folder cannot run together ambiguously. The same JSON
    // with different spacing counts as another storage.
    const std::string key = Digest::sha256Hex(*plain).toStdString() + '\n' + *folder;
    {
        // The lock is dropped before the new storage is built, so streams can go on meanwhile. Two
        // overlapping switches may both build one, and the last to reach the assignment below
        // wins.
        std::lock_guard lock(m_storageMutex);
        if (m_storage && key == m_storageKey)
            return HttpResponse::text(200, "ok"); // same storage: keep its caches
    }

    const QString type = credentials.value(u"type").toString();
    std::shared_ptr<Storage> storage;
    if (type == u"http") {
        const QUrl baseUrl(credentials.value(u"base_url").toString(), QUrl::StrictMode);
        const std::string accessKey = credentials.value(u"access_key").toString().toStdString();
        storage = OriginStorage::create(baseUrl, accessKey, *folder, m_config.memoryCacheBytes,
                                        m_diskCache.get());
        if (!storage)
            return refuse(400, "bad storage base_url");
    } else if (type == u"local") {
        const QString root = credentials.value(u"root").toString();
        if (!QDir::isAbsolutePath(root))
            return refuse(400, "the storage root must be an absolute folder");
        // Root "/media" and folder "films" give "/media/films".
        storage = LocalStorage::create(root + u'/' + QString::fromStdString(*folder));
        if (!storage)
            return refuse(404, "storage folder not found");
    } else {
        return refuse(400, "unknown storage type");
    }

    {
        // Storage and key change under one lock, so the comparison above cannot pair the new key
        // with the old storage.
        std::lock_guard lock(m_storageMutex);
        m_storage = std::move(storage);
        m_storageKey = key;
    }
    qCInfo(lcEngine).noquote() << "now serving" << type << "storage";
    return HttpResponse::text(200, "ok");
}

// Expects a target that begins with StreamPrefix, as handle() ensures; on a shorter path the
// substr() below would throw.
std::optional<HttpResponse> EngineServer::handleStream(const HttpRequest &request, bool mayWait)
{
    const std::string_view target(request.target().data(), request.target().size());
    if (!equalsSecret(queryValue(target, "token"), m_config.token)
        || !equalsSecret(headerValue(request, "X-Asset-Tag"), m_config.assetTag))
        return refuse(403, "forbidden");

    // The raw request target: decoding must happen exactly once, and encoded separators
    // must still be visible as such.
    const std::string_view rawPath = target.substr(0, target.find('?'));
    const std::optional<std::string> path = StreamPath::fromEncoded(rawPath.substr(StreamPrefix.size()));
    if (!path)
        return refuse(403, "forbidden path");

    const std::shared_ptr<Storage> storage = currentStorage();
    if (!storage)
        return refuse(503, "not configured");
    // An empty result from openAtOnce() is passed up, so that the request is repeated where
    // waiting is allowed. A result without a file is a final answer carrying its own status.
    std::optional<Storage::Opened> opened = mayWait ? storage->open(*path) : storage->openAtOnce(*path);
    if (!opened)
        return std::nullopt;
    if (!opened->file)
        return refuse(opened->status, opened->status == 404 ? "not found" : "unavailable");

    HttpResponse response;
    response.file = std::move(opened->file);
    const int64_t size = response.file->size();
    const auto rangeHeader = request.find(http::field::range);
    const ByteRange range = rangeHeader != request.end()
                                ? ByteRange::fromHeader({rangeHeader->value().data(), rangeHeader->value().size()}, size)
                                : ByteRange{ByteRange::Kind::Whole, 0, size};
    response.headers.emplace_back("Accept-Ranges", "bytes");
    switch (range.kind) {
    case ByteRange::Kind::Unsatisfiable:
        response.file.reset();
        response.status = 416;
        response.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
        return response;
    case ByteRange::Kind::Partial:
        response.status = 206;
        // The end in Content-Range is inclusive, hence the - 1: first 500 and length 500 of 1000
        // bytes give "bytes 500-999/1000".
        response.headers.emplace_back("Content-Range", "bytes " + std::to_string(range.first) + '-'
                                                           + std::to_string(range.first + range.length - 1) + '/'
                                                           + std::to_string(size));
        break;
    case ByteRange::Kind::Whole:
        response.status = 200;
        break;
    }
    response.headers.emplace_back("Content-Type", mediaTypeFor(*path));
    // The connection reads exactly this span of the file, and bodyLength() takes Content-Length
    // from it, so it must agree with the Content-Range above.
    response.first = range.first;
    response.length = range.length;
    return response;
}

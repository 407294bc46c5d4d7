#include "engine/EngineServer.h"

#include "common/Digest.h"
#include "common/WideBacklogServer.h"
#include "engine/ByteRange.h"
#include "engine/DiskCache.h"
#include "engine/LocalStorage.h"
#include "engine/OriginStorage.h"
#include "engine/SelfSignedCertificate.h"
#include "engine/StreamPath.h"

#include <httplib.h>
#include <openssl/crypto.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QUrl>

Q_LOGGING_CATEGORY(lcEngine, "engine")
Q_LOGGING_CATEGORY(lcHttp, "engine.http", QtInfoMsg)

namespace {

constexpr std::string_view StreamPrefix = "/stream/";
constexpr size_t WorkerThreads = 64;
constexpr size_t MaxRequestsPerConnection = 1000;
// A paused player stops reading; its connection must survive the pause rather than be
// cut short, so writes may wait long.
constexpr time_t WriteTimeoutSeconds = 600;
constexpr size_t MaxPlayBodySize = 1024 * 1024;

using HttpsServer = WideBacklogServer<httplib::SSLServer>;

bool equalsSecret(const std::string &given, const std::string &expected)
{
    return given.size() == expected.size()
           && CRYPTO_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

void refuse(httplib::Response &response, int status, const char *reason)
{
    response.status = status;
    response.set_content(reason, "text/plain; charset=utf-8");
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

EngineServer::EngineServer(EngineConfig config)
    : m_config(std::move(config)), m_credentialsBox(SecretBox::fromBase64Key(m_config.credentialsKey))
{
}

EngineServer::~EngineServer() = default;

bool EngineServer::bind()
{
    const SelfSignedCertificate certificate(m_config.assetTag);
    if (!certificate.isValid()) {
        qCCritical(lcEngine) << "cannot create the TLS certificate";
        return false;
    }
    auto server = std::make_unique<HttpsServer>(certificate.certificate(), certificate.key());
    HttpsServer &https = *server;
    m_server = std::move(server);
    if (!m_server->is_valid()) {
        qCCritical(lcEngine) << "cannot set up TLS";
        return false;
    }
    if (m_config.diskCacheBytes > 0) {
        m_diskCache = DiskCache::create(m_config.diskCacheBytes, OriginStorage::ChunkSize);
        if (!m_diskCache)
            qCWarning(lcEngine) << "disk cache unavailable; caching in memory only";
    }

    m_server->new_task_queue = [] { return new httplib::ThreadPool(WorkerThreads); };
    m_server->set_keep_alive_max_count(MaxRequestsPerConnection);
    m_server->set_write_timeout(WriteTimeoutSeconds);
    m_server->set_tcp_nodelay(true);
    m_server->set_payload_max_length(MaxPlayBodySize);
    // This cpp-httplib version slices every response body by the request's Range itself,
    // without checking it against the body size (it reads past the end of short bodies and
    // error texts). Ranges are answered here instead, so its parsed copy is dropped. The
    // request object is a mutable local of the server; only the handler view is const.
    m_server->set_pre_routing_handler([](const httplib::Request &request, httplib::Response &) {
        const_cast<httplib::Request &>(request).ranges.clear();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    m_server->set_exception_handler([](const httplib::Request &, httplib::Response &response,
                                       std::exception_ptr) {
        refuse(response, 500, "internal error");
    });
    m_server->set_logger([](const httplib::Request &request, const httplib::Response &response) {
        const std::string path = request.target.substr(0, request.target.find('?'));
        qCDebug(lcHttp) << request.method.c_str() << path.c_str() << response.status;
    });
    m_server->Post("/api/play", [this](const httplib::Request &request, httplib::Response &response) {
        handlePlay(request, response);
    });
    m_server->Get(R"(/stream/.*)", [this](const httplib::Request &request, httplib::Response &response) {
        handleStream(request, response);
    });

    if (!m_server->bind_to_port("127.0.0.1", m_config.port)) {
        qCCritical(lcEngine) << "cannot listen on 127.0.0.1 port" << m_config.port;
        return false;
    }
    https.widenBacklog();
    return true;
}

void EngineServer::serve()
{
    if (m_stopRequested)
        return;
    qCInfo(lcEngine).nospace().noquote() << "listening on https://127.0.0.1:" << m_config.port;
    m_server->listen_after_bind();
}

void EngineServer::stop()
{
    m_stopRequested = true;
    if (m_server)
        m_server->stop();
}

void EngineServer::removeDiskCache()
{
    if (m_diskCache)
        m_diskCache->close();
}

std::shared_ptr<Storage> EngineServer::currentStorage()
{
    std::lock_guard lock(m_storageMutex);
    return m_storage;
}

void EngineServer::handlePlay(const httplib::Request &request, httplib::Response &response)
{
    if (!equalsSecret(request.get_header_value("X-Asset-Tag"), m_config.token))
        return refuse(response, 403, "forbidden");

    const QJsonDocument body = QJsonDocument::fromJson(QByteArray::fromStdString(request.body));
    const QJsonValue sealed = body.object().value(u"encrypted_sa");
    const QJsonValue folderValue = body.object().value(u"folder_id");
    if (!body.isObject() || !sealed.isString() || !folderValue.isString())
        return refuse(response, 400, "bad request: expected a JSON object with encrypted_sa and folder_id");

    const std::optional<QByteArray> plain = m_credentialsBox.open(sealed.toString());
    if (!plain)
        return refuse(response, 400, "cannot open the storage credentials");
    const QJsonDocument credentialsDocument = QJsonDocument::fromJson(*plain);
    const QJsonObject credentials = credentialsDocument.object();
    if (!credentialsDocument.isObject())
        return refuse(response, 400, "the storage credentials are not a JSON object");
    const std::optional<std::string> folder = StreamPath::normalise(folderValue.toString().toStdString());
    if (!folder)
        return refuse(response, 400, "bad folder id");

    const std::string key = Digest::sha256Hex(*plain).toStdString() + '\n' + *folder;
    {
        std::lock_guard lock(m_storageMutex);
        if (m_storage && key == m_storageKey) {
            response.set_content("ok", "text/plain; charset=utf-8");
            return; // same storage: keep its caches
        }
    }

    const QString type = credentials.value(u"type").toString();
    std::shared_ptr<Storage> storage;
    if (type == u"http") {
        const QUrl baseUrl(credentials.value(u"base_url").toString(), QUrl::StrictMode);
        const std::string accessKey = credentials.value(u"access_key").toString().toStdString();
        storage = OriginStorage::create(baseUrl, accessKey, *folder, m_config.memoryCacheBytes,
                                        m_diskCache.get());
        if (!storage)
            return refuse(response, 400, "bad storage base_url");
    } else if (type == u"local") {
        const QString root = credentials.value(u"root").toString();
        if (!QDir::isAbsolutePath(root))
            return refuse(response, 400, "the storage root must be an absolute folder");
        storage = LocalStorage::create(root + u'/' + QString::fromStdString(*folder));
        if (!storage)
            return refuse(response, 404, "storage folder not found");
    } else {
        return refuse(response, 400, "unknown storage type");
    }

    {
        std::lock_guard lock(m_storageMutex);
        m_storage = std::move(storage);
        m_storageKey = key;
    }
    qCInfo(lcEngine).noquote() << "now serving" << type << "storage";
    response.set_content("ok", "text/plain; charset=utf-8");
}

void EngineServer::handleStream(const httplib::Request &request, httplib::Response &response)
{
    if (!equalsSecret(request.get_param_value("token"), m_config.token)
        || !equalsSecret(request.get_header_value("X-Asset-Tag"), m_config.assetTag))
        return refuse(response, 403, "forbidden");

    // The raw request target, not httplib's decoded path: decoding must happen exactly once,
    // and encoded separators must still be visible as such.
    const std::string_view target(request.target);
    const std::string_view rawPath = target.substr(0, target.find('?'));
    if (!rawPath.starts_with(StreamPrefix))
        return refuse(response, 403, "forbidden path");
    const std::optional<std::string> path = StreamPath::fromEncoded(rawPath.substr(StreamPrefix.size()));
    if (!path)
        return refuse(response, 403, "forbidden path");

    const std::shared_ptr<Storage> storage = currentStorage();
    if (!storage)
        return refuse(response, 503, "not configured");
    Storage::Opened opened = storage->open(*path);
    if (!opened.file)
        return refuse(response, opened.status, opened.status == 404 ? "not found" : "unavailable");

    const std::shared_ptr<StoredFile> file = std::move(opened.file);
    const int64_t size = file->size();
    const ByteRange range = request.has_header("Range")
                                ? ByteRange::fromHeader(request.get_header_value("Range"), size)
                                : ByteRange{ByteRange::Kind::Whole, 0, size};
    response.set_header("Accept-Ranges", "bytes");
    switch (range.kind) {
    case ByteRange::Kind::Unsatisfiable:
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(size));
        return;
    case ByteRange::Kind::Partial:
        response.status = 206;
        response.set_header("Content-Range", "bytes " + std::to_string(range.first) + '-'
                                                 + std::to_string(range.first + range.length - 1)
                                                 + '/' + std::to_string(size));
        break;
    case ByteRange::Kind::Whole:
        response.status = 200;
        break;
    }
    if (range.length == 0) {
        response.set_content("", mediaTypeFor(*path));
        return;
    }
    const int64_t first = range.first;
    response.set_content_provider(
        size_t(range.length), mediaTypeFor(*path),
        [file, first](size_t offset, size_t length, httplib::DataSink &sink) {
            // All of the rest in one call: the file then knows how far ahead to read.
            return file->read(first + int64_t(offset), int64_t(length), sink.write);
        });
}

#pragma once

#include <QString>

#include <optional>

namespace httplib {
class Server;
struct Request;
struct Response;
}
struct BackendContext;

// Files: public poster images under /media/posters, and the episode storage the engine
// reads under /storage/<folder>/<path> (a bearer storage credential that opens that one
// file; byte ranges). Paths never leave their folder: no "..", no hidden names, no
// symbolic links pointing outside.
class StorageApi
{
public:
    explicit StorageApi(BackendContext &context);
    void registerRoutes(httplib::Server &server);

    // The canonical file under `root` for a relative path, or none when the path is unsafe
    // or names no regular file.
    static std::optional<QString> confinedFile(const QString &root, const QString &relativePath);

private:
    void poster(const httplib::Request &req, httplib::Response &res);
    void episodeFile(const httplib::Request &req, httplib::Response &res);
    static void sendFile(const httplib::Request &req, httplib::Response &res, const QString &path);

    BackendContext &m_context;
};

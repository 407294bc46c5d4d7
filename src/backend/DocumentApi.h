#pragma once

#include <QJsonObject>
#include <QString>

namespace httplib {
class Server;
struct Request;
struct Response;
}
struct BackendContext;

// The document REST subset: GET and PATCH (with updateMask.fieldPaths) of one document.
// Access rules: "app_config" documents are public to read and closed to writes; "users/{uid}"
// is readable by its owner only, who may write `player_settings` and nothing else (the
// rest of the user document is owned by the server).
class DocumentApi
{
public:
    explicit DocumentApi(BackendContext &context);
    void registerRoutes(httplib::Server &server);

private:
    enum class Access { Read, Write };
    // Answers the refusal itself and returns false when the caller may not go on.
    bool allowed(const httplib::Request &req, httplib::Response &res, const QString &collection,
                 const QString &id, Access access) const;
    void get(const httplib::Request &req, httplib::Response &res);
    void patch(const httplib::Request &req, httplib::Response &res);
    QString documentName(const QString &collection, const QString &id) const;
    QJsonObject documentJson(const QString &collection, const QString &id, const QJsonObject &fields,
                             qint64 createMs, qint64 updateMs) const;

    BackendContext &m_context;
};

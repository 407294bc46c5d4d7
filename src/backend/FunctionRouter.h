#pragma once

#include "backend/UserStore.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <optional>

namespace httplib {
class Server;
struct Request;
struct Response;
}
struct BackendContext;

// Registers backend functions at "/<name>" and does what every call shares: the callable
// envelope ({"data": ...} in, {"result": ...} or {"error": {...}} out), the bearer token,
// the request signature, the sync challenge, and turning FunctionError into its status.
class FunctionRouter
{
public:
    struct Call
    {
        const httplib::Request &request;
        QJsonObject data;                  // POST only
        std::optional<UserStore::User> user; // set whenever a valid token came along
    };
    using Handler = std::function<QJsonValue(const Call &)>;
    using RawHandler = std::function<QByteArray(const Call &)>;

    enum class Auth {
        None,             // no token needed
        User,             // a valid ID token
        SignedUser,       // ID token and "X-Client-Signature"
        ChallengedUser,   // ID token and a solved sync challenge
    };

    static constexpr qint64 SignatureWindowMs = 5 * 60 * 1000;

    FunctionRouter(BackendContext &context, httplib::Server &server);

    // POST callable: the result is wrapped as {"result": ...}.
    void callable(const QString &name, Auth auth, Handler handler);
    // GET: the result object is the whole body.
    void get(const QString &name, Auth auth, Handler handler);
    // GET whose handler writes the JSON body text itself (large answers).
    void getRaw(const QString &name, Auth auth, RawHandler handler);

    // "T:H" with H = SHA-256 hex of name + T + client API key and T within the window.
    static bool isValidSignature(const QString &header, const QString &functionName, const QString &apiKey,
                                 qint64 nowMs);

private:
    using Responder = std::function<void(const Call &, httplib::Response &)>;
    void route(const QString &name, Auth auth, bool isCallable, Responder respond);
    void serve(const QString &name, Auth auth, bool isCallable, const Responder &respond,
               const httplib::Request &req, httplib::Response &res);
    // Throws FunctionError when the request lacks what `auth` demands.
    void authorise(const QString &name, Auth auth, Call &call);

    BackendContext &m_context;
    httplib::Server &m_server;
};

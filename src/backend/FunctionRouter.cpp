#include "backend/FunctionRouter.h"

#include "backend/BackendContext.h"
#include "backend/BearerAuth.h"
#include "backend/DataFolder.h"
#include "backend/DocumentStore.h"
#include "backend/FunctionError.h"
#include "backend/HttpReply.h"
#include "backend/NonceStore.h"
#include "common/Clock.h"
#include "common/Digest.h"

#include <QDateTime>
#include <QLoggingCategory>

#include <openssl/crypto.h>

#include <httplib.h>

Q_LOGGING_CATEGORY(lcFunctions, "quillora.backend.functions")

static bool sameText(const QString &a, const QString &b)
{
    const QByteArray left = a.toUtf8();
    const QByteArray right = b.toUtf8();
    return left.size() == right.size() && CRYPTO_memcmp(left.constData(), right.constData(), size_t(left.size())) == 0;
}

FunctionRouter::FunctionRouter(BackendContext &context, httplib::Server &server)
    : m_context(context)
    , m_server(server)
{
}

void FunctionRouter::route(const QString &name, Auth auth, bool isCallable, Responder respond)
{
    const auto serveThis = [this, name, auth, isCallable, respond](const httplib::Request &req, httplib::Response &res) {
        serve(name, auth, isCallable, respond, req, res);
    };
    if (isCallable)
        m_server.Post(("/" + name).toStdString(), serveThis);
    else
        m_server.Get(("/" + name).toStdString(), serveThis);
}

void FunctionRouter::callable(const QString &name, Auth auth, Handler handler)
{
    route(name, auth, true, [handler](const Call &call, httplib::Response &res) {
        HttpReply::functionResult(res, handler(call));
    });
}

void FunctionRouter::get(const QString &name, Auth auth, Handler handler)
{
    route(name, auth, false, [handler](const Call &call, httplib::Response &res) {
        HttpReply::json(res, 200, handler(call).toObject());
    });
}

void FunctionRouter::getRaw(const QString &name, Auth auth, RawHandler handler)
{
    route(name, auth, false, [handler](const Call &call, httplib::Response &res) {
        HttpReply::jsonText(res, 200, handler(call));
    });
}

bool FunctionRouter::isValidSignature(const QString &header, const QString &functionName, const QString &apiKey,
                                      qint64 nowMs)
{
    const qsizetype colon = header.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    const QString time = header.left(colon);
    bool ok = false;
    const qint64 signedAt = time.toLongLong(&ok);
    if (!ok || qAbs(nowMs - signedAt) > SignatureWindowMs)
        return false;
    return sameText(header.mid(colon + 1), Digest::sha256Hex((functionName + time + apiKey).toUtf8()));
}

void FunctionRouter::authorise(const QString &name, Auth auth, Call &call)
{
    call.user = BearerAuth::userOf(m_context, call.request);
    if (auth == Auth::None)
        return;
    if (!call.user)
        throw FunctionError("UNAUTHENTICATED", "Unauthenticated");
    if (auth == Auth::SignedUser) {
        const QString signature = QString::fromStdString(call.request.get_header_value("X-Client-Signature"));
        if (!isValidSignature(signature, name, m_context.folder.clientApiKey(), Clock::nowMs()))
            throw FunctionError("PERMISSION_DENIED", "Invalid or expired request signature.");
        // A signature is good for one request: a captured one cannot be sent again while
        // its time is still inside the window.
        const qint64 signedAt = signature.section(QLatin1Char(':'), 0, 0).toLongLong();
        if (!m_context.nonces.isFirstUse("signature", call.user->uid + ':' + signature, signedAt + SignatureWindowMs))
            throw FunctionError("PERMISSION_DENIED", "Request signature already used.");
    }
    if (auth == Auth::ChallengedUser) {
        const QString nonce = QString::fromStdString(call.request.get_header_value("X-Challenge-Nonce"));
        const QString solution = QString::fromStdString(call.request.get_header_value("X-Challenge-Solution"));
        // Consumed before the answer is checked: a nonce allows one attempt only.
        if (!m_context.nonces.consume("sync", nonce, QString())
            || !sameText(solution, Digest::sha256Hex((nonce + m_context.folder.clientApiKey()).toUtf8())))
            throw FunctionError("PERMISSION_DENIED", "Invalid or expired challenge.");
    }
}

void FunctionRouter::serve(const QString &name, Auth auth, bool isCallable, const Responder &respond,
                           const httplib::Request &req, httplib::Response &res)
{
    Call call{req, {}, std::nullopt};
    if (isCallable) {
        const auto body = HttpReply::bodyObject(req);
        if (!body || !body->contains("data"))
            return HttpReply::functionError(res, "INVALID_ARGUMENT", "Bad Request");
        call.data = body->value("data").toObject();
    }
    try {
        authorise(name, auth, call);
        respond(call, res);
    } catch (const FunctionError &error) {
        HttpReply::functionError(res, error.status(), error.message());
    } catch (const DocumentStore::TooLarge &) {
        HttpReply::functionError(res, "INVALID_ARGUMENT", "The account's document would exceed 1 MiB.");
    } catch (const std::exception &error) {
        qCWarning(lcFunctions, "%s failed: %s", qPrintable(name), error.what());
        HttpReply::functionError(res, "INTERNAL", "INTERNAL");
    }
}

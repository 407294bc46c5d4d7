/*
 * Checks the listen options, builds the stores and request handlers, binds the port and serves
 * until the server stops. The stores, the context and the handlers are locals of run(), so they
 * live exactly as long as the blocking serve() call that uses them. Handlers reach the stores
 * through one BackendContext, whose public URL can only be settled after binding, when the real
 * port is known. Some handlers register on the server directly, the others through the
 * FunctionRouter.
 */
#include "backend/BackendServer.h"

#include "backend/AccountFunctions.h"
#include "backend/BackendContext.h"
#include "backend/BackendDatabase.h"
#include "backend/CatalogueFunctions.h"
#include "backend/CatalogueStore.h"
#include "backend/DataFolder.h"
#include "backend/DocumentApi.h"
#include "backend/DocumentStore.h"
#include "backend/EventLoopServer.h"
#include "backend/FunctionRouter.h"
#include "backend/HashingPool.h"
#include "backend/HttpReply.h"
#include "backend/IdentityApi.h"
#include "backend/NonceStore.h"
#include "backend/PlaybackFunctions.h"
#include "backend/StorageApi.h"
#include "backend/TokenIssuer.h"
#include "backend/UserStore.h"
#include "backend/ViewGrants.h"

#include <QLoggingCategory>

#include <httplib.h>

#include <cstdio>

Q_LOGGING_CATEGORY(lcServer, "quillora.backend.server")

BackendServer::BackendServer(DataFolder &folder, Options options)
    : m_folder(folder)
    , m_options(std::move(options))
{
}

bool BackendServer::isLoopbackHost(const QString &host)
{
    return host == "127.0.0.1" || host == "localhost" || host == "::1";
}

// Exit codes: 2 for options that cannot be used, including a certificate that does not load, and 1
// when listening or serving fails.
int BackendServer::run()
{
    // Either option alone switches TLS on, so half a pair ends in the error below instead of
    // quietly serving plain HTTP.
    const bool tls = !m_options.tlsCert.isEmpty() || !m_options.tlsKey.isEmpty();
    if (tls && (m_options.tlsCert.isEmpty() || m_options.tlsKey.isEmpty())) {
        std::fprintf(stderr, "serve: --tls-cert and --tls-key go together\n");
        return 2;
    }
    // Bearer tokens travel in request headers, and plain HTTP would show them to the network.
    if (!tls && !isLoopbackHost(m_options.host)) {
        std::fprintf(stderr, "serve: refusing to listen on %s without TLS (give --tls-cert and --tls-key, "
                             "or listen on 127.0.0.1)\n", qPrintable(m_options.host));
        return 2;
    }

    // Declaration order matters from here on: later objects borrow earlier ones by reference, and
    // destruction runs in reverse.
    BackendDatabase db(m_folder.databasePath());
    DocumentStore documents(db);
    UserStore users(db, documents);
    NonceStore nonces(db);
    ViewGrants grants(db, documents);
    CatalogueStore catalogue(db);
    const TokenIssuer tokens(m_folder.signingKeyPath(), m_folder.projectId());
    // Sign-ins and registrations wait for these threads; at most half the request threads
    // can be waiting, so the rest keep serving everything else.
    HashingPool hashing(HashingPool::defaultThreads(), EventLoopServer::Workers / 2);
    UserStore::prepareStandInHash();

    EventLoopServer server;
    if (tls && !server.useTls(m_options.tlsCert.toLocal8Bit().toStdString(), m_options.tlsKey.toLocal8Bit().toStdString())) {
        std::fprintf(stderr, "serve: cannot load the TLS certificate or key\n");
        return 2;
    }
    // Well above any request of the client (a settings write is at most 256 KiB of fields).
    server.set_payload_max_length(2 * 1024 * 1024);

    const std::string host = m_options.host.toStdString();
    int port = m_options.port;
    // Port 0 lets the system choose a free port. The chosen number replaces 0, because both the
    // derived public URL and the printed line need it; a failed bind of a fixed port becomes -1 so
    // one check covers both cases.
    if (port == 0)
        port = server.bind_to_any_port(host);
    else if (!server.bind_to_port(host, port))
        port = -1;
    if (port <= 0) {
        std::fprintf(stderr, "serve: cannot listen on %s:%d\n", host.c_str(), m_options.port);
        return 1;
    }

    const QString urlHost = m_options.host.contains(':') ? '[' + m_options.host + ']' : m_options.host;
    BackendContext context{m_folder, db, documents, users, nonces, grants, catalogue, tokens, hashing,
                           m_options.publicUrl.isEmpty()
                               ? QString("%1://%2:%3").arg(tls ? "https" : "http", urlHost).arg(port)
                               : m_options.publicUrl,
                           m_options.localStorageCredentials};
    while (context.publicUrl.endsWith('/'))
        context.publicUrl.chop(1);

    // Route callbacks may keep a pointer to their handler, as those of CatalogueFunctions do, so
    // these objects must not be moved or destroyed while the server runs.
    IdentityApi identity(context);
    DocumentApi documentApi(context);
    AccountFunctions accountFunctions(context, m_options.registrationsPerAddress);
    PlaybackFunctions playbackFunctions(context);
    CatalogueFunctions catalogueFunctions(context);
    StorageApi storage(context);
    FunctionRouter router(context, server);
    identity.registerRoutes(server);
    documentApi.registerRoutes(server);
    accountFunctions.registerRoutes(router);
    playbackFunctions.registerRoutes(router);
    catalogueFunctions.registerRoutes(router);
    storage.registerRoutes(server);

    // Catches what escapes a handler. The exception text goes to the log only; the client gets a
    // generic INTERNAL error, since messages can contain database details.
    server.set_exception_handler([](const httplib::Request &req, httplib::Response &res, std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            qCWarning(lcServer, "%s %s failed: %s", req.method.c_str(), req.path.c_str(), e.what());
        } catch (...) {
            qCWarning(lcServer, "%s %s failed", req.method.c_str(), req.path.c_str());
        }
        HttpReply::functionError(res, "INTERNAL", "INTERNAL");
    });
    // Paths only: query strings can carry keys.
    server.set_logger([](const httplib::Request &req, const httplib::Response &res) {
        qCInfo(lcServer, "%s %s %d", req.method.c_str(), req.path.c_str(), res.status);
    });

    // Printed after the bind succeeded, so a parent process that asked for port 0 can read the
    // real one. The flush is needed because output to a pipe is buffered and serve() blocks.
    std::printf("%d\n", port);
    std::fflush(stdout);
    qCInfo(lcServer, "serving %s", qPrintable(context.publicUrl));
    return server.serve() ? 0 : 1;
}

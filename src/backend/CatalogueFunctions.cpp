/*
 * Registers three read-only catalogue routes on the router. A client first fetches a nonce without
 * signing in, then makes the two data calls, which are registered with Auth::ChallengedUser.
 */
#include "backend/CatalogueFunctions.h"

#include "backend/BackendContext.h"
#include "backend/CatalogueStore.h"
#include "backend/DocumentStore.h"
#include "backend/FunctionError.h"
#include "backend/FunctionRouter.h"
#include "backend/NonceStore.h"

#include <httplib.h>

using Auth = FunctionRouter::Auth;
using Call = FunctionRouter::Call;

CatalogueFunctions::CatalogueFunctions(BackendContext &context)
    : m_context(context)
{
}

static QString param(const Call &call, const char *name)
{
    return QString::fromStdString(call.request.get_param_value(name));
}

void CatalogueFunctions::registerRoutes(FunctionRouter &router)
{
    router.get("getChallenge", Auth::None, [this](const Call &) -> QJsonValue {
        // The user id stays empty because the caller is not signed in at this point. The lifetime
        // works out to 120000 ms, or two minutes.
        return QJsonObject{{"nonce", m_context.nonces.issue("sync", QString(), ChallengeLifetimeMs)}};
    });

    router.getRaw("getFullMovieSyncData", Auth::ChallengedUser, [this](const Call &call) {
        bool ok = false;
        const qint64 since = param(call, "last_sync_timestamp").toLongLong(&ok);
        // A missing or non-numeric parameter clears `ok`. Zero is accepted and asks for every
        // record stamped after the epoch, which is how a client gets the whole catalogue.
        if (!ok || since < 0)
            throw FunctionError("INVALID_ARGUMENT", "last_sync_timestamp must be milliseconds since the epoch.");
        return m_context.catalogue.changesSince(since, m_context.publicUrl);
    });

    router.get("getMovieData", Auth::ChallengedUser, [this](const Call &call) -> QJsonValue {
        const QString collection = param(call, "collectionName");
        const QString id = param(call, "docId");
        if (collection == "movies2") {
            if (auto record = m_context.catalogue.publicRecord(id, m_context.publicUrl))
                return *record;
        } else if (collection == "app_config") {
            if (auto document = m_context.documents.get(collection, id))
                return document->fields;
        } else {
            // The documents table also holds other collections, such as "users", so names are
            // allowed one by one and anything else is refused before a lookup.
            throw FunctionError("PERMISSION_DENIED", "Collection not readable.");
        }
        // Reached when either allowed collection has no such entry. A removed title ends here too,
        // because publicRecord skips tombstones.
        throw FunctionError("NOT_FOUND", "Document not found.");
    });
}

/*
 * Turns favourite changes into calls nobody waits for: the returned lambda starts the coroutine
 * and drops its task, so a failure shows up in the log and not at the caller.
 */
#include "sync/FavouriteNotices.h"

#include "services/CloudFunctionsClient.h"

#include <QLoggingCategory>

#include <exception>

Q_LOGGING_CATEGORY(lcFavourites, "quillora.favourites")

namespace {

QCoro::Task<> send(CloudFunctionsClient *functions, QString code, bool isFavorite)
{
    try {
        const QJsonObject payload{{"movieCode", code}, {"isFavorite", isFavorite}};
        co_await functions->plainCall(QStringLiteral("updateUserFavorite"), payload);
    } catch (const std::exception &error) {
        qCInfo(lcFavourites) << "updateUserFavorite failed for" << code << ":" << error.what();
    }
}

}

namespace FavouriteNotices {

FavouriteNoticeSender sender(CloudFunctionsClient &functions)
{
    // The client is held by plain pointer, so it must outlive the sender and its running calls.
    return [functions = &functions](const QString &code, bool isFavorite) { send(functions, code, isFavorite); };
}

}

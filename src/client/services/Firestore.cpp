/*
 * Reads and merges single documents over Firestore's REST interface, adding the ID token when a
 * user is signed in. In ServerThenCache mode getDocument() keeps the server's answers in a map,
 * mirrored to a JSON file if one is named, and falls back to that map when a read fails.
 * mergeDocument() writes the given fields and then prompts the matching subscriptions, which read
 * with Source::Server and so neither use nor update the cache.
 */
#include "services/Firestore.h"

#include "platform/DeploymentSettings.h"
#include "services/AuthError.h"
#include "services/DocumentSubscription.h"
#include "services/FirebaseAuth.h"
#include "services/FirestoreValueCodec.h"
#include "services/HttpExchange.h"
#include "services/JsonBody.h"
#include "services/NetworkError.h"
#include "services/PlainError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QSaveFile>
#include <QStringList>

#include <exception>
#include <optional>

Q_LOGGING_CATEGORY(lcFirestore, "quillora.firestore")

namespace {

QString pathOf(const QString &collection, const QString &id)
{
    return collection + u'/' + id;
}

// The service's own words for a failed request: {"error": {"message", "status"}}.
PlainError serviceError(const HttpResponse &response)
{
    // A missing layer turns into an empty object, so a body that is not JSON still gives a
    // message, for instance "Document request failed (502)".
    const QJsonObject error =
        JsonBody::tryDecode(response.body).value_or(QJsonValue()).toObject().value(QLatin1String("error")).toObject();
    QString message = error.value(QLatin1String("message")).toString();
    if (message.isEmpty())
        message = QStringLiteral("Document request failed");
    const QString status = error.value(QLatin1String("status")).toString();
    // The arg() overload with several texts fills the places in one pass, so a "%2" inside the
    // service's message stays as it is.
    return PlainError(QStringLiteral("%1 (%2%3)")
                          .arg(message, status.isEmpty() ? QString() : status + u' ', QString::number(response.status)));
}

QJsonObject cacheEntry(const DocumentSnapshot &snapshot)
{
    return {{"exists", snapshot.exists}, {"fields", snapshot.fields}, {"updateTime", snapshot.updateTime}};
}

}

Firestore::Firestore(const DeploymentSettings &settings, FirebaseAuth &auth, QString cacheFile, QObject *parent)
    : QObject(parent)
    , m_auth(auth)
    , m_cacheFile(std::move(cacheFile))
{
    QString base = settings.firestoreEndpoint.isEmpty() ? QStringLiteral("https://firestore.googleapis.com")
                                                        : settings.firestoreEndpoint.toString();
    while (base.endsWith(u'/'))
        base.chop(1);
    m_documentsBase = base + QStringLiteral("/v1/projects/") + settings.firebase.projectId
        + QStringLiteral("/databases/(default)/documents");
    loadCache();
}

QCoro::Task<DocumentSnapshot> Firestore::getDocument(QString collection, QString id, Source source)
{
    QPointer<Firestore> self(this);
    const QString path = pathOf(collection, id);
    std::optional<DocumentSnapshot> cached;
    // Copied before the read starts, so the fallback needs no member after the wait, when this
    // object may be gone.
    if (source == Source::ServerThenCache && m_cache.contains(path)) {
        cached = m_cache.value(path);
        cached->fromCache = true;
    }
    std::optional<DocumentSnapshot> fresh;
    // Kept as an exception_ptr so that, with no cached copy to serve, the caller gets an exception
    // of its own type, not a general one.
    std::exception_ptr failure;
    QString reason;
    try {
        fresh = co_await readFromServer(collection, id);
    } catch (const NetworkError &error) {
        failure = std::current_exception();
        reason = error.message();
    } catch (const PlainError &error) {
        failure = std::current_exception();
        reason = error.message();
    } catch (const AuthError &error) {
        // A token refresh that could not reach the identity service is a network failure too.
        if (error.code() != u"network-request-failed")
            throw;
        reason = error.serverMessage().isEmpty() ? QString::fromUtf8(error.what()) : error.serverMessage();
        failure = std::make_exception_ptr(NetworkError(reason));
    }
    // A 404 counts as fresh too: readFromServer() returns a snapshot with exists false, which
    // replaces the cached document instead of falling back to it.
    if (fresh) {
        if (self && source == Source::ServerThenCache)
            remember(path, *fresh);
        co_return std::move(*fresh);
    }
    if (!cached)
        std::rethrow_exception(failure);
    qCInfo(lcFirestore).noquote() << "serving" << path << "from the cache:" << reason;
    co_return std::move(*cached);
}

QCoro::Task<> Firestore::mergeDocument(QString collection, QString id, QJsonObject fields)
{
    QPointer<Firestore> self(this);
    QUrl url = documentUrl(collection, id);
    // The mask names just the fields passed in, so the server leaves the document's other fields
    // alone. Fields a and b give two updateMask.fieldPaths entries joined by "&"; each name is
    // percent-encoded so that an "&" inside it cannot split the query.
    QStringList mask;
    for (const QString &name : fields.keys())
        mask.append(QStringLiteral("updateMask.fieldPaths=")
                    + QString::fromLatin1(QUrl::toPercentEncoding(FirestoreValueCodec::fieldPath(name))));
    url.setQuery(mask.join(u'&'), QUrl::StrictMode);
    const QNetworkRequest request = co_await authorisedRequest(url, "application/json");
    const QByteArray body =
        QJsonDocument(QJsonObject{{"fields", FirestoreValueCodec::encodeFields(fields)}}).toJson(QJsonDocument::Compact);
    const HttpResponse response = co_await HttpExchange::patch(request, body);
    if (response.status != 200)
        throw serviceError(response);
    // The write has already succeeded, so a vanished object ends the call without an error.
    if (!self)
        co_return;
    // Own writes show in live views at once rather than at the next poll.
    for (const QPointer<DocumentSubscription> &subscription : std::as_const(m_subscriptions)) {
        if (subscription && subscription->collection() == collection && subscription->id() == id)
            subscription->pollNow();
    }
}

DocumentSubscription *Firestore::subscribe(const QString &collection, const QString &id, QObject *parent)
{
    // The caller's parent object owns the subscriptions and the list only watches them through
    // QPointer, so entries deleted since are swept out before the new one joins.
    m_subscriptions.removeAll(nullptr);
    auto *subscription = new DocumentSubscription(*this, collection, id, parent);
    m_subscriptions.append(subscription);
    return subscription;
}

QUrl Firestore::documentUrl(const QString &collection, const QString &id) const
{
    QUrl url(m_documentsBase);
    // setPath() takes its text as decoded by default, so a "%" in an id is encoded rather than
    // read as an escape.
    url.setPath(url.path() + u'/' + collection + u'/' + id);
    return url;
}

QCoro::Task<QNetworkRequest> Firestore::authorisedRequest(QUrl url, QByteArray contentType) const
{
    QNetworkRequest request = HttpExchange::request(url, contentType);
    // Without a user the request goes out with no token, and the service decides whether to answer
    // it. With one, idToken() may have to refresh first, so building a request can itself wait on
    // the network or throw AuthError.
    if (m_auth.currentUser()) {
        const QString token = co_await m_auth.idToken();
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    }
    co_return request;
}

QCoro::Task<DocumentSnapshot> Firestore::readFromServer(QString collection, QString id)
{
    QNetworkRequest request = co_await authorisedRequest(documentUrl(collection, id), {});
    request.setTransferTimeout(HttpExchange::TimeLimitMs);
    const HttpResponse response = co_await HttpExchange::get(request);
    if (response.status == 404)
        co_return DocumentSnapshot{};
    if (response.status != 200)
        throw serviceError(response);
    const std::optional<QJsonValue> decoded = JsonBody::tryDecode(response.body);
    if (!decoded || !decoded->isObject())
        throw PlainError(QStringLiteral("Unreadable document %1/%2").arg(collection, id));
    const QJsonObject document = decoded->toObject();
    DocumentSnapshot snapshot;
    snapshot.exists = true;
    snapshot.fields =
        JsonBody::withoutNullMembers(FirestoreValueCodec::decodeFields(document.value(QLatin1String("fields")).toObject()))
            .toObject();
    snapshot.updateTime = document.value(QLatin1String("updateTime")).toString();
    co_return snapshot;
}

void Firestore::remember(const QString &path, const DocumentSnapshot &snapshot)
{
    m_cache.insert(path, snapshot);
    // Without a file name the cache lives in memory only.
    if (m_cacheFile.isEmpty())
        return;
    QJsonObject entries;
    for (auto it = m_cache.cbegin(); it != m_cache.cend(); ++it)
        entries.insert(it.key(), cacheEntry(it.value()));
    QDir().mkpath(QFileInfo(m_cacheFile).absolutePath());
    // QSaveFile writes to a temporary file and replaces the old one on commit(), so an interrupted
    // write leaves the previous cache whole. A failure is only logged, as the entry still serves
    // from memory.
    QSaveFile file(m_cacheFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(entries).toJson()) < 0 || !file.commit())
        qCWarning(lcFirestore).noquote() << "cannot keep the document cache:" << file.errorString();
}

void Firestore::loadCache()
{
    QFile file(m_cacheFile);
    if (m_cacheFile.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    // Unparsable content gives an empty object, so a damaged file just means starting without
    // entries. The keys are paths made by pathOf(), and the member names must stay those
    // cacheEntry() writes.
    const QJsonObject entries = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        // fromCache stays false in the map; getDocument() sets it on the copy it hands out.
        m_cache.insert(it.key(), DocumentSnapshot{entry.value(QLatin1String("exists")).toBool(),
                                                  entry.value(QLatin1String("fields")).toObject(),
                                                  entry.value(QLatin1String("updateTime")).toString(), false});
    }
}

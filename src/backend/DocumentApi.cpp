/*
 * Serves reading and masked writing of single documents over HTTP in the Firestore REST format.
 * Both handlers take collection and id from the URL, let allowed() decide and answer refusals,
 * work on the shared DocumentStore and reply with documentJson(). Stored fields are plain JSON,
 * and FirestoreValue converts them on the way in and out. For a write, patch() checks body, mask,
 * field names and size before the document is touched, so a refused request changes nothing.
 */
#include "backend/DocumentApi.h"

#include "backend/BackendContext.h"
#include "backend/BearerAuth.h"
#include "backend/DataFolder.h"
#include "backend/DocumentStore.h"
#include "backend/FirestoreValue.h"
#include "backend/HttpReply.h"

#include <QLocale>

#include <httplib.h>

// Group 1 is the project, 2 the collection, 3 the document id; the escaped brackets of (default)
// do not count. No group matches a slash, so paths to nested collections find no route here.
static constexpr auto DocumentPath = R"(/v1/projects/([^/]+)/databases/\(default\)/documents/([^/]+)/([^/]+))";
static constexpr auto PlayerSettings = "player_settings";
// The one field clients write stays well below the document limit, so the fields the
// server keeps in the same document always have room.
static constexpr qint64 MaxPlayerSettingsBytes = 256 * 1024;
static const QString Denied = QStringLiteral("Missing or insufficient permissions.");

DocumentApi::DocumentApi(BackendContext &context)
    : m_context(context)
{
}

// The handlers capture this, so the object must live as long as the server can call them.
void DocumentApi::registerRoutes(httplib::Server &server)
{
    server.Get(DocumentPath, [this](const httplib::Request &req, httplib::Response &res) { get(req, res); });
    server.Patch(DocumentPath, [this](const httplib::Request &req, httplib::Response &res) { patch(req, res); });
}

QString DocumentApi::documentName(const QString &collection, const QString &id) const
{
    return "projects/" + m_context.folder.projectId() + "/databases/(default)/documents/" + collection + '/' + id;
}

QJsonObject DocumentApi::documentJson(const QString &collection, const QString &id, const QJsonObject &fields,
                                      qint64 createMs, qint64 updateMs) const
{
    return QJsonObject{
        {"name", documentName(collection, id)},
        {"fields", FirestoreValue::encodeFields(fields)},
        {"createTime", FirestoreValue::timestampText(createMs)},
        {"updateTime", FirestoreValue::timestampText(updateMs)},
    };
}

// A foreign project is 404 for any collection, app_config may be read without a token, and a user
// document needs a token whose uid equals the id. The rest ends in 403, including writes to
// app_config and unknown collections. The access argument makes no difference for users; which
// fields an owner may write is settled in patch().
bool DocumentApi::allowed(const httplib::Request &req, httplib::Response &res, const QString &collection,
                          const QString &id, Access access) const
{
    if (QString::fromStdString(req.matches[1]) != m_context.folder.projectId()) {
        HttpReply::documentError(res, 404, "NOT_FOUND", "Project not found.");
        return false;
    }
    if (collection == "app_config" && access == Access::Read)
        return true;
    if (collection == "users") {
        // Kept apart from the user lookup so that a token that yields no user gets 401, while a
        // request without a token gets the 403 below.
        const bool hasToken = req.has_header("Authorization");
        const auto user = BearerAuth::userOf(m_context, req);
        if (hasToken && !user) {
            HttpReply::documentError(res, 401, "UNAUTHENTICATED",
                                     "Request had invalid authentication credentials. Expected OAuth 2 access token, "
                                     "login cookie or other valid authentication credential.");
            return false;
        }
        if (user && user->uid == id)
            return true;
    }
    HttpReply::documentError(res, 403, "PERMISSION_DENIED", Denied);
    return false;
}

void DocumentApi::get(const httplib::Request &req, httplib::Response &res)
{
    const QString collection = QString::fromStdString(req.matches[2]);
    const QString id = QString::fromStdString(req.matches[3]);
    if (!allowed(req, res, collection, id, Access::Read))
        return;
    // The 404 comes after the access check, so only the owner can learn that a user document is
    // absent.
    const auto document = m_context.documents.get(collection, id);
    if (!document)
        return HttpReply::documentError(res, 404, "NOT_FOUND",
                                        "Document \"" + documentName(collection, id) + "\" not found.");
    HttpReply::json(res, 200, documentJson(collection, id, document->fields, document->createMs, document->updateMs));
}

// "player_settings.skip_intro" or "`player_settings`.x" -> {"player_settings", "skip_intro"}.
static QStringList fieldPathSegments(const QString &path)
{
    QStringList segments;
    for (QString segment : path.split(QLatin1Char('.'))) {
        // The length test keeps a lone backtick from counting as both quotes.
        if (segment.size() >= 2 && segment.startsWith('`') && segment.endsWith('`'))
            segment = segment.mid(1, segment.size() - 2);
        segments.append(segment);
    }
    // The list has at least one entry, since an empty path yields one empty segment; patch()
    // relies on this when it calls first().
    return segments;
}

// Absent and null differ: no result means the path is not in the body, and patch() then removes
// the field, while a JSON null is returned and stored as a value.
static std::optional<QJsonValue> valueAt(const QJsonObject &fields, const QStringList &segments)
{
    QJsonValue current = fields;
    for (const QString &segment : segments) {
        if (!current.isObject() || !current.toObject().contains(segment))
            return std::nullopt;
        current = current.toObject().value(segment);
    }
    return current;
}

// Sets (or, without a value, removes) the field at the path, creating maps on the way.
static void applyAt(QJsonObject &fields, const QStringList &segments, const std::optional<QJsonValue> &value)
{
    const QString &head = segments.first();
    if (segments.size() == 1) {
        if (value)
            fields.insert(head, *value);
        else
            fields.remove(head);
        return;
    }
    // toObject() gives a copy, or an empty map if the field is missing or not a map, so the
    // changed child has to be inserted back. Siblings survive: setting player_settings.a on
    // {"player_settings":{"b":1}} keeps b.
    QJsonObject child = fields.value(head).toObject();
    applyAt(child, segments.mid(1), value);
    fields.insert(head, child);
}

void DocumentApi::patch(const httplib::Request &req, httplib::Response &res)
{
    const QString collection = QString::fromStdString(req.matches[2]);
    const QString id = QString::fromStdString(req.matches[3]);
    if (!allowed(req, res, collection, id, Access::Write))
        return;
    const auto body = HttpReply::bodyObject(req);
    // This text stands if the body is no JSON object; decodeFields() is handed the same string for
    // its own reason.
    QString refusal = QStringLiteral("Invalid JSON payload received.");
    const auto fields = body ? FirestoreValue::decodeFields(body->value("fields").toObject(), &refusal) : std::nullopt;
    if (!fields)
        return HttpReply::documentError(res, 400, "INVALID_ARGUMENT", refusal);

    // Without a mask the write replaces the whole document, server-owned fields included.
    const size_t maskCount = req.get_param_value_count("updateMask.fieldPaths");
    if (maskCount == 0)
        return HttpReply::documentError(res, 403, "PERMISSION_DENIED", Denied);
    QList<QStringList> paths;
    for (size_t i = 0; i < maskCount; ++i) {
        const QStringList segments = fieldPathSegments(QString::fromStdString(req.get_param_value("updateMask.fieldPaths", i)));
        // One bad path refuses the whole request. player_settings.skip_intro passes; another first
        // segment, or an empty one as in player_settings..x, does not.
        if (segments.first() != QLatin1String(PlayerSettings) || segments.contains(QString()))
            return HttpReply::documentError(res, 403, "PERMISSION_DENIED", Denied);
        paths.append(segments);
    }
    // A body field outside the mask is an attempt to write a server-owned field: refuse it
    // rather than drop it silently.
    for (auto it = fields->begin(); it != fields->end(); ++it) {
        if (it.key() != QLatin1String(PlayerSettings))
            return HttpReply::documentError(res, 403, "PERMISSION_DENIED", Denied);
    }

    const QLocale numbers(QLocale::English);
    // The limit itself is allowed: 262144 bytes pass, 262145 are refused and shown as 262,145.
    if (const qint64 size = FirestoreValue::valueSize(fields->value(PlayerSettings)); size > MaxPlayerSettingsBytes)
        return HttpReply::documentError(res, 400, "INVALID_ARGUMENT",
                                        QStringLiteral("Field '%1' cannot be written because its size (%2 bytes) exceeds "
                                                       "the maximum allowed size of %3 bytes.")
                                            .arg(PlayerSettings, numbers.toString(size), numbers.toString(MaxPlayerSettingsBytes)));
    try {
        // The change runs on the stored document inside the store's transaction, so fields outside
        // the mask keep their values. Keys under player_settings that the body has but the mask
        // does not name are ignored. The reply carries the whole document.
        const auto document = m_context.documents.update(collection, id, [&](QJsonObject &current) {
            for (const QStringList &segments : paths)
                applyAt(current, segments, valueAt(*fields, segments));
        });
        HttpReply::json(res, 200, documentJson(collection, id, document.fields, document.createMs, document.updateMs));
    } catch (const DocumentStore::TooLarge &tooLarge) {
        // The store measures the merged document, so even a small write can end here when the
        // other fields already fill it.
        HttpReply::documentError(res, 400, "INVALID_ARGUMENT",
                                 QStringLiteral("Document '%1' cannot be written because its size (%2 bytes) exceeds the "
                                                "maximum allowed size of %3 bytes.")
                                     .arg(documentName(collection, id), numbers.toString(tooLarge.size),
                                          numbers.toString(DocumentStore::MaxDocumentBytes)));
    }
}

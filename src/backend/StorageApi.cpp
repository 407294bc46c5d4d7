#include "backend/StorageApi.h"

#include "backend/BackendContext.h"
#include "backend/DataFolder.h"
#include "backend/HttpReply.h"
#include "backend/StorageCredential.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <httplib.h>

#include <memory>

StorageApi::StorageApi(BackendContext &context)
    : m_context(context)
{
}

void StorageApi::registerRoutes(httplib::Server &server)
{
    // GET routes answer HEAD as well (without a body).
    server.Get(R"(/media/posters/(.+))", [this](const httplib::Request &req, httplib::Response &res) { poster(req, res); });
    server.Get(R"(/storage/(.+))", [this](const httplib::Request &req, httplib::Response &res) { episodeFile(req, res); });
}

std::optional<QString> StorageApi::confinedFile(const QString &root, const QString &relativePath)
{
    const QStringList segments = relativePath.split(QLatin1Char('/'));
    for (const QString &segment : segments) {
        if (segment.isEmpty() || segment.startsWith(QLatin1Char('.')) || segment.contains(QLatin1Char('\\'))
            || segment.contains(QChar(0)))
            return std::nullopt;
    }
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QFileInfo file(root + QLatin1Char('/') + relativePath);
    const QString canonical = file.canonicalFilePath();
    if (canonicalRoot.isEmpty() || canonical.isEmpty() || !canonical.startsWith(canonicalRoot + QLatin1Char('/'))
        || !QFileInfo(canonical).isFile())
        return std::nullopt;
    return canonical;
}

static std::string contentTypeOf(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "mkv")
        return "video/x-matroska";
    if (suffix == "mp4" || suffix == "m4v")
        return "video/mp4";
    if (suffix == "png")
        return "image/png";
    if (suffix == "jpg" || suffix == "jpeg")
        return "image/jpeg";
    if (suffix == "webp")
        return "image/webp";
    return "application/octet-stream";
}

void StorageApi::sendFile(const httplib::Request &req, httplib::Response &res, const QString &path)
{
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return HttpReply::documentError(res, 404, "NOT_FOUND", "Not found.");
    const qint64 size = file->size();
    res.set_header("Accept-Ranges", "bytes");
    // This cpp-httplib release neither refuses a range that starts past the end nor clips
    // one that ends past it, and miscounts the length of some multipart answers; settle
    // that here. The request object is the server's own mutable one, so changing its
    // parsed ranges in place is safe. Several ranges are answered with the whole file, as
    // a server may; every reader here asks for one.
    auto &ranges = const_cast<httplib::Ranges &>(req.ranges);
    if (ranges.size() > 1)
        ranges.clear();
    for (auto &[first, last] : ranges) {
        const bool suffix = first < 0;
        if ((suffix && last <= 0) || (!suffix && first >= size) || (!suffix && last >= 0 && last < first)) {
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(size));
            return;
        }
        if (suffix)
            last = qMin<ssize_t>(last, ssize_t(size));
        else if (last >= size)
            last = ssize_t(size) - 1;
    }
    // The server cuts the requested range out of this provider and answers 206.
    res.set_content_provider(size_t(size), contentTypeOf(path), [file](size_t offset, size_t length, httplib::DataSink &sink) {
        if (!file->seek(qint64(offset)))
            return false;
        const QByteArray chunk = file->read(qint64(qMin<size_t>(length, 256 * 1024)));
        if (chunk.isEmpty())
            return false;
        sink.write(chunk.constData(), size_t(chunk.size()));
        return true;
    });
}

void StorageApi::poster(const httplib::Request &req, httplib::Response &res)
{
    const auto path = confinedFile(m_context.folder.postersDir(), QString::fromStdString(req.matches[1]));
    if (!path)
        return HttpReply::documentError(res, 404, "NOT_FOUND", "Not found.");
    res.set_header("Cache-Control", "public, max-age=86400");
    sendFile(req, res, *path);
}

void StorageApi::episodeFile(const httplib::Request &req, httplib::Response &res)
{
    const QString header = QString::fromStdString(req.get_header_value("Authorization"));
    const auto checked = StorageCredential::check(
        m_context.folder.storageSigningKey(),
        header.startsWith(QLatin1String("Bearer "), Qt::CaseInsensitive) ? header.mid(7).trimmed() : QString(),
        QDateTime::currentSecsSinceEpoch());
    if (checked.verdict == StorageCredential::Checked::Verdict::Invalid)
        return HttpReply::documentError(res, 401, "UNAUTHENTICATED", "Missing or invalid storage access key.");
    if (checked.verdict == StorageCredential::Checked::Verdict::Expired)
        return HttpReply::documentError(res, 401, "UNAUTHENTICATED", "The storage access key has expired.");
    // The key opens the one file it was issued for, and only that file.
    const QString relative = QString::fromStdString(req.matches[1]);
    if (StorageCredential::normalisedPath(relative) != checked.path)
        return HttpReply::documentError(res, 403, "PERMISSION_DENIED", "The storage access key does not cover this file.");
    const auto path = confinedFile(m_context.folder.storageRoot(), relative);
    if (!path)
        return HttpReply::documentError(res, 404, "NOT_FOUND", "Not found.");
    sendFile(req, res, *path);
}

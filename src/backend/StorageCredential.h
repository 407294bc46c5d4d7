#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The access key the engine presents to /storage: it opens one file below the storage root
// until it expires, and carries the server's HMAC-SHA256 over both, so it can be neither
// widened nor extended. Text: "qs1." + base64url(JSON {"path","exp"}) + "." + base64url(mac).
namespace StorageCredential {
QString issue(const QByteArray &key, const QString &path, qint64 expiresAtSeconds);

struct Checked
{
    enum class Verdict { Valid, Invalid, Expired } verdict = Verdict::Invalid;
    QString path; // normalised: segments joined by "/", without empty ones
};
Checked check(const QByteArray &key, const QString &credential, qint64 nowSeconds);

// "a//b/" -> "a/b".
QString normalisedPath(const QString &path);
}

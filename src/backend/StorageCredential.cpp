/*
 * Issues and checks signed keys that name one storage path and an expiry. issue() encodes both as
 * JSON and appends an HMAC; check() recomputes it with the same key before it reads any claim.
 * Nothing is stored, so the text, the key and the current time alone decide the verdict.
 */
#include "backend/StorageCredential.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QStringList>

#include <openssl/crypto.h>

namespace StorageCredential {

static constexpr auto Prefix = "qs1.";
static constexpr auto Base64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

static QByteArray mac(const QByteArray &key, const QByteArray &signedPart)
{
    return QMessageAuthenticationCode::hash(signedPart, key, QCryptographicHash::Sha256);
}

QString normalisedPath(const QString &path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

QString issue(const QByteArray &key, const QString &path, qint64 expiresAtSeconds)
{
    const QJsonObject claims{{"path", normalisedPath(path)}, {"exp", expiresAtSeconds}};
    // The HMAC covers the prefix and the encoded text, so check() can verify the received bytes
    // without rebuilding the JSON.
    const QByteArray signedPart = Prefix + QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(Base64Url);
    return QString::fromLatin1(signedPart + '.' + mac(key, signedPart).toBase64(Base64Url));
}

Checked check(const QByteArray &key, const QString &credential, qint64 nowSeconds)
{
    const QByteArray text = credential.toLatin1();
    // The prefix itself ends in a dot at index 3, so "qs1.abc" has no separate signature and is
    // refused, as is an empty payload with its dot at index 4.
    const qsizetype dot = text.lastIndexOf('.');
    if (!text.startsWith(Prefix) || dot <= qsizetype(qstrlen(Prefix)))
        return {};
    const QByteArray signedPart = text.left(dot);
    const auto decoded = QByteArray::fromBase64Encoding(text.mid(dot + 1), Base64Url | QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray given = decoded ? *decoded : QByteArray();
    const QByteArray expected = mac(key, signedPart);
    // Sizes are compared first because CRYPTO_memcmp reads the full length from both buffers. A
    // failed decode leaves an empty value and stops here.
    if (given.size() != expected.size() || CRYPTO_memcmp(given.constData(), expected.constData(), size_t(expected.size())) != 0)
        return {};
    const auto payload = QByteArray::fromBase64Encoding(signedPart.mid(qstrlen(Prefix)),
                                                        Base64Url | QByteArray::AbortOnBase64DecodingErrors);
    const QJsonObject claims = payload ? QJsonDocument::fromJson(*payload).object() : QJsonObject();
    if (!claims.value("path").isString() || !claims.value("exp").isDouble())
        return {};
    const QString path = claims.value("path").toString();
    // Tested after the signature, so Expired is reported only for a key that was really issued.
    if (claims.value("exp").toInteger() <= nowSeconds)
        return {Checked::Verdict::Expired, path};
    return {Checked::Verdict::Valid, path};
}

}

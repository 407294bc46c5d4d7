/*
 * Signs and verifies RS256 JSON Web Tokens with one RSA key read at construction. idToken() and
 * customToken() assemble their claims and hand them to sign(). The two verify methods take the
 * payload from signedPayload(), which has by then checked the key id and the signature, and test
 * only the claims of their own kind. publicKeySet() gives out the public half, so that others can
 * verify the tokens too.
 */
#include "backend/TokenIssuer.h"

#include "common/Digest.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <stdexcept>

static QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Fails on a character outside the alphabet instead of skipping it. Empty text decodes to an empty
// array, which is not a failure.
static std::optional<QByteArray> fromBase64Url(const QByteArray &text)
{
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::Base64UrlEncoding
                                                            | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

void TokenIssuer::KeyDeleter::operator()(EVP_PKEY *key) const
{
    EVP_PKEY_free(key);
}

// Returns a new 2048-bit key as PEM text. No cipher or passphrase is given, so the text is
// unencrypted and is itself the secret.
QByteArray TokenIssuer::generatePrivateKeyPem()
{
    EVP_PKEY *key = EVP_RSA_gen(2048);
    if (!key)
        throw std::runtime_error("RSA key generation failed");
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // Copies the text before BIO_free(), since the pointer leads into the BIO's own memory.
    QByteArray pem(data, size);
    BIO_free(bio);
    EVP_PKEY_free(key);
    return pem;
}

TokenIssuer::TokenIssuer(const QString &privateKeyPemPath, QString projectId)
    : m_projectId(std::move(projectId))
{
    QFile file(privateKeyPemPath);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read token signing key " + privateKeyPemPath.toStdString());
    const QByteArray pem = file.readAll();
    // This BIO reads straight from the array without copying it, so the array must stay alive and
    // unchanged until the key has been parsed.
    BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    m_key.reset(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    if (!m_key)
        throw std::runtime_error("token signing key is not a PEM private key");

    unsigned char *der = nullptr;
    // With a null pointer OpenSSL allocates the buffer itself, hence the OPENSSL_free() below. The
    // key id is the first 40 hex digits of the SHA-256 of the public key, so the same key file
    // gives the same id after a restart, while a new key makes signedPayload() refuse tokens
    // signed with the old one.
    const int derSize = i2d_PUBKEY(m_key.get(), &der);
    m_keyId = Digest::sha256Hex(QByteArray(reinterpret_cast<const char *>(der), derSize)).left(40);
    OPENSSL_free(der);
}

TokenIssuer::~TokenIssuer() = default;

QString TokenIssuer::serviceAccount() const
{
    return "quillora-backend@" + m_projectId + ".iam.gserviceaccount.com";
}

QString TokenIssuer::sign(const QJsonObject &payload) const
{
    const QJsonObject header{{"alg", "RS256"}, {"kid", m_keyId}, {"typ", "JWT"}};
    const QByteArray signingInput = base64Url(QJsonDocument(header).toJson(QJsonDocument::Compact)) + '.'
                                    + base64Url(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    size_t length = 0;
    QByteArray signature;
    // Signing takes two calls: the first has no buffer and only reports the largest size needed,
    // the second writes the signature and sets the length actually used.
    if (EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, m_key.get()) == 1
        && EVP_DigestSign(ctx, nullptr, &length, reinterpret_cast<const unsigned char *>(signingInput.constData()),
                          size_t(signingInput.size()))
               == 1) {
        signature.resize(qsizetype(length));
        if (EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(signature.data()), &length,
                           reinterpret_cast<const unsigned char *>(signingInput.constData()),
                           size_t(signingInput.size()))
            != 1)
            signature.clear();
        signature.resize(qsizetype(length));
    }
    EVP_MD_CTX_free(ctx);
    if (signature.isEmpty())
        throw std::runtime_error("token signing failed");
    return QString::fromLatin1(signingInput + '.' + base64Url(signature));
}

// Returns the payload once the header and signature have passed, or none. It looks at no claim, so
// a caller must still check issuer, audience and expiry.
std::optional<QJsonObject> TokenIssuer::signedPayload(const QString &token) const
{
    const QList<QByteArray> parts = token.toLatin1().split('.');
    if (parts.size() != 3)
        return std::nullopt;
    const auto header = fromBase64Url(parts[0]);
    const auto payload = fromBase64Url(parts[1]);
    const auto signature = fromBase64Url(parts[2]);
    if (!header || !payload || !signature)
        return std::nullopt;
    // A header that is not a JSON object becomes an empty one and fails the comparison below.
    const QJsonObject headerObject = QJsonDocument::fromJson(*header).object();
    // Only our own algorithm and key: a token may not choose how it is checked ("alg":"none").
    if (headerObject.value("alg").toString() != "RS256" || headerObject.value("kid").toString() != m_keyId)
        return std::nullopt;
    // The signature covers the encoded text exactly as received. Decoding and encoding it again
    // could change the bytes and break a good token.
    const QByteArray signingInput = parts[0] + '.' + parts[1];
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    const bool valid = EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, m_key.get()) == 1
                       && EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char *>(signature->constData()),
                                           size_t(signature->size()),
                                           reinterpret_cast<const unsigned char *>(signingInput.constData()),
                                           size_t(signingInput.size()))
                              == 1;
    EVP_MD_CTX_free(ctx);
    if (!valid)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QString TokenIssuer::idToken(const IdentityClaims &claims, qint64 nowSeconds) const
{
    // Custom claims go in first so that the inserts below overwrite any of the same name; a custom
    // "sub" or "exp" cannot replace the real one. A custom "name" stays only when the display name
    // is empty.
    QJsonObject payload = claims.customClaims;
    payload.insert("iss", "https://securetoken.google.com/" + m_projectId);
    payload.insert("aud", m_projectId);
    // The sign-in time comes from the caller, while "iat" and "exp" follow the current time, so a
    // token issued later for the same sign-in can keep its original "auth_time".
    payload.insert("auth_time", claims.authTimeSeconds);
    payload.insert("user_id", claims.uid);
    payload.insert("sub", claims.uid);
    payload.insert("iat", nowSeconds);
    payload.insert("exp", nowSeconds + IdTokenSeconds);
    payload.insert("email", claims.email);
    payload.insert("email_verified", false);
    if (!claims.displayName.isEmpty())
        payload.insert("name", claims.displayName);
    payload.insert("firebase", QJsonObject{
                                   {"identities", QJsonObject{{"email", QJsonArray{claims.email}}}},
                                   {"sign_in_provider", claims.signInProvider},
                               });
    return sign(payload);
}

// Here the service account is both issuer and subject and the user is in "uid", whereas an ID
// token names the user in "sub". The token lasts one hour.
QString TokenIssuer::customToken(const QString &uid, qint64 nowSeconds) const
{
    return sign(QJsonObject{
        {"aud", CustomTokenAudience},
        {"iss", serviceAccount()},
        {"sub", serviceAccount()},
        {"iat", nowSeconds},
        {"exp", nowSeconds + 3600},
        {"uid", uid},
    });
}

TokenIssuer::Verified TokenIssuer::verifyIdToken(const QString &token, qint64 nowSeconds) const
{
    const auto payload = signedPayload(token);
    // Both kinds of token are signed with the same key, so the issuer test is what keeps a custom
    // token from passing as an ID token. "iat" may lie up to 300 seconds ahead to allow for clocks
    // that differ: at 1000, 1300 passes and 1301 does not.
    if (!payload || payload->value("iss").toString() != "https://securetoken.google.com/" + m_projectId
        || payload->value("aud").toString() != m_projectId || payload->value("sub").toString().isEmpty()
        || payload->value("iat").toInteger() > nowSeconds + 300)
        return {};
    // The payload is returned with Expired too, since its signature and the claims above were
    // good. A token ends at the very second of "exp", and one without "exp" reads as 0 and so
    // counts as expired.
    if (payload->value("exp").toInteger() <= nowSeconds)
        return {Check::Expired, *payload};
    return {Check::Valid, *payload};
}

TokenIssuer::Verified TokenIssuer::verifyCustomToken(const QString &token, qint64 nowSeconds) const
{
    const auto payload = signedPayload(token);
    if (!payload || payload->value("aud").toString() != QLatin1String(CustomTokenAudience)
        || payload->value("iss").toString() != serviceAccount() || payload->value("uid").toString().isEmpty())
        return {};
    if (payload->value("exp").toInteger() <= nowSeconds)
        return {Check::Expired, *payload};
    return {Check::Valid, *payload};
}

QJsonObject TokenIssuer::publicKeySet() const
{
    // OpenSSL allocates the number because the pointer starts as null, so it is freed here. The
    // bytes are big-endian without leading zeros, as a JSON Web Key needs them: the usual exponent
    // 65537 is 01 00 01 and encodes to "AQAB".
    auto bigNumber = [this](const char *name) {
        BIGNUM *bn = nullptr;
        EVP_PKEY_get_bn_param(m_key.get(), name, &bn);
        QByteArray bytes(BN_num_bytes(bn), Qt::Uninitialized);
        BN_bn2bin(bn, reinterpret_cast<unsigned char *>(bytes.data()));
        BN_free(bn);
        return QString::fromLatin1(base64Url(bytes));
    };
    // The key id is the one sign() writes into each token header, which lets a verifier pick the
    // matching key.
    const QJsonObject key{
        {"kty", "RSA"}, {"alg", "RS256"}, {"use", "sig"}, {"kid", m_keyId},
        {"n", bigNumber(OSSL_PKEY_PARAM_RSA_N)}, {"e", bigNumber(OSSL_PKEY_PARAM_RSA_E)},
    };
    return QJsonObject{{"keys", QJsonArray{key}}};
}

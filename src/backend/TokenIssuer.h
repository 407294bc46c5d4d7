#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

typedef struct evp_pkey_st EVP_PKEY;

// Issues and checks the RS256 tokens of the identity service: ID tokens (one hour, custom
// claims at the top level of the payload) and the custom sign-in tokens that registration
// hands out. The public key is published as a JWK set so that any verifier can check
// ID tokens.
class TokenIssuer
{
public:
    static constexpr qint64 IdTokenSeconds = 3600;
    static constexpr auto CustomTokenAudience =
        "https://identitytoolkit.googleapis.com/google.identity.identitytoolkit.v1.IdentityToolkit";

    struct IdentityClaims
    {
        QString uid;
        QString email;
        QString displayName;
        QString signInProvider; // "password" or "custom"
        qint64 authTimeSeconds = 0;
        QJsonObject customClaims;
    };

    enum class Check { Valid, Expired, Invalid };
    struct Verified
    {
        Check check = Check::Invalid;
        QJsonObject payload;
    };

    TokenIssuer(const QString &privateKeyPemPath, QString projectId);
    ~TokenIssuer();

    static QByteArray generatePrivateKeyPem();

    QString idToken(const IdentityClaims &claims, qint64 nowSeconds) const;
    QString customToken(const QString &uid, qint64 nowSeconds) const;
    // Signature, issuer, audience, subject and time window.
    Verified verifyIdToken(const QString &token, qint64 nowSeconds) const;
    Verified verifyCustomToken(const QString &token, qint64 nowSeconds) const;

    QJsonObject publicKeySet() const;
    QString keyId() const { return m_keyId; }
    QString serviceAccount() const;

private:
    QString sign(const QJsonObject &payload) const;
    // Splits and checks the signature; the payload on success.
    std::optional<QJsonObject> signedPayload(const QString &token) const;

    struct KeyDeleter
    {
        void operator()(EVP_PKEY *key) const;
    };
    std::unique_ptr<EVP_PKEY, KeyDeleter> m_key;
    QString m_projectId;
    QString m_keyId;
};

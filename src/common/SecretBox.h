#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// Authenticated encryption (AES-256-GCM) with a 32-byte key.
//
// Sealed text is "q1." followed by URL-safe base64 of nonce (12 bytes) + cipher text + tag
// (16 bytes). It is printable ASCII and never begins with "{" or "[", so stored JSON columns
// can tell protected text from plain JSON by the first character.
class SecretBox
{
public:
    static constexpr int KeySize = 32;

    // The key must be KeySize bytes; anything else leaves the box invalid.
    explicit SecretBox(QByteArray key);
    // A key given as standard or URL-safe base64 text (the form kept in settings files).
    static SecretBox fromBase64Key(const QString &base64Key);
    static QByteArray generateKey();

    bool isValid() const { return m_key.size() == KeySize; }

    // Safe to call from several threads at once.
    QByteArray seal(QByteArrayView plain) const;
    // Empty optional for tampered, truncated, foreign or malformed text; never throws.
    std::optional<QByteArray> open(QStringView sealed) const;

private:
    QByteArray m_key;
};

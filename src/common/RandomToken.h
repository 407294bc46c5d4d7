#pragma once

#include <QByteArray>
#include <QString>

// Cryptographically secure random values (OpenSSL's generator).
namespace RandomToken {
QByteArray bytes(int count);
// `length` characters drawn independently and uniformly from `alphabet`.
QString fromAlphabet(int length, QStringView alphabet);
// Lower-case letters and digits, the form of the engine's run token.
QString lowerAlnum(int length);
// URL-safe base64 of `byteCount` random bytes, without padding.
QString urlSafe(int byteCount);
// A uniformly random integer in [low, high].
int between(int low, int high);
}

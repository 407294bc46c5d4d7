/*
 * Hashes the bytes in one call and turns the raw digest into text: 32 characters for MD5, 64 for
 * SHA-256.
 */
#include "common/Digest.h"

#include <QCryptographicHash>

namespace Digest {

QString md5Hex(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

QString sha256Hex(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

}

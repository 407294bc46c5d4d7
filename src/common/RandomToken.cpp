/*
 * Randomness comes from one place, bytes, which throws when the generator fails instead of
 * returning a buffer it did not fill. Characters and integers are drawn through uniformBelow,
 * while urlSafe encodes the raw bytes.
 */
#include "common/RandomToken.h"

#include <openssl/rand.h>

#include <stdexcept>

namespace RandomToken {

QByteArray bytes(int count)
{
    QByteArray out(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), count) != 1)
        throw std::runtime_error("secure random generator failed");
    return out;
}

// `bound` must not be 0, as it is used as a divisor; an alphabet must therefore not be empty.
static quint32 uniformBelow(quint32 bound)
{
    // Rejection sampling keeps every value equally likely.
    const quint32 limit = UINT32_MAX - UINT32_MAX % bound;
    // With a bound of 10 the limit is 4294967290; the six values from there up are drawn again, as
    // they would favour remainders 0 to 5.
    for (;;) {
        quint32 value;
        const QByteArray raw = bytes(sizeof value);
        memcpy(&value, raw.constData(), sizeof value);
        if (value < limit)
            return value % bound;
    }
}

QString fromAlphabet(int length, QStringView alphabet)
{
    QString out;
    out.reserve(length);
    for (int i = 0; i < length; ++i)
        out.append(alphabet[uniformBelow(quint32(alphabet.size()))]);
    return out;
}

QString lowerAlnum(int length)
{
    return fromAlphabet(length, u"abcdefghijklmnopqrstuvwxyz0123456789");
}

QString urlSafe(int byteCount)
{
    return QString::fromLatin1(
        bytes(byteCount).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

int between(int low, int high)
{
    // The + 1 makes `high` reachable: between(1, 6) draws 0 to 5 and adds 1. `low` must not exceed
    // `high`.
    return low + int(uniformBelow(quint32(high - low + 1)));
}

}

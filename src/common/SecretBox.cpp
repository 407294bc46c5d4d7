#include "common/SecretBox.h"

#include "common/RandomToken.h"

#include <openssl/evp.h>

#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

constexpr int NonceSize = 12;
constexpr int TagSize = 16;
constexpr QLatin1StringView Prefix("q1.");

auto *bytesOf(QByteArray &data) { return reinterpret_cast<unsigned char *>(data.data()); }
auto *bytesOf(QByteArrayView data) { return reinterpret_cast<const unsigned char *>(data.data()); }

// An AES-256-GCM context for one direction, kept per thread and reused: looking the cipher
// up, building a context and expanding the key cost more than sealing a short text, so
// each call gives only the nonce, and the key when it differs from the last one.
class GcmContext
{
public:
    explicit GcmContext(int encrypt)
        : m_context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free)
    {
        if (m_context && EVP_CipherInit_ex(m_context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt) != 1)
            m_context.reset();
    }

    // The context ready for one text under `key` and `nonce`; null on failure.
    EVP_CIPHER_CTX *start(const QByteArray &key, const unsigned char *nonce)
    {
        if (!m_context)
            return nullptr;
        const bool sameKey = key == m_key;
        if (EVP_CipherInit_ex(m_context.get(), nullptr, nullptr, sameKey ? nullptr : bytesOf(QByteArrayView(key)), nonce, -1)
            != 1) {
            m_key.clear();
            return nullptr;
        }
        m_key = key;
        return m_context.get();
    }

private:
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> m_context;
    QByteArray m_key;
};

GcmContext &sealingContext()
{
    thread_local GcmContext context(1);
    return context;
}

GcmContext &openingContext()
{
    thread_local GcmContext context(0);
    return context;
}

// Nonces of one thread: a random 96-bit start, then counting up. Unique per sealing with
// one fetch from the random generator per thread instead of one per text.
std::array<unsigned char, NonceSize> nextNonce()
{
    thread_local std::array<unsigned char, NonceSize> nonce = [] {
        std::array<unsigned char, NonceSize> start{};
        const QByteArray random = RandomToken::bytes(NonceSize);
        std::copy(random.begin(), random.end(), start.begin());
        return start;
    }();
    for (int i = NonceSize - 1; i >= 0 && ++nonce[size_t(i)] == 0; --i) {
    }
    return nonce;
}

constexpr char UrlSafeAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Every 12-bit value as its two base64 characters: two lookups per three bytes.
struct CharacterPairs
{
    char pairs[4096][2];

    constexpr CharacterPairs()
        : pairs{}
    {
        for (int value = 0; value < 4096; ++value) {
            pairs[value][0] = UrlSafeAlphabet[value >> 6];
            pairs[value][1] = UrlSafeAlphabet[value & 63];
        }
    }
};

constexpr CharacterPairs Pairs;

qsizetype urlSafeBase64Size(qsizetype size)
{
    return (size * 4 + 2) / 3;
}

// URL-safe base64 without padding, written to `out` (urlSafeBase64Size(size) characters).
void encodeUrlSafeBase64(const unsigned char *in, qsizetype size, char *out)
{
    qsizetype i = 0;
    for (; i + 3 <= size; i += 3, out += 4) {
        const unsigned group = unsigned(in[i]) << 16 | unsigned(in[i + 1]) << 8 | in[i + 2];
        std::memcpy(out, Pairs.pairs[group >> 12], 2);
        std::memcpy(out + 2, Pairs.pairs[group & 4095], 2);
    }
    if (i == size)
        return;
    const bool two = i + 1 < size;
    const unsigned group = unsigned(in[i]) << 16 | (two ? unsigned(in[i + 1]) << 8 : 0u);
    *out++ = UrlSafeAlphabet[group >> 18];
    *out++ = UrlSafeAlphabet[(group >> 12) & 63];
    if (two)
        *out = UrlSafeAlphabet[(group >> 6) & 63];
}

}

SecretBox::SecretBox(QByteArray key)
    : m_key(key.size() == KeySize ? std::move(key) : QByteArray())
{
}

SecretBox SecretBox::fromBase64Key(const QString &base64Key)
{
    const QByteArray text = base64Key.trimmed().toLatin1();
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        decoded = QByteArray::fromBase64Encoding(
            text, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    return SecretBox(decoded ? decoded.decoded : QByteArray());
}

QByteArray SecretBox::generateKey()
{
    return RandomToken::bytes(KeySize);
}

QByteArray SecretBox::seal(QByteArrayView plain) const
{
    if (!isValid())
        throw std::runtime_error("encryption key missing or of the wrong size");
    // nonce + cipher text + tag in a buffer the thread keeps, then encoded once into the result
    thread_local QByteArray sealed;
    sealed.resize(NonceSize + plain.size() + TagSize);
    const auto nonce = nextNonce();
    std::copy(nonce.begin(), nonce.end(), bytesOf(sealed));
    unsigned char *cipher = bytesOf(sealed) + NonceSize;
    EVP_CIPHER_CTX *context = sealingContext().start(m_key, nonce.data());
    int written = 0;
    int finalWritten = 0;
    if (!context
        || EVP_EncryptUpdate(context, cipher, &written, bytesOf(plain), int(plain.size())) != 1
        || EVP_EncryptFinal_ex(context, cipher + written, &finalWritten) != 1
        || EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, TagSize, cipher + written + finalWritten) != 1)
        throw std::runtime_error("encryption failed");

    QByteArray text(Prefix.size() + urlSafeBase64Size(sealed.size()), Qt::Uninitialized);
    std::copy(Prefix.begin(), Prefix.end(), text.begin());
    encodeUrlSafeBase64(bytesOf(QByteArrayView(sealed)), sealed.size(), text.data() + Prefix.size());
    return text;
}

std::optional<QByteArray> SecretBox::open(QStringView sealed) const
{
    if (!isValid() || !sealed.startsWith(Prefix))
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(
        sealed.mid(Prefix.size()).toLatin1(),
        QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() < NonceSize + TagSize)
        return std::nullopt;
    const QByteArray &data = decoded.decoded;
    const int cipherSize = int(data.size()) - NonceSize - TagSize;
    QByteArray plain(cipherSize, Qt::Uninitialized);
    QByteArray tag = data.right(TagSize);
    EVP_CIPHER_CTX *context = openingContext().start(m_key, bytesOf(QByteArrayView(data)));
    int written = 0;
    int finalWritten = 0;
    if (!context
        || EVP_DecryptUpdate(context, bytesOf(plain), &written, bytesOf(QByteArrayView(data)) + NonceSize, cipherSize) != 1
        || EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, TagSize, bytesOf(tag)) != 1
        || EVP_DecryptFinal_ex(context, bytesOf(plain) + written, &finalWritten) != 1)
        return std::nullopt;
    plain.resize(written + finalWritten);
    return plain;
}

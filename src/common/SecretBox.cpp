#include "common/SecretBox.h"

#include "common/RandomToken.h"

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <stdexcept>

namespace {

constexpr int NonceSize = 12;
constexpr int TagSize = 16;
constexpr QLatin1StringView Prefix("q1.");

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// A context with the cipher already set up for one direction; each call then only gives
// the key and nonce. Looking the cipher up and building a context for every text costs
// more than sealing a short text.
CipherContext newGcmContext(int encrypt)
{
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (context && EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt) != 1)
        context.reset();
    return context;
}

EVP_CIPHER_CTX *sealingContext()
{
    thread_local const CipherContext context = newGcmContext(1);
    return context.get();
}

EVP_CIPHER_CTX *openingContext()
{
    thread_local const CipherContext context = newGcmContext(0);
    return context.get();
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

auto *bytesOf(QByteArray &data) { return reinterpret_cast<unsigned char *>(data.data()); }
auto *bytesOf(QByteArrayView data) { return reinterpret_cast<const unsigned char *>(data.data()); }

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
    const auto nonce = nextNonce();
    QByteArray out(NonceSize + plain.size() + TagSize, Qt::Uninitialized);
    std::copy(nonce.begin(), nonce.end(), bytesOf(out));
    unsigned char *cipher = bytesOf(out) + NonceSize;
    EVP_CIPHER_CTX *context = sealingContext();
    int written = 0;
    int finalWritten = 0;
    if (!context
        || EVP_EncryptInit_ex(context, nullptr, nullptr, bytesOf(QByteArrayView(m_key)), nonce.data()) != 1
        || EVP_EncryptUpdate(context, cipher, &written, bytesOf(plain), int(plain.size())) != 1
        || EVP_EncryptFinal_ex(context, cipher + written, &finalWritten) != 1
        || EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, TagSize, cipher + written + finalWritten) != 1)
        throw std::runtime_error("encryption failed");
    return out.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .prepend(Prefix.latin1(), Prefix.size());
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
    EVP_CIPHER_CTX *context = openingContext();
    int written = 0;
    int finalWritten = 0;
    if (!context
        || EVP_DecryptInit_ex(context, nullptr, nullptr, bytesOf(QByteArrayView(m_key)), bytesOf(data)) != 1
        || EVP_DecryptUpdate(context, bytesOf(plain), &written, bytesOf(data) + NonceSize, cipherSize) != 1
        || EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, TagSize, bytesOf(tag)) != 1
        || EVP_DecryptFinal_ex(context, bytesOf(plain) + written, &finalWritten) != 1)
        return std::nullopt;
    plain.resize(written + finalWritten);
    return plain;
}

#include "common/SecretBox.h"

#include "common/RandomToken.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace {

constexpr int NonceSize = 12;
constexpr int TagSize = 16;
const QString Prefix = QStringLiteral("q1.");

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext()
{
    return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
}

auto *bytesOf(QByteArray &data) { return reinterpret_cast<unsigned char *>(data.data()); }
auto *bytesOf(const QByteArray &data) { return reinterpret_cast<const unsigned char *>(data.constData()); }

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

QString SecretBox::seal(const QByteArray &plain) const
{
    if (!isValid())
        throw std::runtime_error("encryption key missing or of the wrong size");
    const QByteArray nonce = RandomToken::bytes(NonceSize);
    QByteArray out = nonce;
    out.resize(NonceSize + plain.size() + TagSize);
    auto context = newContext();
    int written = 0;
    int finalWritten = 0;
    unsigned char *cipher = bytesOf(out) + NonceSize;
    if (!context
        || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytesOf(m_key), bytesOf(nonce)) != 1
        || EVP_EncryptUpdate(context.get(), cipher, &written, bytesOf(plain), int(plain.size())) != 1
        || EVP_EncryptFinal_ex(context.get(), cipher + written, &finalWritten) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, TagSize,
                               cipher + written + finalWritten) != 1)
        throw std::runtime_error("encryption failed");
    return Prefix
        + QString::fromLatin1(out.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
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
    auto context = newContext();
    int written = 0;
    int finalWritten = 0;
    if (!context
        || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytesOf(m_key), bytesOf(data)) != 1
        || EVP_DecryptUpdate(context.get(), bytesOf(plain), &written, bytesOf(data) + NonceSize, cipherSize) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, TagSize, bytesOf(tag)) != 1
        || EVP_DecryptFinal_ex(context.get(), bytesOf(plain) + written, &finalWritten) != 1)
        return std::nullopt;
    plain.resize(written + finalWritten);
    return plain;
}

#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

// A fresh key pair and a self-signed certificate for 127.0.0.1, made at every start. The
// subject's common and organisation names carry the asset tag, which is how the client
// recognises the engine's certificate.
class SelfSignedCertificate
{
public:
    // Empty pointers inside when OpenSSL fails.
    explicit SelfSignedCertificate(const std::string &subjectName);

    bool isValid() const { return m_key && m_certificate; }
    EVP_PKEY *key() const { return m_key.get(); }
    X509 *certificate() const { return m_certificate.get(); }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key;
    std::unique_ptr<X509, decltype(&X509_free)> m_certificate;
};

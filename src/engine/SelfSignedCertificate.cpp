/*
 * Builds a P-256 key and an X.509 certificate signed with that same key, for a TLS server on the
 * loopback address. The constructor allocates both, fillCertificate() sets the fields and signs,
 * and any failure leaves the object empty.
 */
#include "engine/SelfSignedCertificate.h"

#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace {

constexpr long ValiditySeconds = 90L * 24 * 60 * 60;
// Starting an hour in the past lets a peer whose clock runs slightly behind accept the
// certificate.
constexpr long ClockSkewSeconds = 60L * 60;

bool addExtension(X509 *certificate, int nid, const char *value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is passed as both issuer and subject because it signs itself.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        return false;
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    // X509_add_ext() stores a copy, so this one is freed whether or not it was added.
    X509_EXTENSION_free(extension);
    return added;
}

bool fillCertificate(X509 *certificate, EVP_PKEY *key, const std::string &subjectName)
{
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1)
        return false;
    serial[0] &= 0x7F; // a positive serial number
    BIGNUM *serialNumber = BN_bin2bn(serial, sizeof serial, nullptr);
    const bool serialSet = serialNumber && BN_to_ASN1_INTEGER(serialNumber, X509_get_serialNumber(certificate));
    BN_free(serialNumber);

    const auto *name = reinterpret_cast<const unsigned char *>(subjectName.c_str());
    X509_NAME *subject = X509_get_subject_name(certificate);
    // The order matters: the issuer is copied from the finished subject, and signing comes last
    // because the signature covers all the other fields. Version 2 means X.509 v3, which
    // extensions need.
    return serialSet && X509_set_version(certificate, 2) == 1
           && X509_gmtime_adj(X509_getm_notBefore(certificate), -ClockSkewSeconds)
           && X509_gmtime_adj(X509_getm_notAfter(certificate), ValiditySeconds)
           && X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8, name, -1, -1, 0) == 1
           && X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_UTF8, name, -1, -1, 0) == 1
           && X509_set_issuer_name(certificate, subject) == 1
           && X509_set_pubkey(certificate, key) == 1
           && addExtension(certificate, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost")
           && addExtension(certificate, NID_basic_constraints, "critical,CA:FALSE")
           && addExtension(certificate, NID_ext_key_usage, "serverAuth")
           && X509_sign(certificate, key, EVP_sha256()) > 0;
}

}

SelfSignedCertificate::SelfSignedCertificate(const std::string &subjectName)
    : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), &EVP_PKEY_free),
      m_certificate(X509_new(), &X509_free)
{
    if (!m_key || !m_certificate || !fillCertificate(m_certificate.get(), m_key.get(), subjectName)) {
        // Both are dropped together, so a half-filled certificate is never handed out.
        m_key.reset();
        m_certificate.reset();
    }
}

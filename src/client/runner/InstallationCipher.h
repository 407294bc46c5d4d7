#pragma once

#include "common/SecretBox.h"

#include <QString>

// The token cipher of this installation: a random key made on first use and kept in a
// private file, so protected texts can be read only on the machine that wrote them.
class InstallationCipher
{
public:
    explicit InstallationCipher(const QString &keyFile);

    // Empty on any failure.
    QByteArray encrypt(QByteArrayView plain) const;
    QByteArray decrypt(const QString &cipher) const;

private:
    static SecretBox loadOrCreateKey(const QString &keyFile);

    SecretBox m_box;
};

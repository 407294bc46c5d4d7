/*
 * Seals and opens texts with one key that is loaded, or made and stored, while the object is
 * constructed. Afterwards the box is only read, and failures reach callers as empty results.
 */
#include "runner/InstallationCipher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

Q_LOGGING_CATEGORY(lcRunnerCipher, "quillora.runner")

InstallationCipher::InstallationCipher(const QString &keyFile)
    : m_box(loadOrCreateKey(keyFile))
{
}

SecretBox InstallationCipher::loadOrCreateKey(const QString &keyFile)
{
    QFile existing(keyFile);
    // A stored key is used as it is; replacing it would make every text sealed with it unreadable.
    if (existing.open(QIODevice::ReadOnly))
        return SecretBox::fromBase64Key(QString::fromLatin1(existing.readAll()));

    const QByteArray key = SecretBox::generateKey();
    QDir().mkpath(QFileInfo(keyFile).absolutePath());
    QSaveFile file(keyFile);
    if (file.open(QIODevice::WriteOnly)) {
        // Narrowed before the key is written, so its bytes are never in a file with wider
        // permissions.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        file.write(key.toBase64());
        // The key is used only once it is stored, since texts sealed with a lost key could not be
        // opened again.
        if (file.commit())
            return SecretBox(key);
    }
    qCWarning(lcRunnerCipher) << "cannot store the token cipher key; protected texts are unavailable";
    return SecretBox(QByteArray());
}

QByteArray InstallationCipher::encrypt(QByteArrayView plain) const
{
    if (!m_box.isValid())
        return {};
    return m_box.seal(plain);
}

QByteArray InstallationCipher::decrypt(const QString &cipher) const
{
    // A text that fails to open and a sealed empty text look the same to the caller.
    return m_box.open(cipher).value_or(QByteArray());
}

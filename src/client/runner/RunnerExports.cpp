/*
 * Bridges plain C calls to the runner's C++ parts. Settings, the hardware id, the token cipher and
 * the engine process do the work, while this layer converts texts and guards against null
 * arguments. Each text it returns is a fresh malloc copy that the caller must hand back to
 * free_decrypted_string.
 */
#include "runner/RunnerExports.h"

#include "platform/StreamRecord.h"
#include "runner/EngineProcess.h"
#include "runner/HardwareId.h"
#include "runner/InstallationCipher.h"
#include "runner/RunnerSettings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

Q_LOGGING_CATEGORY(lcRunner, "quillora.runner")

namespace {

char *copyOut(const QByteArray &text)
{
    // The extra byte carries the terminating NUL that QByteArray keeps after its data, so "abc"
    // copies 4 bytes. An empty array becomes an empty string, not null.
    auto *out = static_cast<char *>(std::malloc(size_t(text.size()) + 1));
    if (out)
        std::memcpy(out, text.constData(), size_t(text.size()) + 1);
    return out;
}

// Built once; the database worker thread and the UI thread may both use it.
const InstallationCipher &cipher()
{
    static std::once_flag once;
    static std::unique_ptr<InstallationCipher> instance;
    // The key file path is read at the first use only, so the settings must be in place before
    // then; a later change does not reach this cipher.
    std::call_once(once, [] {
        instance = std::make_unique<InstallationCipher>(RunnerSettings::current().cipherKeyFile);
    });
    return *instance;
}

}

char *get_api_key()
{
    return copyOut(RunnerSettings::current().apiKey.toUtf8());
}

char *get_hard_device_id()
{
    const QString id = HardwareId::read();
    // Null tells the caller that there is no id, as distinct from an empty text.
    return id.isEmpty() ? nullptr : copyOut(id.toUtf8());
}

char *encrypt_token_payload(const char *plain)
{
    if (!plain)
        return nullptr;
    // A failed encryption arrives as an empty string; null stands for a null argument or a failed
    // allocation.
    return copyOut(cipher().encrypt(QByteArrayView(plain, qsizetype(std::strlen(plain)))));
}

char *decrypt_token_payload(const char *sealed)
{
    if (!sealed)
        return nullptr;
    return copyOut(cipher().decrypt(QString::fromUtf8(sealed)));
}

void free_decrypted_string(char *text)
{
    std::free(text);
}

void start_proxy_native(const char *executable, const char *configuration)
{
    if (!executable || !configuration)
        return;
    QJsonObject engineConfiguration = QJsonDocument::fromJson(QByteArray(configuration)).object();
    // Text that does not parse, a JSON array and an empty object all end up here as an empty
    // object.
    if (engineConfiguration.isEmpty()) {
        qCWarning(lcRunner) << "start_proxy_native: the configuration is not a JSON object";
        return;
    }
    // insert replaces a value of the same name, so the runner's own values win over the caller's.
    // The compact form below has no line breaks, which keeps the configuration on the single line
    // that EngineProcess ends with a newline.
    engineConfiguration.insert(QStringLiteral("credentials_key"), RunnerSettings::current().engineCredentialsKey);
    engineConfiguration.insert(QStringLiteral("asset_tag"), QString::fromLatin1(StreamAssetTag));
    EngineProcess::instance().start(QString::fromUtf8(executable),
                                    QJsonDocument(engineConfiguration).toJson(QJsonDocument::Compact));
}

void stop_proxy_native()
{
    EngineProcess::instance().stop();
}

void stop_rclone_native()
{
    // The engine reads storage itself: there is no separate storage component to stop.
}

void start_secure_rclone(const char *, const char *, const char *)
{
}

char *compute_request_signature(const char *)
{
    return nullptr;
}

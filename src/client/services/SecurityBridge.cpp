/*
 * Forwards calls to native functions that are looked up by name at run time. A bind must succeed
 * first: it fills the function pointers and sets m_bound, and until then the calls return fallback
 * values or do nothing. Text results pass through takeText, which copies the native buffer and
 * then releases it through the bound free function.
 */
#include "services/SecurityBridge.h"

#include "services/ExecutableSymbols.h"

#include <QLoggingCategory>

#include <array>
#include <exception>

Q_LOGGING_CATEGORY(lcBridge, "quillora.bridge")

SecurityBridge &SecurityBridge::instance()
{
    static SecurityBridge bridge;
    return bridge;
}

// All or nothing: m_bound is set only after all ten names resolve, so the other methods test that
// one flag instead of their own pointer.
bool SecurityBridge::bind(const SymbolLookup &lookup)
{
    static constexpr std::array<const char *, 10> names{
        "get_api_key",        "get_hard_device_id", "encrypt_token_payload", "decrypt_token_payload",
        "free_decrypted_string", "start_proxy_native", "stop_proxy_native",  "stop_rclone_native",
        "start_secure_rclone", "compute_request_signature",
    };
    std::array<void *, names.size()> found{};
    for (size_t i = 0; i < names.size(); ++i) {
        found[i] = lookup(names[i]);
        // One missing name resets the whole object, which also drops the pointers of an earlier
        // successful bind.
        if (!found[i]) {
            qCWarning(lcBridge) << "runner export missing:" << names[i] << "- the bridge stays unbound";
            *this = SecurityBridge();
            return false;
        }
    }
    // The indexes follow the order of `names`. The casts hide a mismatch from the compiler, so
    // change both together.
    m_getApiKey = reinterpret_cast<TextFunction>(found[0]);
    m_getHardDeviceId = reinterpret_cast<TextFunction>(found[1]);
    m_encrypt = reinterpret_cast<TextToTextFunction>(found[2]);
    m_decrypt = reinterpret_cast<TextToTextFunction>(found[3]);
    m_free = reinterpret_cast<FreeFunction>(found[4]);
    m_startProxy = reinterpret_cast<TwoTextFunction>(found[5]);
    m_stopProxy = reinterpret_cast<VoidFunction>(found[6]);
    m_stopRclone = reinterpret_cast<VoidFunction>(found[7]);
    m_startSecureRclone = reinterpret_cast<ThreeTextFunction>(found[8]);
    m_computeSignature = reinterpret_cast<TextToTextFunction>(found[9]);
    m_bound = true;
    return true;
}

bool SecurityBridge::bindToExecutable()
{
    return bind(ExecutableSymbols::find);
}

// Takes ownership of `text`: it is copied up to its NUL and then released with m_free, so the
// pointer must not be used afterwards. Callers test m_bound first, since m_free comes from bind.
// Null gives nullopt, which stays distinct from an empty text.
std::optional<QByteArray> SecurityBridge::takeText(char *text) const
{
    if (!text)
        return std::nullopt;
    QByteArray copy(text);
    m_free(text);
    return copy;
}

QByteArray SecurityBridge::callTextFunction(TextToTextFunction function, const QByteArray &input) const
{
    if (!m_bound)
        return {};
    try {
        // A QByteArray always ends in a NUL, so its data is a C string for the call.
        return takeText(function(input.constData())).value_or(QByteArray());
    } catch (const std::exception &error) {
        qCWarning(lcBridge) << "runner call failed:" << error.what();
        return {};
    }
}

QString SecurityBridge::apiKey() const
{
    if (!m_bound)
        return {};
    try {
        return QString::fromUtf8(takeText(m_getApiKey()).value_or(QByteArray()));
    } catch (const std::exception &) {
        return {};
    }
}

QString SecurityBridge::hardDeviceId() const
{
    if (!m_bound)
        return QStringLiteral("NOT_WINDOWS");
    try {
        const std::optional<QByteArray> id = takeText(m_getHardDeviceId());
        // A null result and an exception give different marker texts, so the value shows which way
        // the call failed.
        return id ? QString::fromUtf8(*id) : QStringLiteral("HWID_ERROR");
    } catch (const std::exception &) {
        return QStringLiteral("HWID_EXCEPTION");
    }
}

QString SecurityBridge::encryptTokenPayload(const QString &plain) const
{
    return QString::fromUtf8(encryptTokenPayloadUtf8(plain.toUtf8()));
}

QByteArray SecurityBridge::encryptTokenPayloadUtf8(const QByteArray &plain) const
{
    // m_encrypt need not be bound here: callTextFunction tests m_bound before calling through it.
    return callTextFunction(m_encrypt, plain);
}

QString SecurityBridge::decryptTokenPayload(const QString &cipher) const
{
    return QString::fromUtf8(callTextFunction(m_decrypt, cipher.toUtf8()));
}

void SecurityBridge::startProxy(const QString &executable, const QString &configuration) const
{
    if (!m_bound)
        return;
    // Named copies keep the UTF-8 buffers alive until the native call returns.
    const QByteArray nativeExecutable = executable.toUtf8();
    const QByteArray nativeConfiguration = configuration.toUtf8();
    m_startProxy(nativeExecutable.constData(), nativeConfiguration.constData());
}

void SecurityBridge::stopProxy() const
{
    if (!m_bound)
        return;
    try {
        m_stopProxy();
    } catch (const std::exception &) {
    }
}

void SecurityBridge::stopRclone() const
{
    if (!m_bound)
        return;
    // A std::exception from the native stop is swallowed, so the caller does not learn of it.
    try {
        m_stopRclone();
    } catch (const std::exception &) {
    }
}

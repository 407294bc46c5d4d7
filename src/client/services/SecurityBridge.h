#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// Synchronous wrappers over the runner's exported functions. Binding is all or nothing:
// when any export is missing the bridge stays unbound and every wrapper answers its
// fallback without calling the runner. Text wrappers never throw.
class SecurityBridge
{
public:
    using SymbolLookup = std::function<void *(const char *name)>;

    static SecurityBridge &instance();

    // Looks every export up in one step; returns whether the bridge is bound.
    bool bind(const SymbolLookup &lookup);
    bool bindToExecutable();
    bool isBound() const { return m_bound; }

    QString apiKey() const;                               // "" when unbound
    QString hardDeviceId() const;                         // "NOT_WINDOWS" / "HWID_ERROR" / "HWID_EXCEPTION"
    QString encryptTokenPayload(const QString &plain) const;   // ""
    QString decryptTokenPayload(const QString &cipher) const;  // ""
    // The same on UTF-8 text, for callers that hold bytes: no conversion on the way.
    QByteArray encryptTokenPayloadUtf8(const QByteArray &plain) const;  // ""
    // Errors of the runner call reach the caller; does nothing when unbound.
    void startProxy(const QString &executable, const QString &configuration) const;
    void stopProxy() const;   // errors ignored
    void stopRclone() const;  // errors ignored

private:
    using TextFunction = char *(*)();
    using TextToTextFunction = char *(*)(const char *);
    using FreeFunction = void (*)(char *);
    using TwoTextFunction = void (*)(const char *, const char *);
    using ThreeTextFunction = void (*)(const char *, const char *, const char *);
    using VoidFunction = void (*)();

    // Copies a returned text and hands it back to the runner; null means no result.
    std::optional<QByteArray> takeText(char *text) const;
    QByteArray callTextFunction(TextToTextFunction function, const QByteArray &input) const;

    bool m_bound = false;
    TextFunction m_getApiKey = nullptr;
    TextFunction m_getHardDeviceId = nullptr;
    TextToTextFunction m_encrypt = nullptr;
    TextToTextFunction m_decrypt = nullptr;
    FreeFunction m_free = nullptr;
    TwoTextFunction m_startProxy = nullptr;
    VoidFunction m_stopProxy = nullptr;
    VoidFunction m_stopRclone = nullptr;
    ThreeTextFunction m_startSecureRclone = nullptr;
    TextToTextFunction m_computeSignature = nullptr;
};

/*
 * Stands in for the runner's native exports with static functions: lookup turns an export name
 * into an untyped pointer, which the caller casts back to the signature it expects. Texts go out
 * as malloc copies and come back through release, which counts them. The steering fields and
 * counters are static, shared by the whole process, and nothing here resets them, so a test sets
 * them before the call and puts them back for the next one.
 */
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdlib>
#include <cstring>
#include <optional>

// A stand-in runner for bridge tests: its exports answer from the static fields below and
// count the texts handed back to free_decrypted_string.
struct FakeRunner
{
    static inline std::optional<QByteArray> hardwareId;  // nullopt: the export returns null
    static inline bool hardwareIdThrows = false;
    static inline int freed = 0;
    static inline const char *missing = nullptr;  // an export the lookup does not find

    static char *copy(const QByteArray &text)
    {
        // The extra byte is the terminator that QByteArray keeps after its data: "fake-api-key" is
        // 12 characters and takes 13 bytes.
        auto *out = static_cast<char *>(std::malloc(size_t(text.size()) + 1));
        std::memcpy(out, text.constData(), size_t(text.size()) + 1);
        return out;
    }
    static char *apiKey() { return copy("fake-api-key"); }
    static char *hardDeviceId()
    {
        if (hardwareIdThrows)
            throw std::runtime_error("firmware table unreadable");
        return hardwareId ? copy(*hardwareId) : nullptr;
    }
    // Serves encryption, decryption and signing alike, so decrypting does not undo encrypting: "a"
    // becomes "<a>", then "<<a>>".
    static char *echo(const char *text) { return copy(QByteArray("<") + text + ">"); }
    static void release(char *text)
    {
        ++freed;
        std::free(text);
    }
    static inline int engineCalls = 0;  // calls of the engine start and stop exports
    static void twoTexts(const char *, const char *) { ++engineCalls; }
    static void nothing() { ++engineCalls; }
    static void threeTexts(const char *, const char *, const char *) { ++engineCalls; }

    static void *lookup(const char *name)
    {
        // Checked before the table, so a name that is listed there can still be reported as
        // absent.
        if (missing && std::strcmp(name, missing) == 0)
            return nullptr;
        const struct { const char *name; void *function; } table[] = {
            {"get_api_key", reinterpret_cast<void *>(&apiKey)},
            {"get_hard_device_id", reinterpret_cast<void *>(&hardDeviceId)},
            {"encrypt_token_payload", reinterpret_cast<void *>(&echo)},
            {"decrypt_token_payload", reinterpret_cast<void *>(&echo)},
            {"free_decrypted_string", reinterpret_cast<void *>(&release)},
            {"start_proxy_native", reinterpret_cast<void *>(&twoTexts)},
            {"stop_proxy_native", reinterpret_cast<void *>(&nothing)},
            {"stop_rclone_native", reinterpret_cast<void *>(&nothing)},
            {"start_secure_rclone", reinterpret_cast<void *>(&threeTexts)},
            {"compute_request_signature", reinterpret_cast<void *>(&echo)},
        };
        for (const auto &entry : table) {
            if (std::strcmp(entry.name, name) == 0)
                return entry.function;
        }
        return nullptr;
    }
};

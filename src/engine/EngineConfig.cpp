/*
 * Turns the start-up JSON into a checked EngineConfig. Both readers, for a private file and for
 * standard input, end in fromJson(), which fills the fields first and validates them afterwards,
 * reporting the first problem it meets.
 */
#include "engine/EngineConfig.h"

#include "common/SecretBox.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <iostream>

namespace {

constexpr qint64 MaxConfigSize = 64 * 1024;

std::optional<int> portFrom(const QJsonValue &value)
{
    // Takes 8080 or "8080". A fraction such as 80.5 makes toInt() return -1 and fails the range
    // check; a missing value leaves `ok` false.
    bool ok = value.isDouble();
    int port = value.toInt(-1);
    if (value.isString())
        port = value.toString().toInt(&ok);
    if (!ok || port < 0 || port > 65535)
        return std::nullopt;
    return port;
}

int64_t megabytes(const QJsonObject &object, const char *name, int64_t fallback)
{
    // A missing, non-numeric or negative size gives the fallback. Fractions are cut before
    // scaling, so 1.5 becomes 1048576 bytes.
    const QJsonValue value = object.value(QLatin1String(name));
    if (!value.isDouble() || value.toDouble() < 0)
        return fallback;
    return int64_t(value.toDouble()) * 1024 * 1024;
}

}

std::optional<EngineConfig> EngineConfig::fromJson(const QByteArray &json, QString &error)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject()) {
        error = QStringLiteral("the configuration is not a JSON object");
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    EngineConfig config;
    // toString() yields an empty string for other JSON types, so a numeric token is reported as
    // missing.
    config.token = object.value(u"token").toString().toStdString();
    config.assetTag = object.value(u"asset_tag").toString().toStdString();
    config.credentialsKey = object.value(u"credentials_key").toString();
    const std::optional<int> port = portFrom(object.value(u"port"));
    config.memoryCacheBytes = megabytes(object, "memory_cache_mb", config.memoryCacheBytes);
    config.diskCacheBytes = megabytes(object, "disk_cache_mb", config.diskCacheBytes);

    if (config.token.empty())
        error = QStringLiteral("\"token\" is missing");
    else if (config.assetTag.empty())
        error = QStringLiteral("\"asset_tag\" is missing");
    else if (!port)
        error = QStringLiteral("\"port\" is not a port number");
    else if (!SecretBox::fromBase64Key(config.credentialsKey).isValid())
        error = QStringLiteral("\"credentials_key\" is not a base64 key of 32 bytes");
    // `error` doubles as the failure flag, so callers must pass it in empty: leftover text would
    // reject a good configuration. An absent port has set it too, which is what allows the
    // dereference below.
    if (!error.isEmpty())
        return std::nullopt;
    config.port = *port;
    return config;
}

std::optional<EngineConfig> EngineConfig::fromPrivateFile(const QString &path, QString &error)
{
    QFile file(path);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther;
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read the configuration file");
        return std::nullopt;
    }
    if (file.permissions() & others) {
        error = QStringLiteral("the configuration file is readable or writable by other users");
        return std::nullopt;
    }
    // Reads at most MaxConfigSize bytes; an object cut off there no longer parses and is refused.
    return fromJson(file.read(MaxConfigSize), error);
}

std::optional<EngineConfig> EngineConfig::fromStandardInput(QString &error)
{
    std::string line;
    // Stops at the first newline, so the starter can keep the pipe open.
    if (!std::getline(std::cin, line)) {
        error = QStringLiteral("no configuration on standard input");
        return std::nullopt;
    }
    return fromJson(QByteArray::fromStdString(line), error);
}

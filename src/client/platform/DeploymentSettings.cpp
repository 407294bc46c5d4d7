/*
 * Reads the deployment file into a DeploymentSettings value and holds the one the program uses.
 * load() parses the file, then pulls each setting through a Reader, which checks it and throws a
 * SettingsError at the first problem, so a caller gets complete settings or none. load() does not
 * touch the shared value: that takes setCurrent(), and until then current() returns
 * default-constructed, empty settings.
 */
#include "platform/DeploymentSettings.h"

#include "common/SecretBox.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Pairs one JSON object with the path of its file, so that errors in nested objects name the file
// too.
class Reader
{
public:
    Reader(const QString &path, const QJsonObject &object) : m_path(path), m_object(object) {}

    // Marked noreturn, so the checks below can call it and go on as if the value were good.
    [[noreturn]] void fail(const QString &problem) const
    {
        throw SettingsError(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_path), problem).toStdString());
    }

    QString text(const QString &key, bool required = true) const
    {
        const QJsonValue value = m_object.value(key);
        // Absent, null and "" all count as missing: an error for a required key, an empty text for
        // an optional one. A value of another type, such as 5, is refused even when the key is
        // optional.
        if (value.isUndefined() || value.isNull() || (value.isString() && value.toString().isEmpty())) {
            if (required)
                fail(QStringLiteral("\"%1\" is missing").arg(key));
            return {};
        }
        if (!value.isString())
            fail(QStringLiteral("\"%1\" must be a text").arg(key));
        return value.toString();
    }

    // Plain http is refused except for the local machine, so no secret or token ever
    // crosses a network unencrypted.
    QUrl url(const QString &key, bool required = true) const
    {
        const QString raw = text(key, required);
        // Gets here only for an optional key; a required one has already failed in text().
        if (raw.isEmpty())
            return {};
        const QUrl url(raw, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty())
            fail(QStringLiteral("\"%1\" is not a valid address").arg(key));
        const QString scheme = url.scheme();
        if (scheme == u"http" && !isLoopback(url.host()))
            fail(QStringLiteral("\"%1\" may use http only for 127.0.0.1 or localhost").arg(key));
        if (scheme != u"http" && scheme != u"https")
            fail(QStringLiteral("\"%1\" must be an http(s) address").arg(key));
        return url;
    }

    QJsonObject object(const QString &key) const
    {
        const QJsonValue value = m_object.value(key);
        if (!value.isObject())
            fail(QStringLiteral("\"%1\" is missing or not an object").arg(key));
        return value.toObject();
    }

    static bool isLoopback(const QString &host)
    {
        // Compares the text of the host without resolving it, so other names for the local machine
        // don't count. QUrl gives an IPv6 host without its brackets.
        return host == u"127.0.0.1" || host == u"localhost" || host == u"::1";
    }

private:
    QString m_path;
    QJsonObject m_object;
};

DeploymentSettings currentSettings;

}

QString DeploymentSettings::defaultPath()
{
    const QString override = qEnvironmentVariable("QUILLORA_CONFIG");
    if (!override.isEmpty())
        return override;
    return QDir(AppPaths::executableDir()).filePath(QStringLiteral("quillora.json"));
}

DeploymentSettings DeploymentSettings::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Reader(path, {}).fail(file.exists() ? file.errorString() : QStringLiteral("the file does not exist"));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // Covers two cases: malformed JSON, which leaves the document empty and the error set, and
    // valid JSON whose top level is, say, an array, which has no parse error to report.
    if (!document.isObject())
        Reader(path, {}).fail(parseError.error == QJsonParseError::NoError
                                  ? QStringLiteral("the file must hold a JSON object")
                                  : QStringLiteral("malformed JSON at offset %1: %2")
                                        .arg(parseError.offset)
                                        .arg(parseError.errorString()));
    const Reader top(path, document.object());
    const Reader firebase(path, top.object(QStringLiteral("firebase")));

    DeploymentSettings settings;
    settings.backendBaseUrl = top.url(QStringLiteral("backendBaseUrl"));
    // Filled by position, so the order must match the fields of FirebaseOptions. Two swapped lines
    // would still compile, as all of them are texts.
    settings.firebase = {
        firebase.text(QStringLiteral("apiKey")),
        firebase.text(QStringLiteral("appId")),
        firebase.text(QStringLiteral("messagingSenderId")),
        firebase.text(QStringLiteral("projectId")),
        firebase.text(QStringLiteral("authDomain")),
        firebase.text(QStringLiteral("storageBucket")),
        firebase.text(QStringLiteral("measurementId"), false),
    };
    settings.authEndpoint = top.url(QStringLiteral("authEndpoint"), false);
    settings.firestoreEndpoint = top.url(QStringLiteral("firestoreEndpoint"), false);
    settings.supportChatUrl = top.url(QStringLiteral("supportChatUrl"));
    settings.renewalUrl = top.url(QStringLiteral("renewalUrl"));
    settings.clientApiKey = top.text(QStringLiteral("clientApiKey"));
    settings.engineCredentialsKey = top.text(QStringLiteral("engineCredentialsKey"));
    // Tries the key at load time, so a bad one is reported together with the file's name and not
    // at its first use.
    if (!SecretBox::fromBase64Key(settings.engineCredentialsKey).isValid())
        top.fail(QStringLiteral("\"engineCredentialsKey\" must be the base64 form of 32 bytes"));
    // Optional: without the key the array is empty and the loop does not run.
    for (const QJsonValue &entry : document.object().value(QStringLiteral("extraCaCertificates")).toArray()) {
        if (!entry.isString())
            top.fail(QStringLiteral("\"extraCaCertificates\" must list file paths"));
        settings.extraCaCertificates.append(entry.toString());
    }
    return settings;
}

const DeploymentSettings &DeploymentSettings::current()
{
    return currentSettings;
}

void DeploymentSettings::setCurrent(const DeploymentSettings &settings)
{
    // Assigns in place, so references handed out by current() earlier show the new values.
    currentSettings = settings;
}

/*
 * Checks the backend's JSON answer and turns it into typed episode data. Required texts throw when
 * absent, optional ones become nullopt when absent or null, and skip times go through their own
 * parser.
 */
#include "playback/SecureEpisodeData.h"

#include "services/PlainError.h"

namespace {

// Only the type is checked, so an empty string passes.
QString requiredText(const QJsonObject &object, const char *name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (!value.isString())
        throw PlainError(QStringLiteral("secure episode data without %1").arg(QLatin1String(name)));
    return value.toString();
}

std::optional<QString> optionalText(const QJsonObject &object, const char *name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw PlainError(QStringLiteral("secure episode data with a malformed %1").arg(QLatin1String(name)));
    return value.toString();
}

}

SecureEpisodeData SecureEpisodeData::fromJson(const QJsonObject &object)
{
    return {requiredText(object, "sa_json_content"),
            requiredText(object, "root_folder_id"),
            requiredText(object, "sub_path"),
            optionalText(object, "filename_template"),
            optionalText(object, "filename"),
            SkipTimes::fromJson(object.value(QLatin1String("skip_times")))};
}

QString SecureEpisodeData::streamPath() const
{
    // Without a filename the path ends in the separator: "shows/a" becomes "shows/a/".
    return subPath + u'/' + filename.value_or(QString());
}

#include "playback/PlayerSetup.h"

#include <QLoggingCategory>

#include <exception>

Q_LOGGING_CATEGORY(lcPlayerSetup, "quillora.player.setup")

namespace PlayerSetup {

namespace {

// Brackets quote a value inside mpv's key=value lists, whose entries are split at commas.
QString listValue(const QString &text)
{
    return u'[' + text + u']';
}

}

PlayerOptions creationOptions(const QString &mediaTitle)
{
    return {mediaTitle,
            {
                {"vo", "null"},  // no window of its own; the video surface binds later
                {"sub-ass", "yes"},
                {"sub-visibility", "yes"},
                {"secondary-sub-visibility", "yes"},
                {"msg-level", "all=error"},
                {"demuxer-max-bytes", "33554432"},
                {"demuxer-max-back-bytes", "33554432"},
                {"demuxer-lavf-o", "protocol_whitelist=" + listValue("udp,rtp,tcp,tls,data,file,http,https,crypto")},
            }};
}

QList<std::pair<QString, QString>> propertyTable()
{
    const QString userAgent = QString::fromLatin1(UserAgent);
    return {
        {"hwdec", "auto-safe"},
        {"vo", "gpu"},
        {"network-timeout", "300"},
        {"tls-verify", "no"},
        {"user-agent", userAgent},
        {"demuxer-lavf-o", "user_agent=" + listValue(userAgent)},
        {"demuxer-max-bytes", "1000M"},
        {"demuxer-max-back-bytes", "100M"},
        {"demuxer-lavf-probe-info", "no"},
        // libmpv's name for the demuxer's stream analysis time (seconds)
        {"demuxer-lavf-analyzeduration", "1"},
        {"cache", "yes"},
        {"cache-secs", "600"},
        {"cache-on-disk", "no"},
        {"cache-pause", "yes"},
        {"cache-pause-initial", "no"},
        {"hr-seek", "yes"},
        {"sub-auto", "all"},
        {"demuxer-mkv-subtitle-preroll", "no"},
        {"msg-level", "all=no"},
        // The option names a stats file; "no" would be taken as that file's name.
        {"dump-stats", ""},
        {"term-osd-bar", "no"},
    };
}

std::unique_ptr<Player> createConfiguredPlayer(const QString &mediaTitle)
{
    auto player = std::make_unique<Player>(creationOptions(mediaTitle));
    // The engine's loopback certificate is not one the system trusts.
    player->setPropertyText(QStringLiteral("tls-verify"), QStringLiteral("no"));
    for (const auto &[name, value] : propertyTable()) {
        try {
            player->setPropertyText(name, value);
        } catch (const std::exception &error) {
            // A libmpv build without one of these tunings still plays.
            qCWarning(lcPlayerSetup) << "player property not applied:" << error.what();
        }
    }
    return player;
}

}

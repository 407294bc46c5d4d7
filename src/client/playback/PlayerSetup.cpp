#include "playback/PlayerSetup.h"

#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>

#include <exception>

Q_LOGGING_CATEGORY(lcPlayerSetup, "quillora.player.setup")

namespace PlayerSetup {

namespace {

// Brackets quote a value inside mpv's key=value lists, whose entries are split at commas.
QString listValue(const QString &text)
{
    return u'[' + text + u']';
}

// A certificate of no authority, with no key kept anywhere: see trustAnchorFile().
constexpr char TrustAnchor[] = R"(-----BEGIN CERTIFICATE-----
MIIBfDCCASOgAwIBAgIUXickaes4liuyx+uYfbBZ0ZgGt1YwCgYIKoZIzj0EAwIw
EzERMA8GA1UEAwwIbG9vcGJhY2swIBcNMjYxMjE2MDMyODU1WhgPMjEyNjExMjIw
MzI4NTVaMBMxETAPBgNVBAMMCGxvb3BiYWNrMFkwEwYHKoZIzj0CAQYIKoZIzj0D
AQcDQgAEiU31qaetJZqyEyaxcs/PIkSvIGbrBX+9asp8Kn14MmjegWsFADeZkUNI
64XPuwzNNw3sazPu+Y0jP7XM4gx+S6NTMFEwHQYDVR0OBBYEFO2l4IMYXNCzOm5A
+QmX6nrc0aVZMB8GA1UdIwQYMBaAFO2l4IMYXNCzOm5A+QmX6nrc0aVZMA8GA1Ud
EwEB/wQFMAMBAf8wCgYIKoZIzj0EAwIDRwAwRAIgIltHQ4CRx8LuTH/A6uzNo48J
Zc0ZkTloyGyx+93BmGoCIBsmg5QJpjnqGXwWkh1ubDJ8arQA5n5Api6CGHTJnxU3
-----END CERTIFICATE-----
)";

// With certificate checks off the player's TLS never consults its trust anchors, yet
// without a file of them GnuTLS loads the system's whole store at every connection
// (some 50 ms, before the first byte of each open or seek). Written once per run into
// the cache; "" when that fails, and the system's store is used as before.
QString trustAnchorFile()
{
    static const QString path = [] {
        const QString file = QDir(AppPaths::cacheDir()).filePath(QStringLiteral("player-trust-anchor.pem"));
        QSaveFile out(file);
        if (!QDir().mkpath(AppPaths::cacheDir()) || !out.open(QIODevice::WriteOnly) || out.write(TrustAnchor) < 0
            || !out.commit()) {
            qCWarning(lcPlayerSetup) << "the player's trust anchor file cannot be written:" << file;
            return QString();
        }
        return file;
    }();
    return path;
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
        // The stream's first request follows the TLS handshake's last message: with Nagle's
        // algorithm on, it waits for the engine's delayed acknowledgement, 40 ms every start.
        {"stream-lavf-o", "tcp_nodelay=1"},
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
    QList<std::pair<QString, QString>> properties = propertyTable();
    if (const QString anchors = trustAnchorFile(); !anchors.isEmpty())
        properties.append({QStringLiteral("tls-ca-file"), anchors});
    for (const auto &[name, value] : properties) {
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

#include "playback/PlayerSetup.h"

#include "platform/AppPaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

#include <mpv/client.h>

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

// libmpv 0.36 and later take the subtitle fonts folder as "sub-fonts-dir" (the track manager
// sets it); older ones read libass's fonts only from the "fonts" entry of their configuration
// folder, which must be chosen before the player starts.
bool takesSubFontsDir()
{
    static const bool takes = [] {
        mpv_handle *probe = mpv_create();
        if (!probe)
            return true;
        const bool found = mpv_set_option_string(probe, "sub-fonts-dir", "") != MPV_ERROR_OPTION_NOT_FOUND;
        mpv_terminate_destroy(probe);
        return found;
    }();
    return takes;
}

// A configuration folder whose only entry, "fonts", links to the fonts folder: libmpv finds no
// settings there, and libass no fonts.conf, so the system's fonts stay the fallback. One per
// fonts folder. "" when it cannot be made.
QString fontsConfigFolder(const QString &fontsFolder)
{
    const QString target = QFileInfo(fontsFolder).absoluteFilePath();
    const QByteArray name = QCryptographicHash::hash(target.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    const QDir folder(QDir(AppPaths::cacheDir()).filePath(QStringLiteral("player-config/") + QString::fromLatin1(name)));
    const QString link = folder.filePath(QStringLiteral("fonts"));
    if (QFileInfo(link).symLinkTarget() == target)
        return folder.path();
    if (!folder.mkpath(QStringLiteral(".")) || !QFile::link(target, link)) {
        if (QFileInfo(link).symLinkTarget() == target)
            return folder.path();  // another player made it meanwhile
        qCWarning(lcPlayerSetup) << "the player's fonts folder cannot be linked:" << link;
        return QString();
    }
    return folder.path();
}

}

PlayerOptions creationOptions(const QString &mediaTitle, const QString &fontsFolder)
{
    PlayerOptions options{mediaTitle,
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
    if (!fontsFolder.isEmpty() && !takesSubFontsDir()) {
        if (const QString config = fontsConfigFolder(fontsFolder); !config.isEmpty())
            options.creationOptions.append({{"config-dir", config}, {"config", "yes"}});
    }
    return options;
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

std::unique_ptr<Player> createConfiguredPlayer(const QString &mediaTitle, const QString &fontsFolder)
{
    auto player = std::make_unique<Player>(creationOptions(mediaTitle, fontsFolder));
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

/*
 * Carries MPRIS calls from D-Bus to NowPlaying and reports changes back. Property reads and
 * commands are forwarded directly. In the other direction, NowPlaying's signals lead to
 * announceChanges, which takes a snapshot of the properties, compares it with the previous one and
 * sends only the differences.
 */
#include "desktop/MprisPlayerAdaptor.h"

#include "desktop/NowPlaying.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QLoggingCategory>
#include <QUrl>

Q_DECLARE_LOGGING_CATEGORY(lcNowPlaying)

MprisPlayerAdaptor::MprisPlayerAdaptor(QObject *object, NowPlaying &nowPlaying)
    : QDBusAbstractAdaptor(object)
    , m_nowPlaying(nowPlaying)
{
    // Three signals can share one handler because the comparison in announceChanges finds out what
    // changed.
    connect(&nowPlaying, &NowPlaying::changed, this, &MprisPlayerAdaptor::announceChanges);
    connect(&nowPlaying, &NowPlaying::rateChanged, this, &MprisPlayerAdaptor::announceChanges);
    connect(&nowPlaying, &NowPlaying::volumeChanged, this, &MprisPlayerAdaptor::announceChanges);
    // Passed on by itself, outside the snapshot, so a jump reaches clients even when no announced
    // property differs.
    connect(&nowPlaying, &NowPlaying::seeked, this, [this](qint64 position) { Q_EMIT Seeked(position); });
    // Only the status is recorded as known, so the first announceChanges finds every other
    // property new and sends it.
    m_announced = {{QStringLiteral("PlaybackStatus"), playbackStatus()}};
}

QString MprisPlayerAdaptor::playbackStatus() const
{
    return MediaControlsRules::mprisStatus(m_nowPlaying.status());
}

QVariantMap MprisPlayerAdaptor::metadata() const
{
    // The track id goes in even without a player. It is wrapped as a QDBusObjectPath because a
    // plain string would travel as another D-Bus type.
    QVariantMap map{{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(m_nowPlaying.trackId()))}};
    if (!m_nowPlaying.hasPlayer())
        return map;
    map.insert(QStringLiteral("xesam:title"), m_nowPlaying.title());
    map.insert(QStringLiteral("xesam:album"), m_nowPlaying.album());
    if (m_nowPlaying.length() > 0)
        map.insert(QStringLiteral("mpris:length"), qlonglong(m_nowPlaying.length()));
    // Clients expect a URL here, so the local path is converted; without a cover the key is left
    // out.
    if (const QString art = m_nowPlaying.coverArtFile(); !art.isEmpty())
        map.insert(QStringLiteral("mpris:artUrl"), QUrl::fromLocalFile(art).toString());
    return map;
}

qlonglong MprisPlayerAdaptor::position() const { return m_nowPlaying.position(); }
double MprisPlayerAdaptor::rate() const { return m_nowPlaying.rate(); }
void MprisPlayerAdaptor::setRate(double rate) { m_nowPlaying.setRate(rate); }
double MprisPlayerAdaptor::minimumRate() const { return m_nowPlaying.minimumRate(); }
double MprisPlayerAdaptor::maximumRate() const { return m_nowPlaying.maximumRate(); }
double MprisPlayerAdaptor::volume() const { return m_nowPlaying.volume(); }
void MprisPlayerAdaptor::setVolume(double volume) { m_nowPlaying.setVolume(volume); }
bool MprisPlayerAdaptor::canGoNext() const { return m_nowPlaying.canGoNext(); }
bool MprisPlayerAdaptor::canGoPrevious() const { return m_nowPlaying.canGoPrevious(); }
// This and canPause depend on there being a player, not on its status, so pausing does not change
// them.
bool MprisPlayerAdaptor::canPlay() const { return m_nowPlaying.hasPlayer(); }
bool MprisPlayerAdaptor::canPause() const { return m_nowPlaying.hasPlayer(); }
// Without a known length the seek bar has no scale, so seeking is offered only when the length is
// above 0.
bool MprisPlayerAdaptor::canSeek() const { return m_nowPlaying.hasPlayer() && m_nowPlaying.length() > 0; }

void MprisPlayerAdaptor::Play() { m_nowPlaying.play(); }
void MprisPlayerAdaptor::Pause() { m_nowPlaying.pause(); }
void MprisPlayerAdaptor::PlayPause() { m_nowPlaying.playPause(); }
void MprisPlayerAdaptor::Stop() { m_nowPlaying.stop(); }
void MprisPlayerAdaptor::Next() { m_nowPlaying.next(); }
void MprisPlayerAdaptor::Previous() { m_nowPlaying.previous(); }
void MprisPlayerAdaptor::Seek(qlonglong offset) { m_nowPlaying.seekBy(offset); }

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath &trackId, qlonglong position)
{
    // Only the path's text is handed on; whether it names the playing track is not checked here.
    m_nowPlaying.setPosition(trackId.path(), position);
}

void MprisPlayerAdaptor::announceChanges()
{
    // The keys must be spelled like the Q_PROPERTY names, since clients match them by name.
    const QVariantMap current{
        {QStringLiteral("PlaybackStatus"), playbackStatus()},
        {QStringLiteral("Metadata"), metadata()},
        {QStringLiteral("Rate"), rate()},
        {QStringLiteral("Volume"), volume()},
        {QStringLiteral("CanGoNext"), canGoNext()},
        {QStringLiteral("CanGoPrevious"), canGoPrevious()},
        {QStringLiteral("CanPlay"), canPlay()},
        {QStringLiteral("CanPause"), canPause()},
        {QStringLiteral("CanSeek"), canSeek()},
    };
    QVariantMap changed;
    // Metadata counts as one value, so a cover that turns up later sends the whole map again, not
    // just the art URL.
    for (auto it = current.begin(); it != current.end(); ++it) {
        if (m_announced.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    // One change in the player can raise several signals; those that bring nothing new end here.
    if (changed.isEmpty())
        return;
    m_announced = current;
    // Qt does not send PropertiesChanged for an adaptor's properties, so the message is built by
    // hand. The path is fixed, so the object carrying this adaptor has to be registered there.
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/mpris/MediaPlayer2"),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The arguments are the interface, the changed values and the names of properties sent without
    // a value; that last list is empty because each change carries its value.
    signal << QStringLiteral("org.mpris.MediaPlayer2.Player") << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

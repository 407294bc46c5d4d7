#include "playback/Player.h"

#include "common/Clock.h"
#include "playback/MpvProperties.h"

#include <QLoggingCategory>

#include <mpv/client.h>

#include <cmath>
#include <stdexcept>
#include <vector>

Q_LOGGING_CATEGORY(lcPlayer, "quillora.player")

namespace {

// Options every player starts from: paused until told to play, the file kept open at its
// end, and none of mpv's own controls, bindings or configuration.
const std::pair<const char *, const char *> BaseOptions[] = {
    {"pause", "yes"},          {"keep-open", "yes"},     {"idle", "yes"},
    {"osc", "no"},             {"osd-level", "0"},       {"terminal", "no"},
    {"config", "no"},          {"load-scripts", "no"},   {"ytdl", "no"},
    {"input-default-bindings", "no"}, {"input-vo-keyboard", "no"},
    // mpv's built-in scripts: each starts a script thread the file's loading waits for.
    {"load-stats-overlay", "no"}, {"load-osd-console", "no"}, {"load-auto-profiles", "no"},
    // Without a working sound device the video still plays, silently.
    {"audio-fallback-to-null", "yes"},
};

enum ObservedProperty : uint64_t {
    ObservePause = 1,
    ObserveTimePos,
    ObserveDuration,
    ObserveCacheTime,
    ObserveVolume,
    ObserveSpeed,
    ObservePausedForCache,
    ObserveTrackList,
    ObserveAudioId,
    ObserveSubtitleId,
    ObserveEofReached,
};

constexpr qint64 PositionReportIntervalMs = 200;

// The reply tag of a seek request: a refused seek leaves no target behind.
constexpr uint64_t SeekReply = 1;

qint64 microseconds(double seconds)
{
    return std::isfinite(seconds) ? qint64(std::llround(seconds * 1e6)) : 0;
}

const mpv_node *member(const mpv_node &map, const char *key)
{
    if (map.format != MPV_FORMAT_NODE_MAP)
        return nullptr;
    for (int i = 0; i < map.u.list->num; ++i) {
        if (qstrcmp(map.u.list->keys[i], key) == 0)
            return &map.u.list->values[i];
    }
    return nullptr;
}

std::optional<QString> textMember(const mpv_node &map, const char *key)
{
    const mpv_node *value = member(map, key);
    if (!value)
        return std::nullopt;
    if (value->format == MPV_FORMAT_STRING)
        return QString::fromUtf8(value->u.string);
    if (value->format == MPV_FORMAT_INT64)
        return QString::number(value->u.int64);
    return std::nullopt;
}

// Whether an error-level log line of mpv is about the input: a stream that cannot be opened
// or read, a network protocol that fails, a demuxer that loses its data. Errors of the
// outputs (no audio device, for one) and of the decoders are not: the stream plays on.
bool isInputError(const char *prefix)
{
    static const QByteArrayList InputModules{"stream", "ffmpeg", "ffmpeg/demuxer", "demux", "lavf", "file"};
    return InputModules.contains(QByteArray(prefix));
}

void checked(int status, const QString &what)
{
    if (status < 0)
        throw std::runtime_error((what + QStringLiteral(": ") + QString::fromUtf8(mpv_error_string(status))).toStdString());
}

}

Player::Player(const PlayerOptions &options, QObject *parent)
    : QObject(parent)
{
    mpv_handle *raw = mpv_create();
    if (!raw)
        throw std::runtime_error("libmpv cannot create a player");
    m_handle = std::shared_ptr<mpv_handle>(raw, &mpv_terminate_destroy);
    for (const auto &[name, value] : BaseOptions)
        mpv_set_option_string(raw, name, value);
    if (!options.mediaTitle.isEmpty())
        mpv_set_option_string(raw, MpvProperties::ForceMediaTitle, options.mediaTitle.toUtf8().constData());
    for (const auto &[name, value] : options.creationOptions)
        checked(mpv_set_option_string(raw, name.toUtf8().constData(), value.toUtf8().constData()),
                QStringLiteral("option ") + name);
    checked(mpv_initialize(raw), QStringLiteral("libmpv cannot start a player"));

    mpv_observe_property(raw, ObservePause, MpvProperties::Pause, MPV_FORMAT_FLAG);
    mpv_observe_property(raw, ObserveTimePos, MpvProperties::TimePos, MPV_FORMAT_DOUBLE);
    mpv_observe_property(raw, ObserveDuration, MpvProperties::Duration, MPV_FORMAT_DOUBLE);
    mpv_observe_property(raw, ObserveCacheTime, MpvProperties::DemuxerCacheTime, MPV_FORMAT_DOUBLE);
    mpv_observe_property(raw, ObserveVolume, MpvProperties::Volume, MPV_FORMAT_DOUBLE);
    mpv_observe_property(raw, ObserveSpeed, MpvProperties::Speed, MPV_FORMAT_DOUBLE);
    mpv_observe_property(raw, ObservePausedForCache, MpvProperties::PausedForCache, MPV_FORMAT_FLAG);
    mpv_observe_property(raw, ObserveTrackList, MpvProperties::TrackList, MPV_FORMAT_NODE);
    mpv_observe_property(raw, ObserveAudioId, MpvProperties::AudioId, MPV_FORMAT_STRING);
    mpv_observe_property(raw, ObserveSubtitleId, MpvProperties::SubtitleId, MPV_FORMAT_STRING);
    mpv_observe_property(raw, ObserveEofReached, MpvProperties::EofReached, MPV_FORMAT_FLAG);
    mpv_request_log_messages(raw, "error");

    // mpv calls this from its own threads: only post a call to drain the events here.
    mpv_set_wakeup_callback(
        raw,
        [](void *context) {
            QMetaObject::invokeMethod(static_cast<Player *>(context), &Player::drainEvents, Qt::QueuedConnection);
        },
        this);
}

Player::~Player()
{
    dispose();
}

void Player::dispose()
{
    if (!m_handle)
        return;
    mpv_set_wakeup_callback(m_handle.get(), nullptr, nullptr);
    const char *stop[] = {"stop", nullptr};
    mpv_command(m_handle.get(), stop);
    m_handle.reset();  // the video surface may still hold it until its render context is gone
    Q_EMIT disposed();
}

void Player::setPropertyText(const QString &name, const QString &value)
{
    if (!m_handle)
        return;
    checked(mpv_set_property_string(m_handle.get(), name.toUtf8().constData(), value.toUtf8().constData()),
            QStringLiteral("property ") + name);
}

void Player::setPropertyLater(const char *name, const QByteArray &value)
{
    if (!m_handle)
        return;
    const char *text = value.constData();  // libmpv copies it before the call returns
    mpv_set_property_async(m_handle.get(), 0, name, MPV_FORMAT_STRING, &text);
}

void Player::commandLater(std::initializer_list<QByteArray> arguments, uint64_t reply)
{
    if (!m_handle)
        return;
    std::vector<const char *> argv;
    for (const QByteArray &argument : arguments)
        argv.push_back(argument.constData());
    argv.push_back(nullptr);
    mpv_command_async(m_handle.get(), reply, argv.data());
}

void Player::open(const QUrl &url, const QMap<QString, QString> &httpHeaders)
{
    if (!m_handle)
        return;
    m_hasPlayed = false;
    m_seekTarget.reset();
    // A string list node keeps header values exact; the text form would split at commas.
    std::vector<QByteArray> lines;
    for (auto it = httpHeaders.cbegin(); it != httpHeaders.cend(); ++it)
        lines.push_back((it.key() + QStringLiteral(": ") + it.value()).toUtf8());
    std::vector<mpv_node> values(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        values[i].format = MPV_FORMAT_STRING;
        values[i].u.string = lines[i].data();
    }
    mpv_node_list list{int(values.size()), values.data(), nullptr};
    mpv_node headers;
    headers.format = MPV_FORMAT_NODE_ARRAY;
    headers.u.list = &list;
    mpv_set_property(m_handle.get(), MpvProperties::HttpHeaderFields, MPV_FORMAT_NODE, &headers);
    commandLater({"loadfile", url.toString(QUrl::FullyEncoded).toUtf8(), "replace"});
}

void Player::play()
{
    setPropertyLater(MpvProperties::Pause, "no");
}

void Player::pause()
{
    setPropertyLater(MpvProperties::Pause, "yes");
}

void Player::togglePlayPause()
{
    commandLater({"cycle", "pause"});
}

void Player::seek(qint64 positionUs)
{
    if (!m_handle)
        return;
    m_seekTarget = positionUs;
    commandLater({"seek", QByteArray::number(double(positionUs) / 1e6, 'f', 3), "absolute"}, SeekReply);
}

void Player::setVolume(double volume)
{
    setPropertyLater(MpvProperties::Volume, QByteArray::number(qBound(0.0, volume, 100.0)));
}

void Player::setSpeed(double speed)
{
    setPropertyLater(MpvProperties::Speed, QByteArray::number(speed));
}

void Player::selectAudioTrack(const QString &id)
{
    setPropertyLater(MpvProperties::AudioId, id.toUtf8());
}

void Player::selectSubtitleTrack(const QString &id)
{
    setPropertyLater(MpvProperties::SubtitleId, id.toUtf8());
}

void Player::drainEvents()
{
    while (m_handle) {
        const mpv_event *event = mpv_wait_event(m_handle.get(), 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
}

void Player::handleEvent(const mpv_event &event)
{
    switch (event.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto *property = static_cast<const mpv_event_property *>(event.data);
        handlePropertyChange(property->name, property->format, property->data);
        break;
    }
    case MPV_EVENT_PLAYBACK_RESTART:  // a seek has landed
        m_seekTarget.reset();
        break;
    case MPV_EVENT_COMMAND_REPLY:
    case MPV_EVENT_SET_PROPERTY_REPLY:
        if (event.error < 0) {
            qCWarning(lcPlayer) << "libmpv refused a request:" << mpv_error_string(event.error);
            if (event.reply_userdata == SeekReply)
                m_seekTarget.reset();
        }
        break;
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<const mpv_event_end_file *>(event.data);
        // A missing audio device ends the file with an error only once it has played out. The
        // error is told first: where a failed seek was going is still known then.
        if (end->reason == MPV_END_FILE_REASON_ERROR && end->error != MPV_ERROR_AO_INIT_FAILED)
            Q_EMIT errorOccurred(QStringLiteral("Failed to play the stream: ") + QString::fromUtf8(mpv_error_string(end->error)));
        m_seekTarget.reset();
        break;
    }
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *message = static_cast<const mpv_event_log_message *>(event.data);
        if (!isInputError(message->prefix))
            break;
        Q_EMIT errorOccurred(QString::fromUtf8(message->prefix) + QStringLiteral(": ")
                             + QString::fromUtf8(message->text).trimmed());
        break;
    }
    case MPV_EVENT_SHUTDOWN:
        m_handle.reset();
        break;
    default:
        break;
    }
}

void Player::emitPosition(qint64 position)
{
    // A few reports a second are plenty for the screens; a jump (a seek) and any move while
    // paused (the player settling where it stopped) are reported at once.
    const qint64 now = Clock::nowMs();
    const bool jumped = std::abs(position - m_position) > 1'000'000;
    m_position = position;
    m_hasPlayed = m_hasPlayed || (position > 0 && position < m_duration);
    if (jumped || !m_playing || now - m_lastPositionReportMs >= PositionReportIntervalMs)
        reportPosition();
}

void Player::reportPosition()
{
    m_lastPositionReportMs = Clock::nowMs();
    m_reportedPosition = m_position;
    Q_EMIT positionChanged(m_position);
}

void Player::handlePropertyChange(const char *name, int format, void *data)
{
    if (format == MPV_FORMAT_NONE || !data)
        return;
    const QByteArray property(name);
    if (property == MpvProperties::Pause) {
        const bool playing = !*static_cast<int *>(data);
        if (playing != m_playing)
            Q_EMIT playingChanged(m_playing = playing);
        // A paused player shows where it stopped, not the last paced report before that.
        if (!playing && m_position != m_reportedPosition)
            reportPosition();
    } else if (property == MpvProperties::TimePos) {
        emitPosition(microseconds(*static_cast<double *>(data)));
    } else if (property == MpvProperties::Duration) {
        Q_EMIT durationChanged(m_duration = microseconds(*static_cast<double *>(data)));
    } else if (property == MpvProperties::DemuxerCacheTime) {
        Q_EMIT bufferedPositionChanged(m_bufferedPosition = microseconds(*static_cast<double *>(data)));
    } else if (property == MpvProperties::Volume) {
        Q_EMIT volumeChanged(m_volume = *static_cast<double *>(data));
    } else if (property == MpvProperties::Speed) {
        Q_EMIT speedChanged(m_speed = *static_cast<double *>(data));
    } else if (property == MpvProperties::PausedForCache) {
        const bool buffering = *static_cast<int *>(data);
        if (buffering != m_buffering)
            Q_EMIT bufferingChanged(m_buffering = buffering);
    } else if (property == MpvProperties::TrackList) {
        updateTracks(*static_cast<mpv_node *>(data));
    } else if (property == MpvProperties::AudioId) {
        m_currentAudioId = QString::fromUtf8(*static_cast<char **>(data));
        Q_EMIT tracksChanged();
    } else if (property == MpvProperties::SubtitleId) {
        m_currentSubtitleId = QString::fromUtf8(*static_cast<char **>(data));
        Q_EMIT tracksChanged();
    } else if (property == MpvProperties::EofReached) {
        // The player keeps the file open at its end and reports no error for a file whose
        // data stops after its header: it jumps to the end without a frame and waits there.
        if (*static_cast<int *>(data) && !m_hasPlayed)
            Q_EMIT errorOccurred(QStringLiteral("Failed to play the stream: it ended before its first frame"));
    }
}

void Player::updateTracks(const mpv_node &list)
{
    MediaTrackList video{{"auto", "video"}, {"no", "video"}};
    MediaTrackList audio{{"auto", "audio"}, {"no", "audio"}};
    MediaTrackList subtitles{{"auto", "sub"}, {"no", "sub"}};
    if (list.format == MPV_FORMAT_NODE_ARRAY) {
        for (int i = 0; i < list.u.list->num; ++i) {
            const mpv_node &entry = list.u.list->values[i];
            MediaTrack track;
            track.id = textMember(entry, "id").value_or(QString());
            track.type = textMember(entry, "type").value_or(QString());
            track.title = textMember(entry, "title");
            track.language = textMember(entry, "lang");
            track.codec = textMember(entry, "codec");
            if (const mpv_node *channels = member(entry, "demux-channel-count"); channels && channels->format == MPV_FORMAT_INT64)
                track.channelCount = int(channels->u.int64);
            if (track.type == u"video")
                video.append(track);
            else if (track.type == u"audio")
                audio.append(track);
            else if (track.type == u"sub")
                subtitles.append(track);
        }
    }
    m_videoTracks = video;
    m_audioTracks = audio;
    m_subtitleTracks = subtitles;
    Q_EMIT tracksChanged();
}

/*
 * Turns a requested time into one scaled picture: seek back in the input, read packets until a
 * video key packet comes, decode that packet alone and scale the result. The input and decoder are
 * opened by the first request and stay open between requests. A failed open, seek or decode closes
 * everything, so the next request starts anew. Callers count in microseconds from the start of the
 * file while FFmpeg counts in the stream's own time base, so times are converted on the way in and
 * out.
 */
#include "playback/KeyFrameDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>

namespace {

constexpr AVRational Microseconds{1, 1000000};
// After a seek, how many video packets may pass without a key frame before giving up: a
// container without a usable index could otherwise be read to its end.
constexpr int KeyPacketSearchLimit = 1500;

QString ffmpegError(const char *what, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(text));
}

}

KeyFrameDecoder::KeyFrameDecoder(QString url, QMap<QString, QString> headers, int width)
    : m_url(std::move(url))
    , m_headers(std::move(headers))
    , m_width(std::max(2, width))
{
}

KeyFrameDecoder::~KeyFrameDecoder()
{
    close();
}

// FFmpeg polls this during blocking input calls, and a nonzero answer makes them return an error.
// It runs while another thread may call cancel(), hence the atomic flag.
int KeyFrameDecoder::interrupted(void *self)
{
    return static_cast<KeyFrameDecoder *>(self)->m_cancelled.load() ? 1 : 0;
}

// A failure may leave some members allocated: the caller must then call close(), as decode does.
KeyFrameResult KeyFrameDecoder::open()
{
    m_format = avformat_alloc_context();
    if (!m_format)
        return KeyFrameResult::failure(KeyFrameResult::Error::Open, QStringLiteral("out of memory"));
    // Set before the input is opened, so that connecting can be interrupted too.
    m_format->interrupt_callback = {&KeyFrameDecoder::interrupted, this};

    AVDictionary *options = nullptr;
    QByteArray headerLines;
    for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it)
        headerLines += it.key().toUtf8() + ": " + it.value().toUtf8() + "\r\n";
    if (!headerLines.isEmpty())
        av_dict_set(&options, "headers", headerLines.constData(), 0);
    // The option takes microseconds: 5000 ms becomes 5000000.
    av_dict_set(&options, "rw_timeout", QByteArray::number(qint64(ReadTimeoutMs) * 1000).constData(), 0);
    // Only what the engine serves, or a local file in tests: no other protocol a crafted
    // playlist could name.
    av_dict_set(&options, "protocol_whitelist", "file,http,https,tcp,tls", 0);
    const QByteArray url = m_url.toUtf8();
    int code = avformat_open_input(&m_format, url.constData(), nullptr, &options);
    // avformat_open_input leaves the options it did not use in the dictionary, so it is freed on
    // success and failure alike.
    av_dict_free(&options);
    if (code < 0) {
        m_format = nullptr; // freed by avformat_open_input
        return KeyFrameResult::failure(m_cancelled ? KeyFrameResult::Error::Cancelled : KeyFrameResult::Error::Open,
                                       ffmpegError("open", code));
    }

    const AVCodec *decoder = nullptr;
    m_stream = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (m_stream < 0 || !decoder)
        return KeyFrameResult::failure(KeyFrameResult::Error::NoVideo, ffmpegError("video stream", m_stream));
    // Lets the demuxer drop what is not needed. Not every container honours this, so
    // decodeAfterSeek still checks the stream and the key flag of each packet.
    for (unsigned i = 0; i < m_format->nb_streams; ++i)
        m_format->streams[i]->discard = int(i) == m_stream ? AVDISCARD_NONKEY : AVDISCARD_ALL;

    m_codec = avcodec_alloc_context3(decoder);
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    if (!m_codec || !m_packet || !m_frame)
        return KeyFrameResult::failure(KeyFrameResult::Error::Open, QStringLiteral("out of memory"));
    avcodec_parameters_to_context(m_codec, m_format->streams[m_stream]->codecpar);
    m_codec->thread_count = 1; // one core for previews; playback has the other
    m_codec->skip_frame = AVDISCARD_NONKEY;
    code = avcodec_open2(m_codec, decoder, nullptr);
    if (code < 0)
        return KeyFrameResult::failure(KeyFrameResult::Error::Decode, ffmpegError("decoder", code));
    return {};
}

// Works at any stage of a partial open and may be called twice: the FFmpeg calls accept null, and
// those given a pointer's address reset it. sws_freeContext does not, so m_scaler is cleared by
// hand. The stream index of -1 makes indexedKeyFrame answer nothing until the next open.
void KeyFrameDecoder::close()
{
    sws_freeContext(m_scaler);
    m_scaler = nullptr;
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_codec);
    avformat_close_input(&m_format);
    m_stream = -1;
}

// Times count from the start of the whole file, as the player's do: a video stream that
// starts later than the audio has its first frame after 0.
qint64 KeyFrameDecoder::startTime() const
{
    return m_format->start_time == AV_NOPTS_VALUE ? 0 : av_rescale_q(m_format->start_time, AV_TIME_BASE_Q, Microseconds);
}

// With a file start of 500000 and a time base of 1/90000, time 2000000 becomes 2500000
// microseconds and then 225000 ticks; fromStreamTime turns 225000 back into 2000000. Both need an
// open input with a chosen stream.
qint64 KeyFrameDecoder::toStreamTime(qint64 time) const
{
    return av_rescale_q(time + startTime(), Microseconds, m_format->streams[m_stream]->time_base);
}

qint64 KeyFrameDecoder::fromStreamTime(qint64 pts) const
{
    return std::max<qint64>(0, av_rescale_q(pts, m_format->streams[m_stream]->time_base, Microseconds) - startTime());
}

std::optional<qint64> KeyFrameDecoder::indexedKeyFrame(qint64 time) const
{
    if (!m_format || m_stream < 0)
        return std::nullopt;
    AVStream *stream = m_format->streams[m_stream];
    const AVIndexEntry *entry = avformat_index_get_entry_from_timestamp(stream, toStreamTime(std::max<qint64>(0, time)),
                                                                        AVSEEK_FLAG_BACKWARD);
    if (!entry || !(entry->flags & AVINDEX_KEYFRAME))
        return std::nullopt;
    return fromStreamTime(entry->timestamp);
}

KeyFrameResult KeyFrameDecoder::decode(qint64 time)
{
    if (m_cancelled)
        return KeyFrameResult::failure(KeyFrameResult::Error::Cancelled, QStringLiteral("cancelled"));
    // A null m_codec stands for a closed input, which holds because a failed open is closed again
    // before returning.
    if (!m_codec) {
        close();
        if (KeyFrameResult opened = open(); !opened.ok()) {
            close();
            return opened;
        }
    }
    // A duration that is unknown or zero leaves the time as it was asked for.
    if (m_format->duration > 0)
        time = std::min<qint64>(time, av_rescale_q(m_format->duration, AV_TIME_BASE_Q, Microseconds));
    const int code = av_seek_frame(m_format, m_stream, toStreamTime(std::max<qint64>(0, time)), AVSEEK_FLAG_BACKWARD);
    if (code < 0) {
        // Read before close(), so that a cancel arriving while the connection closes does not
        // relabel a seek that failed by itself.
        const bool cancelled = m_cancelled;
        close(); // the next request starts from a fresh connection
        return KeyFrameResult::failure(cancelled ? KeyFrameResult::Error::Cancelled : KeyFrameResult::Error::Seek,
                                       ffmpegError("seek", code));
    }
    // Must follow the seek and precede the first packet: frames still held from the earlier
    // position would otherwise come out as the answer.
    avcodec_flush_buffers(m_codec);
    KeyFrameResult result = decodeAfterSeek();
    if (!result.ok())
        close();
    return result;
}

KeyFrameResult KeyFrameDecoder::decodeAfterSeek()
{
    // Only video packets without the key flag count towards the limit; packets of other streams
    // pass freely, and the first key packet ends the loop.
    for (int videoPackets = 0; videoPackets < KeyPacketSearchLimit;) {
        const int read = av_read_frame(m_format, m_packet);
        if (read < 0) {
            if (m_cancelled)
                return KeyFrameResult::failure(KeyFrameResult::Error::Cancelled, QStringLiteral("cancelled"));
            return KeyFrameResult::failure(KeyFrameResult::Error::Decode, ffmpegError("read", read));
        }
        if (m_packet->stream_index != m_stream || !(m_packet->flags & AV_PKT_FLAG_KEY)) {
            videoPackets += m_packet->stream_index == m_stream;
            av_packet_unref(m_packet);
            continue;
        }
        // Taken now because unreferencing the packet below resets its timestamps.
        const qint64 packetPts = m_packet->pts != AV_NOPTS_VALUE ? m_packet->pts : m_packet->dts;
        // The decoder keeps its own reference to the data, so the packet can be released at once,
        // before the result is checked.
        int code = avcodec_send_packet(m_codec, m_packet);
        av_packet_unref(m_packet);
        if (code < 0)
            return KeyFrameResult::failure(KeyFrameResult::Error::Decode, ffmpegError("decode", code));
        code = avcodec_receive_frame(m_codec, m_frame);
        if (code == AVERROR(EAGAIN)) {
            // A decoder that reorders frames holds the key frame back: draining hands it out
            // (the flush before the next request makes the decoder usable again).
            avcodec_send_packet(m_codec, nullptr);
            code = avcodec_receive_frame(m_codec, m_frame);
        }
        if (code < 0)
            return KeyFrameResult::failure(KeyFrameResult::Error::Decode, ffmpegError("decode", code));
        KeyFrameResult result = scaled(m_frame, packetPts);
        av_frame_unref(m_frame);
        return result;
    }
    return KeyFrameResult::failure(KeyFrameResult::Error::Decode, QStringLiteral("no key frame near the time"));
}

KeyFrameResult KeyFrameDecoder::scaled(const AVFrame *frame, qint64 fallbackPts)
{
    if (frame->width <= 0 || frame->height <= 0)
        return KeyFrameResult::failure(KeyFrameResult::Error::Decode, QStringLiteral("empty frame"));
    // The sample aspect ratio corrects for pixels that are not square, and the height is rounded
    // to an even number of at least 2. A 720x576 frame with ratio 16:15 has aspect 1.25 * 16 / 15
    // = 1.333, so a width of 320 gives 320 / 1.333 / 2 = 120, doubled to 240.
    double aspect = double(frame->width) / frame->height;
    if (frame->sample_aspect_ratio.num > 0 && frame->sample_aspect_ratio.den > 0)
        aspect *= av_q2d(frame->sample_aspect_ratio);
    const int height = std::max(2, int(std::lround(m_width / aspect / 2)) * 2);

    // Returns the same context while sizes and format stay the same, and otherwise frees it and
    // makes another, so the old pointer must always be replaced by the result.
    m_scaler = sws_getCachedContext(m_scaler, frame->width, frame->height, AVPixelFormat(frame->format), m_width,
                                    height, AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_scaler)
        return KeyFrameResult::failure(KeyFrameResult::Error::Decode, QStringLiteral("no scaler for the frame"));
    QImage image(m_width, height, QImage::Format_RGB32);
    if (image.isNull())
        return KeyFrameResult::failure(KeyFrameResult::Error::Decode, QStringLiteral("out of memory"));
    // The scaler writes straight into the image's pixels. Both RGB32 formats are one packed plane
    // of 32-bit values in native byte order, so no conversion or copy follows.
    uint8_t *planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(m_scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);

    // The time comes from the decoded frame, else from its packet, else it is 0.
    qint64 pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE)
        pts = fallbackPts;
    return {{std::move(image), pts == AV_NOPTS_VALUE ? 0 : fromStreamTime(pts)}, KeyFrameResult::Error::None, {}};
}

/*
 * Holds compile-time C strings for the names under which libmpv is observed and configured; the Qt
 * code wraps them with QString::fromLatin1, while direct libmpv calls take them as they are.
 */
#pragma once

// libmpv property, option and command names the client uses, in one place.
namespace MpvProperties {
// observed
inline constexpr auto Pause = "pause";
inline constexpr auto TimePos = "time-pos";
inline constexpr auto Duration = "duration";
inline constexpr auto DemuxerCacheTime = "demuxer-cache-time";
inline constexpr auto Volume = "volume";
inline constexpr auto Speed = "speed";
inline constexpr auto PausedForCache = "paused-for-cache";
inline constexpr auto TrackList = "track-list";
inline constexpr auto AudioId = "aid";
inline constexpr auto SubtitleId = "sid";
inline constexpr auto VideoId = "vid";
inline constexpr auto EofReached = "eof-reached";
// Watched by the video surface after its player was disposed: once it turns false, the render
// context can go without waiting.
inline constexpr auto VoConfigured = "vo-configured";
// set
inline constexpr auto Vo = "vo";
inline constexpr auto Ao = "ao";
inline constexpr auto Hwdec = "hwdec";
inline constexpr auto HttpHeaderFields = "http-header-fields";
inline constexpr auto SubFontsDir = "sub-fonts-dir";
inline constexpr auto SubMarginY = "sub-margin-y";
inline constexpr auto ForceMediaTitle = "force-media-title";
inline constexpr auto Start = "start";
}

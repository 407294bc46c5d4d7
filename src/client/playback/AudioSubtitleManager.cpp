/*
 * Chooses audio and subtitle tracks by ordered rules and builds the Vietnamese labels shown for
 * them. chooseTracks takes the player's current lists, passes them to the static choosers and
 * selects a result only if it differs from the current track. The choosers share firstByRules, and
 * their tests read a track's title, language and codec as lower-case text. The static functions
 * touch no player, so they work on any list.
 */
#include "playback/AudioSubtitleManager.h"

#include "playback/MpvProperties.h"
#include "playback/Player.h"

#include <QLoggingCategory>

#include <exception>
#include <functional>
#include <utility>

Q_LOGGING_CATEGORY(lcTracks, "quillora.tracks")

namespace {

// Looks for each code as a substring of the title or the language, so "chi" finds both "chi" and
// "Chinese". Only the track's text is lowered: the codes must arrive in lower case. An empty code
// matches every track.
bool matches(const MediaTrack &track, const QStringList &codes)
{
    const QString title = track.title.value_or(QString()).toLower();
    const QString language = track.language.value_or(QString()).toLower();
    for (const QString &code : codes) {
        if (title.contains(code) || language.contains(code))
            return true;
    }
    return false;
}

// "auto" and "no" are list entries that stand for a mode, not for a stream.
bool isRealTrack(const MediaTrack &track)
{
    return track.id != u"auto" && track.id != u"no";
}

bool codecContains(const MediaTrack &track, QStringView fragment)
{
    return track.codec.value_or(QString()).toLower().contains(fragment);
}

// The first track, in list order, that passes the first rule any track passes.
std::optional<MediaTrack> firstByRules(const MediaTrackList &tracks,
                                       const QList<std::function<bool(const MediaTrack &)>> &rules)
{
    // Rules are the outer loop, so a later track passing an early rule beats an earlier track
    // passing a later one.
    for (const auto &rule : rules) {
        for (const MediaTrack &track : tracks) {
            if (rule(track))
                return track;
        }
    }
    // When no rule passes, the first entry wins whatever it is, even "auto"; only an empty list
    // gives no choice.
    return tracks.isEmpty() ? std::nullopt : std::optional(tracks.first());
}

}

AudioSubtitleManager::AudioSubtitleManager(Player &player, QString preferredAudioLanguage)
    : m_player(player)
    , m_preferred(std::move(preferredAudioLanguage))
{
}

void AudioSubtitleManager::setFontsFolder(const QString &folder)
{
    try {
        m_player.setPropertyText(QString::fromLatin1(MpvProperties::SubFontsDir), folder);
    } catch (const std::exception &error) {
        // A libmpv without the option (before 0.36) refuses it for every player alike: said once.
        // Such a player was given the folder at its creation (PlayerSetup).
        static bool said = false;
        if (!std::exchange(said, true))
            qCDebug(lcTracks).noquote() << "[AudioSubtitleManager] Lỗi cấu hình sub-fonts-dir: " + QString::fromUtf8(error.what());
    }
}

// Tries the preferred language in EAC3, then AAC, then any codec, before falling back to Chinese,
// Japanese and any real track. With "jpn" preferred and the tracks 1 (chi, aac), 2 (jpn, aac) and
// 3 (jpn, eac3), track 3 passes the first rule. With "kor" preferred, the first three rules find
// nothing and track 1 passes the fourth.
std::optional<MediaTrack> AudioSubtitleManager::chooseAudio(const MediaTrackList &tracks, const QString &preferred)
{
    const QStringList wanted{preferred};
    return firstByRules(tracks, {
        [&](const MediaTrack &t) { return isRealTrack(t) && matches(t, wanted) && codecContains(t, u"eac3"); },
        [&](const MediaTrack &t) { return isRealTrack(t) && matches(t, wanted) && codecContains(t, u"aac"); },
        [&](const MediaTrack &t) { return isRealTrack(t) && matches(t, wanted); },
        [](const MediaTrack &t) { return isRealTrack(t) && matches(t, {QStringLiteral("chi")}); },
        [](const MediaTrack &t) { return isRealTrack(t) && matches(t, {QStringLiteral("jpn")}); },
        [](const MediaTrack &t) { return isRealTrack(t); },
    });
}

// Without a Vietnamese track the "no" entry is chosen, so subtitles are switched off: "auto", "no"
// and an English track give "no". If the list has no such entry, its first track is taken.
std::optional<MediaTrack> AudioSubtitleManager::chooseSubtitle(const MediaTrackList &tracks)
{
    return firstByRules(tracks, {
        [](const MediaTrack &t) {
            return t.id != u"auto" && matches(t, {QStringLiteral("vie"), QStringLiteral("vietnamese")});
        },
        [](const MediaTrack &t) { return t.id == u"no"; },
    });
}

void AudioSubtitleManager::chooseTracks()
{
    // An empty list gives no choice and leaves the player as it is; a track already playing is not
    // selected again.
    if (const auto audio = chooseAudio(m_player.audioTracks(), m_preferred); audio && audio->id != m_player.currentAudioId()) {
        m_player.selectAudioTrack(audio->id);
        qCInfo(lcTracks).noquote() << "[AudioSubtitleManager] Đã tự động chọn audio track: " + audio->title.value_or(audio->id)
                + " (Ưu tiên: " + m_preferred + ")";
    }
    if (const auto subtitle = chooseSubtitle(m_player.subtitleTracks());
        subtitle && subtitle->id != m_player.currentSubtitleId()) {
        m_player.selectSubtitleTrack(subtitle->id);
        qCInfo(lcTracks).noquote() << "[AudioSubtitleManager] Đã tự động chọn subtitle track: "
                + subtitle->title.value_or(subtitle->id);
    }
}

// A recognised language replaces the title as the name, and the title then serves only for the
// layout tag. Language "jpn", title "Japanese 5.1" and codec "eac3" give "Tiếng Nhật (EAC3, 5.1)".
QString AudioSubtitleManager::audioTrackName(const MediaTrack &track)
{
    QString name = track.title.value_or(track.language.value_or(track.id));
    if (track.language) {
        const QString language = track.language->toLower();
        if (language.contains(u"chi"))
            name = QStringLiteral("Tiếng Trung");
        else if (language.contains(u"vie"))
            name = QStringLiteral("Tiếng Việt");
        else if (language.contains(u"jpn"))
            name = QStringLiteral("Tiếng Nhật");
        else if (language.contains(u"eng"))
            name = QStringLiteral("Tiếng Anh");
    }
    QStringList tags;
    if (codecContains(track, u"eac3"))
        tags << QStringLiteral("EAC3");
    if (codecContains(track, u"aac"))
        tags << QStringLiteral("AAC");
    if (codecContains(track, u"flac"))
        tags << QStringLiteral("FLAC");
    const QString title = track.title.value_or(QString()).toLower();
    for (const QString &layout : {QStringLiteral("5.1"), QStringLiteral("2.1"), QStringLiteral("7.1")}) {
        if (title.contains(layout))
            tags << layout;
    }
    // The channel count is used only if neither codec nor title gave a tag: six channels in "ac3"
    // with a plain title show "(5.1)", the same in "eac3" only "(EAC3)".
    if (tags.isEmpty() && track.channelCount == 6)
        tags << QStringLiteral("5.1");
    return tags.isEmpty() ? name : name + QStringLiteral(" (") + tags.join(QStringLiteral(", ")) + u')';
}

// Names the off entry first, then Vietnamese and English by language. For others the title comes
// before the language code: "fre" titled "Forced" shows "Forced", and without a title "fre".
QString AudioSubtitleManager::subtitleTrackName(const MediaTrack &track)
{
    if (track.id == u"no")
        return QStringLiteral("Tắt phụ đề");
    if (track.language) {
        const QString language = track.language->toLower();
        if (language.contains(u"vie"))
            return QStringLiteral("Tiếng Việt");
        if (language.contains(u"eng"))
            return QStringLiteral("Tiếng Anh");
    }
    return track.title.value_or(track.language.value_or(track.id));
}

MediaTrackList AudioSubtitleManager::audioDialogTracks(const MediaTrackList &tracks)
{
    MediaTrackList out;
    for (const MediaTrack &track : tracks) {
        if (isRealTrack(track))
            out.append(track);
    }
    return out;
}

MediaTrackList AudioSubtitleManager::subtitleDialogTracks(const MediaTrackList &tracks)
{
    MediaTrackList out;
    for (const MediaTrack &track : tracks) {
        // "no" stays in the list, as it is the entry that turns subtitles off.
        if (track.id != u"auto")
            out.append(track);
    }
    return out;
}

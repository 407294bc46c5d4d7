#pragma once

#include "playback/MediaTrack.h"

#include <QString>

#include <optional>

class Player;

// Picks the audio track of the preferred language (better codecs first) and Vietnamese
// subtitles once per playback start, and names tracks for the track dialogs.
class AudioSubtitleManager
{
public:
    AudioSubtitleManager(Player &player, QString preferredAudioLanguage);

    // Points the player's subtitle renderer at the packaged fonts; failures are logged.
    void setFontsFolder(const QString &folder);
    // Applies the automatic audio, then subtitle choice.
    void chooseTracks();

    static std::optional<MediaTrack> chooseAudio(const MediaTrackList &tracks, const QString &preferred);
    static std::optional<MediaTrack> chooseSubtitle(const MediaTrackList &tracks);
    static QString audioTrackName(const MediaTrack &track);
    static QString subtitleTrackName(const MediaTrack &track);
    // What the dialogs list: audio without "auto"/"no", subtitles without "auto".
    static MediaTrackList audioDialogTracks(const MediaTrackList &tracks);
    static MediaTrackList subtitleDialogTracks(const MediaTrackList &tracks);

private:
    Player &m_player;
    QString m_preferred;
};

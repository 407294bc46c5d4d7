#pragma once

// Every key the client keeps in the PreferencesStore. Defaults belong to the readers.
namespace PreferenceKeys {
inline constexpr auto FirstRun = "first_run_v2";                          // bool
inline constexpr auto MinimumVersionCache = "ver_cache_win";             // text
inline constexpr auto DownloadUrlCache = "url_cache_win";                // text
inline constexpr auto FontInitializedVersion = "font_initialized_version"; // text
inline constexpr auto SkipIntro = "settings_skip_intro";                   // bool
inline constexpr auto AutoPlayNext = "settings_auto_play_next";           // bool
inline constexpr auto AutoFullscreen = "settings_auto_fullscreen";        // bool
inline constexpr auto PreferredAudioLang = "settings_preferred_audio_lang"; // text
inline constexpr auto UserClaimsCache = "user_claims_cache_v2";            // text (JSON object)
inline constexpr auto HasEverLoggedIn = "has_ever_logged_in";              // bool
inline constexpr auto DeviceId = "device_id";                              // text
inline constexpr auto LastSyncTimestamp = "last_sync_timestamp";           // int, ms since epoch
inline constexpr auto LastRankingsFetchTime = "last_rankings_fetch_time";  // int, ms since epoch
inline constexpr auto LastManualSyncTime = "last_manual_sync_time";        // int, ms since epoch
inline constexpr auto NotifiedEpisodes = "notified_episodes_map_fcm_v2";   // text (JSON object)
}
